/*
 * Drives KVNoteEditor against a database built by the fixture and checks both what its web page
 * shows and what ends up in the KVFilecardUserdataNote table. init() gives every test row a new
 * fixture with a card, and seedNote() then puts the note table into the wanted state. Some tests
 * build the editor directly on a loaded card, others reach it through the learn view so that its
 * buttons and the end of learning are covered. The page answers scripts through callbacks, so the
 * tests wait for results instead of expecting them at once.
 */
#include <memory>

#include <QScopeGuard>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVDiskFull.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVLearnView.h"
#include "KVLearnViewFixture.h"
#include "KVNoteEditor.h"
#include "KVNoteHtmlCleaner.h"
#include "KVLanguageText.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSmallDiskDatabase.h"
#include "KVScreenshot.h"
#include "KVTestMain.h"
#include "KVUrlRecorder.h"
#include "Ui_KVNoteEditor.h"
#include "texts/cardedit-note.h"

// The headless platform warns that it cannot pass size hints of the
// frameless window on; the web engine logs its own start.
// kv-test: allow-warnings

namespace {

// Id passed to addCards() in init(). loadCard() and seedNote() use it too, so the three have to
// agree.
const int CardId = 1;
// Upper limit for a single wait, not a delay: the waits end as soon as their condition holds, so
// the full time passes only when something fails.
const int WaitMs = 20000;

// None stores the card's user data without a note, Removed stores a note already marked as
// removed. The number of the value goes into the screenshot names, so reordering the values
// renames those files.
enum class Seed { None, Stored, Removed };
// Done and DoneAfterTyping press the same button and differ only in the typing before it.
// StopLearning also types, but leaves the page without pressing a button in the editor.
enum class Finish { Done, DoneAfterTyping, Delete, StopLearning };

}

// QFETCH and addColumn keep the values in a QVariant, which needs the types registered. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Seed)
Q_DECLARE_METATYPE(Finish)

class TestKVNoteEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingPreparesTheFirstNote_data();
    void openingPreparesTheFirstNote();
    void finishingStoresOnlyWhatChanged_data();
    void finishingStoresOnlyWhatChanged();
    void noteContentRunsNothing_data();
    void noteContentRunsNothing();
    void closingWhileReadingBackKeepsTheNote();
    void cleanerKeepsHarmlessMarkup();
    void noteFinishedOnAFullDiskIsStoredOnceSpaceIsFree();

private:
    KVLearnView* startLearning();
    std::unique_ptr<KVFileCard> loadCard() const;
    void seedNote(Seed seed, const QString& text);
    QVariant noteColumn(const QString& column) const;
    int noteRows() const;
    void markNoteUnchanged() const;
    void typeIntoPage(KVNoteEditor& editor, const QString& text);
    static bool pageSays(KVNoteEditor& editor, const QString& script, const QString& expected);

    // Replaced before each test row and dropped after it. The full disk test drops it earlier
    // itself; the reset in cleanup() then meets an empty pointer and does nothing.
    std::unique_ptr<KVLearnViewFixture> m_pSetup;
};

void TestKVNoteEditor::initTestCase()
{
    // Done once for the whole run, before the first fixture exists.
    KVLearnViewFixture::signInUser();
}

void TestKVNoteEditor::init()
{
    m_pSetup = std::make_unique<KVLearnViewFixture>(7);
    m_pSetup->data().addCards(KVLearnViewFixture::Lesson, CardId, 1, 1);
}

void TestKVNoteEditor::cleanup()
{
    m_pSetup.reset();
}

KVLearnView* TestKVNoteEditor::startLearning()
{
    m_pSetup->createView(true);
    m_pSetup->startSession(KVLearningMethod::LongTimeId);
    return m_pSetup->view();
}

