/*
 * Drives the card edit view through its slots, buttons, toolbar actions and keystrokes, then
 * checks what reached the SQLite database, the media folder, the panes and the messages shown.
 * Before each row init() opens the card fixture and builds a new view, and cleanup() takes both
 * down in a fixed order. Small helpers store cards and media through the database facade first, so
 * that their ids can be used in the SQL counts. File dialogs and message boxes are answered by
 * scripted presenters, which are created before the slot that needs them runs. Where a store has
 * to fail, writes are blocked for the duration of the call and allowed again afterwards.
 */
#include <limits>
#include <memory>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QUuid>

#include "KVAnswerInputItem.h"
#include "KVCardMediaFixture.h"
#include "KVCategory.h"
#include "KVClozeLineEdit.h"
#include "KVDatabase.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVImageTextObject.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVMyLessonsGuiState.h"
#include "KVMediaService.h"
#include "KVMediaTextEdit.h"
#include "KVMyLessonsGuiState.h"
#include "KVScreenshot.h"
#include "KVProgressDialog.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVChangingFile.h"
#include "KVChildRow.h"
#include "KVPipeOrDevice.h"
#include "KVSettingsService.h"
#include "KVSmallDiskDatabase.h"
#include "KVDiskFull.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVTextObject.h"
#include "KVUnstoredCardEdits.h"
#include "Ui_KVFileCardEditView.h"
#include "texts/app.h"
#include "texts/cardedit-toolbar.h"
#include "texts/editor.h"
#include "texts/lessons-views.h"
#include "texts/media.h"

// kv-test: allow-warnings

namespace {
const QString Anna = QStringLiteral("anna@example.org");
// Written in lower case on purpose: one row upper-cases it to get a text that differs from the
// item's id only in case.
const QString NamedUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
}

// Qt Test runs each private slot as a test, feeding it the rows of the slot with the same name
// plus _data, with init() and cleanup() around each row. Helpers therefore belong in the plain
// private section; as slots without arguments they would be run as tests too.
class TestKVFileCardEditViewMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addedAlternativeIsStoredAndFocused();
    void deletedAlternativeLeavesTheAnswer();
    void addedAlternativeShowsWithOfferedAnswers_data();
    void addedAlternativeShowsWithOfferedAnswers();
    void itemNamedInTheAnswerIsNoAlternative_data();
    void itemNamedInTheAnswerIsNoAlternative();
    void lockedAlternativesTakeDrops();
    void audioGoesToThePaneOfTheCurrentEditor_data();
    void audioGoesToThePaneOfTheCurrentEditor();
    void deletedVocabularyPictureLeavesDatabaseAndPane();
    void vocabularySwitchOutlivesTheCardLostDuringItsMessage_data();
    void vocabularySwitchOutlivesTheCardLostDuringItsMessage();
    void favouriteOutlivesTheCardFreedDuringItsReminder();
    void typedTermKeepsTheVocabularyLookWhenAudioIsAdded_data();
    void typedTermKeepsTheVocabularyLookWhenAudioIsAdded();
    void notesButtonFollowsCardAndCategory();
    void cardVideoIsCheckedBeforeItIsStored_data();
    void cardVideoIsCheckedBeforeItIsStored();
    void failedVideoStoreLeavesNoFile_data();
    void failedVideoStoreLeavesNoFile();
    void cardVideoChangedWhileCopiedIsRefused_data();
    void cardVideoChangedWhileCopiedIsRefused();
    void foldersAsCardMediaAreRefused_data();
    void foldersAsCardMediaAreRefused();
    void pictureTakenOutOnARefusedStoreIsStoredWithTheCard();
    void cardMediaFromSpecialFilesAreRefused_data();
    void cardMediaFromSpecialFilesAreRefused();

private:
    KVFileCard* clozeCard(bool pretend);
    KVFileCard* vocabularyCard();
    // The medium gets the test object as its parent, so it outlives the row and callers may read
    // its id without owning it.
    KVMedia* storeMedium(KVFileCard* card, const QString& name, KVConnection::KVMediaType type,
                         const QByteArray& data);
    // A vocabulary card whose question pane shows the picture of that name.
    KVFileCard* vocabularyCardWithPicture(const QString& name);
    // Gives back the path whether or not the file could be opened, so a failed write shows only in
    // the checks of the caller.
    QString writeFile(const QString& name, qint64 size) const;
    QString writePicture(const QString& name) const;
    QAction* toolbarAction(qint64 textId) const;
    int count(const QString& statement) const;
    QStringList mediaFiles() const;
    // A snapshot of the line edits at the time of the call. The view rebuilds them, so tests ask
    // again after each step instead of keeping pointers.
    QList<KVClozeLineEdit*> alternatives() const;

    KVCardMediaFixture m_cards;
    std::unique_ptr<KVFileCardEditView> m_pView;
    // Owns the cards made by clozeCard() and vocabularyCard() until cleanup(). A test that deletes
    // such a card itself must take it out of this list first, or it would be deleted twice.
    QList<KVFileCard*> m_extraCards;
    // One folder for the whole run, not one for each row: files left here are still present when
    // the next row starts.
    QTemporaryDir m_folder;
};

void TestKVFileCardEditViewMedia::initTestCase()
{
    KVCardMediaFixture::prepareMachine(Anna);
}

void TestKVFileCardEditViewMedia::init()
{
    QVERIFY(m_cards.open(Anna));
    // Several tests expect exactly no file or one file in the media folder, so leftovers of an
    // earlier row would spoil their counts. Only plain files are removed.
    for (const QString& file : mediaFiles())
        QFile::remove(KVSettingsService::getDefaultMediaDir() + QLatin1Char('/') + file);
    // The view is built once the database is open, and cleanup() destroys it before the database
    // is closed.
    m_pView = std::make_unique<KVFileCardEditView>();
    m_pView->resize(900, 600);
    // As on the learn page: the lesson page's current card is another card.
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(m_cards.otherCard());
}

