/*
 * Drives a KVFileCardEditView as a user would, by typing, clicking, choosing from lists and
 * paging, and compares what the view shows and asks with the card object and the rows of the
 * KVFileCard table. Before a test runs, init opens the fixture's database and builds a fresh view;
 * cleanup destroys the view first, then the cards, and closes the database last. A typical test
 * makes a card with storedCard, hands it to the view through showCard or showPageWith, acts on the
 * widgets and reads the result back with SQL or the facade. Dialogs go to a
 * KVScriptedDialogPresenter, so it has to exist, with its reply queued, before the step that
 * raises a question. The lesson page's state and the kept edits are singletons that outlive a
 * test, which is why cleanup resets both.
 */
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QSplitter>
#include <QSqlQuery>
#include <QTest>
#include <QTextDocument>

#include "KVCardMediaFixture.h"
#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVComboBoxFontSize.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMediaContainer.h"
#include "KVMediaTextEdit.h"
#include "KVMultipleChoiceOption.h"
#include "KVMultipleChoiceWidget.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVUnstoredCardEdits.h"
#include "Ui_KVFileCardEditView.h"
#include "texts/cardedit-view.h"
#include "texts/database.h"

// kv-test: allow-warnings

namespace {
// One constant serves both prepareMachine and open, so the machine setup and the database name the
// same account.
const QString Anna = QStringLiteral("anna@example.org");

// For statements that yield a single number. A result that cannot be read as a number comes back
// as 0, so an expected 0 does not tell a missing row from a real zero.
int countOf(const KVCardMediaFixture& cards, const QString& statement)
{
    return cards.database()->scalar(statement).toInt();
}
}

// Qt Test calls the private slots in the order they are declared here. A slot ending in _data
// fills the table for the slot of the same name without that ending and is not a test itself; the
// other slot then runs once per row. Helpers stay under plain private, where the runner does not
// call them.
class TestKVFileCardEditView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formNamesItsWidgets_data();
    void formNamesItsWidgets();
    void mediaPanesKeepTheirHeights();
    void labelsShowLanguageTexts();
    void expandIconsFollowTheState();

    void typeQuestionOnlyForCardsWithContent_data();
    void typeQuestionOnlyForCardsWithContent();
    void typeQuestionOutlivesAReloadOfTheCard_data();
    void typeQuestionOutlivesAReloadOfTheCard();
    void newCardAfterAMultipleChoiceCardSwitchesFreely();
    void vocabularySwitchEmptiesTheCard_data();
    void vocabularySwitchEmptiesTheCard();
    void leavingVocabularyResetsTheFonts();
    void sideWrittenAfterTheVocabularyLayoutKeepsTheDefaultFont_data();
    void sideWrittenAfterTheVocabularyLayoutKeepsTheDefaultFont();
    void newCardAfterAVocabularyCardSwitchesFreely();
    void fontAndSizeChosenOnAnEmptyCardBothHold();
    void boldChosenForAnEmptySideHolds_data();
    void boldChosenForAnEmptySideHolds();
    void typeChoiceOnlyForNewCards_data();
    void typeChoiceOnlyForNewCards();
    void cribShownByItsText_data();
    void cribShownByItsText();
    void maximisedCribCannotBeSwitchedOff();
    void altTabStepsToAnotherCard_data();
    void altTabStepsToAnotherCard();
    void optionsAreOneStepOfTheFocus_data();
    void optionsAreOneStepOfTheFocus();
    void focusStepKeysLeaveTheQuestion_data();
    void focusStepKeysLeaveTheQuestion();
    void undoFollowsTheStepsOfTheDocument_data();
    void undoFollowsTheStepsOfTheDocument();
    void gapAfterAnUndoneGap();
    void flushStoresOnlyModifiedEditors();
    void pagingMarksNoCardChanged();
    void emptyOptionIsStoredByAnEdit_data();
    void emptyOptionIsStoredByAnEdit();
    void optionTypedAfterTabIsStored();
    void favouriteLandsOnTheShownCard();
    void failedStoreIsShownOncePerCard();
    void storeOnAFullDiskNamesTheFolder();
    void keptEditMeetsANewerStoreOfTheCard_data();
    void keptEditMeetsANewerStoreOfTheCard();
    void keptEditMeetsANewerStoreOfTheSameField_data();
    void keptEditMeetsANewerStoreOfTheSameField();
    void retryReachedAgainWhileItsMessageIsOpen();

private:
    KVFileCard* storedCard(KVConnection::FilecardType type, const QString& question = QString(),
                           const QString& answer = QString());
    void showCard(KVFileCard* card);
    // The view shown with the card current on the lesson page, as a user meets it.
    void showPageWith(KVFileCard* card);
    static void useDefaultFont(const QString& family, const QString& size);
    // Types at the end of the side and lets the view store it, as leaving the side does.
    static void typeAndStore(KVFileCardEditView& view, KVTextEdit* side, const QString& text);
    // Reads the column from the database and not from the card object, so a test sees what was
    // really written.
    QString storedSide(const char* column, const KVFileCard* card) const;
    void setWritable(bool writable);
    // A stored card whose typed answer " A1" a read-only disk refused, so
    // that the edit is kept; the page draws its next card when asked.
    const KVFileCard* cardWithAKeptAnswer(bool drawNextCard);
    // Stores change to the card as another window would, on a copy read afresh.
    static bool storeElsewhere(const KVFileCard* card, const std::function<void(KVFileCard&)>& change);
    // Picks the entry as a user does, in the list the box opens.
    static void chooseFromPopup(QComboBox* box, int index);

    // Members are destroyed in reverse order of declaration, so the view below goes before the
    // lesson, the category and the fixture it was used with, even where cleanup did not run.
    KVCardMediaFixture m_cards;
    // Neither the category nor the lesson is stored. They only give the lesson page's state
    // something to point at, and as members they live longer than a single test.
    KVCategory m_category;
    KVLesson m_lesson;
    // Rebuilt by init before each data row, so no row inherits the state of a widget. A test that
    // gives the view a parent on the stack must take it back before that parent dies: Qt deletes
    // children with their parent, and this pointer would then delete the view a second time.
    std::unique_ptr<KVFileCardEditView> m_pView;
    // Owns the cards made by storedCard until cleanup deletes them. A test that deletes a card
    // itself has to take it out of this list first. The order is the order of creation, which
    // pagingMarksNoCardChanged uses to work out what it gave to which card.
    QList<KVFileCard*> m_extraCards;
};

// Runs once, ahead of the first test, whereas init and cleanup run around each data row.
void TestKVFileCardEditView::initTestCase()
{
    KVCardMediaFixture::prepareMachine(Anna);
}

// A failed QVERIFY in init makes Qt Test skip the test function that would have followed, so no
// test starts on a database that did not open.
void TestKVFileCardEditView::init()
{
    QVERIFY(m_cards.open(Anna));
    m_pView = std::make_unique<KVFileCardEditView>();
    m_pView->resize(900, 600);
}

// The order matters: the view goes while the cards it may still point at are alive and the
// database is open. Deleting the cards or closing the database first would leave anything the view
// does on its way out without them.
void TestKVFileCardEditView::cleanup()
{
    m_pView.reset();
    // Kept edits are the program's, not the view's: none reaches the next test.
    KVUnstoredCardEdits::instance()->dropAll();
    qDeleteAll(m_extraCards);
    m_extraCards.clear();
    // The state object outlives the test. Without these three resets the next view could be built
    // while the state still refers to a card deleted just above.
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(nullptr);
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(nullptr);
    KVMyLessonsGuiState::getInstance()->setCurrentCategory(nullptr);
    m_cards.close();
}

// Makes a card, takes ownership of it in m_extraCards and stores it, so that it has a row and an
// id when it is returned. The 3 is the key of its lesson, the place where storeElsewhere passes
// getLessonForeignKey. Changes made to the card afterwards are only in memory until a test stores
// it again.
KVFileCard* TestKVFileCardEditView::storedCard(KVConnection::FilecardType type, const QString& question,
                                               const QString& answer)
{
    auto* card = new KVFileCard;
    card->setFilecardType(type);
    card->setQuestion(question);
    card->setAnswer(answer);
    m_extraCards.append(card);
    // QVERIFY expands to a plain return and cannot be used in a function that returns a value.
    // qFatal ends the whole run instead, since no test can go on without its card.
    if (!KVTestDatabase::facade()->storeFilecard(card, 3, false))
        qFatal("the card was not stored");
    return card;
}

// Calls the view's slot directly and leaves the lesson page's state alone, so the shown card and
// the state's current card may differ. Tests that need the two to agree use showPageWith.
void TestKVFileCardEditView::showCard(KVFileCard* card)
{
    m_pView->slotCurrentFilecardChanged(card);
}

