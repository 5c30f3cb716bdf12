/*
 * Exercises the multiple choice card widget by sending it key, mouse, wheel, focus and context
 * menu events and then comparing its rows, the options held in the card and the signals it
 * emitted. A test usually fills the fixture's card with makeChoiceCard, displays it with showCard
 * and picks a row with makeCurrent before it acts. The filling comes before the showing, because
 * the rows are built from the card when the widget is given it. The fixture, the container and the
 * widget are members shared by the tests, and init and cleanup rebuild them around each test
 * function and data row.
 */
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "KVCardMediaFixture.h"
#include "KVCategory.h"
#include "KVConnection.h"
#include "KVDatabase.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMediaContainer.h"
#include "KVMultipleChoiceItem.h"
#include "KVMultipleChoiceOption.h"
#include "KVMultipleChoiceWidget.h"
#include "KVMyLessonsGuiState.h"
#include "KVRandomSource.h"
#include "KVScreenshot.h"
#include "KVTableWidget.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "texts/cardedit-choice.h"
#include "texts/editor-input.h"

// kv-test: allow-warnings

namespace {
const QString Anna = QStringLiteral("anna@example.org");

// Compares by plain text, so an option stored as "<p>a</p>" appears as "a". The result keeps the
// order of the given list, which lets tests check the order of options as well as their content.
QStringList answersOf(const QList<KVMultipleChoiceOption*>& options)
{
    QStringList answers;
    for (const KVMultipleChoiceOption* option : options)
        answers.append(option->getPlainTextAnswer());
    return answers;
}

// A check box can be wider than its indicator, so the style is asked where the indicator lies. The
// point is in the box's own coordinates, as QTest::mouseClick expects.
QPoint indicatorCentre(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
}

// Runs action on the popup menu that the next modal exec opens, then closes it.
void onNextPopup(const std::function<void(QMenu*)>& action)
{
    // A zero timer fires as soon as an event loop runs, and for a modal menu that is the loop
    // inside its exec. It therefore has to be set up before the event that opens the menu, since
    // the test's own code is blocked while the menu is open. With no popup open the action is not
    // called.
    QTimer::singleShot(0, [action]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu)
            action(menu);
        // Closing the menu ends its exec and lets the blocked sendEvent return to the test.
        // Triggering an entry from code does not close the menu by itself.
        if (menu && menu->isVisible())
            menu->close();
    });
}

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// Returns the first entry with exactly this text, or null if there is none, so callers test the
// result before they trigger it.
QAction* actionNamed(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The two modes of the widget as rows of a test.
void addModeRows()
{
    // Adds to the test data table being filled, so it may only be called from a _data function.
    // The column name must match the QFETCH(bool, learn) in the tests that use it.
    QTest::addColumn<bool>("learn");
    QTest::newRow("editing") << false;
    QTest::newRow("learning") << true;
}

// QIcon has no comparison of its own, so both icons are rendered at the same size and compared
// pixel by pixel.
bool sameIcon(const QIcon& icon, const QString& resource)
{
    return icon.pixmap(28, 32).toImage() == QIcon(resource).pixmap(28, 32).toImage();
}
}

// Qt Test runs the private slots in the order of their declaration and takes the rows for a test
// from the slot of the same name with _data appended. The helpers stand outside the slots section,
// otherwise they would be run as tests.
class TestKVMultipleChoiceEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cardWithoutOptionsShowsOne_data();
    void cardWithoutOptionsShowsOne();
    void cardOfAnotherTypeShowsNoRows();
    void currentEditorsBeforeAndAfterACard();
    void removingMakesTheNeighbourCurrent_data();
    void removingMakesTheNeighbourCurrent();
    void editorsOwnRemoveEntryRemovesItsRow();
    void oneRowRemovesNothing();
    void controlNAddsAFocusedOption();
    void upAndDownStopAtTheEnds_data();
    void upAndDownStopAtTheEnds();
    void spaceToggles_data();
    void spaceToggles();
    void checkBoxMarksTheOptionRight();
    void wheelNotchScrolls120Pixels_data();
    void wheelNotchScrolls120Pixels();
    void draggingOutsideScrolls_data();
    void draggingOutsideScrolls();
    void altTabLeavesTheTable_data();
    void altTabLeavesTheTable();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void learningOffersNoMenu();
    void keyboardAndMenuMakeTheRowCurrent_data();
    void keyboardAndMenuMakeTheRowCurrent();
    void everyModifiedEditorGivesItsText();
    void editorIsAsHighAsItsText_data();
    void editorIsAsHighAsItsText();
    void explanationToggle();
    void savingMarksOnlyTheExplanationEdited_data();
    void savingMarksOnlyTheExplanationEdited();
    void currentRowIsMarked();
    void optionWithoutTextShowsItsPlaceholder();
    void learningClickMakesTheRowCurrentWithoutCursor();
    void optionEditorsFollowTheToolbar_data();
    void optionEditorsFollowTheToolbar();
    void learningKeepsTheStoredOptionOrder();
    void screenshot();

private:
    void makeChoiceCard(const QStringList& answers, const QList<bool>& right = {});
    void showCard(bool learn);
    void makeCurrent(int row);
    void openTableMenuAt(int row);

    // Members are destroyed in reverse order, so the widget goes before the container it was given
    // and the container before the fixture that supplies the card. Keep this order when adding
    // members.
    KVCardMediaFixture m_cards;
    std::unique_ptr<KVMediaContainer> m_pContainer;
    std::unique_ptr<KVMultipleChoiceWidget> m_pWidget;
};