void TestKVFileCardEditViewMedia::cleanup()
{
    // The shared state still points to a card of the fixture or of the row, so the pointer is
    // cleared before those cards are deleted.
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(nullptr);
    // The view goes before the cards, because it may still hold the one shown last.
    m_pView.reset();
    // The unstored edits are kept outside the view, so resetting the view does not clear them.
    // They are dropped while the cards still exist, and so cannot reach the next row.
    KVUnstoredCardEdits::instance()->dropAll();
    KVMyLessonsGuiState::getInstance()->reset();
    qDeleteAll(m_extraCards);
    // qDeleteAll() frees the cards but leaves their pointers in the list; without this line the
    // next cleanup() would delete them again.
    m_extraCards.clear();
    m_cards.close();
}

KVFileCard* TestKVFileCardEditViewMedia::clozeCard(bool pretend)
{
    auto* card = new KVFileCard;
    card->setFilecardType(KVConnection::FilecardTypeCloze);
    // Decides whether the card offers answers to choose from. With true the area of the wrong
    // alternatives is visible as soon as the card is shown, with false it starts hidden.
    card->setPretendPossibleAnswers(pretend);
    card->setAnswer(QStringLiteral("Die Hauptstadt ist Paris."));
    m_extraCards.append(card);
    // Ends the whole run instead of failing one row: QVERIFY returns without a value and so cannot
    // be used in a helper that returns a card.
    if (!KVTestDatabase::facade()->storeFilecard(card, 3, false))
        qFatal("the card was not stored");
    return card;
}

// The question and answer set here are relied on elsewhere: the type switch test compares the
// question with this text to see that the card was not emptied.
KVFileCard* TestKVFileCardEditViewMedia::vocabularyCard()
{
    auto* card = new KVFileCard;
    card->setFilecardType(KVConnection::FilecardTypeVocabulary);
    card->setQuestion(QStringLiteral("Haus"));
    card->setAnswer(QStringLiteral("house"));
    m_extraCards.append(card);
    if (!KVTestDatabase::facade()->storeFilecard(card, 3, false))
        qFatal("the card was not stored");
    return card;
}

KVMedia* TestKVFileCardEditViewMedia::storeMedium(KVFileCard* card, const QString& name,
                                                  KVConnection::KVMediaType type, const QByteArray& data)
{
    auto* medium = new KVMedia(this);
    medium->setMedianame(name);
    medium->setType(type);
    // The link needs the id of the card, so the card has to be stored before its medium.
    medium->setFKFilecard(card->getID());
    medium->setData(data);
    if (!KVTestDatabase::facade()->storeMedia(*medium))
        qFatal("the medium was not stored");
    return medium;
}

// Callers pass names beginning with question_, which is how the picture comes to the question side
// and not to the answer side.
KVFileCard* TestKVFileCardEditViewMedia::vocabularyCardWithPicture(const QString& name)
{
    KVFileCard* card = vocabularyCard();
    storeMedium(card, name, KVConnection::KVMediaTypeImage,
                KVCardMediaFixture::pngBytes(QSize(40, 30), Qt::darkGreen));
    return card;
}

QString TestKVFileCardEditViewMedia::writeFile(const QString& name, qint64 size) const
{
    const QString path = m_folder.filePath(name);
    // Truncate empties an older file of the same name first, so after the resize no bytes of an
    // earlier row remain.
    QFile file(path);
    // Sparse: the size is set, no bytes are written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.resize(size);
    return path;
}

// Writes a real PNG, unlike writeFile(), because a picture has to be decodable before the view can
// show it.
QString TestKVFileCardEditViewMedia::writePicture(const QString& name) const
{
    const QString path = m_folder.filePath(name);
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    image.save(path, "PNG");
    return path;
}

QAction* TestKVFileCardEditViewMedia::toolbarAction(qint64 textId) const
{
    // Actions are found by their visible text in the current interface language, and the first
    // match wins. A missing action ends the run, since no caller could go on without it.
    for (QAction* action : m_pView->getEditToolbar()->actions()) {
        if (action->text() == KVLanguageText::ui(textId))
            return action;
    }
    qFatal("no toolbar action %s", qPrintable(KVLanguageText::ui(textId)));
    // Not reached, as qFatal() ends the program.
    return nullptr;
}

int TestKVFileCardEditViewMedia::count(const QString& statement) const
{
    // toInt() gives 0 for a value that is not a number, so a statement should always select a
    // count or a numeric column. The type switch test uses it to read cardType as well.
    return m_cards.database()->scalar(statement).toInt();
}

// Bare file names without a path, sorted by name, which is why callers put the media folder in
// front again.
QStringList TestKVFileCardEditViewMedia::mediaFiles() const
{
    return QDir(KVSettingsService::getDefaultMediaDir()).entryList(QDir::Files);
}

QList<KVClozeLineEdit*> TestKVFileCardEditViewMedia::alternatives() const
{
    // Searches the children at every depth. A line edit whose deletion is still queued remains a
    // child and is counted until the event loop has removed it.
    return m_pView->form()->addtionalClozes->findChildren<KVClozeLineEdit*>();
}

// ------------------------------------------------------------ wrong alternatives

