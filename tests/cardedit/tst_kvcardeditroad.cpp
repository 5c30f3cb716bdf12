/*
 * Takes four cards, one of each type, from typing to learning: they are written through the edit
 * view of one client, sent through a loopback server, fetched by a second client of the same
 * account, then learnt and edited there. The single test runs these stages in a fixed order, since
 * each reads what the one before it stored, and the SQL helper reads through the facade's current
 * connection. Scripted presenters stand in for the file, formula and question dialogs. QVERIFY and
 * QCOMPARE return only from the function they stand in, so callers check currentTestFailed()
 * before starting a stage that builds on a helper's result.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include "KVCategory.h"
#include "KVClozeLineEdit.h"
#include "KVDatabase.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVFormulaDialogPresenter.h"
#include "KVHtmlProcessor.h"
#include "KVInputTextObject.h"
#include "KVLanguageText.h"
#include "KVLearnView.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLoginBaseController.h"
#include "KVLoopbackServerProcess.h"
#include "KVMediaContainer.h"
#include "KVMultipleChoiceWidget.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVRandomSource.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSyncClient.h"
#include "KVSyncService.h"
#include "KVTableViewFilecards.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVFileCardEditView.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/cardedit-toolbar.h"
#include "texts/database.h"

// kv-test: allow-warnings (the web engine and the sync runs log on their own)

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("anna-secret");
const QString Formula = QStringLiteral("x^2+1");
// Handed back together with the formula. The later checks compare the LaTeX text, not this
// drawing.
const QByteArray FormulaSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\">"
                              "<rect width=\"60\" height=\"20\" fill=\"#3060c0\"/></svg>";

// The formula dialog answered as a user who typed the formula and pressed OK.
class KVScriptedFormulaPresenter : public KVFormulaDialogPresenter
{
public:
    // Registers itself on construction and keeps the presenter that was installed before, so a
    // local object covers exactly its own scope.
    KVScriptedFormulaPresenter()
        : m_pPrevious(install(this))
    {
    }
    ~KVScriptedFormulaPresenter() override
    {
        // Puts the earlier presenter back. Nested presenters must therefore end in reverse order
        // of their creation, as locals do.
        install(m_pPrevious);
    }
    Answer present(QWidget*, const QString& startLatex) override
    {
        // Records the LaTeX that the dialog would have opened with; a new formula starts from an
        // empty string.
        asked.append(startLatex);
        return {true, Formula, FormulaSvg};
    }
    // Holds one entry per call, so a comparison with a one-element list checks both how often the
    // dialog was asked for and what it started from.
    QStringList asked;

private:
    KVFormulaDialogPresenter* m_pPrevious;
};

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// A click on the box's indicator, where a user ticks it.
void tick(QCheckBox* box)
{
    // The style gives the indicator's rectangle, so the click lands on the box itself. The middle
    // of the widget could miss it when the widget is wider than its contents.
    QStyleOptionButton option;
    option.initFrom(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// Finds the action by its visible text in the current program language, and the first match wins.
// A missing action ends the program through qFatal, so callers use the result without a null
// check.
QAction* toolbarAction(KVFileCardEditView& view, qint64 id)
{
    for (QAction* action : view.getEditToolbar()->actions()) {
        if (action->text() == text(id))
            return action;
    }
    qFatal("no toolbar action %s", qPrintable(text(id)));
    return nullptr;
}
}

// A card of each type written on the my-lessons page of one installation,
// synchronised through the loopback server to a second, fresh installation
// and learnt and edited there on the learn page.
class TestKVCardEditRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cardsWrittenOnThePageAreLearntOnTheOtherClient();

private:
    void writeCardsOnThePage();
    void writeTextCard(KVFileCardEditView& view);
    void writeMultipleChoiceCard(KVFileCardEditView& view);
    void writeClozeCard(KVFileCardEditView& view);
    void writeVocabularyCard(KVFileCardEditView& view);
    using Writer = void (TestKVCardEditRoad::*)(KVFileCardEditView&);
    // Creates a card with the page's action and gives it its type while it is new.
    void newCard(int type);
    void focus(QWidget* widget);
    void type(QWidget* widget, const QString& typed);
    void checkArrivedCards();
    void learnAndEditOnTheLearnPage();
    void editShownMultipleChoiceCard(KVLearnView& view);
    void editShownClozeCard(KVLearnView& view);
    QString writePicture(const QString& name, QColor colour) const;
    QString writeAudio(const QString& name) const;
    QStringList rows(const QString& statement) const;
    KVFileCardEditView& editViewOf(QWidget& page) const;

    // Started anew in init() for each test, and outlives both clients in cleanup().
    std::unique_ptr<KVLoopbackServerProcess> m_pServer;
    // Both clients sign in as the same account but carry different registrations and machine
    // names, so the server sees two installations.
    std::unique_ptr<KVSyncClient> m_pFirst;
    std::unique_ptr<KVSyncClient> m_pSecond;
    // Lives only while the first client is active; the test drops it before it activates the
    // second.
    std::unique_ptr<KVMyLessonsPageHarness> m_pPage;
    // Holds the generated pictures and the sound file, and removes them when the test object is
    // destroyed.
    QTemporaryDir m_files;
    qint64 m_annaId = 0;
};

void TestKVCardEditRoad::initTestCase()
{
    // This is a static value, so setting it once before the first client exists covers both of
    // them.
    KVLoginBaseController::LegalCheckTimeout = 30000;
}

void TestKVCardEditRoad::init()
{
    // Removes settings left by an earlier run before this one makes its own.
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pServer = std::make_unique<KVLoopbackServerProcess>();
    QVERIFY2(m_pServer->start(), qPrintable(m_pServer->errorText()));
    // The address is known only once the server has started, and it has to be set before a client
    // synchronises.
    KVServerUrlProvider::instance()->setBaseUrl(m_pServer->baseUrl());
    m_annaId = m_pServer->createAccount(Anna, AnnaPassword, QStringLiteral("registration-a"));
    // Both activate() calls take this id, so the test stops here if the account was not created.
    QVERIFY(m_annaId > 0);
    QVERIFY(m_pServer->confirmLegalDocuments(Anna));
    // Uses the registration the account was created with, while the second client below brings one
    // that createAccount() was not given.
    m_pFirst = std::make_unique<KVSyncClient>(Anna, AnnaPassword, QStringLiteral("registration-a"),
                                              QStringLiteral("MACHINE-A"));
    m_pSecond = std::make_unique<KVSyncClient>(Anna, AnnaPassword, QStringLiteral("registration-b"),
                                               QStringLiteral("MACHINE-B"));
}

void TestKVCardEditRoad::cleanup()
{
    // The page goes first, because it works on the current user's data and the open database; the
    // clients go before the server they talk to. After a complete run the page is already gone,
    // and resetting an empty pointer does nothing.
    m_pPage.reset();
    KVMyLessonsGuiState::getInstance()->reset();
    // Its page goes before the web engine's profile at the end of the program.
    KVHtmlProcessor::destroy();
    KVTestDatabase::facade()->closeDatabaseConnection();
    m_pFirst.reset();
    m_pSecond.reset();
    m_pServer.reset();
}

void TestKVCardEditRoad::cardsWrittenOnThePageAreLearntOnTheOtherClient()
{
    // Activation comes before any writing, because the page and the facade work on the active
    // client's data.
    m_pFirst->activate(m_annaId);
    writeCardsOnThePage();
    if (QTest::currentTestFailed())
        return;
    QString message;
    QCOMPARE(m_pFirst->sync(&message), KVSyncClient::Succeeded);
    // Success alone is not enough here: a sync that succeeds but leaves a message also fails the
    // test.
    QVERIFY2(message.isEmpty(), qPrintable(message));
    // Drops the page while its own client is still active, so that it does not outlive the switch
    // to the second one.
    m_pPage.reset();

    m_pSecond->activate(m_annaId);
    QCOMPARE(m_pSecond->sync(&message), KVSyncClient::Succeeded);
    checkArrivedCards();
    if (QTest::currentTestFailed())
        return;
    learnAndEditOnTheLearnPage();
}

// ------------------------------------------------------------ the first client's page

void TestKVCardEditRoad::writeCardsOnThePage()
{
    // Category and lesson are stored directly, not through the page, since only the cards are
    // under test. The category is stored first because storing the lesson needs its id.
    KVUser* user = KVUserController::instance()->getCurrentUser();
    KVCategory* category = user->createCategory(QStringLiteral("Sprachen"), 1);
    QVERIFY(KVTestDatabase::facade()->storeCategory(category, 1));
    KVLesson* lesson = category->createLesson(QStringLiteral("Straße"));
    QVERIFY(KVTestDatabase::facade()->storeLesson(lesson, category->getID(), 0));
    const int categoryId = category->getID();
    const int lessonId = lesson->getID();
    // State is reset and the edit mode chosen before the page is built, so the page starts from
    // these values.
    KVMyLessonsGuiState::getInstance()->reset();
    KVMyLessonsGuiState::getInstance()->setCurrentEditMode(KVMainviewNamespace::AllFilecards);
    m_pPage = std::make_unique<KVMyLessonsPageHarness>();
    m_pPage->reload(categoryId, lessonId);
    QVERIFY(m_pPage->select(lessonId));
    // Widgets can only get keyboard focus in an active window, and the focus() helper waits for
    // exactly that.
    QApplication::setActiveWindow(m_pPage->page().window());

    // Both presenters are locals and serve all four writers. The file answers are queued in the
    // order the cards ask for them: Haus.png for the text card, Ampel.png for the multiple-choice
    // option, Baum.png and then Haus.wav for the vocabulary card. The cloze card asks for no file,
    // so reordering the writers means reordering this queue too.
    KVScriptedFileDialogPresenter files;
    KVScriptedFormulaPresenter formulas;
    files.answer(writePicture(QStringLiteral("Haus.png"), Qt::darkGreen));
    files.answer(writePicture(QStringLiteral("Ampel.png"), Qt::red));
    files.answer(writePicture(QStringLiteral("Baum.png"), Qt::darkBlue));
    files.answer(writeAudio(QStringLiteral("Haus.wav")));

    // The position in this list is the card type passed to newCard(): 0 text, 1 multiple choice, 2
    // cloze, 3 vocabulary. The checks on both clients rely on these numbers.
    const QList<Writer> writers = {&TestKVCardEditRoad::writeTextCard, &TestKVCardEditRoad::writeMultipleChoiceCard,
                                   &TestKVCardEditRoad::writeClozeCard, &TestKVCardEditRoad::writeVocabularyCard};
    for (int type = 0; type < writers.size(); ++type) {
        newCard(type);
        if (QTest::currentTestFailed())
            return;
        (this->*writers.at(type))(editViewOf(m_pPage->page()));
        if (QTest::currentTestFailed())
            return;
    }
    // Four requests mean that each queued answer was used once. The one empty string shows that
    // the formula dialog opened once, without an earlier formula.
    QCOMPARE(files.requests().size(), 4);
    QCOMPARE(formulas.asked, QStringList{QString()});
    // Leaving the page flushes the shown card.
    editViewOf(m_pPage->page()).saveFilecardChangedBeforeSettingNewCard();
    // Ordering by orderID makes this a check of the cards' sequence as well as of their types.
    QCOMPARE(rows(QStringLiteral("SELECT cardType FROM KVFileCard WHERE deleted = 0 ORDER BY orderID")),
             (QStringList{"0", "1", "2", "3"}));
}

void TestKVCardEditRoad::newCard(int type)
{
    KVFileCardEditView& view = editViewOf(m_pPage->page());
    // The count is taken before the action, because the new row may appear only once events are
    // processed; the waiting comparison below gives it that time.
    const int before = m_pPage->table().model()->rowCount();
    m_pPage->page().menuActionAddFileCard();
    QTRY_COMPARE(m_pPage->table().model()->rowCount(), before + 1);
    QTRY_VERIFY(view.typeComboBox()->isEnabled());
    // A new card after a multiple-choice card holds its one empty option, which the type question counts.
    m_pPage->presenter().answer(QStringLiteral("yes"));
    // The box lists the types in the order of their numbers, so index 2 makes a cloze card. The
    // check after it reads the type from the card itself, not from the box.
    view.typeComboBox()->setCurrentIndex(type);
    QCOMPARE(view.mediaContainer()->getCurrentFileCard()->getFilecardType(), KVConnection::FilecardType(type));
}

// Builds the question piece by piece at the cursor: text, picture, " und ", formula. The toolbar
// works on the text edit that has the focus, so the question must keep it until both objects are
// in; only then is the answer typed.
void TestKVCardEditRoad::writeTextCard(KVFileCardEditView& view)
{
    KVTextEdit* question = view.form()->textEditQuestion;
    type(question, QStringLiteral("Was steht hier? "));
    toolbarAction(view, KVTextId::ToolbarPicture)->trigger();
    type(question, QStringLiteral(" und "));
    toolbarAction(view, KVTextId::ToolbarFormula)->trigger();
    // Counts the picture and the formula, as both are text objects inside the question.
    QCOMPARE(question->liveTextObjects().size(), 2);
    type(view.form()->textEditAnswer, QStringLiteral("Ein Haus und eine Formel"));
    KVScreenshot::save(m_pPage->page(), QStringLiteral("road-mylessons-text-card"));
}

void TestKVCardEditRoad::writeMultipleChoiceCard(KVFileCardEditView& view)
{
    type(view.form()->textEditQuestion, QStringLiteral("Welche Farbe hat die Ampel oben?"));
    KVMultipleChoiceWidget* options = view.form()->widgetMultipleChoice;
    // Adds only the rows that are lacking, so the loop holds whatever number of options the new
    // card starts with.
    while (options->rowCount() < 3)
        options->slotAddAnswer();
    const QStringList texts = {QStringLiteral("Gruen"), QStringLiteral("Rot"), QStringLiteral("Blau")};
    for (int row = 0; row < texts.size(); ++row)
        type(options->answerOfRow(row), texts.at(row));
    // Only "Rot" is marked as correct, which gives the stored sequence 0, 1, 0 that is checked
    // later.
    tick(options->checkBoxOfRow(1));
    QVERIFY(options->checkBoxOfRow(1)->isChecked());
    // The last option was typed into row 2, so the toolbar would put the picture there. Focus
    // returns to row 1, with the cursor at the end so that the picture follows "Rot".
    options->answerOfRow(1)->moveCursor(QTextCursor::End);
    focus(options->answerOfRow(1));
    toolbarAction(view, KVTextId::ToolbarPicture)->trigger();
    QCOMPARE(options->answerOfRow(1)->liveTextObjects().size(), 1);
    KVScreenshot::save(m_pPage->page(), QStringLiteral("road-mylessons-multiple-choice-card"));
}

// Types the middle of the sentence first and then adds a gap at either end: Ctrl+Home places "Rom"
// in front, Ctrl+End places "sicher" behind. The finished answer reads "Rom liegt in Italien, das
// ist sicher", with the first and last word as gaps.
void TestKVCardEditRoad::writeClozeCard(KVFileCardEditView& view)
{
    KVTextEdit* answer = view.form()->textEditAnswer;
    type(answer, QStringLiteral(" liegt in Italien, das ist "));
    // A new gap takes the focus; its answer is typed into it.
    for (const auto& [key, gapAnswer] : {std::pair{Qt::Key_Home, QStringLiteral("Rom")},
                                         std::pair{Qt::Key_End, QStringLiteral("sicher")}}) {
        // The gap made in the previous round still has the focus, so the answer needs it back
        // before the cursor key is sent.
        focus(answer);
        QTest::keyClick(answer, key, Qt::ControlModifier);
        toolbarAction(view, KVTextId::ToolbarClozeGap)->trigger();
        // Waits until the focus is in a gap; otherwise the next keys would go into the surrounding
        // text.
        QTRY_VERIFY(qobject_cast<KVClozeLineEdit*>(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), gapAnswer);
    }
    QCOMPARE(answer->findChildren<KVInputTextObject*>().size(), 2);
    // Wrong alternatives are offered answers: their area shows once those are switched on.
    QVERIFY(!view.addAlternativeButton()->isVisible());
    QTest::mouseClick(view.pretendInputsButton(), Qt::LeftButton);
    QVERIFY(view.addAlternativeButton()->isVisible());
    QTest::mouseClick(view.addAlternativeButton(), Qt::LeftButton);
    // Searching below the alternatives' own area leaves out the gaps inside the answer, so exactly
    // one edit is expected.
    const QList<KVClozeLineEdit*> alternatives = view.form()->addtionalClozes->findChildren<KVClozeLineEdit*>();
    QCOMPARE(alternatives.size(), 1);
    QTRY_VERIFY(alternatives.first()->hasFocus());
    QTest::keyClicks(alternatives.first(), QStringLiteral("Madrid"));
    QTRY_VERIFY(alternatives.first()->isVisible());
    KVScreenshot::save(m_pPage->page(), QStringLiteral("road-mylessons-cloze-card"));
    // The learner on the other client types the gaps: no offered answers there.
    QTest::mouseClick(view.pretendInputsButton(), Qt::LeftButton);
    // Switching the offers off hides the field but does not discard its text: "Madrid" is still
    // one of the three answers expected on the second client.
    QVERIFY(!alternatives.first()->isVisible());
}

// The focus decides which side a medium belongs to. The answer was typed last, so the picture goes
// to the answer's image field; the question is then focused so that the sound goes to the
// question's audio field.
void TestKVCardEditRoad::writeVocabularyCard(KVFileCardEditView& view)
{
    type(view.form()->textEditQuestion, QStringLiteral("Baum"));
    type(view.form()->textEditAnswer, QStringLiteral("tree"));
    toolbarAction(view, KVTextId::ToolbarPicture)->trigger();
    focus(view.form()->textEditQuestion);
    QTest::mouseClick(view.importAudioButton(), Qt::LeftButton);
    QCOMPARE(view.form()->textEditAnswerImage->liveTextObjects().size(), 1);
    QCOMPARE(view.form()->textEditQuestionAudio->liveTextObjects().size(), 1);
    KVScreenshot::save(m_pPage->page(), QStringLiteral("road-mylessons-vocabulary-card"));
}

void TestKVCardEditRoad::focus(QWidget* widget)
{
    // Focus can arrive with a delay, so the result is waited for. A failure returns only from this
    // helper and shows up in the caller through currentTestFailed().
    widget->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(widget->hasFocus());
}

void TestKVCardEditRoad::type(QWidget* widget, const QString& typed)
{
    // Key events go to the widget itself, but the toolbar follows the focus, so the two are kept
    // together. Text enters at the widget's cursor; callers that extend existing text move it to
    // the end first.
    focus(widget);
    QTest::keyClicks(widget, typed);
}

// ------------------------------------------------------------ the second client

void TestKVCardEditRoad::checkArrivedCards()
{
    // The same query as on the first client, now run against the second one, so types and order
    // must both have survived the transfer.
    QCOMPARE(rows(QStringLiteral("SELECT cardType FROM KVFileCard WHERE deleted = 0 ORDER BY orderID")),
             (QStringList{"0", "1", "2", "3"}));
    // The text card's picture and formula, the option's picture, the vocabulary card's answer
    // picture and question audio.
    const QString media = QStringLiteral("SELECT f.cardType || ':' || m.type || ':' || "
                                         "CASE WHEN m.mediaName LIKE 'question_%' THEN 'question' "
                                         "WHEN m.mediaName LIKE 'answer_%' THEN 'answer' ELSE 'side' END "
                                         "FROM KVMedia m JOIN KVFileCard f ON f.id = m.fk_filecard "
                                         "WHERE m.deleted = 0 ORDER BY f.orderID, m.type, m.mediaName");
    // Each entry reads card type, media type, side. "3:1:answer", for example, is a medium of type
    // 1 on the vocabulary card whose name starts with "answer".
    const QStringList arrived = rows(media);
    // The formula is stored as a medium of the same type as the picture, so the text card counts
    // two.
    QCOMPARE(arrived.count(QStringLiteral("0:1:side")), 2);
    QCOMPARE(arrived.count(QStringLiteral("1:1:side")), 1);
    QVERIFY2(arrived.contains(QStringLiteral("3:1:answer")), qPrintable(arrived.join(' ')));
    QVERIFY2(arrived.contains(QStringLiteral("3:3:question")), qPrintable(arrived.join(' ')));
    // Leaves out media without a formula, whether the column is empty or NULL, so exactly one row
    // remains.
    QCOMPARE(rows(QStringLiteral("SELECT latexFormula FROM KVMedia WHERE deleted = 0 AND latexFormula <> ''")),
             QStringList{Formula});
    QCOMPARE(rows(QStringLiteral("SELECT checkbox FROM KVFileCardMC ORDER BY id")),
             (QStringList{"0", "1", "0"}));
    // Two gaps plus the one wrong alternative.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM KVAnswerInputItem")), QStringList{"3"});
    QCOMPARE(rows(QStringLiteral("SELECT answer FROM KVAnswerInputItem ORDER BY answer")),
             (QStringList{"Madrid", "Rom", "sicher"}));
    // Checked with contains() because this column may hold more than the typed text, while the
    // plain columns below must match exactly. first() needs a row, which the type check at the top
    // ensures.
    const QString textAnswer = rows(QStringLiteral("SELECT answer FROM KVFileCard WHERE cardType = 0")).first();
    QVERIFY2(textAnswer.contains(QStringLiteral("Ein Haus und eine Formel")), qPrintable(textAnswer));
    QCOMPARE(rows(QStringLiteral("SELECT plain_answer FROM KVFileCard WHERE cardType = 3")), QStringList{"tree"});
    QCOMPARE(rows(QStringLiteral("SELECT plain_question FROM KVFileCard WHERE cardType = 3")), QStringList{"Baum"});
    // Every medium's bytes arrived in the database or the media folder.
    QSqlQuery query(QSqlDatabase::database(KVTestDatabase::facade()->connectionName()));
    QVERIFY(query.exec(QStringLiteral("SELECT mediaName, length(data) FROM KVMedia WHERE deleted = 0")));
    while (query.next()) {
        // QFileInfo reports size 0 for a file that does not exist, and a NULL length converts to
        // 0, so a medium passes only if one of the two places really holds bytes.
        const bool inFolder = QFileInfo(m_pSecond->mediaPath(query.value(0).toString())).size() > 0;
        QVERIFY2(query.value(1).toInt() > 0 || inFolder, qPrintable(query.value(0).toString()));
    }
}

void TestKVCardEditRoad::learnAndEditOnTheLearnPage()
{
    // Makes random choices repeatable from run to run; the seed is released again at the end of
    // the session.
    KVRandomSource::fixSeed(7);
    // The learning options are set before the view is built and the session starts, so the session
    // runs on known values.
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), "-1");
    KVOptionController::setOptionIsCribAlwaysVisible(false);
    KVOptionController::setOptionTwistQuestionAnswer(false);
    KVOptionController::setLearnEngineMode(KVLearningMethod::SequenceId);
    // The lesson id is read from this client's database and not carried over from the page, as the
    // two installations need not number their rows alike.
    const QList<int> lessons = {rows(QStringLiteral("SELECT id FROM KVLesson")).first().toInt()};
    // Answers the question at the end of the session.
    KVScriptedDialogPresenter dialogs;
    // In a plain window, as the main window's page stack holds it.
    QWidget window;
    window.resize(1162, 664);
    // The window owns the view and deletes it on return. The lessons and the dialog presenter are
    // declared earlier, so both outlive the view.
    auto* learnView = new KVLearnView(&window);
    KVLearnView& view = *learnView;
    view.resize(1162, 664);
    // The signal is used as a question: the receiver fills the list passed by reference. That
    // works because both ends live in one thread and the connection is direct, so the list is
    // filled when the emit returns.
    connect(&view, &KVLearnView::signalGetCurrentLearnSelection, &view,
            [&lessons](QList<int>& selection) { selection = lessons; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    view.slotStartLearning();

    QList<int> learntTypes;
    // One round per card. Each round must end by moving to the next card, or the same card would
    // be met again.
    for (int step = 0; step < 4; ++step) {
        KVFileCard* card = view.mediaContainer()->getCurrentFileCard();
        QVERIFY(card);
        learntTypes.append(card->getFilecardType());
        // Multiple-choice cards leave through their own slot, so this branch skips the
        // show-and-judge steps used for the other types.
        if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice) {
            editShownMultipleChoiceCard(view);
            view.slotGetNextFileCardAfterMC();
            continue;
        }
        if (card->getFilecardType() == KVConnection::FilecardTypeCloze)
            editShownClozeCard(view);
        // The answer is revealed before the card is judged as known, in the order a learner would
        // do it; for the cloze card this comes after the edit.
        view.slotShowAnswer();
        view.slotFileCardTrue();
    }
    // Sorting makes the check independent of the session's order: it asks only that each type came
    // up exactly once.
    std::sort(learntTypes.begin(), learntTypes.end());
    QCOMPARE(learntTypes, (QList<int>{0, 1, 2, 3}));
    // Ends the session while the view and its window still exist.
    view.stopForClosing();
    KVRandomSource::releaseSeed();
}

// Ticks survive an edit of the shown card, which is stored.
void TestKVCardEditRoad::editShownMultipleChoiceCard(KVLearnView& view)
{
    // Looked up by object name, because the edit view inside the learn page has a multiple-choice
    // widget of its own.
    auto* options = view.findChild<KVMultipleChoiceWidget*>(QStringLiteral("widgetMCAnswers"));
    QVERIFY(options);
    QCOMPARE(options->rowCount(), 3);
    tick(options->checkBoxOfRow(2));
    QVERIFY(options->checkBoxOfRow(2)->isChecked());
    // The text is kept along with the row, so the later checks show that the same option still
    // stands there, not merely that some option in row 2 is ticked.
    const QString tickedText = options->answerOfRow(2)->toPlainText();
    view.slotStartEditing(true);
    KVFileCardEditView& edit = editViewOf(view);
    KVTextEdit* question = edit.form()->textEditQuestion;
    question->moveCursor(QTextCursor::End);
    type(question, QStringLiteral(" Bitte"));
    KVScreenshot::save(view, QStringLiteral("road-learnpage-editing"));
    // Leaving edit mode is what stores the card, so the database is read only after this.
    view.slotStartEditing(false);
    QCOMPARE(options->answerOfRow(2)->toPlainText(), tickedText);
    QVERIFY(options->checkBoxOfRow(2)->isChecked());
    // Together with the check above, this proves that the learner's ticks came back exactly, with
    // none added from the stored solution.
    for (int row : {0, 1})
        QVERIFY(!options->checkBoxOfRow(row)->isChecked());
    QVERIFY(rows(QStringLiteral("SELECT question FROM KVFileCard WHERE cardType = 1")).first().contains(" Bitte"));
    // The author's order of options stays stored.
    QCOMPARE(rows(QStringLiteral("SELECT checkbox FROM KVFileCardMC ORDER BY id")),
             (QStringList{"0", "1", "0"}));
}

// Typed gaps survive an edit of the answer, which is stored.
void TestKVCardEditRoad::editShownClozeCard(KVLearnView& view)
{
    const QList<KVInputTextObject*> gaps = view.clozeGaps();
    QCOMPARE(gaps.size(), 2);
    QTest::keyClicks(gaps.at(0)->edit(), QStringLiteral("Rom"));
    // Deliberately not the right answer "sicher": the entry must come back as typed, neither
    // corrected nor cleared.
    QTest::keyClicks(gaps.at(1)->edit(), QStringLiteral("Pa"));
    view.slotStartEditing(true);
    KVFileCardEditView& edit = editViewOf(view);
    KVTextEdit* answer = edit.form()->textEditAnswer;
    answer->moveCursor(QTextCursor::End);
    type(answer, QStringLiteral(" Neu"));
    view.slotStartEditing(false);
    // The gaps are fetched again, because the edit may have replaced the objects; the pointers
    // from before are not used any more.
    const QList<KVInputTextObject*> shown = view.clozeGaps();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0)->text(), QStringLiteral("Rom"));
    QCOMPARE(shown.at(1)->text(), QStringLiteral("Pa"));
    QVERIFY(rows(QStringLiteral("SELECT answer FROM KVFileCard WHERE cardType = 2")).first().contains(" Neu"));
}

// ------------------------------------------------------------ helpers

KVFileCardEditView& TestKVCardEditRoad::editViewOf(QWidget& page) const
{
    // Searches the whole widget tree below the page, so it serves both the my-lessons page and the
    // learn view. A missing view ends the program, which lets callers take a reference.
    auto* view = page.findChild<KVFileCardEditView*>();
    if (!view)
        qFatal("no card edit view");
    return *view;
}

QString TestKVCardEditRoad::writePicture(const QString& name, QColor colour) const
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = m_files.filePath(name);
    image.save(path, "PNG");
    return path;
}

// A sound file as the import takes it: by its name, its bytes unread.
QString TestKVCardEditRoad::writeAudio(const QString& name) const
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(8000, '\x01'));
    return path;
}

// Returns the first column of each row as text, so numbers are compared as strings such as "0" and
// NULL becomes an empty string. A failing statement ends the program, since an empty list would
// look like a query without matches.
QStringList TestKVCardEditRoad::rows(const QString& statement) const
{
    QStringList values;
    QSqlQuery query(QSqlDatabase::database(KVTestDatabase::facade()->connectionName()));
    if (!query.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

KV_TEST_MAIN(TestKVCardEditRoad)

#include "tst_kvcardeditroad.moc"