// Reads the card anew on each call, so it shows the rows as they are at that moment. The caller
// owns it. A failed load ends the program, because QVERIFY returns without a value and cannot be
// used in a function that returns one.
std::unique_ptr<KVFileCard> TestKVNoteEditor::loadCard() const
{
    auto card = std::make_unique<KVFileCard>();
    if (!KVDatabaseFactory::getInstance()->getDatabase()->loadFilecard(CardId, *card))
        qFatal("card not loaded");
    return card;
}

// Stores the user data first and then, unless the seed is None, a note created from it. A failing
// QVERIFY leaves only this helper; the calling test is marked as failed but runs on.
void TestKVNoteEditor::seedNote(Seed seed, const QString& text)
{
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    std::unique_ptr<KVFileCard> card = loadCard();
    KVFilecardUserdata* userdata = card->getFilecardUserdata();
    QVERIFY(database->storeFilecardUserdata(*userdata, CardId));
    if (seed == Seed::None)
        return;
    KVFilecardUserdataNote* note = userdata->createFilecardUserdataNote();
    note->setNoteText(text);
    // Set before the note is stored, so the row is written as removed from the start and the
    // editor has something to bring back.
    if (seed == Seed::Removed)
        note->setStatus(KVConnection::KVObjectStatusRemoved);
    QVERIFY(database->storeFilecardUserdataNote(note));
}

// Reads from the row with the lowest id; tests that care about further rows check noteRows() as
// well. The column name goes into the statement as it is, so pass plain column names only.
QVariant TestKVNoteEditor::noteColumn(const QString& column) const
{
    return m_pSetup->data().database().scalar(
        QStringLiteral("SELECT %1 FROM KVFilecardUserdataNote ORDER BY id LIMIT 1").arg(column));
}

int TestKVNoteEditor::noteRows() const
{
    return m_pSetup->data().database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFilecardUserdataNote")).toInt();
}

// Clears the flag in the table so that a 1 found later can only come from a write after this call.
// Card and note objects already loaded do not notice the change.
void TestKVNoteEditor::markNoteUnchanged() const
{
    QVERIFY(m_pSetup->data().database().execute(QStringLiteral("UPDATE KVFilecardUserdataNote SET changed = 0")));
}

// Types as a user would, through the widget that takes the input for the web view. The last wait
// compares the whole body text with the typed text, so this works only on a page that was empty
// before: "Paris" typed behind "Rom" would never match.
void TestKVNoteEditor::typeIntoPage(KVNoteEditor& editor, const QString& text)
{
    QWidget* page = editor.form()->webView->focusProxy();
    QVERIFY(page);
    editor.activateWindow();
    page->setFocus();
    // Keys sent before the page has become editable would be lost, so the typing waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(pageSays(editor, QStringLiteral("document.documentElement.isContentEditable"),
                                      QStringLiteral("true")), WaitMs);
    // The click puts the caret into the page; focus on the widget alone does not choose a place
    // for the text.
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    QTest::keyClicks(page, text);
    QTRY_VERIFY_WITH_TIMEOUT(pageSays(editor, QStringLiteral("document.body.textContent"), text), WaitMs);
}

// Runs the script in a world apart from the page's own scripts that still sees the same document.
// The result is compared as text, so a boolean arrives as "true". False means either a different
// answer or none within WaitMs.
bool TestKVNoteEditor::pageSays(KVNoteEditor& editor, const QString& script, const QString& expected)
{
    QString answer;
    bool answered = false;
    editor.form()->webView->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                                  [&](const QVariant& value) {
                                                      answer = value.toString();
                                                      answered = true;
                                                  });
    // The answer is delivered through the event loop, so the wait has to keep processing events; a
    // blocking wait would never see it.
    if (!QTest::qWaitFor([&] { return answered; }, WaitMs))
        return false;
    return answer == expected;
}

void TestKVNoteEditor::openingPreparesTheFirstNote_data()
{
    QTest::addColumn<Seed>("seed");
    QTest::addColumn<QString>("storedText");
    QTest::addColumn<QString>("shownBody");

    QTest::newRow("card without notes gets an empty one") << Seed::None << QString() << QString();
    QTest::newRow("removed note comes back") << Seed::Removed << QStringLiteral("<html><body>Rom</body></html>")
                                             << QStringLiteral("Rom");
}