void TestKVFileCardEditViewMedia::addedAlternativeIsStoredAndFocused()
{
    KVFileCard* card = clozeCard(true);
    m_pView->slotCurrentFilecardChanged(card);
    m_pView->show();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // check below needs an active window and not merely a visible one.
    QApplication::setActiveWindow(m_pView.get());
    QVERIFY(QTest::qWaitForWindowActive(m_pView.get()));
    QVERIFY(m_pView->form()->addtionalClozes->isVisible());
    QTest::mouseClick(m_pView->addAlternativeButton(), Qt::LeftButton);
    QCOMPARE(alternatives().size(), 1);
    // The focus may arrive only after further events, so the comparison is repeated until it holds
    // or times out.
    QTRY_COMPARE(QApplication::focusWidget(), alternatives().first());
    const QString items = QStringLiteral("SELECT COUNT(*) FROM KVAnswerInputItem WHERE fk_filecard = %1");
    // The new alternative is in the database right after the click, before any text is typed.
    QCOMPARE(count(items.arg(card->getID())), 1);
    QTest::keyClicks(alternatives().first(), QStringLiteral("Rom"));
    // Three keystrokes must leave one item holding the whole word, not one item for each of R, Ro
    // and Rom.
    QCOMPARE(card->getItems().size(), 1);
    QCOMPARE(card->getItems().first()->getAnswer(), QStringLiteral("Rom"));
    // Each keystroke rebuilt the card's items; the replaced ones do not stay with the card.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Objects released with deleteLater() stay children until their deferred deletion is handled.
    // Those events were sent just above, so anything beyond one item here would really have stayed
    // with the card.
    QCOMPARE(card->findChildren<KVAnswerInputItem*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // No explicit store was called: typing alone has to bring the text into the database.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVAnswerInputItem WHERE fk_filecard = %1 AND answer = 'Rom'")
                       .arg(card->getID())),
             1);
}

void TestKVFileCardEditViewMedia::addedAlternativeShowsWithOfferedAnswers_data()
{
    // Both rows must end with a visible alternative. They differ in whether the area is already
    // open when the card is shown or is opened by a click afterwards.
    QTest::addColumn<bool>("offeredWhenShown");
    QTest::newRow("offered answers on when the card is shown") << true;
    QTest::newRow("offered answers switched on by the user") << false;
}

void TestKVFileCardEditViewMedia::addedAlternativeShowsWithOfferedAnswers()
{
    QFETCH(bool, offeredWhenShown);
    KVFileCard* card = clozeCard(offeredWhenShown);
    m_pView->slotCurrentFilecardChanged(card);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
    QCOMPARE(m_pView->form()->addtionalClozes->isVisible(), offeredWhenShown);
    if (!offeredWhenShown)
        QTest::mouseClick(m_pView->pretendInputsButton(), Qt::LeftButton);
    QVERIFY(m_pView->addAlternativeButton()->isVisible());
    QTest::mouseClick(m_pView->addAlternativeButton(), Qt::LeftButton);
    QTest::keyClicks(alternatives().first(), QStringLiteral("Madrid"));
    // A widget added to a window that is already shown may become visible only with later events,
    // hence the repeated check.
    QTRY_VERIFY(alternatives().first()->isVisible());
    // A widget can count as visible and still have no area, so its size is checked as well.
    QVERIFY(alternatives().first()->width() > 0 && alternatives().first()->height() > 0);
    KVScreenshot::save(*m_pView, QStringLiteral("cloze-alternative-shown"));
}

void TestKVFileCardEditViewMedia::deletedAlternativeLeavesTheAnswer()
{
    KVFileCard* card = clozeCard(true);
    for (const QString& answer : {QStringLiteral("Rom"), QStringLiteral("Bern")}) {
        // The card is the parent and frees the item. getItems() hands out the card's own list, so
        // the append below changes the card itself.
        auto* item = new KVAnswerInputItem(card);
        item->setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        item->setAnswer(answer);
        card->getItems().append(item);
    }
    QVERIFY(KVTestDatabase::facade()->storeFilecard(card, 3, false));
    m_pView->slotCurrentFilecardChanged(card);
    QCOMPARE(alternatives().size(), 2);
    // An editable alternative carries exactly one action, the one that deletes it, so first() is
    // sure to pick it.
    QList<QAction*> actions = alternatives().first()->actions();
    QCOMPARE(actions.size(), 1);
    // Queued: the line edit outlives the delivery of its own action.
    actions.first()->trigger();
    QCOMPARE(alternatives().size(), 2);
    // Running the event loop here lets the queued deletion happen. The count directly after the
    // trigger was still 2, which shows that the line edit was not destroyed inside its own signal.
    QTRY_COMPARE(alternatives().size(), 1);
    QCOMPARE(alternatives().first()->text(), QStringLiteral("Bern"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVAnswerInputItem WHERE fk_filecard = %1").arg(card->getID())),
             1);
    // The count alone would not tell which of the two rows went, so the remaining answer is read
    // too.
    QCOMPARE(m_cards.database()
                 ->scalar(QStringLiteral("SELECT answer FROM KVAnswerInputItem WHERE fk_filecard = %1").arg(card->getID()))
                 .toString(),
             QStringLiteral("Bern"));
}

void TestKVFileCardEditViewMedia::itemNamedInTheAnswerIsNoAlternative_data()
{
    QTest::addColumn<QString>("answer");
    // The number of line edits expected for a card with a single item: 0 if the answer text
    // contains the id of the item, 1 if it does not.
    QTest::addColumn<int>("shown");
    QTest::newRow("a gap of the answer") << QStringLiteral("<img src=\"input_%1_Paris\" />").arg(NamedUuid) << 0;
    // The id need not stand in an image tag. Finding it anywhere in the answer is enough to keep
    // the item out of the alternatives.
    QTest::newRow("named only in the text") << QStringLiteral("see %1").arg(NamedUuid) << 0;
    // The search respects case: the upper-cased id does not match the lower-case one of the item,
    // so the item is shown and the count is 1.
    QTest::newRow("named in another case") << QStringLiteral("see %1").arg(NamedUuid.toUpper()) << 1;
    QTest::newRow("not named") << QStringLiteral("Paris") << 1;
}

void TestKVFileCardEditViewMedia::itemNamedInTheAnswerIsNoAlternative()
{
    QFETCH(QString, answer);
    QFETCH(int, shown);
    KVFileCard* card = clozeCard(true);
    card->setAnswer(answer);
    auto* item = new KVAnswerInputItem(card);
    item->setUuid(NamedUuid);
    item->setAnswer(QStringLiteral("Rom"));
    card->getItems().append(item);
    // Called before this test has given the view a card: a reload must cope with that.
    m_pView->slotReloadWrongClozes();
    // The card goes straight into the container, so the answer and item under test exist only in
    // memory and are not stored first.
    m_pView->mediaContainer()->setCurrentFileCard(card);
    m_pView->slotReloadWrongClozes();
    QCOMPARE(alternatives().size(), shown);
    // The card was set past the view's own slot, so it is taken out the same way before cleanup()
    // frees it.
    m_pView->mediaContainer()->setCurrentFileCard(nullptr);
}

void TestKVFileCardEditViewMedia::lockedAlternativesTakeDrops()
{
    KVFileCard* card = clozeCard(true);
    auto* item = new KVAnswerInputItem(card);
    item->setUuid(NamedUuid);
    item->setAnswer(QStringLiteral("Rom"));
    card->getItems().append(item);
    m_pView->slotCurrentFilecardChanged(card);
    QVERIFY(!alternatives().first()->isDroppable());
    m_pView->slotSetTextEditsReadOnly(true);
    // The reload builds the line edits while the lock is on. They then accept drops and carry no
    // delete action, the reverse of the unlocked state checked above.
    m_pView->slotReloadWrongClozes();
    QCOMPARE(alternatives().size(), 1);
    QVERIFY(alternatives().first()->isDroppable());
    QVERIFY(alternatives().first()->actions().isEmpty());
}

// ------------------------------------------------------------ vocabulary panes

void TestKVFileCardEditViewMedia::audioGoesToThePaneOfTheCurrentEditor_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("answerAudio");
    QTest::addColumn<int>("questionAudio");
    // Needed beside the counts: replacing the old sound and leaving it alone both give one answer
    // audio, and only the old row tells them apart.
    QTest::addColumn<bool>("oldAnswerAudioKept");
    QTest::newRow("answer editor replaces the answer audio") << "textEditAnswer" << 1 << 0 << false;
    // The old answer sound stays and a question sound joins it, giving 1 and 1.
    QTest::newRow("question editor adds the question audio") << "textEditQuestion" << 1 << 1 << true;
    QTest::newRow("an image pane inserts nothing") << "textEditQuestionImage" << 1 << 0 << true;
}