// Sets the state first, then shows the window, passes on the default font and hands over the card
// last, so the card is laid out with everything else in place. A test with a font of its own has
// to call useDefaultFont before this, because the font is read here.
void TestKVFileCardEditView::showPageWith(KVFileCard* card)
{
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentCategory(&m_category);
    state->setCurrentLesson(&m_lesson);
    state->setCurrentFilecard(card);
    m_pView->show();
    // A failing check in a helper returns from the helper only. The test is marked as failed, but
    // its body goes on with a view that was not given the card.
    QVERIFY(QTest::qWaitForWindowActive(m_pView.get()));
    m_pView->slotSetNewFont(KVOptionController::getCurrentDefaultFont());
    showCard(card);
}

// Both options are texts. The size counts in points: "12" is found again as font-size:12pt in the
// stored side. Views already laid out are not told here; showPageWith does that through
// slotSetNewFont.
void TestKVFileCardEditView::useDefaultFont(const QString& family, const QString& size)
{
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionDefaultFontName), family);
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionDefaultFontSize), size);
}

// Takes the view as a parameter so that a test can drive a second one beside m_pView. The side
// must be the question or the answer of that view: an editor other than the answer is stored
// through the question's slot. insertPlainText changes the document without key events, so no
// focus is needed.
void TestKVFileCardEditView::typeAndStore(KVFileCardEditView& view, KVTextEdit* side, const QString& text)
{
    side->moveCursor(QTextCursor::End);
    side->insertPlainText(text);
    if (side == view.form()->textEditAnswer)
        view.slotFileCardAnswerChanged();
    else
        view.slotFileCardQuestionChanged();
}

// The column name is pasted into the statement, because SQL cannot bind a name as a value; pass
// only literals. The result is the side as stored, with its markup, so callers look for a fragment
// in it and do not compare the whole.
QString TestKVFileCardEditView::storedSide(const char* column, const KVFileCard* card) const
{
    return m_cards.database()
        ->scalar(QStringLiteral("SELECT %1 FROM KVFileCard WHERE id = %2").arg(QLatin1String(column)).arg(card->getID()))
        .toString();
}

// A read-only connection refuses every write, as a full disk does.
void TestKVFileCardEditView::setWritable(bool writable)
{
    // Reading still works while this is on, so cards can be shown and rows queried. The setting
    // stays with the connection until it is switched back, and a test must do that before it
    // expects a store to succeed.
    QVERIFY(m_cards.database()->execute(writable ? QStringLiteral("PRAGMA query_only = OFF")
                                                 : QStringLiteral("PRAGMA query_only = ON")));
}

// Writes are refused just before the answer is typed, so the slot's store fails, one message
// appears and the edit is kept. The caller therefore needs a presenter before it calls this, and
// has to count that message among those presented.
const KVFileCard* TestKVFileCardEditView::cardWithAKeptAnswer(bool drawNextCard)
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Frage"), QStringLiteral("Antwort"));
    KVFileCard* next = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Weiter"));
    showCard(card);
    setWritable(false);
    typeAndStore(*m_pView, m_pView->form()->textEditAnswer, QStringLiteral(" A1"));
    // The next card has to be drawn while writes are still refused. Leaving a card tries its
    // pending change again, and on a writable database that would store the answer and leave
    // nothing kept.
    if (drawNextCard)
        showCard(next);
    setWritable(true);
    return card;
}

// Works on a second object loaded by the card's id, so the object the view holds learns nothing of
// the change and only the row is newer. Gives false when the card could not be loaded or stored.
bool TestKVFileCardEditView::storeElsewhere(const KVFileCard* card, const std::function<void(KVFileCard&)>& change)
{
    KVFileCard elsewhere;
    if (!KVTestDatabase::facade()->loadFilecardForLearning(card->getID(), elsewhere))
        return false;
    change(elsewhere);
    // Marks the copy as changed by hand, so this does not rest on which setters the caller's
    // function happens to use.
    elsewhere.setModified(true);
    return KVTestDatabase::facade()->storeFilecard(&elsewhere, elsewhere.getLessonForeignKey(), false);
}

// Setting the index in code would skip the opening and closing of the list, and with it the focus
// changes the callers are about. The helper returns only once the list has closed and the window
// is active again, so the caller can go on typing.
void TestKVFileCardEditView::chooseFromPopup(QComboBox* box, int index)
{
    // findText gives -1 for a font or size the box does not offer; this stops before a list is
    // opened that nothing would close.
    QVERIFY(index >= 0);
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    // The platform's activation of the list's window arrives while the list
    // is open, as under a window manager, not after it closed.
    QCoreApplication::processEvents();
    // An entry far down a long list lies outside the visible part, and a click there would miss
    // it. Scrolling brings it in, and cutting its rectangle with the viewport keeps the click on a
    // visible spot even when the entry is wider than the list or partly hidden.
    box->view()->scrollTo(box->model()->index(index, box->modelColumn()));
    const QRect item = box->view()->visualRect(box->model()->index(index, box->modelColumn()));
    QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {},
                      item.intersected(box->view()->viewport()->rect()).center());
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentIndex(), index);
    // Activation returns from the list to the window by way of events, so this waits for it; keys
    // sent earlier could meet a window without a focused editor.
    QTRY_COMPARE(QApplication::activeWindow(), box->window());
}

// ------------------------------------------------------------ the form

void TestKVFileCardEditView::formNamesItsWidgets_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::newRow("question") << "textEditQuestion" << "KVTextEdit";
    QTest::newRow("question image") << "textEditQuestionImage" << "KVMediaTextEdit";
    QTest::newRow("question audio") << "textEditQuestionAudio" << "KVTextEdit";
    QTest::newRow("answer") << "textEditAnswer" << "KVTextEdit";
    QTest::newRow("answer image") << "textEditAnswerImage" << "KVTextEdit";
    QTest::newRow("answer audio") << "textEditAnswerAudio" << "KVTextEdit";
    QTest::newRow("crib") << "textEditCrib" << "KVTextEdit";
    QTest::newRow("options") << "widgetMultipleChoice" << "KVMultipleChoiceWidget";
    QTest::newRow("alternatives") << "addtionalClozes" << "QGroupBox";
    QTest::newRow("question and crib") << "splitterQACrib" << "QSplitter";
    QTest::newRow("sides") << "splitterEditView" << "QSplitter";
    QTest::newRow("question side") << "splitter_2" << "QSplitter";
    QTest::newRow("answer side") << "splitter" << "QSplitter";
    QTest::newRow("expand crib") << "buttonExpandCrib" << "QPushButton";
    QTest::newRow("favourite") << "buttonSetCardFavourite" << "QPushButton";
    QTest::newRow("video") << "buttonImportVideo" << "QPushButton";
    QTest::newRow("audio") << "buttonImportAudio" << "QPushButton";
    QTest::newRow("notes") << "buttonNoteEditorEditing" << "QPushButton";
    QTest::newRow("characters") << "charTable" << "KVCharTable";
}

// findChildren searches the whole tree below the view, so a size of 1 proves that the name exists
// and is not given twice. The class name is that of the object's own class: a KVMediaTextEdit
// where the table says KVTextEdit would fail even if it derived from it.
void TestKVFileCardEditView::formNamesItsWidgets()
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    const QList<QWidget*> found = m_pView->findChildren<QWidget*>(objectName);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    // This name is shared by four buttons, so it cannot stand in the table, whose rows expect
    // exactly one widget.
    QCOMPARE(m_pView->findChildren<QPushButton*>(QStringLiteral("buttonDonkeyBridge")).size(), 4);
}

// The heights must come out the same in a window with room to spare and in one that is too small:
// 152 for the two pictures, 76 for the two sounds. A layout that stretched or squeezed the panes
// would fail at one of the two sizes.
void TestKVFileCardEditView::mediaPanesKeepTheirHeights()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeVocabulary);
    showCard(card);
    Ui_KVFileCardEditView* form = m_pView->form();
    // The card has no media, so these panes are shown by hand, whatever the view decided for them.
    form->widgetQuestionImage->show();
    form->widgetAnswerAudio->show();
    m_pView->show();
    for (const QSize& size : {QSize(1400, 1000), QSize(600, 380)}) {
        m_pView->resize(size);
        // The new size reaches the nested layouts through events, so these have to run before the
        // heights are read.
        QCoreApplication::processEvents();
        QCOMPARE(form->textEditQuestionImage->height(), 152);
        QCOMPARE(form->textEditAnswerImage->height(), 152);
        QCOMPARE(form->textEditQuestionAudio->height(), 76);
        QCOMPARE(form->textEditAnswerAudio->height(), 76);
    }
    // In a QSplitter handle 0 is always hidden; handle 1 is the one between the first and the
    // second widget. It must be disabled, and the drag from y 2 to y 60 then checks that the sizes
    // really stay as they were.
    QSplitterHandle* handle = form->splitter_2->handle(1);
    QVERIFY(!handle->isEnabled());
    const QList<int> sizes = form->splitter_2->sizes();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(5, 2));
    QTest::mouseMove(handle, QPoint(5, 60));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(5, 60));
    QCOMPARE(form->splitter_2->sizes(), sizes);
}