void TestKVMultipleChoiceEditor::initTestCase()
{
    KVCardMediaFixture::prepareMachine(Anna);
    // Lets QSignalSpy keep the editor pointer that signalTexteditChanged carries, which the tests
    // read back with value<KVTextEdit*>().
    qRegisterMetaType<KVTextEdit*>();
}

void TestKVMultipleChoiceEditor::init()
{
    // If this fails, init returns before the container and widget are made, and Qt Test does not
    // run the test function, so the tests need no null checks for them.
    QVERIFY(m_cards.open(Anna));
    m_pContainer = std::make_unique<KVMediaContainer>();
    m_pWidget = std::make_unique<KVMultipleChoiceWidget>();
    m_pWidget->setMediaContainer(m_pContainer.get());
    m_pWidget->resize(520, 420);
}

void TestKVMultipleChoiceEditor::cleanup()
{
    // Taken down in the reverse order of init: the widget was handed a plain pointer to the
    // container, and the container a plain pointer to the fixture's card.
    m_pWidget.reset();
    m_pContainer.reset();
    m_cards.close();
}

// Appends one option per answer and then makes the card the container's current one; it shows
// nothing. Existing options are not cleared, so call it once per test.
void TestKVMultipleChoiceEditor::makeChoiceCard(const QStringList& answers, const QList<bool>& right)
{
    KVFileCard* card = m_cards.card();
    card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    for (int i = 0; i < answers.size(); ++i) {
        auto* option = new KVMultipleChoiceOption(card);
        option->setAnswer(QStringLiteral("<p>%1</p>").arg(answers.at(i)));
        // A list of right answers shorter than the answers is allowed, and the rest count as
        // wrong. With answers a, b and no second argument, value(0, false) and value(1, false)
        // both give false.
        option->setTrue(right.value(i, false));
        card->addOption(option);
    }
    m_pContainer->setCurrentFileCard(card);
}

void TestKVMultipleChoiceEditor::showCard(bool learn)
{
    if (learn)
        m_pWidget->setCurrentFileCardForLearn(m_cards.card());
    else
        m_pWidget->setCurrentFileCard(m_cards.card());
    m_pWidget->show();
    // On failure QVERIFY returns from this helper only: the test is recorded as failed, but the
    // calling function carries on.
    QVERIFY(QTest::qWaitForWindowExposed(m_pWidget.get()));
}

// As a user does: a click into the row's answer editor.
void TestKVMultipleChoiceEditor::makeCurrent(int row)
{
    KVTextEdit* answer = m_pWidget->answerOfRow(row);
    // Besides changing the row, this click normally leaves the keyboard focus in the editor. Tests
    // that mean the table's shortcuts therefore send their keys to the table explicitly.
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_pWidget->currentRow(), row);
}

void TestKVMultipleChoiceEditor::openTableMenuAt(int row)
{
    auto* table = m_pWidget->findChild<KVTableWidget*>(QStringLiteral("tableWidgetMultipleChoice"));
    const QPoint pos = table->visualRect(table->model()->index(row, 0)).center();
    // The event goes to the viewport, so its position is in viewport coordinates, here the middle
    // of the row's first column. Delivery is synchronous: if a modal menu opens, the call returns
    // only after it has closed, so onNextPopup has to be called first.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(table->viewport(), &event);
}

void TestKVMultipleChoiceEditor::cardWithoutOptionsShowsOne_data()
{
    addModeRows();
}

void TestKVMultipleChoiceEditor::cardWithoutOptionsShowsOne()
{
    QFETCH(bool, learn);
    makeChoiceCard({});
    showCard(learn);
    QCOMPARE(m_pWidget->rowCount(), 1);
    // The row has an option object to edit although the card's own list is still empty, so the
    // number of rows and the number of stored options differ here, 1 against 0.
    QVERIFY(m_pWidget->optionOfRow(0));
    QVERIFY(m_pWidget->answerOfRow(0)->toPlainText().isEmpty());
    // Only an edit puts the shown option into the card.
    QVERIFY(m_cards.card()->getOptions().isEmpty());
}

void TestKVMultipleChoiceEditor::cardOfAnotherTypeShowsNoRows()
{
    makeChoiceCard({"a", "b"});
    m_pWidget->setCurrentFileCard(m_cards.card());
    QCOMPARE(m_pWidget->rowCount(), 2);
    KVFileCard textCard;
    textCard.setFilecardType(KVConnection::FilecardTypeText);
    m_pWidget->setCurrentFileCard(&textCard);
    QCOMPARE(m_pWidget->rowCount(), 0);
    // A null card does not replace the current one: the row count stays 0 and getCurrentFileCard
    // still returns the text card.
    m_pWidget->setCurrentFileCard(nullptr);
    QCOMPARE(m_pWidget->rowCount(), 0);
    QCOMPARE(m_pWidget->getCurrentFileCard(), &textCard);
}