void TestKVFileCardEditViewMedia::audioGoesToThePaneOfTheCurrentEditor()
{
    QFETCH(QString, editor);
    QFETCH(int, answerAudio);
    QFETCH(int, questionAudio);
    QFETCH(bool, oldAnswerAudioKept);
    KVFileCard* card = vocabularyCard();
    // The medium below is stored without data, so its file is put into the media folder by hand
    // under the same name.
    QFile::copy(writeFile(QStringLiteral("old.wav"), 4000),
                KVSettingsService::getDefaultMediaDir() + QStringLiteral("/answer_old.wav"));
    KVMedia* old = storeMedium(card, QStringLiteral("answer_old.wav"), KVConnection::KVMediaTypeAudio, QByteArray());
    const int oldId = old->getID();
    m_pView->slotCurrentFilecardChanged(card);
    // The view is never shown in this test, so isVisible() would be false throughout.
    // isVisibleTo() tells whether the pane would be visible if the view were.
    QVERIFY(m_pView->form()->widgetAnswerAudio->isVisibleTo(m_pView.get()));
    // The import follows the editor the toolbar regards as current; no keyboard focus is needed.
    m_pView->getEditToolbar()->setCurrentMCEditActive(m_pView->findChild<KVTextEdit*>(editor));
    KVScriptedFileDialogPresenter files;
    files.answer(writeFile(QStringLiteral("recording.wav"), 40000));
    KVScriptedDialogPresenter messages;
    m_pView->slotImportAudio();
    // Removed media keep their row with a deleted mark, hence deleted = 0. The first percent sign
    // in the pattern belongs to the placeholder %2, so the SQL reads LIKE 'answer_%' and matches
    // the start of the name.
    const QString live = QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1 AND deleted = 0 AND "
                                        "type = 3 AND mediaName LIKE '%2%'");
    QCOMPARE(count(live.arg(card->getID()).arg(QStringLiteral("answer_"))), answerAudio);
    QCOMPARE(count(live.arg(card->getID()).arg(QStringLiteral("question_"))), questionAudio);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE id = %1 AND deleted = 0").arg(oldId)),
             oldAnswerAudioKept ? 1 : 0);
    // The question's sound pane appears only when the question has a sound.
    QCOMPARE(m_pView->form()->widgetQuestionAudio->isVisibleTo(m_pView.get()), questionAudio == 1);
}

void TestKVFileCardEditViewMedia::deletedVocabularyPictureLeavesDatabaseAndPane()
{
    KVFileCard* card = vocabularyCard();
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    KVMedia* picture = storeMedium(card, QStringLiteral("question_picture.png"), KVConnection::KVMediaTypeImage, png);
    // Taken before the deletion, so that the check below does not depend on the medium object.
    const int pictureId = picture->getID();
    m_pView->slotCurrentFilecardChanged(card);
    QVERIFY(m_pView->form()->widgetQuestionImage->isVisibleTo(m_pView.get()));
    const QList<KVTextObject*> objects = m_pView->form()->textEditQuestionImage->liveTextObjects();
    QCOMPARE(objects.size(), 1);
    auto* object = qobject_cast<KVImageTextObject*>(objects.first());
    QVERIFY(object);
    // Emits what the picture object sends when it is to be deleted, so the view's handling runs
    // without a menu or a click.
    emit object->signalDeleteAndUpdateVocabMedia(object->media());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE id = %1 AND deleted = 0").arg(pictureId)), 0);
    // The database, the container's map and the pane each keep their own trace of the picture, and
    // all three must let go of it.
    QVERIFY(!m_pView->mediaContainer()->getMediaMap().contains(QStringLiteral("question_picture.png")));
    QVERIFY(!m_pView->form()->widgetQuestionImage->isVisibleTo(m_pView.get()));
}