// Compares the labels with the language table instead of fixed words, except for the type names,
// where the order counts as well as the wording.
void TestKVFileCardEditView::labelsShowLanguageTexts()
{
    Ui_KVFileCardEditView* form = m_pView->form();
    QCOMPARE(form->labelQuestion->text(), KVLanguageText::ui(KVTextId::EditViewQuestionLabel));
    QCOMPARE(form->labelAnswer->text(), KVLanguageText::ui(KVTextId::EditViewAnswerLabel));
    QCOMPARE(form->labelCrib->text(), KVLanguageText::ui(KVTextId::EditViewCribLabel));
    QStringList typeNames;
    for (int type = 0; type < m_pView->typeComboBox()->count(); ++type)
        typeNames << m_pView->typeComboBox()->itemText(type);
    // The position in the box is also the type's number: 0 is the text card, 1 multiple choice, 2
    // the cloze card, 3 the vocabulary card. The tests pass a type straight to setCurrentIndex, so
    // moving an entry would choose another type.
    QCOMPARE(typeNames, (QStringList{"Textkarte", "Multiple-Choice", "Lückentext", "Vokabelkarte"}));
    showCard(storedCard(KVConnection::FilecardTypeCloze));
    QCOMPARE(form->labelAnswer->text(), KVLanguageText::ui(KVTextId::EditViewClozeLabel));
    // A widget that was named before setupUi must come out with its own name, so code that looks
    // it up by that name still finds it.
    QWidget named;
    named.setObjectName(QStringLiteral("ownName"));
    Ui_KVFileCardEditView other;
    other.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("ownName"));
}

// Each expand button carries both pictures in one icon: the unchecked state shows the picture for
// enlarging, the checked state the one for minimising. No slot has to swap icons when a side is
// expanded.
void TestKVFileCardEditView::expandIconsFollowTheState()
{
    // Both sides go through a pixmap: how a pixmap rounds the premultiplied
    // colours depends on the processor.
    const QImage enlarge
        = QPixmap(QStringLiteral(":/images/recources/img/assets/toolbar/vergroesssern_oH.png")).toImage();
    const QImage minimise = QPixmap(QStringLiteral(":/images/recources/img/assets/toolbar/minimieren_oH.png")).toImage();
    // Guards the comparisons below. Two missing pictures would both be null and compare as equal,
    // and two identical pictures would hide an icon whose states were exchanged.
    QVERIFY(!enlarge.isNull() && !minimise.isNull() && enlarge != minimise);
    for (QPushButton* button : {m_pView->form()->buttonExpandQuestion, m_pView->form()->buttonExpandAnswer,
                                m_pView->form()->buttonExpandCrib}) {
        const QIcon icon = button->icon();
        QCOMPARE(icon.pixmap(20, 20, QIcon::Normal, QIcon::Off).toImage(), enlarge);
        QCOMPARE(icon.pixmap(20, 20, QIcon::Normal, QIcon::On).toImage(), minimise);
    }
}

// ------------------------------------------------------------ card type

void TestKVFileCardEditView::typeQuestionOnlyForCardsWithContent_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    // The answer of the card's one option; none when null.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("typeAfter");
    // The HTML of an empty document is not an empty string; it holds a header and an empty
    // paragraph. The rows that use it make sure that content is judged by what a reader would see
    // and not by the length of the string.
    const QString emptyDocument = QTextDocument().toHtml();
    // The last two numbers are the questions asked and the type afterwards. Here nothing is asked
    // and the card becomes type 2; the next row asks once, gets "no" and stays at 0.
    QTest::newRow("empty card switches") << QString() << QString() << QString() << QString() << 0 << 2;
    QTest::newRow("question, no keeps") << "Q" << QString() << QString() << "no" << 1 << 0;
    QTest::newRow("answer, yes switches") << QString() << "A" << QString() << "yes" << 1 << 2;
    QTest::newRow("option, no keeps") << QString() << QString() << "<p>B</p>" << "no" << 1 << 0;
    QTest::newRow("empty editor documents switch")
        << emptyDocument << emptyDocument << QString() << QString() << 0 << 2;
    QTest::newRow("empty option switches") << QString() << QString() << emptyDocument << QString() << 0 << 2;
    // A picture or a gap leaves no readable words behind when the markup is stripped, yet it is
    // something the user would lose. These two rows fail if only plain text counts as content.
    QTest::newRow("picture alone, no keeps") << "<p><img src=\"kvimage_bild.png\" width=\"40\" height=\"40\" /></p>"
                                             << QString() << QString() << "no" << 1 << 0;
    QTest::newRow("gap alone, no keeps")
        << QString() << "<p><img src=\"input_0f8fad5b-d9cb-469f-a165-70867728950e_Rom\" width=\"80\" height=\"20\" /></p>"
        << QString() << "no" << 1 << 0;
}

// Tries to turn a text card into a cloze card. A reply is queued only in the rows that expect a
// question. Afterwards the card object, the box and the stored row have to agree; after a "no" the
// box must go back from 2 to 0 by itself.
void TestKVFileCardEditView::typeQuestionOnlyForCardsWithContent()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, option);
    QFETCH(QString, reply);
    QFETCH(int, asked);
    QFETCH(int, typeAfter);
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, question, answer);
    // A null string means no option at all, while the HTML of an empty document is a non-null
    // string and does add one. The option is put on the card in memory only, before the card is
    // shown.
    if (!option.isNull()) {
        auto* written = new KVMultipleChoiceOption(card);
        written->setAnswer(option);
        card->addOption(written);
    }
    showCard(card);
    // Puts the view into the state for a new card, in which the type may be chosen.
    // typeChoiceOnlyForNewCards shows the box going from disabled to enabled with this call.
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    KVScriptedDialogPresenter presenter;
    if (!reply.isEmpty())
        presenter.answer(reply);
    m_pView->typeComboBox()->setCurrentIndex(KVConnection::FilecardTypeCloze);
    QCOMPARE(presenter.presented().size(), asked);
    QCOMPARE(int(card->getFilecardType()), typeAfter);
    QCOMPARE(m_pView->typeComboBox()->currentIndex(), typeAfter);
    QCOMPARE(countOf(m_cards, QStringLiteral("SELECT cardType FROM KVFileCard WHERE id = %1").arg(card->getID())),
             typeAfter);
}

void TestKVFileCardEditView::typeQuestionOutlivesAReloadOfTheCard_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("switched") << "yes";
    QTest::newRow("kept") << "no";
}

// The question runs the event loop, in which a reload of the page may free
// the card; the answer then changes nothing.
void TestKVFileCardEditView::typeQuestionOutlivesAReloadOfTheCard()
{
    QFETCH(QString, reply);
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Frage"));
    // Read now, because the card no longer exists when the database is asked at the end.
    const int cardId = card->getID();
    showCard(card);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    KVScriptedDialogPresenter presenter;
    // The function runs while the question is open and deletes the card, as a reload would. It
    // leaves m_extraCards first, or cleanup would delete it a second time.
    presenter.answer(reply, [this, card](QDialog&) {
        m_extraCards.removeOne(card);
        delete card;
    });
    m_pView->typeComboBox()->setCurrentIndex(KVConnection::FilecardTypeCloze);
    QCOMPARE(presenter.presented().size(), 1);
    // The view must have noticed that its card is gone, whichever answer was given, and the stored
    // type must still be the old one although "yes" asks for the change.
    QVERIFY(!m_pView->mediaContainer()->getCurrentFileCard());
    QCOMPARE(countOf(m_cards, QStringLiteral("SELECT cardType FROM KVFileCard WHERE id = %1").arg(cardId)),
             int(KVConnection::FilecardTypeText));
}