// Callers may ask for the current editors before any card was shown.
void TestKVMultipleChoiceEditor::currentEditorsBeforeAndAfterACard()
{
    QVERIFY(m_pWidget->getAnswerBrowser());
    QVERIFY(m_pWidget->getCommentBrowser());
    // Before the first card the getters return real but hidden editors, so a caller can use the
    // pointers without a null check at that stage.
    QVERIFY(!m_pWidget->getAnswerBrowser()->isVisible());
    makeChoiceCard({"a", "b"});
    QSignalSpy switched(m_pWidget.get(), &KVMultipleChoiceWidget::signalTexteditChanged);
    m_pWidget->setCurrentFileCard(m_cards.card());
    QCOMPARE(m_pWidget->getAnswerBrowser(), m_pWidget->answerOfRow(0));
    QCOMPARE(m_pWidget->getCommentBrowser(), m_pWidget->itemOfRow(0)->getExplanationEdit());
    QCOMPARE(switched.last().first().value<KVTextEdit*>(), m_pWidget->answerOfRow(0));
    // After clear the situation is different: both getters return null, and a last signal with a
    // null editor tells listeners to let go of the one they knew.
    m_pWidget->clear();
    QVERIFY(!m_pWidget->getAnswerBrowser());
    QVERIFY(!m_pWidget->getCommentBrowser());
    QVERIFY(!switched.last().first().value<KVTextEdit*>());
}

void TestKVMultipleChoiceEditor::removingMakesTheNeighbourCurrent_data()
{
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("currentAnswer");
    QTest::addColumn<QStringList>("left");
    // The row that moves into the freed index becomes current, and the row above only if there is
    // none. Removing index 1 from a, b, c leaves a, c, and index 1 is now c; removing index 2
    // leaves no index 2, so b at index 1 takes over.
    QTest::newRow("first of three") << 0 << "b" << QStringList{"b", "c"};
    QTest::newRow("middle of three") << 1 << "c" << QStringList{"a", "c"};
    QTest::newRow("last of three") << 2 << "b" << QStringList{"a", "b"};
}

void TestKVMultipleChoiceEditor::removingMakesTheNeighbourCurrent()
{
    QFETCH(int, removed);
    QFETCH(QString, currentAnswer);
    QFETCH(QStringList, left);
    makeChoiceCard({"a", "b", "c"});
    showCard(false);
    makeCurrent(removed);
    QSignalSpy removedSpy(m_pWidget.get(), &KVMultipleChoiceWidget::signalMCAnswerRemoved);
    QSignalSpy switched(m_pWidget.get(), &KVMultipleChoiceWidget::signalTexteditChanged);
    // Sent to the table and not to the focused answer editor, where Delete would edit text instead
    // of removing the row.
    QTest::keyClick(m_pWidget->findChild<KVTableWidget*>(), Qt::Key_Delete);
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(m_pWidget->rowCount(), 2);
    QCOMPARE(answersOf(m_cards.card()->getOptions()), left);
    QCOMPARE(m_pWidget->answerOfRow(m_pWidget->currentRow())->toPlainText(), currentAnswer);
    QCOMPARE(m_pWidget->getAnswerBrowser(), m_pWidget->answerOfRow(m_pWidget->currentRow()));
    QCOMPARE(switched.last().first().value<KVTextEdit*>(), m_pWidget->getAnswerBrowser());
    // Rows below the removed one move up, so the numbers kept in the check box property and in the
    // item must follow. After removing index 0, b has to report 0 instead of 1, or later clicks
    // would act on the wrong row.
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(m_pWidget->checkBoxOfRow(row)->property("row").toInt(), row);
        QCOMPARE(m_pWidget->itemOfRow(row)->getRow(), row);
    }
    QVERIFY(m_pWidget->getCheckChangedFlag());
}