void TestKVNoteEditor::openingPreparesTheFirstNote()
{
    QFETCH(Seed, seed);
    QFETCH(QString, storedText);
    QFETCH(QString, shownBody);
    seedNote(seed, storedText);
    // Declared before the editor and therefore destroyed after it: the editor is handed a bare
    // pointer to this card.
    std::unique_ptr<KVFileCard> card = loadCard();
    KVNoteEditor editor(nullptr);

    editor.setCurrentFilecard(card.get());
    // Checked before the editor is shown, so setCurrentFilecard() alone has to prepare the row.
    // For Seed::None it creates one; for Seed::Removed the existing row is taken back with its
    // text, and no second one appears.
    QCOMPARE(noteRows(), 1);
    QCOMPARE(noteColumn("orderID").toInt(), 0);
    QCOMPARE(noteColumn("deleted").toInt(), 0);
    QCOMPARE(noteColumn("note").toString(), storedText);
    QCOMPARE(editor.getCurrentFilecardNotice()->getStatus(), KVConnection::KVObjectStatusActive);

    editor.show();
    QVERIFY(editor.isVisible());
    QVERIFY(pageSays(editor, QStringLiteral("document.body.textContent"), shownBody));
    // Taken only on request, because the pause would slow down every normal run.
    if (qEnvironmentVariableIsSet("KV_SCREENSHOT_DIR")) {
        // The page paints a moment after it reports its content.
        QTest::qWait(1000);
        KVScreenshot::saveScreen(QStringLiteral("noteeditor-%1").arg(int(seed)));
    }
}

void TestKVNoteEditor::finishingStoresOnlyWhatChanged_data()
{
    QTest::addColumn<Seed>("seed");
    QTest::addColumn<Finish>("finish");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("bodyText");

    // Stored although nothing was typed: the row starts with an empty text, while the page reads
    // back as a document with a body, which is a change.
    QTest::newRow("new note finished untouched") << Seed::None << Finish::Done << true << 0 << QString();
    // Here the row already holds what the page reads back, so finishing must leave both the text
    // and the changed flag alone.
    QTest::newRow("stored note finished unchanged") << Seed::Stored << Finish::Done << false << 0 << QString();
    QTest::newRow("stored note finished after typing") << Seed::Stored << Finish::DoneAfterTyping << true << 0
                                                       << QStringLiteral("Paris");
    QTest::newRow("deleted") << Seed::Stored << Finish::Delete << true << 1 << QString();
    QTest::newRow("learning stopped with typed text") << Seed::None << Finish::StopLearning << true << 0
                                                      << QStringLiteral("Paris");
}