// Untouched editors and the empty option row still store what an empty
// editor writes when a save comes by; that is no content to ask about.
void TestKVFileCardEditView::newCardAfterAMultipleChoiceCardSwitchesFreely()
{
    KVFileCard* previous = storedCard(KVConnection::FilecardTypeMultipleChoice, QStringLiteral("Welche?"));
    auto* option = new KVMultipleChoiceOption(previous);
    option->setAnswer(QStringLiteral("<p>Diese</p>"));
    previous->addOption(option);
    // The option was added after the first store, so the card is stored once more to bring it into
    // the database.
    QVERIFY(KVTestDatabase::facade()->storeFilecard(previous, 3, false));
    showCard(previous);
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText);
    // The lesson page shows the new card: its editors show their placeholders.
    KVCategory category;
    KVLesson lesson;
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentCategory(&category);
    state->setCurrentLesson(&lesson);
    state->setCurrentFilecard(card);
    // Announcing the new card gives it the type of the card shown before: it was stored as a text
    // card and is multiple choice right after this call.
    m_pView->slotFilecardCreated(card);
    QCOMPARE(card->getFilecardType(), KVConnection::FilecardTypeMultipleChoice);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowActive(m_pView.get()));
    showCard(card);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    KVMultipleChoiceWidget* options = m_pView->form()->widgetMultipleChoice;
    QCOMPARE(options->rowCount(), 1);
    // Gives the focus to the question and then to the answer of the only option. Each editor is
    // marked as changed while it has the focus, so that losing it makes the view write the side.
    for (KVTextEdit* editor : {m_pView->form()->textEditQuestion, options->answerOfRow(0)}) {
        editor->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->hasFocus());
        // A format switched on and off again: nothing typed.
        editor->document()->setModified(true);
    }
    m_pView->typeComboBox()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_pView->typeComboBox()->hasFocus());
    // The test proves something only if the card is not bare at this point: the question holds the
    // markup of an empty document and the empty row has become an option. Changing the type must
    // still ask nothing.
    QVERIFY(!card->getQuestion().isEmpty());
    QCOMPARE(card->getOptions_const().size(), 1);
    KVScriptedDialogPresenter presenter;
    m_pView->typeComboBox()->setCurrentIndex(KVConnection::FilecardTypeText);
    QCOMPARE(presenter.presented().size(), 0);
    QCOMPARE(card->getFilecardType(), KVConnection::FilecardTypeText);
}

void TestKVFileCardEditView::vocabularySwitchEmptiesTheCard_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("emptied");
    // Going to or from the vocabulary type, number 3, empties the card; a change among the types
    // 0, 1 and 2 keeps question, options and media.
    QTest::newRow("text to vocabulary") << 0 << 3 << true;
    QTest::newRow("vocabulary to cloze") << 3 << 2 << true;
    QTest::newRow("text to multiple choice") << 0 << 1 << false;
    QTest::newRow("multiple choice to cloze") << 1 << 2 << false;
}

void TestKVFileCardEditView::vocabularySwitchEmptiesTheCard()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, emptied);
    KVFileCard* card = storedCard(KVConnection::FilecardType(from));
    // The picture needs the id of the stored card, and the question needs the name of the stored
    // picture, hence the order: card, picture, then the question that refers to it, then the card
    // again.
    KVMedia picture;
    picture.setType(KVConnection::KVMediaTypeImage);
    picture.setFKFilecard(card->getID());
    picture.setData(QByteArray("png"));
    QVERIFY(KVTestDatabase::facade()->storeMedia(picture));
    card->setQuestion(QStringLiteral("Frage <img src=\"kvimage_%1\" />").arg(picture.getMediaName()));
    card->setAnswer(QStringLiteral("Antwort"));
    card->addOption(new KVMultipleChoiceOption(card));
    QVERIFY(KVTestDatabase::facade()->storeFilecard(card, 3, false));
    showCard(card);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    KVScriptedDialogPresenter presenter;
    presenter.answer(QStringLiteral("yes"));
    m_pView->typeComboBox()->setCurrentIndex(to);
    QCOMPARE(int(card->getFilecardType()), to);
    QCOMPARE(card->getQuestion().isEmpty(), emptied);
    QCOMPARE(card->getOptions().isEmpty(), emptied);
    // Counts only media rows not marked as deleted, so a row that stays in the table with its mark
    // set counts as gone. An emptied card must have 0 of them, the others keep their 1.
    const int liveMedia = countOf(m_cards, QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1 AND "
                                                          "deleted = 0").arg(card->getID()));
    QCOMPARE(liveMedia, emptied ? 0 : 1);
}

// 31 points stand for a size the default font is not expected to have, so that equal sizes at the
// end show a real reset. Only the size is compared, not the family. The card is empty, so no reply
// has to be queued for the change of type.
void TestKVFileCardEditView::leavingVocabularyResetsTheFonts()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeVocabulary);
    showCard(card);
    QFont odd(QStringLiteral("DejaVu Serif"), 31);
    for (KVTextEdit* editor : m_pView->editors())
        editor->setFont(odd);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    m_pView->typeComboBox()->setCurrentIndex(KVConnection::FilecardTypeText);
    const QFont expected = KVOptionController::getCurrentDefaultFont();
    for (KVTextEdit* editor : m_pView->editors())
        QCOMPARE(editor->font().pointSizeF(), expected.pointSizeF());
}

// A side written after the vocabulary layout was left carries the default
// card font in its stored form, not the vocabulary's 28 px.
void TestKVFileCardEditView::sideWrittenAfterTheVocabularyLayoutKeepsTheDefaultFont_data()
{
    QTest::addColumn<bool>("typeSwitched");
    QTest::newRow("new vocabulary card made a text card") << true;
    QTest::newRow("text card shown after a vocabulary card") << false;
}

// Leaves the vocabulary layout in one of two ways, by changing the type of the shown card or by
// showing a text card after it, then types into the question and looks at the stored markup. The
// font must be set before showPageWith, which passes it to the view.
void TestKVFileCardEditView::sideWrittenAfterTheVocabularyLayoutKeepsTheDefaultFont()
{
    QFETCH(bool, typeSwitched);
    useDefaultFont(QStringLiteral("DejaVu Sans"), QStringLiteral("12"));
    KVFileCard* vocabulary = storedCard(KVConnection::FilecardTypeVocabulary, "<p>Haus</p>", "<p>house</p>");
    // When the type is changed there is only one card and both pointers name it, so the query at
    // the end reads the row that was typed into in either case.
    KVFileCard* card = typeSwitched ? vocabulary : storedCard(KVConnection::FilecardTypeText, "<p>Frage</p>");
    showPageWith(vocabulary);
    if (typeSwitched) {
        m_pView->slotInitViewAfterCreatingNewFilecard(1);
        // The vocabulary card has text on both sides, so changing its type raises the question
        // whether to go on.
        KVScriptedDialogPresenter presenter;
        presenter.answer(QStringLiteral("yes"));
        chooseFromPopup(m_pView->typeComboBox(), KVConnection::FilecardTypeText);
    } else {
        KVMyLessonsGuiState::getInstance()->setCurrentFilecard(card);
        showCard(card);
    }
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    question->setFocus();
    QTRY_VERIFY(question->hasFocus());
    question->moveCursor(QTextCursor::End);
    QTest::keyClicks(question->viewport(), QStringLiteral(" Baum"));
    // Moving the focus to the answer is what makes the view store the question; before that the
    // database does not hold the typed word.
    m_pView->form()->textEditAnswer->setFocus();
    QTRY_VERIFY(!question->hasFocus());
    const QString stored = m_cards.database()
                               ->scalar(QStringLiteral("SELECT question FROM KVFileCard WHERE id = %1").arg(card->getID()))
                               .toString();
    QVERIFY2(stored.contains(QLatin1String("Baum")), qPrintable(stored));
    QVERIFY2(!stored.contains(QLatin1String("28px")), qPrintable(stored));
    QVERIFY2(stored.contains(QLatin1String("font-family:'DejaVu Sans'; font-size:12pt;")), qPrintable(stored));
}

// What a prepared vocabulary side writes when the type list takes the focus
// is no content: nothing was typed.
void TestKVFileCardEditView::newCardAfterAVocabularyCardSwitchesFreely()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeVocabulary);
    showPageWith(card);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    QTRY_VERIFY(question->hasFocus());
    // A key that types nothing: the side is laid out for the vocabulary card once typing pauses.
    QTest::keyClick(question->viewport(), Qt::Key_End);
    // The layout is applied only after a pause in typing, so this waits for it. It marks the
    // document as changed although no character was entered, which is the state the type box must
    // not take for content.
    QTRY_VERIFY(question->document()->isModified());
    KVScriptedDialogPresenter presenter;
    chooseFromPopup(m_pView->typeComboBox(), KVConnection::FilecardTypeText);
    QCOMPARE(presenter.presented().size(), 0);
    QCOMPARE(card->getFilecardType(), KVConnection::FilecardTypeText);
}

// The font and the size chosen before anything is typed both hold for what is typed.
void TestKVFileCardEditView::fontAndSizeChosenOnAnEmptyCardBothHold()
{
    // Comes before showPageWith, which reads the default font. The fonts chosen later differ from
    // it in both family and size, so neither check can pass by default.
    useDefaultFont(QStringLiteral("DejaVu Sans"), QStringLiteral("12"));
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText);
    showPageWith(card);
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    question->setFocus();
    QTRY_VERIFY(question->hasFocus());
    KVEditToolbar* toolbar = m_pView->getEditToolbar();
    // Two choices in a row with nothing typed between them: choosing the size must not throw away
    // the family chosen before it.
    chooseFromPopup(toolbar->fontBox(), toolbar->fontBox()->findText(QStringLiteral("DejaVu Serif")));
    chooseFromPopup(toolbar->sizeBox(), toolbar->sizeBox()->findText(QStringLiteral("20")));
    QTRY_VERIFY(question->hasFocus());
    QTest::keyClicks(question->viewport(), QStringLiteral("Baum"));
    // A cursor without a selection reports the format of the character before it, so position 2
    // reads the second letter of "Baum".
    QTextCursor typed(question->document());
    typed.setPosition(2);
    QCOMPARE(typed.charFormat().font().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(typed.charFormat().fontPointSize(), 20.0);
    KVScreenshot::save(*m_pView, QStringLiteral("card-edit-view-font-and-size-before-typing"));
}