void TestKVMultipleChoiceEditor::editorsOwnRemoveEntryRemovesItsRow()
{
    makeChoiceCard({"a", "b", "c"});
    showCard(false);
    // Row 2 is current while the menu is opened in row 0, which shows that the entry removes the
    // row it was opened in and not the current one.
    makeCurrent(2);
    KVTextEdit* first = m_pWidget->answerOfRow(0);
    bool offered = false;
    onNextPopup([&offered](QMenu* menu) {
        QAction* remove = actionNamed(menu, KVLanguageText::ui(KVTextId::EditorMenuRemoveOption));
        offered = remove;
        if (remove)
            remove->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), first->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(first->viewport(), &event);
    QVERIFY(offered);
    QCOMPARE(answersOf(m_cards.card()->getOptions()), (QStringList{"b", "c"}));
    QCOMPARE(m_pWidget->answerOfRow(m_pWidget->currentRow())->toPlainText(), QStringLiteral("b"));
    QTest::qWait(0);
    // Processes pending deleteLater requests now, so that objects of the removed row that were
    // scheduled for deletion are gone before the rows are counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_pWidget->rowCount(), 2);
}

void TestKVMultipleChoiceEditor::oneRowRemovesNothing()
{
    makeChoiceCard({"only"});
    showCard(false);
    makeCurrent(0);
    QSignalSpy removedSpy(m_pWidget.get(), &KVMultipleChoiceWidget::signalMCAnswerRemoved);
    QTest::keyClick(m_pWidget->findChild<KVTableWidget*>(), Qt::Key_Delete);
    // The last row is protected on each path: the Delete key, a direct call of the slot, and the
    // table menu, which then offers adding only. If the menu did not open, entries would stay
    // empty and the comparison below would fail.
    m_pWidget->slotRemoveAnswer();
    QStringList entries;
    onNextPopup([&entries](QMenu* menu) { entries = actionTexts(menu); });
    openTableMenuAt(0);
    QCOMPARE(entries, QStringList{KVLanguageText::ui(KVTextId::EditorMenuAddOption)});
    QCOMPARE(removedSpy.count(), 0);
    QCOMPARE(m_pWidget->rowCount(), 1);
    QCOMPARE(m_cards.card()->getOptions().size(), 1);
}

void TestKVMultipleChoiceEditor::controlNAddsAFocusedOption()
{
    makeChoiceCard({"a"});
    showCard(false);
    // A widget reports hasFocus only inside the active window, and the new row's editor is checked
    // for focus below.
    QApplication::setActiveWindow(m_pWidget.get());
    QSignalSpy added(m_pWidget.get(), &KVMultipleChoiceWidget::signalMCAnswerAdded);
    QTest::keyClick(m_pWidget->findChild<KVTableWidget*>(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(added.count(), 1);
    QCOMPARE(m_pWidget->rowCount(), 2);
    QCOMPARE(m_cards.card()->getOptions().size(), 2);
    // Compares pointers, not texts: the row must edit the very object that was appended to the
    // card, otherwise typed text would never reach it.
    QCOMPARE(m_pWidget->optionOfRow(1), m_cards.card()->getOptions().last());
    QCOMPARE(m_pWidget->currentRow(), 1);
    QVERIFY(m_pWidget->answerOfRow(1)->hasFocus());
    QCOMPARE(m_pWidget->checkBoxOfRow(1)->property("row").toInt(), 1);
}

void TestKVMultipleChoiceEditor::upAndDownStopAtTheEnds_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("up on the first") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("down on the last") << 2 << int(Qt::Key_Down) << 2;
    QTest::newRow("down on the first") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("up on the last") << 2 << int(Qt::Key_Up) << 1;
}

void TestKVMultipleChoiceEditor::upAndDownStopAtTheEnds()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    // Only row 1 starts ticked. The data rows that end on row 1 thus see Space remove a tick, and
    // those that end on 0 or 2 see it set one.
    makeChoiceCard({"a", "b", "c"}, {false, true, false});
    showCard(false);
    makeCurrent(start);
    QSignalSpy switched(m_pWidget.get(), &KVMultipleChoiceWidget::signalTexteditChanged);
    auto* table = m_pWidget->findChild<KVTableWidget*>();
    QTest::keyClick(table, Qt::Key(key));
    QCOMPARE(m_pWidget->currentRow(), expected);
    // The editor change is announced only when the row really changes. Down from row 0 gives one
    // signal, while Up from row 0 stays at 0 and gives none.
    QCOMPARE(switched.count(), start == expected ? 0 : 1);
    // Space then ticks the row that is marked current.
    const bool wasTicked = m_pWidget->checkBoxOfRow(expected)->isChecked();
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(m_pWidget->checkBoxOfRow(expected)->isChecked(), !wasTicked);
    // The widget takes the key itself, at the ends as well: it goes no further.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(m_pWidget.get(), &press);
    // A key event starts out accepted and QWidget's default handler ignores it, so an event that
    // is still accepted was handled by the widget and is not passed on to its parent.
    QVERIFY(press.isAccepted());
}

void TestKVMultipleChoiceEditor::spaceToggles_data()
{
    addModeRows();
}

void TestKVMultipleChoiceEditor::spaceToggles()
{
    QFETCH(bool, learn);
    makeChoiceCard({"a", "b"});
    showCard(learn);
    QSignalSpy checkChanged(m_pWidget.get(), &KVMultipleChoiceWidget::signalCheckChanged);
    auto* table = m_pWidget->findChild<KVTableWidget*>();
    const int row = m_pWidget->currentRow();
    // The option is taken from the row and not from the card's list, because rows may be shuffled
    // when learning and the two orders then differ.
    KVMultipleChoiceOption* option = m_pWidget->optionOfRow(row);
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(m_pWidget->checkBoxOfRow(row)->isChecked());
    // When editing, the tick is the author's statement and is written to the option. When learning
    // it is only the learner's guess, so the option keeps its false and no change is signalled.
    QCOMPARE(option->isTrue(), !learn);
    QCOMPARE(checkChanged.count(), learn ? 0 : 1);
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(!m_pWidget->checkBoxOfRow(row)->isChecked());
    QVERIFY(!option->isTrue());
    if (!learn)
        return;
    // Once the answer was checked the ticks stay as they are.
    m_pWidget->checkGivenAnswers();
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(!m_pWidget->checkBoxOfRow(row)->isChecked());
}

void TestKVMultipleChoiceEditor::checkBoxMarksTheOptionRight()
{
    makeChoiceCard({"a", "b", "c"}, {false, true, false});
    showCard(false);
    QVERIFY(m_pWidget->checkBoxOfRow(1)->isChecked());
    // Filling the rows ticks the box of a right option, and this must not count as a change made
    // by the user.
    QVERIFY(!m_pWidget->getCheckChangedFlag());
    QSignalSpy checkChanged(m_pWidget.get(), &KVMultipleChoiceWidget::signalCheckChanged);
    QCheckBox* box = m_pWidget->checkBoxOfRow(2);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicatorCentre(box));
    QVERIFY(m_cards.card()->getOptions().at(2)->isTrue());
    QCOMPARE(m_pWidget->currentRow(), 2);
    QCOMPARE(checkChanged.count(), 1);
    QVERIFY(m_pWidget->getCheckChangedFlag());
    // Until the caller has stored the card, every focus loss of the table asks again.
    auto* table = m_pWidget->findChild<KVTableWidget*>();
    // The event is sent directly, so the result does not depend on real window focus. The count
    // goes from 1 after the click to 2 while the flag is set, and stays at 2 once the flag is
    // cleared.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(table, &focusOut);
    QCOMPARE(checkChanged.count(), 2);
    m_pWidget->setCheckChangedFlag(false);
    QApplication::sendEvent(table, &focusOut);
    QCOMPARE(checkChanged.count(), 2);
}