void TestKVNoteEditor::finishingStoresOnlyWhatChanged()
{
    QFETCH(Seed, seed);
    QFETCH(Finish, finish);
    QFETCH(bool, stored);
    QFETCH(int, deleted);
    QFETCH(QString, bodyText);
    // Every row starts without a note, whatever its seed says. Seed::Stored is reached below by
    // letting the editor write the note once.
    seedNote(Seed::None, QString());
    KVLearnView* view = startLearning();
    view->slotShowNoteEditor();
    KVNoteEditor* editor = view->noteEditor();
    QVERIFY(editor && editor->isVisible());
    if (seed == Seed::Stored) {
        // A note as this editor itself stored it: what the page reads back.
        editor->slotHideNotice();
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), WaitMs);
        // The window may be gone before the text has been written, so the row is awaited as well.
        // "<body" shows that it now holds the page's document and not the empty text it started
        // with.
        QTRY_VERIFY_WITH_TIMEOUT(noteColumn("note").toString().contains("<body"), WaitMs);
        view->slotShowNoteEditor();
        QVERIFY(editor->isVisible());
    }
    // Has to follow the seeding round, whose own store would otherwise be taken for the one under
    // test.
    markNoteUnchanged();
    const QString before = noteColumn("note").toString();
    // Created only now so that hiding the editor during seeding is not counted as a finish.
    QSignalSpy finished(editor, &KVNoteEditor::signalNoticeEditorFinished);

    if (finish == Finish::DoneAfterTyping || finish == Finish::StopLearning)
        typeIntoPage(*editor, QStringLiteral("Paris"));
    if (finish == Finish::StopLearning) {
        // The two checks after this call do not wait: the editor must be hidden and must have let
        // go of its note on return. The typed text still has to reach the row, which is checked
        // after the signal.
        view->leavePage();
        QVERIFY(!editor->isVisible());
        QVERIFY(!editor->getCurrentFilecardNotice());
    } else if (finish == Finish::Delete) {
        QTest::mouseClick(editor->form()->pushButtonRemoveNotice, Qt::LeftButton);
    } else {
        QTest::mouseClick(editor->form()->pushButtonFinishedNoteInput, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), WaitMs);

    QCOMPARE(noteRows(), 1);
    // The flag was 0 before finishing, so 1 means the note was written. For "stored note finished
    // unchanged" it stays 0, the comparison gives false, and that equals the expected false.
    QCOMPARE(noteColumn("changed").toInt() == 1, stored);
    QCOMPARE(noteColumn("deleted").toInt(), deleted);
    const QString after = noteColumn("note").toString();
    // Without a store the text must be exactly the old one. With a store and no expected text, a
    // document without "Paris" is enough, since the page's exact markup is not fixed here.
    if (!stored)
        QCOMPARE(after, before);
    else if (bodyText.isEmpty())
        QVERIFY2(after.contains("<body") && !after.contains("Paris"), qPrintable(after));
    else
        QVERIFY2(after.contains(bodyText), qPrintable(after));
}

void TestKVNoteEditor::noteContentRunsNothing_data()
{
    QTest::addColumn<QString>("note");

    QTest::newRow("image with onerror")
        << QStringLiteral("<html><body><img src=\"x\" onerror=\"document.title='ran'\">Rom</body></html>");
    // The text content of the body includes that of script elements. The expected plain "Rom"
    // therefore also demands that the element is gone, not merely that it did not run.
    QTest::newRow("script element")
        << QStringLiteral("<html><body><script>document.title='ran'</script>Rom</body></html>");
    // The id lets the test find the link and click it; the other rows with a link use the same
    // one.
    QTest::newRow("javascript link")
        << QStringLiteral("<html><body><a id=\"l\" href=\"javascript:document.title='ran'\">Rom</a></body></html>");
    QTest::newRow("outside link")
        << QStringLiteral("<html><body><a id=\"l\" href=\"https://example.org/\">Rom</a></body></html>");
    // The conversion's hidden page did not load a side holding one.
    QTest::newRow("declaration opening no document type") << QStringLiteral("<html><body>Rom<!d></body></html>");
}

void TestKVNoteEditor::noteContentRunsNothing()
{
    QFETCH(QString, note);
    seedNote(Seed::Stored, note);
    std::unique_ptr<KVFileCard> card = loadCard();
    // Set up before the editor so that requests made while the note is first loaded are recorded
    // too.
    KVUrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")});
    KVNoteEditor editor(nullptr);
    editor.setCurrentFilecard(card.get());
    editor.show();

    QVERIFY(pageSays(editor, QStringLiteral("document.body.textContent"), QStringLiteral("Rom")));
    // Clicks the link where the row has one. The closing 0 gives the script a fixed answer, which
    // is not checked.
    pageSays(editor, QStringLiteral("var l = document.getElementById('l'); if (l) l.click(); 0"), QStringLiteral("0"));
    // Something that must not happen cannot be waited for, so a script or a page change gets a
    // fixed time to show itself.
    QTest::qWait(300);
    // The samples with script code would set the title to "ran". An unchanged body then shows that
    // the click did not lead to another page.
    QVERIFY(pageSays(editor, QStringLiteral("document.title"), QString()));
    QVERIFY(pageSays(editor, QStringLiteral("document.body.textContent"), QStringLiteral("Rom")));
    QVERIFY(recorder.urls.isEmpty());
}