void TestKVFileCardEditView::boldChosenForAnEmptySideHolds_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::newRow("bold button") << false;
    QTest::newRow("ctrl+b") << true;
}

// The side was the toolbar's last editor and shows its placeholder while
// the focus is on the lesson page; bold is chosen before the side is entered.
void TestKVFileCardEditView::boldChosenForAnEmptySideHolds()
{
    QFETCH(bool, byShortcut);
    QWidget window;
    auto* outside = new QPushButton(&window);
    m_pView->setParent(&window);
    // The window lives on the stack and would delete the view along with its other children,
    // although m_pView owns it. The guard is declared after the window, so it runs first and
    // unhooks the view, also when a check leaves the test early.
    const auto unparent = qScopeGuard([this] { m_pView->setParent(nullptr); });
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentCategory(&m_category);
    state->setCurrentLesson(&m_lesson);
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText);
    state->setCurrentFilecard(card);
    showCard(card);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    // The side first gets the focus and then loses it to the button outside the view. That makes
    // it the toolbar's last editor and brings its placeholder up.
    question->setFocus();
    QTRY_VERIFY(question->hasFocus());
    outside->setFocus();
    QTRY_VERIFY(question->isPlaceHolderActive());
    KVEditToolbar* toolbar = m_pView->getEditToolbar();
    QCOMPARE(toolbar->getCurrentTextEdit(), question);
    QAction* bold = toolbar->boldAction();
    // The shortcut goes to the button outside, so it has to work while no editor has the focus.
    // The other way clicks the toolbar's own widget for the same action.
    if (byShortcut)
        QTest::keyClick(outside, Qt::Key_B, Qt::ControlModifier);
    else
        QTest::mouseClick(toolbar->widgetForAction(bold), Qt::LeftButton);
    QTRY_VERIFY(question->hasFocus());
    QVERIFY(bold->isChecked());
    QTest::keyClicks(question->viewport(), QStringLiteral("Baum"));
    QCOMPARE(question->toPlainText(), QStringLiteral("Baum"));
    QTextCursor typed(question->document());
    // The format belongs to the character before the cursor, so positions 1 to 4 cover the four
    // letters of "Baum"; position 0 would describe no typed letter.
    for (int position = 1; position <= 4; ++position) {
        typed.setPosition(position);
        QCOMPARE(typed.charFormat().fontWeight(), int(QFont::Bold));
    }
    QVERIFY(bold->isChecked());
    KVScreenshot::save(window, QStringLiteral("card-edit-view-bold-before-typing-") + QTest::currentDataTag());
}

void TestKVFileCardEditView::typeChoiceOnlyForNewCards_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("an edit") << "edit";
    QTest::newRow("an alternative") << "alternative";
    QTest::newRow("a tick") << "tick";
    QTest::newRow("match case") << "matchCase";
    QTest::newRow("favourite") << "favourite";
    QTest::newRow("clear") << "clear";
}

// Each action must close the choice of type on a new card. The tick needs a multiple choice card
// with an option to tick; the other actions run on a cloze card.
void TestKVFileCardEditView::typeChoiceOnlyForNewCards()
{
    QFETCH(QString, action);
    const bool tick = action == QLatin1String("tick");
    KVFileCard* card = storedCard(tick ? KVConnection::FilecardTypeMultipleChoice : KVConnection::FilecardTypeCloze);
    if (tick) {
        card->addOption(new KVMultipleChoiceOption(card));
        QVERIFY(KVTestDatabase::facade()->storeFilecard(card, 3, false));
    }
    showCard(card);
    // Checks both states before the action: closed for a card that is merely shown, open for a new
    // one. Without this the last check could pass because the box had been disabled all along.
    QVERIFY(!m_pView->typeComboBox()->isEnabled());
    m_pView->slotInitViewAfterCreatingNewFilecard(1);
    QVERIFY(m_pView->typeComboBox()->isEnabled());
    KVScriptedDialogPresenter presenter;
    // The edit is stood for by the editor's own signal, emitted from here, so this row tests the
    // view's reaction and not the typing that leads to the signal.
    if (action == QLatin1String("edit"))
        emit m_pView->form()->textEditAnswer->signalDisableTypeChange();
    else if (action == QLatin1String("alternative"))
        QTest::mouseClick(m_pView->addAlternativeButton(), Qt::LeftButton);
    else if (tick)
        m_pView->form()->widgetMultipleChoice->checkBoxOfRow(0)->click();
    else if (action == QLatin1String("matchCase"))
        m_pView->matchCaseButton()->click();
    else if (action == QLatin1String("favourite"))
        m_pView->favouriteButton()->click();
    else
        m_pView->clear();
    QVERIFY(!m_pView->typeComboBox()->isEnabled());
}

// ------------------------------------------------------------ crib

void TestKVFileCardEditView::cribShownByItsText_data()
{
    QTest::addColumn<QString>("crib");
    QTest::addColumn<bool>("shown");
    QTest::newRow("text") << "Eselsbrücke" << true;
    QTest::newRow("empty") << QString() << false;
    // Markup without text inside counts as no crib, just like an empty string.
    QTest::newRow("only markup") << "<p></p>" << false;
}

void TestKVFileCardEditView::cribShownByItsText()
{
    QFETCH(QString, crib);
    QFETCH(bool, shown);
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Q"));
    // The crib is set on the object only and not stored, so the view has to take it from the card
    // it is given.
    card->setCrib(crib);
    showCard(card);
    // The view itself is not shown in this test, and isVisible would be false for its children.
    // isVisibleTo tells whether the widget would be seen if the view were.
    QCOMPARE(m_pView->form()->widgetCrib->isVisibleTo(m_pView.get()), shown);
    QCOMPARE(m_pView->cribButton()->isChecked(), shown);
}

void TestKVFileCardEditView::maximisedCribCannotBeSwitchedOff()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Q"));
    card->setCrib(QStringLiteral("Eselsbrücke"));
    showCard(card);
    // Enlarging the crib hides the widget with question and answer. Switching the crib off now
    // would leave none of the card's sides to see.
    m_pView->form()->buttonExpandCrib->click();
    QVERIFY(!m_pView->form()->widgetQuestionAnswers->isVisibleTo(m_pView.get()));
    // The click must not stick: the button stays checked and the crib stays in place. After the
    // crib is made small again, the same click does hide it.
    m_pView->cribButton()->click();
    QVERIFY(m_pView->cribButton()->isChecked());
    QVERIFY(m_pView->form()->widgetCrib->isVisibleTo(m_pView.get()));
    m_pView->form()->buttonExpandCrib->click();
    m_pView->cribButton()->click();
    QVERIFY(!m_pView->form()->widgetCrib->isVisibleTo(m_pView.get()));
}

// ------------------------------------------------------------ keys

void TestKVFileCardEditView::altTabStepsToAnotherCard_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("focused");
    QTest::newRow("forward, text card") << 0 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::AltModifier) << true
                                        << "textEditQuestion";
    // Stepping forward lands in the question of a text card but in the answer of a cloze card; the
    // rows that step backward expect the answer.
    QTest::newRow("forward, cloze card") << 2 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::AltModifier) << true
                                         << "textEditAnswer";
    QTest::newRow("backward") << 0 << int(Qt::Key_Backtab)
                              << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier) << false
                              << "textEditAnswer";
    QTest::newRow("Control, forward") << 0 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << true
                                      << "textEditQuestion";
    QTest::newRow("Control, backward") << 0 << int(Qt::Key_Backtab)
                                       << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false
                                       << "textEditAnswer";
    // Shift with Tab usually arrives as Key_Backtab. This row sends Key_Tab with Shift still set,
    // which has to count as backward as well.
    QTest::newRow("Control and Shift with Tab") << 0 << int(Qt::Key_Tab)
                                                << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                                                << false << "textEditAnswer";
}

void TestKVFileCardEditView::optionsAreOneStepOfTheFocus_data()
{
    QTest::addColumn<int>("currentOption");
    QTest::newRow("first option current") << 0;
    QTest::newRow("second option current") << 1;
}