void TestKVMultipleChoiceEditor::wheelNotchScrolls120Pixels_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    // An angle delta of 120 is one notch of a usual wheel, and a negative one scrolls down, so the
    // expected value is start minus delta: 0 + 120 = 120 and 200 - 120 = 80. At the top, 0 - 120
    // is held at 0.
    QTest::newRow("one notch down") << 0 << -120 << 120;
    QTest::newRow("one notch up") << 200 << 120 << 80;
    QTest::newRow("up at the top") << 0 << 120 << 0;
}

void TestKVMultipleChoiceEditor::wheelNotchScrolls120Pixels()
{
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, expected);
    QStringList answers;
    for (int i = 0; i < 15; ++i)
        answers.append(QStringLiteral("Option %1").arg(i));
    makeChoiceCard(answers);
    showCard(false);
    auto* table = m_pWidget->findChild<KVTableWidget*>();
    // The range has to be larger than the highest start plus one notch, 200 + 120, so that the
    // lower end of the scroll range cannot influence the results.
    QVERIFY(table->verticalScrollBar()->maximum() > 320);
    table->verticalScrollBar()->setValue(start);
    const QPointF pos(table->viewport()->rect().center());
    // Only the angle delta is set and the pixel delta is left empty, as with an ordinary notched
    // mouse wheel.
    QWheelEvent wheel(pos, table->viewport()->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &wheel);
    QCOMPARE(table->verticalScrollBar()->value(), expected);
}

void TestKVMultipleChoiceEditor::draggingOutsideScrolls_data()
{
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<int>("step");
    // The table's height is a half-open range: y from 0 to height - 1 is inside and does not
    // scroll, while -1 and height are the first positions outside. From 100 the scroll bar goes to
    // 86 above and to 114 below.
    QTest::newRow("one pixel above") << "above" << -14;
    QTest::newRow("top pixel row") << "top" << 0;
    QTest::newRow("bottom pixel row") << "bottom" << 0;
    QTest::newRow("just below") << "below" << 14;
}

void TestKVMultipleChoiceEditor::draggingOutsideScrolls()
{
    QFETCH(QString, pointer);
    QFETCH(int, step);
    QStringList answers;
    for (int i = 0; i < 15; ++i)
        answers.append(QStringLiteral("Option %1").arg(i));
    makeChoiceCard(answers);
    showCard(false);
    auto* table = m_pWidget->findChild<KVTableWidget*>();
    table->verticalScrollBar()->setValue(100);
    const QMap<QString, int> rows{{"above", -1}, {"top", 0}, {"bottom", table->height() - 1}, {"below", table->height()}};
    QCursor::setPos(table->mapToGlobal(QPoint(20, rows.value(pointer))));
    // Some platforms do not let a program move the pointer. Checking the position first separates
    // that case from wrong scrolling.
    QCOMPARE(table->mapFromGlobal(QCursor::pos()).y(), rows.value(pointer));
    // An editor reports this while the user drags a selection.
    emit m_pWidget->itemOfRow(0)->getAnswerEdit()->signalScrollpointChanged(0);
    QCOMPARE(table->verticalScrollBar()->value(), 100 + step);
}

void TestKVMultipleChoiceEditor::altTabLeavesTheTable_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifier");
    QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Control") << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestKVMultipleChoiceEditor::altTabLeavesTheTable()
{
    QFETCH(Qt::KeyboardModifiers, modifier);
    // Builds its own window, because leaving the table needs a neighbour on either side to receive
    // the focus. The children are created in the order before, widget, after, which is also Qt's
    // default tab order.
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* widget = new KVMultipleChoiceWidget(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* child : {static_cast<QWidget*>(before), static_cast<QWidget*>(widget), static_cast<QWidget*>(after)})
        layout->addWidget(child);
    makeChoiceCard({"a", "b"});
    widget->setMediaContainer(m_pContainer.get());
    widget->setCurrentFileCard(m_cards.card());
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* table = widget->findChild<KVTableWidget*>();
    table->setFocus();
    QVERIFY(table->hasFocus());
    // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier, so both are given here.
    QTest::keyClick(table, Qt::Key_Backtab, modifier | Qt::ShiftModifier);
    QVERIFY(before->hasFocus());
    // Leaving the table must not switch off its tab key navigation for good, since a plain Tab
    // still has to move between its cells afterwards.
    QVERIFY(table->tabKeyNavigation());
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Tab, modifier);
    QVERIFY(after->hasFocus());
}

void TestKVMultipleChoiceEditor::contextMenuEntries_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("editable") << false;
    QTest::newRow("read-only") << true;
}

