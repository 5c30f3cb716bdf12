/*
 * Drives the my-lessons page through clicks, slots and key events and compares the result with the
 * page, the shared gui state and the database. init() builds one category with two top-level
 * lessons, two sub-lessons and eight cards, and most tests then call reload() to bring the page to
 * a known category, lesson and card. One group checks what a reload restores or forgets, a second
 * the learn selection kept for each learn method, and a third that typed or inserted card changes
 * reach the database when the card is left, deleted or stepped past. The full-disk tests move the
 * database to a small file system and fill it, so edits wait in KVUnstoredCardEdits, which
 * outlives the page and is emptied in cleanup().
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "KVCLTreeItem.h"
#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVComboBoxCategoryFilter.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVEditToolbar.h"
#include "KVFileCardEditView.h"
#include "KVFileCardsTableModel.h"
#include "KVFileCard.h"
#include "KVLearnSelectionModel.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMediaContainer.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsPageTest.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSmallDiskDatabase.h"
#include "KVStoredMediaFixture.h"
#include "KVTableViewFilecards.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTreeViewLearnSelection.h"
#include "KVUnstoredCardEdits.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVFileCardEditView.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/cardedit-view.h"

// The my-lessons page over a real database: the selection it restores after
// a reload, and the learn selections it keeps per category and learn method.
class TestKVMyLessonsPage : public KVMyLessonsPageTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reloadRestoresCategoryLessonAndCard();
    void reloadWithADeletedLessonStopsAfterTheCategory();
    void reloadWithACardOfAnotherLessonSelectsRowZero();
    void noReloadWhileTheFlagIsFalse();
    void focusLossSavesTheSelection();
    void reloadWithoutCategoriesForgetsTheLesson();
    void reloadLeavesNoEditorOnAFreedCard();
    void removingTheLastCategoryForgetsTheLesson();
    void signOutEmptiesTheViews();

    void lessonWithTwoSubLessonsStoresThreeIds();
    void eachLearnMethodShowsItsOwnSelection();
    void newLessonJoinsAllThreeSelections();
    void emptyingClearsOnlyTheCurrentMethod();
    void deletingALessonRemovesItFromEverySelection();
    void movedLessonTakesItsMembershipToACategoryWithoutSelection();
    void storedIdOfALessonMovedAwayIsSkipped();
    void currentLearnSelectionIsAppended();
    void cardEditOnAFullDiskIsKeptUntilStored_data();
    void cardEditOnAFullDiskIsKeptUntilStored();
    void newCardOnAFullDiskIsCreatedWithWhatWasTyped_data();
    void newCardOnAFullDiskIsCreatedWithWhatWasTyped();
    void unfocusedEditIsStoredWhenTheCardIsLeft_data();
    void unfocusedEditIsStoredWhenTheCardIsLeft();
    void deletionWithAnUnfocusedEditStays_data();
    void deletionWithAnUnfocusedEditStays();
    void stepPastAnEndMakesACardAsTheCommandDoes_data();
    void stepPastAnEndMakesACardAsTheCommandDoes();

private:
    void reload(int categoryKey = -1, int lessonKey = -1, int cardKey = -1);
    void printTouchesNoLesson();
    QList<int> stored(int categoryId, int method) const;
    QList<int> shown() const;
    void clickCard(int row);
    // Puts the change into the shown card's answer while the focus is elsewhere.
    void changeAnswerUnfocused(const QString& change);
    void leaveCard(const QString& way);
    QString storedAnswer(int cardId) const;

    // Holds the sound file that the file dialog is told to choose; it lives as long as the test
    // object, so it is shared by all data rows.
    QTemporaryDir m_folder;
    int m_verbs = 0;
    int m_regular = 0;
    int m_irregular = 0;
    int m_nouns = 0;
};

// The media store keys its files with the signed-in user.
void TestKVMyLessonsPage::initTestCase()
{
    KVStoredMediaFixture::signIn(QStringLiteral("anna@example.org"));
}

// The numbers matter to the tests below: m_nouns has 5 cards in rows 0 to 4, m_verbs has 3, and
// m_verbs is the parent of m_regular and m_irregular. Changing them shifts the expected rows and
// ids.
void TestKVMyLessonsPage::init()
{
    createData();
    m_verbs = m_pData->addLesson(QStringLiteral("Verben"));
    m_regular = m_pData->addLesson(QStringLiteral("Regelmäßig"), m_verbs);
    m_irregular = m_pData->addLesson(QStringLiteral("Unregelmäßig"), m_verbs);
    m_nouns = m_pData->addLesson(QStringLiteral("Nomen"));
    m_pData->addCards(m_verbs, 3);
    m_pData->addCards(m_nouns, 5);
    showPage();
}

// The unstored edits sit in a single shared instance. Without dropAll() an edit that one test
// could not store would still be waiting when the next test opens its own database.
void TestKVMyLessonsPage::cleanup()
{
    endPage();
    KVUnstoredCardEdits::instance()->dropAll();
}

// Callers pass -1, or leave the argument out, for a level they do not ask to have restored.
void TestKVMyLessonsPage::reload(int categoryKey, int lessonKey, int cardKey)
{
    m_pHarness->reload(categoryKey, lessonKey, cardKey);
}

QList<int> TestKVMyLessonsPage::stored(int categoryId, int method) const
{
    return KVMyLessonsPageHarness::storedSelection(categoryId, method);
}

QList<int> TestKVMyLessonsPage::shown() const
{
    return m_pHarness->shownSelection();
}

// Clicks the question cell as a user would, so that leaving the old card and showing the new one
// run through the real event path. The row must exist in the table as currently filled, by lesson
// or by search. A failed QCOMPARE returns only from this helper, not from the test that called it.
void TestKVMyLessonsPage::clickCard(int row)
{
    KVTableViewFilecards* cards = table();
    const QRect cell = cards->visualRect(cards->model()->index(row, KVFileCardsTableModel::ColumnQuestion));
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(m_pPage->currentRow(), row);
}

void TestKVMyLessonsPage::reloadRestoresCategoryLessonAndCard()
{
    const int languages = m_pData->categoryId();
    const int history = m_pData->addCategory(QStringLiteral("Geschichte"));
    const int antiquity = m_pData->addLesson(QStringLiteral("Antike"));
    // Gives a second category a lesson of its own, so that restoring "Sprachen" is a real choice
    // between two filled categories.
    m_pData->database().execute(QStringLiteral("UPDATE KVLesson SET fk_category = %1 WHERE id = %2").arg(history).arg(antiquity));
    // count() is used here to fetch a single number, the id of the card. orderID starts at 0, so
    // the card with orderID 3 is expected in row 3.
    const int card = m_pData->count(QStringLiteral("SELECT id FROM KVFileCard WHERE fk_lesson_filecard = %1 AND orderID = 3").arg(m_nouns));
    reload(languages, m_nouns, card);
    QCOMPARE(m_pPage->form()->comboBoxCategoryFilter->currentText(), QStringLiteral("Sprachen"));
    QCOMPARE(m_pPage->currentLesson()->getID(), m_nouns);
    QCOMPARE(table()->currentIndex().row(), 3);
    QCOMPARE(m_pPage->currentRow(), 3);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getID(), card);
}

void TestKVMyLessonsPage::reloadWithADeletedLessonStopsAfterTheCategory()
{
    m_pData->database().execute(QStringLiteral("UPDATE KVLesson SET deleted = 1 WHERE id = %1").arg(m_nouns));
    reload(m_pData->categoryId(), m_nouns, -1);
    QCOMPARE(m_pPage->form()->comboBoxCategoryFilter->currentText(), QStringLiteral("Sprachen"));
    // The category shows its first lesson; the deleted one is gone.
    QCOMPARE(m_pPage->currentLesson()->getID(), m_verbs);
    QVERIFY(!lessonIndex(m_nouns).isValid());
}

// The requested card exists but belongs to m_verbs. The lesson key wins: m_nouns is shown, and the
// selection falls back to its first row instead of following the card.
void TestKVMyLessonsPage::reloadWithACardOfAnotherLessonSelectsRowZero()
{
    const int verbCard = m_pData->count(QStringLiteral("SELECT id FROM KVFileCard WHERE fk_lesson_filecard = %1 AND orderID = 2").arg(m_verbs));
    reload(m_pData->categoryId(), m_nouns, verbCard);
    QCOMPARE(m_pPage->currentLesson()->getID(), m_nouns);
    QCOMPARE(table()->currentIndex().row(), 0);
}

void TestKVMyLessonsPage::noReloadWhileTheFlagIsFalse()
{
    reload(m_pData->categoryId(), m_verbs, -1);
    // Changes the data behind the page, so that an unwanted reload has something new to bring into
    // the combo box. With the flag set to false, reloadView() must leave both the row count and
    // the lesson alone.
    m_pData->addCategory(QStringLiteral("Neu"));
    KVUserController::instance()->getCurrentUser()->getCategorys().last()->setTitle(QStringLiteral("Neu"));
    const int rows = m_pPage->form()->comboBoxCategoryFilter->count();
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(false);
    m_pPage->reloadView();
    QCOMPARE(m_pPage->form()->comboBoxCategoryFilter->count(), rows);
    QCOMPARE(m_pPage->currentLesson()->getID(), m_verbs);
}

void TestKVMyLessonsPage::focusLossSavesTheSelection()
{
    reload(m_pData->categoryId(), m_verbs, -1);
    select(m_nouns);
    table()->selectRow(2);
    // sendEvent() delivers the event before it returns, so the saved keys can be read at once
    // without waiting for a real change of focus.
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(m_pPage, &focusOut);
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    QCOMPARE(state->getSavedCatPK(), m_pData->categoryId());
    QCOMPARE(state->getSavedLesPK(), m_nouns);
    // The expected id is read from the model's row 2, the row selected above, so the test does not
    // rely on how card ids are numbered.
    QCOMPARE(state->getSavedCardPK(), table()->fileCardsModel().fileCard(table()->model()->index(2, 0))->getID());
}

void TestKVMyLessonsPage::reloadWithoutCategoriesForgetsTheLesson()
{
    reload(m_pData->categoryId(), m_nouns, -1);
    QVERIFY(m_pPage->currentLesson());
    m_pData->database().execute(QStringLiteral("UPDATE KVCategory SET deleted = 1"));
    // Asks for the same keys as before, although their category is now marked deleted. The page
    // must end up with no lesson, no cards and an empty learn selection instead of keeping what it
    // showed last.
    reload(m_pData->categoryId(), m_nouns, -1);
    QVERIFY(!m_pPage->currentLesson());
    QCOMPARE(table()->model()->rowCount(), 0);
    QCOMPARE(m_pPage->learnSelectionModel()->rowCount(), 0);
    // The learn-method switch shows the current lesson again: there is none.
    m_pPage->slotSetOptionValueToLongTimeEngine();
    QVERIFY(!m_pPage->currentLesson());
    printTouchesNoLesson();
}

// The reload frees the cards: no editor may keep the one it showed, or the
// toolbar reads the freed card when it looks at the current editor's card.
void TestKVMyLessonsPage::reloadLeavesNoEditorOnAFreedCard()
{
    reload(m_pData->categoryId(), m_nouns, -1);
    auto* view = m_pPage->findChild<KVFileCardEditView*>();
    // Makes sure that the container and the answer editor do hold a card beforehand; otherwise the
    // null checks after the reload would prove nothing.
    QVERIFY(view->mediaContainer()->getCurrentFileCard());
    QVERIFY(view->form()->textEditAnswer->getFilecard());
    m_pData->database().execute(QStringLiteral("UPDATE KVCategory SET deleted = 1"));
    reload(m_pData->categoryId(), m_nouns, -1);
    QVERIFY(!view->mediaContainer()->getCurrentFileCard());
    for (KVTextEdit* editor : view->editors())
        QVERIFY2(!editor->getFilecard(), qPrintable(editor->objectName()));
}

void TestKVMyLessonsPage::removingTheLastCategoryForgetsTheLesson()
{
    reload(m_pData->categoryId(), m_nouns, -1);
    QVERIFY(m_pPage->currentLesson());
    // The answer has to be queued before the slot runs, because the slot asks for confirmation
    // while it is running.
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->form()->comboBoxCategoryFilter->slotMenuActionRemoveCategory();
    QVERIFY(!m_pPage->currentLesson());
    QVERIFY(!KVMyLessonsGuiState::getInstance()->getCurrentCategory());
    // Switching the learn method shows the current lesson again, which must not bring back the
    // lesson of the removed category.
    m_pPage->slotSetOptionValueToSequenceEngine();
    QVERIFY(!m_pPage->currentLesson());
    QCOMPARE(table()->model()->rowCount(), 0);
    printTouchesNoLesson();
}

// Printing asks for a lesson: the one of the categories that went is forgotten.
void TestKVMyLessonsPage::printTouchesNoLesson()
{
    // Counts from the dialogs already presented, since a caller may have answered one before;
    // printing must add exactly one more.
    const int shown = m_pPresenter->presented().size();
    m_pPage->printFilecard();
    QCOMPARE(m_pPresenter->presented().size(), shown + 1);
    QCOMPARE(m_pPresenter->presented().last().text, QStringLiteral("Bitte wählen Sie zuerst eine Lektion aus."));
}

// Signing out has to clear each view and also the shared gui state, which is separate from the
// page and would otherwise still point at the former user's category.
void TestKVMyLessonsPage::signOutEmptiesTheViews()
{
    reload(m_pData->categoryId(), m_nouns, -1);
    m_pPage->unsetUser();
    QCOMPARE(m_pPage->form()->comboBoxCategoryFilter->count(), 0);
    QCOMPARE(tree()->categoryLessonModel().rowCount(), 0);
    QCOMPARE(table()->fileCardsModel().rowCount(), 0);
    QVERIFY(!KVMyLessonsGuiState::getInstance()->getCurrentCategory());
    QVERIFY(!m_pPage->currentLesson());
}

void TestKVMyLessonsPage::lessonWithTwoSubLessonsStoresThreeIds()
{
    reload(m_pData->categoryId());
    select(m_verbs);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    // Adding a lesson takes its sub-lessons along, so one click yields three ids. The list is
    // sorted because both the stored and the shown selection are compared in ascending order.
    // Method 1 stays empty, as the click counts only for the method in use, which is 0 here.
    QList<int> expected{m_verbs, m_regular, m_irregular};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(stored(m_pData->categoryId(), 0), expected);
    QCOMPARE(shown(), expected);
    QCOMPARE(stored(m_pData->categoryId(), 1), QList<int>());
}

// Goes back and forth between the methods to show that switching loads a selection and does not
// overwrite one. m_nouns is added under the starting method and m_regular under the long-time one;
// the random engine shows m_nouns again, and the second switch to long-time still finds m_regular.
void TestKVMyLessonsPage::eachLearnMethodShowsItsOwnSelection()
{
    reload(m_pData->categoryId());
    select(m_nouns);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    m_pPage->slotSetOptionValueToLongTimeEngine();
    QCOMPARE(shown(), QList<int>());
    select(m_regular);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    QCOMPARE(shown(), QList<int>{m_regular});
    m_pPage->slotSetOptionValueToRandomEngine();
    QCOMPARE(shown(), QList<int>{m_nouns});
    m_pPage->slotSetOptionValueToLongTimeEngine();
    QCOMPARE(shown(), QList<int>{m_regular});
}

void TestKVMyLessonsPage::newLessonJoinsAllThreeSelections()
{
    reload(m_pData->categoryId());
    // Creates the lesson with no current lesson set, so the state left by the reload plays no part
    // in where it goes.
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(nullptr);
    QString title = QStringLiteral("Adjektive");
    KVLesson* created = tree()->slotMenuActionAddLesson(title);
    QVERIFY(created);
    // A lesson made by the user enters the stored selection of methods 0, 1 and 2 alike, unlike
    // the add button, which fills only the current one.
    for (int method = 0; method < 3; ++method)
        QCOMPARE(stored(m_pData->categoryId(), method), QList<int>{created->getID()});
    QCOMPARE(shown(), QList<int>{created->getID()});
}

void TestKVMyLessonsPage::emptyingClearsOnlyTheCurrentMethod()
{
    reload(m_pData->categoryId());
    // The order matters: the loop ends with method 1 as the current one, so the emptying below
    // must hit 1 and leave the selection of 0 in place.
    for (int method : {0, 1}) {
        KVOptionController::setLearnEngineMode(method);
        select(m_nouns);
        QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    }
    m_pPage->slotRemoveAllItemsFromLearnSelectionAndDatabase();
    QCOMPARE(shown(), QList<int>());
    QCOMPARE(stored(m_pData->categoryId(), 1), QList<int>());
    QCOMPARE(stored(m_pData->categoryId(), 0), QList<int>{m_nouns});
}

void TestKVMyLessonsPage::deletingALessonRemovesItFromEverySelection()
{
    reload(m_pData->categoryId());
    // Fills methods 0 and 2 with m_verbs and its two sub-lessons, and leaves 2 as the current
    // method. shown() therefore checks method 2 on the page, while the stored selection of 0 has
    // to be cleaned without being on display.
    for (int method : {0, 2}) {
        KVOptionController::setLearnEngineMode(method);
        select(m_verbs);
        QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    }
    select(m_verbs);
    m_pPresenter->answer(QStringLiteral("yes"));
    tree()->slotMenuActionRemoveLesson();
    QVERIFY(!lessonIndex(m_verbs).isValid());
    QCOMPARE(shown(), QList<int>());
    QCOMPARE(stored(m_pData->categoryId(), 0), QList<int>());
    QCOMPARE(stored(m_pData->categoryId(), 2), QList<int>());
}

void TestKVMyLessonsPage::movedLessonTakesItsMembershipToACategoryWithoutSelection()
{
    // Added before the reload, so that the page already knows the target category when the lesson
    // is moved there.
    const int history = m_pData->addCategory(QStringLiteral("Geschichte"));
    reload(m_pData->categoryId());
    select(m_nouns);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    QAction target(QStringLiteral("Geschichte"));
    // The move slot gets its target from the data of the action, which is the category id.
    target.setData(history);
    tree()->slotMoveLesson(&target);
    QCOMPARE(stored(history, 0), QList<int>{m_nouns});
    QCOMPARE(stored(m_pData->categoryId(), 0), QList<int>());
    QCOMPARE(shown(), QList<int>());
}

void TestKVMyLessonsPage::storedIdOfALessonMovedAwayIsSkipped()
{
    const int history = m_pData->addCategory(QStringLiteral("Geschichte"));
    reload(m_pData->categoryId());
    select(m_nouns);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    // Moves the lesson by SQL alone, so nothing adjusts the stored selection as slotMoveLesson()
    // would. The old category keeps an id that is no longer one of its lessons: it stays stored,
    // but the page must not show it.
    m_pData->database().execute(QStringLiteral("UPDATE KVLesson SET fk_category = %1 WHERE id = %2").arg(history).arg(m_nouns));
    reload(m_pData->categoryId());
    QCOMPARE(stored(m_pData->categoryId(), 0), QList<int>{m_nouns});
    QCOMPARE(shown(), QList<int>());
}

void TestKVMyLessonsPage::currentLearnSelectionIsAppended()
{
    reload(m_pData->categoryId());
    select(m_nouns);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    // The -7 stands for content that the caller already has in the list. It must still come first
    // afterwards, which shows that the slot appends and does not clear the list.
    QList<int> ids{-7};
    m_pPage->slotGetCurrentLearnSelection(ids);
    QCOMPARE(ids, (QList<int>{-7, m_nouns}));
}

// The two flags decide whether the page loads its cards again while the edit is waiting, and
// whether space is free before or only after the user returns to the card. The second row is the
// hardest, as reload and return both happen on the full disk.
void TestKVMyLessonsPage::cardEditOnAFullDiskIsKeptUntilStored_data()
{
    QTest::addColumn<bool>("reloaded");
    QTest::addColumn<bool>("freedBeforeGoingBack");
    QTest::newRow("the table moves on") << false << true;
    QTest::newRow("the page reloads on the full disk") << true << false;
    QTest::newRow("the page reloads, then space is freed") << true << true;
}

// The database lies on a small file system that the user fills: the typed
// answer stays with its card while the table moves on and while the page
// loads its cards again (as after the learn page), and the next leave after
// space was freed stores it.
void TestKVMyLessonsPage::cardEditOnAFullDiskIsKeptUntilStored()
{
    QFETCH(bool, reloaded);
    QFETCH(bool, freedBeforeGoingBack);
    QTemporaryDir mountPoint;
    const QString folder = mountPoint.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(folder));
    // The order of these objects is the order of teardown in reverse: the database is closed by
    // the scope guard, then the disk object goes, then the temporary folder. An open database file
    // would keep the file system busy.
    KVSmallDisk disk(folder, QStringLiteral("8m"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    reload(m_pData->categoryId(), m_nouns, -1);
    KVTestDatabase& data = m_pData->database();
    // Closed before copying, so that the file on disk is complete and no connection writes to it
    // during the copy.
    data.close();
    const QString path = folder + QStringLiteral("/user.bdb");
    QVERIFY(QFile::copy(data.path(), path));
    const auto reopen = [&] {
        data.close();
        KVTestDatabase::facade()->initDatabaseConnectionPrivate(path, QString::fromLatin1(KVTestDatabase::Key));
    };
    reopen();
    const auto closeBeforeUnmount = qScopeGuard([&] { data.close(); });
    // Editors get keyboard focus only in an active window, and the edit below depends on a real
    // loss of focus.
    QApplication::setActiveWindow(table()->window());
    QVERIFY(QTest::qWaitForWindowActive(table()->window()));

    clickCard(0);
    const int edited = KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getID();
    KVTextEdit* answer = m_pPage->findChild<KVFileCardEditView*>()->form()->textEditAnswer;
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(answer->hasFocus());
    // Typing at the very end lets the check after the return use endsWith().
    answer->moveCursor(QTextCursor::End);
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // QFile buffers its writes, so a block may seem written although the disk is full. Calling
    // flush() after each block brings the failure to light and ends the loop once no further block
    // fits.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QTest::keyClicks(answer, QStringLiteral(" neu geschrieben"));
    // Leaving the card is what tries to store it. The attempt fails on the full disk and gives the
    // one message that is checked here.
    clickCard(1);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::EditViewStoreFailedTitle));
    QCOMPARE(m_pPresenter->presented().first().text, KVDiskFull::message(folder));

    // Reloads with the card now shown, the one in row 1, so the edited card is not on display
    // while the cards are replaced. Its text has to come back from the waiting edits.
    if (reloaded)
        reload(m_pData->categoryId(), m_nouns, KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getID());
    if (freedBeforeGoingBack)
        QVERIFY(filler.remove());
    clickCard(0);
    QVERIFY2(answer->toPlainText().endsWith(QStringLiteral(" neu geschrieben")), qPrintable(answer->toPlainText()));
    if (!freedBeforeGoingBack)
        QVERIFY(filler.remove());
    // This is the leave that finds free space and stores the answer. Going back to row 0 alone is
    // not what the test relies on.
    clickCard(2);
    // Opens the database anew, so the answer is read from the file and not from anything the old
    // connection still held. The message count after it must still be 1: neither the reload nor
    // the return may report the same failure again.
    reopen();
    const QString stored =
        data.scalar(QStringLiteral("SELECT answer FROM KVFileCard WHERE id = %1").arg(edited)).toString();
    QVERIFY2(stored.contains(QStringLiteral(" neu geschrieben")), qPrintable(stored));
    QCOMPARE(m_pPresenter->presented().size(), 1);
}

// Each row is a different first chance to store after space is free. Only "go back" shows the new
// card again; "reload" drops the page's card objects first, and "flush" stores without any change
// of card.
void TestKVMyLessonsPage::newCardOnAFullDiskIsCreatedWithWhatWasTyped_data()
{
    QTest::addColumn<QString>("retry");
    QTest::newRow("moving on in the table") << "move on";
    QTest::newRow("going back to the card and leaving it") << "go back";
    QTest::newRow("the page reloads, then moves on") << "reload";
    QTest::newRow("the flush before quitting, signing out or a sync") << "flush";
}

// A card added on a full disk has no row; the user types into it and leaves
// it, still on the full disk. Once space is free, the first retry creates the
// card with what was typed, whether the card is shown again or not, and even
// after the page let go of its object.
void TestKVMyLessonsPage::newCardOnAFullDiskIsCreatedWithWhatWasTyped()
{
    QFETCH(QString, retry);
    KVTestDatabase& data = m_pData->database();
    KVSmallDiskDatabase disk(data);
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    reload(m_pData->categoryId(), m_nouns, -1);
    QApplication::setActiveWindow(table()->window());
    QVERIFY(QTest::qWaitForWindowActive(table()->window()));
    clickCard(0);
    const int before = table()->model()->rowCount();
    KVFileCardEditView* view = m_pPage->findChild<KVFileCardEditView*>();
    // The disk must be full before the card is added, so that even its first row is refused.
    QVERIFY(disk.fill());

    m_pPage->menuActionAddFileCard();
    QTRY_VERIFY(view->typeComboBox()->isEnabled());
    QCOMPARE(table()->model()->rowCount(), before + 1);
    // A QPointer, because the reload row may delete the object; it then turns null instead of
    // dangling, and the last check is skipped.
    const QPointer<KVFileCard> created = KVMyLessonsGuiState::getInstance()->getCurrentFilecard();
    QVERIFY(created);
    // Id 0 marks a card without a row in the database.
    QCOMPARE(created->getID(), 0);
    // The cards behind the new one are renumbered too: one message for both refusals.
    QCOMPARE(m_pPresenter->presented().size(), 1);
    KVTextEdit* answer = view->form()->textEditAnswer;
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(answer->hasFocus());
    QTest::keyClicks(answer, QStringLiteral("getippt auf vollem Speicher"));
    // The new card was placed below row 0, so it is row 1 and the former rows 1 to 4 are now 2 to
    // 5. This click leaves it on the still full disk.
    clickCard(0);
    // Remembers the number of messages so far. Once space is free, no retry may add another one.
    const int told = m_pPresenter->presented().size();

    QVERIFY(disk.free());
    if (retry == QLatin1String("move on")) {
        // Goes from row 0 straight to row 2, so the new card in row 1 is never shown again and
        // must be created all the same.
        clickCard(2);
    } else if (retry == QLatin1String("go back")) {
        clickCard(1);
        QVERIFY2(answer->toPlainText().contains(QStringLiteral("getippt")), qPrintable(answer->toPlainText()));
        clickCard(2);
    } else if (retry == QLatin1String("reload")) {
        reload(m_pData->categoryId(), m_nouns, KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getID());
        clickCard(2);
    } else {
        m_pPage->saveFilecardChanges();
    }
    QCOMPARE(m_pPresenter->presented().size(), told);
    QVERIFY(KVUnstoredCardEdits::instance()->isEmpty());
    disk.reopen();
    // Only %1 and %2 are filled in by arg(); the percent signs around the text are wildcards for
    // LIKE and stay as they are, because no digit follows them.
    const QString typed = QStringLiteral("SELECT %1 FROM KVFileCard WHERE fk_lesson_filecard = %2 AND deleted = 0 "
                                         "AND answer LIKE '%getippt auf vollem Speicher%'");
    // Exactly one row is expected: none would mean that the typed text was lost, two that the card
    // was created once for each attempt.
    QCOMPARE(data.scalar(typed.arg(QStringLiteral("COUNT(*)")).arg(m_nouns)).toInt(), 1);
    const int id = data.scalar(typed.arg(QStringLiteral("id")).arg(m_nouns)).toInt();
    QCOMPARE(data.scalar(QStringLiteral("SELECT COUNT(*) FROM KVFilecardUserdata WHERE fk_filecard = %1").arg(id))
                 .toInt(),
             1);
    // If the page still holds the object, it must have taken over the id of the new row; with id 0
    // it would still count as a card without a row.
    if (created)
        QCOMPARE(created->getID(), id);
}

void TestKVMyLessonsPage::stepPastAnEndMakesACardAsTheCommandDoes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("newRow");
    // m_nouns has rows 0 to 4. Forward from row 4 the new card becomes row 5. Backward from row 0
    // it becomes row 1, not 0, because a new card goes below the one shown, as with the command.
    QTest::newRow("forward from the last card") << 4 << true << 5;
    QTest::newRow("backward from the first card") << 0 << false << 1;
}

// Stepping out of the card edit view past an end makes the card as "Neue
// Karteikarte" does: the shown card's edit is stored, the type can be chosen.
void TestKVMyLessonsPage::stepPastAnEndMakesACardAsTheCommandDoes()
{
    QFETCH(int, row);
    QFETCH(bool, forward);
    QFETCH(int, newRow);
    reload(m_pData->categoryId(), m_nouns, -1);
    QApplication::setActiveWindow(table()->window());
    QVERIFY(QTest::qWaitForWindowActive(table()->window()));
    clickCard(row);
    const int left = KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getID();
    changeAnswerUnfocused(QStringLiteral("typed"));
    KVFileCardEditView* view = m_pPage->findChild<KVFileCardEditView*>();
    QVERIFY(!view->typeComboBox()->isEnabled());

    // The key event is sent straight to the view, since a real Alt+Tab is usually taken by the
    // window system to switch windows.
    QKeyEvent step(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab, Qt::AltModifier);
    QVERIFY(QApplication::sendEvent(view, &step));
    QCOMPARE(table()->model()->rowCount(), 6);
    QCOMPARE(m_pPage->currentRow(), newRow);
    KVFileCard* created = KVMyLessonsGuiState::getInstance()->getCurrentFilecard();
    QVERIFY(created && created->getID() != left);
    QTRY_VERIFY(view->typeComboBox()->isEnabled());
    QVERIFY2(storedAnswer(left).contains(QLatin1String("neu geschrieben")), qPrintable(storedAnswer(left)));
}

// Clicks into the answer to place the cursor, hands the focus to the table and only then makes the
// change. No loss of focus follows the change, so storing it is left to whatever happens to the
// card next. "sound" inserts an audio file by its button; another value types text.
void TestKVMyLessonsPage::changeAnswerUnfocused(const QString& change)
{
    KVFileCardEditView* view = m_pPage->findChild<KVFileCardEditView*>();
    KVTextEdit* answer = view->form()->textEditAnswer;
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(answer->hasFocus());
    answer->moveCursor(QTextCursor::End);
    // As after a click into the toolbar's font size and Escape, or a file dialog.
    table()->setFocus();
    QTRY_VERIFY(!answer->hasFocus());
    if (change == QLatin1String("sound")) {
        // The scripted answer must be in place before the click, because the button opens the file
        // dialog at once. The presenter lives only within this block.
        KVScriptedFileDialogPresenter files;
        files.answer(m_folder.filePath(QStringLiteral("Ton.wav")));
        view->importAudioButton()->click();
        QVERIFY2(answer->toHtml().contains(QLatin1String("kvaudio_")), qPrintable(answer->toHtml()));
    } else {
        // keyClicks() delivers the keys to the given widget even without focus. The modified flag
        // confirms that the text arrived as an edit.
        QTest::keyClicks(answer, QStringLiteral(" neu geschrieben"));
        QVERIFY(answer->document()->isModified());
    }
    QVERIFY(!answer->hasFocus());
}

// Performs one way of leaving the card and checks that it took effect; otherwise a click that
// missed would make the calling test blame the storing. "another category" needs "Geschichte" to
// be in the combo box already.
void TestKVMyLessonsPage::leaveCard(const QString& way)
{
    if (way == QLatin1String("another card")) {
        clickCard(1);
    } else if (way == QLatin1String("the table's empty area")) {
        QWidget* viewport = table()->viewport();
        // A point 3 pixels above the lower edge of the viewport. It counts as empty area only
        // while the rows do not reach that far, hence the check that no index lies there.
        const QPoint below(5, viewport->height() - 3);
        QVERIFY(!table()->indexAt(below).isValid());
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, below);
        QVERIFY(!m_pPage->findChild<KVFileCardEditView*>()->mediaContainer()->hasFileCardSet());
    } else if (way == QLatin1String("another lesson")) {
        select(m_verbs);
    } else if (way == QLatin1String("a sort")) {
        QHeaderView* header = table()->horizontalHeader();
        const int answerColumn = header->sectionViewportPosition(KVFileCardsTableModel::ColumnAnswer);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(answerColumn + 5, 5));
        QVERIFY(table()->isInSortMode());
    } else if (way == QLatin1String("another category")) {
        QComboBox* categories = m_pPage->form()->comboBoxCategoryFilter;
        categories->setCurrentIndex(categories->findText(QStringLiteral("Geschichte")));
        QCOMPARE(categories->currentText(), QStringLiteral("Geschichte"));
    } else if (way == QLatin1String("a search")) {
        // The text differs from "Nomen q", which the caller may have searched for before, so a
        // search out of a search hit really replaces the hits.
        m_pPage->searchFilecards(QStringLiteral("Verben q"), KVMainviewNamespace::SearchQuestion);
        QVERIFY(table()->isInSearchMode());
    } else {
        QFAIL(qPrintable(QStringLiteral("no way to leave: ") + way));
    }
}

QString TestKVMyLessonsPage::storedAnswer(int cardId) const
{
    return m_pData->database().scalar(QStringLiteral("SELECT answer FROM KVFileCard WHERE id = %1").arg(cardId)).toString();
}

// The last column is the piece of text that must be found in the stored answer. For a sound only
// the start of the inserted name is compared, for typed text the whole addition.
void TestKVMyLessonsPage::unfocusedEditIsStoredWhenTheCardIsLeft_data()
{
    QTest::addColumn<bool>("fromSearchHit");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a sound, then another card") << false << "sound" << "another card" << "kvaudio_";
    QTest::newRow("a sound, then the table's empty area") << false << "sound" << "the table's empty area" << "kvaudio_";
    QTest::newRow("typed, then another card") << false << "typed" << "another card" << " neu geschrieben";
    QTest::newRow("typed, then the table's empty area") << false << "typed" << "the table's empty area"
                                                        << " neu geschrieben";
    QTest::newRow("typed, then another lesson") << false << "typed" << "another lesson" << " neu geschrieben";
    QTest::newRow("typed, then a search") << false << "typed" << "a search" << " neu geschrieben";
    QTest::newRow("typed, then a sort") << false << "typed" << "a sort" << " neu geschrieben";
    QTest::newRow("typed, then another category") << false << "typed" << "another category" << " neu geschrieben";
    QTest::newRow("typed into a search hit, then another search") << true << "typed" << "a search"
                                                                  << " neu geschrieben";
    QTest::newRow("typed into a search hit, then a lesson") << true << "typed" << "another lesson"
                                                           << " neu geschrieben";
}

// A change that no focus loss stores (a sound put in with its button, text
// put in while the focus is elsewhere) is stored before another card, or
// none, is shown, however the shown card changes.
void TestKVMyLessonsPage::unfocusedEditIsStoredWhenTheCardIsLeft()
{
    QFETCH(bool, fromSearchHit);
    QFETCH(QString, change);
    QFETCH(QString, way);
    QFETCH(QString, stored);
    QFile sound(m_folder.filePath(QStringLiteral("Ton.wav")));
    QVERIFY(sound.open(QIODevice::WriteOnly));
    QVERIFY(sound.resize(40000));
    sound.close();
    const int languages = m_pData->categoryId();
    // The category has to exist before the reload, or the combo box would lack the entry that
    // leaving by "another category" chooses.
    m_pData->addCategory(QStringLiteral("Geschichte"));
    reload(languages, m_nouns, -1);
    QApplication::setActiveWindow(table()->window());
    QVERIFY(QTest::qWaitForWindowActive(table()->window()));
    if (fromSearchHit) {
        // Starts from a card that is shown as a search hit and not as part of its lesson; row 0
        // below then means the first hit.
        m_pPage->searchFilecards(QStringLiteral("Nomen q"), KVMainviewNamespace::SearchQuestion);
        QVERIFY(table()->isInSearchMode());
    }
    clickCard(0);
    const int edited = KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getID();
    changeAnswerUnfocused(change);
    // A failed check in a helper ends only that helper. Without this the test would go on with a
    // card that was never changed, and the next failure would hide the real one.
    if (QTest::currentTestFailed())
        return;
    leaveCard(way);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(storedAnswer(edited).contains(stored), qPrintable(storedAnswer(edited)));
    QVERIFY(m_pPresenter->presented().isEmpty());
    // In these two cases the table still lists the same cards in the same order, so row 0 is the
    // edited card again. After a sort, a search or a change of lesson or category, row 0 could be
    // another card.
    if (way == QLatin1String("another card") || way == QLatin1String("the table's empty area")) {
        clickCard(0);
        const QString shown = m_pPage->findChild<KVFileCardEditView*>()->form()->textEditAnswer->toHtml();
        QVERIFY2(shown.contains(stored), qPrintable(shown));
    }
}

void TestKVMyLessonsPage::deletionWithAnUnfocusedEditStays_data()
{
    QTest::addColumn<bool>("wholeLesson");
    QTest::newRow("the card") << false;
    QTest::newRow("its lesson") << true;
}

// The card's edit goes in before the card or its lesson goes: stored after
// the deletion, the card would be written back as a live one.
void TestKVMyLessonsPage::deletionWithAnUnfocusedEditStays()
{
    QFETCH(bool, wholeLesson);
    reload(m_pData->categoryId(), m_nouns, -1);
    QApplication::setActiveWindow(table()->window());
    QVERIFY(QTest::qWaitForWindowActive(table()->window()));
    clickCard(0);
    const int edited = KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getID();
    changeAnswerUnfocused(QStringLiteral("typed"));
    // Answers the one confirmation that either deletion asks for; the last check makes sure that
    // no further dialog, such as a failed store, appeared.
    m_pPresenter->answer(QStringLiteral("yes"));
    if (wholeLesson)
        tree()->slotMenuActionRemoveLesson();
    else
        m_pPage->menuActionRemoveFilecard();
    // Runs the pending deleteLater() calls now. A card or editor that wrote its edit back while
    // being destroyed would do so before the query below and be caught by it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The query counts the card only if it is live, so a deletion that removes the row and one
    // that just sets the deleted flag both give 0.
    const QString live = QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE id = %1 AND deleted = 0").arg(edited);
    QCOMPARE(m_pData->database().scalar(live).toInt(), 0);
    QCOMPARE(m_pPresenter->presented().size(), 1);
}

KV_TEST_MAIN(TestKVMyLessonsPage)
#include "tst_kvmylessonspage.moc"