// From the question Control+Tab goes into the current option's answer, where
// typing writes; one Control+Shift+Tab goes back, one Control+Tab on.
void TestKVFileCardEditView::optionsAreOneStepOfTheFocus()
{
    QFETCH(int, currentOption);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Adding the view to the layout makes the window its parent, so the guard below has to take it
    // out again before the window is destroyed.
    layout->addWidget(m_pView.get());
    auto* after = new QPushButton(&window);
    layout->addWidget(after);
    const auto unparent = qScopeGuard([this] { m_pView->setParent(nullptr); });
    KVFileCard* card = storedCard(KVConnection::FilecardTypeMultipleChoice, QStringLiteral("Q"));
    for (const QString& answer : {QStringLiteral("eins"), QStringLiteral("zwei")}) {
        auto* option = new KVMultipleChoiceOption(card);
        option->setAnswer(QStringLiteral("<p>%1</p>").arg(answer));
        card->addOption(option);
    }
    showCard(card);
    window.resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    KVMultipleChoiceWidget* options = m_pView->form()->widgetMultipleChoice;
    // A click into a row makes its option the current one; the question then gets the focus back.
    // The keys below must find the same row, also when it is the second.
    QTest::mouseClick(options->answerOfRow(currentOption)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    question->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(question, Qt::Key_Tab, Qt::ControlModifier);
    KVTextEdit* answer = options->answerOfRow(currentOption);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(answer));
    // Typed into whatever widget has the focus, as real keys would be. The check of the answer's
    // text then shows that the row's editor receives them.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QVERIFY(answer->toPlainText().contains(QLatin1Char('x')));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(question));
    // The second time round the focus goes on from the option. It must leave the options
    // altogether, even from the first row with another one below it, instead of walking through
    // them row by row.
    QTest::keyClick(question, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget() != question);
    QVERIFY(!options->isAncestorOf(QApplication::focusWidget()));
}

void TestKVFileCardEditView::focusStepKeysLeaveTheQuestion_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("Tab") << Qt::KeyboardModifiers(Qt::NoModifier) << true;
    QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Alt+Tab") << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    QTest::newRow("Control+Tab") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Control+Shift+Tab") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << true;
}

// From the question Tab reaches the answer and types nothing; Alt+Tab, which
// the window manager mostly takes for itself, and Control+Tab do the same.
void TestKVFileCardEditView::focusStepKeysLeaveTheQuestion()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, leaves);
    QWidget window;
    m_pView->setParent(&window);
    const auto unparent = qScopeGuard([this] { m_pView->setParent(nullptr); });
    showCard(storedCard(KVConnection::FilecardTypeText, QStringLiteral("Q"), QStringLiteral("A")));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    question->setFocus();
    QVERIFY(question->hasFocus());
    QTest::keyClick(question, Qt::Key_Tab, modifiers);
    QCOMPARE(question->hasFocus(), !leaves);
    QCOMPARE(question->toPlainText(), leaves ? QStringLiteral("Q") : QStringLiteral("\tQ"));
    // With Shift the focus goes backward, and the test leaves open where it ends up; the steps
    // forward must reach the answer.
    if (leaves && !modifiers.testFlag(Qt::ShiftModifier))
        QVERIFY(m_pView->form()->textEditAnswer->hasFocus());
}

void TestKVFileCardEditView::undoFollowsTheStepsOfTheDocument_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("answer");
    const QString answer = QStringLiteral("Antwort");
    QTest::newRow("text card, question") << 0 << "textEditQuestion" << answer;
    QTest::newRow("text card, answer") << 0 << "textEditAnswer" << answer;
    QTest::newRow("cloze card") << 2 << "textEditAnswer" << answer;
    // The gap comes as an img element in the stored answer. Setting it up when the card is shown
    // must not leave a step the user could undo.
    QTest::newRow("cloze card with a gap")
        << 2 << "textEditAnswer"
        << "<p>Paris liegt in <img src=\"input_0f8fad5b-d9cb-469f-a165-70867728950e_Frankreich\" width=\"80\" "
           "height=\"20\" style=\"font-size: 14pt;\" /></p>";
    QTest::newRow("text card, crib") << 0 << "textEditCrib" << answer;
}

// A card just shown has nothing to undo; typing gives a step, undoing it a
// step to redo.
void TestKVFileCardEditView::undoFollowsTheStepsOfTheDocument()
{
    QFETCH(int, type);
    QFETCH(QString, side);
    QFETCH(QString, answer);
    KVFileCard* first = storedCard(KVConnection::FilecardType(type), QStringLiteral("Frage"), answer);
    KVFileCard* second = storedCard(KVConnection::FilecardType(type), QStringLiteral("Zweite"), answer);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowActive(m_pView.get()));
    auto* editor = m_pView->findChild<KVTextEdit*>(side);
    QVERIFY(editor);
    KVEditToolbar* toolbar = m_pView->getEditToolbar();
    QAction* undo = toolbar->undoAction();
    QAction* redo = toolbar->redoAction();
    // Shows two cards one after the other in the same editor. The first round ends with a step to
    // redo, so the second round also proves that showing a card drops the steps of the one before.
    for (KVFileCard* card : {first, second}) {
        showCard(card);
        editor->setFocus(Qt::MouseFocusReason);
        // The undo and redo actions work on the toolbar's current editor, so the test waits until
        // the toolbar has followed the focus before it looks at them.
        QTRY_COMPARE(toolbar->getCurrentTextEdit(), editor);
        QVERIFY(!editor->document()->isUndoAvailable());
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("x"));
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        undo->trigger();
        QVERIFY(!undo->isEnabled());
        QVERIFY(redo->isEnabled());
    }
}

// The road of a user who takes a gap back and sets another: the first gap
// is gone from the text, the card and the card opened again.
void TestKVFileCardEditView::gapAfterAnUndoneGap()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeCloze);
    KVFileCard* other = storedCard(KVConnection::FilecardTypeText);
    showPageWith(card);
    KVTextEdit* answer = m_pView->form()->textEditAnswer;
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_VERIFY(answer->hasFocus());
    QTest::keyClicks(answer->viewport(), QStringLiteral("Eins zwei "));
    // Control+K sets a gap at the cursor, and liveTextObjects counts the gaps that exist.
    QTest::keyClick(answer->viewport(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(answer->liveTextObjects().size(), 1);
    QAction* undo = m_pView->getEditToolbar()->undoAction();
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QTRY_VERIFY(answer->hasFocus());
    QVERIFY(answer->liveTextObjects().isEmpty());
    QTest::keyClick(answer->viewport(), Qt::Key_K, Qt::ControlModifier);
    // Objects given to deleteLater go only when this event is delivered, so it is sent by hand,
    // and grab then forces a repaint. A leftover of the undone gap would have to show up in the
    // counts that follow.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_pView->grab();
    QCOMPARE(answer->liveTextObjects().size(), 1);
    // A gap takes one place in the plain text, held by the object replacement character. The live
    // objects, the document and the card's stored form must agree on exactly one gap, the second.
    QCOMPARE(answer->document()->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    QCOMPARE(card->getAnswer().count(QLatin1String("input_")), 1);
    undo->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_pView->grab();
    QVERIFY(!card->getAnswer().contains(QLatin1String("input_")));
    // Showing another card and coming back loads the answer from the card again, which checks that
    // neither gap returns and that the typed words are still there.
    showCard(other);
    showCard(card);
    QVERIFY(answer->liveTextObjects().isEmpty());
    QCOMPARE(answer->document()->toPlainText(), QStringLiteral("Eins zwei "));
}

void TestKVFileCardEditView::altTabStepsToAnotherCard()
{
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, forward);
    QFETCH(QString, focused);
    QWidget window;
    auto* outside = new QPushButton(&window);
    m_pView->setParent(&window);
    const auto unparent = qScopeGuard([this] { m_pView->setParent(nullptr); });
    showCard(storedCard(KVConnection::FilecardType(type), QStringLiteral("Q"), QStringLiteral("A")));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Keeps the focus outside the view, the case in which the key steps to another card. The
    // single signal carries the direction, true for forward, and the focus then moves into a side
    // of the shown card.
    outside->setFocus();
    QSignalSpy steps(m_pView.get(), &KVFileCardEditView::stepToNextFilecard);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QVERIFY(QApplication::sendEvent(m_pView.get(), &press));
    QCOMPARE(steps.size(), 1);
    QCOMPARE(steps.first().first().toBool(), forward);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    // With the focus inside the view the key is taken and nothing happens.
    QKeyEvent again(QEvent::KeyPress, key, modifiers);
    QVERIFY(QApplication::sendEvent(m_pView.get(), &again));
    QCOMPARE(steps.size(), 1);
}

// ------------------------------------------------------------ storing

void TestKVFileCardEditView::flushStoresOnlyModifiedEditors()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Frage"), QStringLiteral("Antwort"));
    showCard(card);
    // Overwrites the row behind the back of the card object, so a later write can be told from the
    // values stored at the start.
    QVERIFY(m_cards.database()->execute(
        QStringLiteral("UPDATE KVFileCard SET question = 'untouched', answer = 'untouched' WHERE id = %1")
            .arg(card->getID())));
    KVTextEdit* answer = m_pView->form()->textEditAnswer;
    answer->selectAll();
    answer->insertPlainText(QStringLiteral("Neue Antwort"));
    // The flags are set by hand so that exactly one of the two editors counts as changed, whatever
    // showing the card did to them.
    m_pView->form()->textEditQuestion->document()->setModified(false);
    answer->document()->setModified(true);
    m_pView->saveFilecardChangedBeforeSettingNewCard();
    const QString stored =
        m_cards.database()->scalar(QStringLiteral("SELECT answer FROM KVFileCard WHERE id = %1").arg(card->getID())).toString();
    QVERIFY(stored.contains(QStringLiteral("Neue Antwort")));
    QVERIFY(!answer->document()->isModified());
    // The question was not modified: it kept what the database holds, and
    // storing the card wrote the card object's question.
    QCOMPARE(card->getQuestion(), QStringLiteral("Frage"));
}