void TestKVMultipleChoiceEditor::contextMenuEntries()
{
    QFETCH(bool, readOnly);
    makeChoiceCard({"a", "b"});
    showCard(false);
    m_pWidget->setReadOnlyMode(readOnly);
    QCOMPARE(m_pWidget->checkBoxOfRow(0)->isEnabled(), !readOnly);
    QCOMPARE(m_pWidget->answerOfRow(0)->isEnabled(), !readOnly);
    QStringList entries;
    // Starts with the opposite of the expected value, so the comparison fails if no menu opens and
    // the callback never runs.
    bool enabled = !readOnly;
    onNextPopup([&](QMenu* menu) {
        entries = actionTexts(menu);
        enabled = menu->isEnabled();
    });
    openTableMenuAt(1);
    // Read-only mode keeps both entries in the menu and disables the menu as a whole; the Delete
    // key is refused as well, leaving 2 rows instead of 1.
    QCOMPARE(entries, (QStringList{KVLanguageText::ui(KVTextId::EditorMenuAddOption),
                                   KVLanguageText::ui(KVTextId::EditorMenuRemoveOption)}));
    QCOMPARE(enabled, !readOnly);
    QTest::keyClick(m_pWidget->findChild<KVTableWidget*>(), Qt::Key_Delete);
    QCOMPARE(m_pWidget->rowCount(), readOnly ? 2 : 1);
}

void TestKVMultipleChoiceEditor::learningOffersNoMenu()
{
    makeChoiceCard({"a", "b"});
    showCard(true);
    bool opened = false;
    onNextPopup([&opened](QMenu*) { opened = true; });
    openTableMenuAt(0);
    // With no menu there is no nested event loop, so the timer of onNextPopup is still pending.
    // Waiting runs it inside this test, where it would set opened if a popup were showing.
    QTest::qWait(10);
    QVERIFY(!opened);
    auto* table = m_pWidget->findChild<KVTableWidget*>();
    QTest::keyClick(table, Qt::Key_Delete);
    QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_pWidget->rowCount(), 2);
    QCOMPARE(m_cards.card()->getOptions().size(), 2);
}

void TestKVMultipleChoiceEditor::keyboardAndMenuMakeTheRowCurrent_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Tab into the answer") << "tab answer";
    QTest::newRow("Tab into the explanation") << "tab explanation";
    QTest::newRow("table menu") << "menu";
}

// The current row and the current editors always belong together, however
// the row was reached.
void TestKVMultipleChoiceEditor::keyboardAndMenuMakeTheRowCurrent()
{
    QFETCH(QString, way);
    makeChoiceCard({"a", "b"});
    showCard(false);
    // Focus changes take effect only in an active window, so being exposed, as showCard ensures,
    // is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(m_pWidget.get()));
    QCOMPARE(m_pWidget->currentRow(), 0);
    if (way == QLatin1String("menu")) {
        onNextPopup([](QMenu*) {});
        openTableMenuAt(1);
    } else {
        KVMultipleChoiceItem* second = m_pWidget->itemOfRow(1);
        if (way == QLatin1String("tab explanation"))
            second->slotToggleExplanationVisible();
        KVTextEdit* target =
            way == QLatin1String("tab answer") ? second->getAnswerEdit() : second->getExplanationEdit();
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
    }
    QCOMPARE(m_pWidget->currentRow(), 1);
    QCOMPARE(m_pWidget->getAnswerBrowser(), m_pWidget->answerOfRow(1));
    QCOMPARE(m_pWidget->getCommentBrowser(), m_pWidget->itemOfRow(1)->getExplanationEdit());
}

void TestKVMultipleChoiceEditor::everyModifiedEditorGivesItsText()
{
    makeChoiceCard({"a", "b", "c"});
    showCard(false);
    QSignalSpy explanationTaken(m_pWidget.get(), &KVMultipleChoiceWidget::signalMCTextMustBeChanged);
    QVERIFY(!m_pWidget->takeModifiedOptionTexts());
    const auto type = [](KVTextEdit* edit, const QString& text) {
        // While the placeholder is active the editor reports an empty text, so that state is ended
        // before the whole content is replaced.
        edit->setPlaceHolderActive(false);
        edit->selectAll();
        edit->insertPlainText(text);
    };
    type(m_pWidget->answerOfRow(1), QStringLiteral("zwei"));
    type(m_pWidget->itemOfRow(2)->getExplanationEdit(), QStringLiteral("weil"));
    // Row 0 is still current although rows 1 and 2 were edited, so taking the texts has to visit
    // the other rows too and not only the current editors.
    QCOMPARE(m_pWidget->currentRow(), 0);
    QVERIFY(m_pWidget->takeModifiedOptionTexts());
    QCOMPARE(m_pWidget->optionOfRow(0)->getPlainTextAnswer(), QStringLiteral("a"));
    QCOMPARE(m_pWidget->optionOfRow(1)->getPlainTextAnswer(), QStringLiteral("zwei"));
    QCOMPARE(m_pWidget->optionOfRow(2)->getPlainTextExplanation(), QStringLiteral("weil"));
    QVERIFY(m_pWidget->optionOfRow(2)->getExplanationChanged());
    QVERIFY(!m_pWidget->optionOfRow(1)->getExplanationChanged());
    // One signal for two edits: only the explanation of row 2 is announced this way, the changed
    // answer of row 1 is not.
    QCOMPARE(explanationTaken.size(), 1);
}

void TestKVMultipleChoiceEditor::editorIsAsHighAsItsText_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("one line") << "<p>one</p>";
    QTest::newRow("three paragraphs") << "<p>one</p><p>two</p><p>three</p>";
}