void TestKVFileCardEditViewMedia::vocabularySwitchOutlivesTheCardLostDuringItsMessage_data()
{
    QTest::addColumn<bool>("otherShown");
    QTest::newRow("the card is freed") << false;
    QTest::newRow("a reload shows another card and frees this one") << true;
}

// Leaving the vocabulary type deletes the card's media; a refused deletion is
// told, and while the message is open a reload may free the card. The switch
// then ends there: it neither touches the freed card nor empties the card
// shown now. Run in a child process, where a use of the freed card crashes.
void TestKVFileCardEditViewMedia::vocabularySwitchOutlivesTheCardLostDuringItsMessage()
{
    // The parent process only starts the row again as a child and reports its failure text, which
    // is empty on success. Everything below runs in the child, so a crash there fails this row and
    // leaves the others running.
    if (!KVChildRow::isChild()) {
        const QString failure = KVChildRow::run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    QFETCH(bool, otherShown);
    KVFileCard* card = vocabularyCardWithPicture(QStringLiteral("question_house.png"));
    // The database is asked about this card after it has been freed, so its id is copied now.
    const int cardId = card->getID();
    KVFileCard* other = otherShown ? vocabularyCardWithPicture(QStringLiteral("question_tree.png")) : nullptr;
    m_pView->slotCurrentFilecardChanged(card);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    // SQLite refuses writes on this connection from here on. That makes the deletion of the media
    // fail and brings up the second message.
    QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = ON")));
    KVScriptedDialogPresenter messages;
    messages.answer(QStringLiteral("yes"));
    // The first yes answers the question asked on leaving the type. This callback runs while the
    // second message is open, the moment at which a reload could free the card.
    messages.answer(QStringLiteral("yes"), [&](QDialog&) {
        // The other card is shown before the old one is freed, in the order of a reload. Without
        // another card the view loses the one it is showing.
        if (other)
            m_pView->slotCurrentFilecardChanged(other);
        m_extraCards.removeOne(card);
        delete card;
    });
    // Setting the index runs the whole switch, including both messages, before this call returns.
    m_pView->typeComboBox()->setCurrentIndex(KVConnection::FilecardTypeText);
    QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = OFF")));
    QCOMPARE(messages.presented().size(), 2);
    // Also covers the first row: other is null there, so the container must have forgotten the
    // freed card.
    QCOMPARE(m_pView->mediaContainer()->getCurrentFileCard(), other);
    const QString type = QStringLiteral("SELECT cardType FROM KVFileCard WHERE id = %1");
    // The switch broke off before storing, so the database still has the old type.
    QCOMPARE(count(type.arg(cardId)), int(KVConnection::FilecardTypeVocabulary));
    if (!other)
        return;
    QCOMPARE(other->getFilecardType(), KVConnection::FilecardTypeVocabulary);
    QCOMPARE(other->getQuestion(), QStringLiteral("Haus"));
    // The combo box was set to the text type above, so it must have followed the card shown during
    // the message back to vocabulary.
    QCOMPARE(m_pView->typeComboBox()->currentIndex(), int(KVConnection::FilecardTypeVocabulary));
    QVERIFY(m_pView->mediaContainer()->getMediaMap().contains(QStringLiteral("question_tree.png")));
    const QString live = QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1 AND deleted = 0");
    // The other card's picture must survive too: the switch was agreed to for the first card only.
    QCOMPARE(count(live.arg(other->getID())), 1);
}

// The first favourite reminds the user what favourites are; a reload while
// the reminder is open frees the card, and the toggle then stores nothing.
// Run in a child process, where a use of the freed card crashes.
void TestKVFileCardEditViewMedia::favouriteOutlivesTheCardFreedDuringItsReminder()
{
    if (!KVChildRow::isChild()) {
        const QString failure = KVChildRow::run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    KVFileCard* card = vocabularyCard();
    const int cardId = card->getID();
    m_pView->slotCurrentFilecardChanged(card);
    KVScriptedDialogPresenter messages;
    // Runs while the reminder is open, so the click handler returns from the dialog to a card that
    // no longer exists.
    messages.answer(QStringLiteral("ok"), [&](QDialog&) {
        m_extraCards.removeOne(card);
        delete card;
    });
    // click() works through the handler at once, so the reminder has been shown and answered when
    // the next line runs.
    m_pView->favouriteButton()->click();
    QCOMPARE(messages.presented().size(), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVFilecardUserdata WHERE fk_filecard = %1").arg(cardId)), 0);
}

void TestKVFileCardEditViewMedia::typedTermKeepsTheVocabularyLookWhenAudioIsAdded_data()
{
    QTest::addColumn<bool>("picture");
    // With 0 the medium arrives before the side's delayed formatting has run, with 400 after it.
    // The term has to look the same in both orders.
    QTest::addColumn<int>("pauseAfterTypingMs");
    QTest::newRow("audio added at once") << false << 0;
    QTest::newRow("picture added at once") << true << 0;
    QTest::newRow("picture added after a pause") << true << 400;
}

void TestKVFileCardEditViewMedia::typedTermKeepsTheVocabularyLookWhenAudioIsAdded()
{
    QFETCH(bool, picture);
    QFETCH(int, pauseAfterTypingMs);
    KVFileCard* card = vocabularyCard();
    // Emptied in memory so that the typed word is the only text of the question.
    card->setQuestion(QString());
    // As on the my-lessons page, where the sides are editable only for a selected card.
    KVCategory category;
    KVLesson lesson;
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentCategory(&category);
    state->setCurrentLesson(&lesson);
    // Replaces the other card set in init(). Otherwise the side would not be editable and the
    // keystrokes would be lost.
    state->setCurrentFilecard(card);
    m_pView->slotCurrentFilecardChanged(card);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    m_pView->show();
    QApplication::setActiveWindow(m_pView.get());
    QVERIFY(QTest::qWaitForWindowActive(m_pView.get()));
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    question->setFocus();
    QTRY_VERIFY(question->hasFocus());
    QTest::keyClicks(question, QStringLiteral("Baum"));
    QTest::qWait(pauseAfterTypingMs);
    m_pView->getEditToolbar()->setCurrentMCEditActive(question);
    KVScriptedFileDialogPresenter files;
    KVScriptedDialogPresenter messages;
    if (picture) {
        files.answer(writePicture(QStringLiteral("baum.png")));
        toolbarAction(KVTextId::ToolbarPicture)->trigger();
        QVERIFY(m_pView->form()->widgetQuestionImage->isVisibleTo(m_pView.get()));
    } else {
        files.answer(writeFile(QStringLiteral("baum.wav"), 40000));
        m_pView->slotImportAudio();
        QVERIFY(m_pView->form()->widgetQuestionAudio->isVisibleTo(m_pView.get()));
    }
    // The side's own formatting pause is over.
    QTest::qWait(400);
    KVScreenshot::save(*m_pView, QStringLiteral("vocabulary-term-after-audio"));
    QVERIFY2(card->getQuestion().contains(QStringLiteral("Baum")), qPrintable(card->getQuestion()));
    // The medium may put characters of its own around the term, so its position is searched for
    // and not taken to be 0.
    const int termStart = question->toPlainText().indexOf(QStringLiteral("Baum"));
    QVERIFY2(termStart >= 0, qPrintable(question->toPlainText()));
    QTextCursor term(question->document());
    // A cursor without a selection reports the format of the character before it. With the term at
    // 0 the cursor goes to 1 and reads the format of the B.
    term.setPosition(termStart + 1);
    QCOMPARE(term.charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(term.charFormat().background().color(), QColor(Qt::lightGray));
    // Alignment belongs to the paragraph and not to the characters, so it is read from the block
    // format.
    QVERIFY(term.blockFormat().alignment() & Qt::AlignHCenter);
}

// ------------------------------------------------------------ notes

void TestKVFileCardEditViewMedia::notesButtonFollowsCardAndCategory()
{
    QPushButton* notes = m_pView->notesButton();
    KVCategory category;
    m_pView->slotHideNoteEditorElementsOnCategoryChange(nullptr);
    // isHidden() reports the button's own hidden state and so works although the view is not shown
    // here.
    QVERIFY(!notes->isHidden() && notes->isEnabled());
    m_pView->slotCurrentFilecardChanged(clozeCard(false));
    QVERIFY(notes->isHidden() && !notes->isEnabled());
    // Both slots set the same button, so it is made visible again before the category case.
    // Otherwise the hidden state left by the card would make the next check pass by itself.
    m_pView->slotHideNoteEditorElementsOnCategoryChange(nullptr);
    QVERIFY(!notes->isHidden());
    m_pView->slotHideNoteEditorElementsOnCategoryChange(&category);
    QVERIFY(notes->isHidden() && !notes->isEnabled());
    KVFileCard* annotated = clozeCard(false);
    annotated->getFilecardUserdata()->createFilecardUserdataNote()->setStatus(KVConnection::KVObjectStatusActive);
    // Both icons are rendered at the size later used for the button, so that the images can be
    // compared pixel by pixel.
    const QImage active = QIcon(QStringLiteral(":/images/icon_notice")).pixmap(26, 25).toImage();
    const QImage inactive = QIcon(QStringLiteral(":/images/icon_notice_inactive")).pixmap(26, 25).toImage();
    m_pView->setCurrentNotesButtonIcon(annotated);
    QCOMPARE(notes->icon().pixmap(26, 25).toImage(), active);
    // Without a card the button falls back to the inactive icon, even though the active one was
    // set just before.
    m_pView->setCurrentNotesButtonIcon(nullptr);
    QCOMPARE(notes->icon().pixmap(26, 25).toImage(), inactive);
}

// ------------------------------------------------------------ card video

void TestKVFileCardEditViewMedia::cardVideoIsCheckedBeforeItIsStored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // 500 * 1024 * 1024 = 524288000 bytes is the first size refused; the next row, with 524287999,
    // is the largest accepted. The files are sparse, so such sizes cost little to create.
    QTest::newRow("500 MiB") << "film.mp4" << qint64(524288000) << false;
    QTest::newRow("one byte less") << "film.mp4" << qint64(524287999) << true;
    // The extension is recognised whatever its case.
    QTest::newRow("upper-case extension") << "film.MOV" << qint64(2000) << true;
    QTest::newRow("no extension") << "film" << qint64(2000) << false;
    QTest::newRow("empty") << "film.mp4" << qint64(0) << false;
}

void TestKVFileCardEditViewMedia::cardVideoIsCheckedBeforeItIsStored()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    KVFileCard* card = clozeCard(false);
    m_pView->slotCurrentFilecardChanged(card);
    KVScriptedFileDialogPresenter files;
    files.answer(writeFile(name, size));
    KVScriptedDialogPresenter messages;
    // Not what this row looks at: the copy of a large video runs to its end without its progress dialog.
    KVProgressDialog::setShowDelay(std::numeric_limits<int>::max());
    m_pView->slotImportVideo();
    // The delay is a setting of the class and not of one dialog, so it is restored before the
    // first comparison, which could leave the function early.
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    QCOMPARE(messages.presented().size(), accepted ? 0 : 1);
    const QString videos =
        QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1 AND type = 6").arg(card->getID());
    QCOMPARE(count(videos), accepted ? 1 : 0);
    // The lesson page's current card is a different one, set in init(). The video must go to the
    // card shown in this view and not to that one.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1").arg(m_cards.otherCard()->getID())),
             0);
    QCOMPARE(mediaFiles().size(), accepted ? 1 : 0);
    if (accepted) {
        // An import cut short could still leave a file and a row, so the length of the copy is
        // compared as well.
        QCOMPARE(QFileInfo(KVSettingsService::getDefaultMediaDir() + QLatin1Char('/') + mediaFiles().first()).size(),
                 size);
        // The answer refers to the video by the prefix kvvideo_ followed by the name of the file
        // in the media folder, not by the name that was chosen.
        QVERIFY(card->getAnswer().contains(QStringLiteral("kvvideo_") + mediaFiles().first()));
    }
    // The folder lasts for the whole run, so a file of up to 500 MiB is not left in it for the
    // following rows.
    QFile::remove(m_folder.filePath(name));
}

void TestKVFileCardEditViewMedia::failedVideoStoreLeavesNoFile_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("store refused") << false;
    QTest::newRow("database full") << true;
}