// Merely showing cards whose switches differ from the last card's must not
// store them: they would go up at the next synchronisation.
void TestKVFileCardEditView::pagingMarksNoCardChanged()
{
    // The remainders make neighbouring cards differ in type, switches and crib. Card 3 is a text
    // card with both switches off, card 4 is multiple choice with both on, and card 5 is a cloze
    // card with a crib.
    for (int index = 0; index < 20; ++index) {
        KVFileCard* card = storedCard(KVConnection::FilecardType(index % 3), QStringLiteral("Q%1").arg(index));
        card->setCasesensitive(index % 2 == 0);
        card->setPretendPossibleAnswers(index % 4 < 2);
        card->setCrib(index % 5 == 0 ? QStringLiteral("crib") : QString());
        // Cards 1, 7, 13 and 19 have no options and are shown with an empty one.
        if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice && index % 2 == 0)
            card->addOption(new KVMultipleChoiceOption(card));
        QVERIFY(KVTestDatabase::facade()->storeFilecard(card, 3, false));
    }
    // Clears the marks left by the setup, so that a mark found at the end can only come from
    // paging.
    QVERIFY(m_cards.database()->execute(QStringLiteral("UPDATE KVFileCard SET changed = 0")));
    for (KVFileCard* card : qAsConst(m_extraCards)) {
        // The setters used above may have marked the object as changed. Unless that is taken back,
        // the save on leaving the card could store it for a reason that is not paging.
        card->setModified(false);
        m_pView->saveFilecardChangedBeforeSettingNewCard();
        showCard(card);
    }
    m_pView->saveFilecardChangedBeforeSettingNewCard();
    m_pView->clear();
    QCOMPARE(countOf(m_cards, QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE changed <> 0")), 0);
    // The position in the list is the number the card was created with. Of the multiple choice
    // cards, 4, 10 and 16 were given one option and must still have one; the odd ones must still
    // have none, although each was shown with an empty row.
    for (int index = 0; index < m_extraCards.size(); ++index) {
        const KVFileCard* card = m_extraCards.at(index);
        QVERIFY(!card->isModified());
        if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice)
            QCOMPARE(card->getOptions_const().size(), index % 2 == 0 ? 1 : 0);
    }
}

void TestKVFileCardEditView::emptyOptionIsStoredByAnEdit_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("right");
    QTest::newRow("typed text") << true << false;
    QTest::newRow("ticked") << false << true;
}

// The empty row a card without options shows joins the card with the user's first edit.
void TestKVFileCardEditView::emptyOptionIsStoredByAnEdit()
{
    QFETCH(bool, typed);
    QFETCH(bool, right);
    KVFileCard* card = storedCard(KVConnection::FilecardTypeMultipleChoice, QStringLiteral("Welche?"));
    // Clears the mark set when the card was stored, so that the count of 1 at the end belongs to
    // the edit.
    QVERIFY(m_cards.database()->execute(QStringLiteral("UPDATE KVFileCard SET changed = 0")));
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
    showCard(card);
    KVMultipleChoiceWidget* options = m_pView->form()->widgetMultipleChoice;
    QCOMPARE(options->rowCount(), 1);
    // The row exists in the widget only; the card has no option until the user does something with
    // it.
    QVERIFY(card->getOptions_const().isEmpty());
    QSignalSpy changed(m_pView.get(), &KVFileCardEditView::signalFileCardHasChanged);
    // Typed text waits in the editor until the view is told to save, whereas a tick is stored by
    // the click itself. Either way the change must be announced exactly once.
    if (typed) {
        options->answerOfRow(0)->setFocus();
        QTest::keyClicks(options->answerOfRow(0), QStringLiteral("Erste Wahl"));
        m_pView->saveFilecardChangedBeforeSettingNewCard();
    } else {
        options->checkBoxOfRow(0)->click();
    }
    QCOMPARE(changed.size(), 1);
    // Reads into a fresh object, so the checks see the database and not the card the view has been
    // editing.
    KVFileCard stored;
    QVERIFY(KVTestDatabase::facade()->loadFilecard(card->getID(), stored));
    QCOMPARE(stored.getOptions_const().size(), 1);
    QCOMPARE(stored.getOptions_const().first()->getPlainTextAnswer(), typed ? QStringLiteral("Erste Wahl") : QString());
    QCOMPARE(stored.getOptions_const().first()->isTrue(), right);
    QCOMPARE(countOf(m_cards, QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE changed <> 0 AND id = %1").arg(card->getID())), 1);
}

// The option's editor was never clicked: the keyboard brought the user there.
void TestKVFileCardEditView::optionTypedAfterTabIsStored()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeMultipleChoice, QStringLiteral("Welche?"));
    for (const QString& answer : {QStringLiteral("<p>eins</p>"), QStringLiteral("<p>zwei</p>")}) {
        auto* option = new KVMultipleChoiceOption(card);
        option->setAnswer(answer);
        card->addOption(option);
    }
    // The options were added after the card's first store, so it is stored again; the test is
    // about changing options that already exist.
    QVERIFY(KVTestDatabase::facade()->storeFilecard(card, 3, false));
    KVFileCard* next = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Weiter"));
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowActive(m_pView.get()));
    showCard(card);
    KVTextEdit* second = m_pView->form()->widgetMultipleChoice->answerOfRow(1);
    // The focus is set without a mouse click, so the view cannot learn from a click which option
    // is being edited.
    second->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(second->hasFocus());
    second->moveCursor(QTextCursor::End);
    QTest::keyClicks(second, QStringLiteral(" und drei"));
    m_pView->saveFilecardChangedBeforeSettingNewCard();
    showCard(next);
    KVFileCard stored;
    QVERIFY(KVTestDatabase::facade()->loadFilecard(card->getID(), stored));
    QCOMPARE(stored.getOptions_const().size(), 2);
    QCOMPARE(stored.getOptions_const().at(1)->getPlainTextAnswer(), QStringLiteral("zwei und drei"));
}

// On the learn page the lesson page's current card is another card.
void TestKVFileCardEditView::favouriteLandsOnTheShownCard()
{
    KVFileCard* shown = storedCard(KVConnection::FilecardTypeText, QStringLiteral("shown"));
    // The state points at a different card than the one shown. Code that took its card from the
    // state would mark the wrong one, which the checks on otherCard would reveal.
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(m_cards.otherCard());
    showCard(shown);
    KVScriptedDialogPresenter presenter;
    QSignalSpy changed(m_pView.get(), &KVFileCardEditView::signalFavouriteStateChanged);
    QTest::mouseClick(m_pView->favouriteButton(), Qt::LeftButton);
    QVERIFY(shown->getFilecardUserdata()->isFavourite());
    QVERIFY(!m_cards.otherCard()->getFilecardUserdata()->isFavourite());
    QCOMPARE(changed.size(), 1);
    KVFilecardUserdata stored;
    QVERIFY(KVTestDatabase::facade()->loadFilecardUserdata(shown->getID(), stored));
    QVERIFY(stored.isFavourite());
    // The button sets the state it shows: a second click takes the mark away.
    QTest::mouseClick(m_pView->favouriteButton(), Qt::LeftButton);
    QVERIFY(!shown->getFilecardUserdata()->isFavourite());
    QVERIFY(!m_pView->favouriteButton()->isChecked());
}

void TestKVFileCardEditView::failedStoreIsShownOncePerCard()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Frage"));
    KVFileCard* next = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Weiter"));
    KVFileCard* third = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Dritte"));
    showCard(card);
    QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = ON")));
    KVScriptedDialogPresenter presenter;
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    // Two edits on the same card mean two refused stores but a single message, while the editor
    // stays marked as changed after both. The next card brings the count to 2, and paging to the
    // third, which tries both again, leaves it there.
    for (const QString& typed : {QStringLiteral("eins"), QStringLiteral("zwei")}) {
        question->insertPlainText(typed);
        m_pView->slotFileCardQuestionChanged();
        QVERIFY(question->document()->isModified());
    }
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::EditViewStoreFailedTitle));
    showCard(next);
    m_pView->form()->textEditQuestion->insertPlainText(QStringLiteral("drei"));
    m_pView->slotFileCardQuestionChanged();
    QCOMPARE(presenter.presented().size(), 2);
    // Leaving tries both kept changes again; each failure was shown already.
    showCard(third);
    QCOMPARE(presenter.presented().size(), 2);
    // Writes are allowed again before cleanup destroys the view and closes the database.
    QVERIFY(m_cards.database()->execute(QStringLiteral("PRAGMA query_only = OFF")));
}