void TestKVMultipleChoiceEditor::editorIsAsHighAsItsText()
{
    QFETCH(QString, answer);
    makeChoiceCard({"x"});
    // Replaces the answer before the card is shown, because the editor gets its text at that
    // moment.
    m_cards.card()->getOptions().first()->setAnswer(answer);
    showCard(false);
    KVTextEdit* edit = m_pWidget->answerOfRow(0);
    // A function and not a value, since the document grows with the typing below and the height
    // must be worked out anew. The extra 10 pixels are added before the cast drops the fraction.
    const auto expectedHeight = [edit]() { return static_cast<int>(edit->document()->size().height() + 10); };
    QCOMPARE(edit->height(), expectedHeight());
    const int before = edit->height();
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "more");
    QCOMPARE(edit->height(), expectedHeight());
    QVERIFY(edit->height() > before);
    QVERIFY(!edit->verticalScrollBar()->isVisible());
}

void TestKVMultipleChoiceEditor::explanationToggle()
{
    makeChoiceCard({"a", "b"});
    showCard(false);
    KVMultipleChoiceItem* item = m_pWidget->itemOfRow(1);
    auto* button = qobject_cast<QPushButton*>(item->getShowExplanationButton());
    QVERIFY(!item->getExplanationEdit()->isVisible());
    QVERIFY(sameIcon(button->icon(), ":/images/closedExplanation"));
    QSignalSpy visible(item, &KVMultipleChoiceItem::signalExplanationVisible);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(item->getExplanationEdit()->isVisible());
    QVERIFY(sameIcon(button->icon(), ":/images/openExplanation"));
    // Row 0 was current until now, so a click on the button selects its row as well as opening the
    // explanation.
    QCOMPARE(m_pWidget->currentRow(), 1);
    QCOMPARE(visible.count(), 1);
    QVERIFY(visible.last().first().toBool());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!item->getExplanationEdit()->isVisible());
    QVERIFY(sameIcon(button->icon(), ":/images/closedExplanation"));
    QVERIFY(!visible.last().first().toBool());
}

void TestKVMultipleChoiceEditor::savingMarksOnlyTheExplanationEdited_data()
{
    QTest::addColumn<bool>("explanation");
    QTest::newRow("explanation typed") << true;
    QTest::newRow("answer typed") << false;
}

void TestKVMultipleChoiceEditor::savingMarksOnlyTheExplanationEdited()
{
    QFETCH(bool, explanation);
    makeChoiceCard({"a", "b"});
    showCard(false);
    QApplication::setActiveWindow(m_pWidget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_pWidget.get()));
    KVMultipleChoiceItem* item = m_pWidget->itemOfRow(0);
    // The explanation is opened in both data rows, so that its editor can take the focus and the
    // two cases differ only in where the text is typed.
    QTest::mouseClick(qobject_cast<QPushButton*>(item->getShowExplanationButton()), Qt::LeftButton);
    KVTextEdit* edit = explanation ? item->getExplanationEdit() : item->getAnswerEdit();
    edit->setFocus();
    QTest::keyClicks(edit, "typed");
    // Leaving the editor asks for its text to be saved.
    m_pWidget->answerOfRow(1)->setFocus();
    KVMultipleChoiceOption* option = m_cards.card()->getOptions().first();
    // With text typed in the answer, explanation is false: the changed flag stays false, the
    // explanation lacks "typed" and the answer contains it. For the explanation row, all three are
    // reversed.
    QCOMPARE(option->getExplanationChanged(), explanation);
    QCOMPARE(option->getPlainTextExplanation().contains("typed"), explanation);
    QCOMPARE(option->getPlainTextAnswer().contains("typed"), !explanation);
}

void TestKVMultipleChoiceEditor::currentRowIsMarked()
{
    makeChoiceCard({"a", "b"});
    showCard(false);
    makeCurrent(1);
    QVERIFY(m_pWidget->itemOfRow(1)->getCheckboxWidget()->styleSheet().contains("4px solid #6892c0"));
    QVERIFY(m_pWidget->itemOfRow(0)->getCheckboxWidget()->styleSheet().contains("4px solid white"));
    KVMultipleChoiceItem* item = m_pWidget->itemOfRow(1);
    // setnormal takes back what setHighlighted did, and it does so even for the row that is
    // current.
    item->setHighlighted();
    item->setnormal();
    QVERIFY(item->getCheckboxWidget()->styleSheet().contains("border-left: 4px solid white"));
}

// As on the my-lessons page, where a card is selected for editing.
void TestKVMultipleChoiceEditor::optionWithoutTextShowsItsPlaceholder()
{
    KVCategory category;
    KVLesson lesson;
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentCategory(&category);
    state->setCurrentLesson(&lesson);
    state->setCurrentFilecard(m_cards.card());
    makeChoiceCard({"a"});
    m_cards.card()->getOptions().first()->setAnswer("<p></p>");
    showCard(false);
    KVTextEdit* answer = m_pWidget->answerOfRow(0);
    // The results are read into locals before the shared state is reset, and checked only after
    // it. A failing QVERIFY returns at once, and the single state object would then keep pointers
    // to the local category and lesson.
    const bool placeholderShown = answer->isPlaceHolderActive();
    const QString shownText = answer->document()->toPlainText();
    state->setCurrentFilecard(nullptr);
    state->setCurrentLesson(nullptr);
    state->setCurrentCategory(nullptr);
    QVERIFY(placeholderShown);
    QCOMPARE(shownText, KVLanguageText::ui(KVTextId::ChoiceAnswerPlaceholder));
    // The placeholder is real text in the document, but the editor's own toPlainText leaves it
    // out, so it cannot be mistaken for an answer.
    QVERIFY(answer->toPlainText().isEmpty());
}