void TestKVFileCardEditViewMedia::failedVideoStoreLeavesNoFile()
{
    QFETCH(bool, diskFull);
    KVFileCard* card = clozeCard(false);
    m_pView->slotCurrentFilecardChanged(card);
    KVScriptedFileDialogPresenter files;
    files.answer(writeFile(QStringLiteral("film.mp4"), 3000));
    KVScriptedDialogPresenter messages;
    std::unique_ptr<KVSmallDiskDatabase> disk;
    // The text expected when the store is merely refused. The row with the full disk replaces it
    // by a message naming the folder.
    QString told = KVLanguageText::ui(KVTextId::EditorMediaStoreFailedText);
    if (diskFull) {
        disk = std::make_unique<KVSmallDiskDatabase>(*m_cards.database());
        if (!disk->isMounted())
            QSKIP("a small tmpfs cannot be mounted here (needs root)");
        // Filled only after the card is stored and shown, so that the video import is the first to
        // run out of space.
        QVERIFY(disk->fill());
        told = KVDiskFull::message(disk->folder());
    } else {
        QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = ON")));
    }
    m_pView->slotImportVideo();
    // Space or write access is given back before the checks, so a failing comparison does not
    // leave the database blocked for cleanup().
    if (disk)
        QVERIFY(disk->free());
    else
        QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = OFF")));
    // The file is copied apart from the database row, so it has to be removed again when the row
    // cannot be stored.
    QCOMPARE(mediaFiles(), QStringList());
    QVERIFY(!card->getAnswer().contains(QStringLiteral("kvvideo_")));
    // One failure is told once, and with the text that fits its cause.
    QCOMPARE(messages.presented().size(), 1);
    QCOMPARE(messages.presented().first().text, told);
}