// The user learns where space must be freed; once it is, the next store of
// the change goes through.
void TestKVFileCardEditView::storeOnAFullDiskNamesTheFolder()
{
    KVFileCard* card = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Frage"));
    showPageWith(card);
    // The file may not grow: SQLite answers as on a full disk.
    const int pages = m_cards.database()->scalar(QStringLiteral("PRAGMA page_count")).toInt();
    m_cards.database()->scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    KVScriptedDialogPresenter presenter;
    KVTextEdit* question = m_pView->form()->textEditQuestion;
    question->moveCursor(QTextCursor::End);
    question->insertPlainText(QStringLiteral(" Eine lange Erklärung.").repeated(400));
    m_pView->slotFileCardQuestionChanged();
    QVERIFY(question->document()->isModified());
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::EditViewStoreFailedTitle));
    QCOMPARE(presenter.presented().first().text, KVDiskFull::message(m_cards.database()->folder()));

    // Lifts the limit to 2^30 - 1 pages, so the file can grow again as if space had been freed.
    m_cards.database()->scalar(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    // Nothing is typed again: the question is still marked as changed, so this save picks it up.
    // The count of messages has to stay at 1.
    m_pView->saveFilecardChangedBeforeSettingNewCard();
    QVERIFY(!question->document()->isModified());
    QCOMPARE(presenter.presented().size(), 1);
    const QString stored = m_cards.database()
                               ->scalar(QStringLiteral("SELECT question FROM KVFileCard WHERE id = %1").arg(card->getID()))
                               .toString();
    QVERIFY(stored.contains(QStringLiteral(" Eine lange Erklärung.").repeated(400)));
}

void TestKVFileCardEditView::keptEditMeetsANewerStoreOfTheCard_data()
{
    QTest::addColumn<QString>("storedElsewhere");
    QTest::addColumn<QString>("typedOnTheOtherPage");
    // The three rows cover a newer question typed on the other page, one stored elsewhere, and
    // both in turn. The last one must end with " Q2 Q3" in the question and " A1" in the answer.
    QTest::newRow("the other page opens the card after the failure") << QString() << " Q2";
    QTest::newRow("stored elsewhere while the edit waits") << " Q2" << QString();
    QTest::newRow("stored elsewhere, then the other page opens the card") << " Q2" << " Q3";
}

// The two views stand for the learn page and the lessons page. The answer
// refused on the one page is kept; what is stored of the question
// afterwards, on the other page or elsewhere, must survive the kept
// answer's store, and the kept answer too.
void TestKVFileCardEditView::keptEditMeetsANewerStoreOfTheCard()
{
    QFETCH(QString, storedElsewhere);
    QFETCH(QString, typedOnTheOtherPage);
    KVScriptedDialogPresenter presenter;
    // With a store elsewhere, the page drew its next card; the object of the edited one lives on.
    const KVFileCard* card = cardWithAKeptAnswer(!storedElsewhere.isEmpty());
    QCOMPARE(presenter.presented().size(), 1);

    // The other page works on an object of its own for the same card. It is loaded again after a
    // store elsewhere, so that page starts from the newer question.
    KVFileCard sameCard;
    QVERIFY(KVTestDatabase::facade()->loadFilecardForLearning(card->getID(), sameCard));
    if (!storedElsewhere.isEmpty()) {
        QVERIFY(storeElsewhere(card, [&storedElsewhere](KVFileCard& elsewhere) {
            elsewhere.setQuestion(elsewhere.getQuestion() + storedElsewhere);
        }));
        QVERIFY(KVTestDatabase::facade()->loadFilecardForLearning(card->getID(), sameCard));
    }
    if (!typedOnTheOtherPage.isEmpty()) {
        KVFileCardEditView otherPage;
        otherPage.slotCurrentFilecardChanged(&sameCard);
        // The other page has to show the refused answer although the database does not hold it
        // yet, and beside it the question as it was last stored.
        QVERIFY(otherPage.form()->textEditAnswer->toPlainText().contains(QStringLiteral(" A1")));
        QVERIFY(otherPage.form()->textEditQuestion->toPlainText().contains(storedElsewhere));
        typeAndStore(otherPage, otherPage.form()->textEditQuestion, typedOnTheOtherPage);
        otherPage.clear();
    }
    // The save covers what is still pending in the first page's editors, the retry whatever is
    // kept beyond that. The kept edit concerns the answer alone, so it must not write back the old
    // question it was made beside.
    m_pView->saveFilecardChangedBeforeSettingNewCard();
    QVERIFY(m_pView->storeUnstoredCards());
    QVERIFY(storedSide("question", card).contains(storedElsewhere + typedOnTheOtherPage));
    QVERIFY(storedSide("answer", card).contains(QStringLiteral(" A1")));
    // The newer changes are in a different field, so no conflict question is added to the one
    // message about the refused store.
    QCOMPARE(presenter.presented().size(), 1);
}

// Here both changes are in the answer and cannot be joined, so the reply decides: "yes" stores the
// kept " A1", "no" leaves the " B2" stored elsewhere.
void TestKVFileCardEditView::keptEditMeetsANewerStoreOfTheSameField_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("storedAnswer");
    QTest::newRow("the user's change replaces the newer one") << "yes" << " A1";
    QTest::newRow("the newer one stays") << "no" << " B2";
}

// The kept answer and an answer stored elsewhere since: the user says which stays.
void TestKVFileCardEditView::keptEditMeetsANewerStoreOfTheSameField()
{
    QFETCH(QString, reply);
    QFETCH(QString, storedAnswer);
    KVScriptedDialogPresenter presenter;
    const KVFileCard* card = cardWithAKeptAnswer(true);
    QVERIFY(storeElsewhere(card, [](KVFileCard& elsewhere) {
        elsewhere.setAnswer(elsewhere.getAnswer() + QStringLiteral(" B2"));
    }));
    // Queued only now, because the message raised inside cardWithAKeptAnswer comes first and must
    // not use up the reply meant for the conflict.
    presenter.answer(reply);
    QVERIFY(m_pView->storeUnstoredCards());
    QCOMPARE(presenter.presented().size(), 2);
    QCOMPARE(presenter.presented().last().title, KVLanguageText::ui(KVTextId::EditViewKeptEditConflictTitle));
    // The message has to name the card by its question, since the user has moved on to another
    // card by then.
    QVERIFY(presenter.presented().last().text.contains(QStringLiteral("Frage")));
    QVERIFY(storedSide("answer", card).contains(storedAnswer));
    // " A1" may be in the row only when it is the expected text, so after a "no" no trace of the
    // refused change is left there.
    QCOMPARE(storedSide("answer", card).contains(QStringLiteral(" A1")), storedAnswer == QStringLiteral(" A1"));
}

// The retry's message runs the event loop; a retry reached from there (a
// page reloaded, the window closed) stores and lets go of the kept edits
// the first one has still before it.
void TestKVFileCardEditView::retryReachedAgainWhileItsMessageIsOpen()
{
    KVFileCard* first = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Eins"));
    KVFileCard* second = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Zwei"));
    KVFileCard* third = storedCard(KVConnection::FilecardTypeText, QStringLiteral("Drei"));
    KVScriptedDialogPresenter presenter;
    setWritable(false);
    // Leaves two kept edits behind, each with its own message, so the retry below has a second one
    // still ahead of it when the first fails.
    for (KVFileCard* card : {first, second}) {
        showCard(card);
        typeAndStore(*m_pView, m_pView->form()->textEditQuestion, QStringLiteral(" neu"));
    }
    showCard(third);
    QCOMPARE(presenter.presented().size(), 2);
    // A good store lets the next failure be shown again.
    setWritable(true);
    typeAndStore(*m_pView, m_pView->form()->textEditQuestion, QStringLiteral(" gut"));
    setWritable(false);
    // Runs while the message about the failed retry is open. It makes the database writable and
    // starts a second retry inside the first, which stores the kept edits the outer one has not
    // reached yet. The QVERIFY in here leaves only this function.
    presenter.answer(QStringLiteral("yes"), [this](QDialog&) {
        setWritable(true);
        QVERIFY(m_pView->storeUnstoredCards());
    });
    // The outer retry goes on after its message with edits the inner one has already dealt with.
    // It must cope with finding them gone and still report success.
    QVERIFY(m_pView->storeUnstoredCards());
    // Two messages from the refused edits and one from the retry; the inner retry must not add
    // another.
    QCOMPARE(presenter.presented().size(), 3);
    for (KVFileCard* card : {first, second})
        QVERIFY(storedSide("question", card).contains(QStringLiteral(" neu")));
}

KV_TEST_MAIN(TestKVFileCardEditView)
#include "tst_kvfilecardeditview.moc"