void TestKVMultipleChoiceEditor::learningClickMakesTheRowCurrentWithoutCursor()
{
    makeChoiceCard({"a", "b"});
    showCard(true);
    // The current row is asked for and not assumed, so that the click below is certain to change
    // it.
    const int other = m_pWidget->currentRow() == 0 ? 1 : 0;
    KVTextEdit* answer = m_pWidget->answerOfRow(other);
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_pWidget->currentRow(), other);
    QVERIFY(!answer->hasFocus());
    QCOMPARE(answer->textInteractionFlags(), Qt::NoTextInteraction);
    QVERIFY(!answer->textCursor().hasSelection());
}

void TestKVMultipleChoiceEditor::optionEditorsFollowTheToolbar_data()
{
    addModeRows();
}

// The option editors are the toolbar's while they exist, and only when editing.
void TestKVMultipleChoiceEditor::optionEditorsFollowTheToolbar()
{
    QFETCH(bool, learn);
    KVTextEdit question;
    KVEditToolbar toolbar({&question});
    m_pWidget->setEditToolbar(&toolbar);
    makeChoiceCard({"a", "b", "c"});
    showCard(learn);
    KVTextEdit* explanation = m_pWidget->itemOfRow(1)->getExplanationEdit();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // The toolbar follows focus events, so one is sent directly and the hidden explanation need
    // not be opened. When learning, the editors are not registered and the toolbar stays with the
    // question.
    QApplication::sendEvent(explanation, &focusIn);
    QCOMPARE(toolbar.getCurrentTextEdit(), learn ? &question : explanation);
    if (learn)
        return;
    makeCurrent(1);
    m_pWidget->slotRemoveAnswer();
    // With b removed from a, b, c, row 1 is now c, and its answer editor takes over in the
    // toolbar.
    QCOMPARE(toolbar.getCurrentTextEdit(), m_pWidget->answerOfRow(1));
    // The pointer was fetched before the removal, so the editor must outlive slotRemoveAnswer
    // itself. It no longer belongs to the toolbar, and its focus event changes nothing.
    QApplication::sendEvent(explanation, &focusIn);
    QCOMPARE(toolbar.getCurrentTextEdit(), m_pWidget->answerOfRow(1));
    // Leaving the editing mode takes the rows out of the toolbar.
    m_pWidget->setCurrentFileCardForLearn(m_cards.card());
    QCOMPARE(toolbar.getCurrentTextEdit(), &question);
}

// The learn page stores the card it shows when the learner edits it; the
// author's order must survive that, the shuffle being the rows' alone.
void TestKVMultipleChoiceEditor::learningKeepsTheStoredOptionOrder()
{
    const QStringList answers{"one", "two", "three", "four", "five", "six"};
    makeChoiceCard(answers, {true, false, true, false, false, true});
    // The fixed seed makes the shuffle repeatable and is released right after the rows are built,
    // so that other code gets random numbers again.
    KVRandomSource::fixSeed(3);
    m_pWidget->setCurrentFileCardForLearn(m_cards.card());
    KVRandomSource::releaseSeed();
    QStringList shown;
    for (int row = 0; row < m_pWidget->rowCount(); ++row)
        shown.append(m_pWidget->answerOfRow(row)->toPlainText());
    // The test proves something only if the shuffle changes the order. If the shuffling is altered
    // so that this seed gives the stored order, another seed has to be chosen.
    QVERIFY(shown != answers);
    QCOMPARE(answersOf(m_cards.card()->getOptions()), answers);
    // Each tick is taken from the option of the same row, so the answer is right in whatever order
    // the rows appear, and checkGivenAnswers returns true.
    for (int row = 0; row < m_pWidget->rowCount(); ++row)
        m_pWidget->checkBoxOfRow(row)->setChecked(m_pWidget->optionOfRow(row)->isTrue());
    QVERIFY(m_pWidget->checkGivenAnswers());
    QVERIFY(m_pContainer->saveCurrentFilecardChanges());
    // Loading into a fresh card compares the order kept in the database and not the one still held
    // in memory.
    KVFileCard stored;
    QVERIFY(KVTestDatabase::facade()->loadFilecard(m_cards.card()->getID(), stored));
    QCOMPARE(answersOf(stored.getOptions()), answers);
}

void TestKVMultipleChoiceEditor::screenshot()
{
    // Runs only on request: an unset variable and an empty one both lead to a skip, which does not
    // count as a failure.
    if (qEnvironmentVariable("KV_SCREENSHOT_DIR").isEmpty())
        QSKIP("KV_SCREENSHOT_DIR names no folder");
    QFile style(":/qss/mainview_style");
    QVERIFY(style.open(QIODevice::ReadOnly));
    m_pWidget->setStyleSheet(QString::fromUtf8(style.readAll()));
    makeChoiceCard({"Paris", "Lyon", "Marseille"}, {true, false, false});
    m_cards.card()->getOptions().at(1)->setExplanation("<p>Lyon is the third largest city of France.</p>");
    showCard(false);
    QTest::mouseClick(qobject_cast<QPushButton*>(m_pWidget->itemOfRow(1)->getShowExplanationButton()),
                      Qt::LeftButton);
    // Lets the event loop handle the pending layout and paint events, so that the picture shows
    // the opened explanation.
    QTest::qWait(50);
    KVScreenshot::save(*m_pWidget, QStringLiteral("multiple-choice-editing"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the output of moc
// has to be included below it.
KV_TEST_MAIN(TestKVMultipleChoiceEditor)

#include "tst_kvmultiplechoiceeditor.moc"