// saveChanges() needs the page's answer, and the editor is destroyed before the event loop can
// deliver it. The wait afterwards gives a late answer the chance to arrive; it must neither write
// an empty text nor mark the note as changed.
void TestKVNoteEditor::closingWhileReadingBackKeepsTheNote()
{
    const QString note = QStringLiteral("<html><body>Rom</body></html>");
    seedNote(Seed::Stored, note);
    std::unique_ptr<KVFileCard> card = loadCard();
    markNoteUnchanged();
    auto editor = std::make_unique<KVNoteEditor>(nullptr);
    editor->setCurrentFilecard(card.get());
    editor->show();

    editor->saveChanges();
    editor.reset();
    QTest::qWait(200);
    QCOMPARE(noteColumn("note").toString(), note);
    QCOMPARE(noteColumn("changed").toInt(), 0);
}

// Calls the cleaner directly, without a page. The result must equal the input character for
// character, so an outside link stays in the note even though clicking it in the editor must not
// open it.
void TestKVNoteEditor::cleanerKeepsHarmlessMarkup()
{
    const QString note = QStringLiteral("<html><head></head><body style=\"word-wrap: break-word\">"
                                        "<b>Rom</b> <a href=\"https://example.org/\">Paris</a></body></html>");
    QCOMPARE(KVNoteHtmlCleaner::clean(note), note);
}

// The database lies on a small file system that fills while the note is
// written: "Fertig" says where space is lacking and the editor stays open
// with the note; once space is freed the next "Fertig", with the same text,
// stores it.
void TestKVNoteEditor::noteFinishedOnAFullDiskIsStoredOnceSpaceIsFree()
{
    seedNote(Seed::None, QString());
    KVSmallDiskDatabase disk(m_pSetup->data().database());
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    // Declared after the disk and so run before the disk is destroyed, on early returns too. Left
    // to cleanup(), the fixture would still be using the database when its file system goes away.
    const auto closeViewFirst = qScopeGuard([this] { m_pSetup.reset(); });
    KVLearnView* view = startLearning();
    view->slotShowNoteEditor();
    KVNoteEditor* editor = view->noteEditor();
    QVERIFY(editor && editor->isVisible());
    QSignalSpy finished(editor, &KVNoteEditor::signalNoticeEditorFinished);
    typeIntoPage(*editor, QStringLiteral("Paris"));
    // Filled only after the editor is open and the text typed, so that the store on finishing is
    // the first one to lack space.
    QVERIFY(disk.fill());

    QTest::mouseClick(editor->form()->pushButtonFinishedNoteInput, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_pSetup->presenter().presented().size(), 1, WaitMs);
    QCOMPARE(m_pSetup->presenter().presented().first().title, KVLanguageText::ui(KVTextId::NoteEditorNotStoredTitle));
    QCOMPARE(m_pSetup->presenter().presented().first().text, KVDiskFull::message(disk.folder()));
    QVERIFY(editor->isVisible());
    // A fully transparent window still counts as visible, so the opacity is checked separately.
    QCOMPARE(editor->windowOpacity(), 1.0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!noteColumn("note").toString().contains("Paris"));

    QVERIFY(disk.free());
    QTest::mouseClick(editor->form()->pushButtonFinishedNoteInput, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), WaitMs);
    // Still the one message from the first attempt: the second must succeed without another.
    QCOMPARE(m_pSetup->presenter().presented().size(), 1);
    QVERIFY2(noteColumn("note").toString().contains("Paris"), qPrintable(noteColumn("note").toString()));
}

// The class is defined in this source and carries Q_OBJECT, so the moc output has to be included
// after it.
KV_TEST_MAIN(TestKVNoteEditor)

#include "tst_kvnoteeditor.moc"