void TestKVFileCardEditViewMedia::cardVideoChangedWhileCopiedIsRefused_data()
{
    // The file starts at 2 MiB. The first row lets it grow in steps of 1 MiB up to 16 MiB, the
    // second takes it down to 1000 bytes without steps.
    QTest::addColumn<qint64>("stepBytes");
    QTest::addColumn<qint64>("finalBytes");

    QTest::newRow("growing by a mebibyte a read") << qint64(1024 * 1024) << qint64(16 * 1024 * 1024);
    QTest::newRow("cut short") << qint64(0) << qint64(1000);
}

// The video's size was checked when it was chosen: the copy takes it as it
// was then, or nothing, and says so.
void TestKVFileCardEditViewMedia::cardVideoChangedWhileCopiedIsRefused()
{
    QFETCH(qint64, stepBytes);
    QFETCH(qint64, finalBytes);
    KVFileCard* card = clozeCard(false);
    m_pView->slotCurrentFilecardChanged(card);
    const QString path = writeFile(QStringLiteral("film.mp4"), 2 * 1024 * 1024);
    KVChangingFile changing(path, stepBytes, finalBytes);
    // Without the watch the file would stay as it is and the import would rightly succeed, so the
    // row is skipped and not failed.
    if (!changing.isWatching())
        QSKIP("needs root to watch the reads of a file");
    KVScriptedFileDialogPresenter files;
    files.answer(path);
    KVScriptedDialogPresenter messages;
    m_pView->slotImportVideo();
    // Makes sure the file really changed during the import; otherwise the refusal below would have
    // had another cause.
    QVERIFY(changing.changes() > 0);
    QCOMPARE(messages.presented().size(), 1);
    // The message gives the bare file name and not the whole path.
    QCOMPARE(messages.presented().first().text, KVLanguageText::ui(KVTextId::MediaImportCopyFailed).arg("film.mp4"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1").arg(card->getID())), 0);
    QCOMPARE(mediaFiles(), QStringList());
    QVERIFY(!card->getAnswer().contains(QStringLiteral("kvvideo_")));
    QFile::remove(path);
}

void TestKVFileCardEditViewMedia::foldersAsCardMediaAreRefused_data()
{
    QTest::addColumn<QString>("name");
    // Both names carry an extension that suits their import, so the refusal comes from the folder
    // and not from the name.
    QTest::newRow("sound") << "ton.wav";
    QTest::newRow("video") << "film.mp4";
}

// A folder chosen as a card's sound or video is refused alike, by its name,
// before anything is stored.
void TestKVFileCardEditViewMedia::foldersAsCardMediaAreRefused()
{
    QFETCH(QString, name);
    const QString folder = m_folder.filePath(name);
    // The folder is the whole test's: an earlier row may have left a file of that name.
    QFile::remove(folder);
    QVERIFY(QDir().mkpath(folder));
    KVFileCard* card = clozeCard(false);
    m_pView->slotCurrentFilecardChanged(card);
    // The sound needs a current editor to go to, so the answer is chosen before the import.
    m_pView->getEditToolbar()->setCurrentMCEditActive(m_pView->form()->textEditAnswer);
    KVScriptedFileDialogPresenter files;
    files.answer(folder);
    KVScriptedDialogPresenter messages;
    if (name.endsWith(QLatin1String(".wav")))
        m_pView->slotImportAudio();
    else
        m_pView->slotImportVideo();
    // The sound's editor adds a note of its own after the refusal.
    QCOMPARE(messages.presented().size(), name.endsWith(QLatin1String(".wav")) ? 2 : 1);
    QCOMPARE(messages.presented().first().title, KVLanguageText::ui(KVTextId::MediaImportFailedTitle));
    const QString shown = messages.presented().first().text;
    // Only the beginning is compared, as the message may go on after the sentence with the name.
    QVERIFY2(shown.startsWith(KVLanguageText::ui(KVTextId::MediaFileCannotBeOpened).arg(name)), qPrintable(shown));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1").arg(card->getID())), 0);
    QCOMPARE(mediaFiles(), QStringList());
    // A folder left here would keep a later row from writing a file of the same name.
    QDir(folder).removeRecursively();
}

// A picture taken out of the card while the database refuses writes: its
// medium's removal stays with the card's unstored change after the view moved on,
// and is stored with it once writes succeed again.
void TestKVFileCardEditViewMedia::pictureTakenOutOnARefusedStoreIsStoredWithTheCard()
{
    KVFileCard* card = m_cards.card();
    const int pictureId = storeMedium(card, QStringLiteral("kept.png"), KVConnection::KVMediaTypeImage,
                                      KVCardMediaFixture::pngBytes(QSize(30, 20), Qt::red))
                              ->getID();
    // The answer names the picture by kvimage_ plus the medium's name, which ties the image tag to
    // the medium stored above.
    card->setAnswer(QStringLiteral("<p>Vorher <img src=\"kvimage_kept.png\" width=\"47\" height=\"37\" /> danach</p>"));
    QVERIFY(KVTestDatabase::facade()->storeFilecard(card, 3, false));
    m_pView->slotCurrentFilecardChanged(card);
    KVTextEdit* answer = m_pView->form()->textEditAnswer;
    // Confirms that the picture was loaded as an object of the editor; without it the removal
    // below would show nothing.
    QCOMPARE(answer->liveTextObjects().size(), 1);
    KVScriptedDialogPresenter messages;
    QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = ON")));
    // Editing through a cursor goes onto the undo stack of the document, which the undo and redo
    // below depend on.
    QTextCursor cursor(answer->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Taken out again by redo: the editor marks the medium removed.
    answer->undo();
    answer->redo();
    // Called before the other card is shown, while the view still has the changed one. The store
    // fails here and the change is kept as unstored.
    m_pView->saveFilecardChangedBeforeSettingNewCard();
    m_pView->slotCurrentFilecardChanged(m_cards.otherCard());
    // The failed store is told once; moving on to the other card must not tell it again.
    QCOMPARE(messages.presented().size(), 1);
    QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = OFF")));
    // The view already shows another card, so this stores from the kept changes and not from what
    // is in the editors.
    QVERIFY(m_pView->storeUnstoredCards());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE id = %1 AND deleted = 0").arg(pictureId)), 0);
    // The text and the medium must agree: an answer still naming the picture would point to a
    // removed medium.
    QVERIFY(!m_cards.database()
                 ->scalar(QStringLiteral("SELECT answer FROM KVFileCard WHERE id = %1").arg(card->getID()))
                 .toString()
                 .contains(QStringLiteral("kept.png")));
}

// The generated moc code is included here because the class with Q_OBJECT is declared in a source
// file. Members may still be defined below, since the class itself is complete above.
KV_TEST_MAIN(TestKVFileCardEditViewMedia)
#include "tst_kvfilecardeditview_media.moc"

void TestKVFileCardEditViewMedia::cardMediaFromSpecialFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    // Each of the three names is combined with each target, giving rows such as "ton.wav from"
    // followed by the target. The extension later decides which import is used.
    for (const char* name : {"bild.png", "ton.wav", "film.mp4"}) {
        for (const QString& target : KVPipeOrDevice::targets())
            QTest::newRow(qPrintable(QStringLiteral("%1 from %2").arg(QLatin1String(name), target)))
                << QString::fromLatin1(name) << target;
    }
}

// Picture, sound and video chosen for a card are refused by name before
// anything opens them, not even to learn their format.
void TestKVFileCardEditViewMedia::cardMediaFromSpecialFilesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    // The folder is the whole test's: an earlier row may have left the name.
    const QString special = KVPipeOrDevice::make(target, m_folder.filePath(name));
    QVERIFY(!special.isEmpty());
    KVFileCard* card = clozeCard(false);
    m_pView->slotCurrentFilecardChanged(card);
    m_pView->getEditToolbar()->setCurrentMCEditActive(m_pView->form()->textEditAnswer);
    KVScriptedFileDialogPresenter files;
    files.answer(special);
    KVScriptedDialogPresenter messages;
    if (name.endsWith(QLatin1String(".png")))
        toolbarAction(KVTextId::ToolbarPicture)->trigger();
    else if (name.endsWith(QLatin1String(".wav")))
        m_pView->slotImportAudio();
    else
        m_pView->slotImportVideo();
    // One message for every kind of medium, the sound included, whereas a folder chosen as a sound
    // brings a second one.
    QCOMPARE(messages.presented().size(), 1);
    // This message carries the full path, unlike the one for folders, which gives the bare name.
    QCOMPARE(messages.presented().first().text, KVLanguageText::ui(KVTextId::FileNotRegular).arg(special));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1").arg(card->getID())), 0);
    // Checked besides the table, as a copy could have been started without a row being stored.
    QVERIFY(mediaFiles().isEmpty());
    KVPipeOrDevice::remove(special);
}
