/*
 * Import, export, CSV and print commands of the my-lessons page run here against a fixture
 * category with a small lesson tree, and the dialogs, messages, database rows and written files
 * are checked. The commands open dialogs and return only when these are closed, so a test queues
 * its answers first: through KVModalDialogDriver, through the harness's presenter, or through
 * KVScriptedFileDialogPresenter for file choices. Two signal spies count how often the main window
 * is dimmed and restored. The current category, lesson and card live in the KVMyLessonsGuiState
 * singleton, which the tests set and read alongside the page.
 */
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "KVComboBoxCategoryFilter.h"
#include "KVModalDialogDriver.h"
#include "KVFileCard.h"
#include "KVLogCapture.h"
#include "KVLesson.h"
#include "KVLessonExchangeCommands.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVPdfPrinterSource.h"
#include "KVPrintDialog.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVShopDialogHandler.h"
#include "KVTestMain.h"
#include "KVTableViewFilecards.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVXMLImportDialog.h"
#include "Ui_KVMyLessonsView.h"

using Command = std::function<void(KVMyLessonsView&)>;
// Test data columns travel through QVariant, which needs the function type declared as a metatype
// before addColumn() and QFETCH can use it.
Q_DECLARE_METATYPE(Command)

// kv-test: allow-warnings (the export dialog is a top-level window whose size
// hints change, which the offscreen platform warns about)
// The my-lessons page's import, export and print commands: their targets,
// the dimming of the main window, the category chosen after an import and
// the cards to print.
class TestKVMyLessonsExchange : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withoutCategoryNothingHappens_data();
    void withoutCategoryNothingHappens();
    void exchangeDialogEndsTheCommand_data();
    void exchangeDialogEndsTheCommand();
    void importDialogIsReused();
    void importChoosesTheNewCategory();
    void importIntoAnExistingCategoryKeepsTheChoice();
    void reloadWithoutACurrentCardLoadsNoCard_data();
    void reloadWithoutACurrentCardLoadsNoCard();
    void exportMessageNamesTheWrittenFile();
    void csvImportAsksForTheFileFirst_data();
    void csvImportAsksForTheFileFirst();
    void cardsToPrint_data();
    void cardsToPrint();
    void printAsksForTheOptionsFirst_data();
    void printAsksForTheOptionsFirst();
    void printWithoutLessonGivesTheHint();
    void printNamesTheCardsItCannotRead();

private:
    QStringList questions(const QList<KVFileCard*>& cards) const;
    QString lastMessage() const;

    std::unique_ptr<KVMyLessonsPageFixture> m_pData;
    std::unique_ptr<KVMyLessonsPageHarness> m_pHarness;
    std::unique_ptr<QSignalSpy> m_pDimmed;
    std::unique_ptr<QSignalSpy> m_pRestored;
    // Ids of the fixture's lessons: "Verben" holds "Stark" and "Schwach", and "Stark" holds "Sehr
    // stark".
    int m_verbs = 0;
    int m_strong = 0;
    int m_strongest = 0;
    int m_weak = 0;
};

// Builds a tree three levels deep whose lessons have 2, 1, 1 and 2 cards, six together. The
// lessons must exist before the harness loads the category. The spies are created last, so overlay
// signals sent while the page was being built do not enter the counts.
void TestKVMyLessonsExchange::init()
{
    m_pData = std::make_unique<KVMyLessonsPageFixture>();
    m_verbs = m_pData->addLesson(QStringLiteral("Verben"));
    m_strong = m_pData->addLesson(QStringLiteral("Stark"), m_verbs);
    m_strongest = m_pData->addLesson(QStringLiteral("Sehr stark"), m_strong);
    m_weak = m_pData->addLesson(QStringLiteral("Schwach"), m_verbs);
    m_pData->addCards(m_verbs, 2);
    m_pData->addCards(m_strong, 1);
    m_pData->addCards(m_strongest, 1);
    m_pData->addCards(m_weak, 2);
    m_pHarness = std::make_unique<KVMyLessonsPageHarness>();
    m_pHarness->reload(m_pData->categoryId());
    // The signal is overloaded, so the two-argument form has to be picked explicitly. A dimming
    // sent through another overload would not be counted.
    m_pDimmed = std::make_unique<QSignalSpy>(
        KVShopDialogHandler::getInstance(),
        QOverload<QWidget*, KVConnection::KVOverlayType>::of(&KVShopDialogHandler::signalShowOverlay));
    m_pRestored = std::make_unique<QSignalSpy>(KVShopDialogHandler::getInstance(),
                                               &KVShopDialogHandler::signalHideOverlay);
}

// Releases everything in the reverse order of init(): the spies, then the page, then the database
// it works on.
void TestKVMyLessonsExchange::cleanup()
{
    m_pRestored.reset();
    m_pDimmed.reset();
    m_pHarness.reset();
    m_pData.reset();
}

// Keeps the order and any duplicates of the list, so comparing the result also checks the order in
// which the cards were collected.
QStringList TestKVMyLessonsExchange::questions(const QList<KVFileCard*>& cards) const
{
    QStringList texts;
    for (const KVFileCard* card : cards)
        texts.append(card->getQuestion());
    return texts;
}

// An empty string stands for no message at all, which keeps last() from being called on an empty
// list.
QString TestKVMyLessonsExchange::lastMessage() const
{
    const auto presented = m_pHarness->presenter().presented();
    return presented.isEmpty() ? QString() : presented.last().text;
}

void TestKVMyLessonsExchange::withoutCategoryNothingHappens_data()
{
    QTest::addColumn<Command>("command");

    // The lambdas are wrapped in Command because a data row accepts only values of exactly the
    // column's type, and a bare lambda has a type of its own.
    QTest::newRow("import") << Command([](KVMyLessonsView& page) { page.menuActionImportContent(); });
    QTest::newRow("CSV import") << Command([](KVMyLessonsView& page) { page.menuActionImportFromCSV(); });
    QTest::newRow("export") << Command([](KVMyLessonsView& page) { page.menuActionStartExport(); });
    QTest::newRow("category export") << Command([](KVMyLessonsView& page) { page.menuActionExportCategory(); });
}

void TestKVMyLessonsExchange::withoutCategoryNothingHappens()
{
    QFETCH(Command, command);
    KVMyLessonsGuiState::getInstance()->setCurrentCategory(nullptr);
    // Cleared first, so that a command which sets the flag before it notices the missing category
    // is caught by the last check.
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(false);
    command(m_pHarness->page());
    QCOMPARE(m_pHarness->presenter().presented().size(), 0);
    // Neither count can be negative, so a sum of 0 means that the window was neither dimmed nor
    // restored.
    QCOMPARE(m_pDimmed->count() + m_pRestored->count(), 0);
    QVERIFY(!KVMyLessonsGuiState::getInstance()->getEditViewNeedsReload());
}

void TestKVMyLessonsExchange::exchangeDialogEndsTheCommand_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");

    const Command import = [](KVMyLessonsView& page) { page.menuActionImportContent(); };
    const Command exportLesson = [](KVMyLessonsView& page) { page.menuActionStartExport(); };
    const Command exportCategory = [](KVMyLessonsView& page) { page.menuActionExportCategory(); };
    // An empty message marks the rows in which the dialog is cancelled and nothing may be
    // presented afterwards.
    QTest::newRow("import cancelled") << import << "KVXMLImportDialog" << "cancel" << "";
    QTest::newRow("import without a file") << import << "KVXMLImportDialog" << "ok"
                                           << "Bitte wählen Sie zuerst eine Datei aus.";
    QTest::newRow("export cancelled") << exportLesson << "KVXMLExportDialog" << "cancel" << "";
    QTest::newRow("export without a file") << exportLesson << "KVXMLExportDialog" << "ok"
                                           << "Bitte wählen Sie zuerst eine Datei aus.";
    QTest::newRow("category export cancelled") << exportCategory << "KVXMLExportDialog" << "cancel" << "";
}

// The dialog's message comes under the failure title; a cancel shows nothing.
// Either way the window is dimmed once and bright again.
void TestKVMyLessonsExchange::exchangeDialogEndsTheCommand()
{
    QFETCH(Command, command);
    QFETCH(QString, dialogClass);
    QFETCH(QString, button);
    QFETCH(QString, message);
    QVERIFY(m_pHarness->select(m_strong));
    QString shownClass;
    // Registered before the command runs, because the command does not return until its dialog is
    // closed. The callback writes to a local variable by reference, so it has to run within this
    // function, which the class name check then confirms.
    KVModalDialogDriver::whenShown([&](QDialog& dialog) {
        shownClass = QString::fromLatin1(dialog.metaObject()->className());
        KVModalDialogDriver::finish(dialog, button);
    });
    command(m_pHarness->page());
    QCOMPARE(shownClass, dialogClass);
    const auto presented = m_pHarness->presenter().presented();
    QCOMPARE(presented.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(presented.first().title, QStringLiteral("Import oder Export fehlgeschlagen"));
        QCOMPARE(presented.first().text, message);
    }
    QCOMPARE(m_pDimmed->count(), 1);
    QCOMPARE(m_pRestored->count(), 1);
    // The flag is expected after a cancel too, not just after a run that got as far as a message.
    QVERIFY(KVMyLessonsGuiState::getInstance()->getEditViewNeedsReload());
    // Saving the state gives the tree's lesson back after a category export.
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson()->getID(), m_strong);
}

// The page's one import dialog gets the current target before each run.
void TestKVMyLessonsExchange::importDialogIsReused()
{
    // The pointer is taken before the first run and compared after both, so a dialog created anew
    // for a second target would be noticed.
    KVXMLImportDialog* dialog = m_pHarness->page().exchange()->importDialog();
    for (int lesson : {m_strong, m_weak}) {
        QVERIFY(m_pHarness->select(lesson));
        KVModalDialogDriver::whenShown([](QDialog& shown) { KVModalDialogDriver::finish(shown, "cancel"); });
        m_pHarness->page().menuActionImportContent();
        QCOMPARE(m_pHarness->page().exchange()->importDialog(), dialog);
    }
    QCOMPARE(m_pHarness->presenter().presented().size(), 0);
}

// No import dialog runs here. The test calls the two steps around an import itself and adds a
// category between them, as an import would. The choice remembered beforehand lists only
// "Sprachen", so "Importiert" is the one title that is new afterwards, and it has to become the
// current category in the filter and in the shared state.
void TestKVMyLessonsExchange::importChoosesTheNewCategory()
{
    KVLessonExchangeCommands& commands = *m_pHarness->page().exchange();
    // Has to be taken before the category is added; otherwise the new title would already be among
    // the known ones.
    const KVLessonExchangeCommands::CategoryChoice before = commands.rememberCategoryChoice();
    QCOMPARE(before.titles, QStringList{QStringLiteral("Sprachen")});
    m_pData->addCategory(QStringLiteral("Importiert"));
    commands.finishXmlImport(before);
    QCOMPARE(m_pHarness->page().form()->comboBoxCategoryFilter->currentText(), QStringLiteral("Importiert"));
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentCategory()->getTitle(), QStringLiteral("Importiert"));
    QVERIFY2(lastMessage().startsWith(QStringLiteral("Der Import ist abgeschlossen.")), qPrintable(lastMessage()));
    // Nothing dimmed the window in this test, so the one restore signal comes from finishing the
    // import.
    QCOMPARE(m_pRestored->count(), 1);
}

void TestKVMyLessonsExchange::importIntoAnExistingCategoryKeepsTheChoice()
{
    const int second = m_pData->addCategory(QStringLiteral("Zweite"));
    // The filter was filled in init(), before this category existed. Without another reload
    // findText() would return -1 and the check below would fail.
    m_pHarness->reload(m_pData->categoryId());
    KVComboBoxCategoryFilter* combo = m_pHarness->page().form()->comboBoxCategoryFilter;
    const int chosen = combo->findText(QStringLiteral("Zweite"));
    QVERIFY(chosen >= 0);
    combo->setCurrentIndex(chosen);
    KVLessonExchangeCommands& commands = *m_pHarness->page().exchange();
    const KVLessonExchangeCommands::CategoryChoice before = commands.rememberCategoryChoice();
    // The remembered choice holds the position in the filter as well as the titles. The import
    // adds a lesson but no category, so there is no new title to move to and this position must be
    // kept.
    QCOMPARE(before.index, chosen);
    // The reload took the fixture's objects: the import writes the database.
    m_pData->database().execute(QStringLiteral("INSERT INTO KVLesson (orderID, title, fk_category, fk_parent_lesson, "
                                               "deleted, changed) VALUES (0, 'Neu importiert', %1, 0, 0, 1)")
                                    .arg(second));
    commands.finishXmlImport(before);
    QCOMPARE(combo->currentIndex(), chosen);
    QCOMPARE(combo->currentText(), QStringLiteral("Zweite"));
}

void TestKVMyLessonsExchange::reloadWithoutACurrentCardLoadsNoCard_data()
{
    QTest::addColumn<bool>("import");

    QTest::newRow("after an XML import") << true;
    QTest::newRow("a reload after the current card was deleted") << false;
}

// No current card to come back to: the first row of the table becomes
// current, and no card is asked for by an id that no card has.
void TestKVMyLessonsExchange::reloadWithoutACurrentCardLoadsNoCard()
{
    QFETCH(bool, import);
    QVERIFY(m_pHarness->select(m_weak));
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentFilecard(nullptr);
    state->saveCurrentState();
    // Without a current card the saved key is -1, an id that belongs to no card. The second data
    // row hands the same value to reload().
    QCOMPARE(state->getSavedCardPK(), -1);
    // Capturing starts only now, so card loads caused by selecting the lesson above do not count.
    KVLogCapture log;
    if (import) {
        KVLessonExchangeCommands& commands = *m_pHarness->page().exchange();
        // The choice is remembered and used in one step, so no new category turns up and the run
        // comes down to a reload with the saved state.
        commands.finishXmlImport(commands.rememberCategoryChoice());
    } else {
        m_pHarness->reload(m_pData->categoryId(), m_weak, -1);
    }
    QCOMPARE(log.count(QStringLiteral("loadFilecard was called")), 0);
    // The table must still end up with a current row, the first one, although no card was asked
    // for.
    QCOMPARE(m_pHarness->table().currentIndex().row(), 0);
}

// The page names the file the export wrote, in the folder made for it.
void TestKVMyLessonsExchange::exportMessageNamesTheWrittenFile()
{
    QVERIFY(m_pHarness->select(m_weak));
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("chemie.xml"));
    KVScriptedFileDialogPresenter files;
    // The answer has to wait before the export starts, since the file choice is requested by a
    // click inside the export dialog.
    files.answer(chosen);
    KVModalDialogDriver::whenShown([](QDialog& dialog) {
        // The order of the clicks follows the dialog's use: first the option, then the file
        // button, which takes the scripted path, and only then "ok". An export confirmed without a
        // file ends with a message instead, as the dialog table above shows.
        for (const char* name : {"radioButtonOld", "buttonFileChooser"})
            QTest::mouseClick(dialog.findChild<QAbstractButton*>(QLatin1String(name)), Qt::LeftButton);
        KVModalDialogDriver::finish(dialog, QStringLiteral("ok"));
    });
    m_pHarness->page().menuActionStartExport();
    // The chosen file name gives the folder its name as well: chemie.xml becomes "XML Export -
    // chemie/chemie.xml" beside the chosen place, so the message must name this path and not the
    // chosen one.
    const QString written = folder.filePath(QStringLiteral("XML Export - chemie/chemie.xml"));
    QVERIFY(QFile::exists(written));
    QCOMPARE(lastMessage(), QStringLiteral("Der Export ist abgeschlossen: %1").arg(written));
}

void TestKVMyLessonsExchange::csvImportAsksForTheFileFirst_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("lessonName");

    // An empty file name stands for a cancelled file choice. The other row has two dots, so
    // "Tiere.Herbst.csv" must give "Tiere" and not "Tiere.Herbst".
    QTest::newRow("choice cancelled") << "" << "";
    QTest::newRow("a further dot before the extension") << "Tiere.Herbst.csv" << "Tiere";
}

// The view gets the file's name up to its first dot; a finished import
// reloads the page, which then holds the new lesson.
void TestKVMyLessonsExchange::csvImportAsksForTheFileFirst()
{
    QFETCH(QString, fileName);
    QFETCH(QString, lessonName);
    QTemporaryDir folder;
    KVScriptedFileDialogPresenter files;
    QString path;
    if (!fileName.isEmpty()) {
        path = folder.filePath(fileName);
        // The file object ends with this block, which writes out and closes the file before the
        // import command reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Katze;cat\nHund;dog\n");
    }
    // In the cancelled row the path is still empty, and that is what the file dialog then returns.
    files.answer(path);
    QString proposedName;
    // Reads the proposed lesson name while the import view is open, because its line edit can be
    // reached only then; the view is then left through its import button.
    m_pHarness->presenter().answer(QStringLiteral("pushButtonImport"), [&proposedName](QDialog& view) {
        proposedName = view.findChild<QLineEdit*>(QStringLiteral("lineEditLessonName"))->text();
    });
    m_pHarness->page().menuActionImportFromCSV();
    // The file is asked for once in both rows. After a cancel no further dialog may follow, so the
    // test ends early there.
    QCOMPARE(files.requests().size(), 1);
    const auto presented = m_pHarness->presenter().presented();
    if (fileName.isEmpty()) {
        QCOMPARE(presented.size(), 0);
        return;
    }
    QCOMPARE(presented.size(), 2);
    QCOMPARE(presented.at(0).className, QStringLiteral("KVOrvendahlCSVImportView"));
    QCOMPARE(presented.at(1).className, QStringLiteral("KVCSVImportDoneDialog"));
    QCOMPARE(proposedName, lessonName);
    QCOMPARE(m_pData->count(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title = 'Tiere'")), 1);
    QStringList titles;
    // The count above proves the row in the database. This loop looks at the lesson objects of the
    // current category, which contain the new lesson only if the page was reloaded after the
    // import.
    for (const KVLesson* lesson : KVMyLessonsGuiState::getInstance()->getCurrentCategory()->getLessons())
        titles << lesson->getTitle();
    QVERIFY2(titles.contains(lessonName), qPrintable(titles.join(QLatin1Char(','))));
}

void TestKVMyLessonsExchange::cardsToPrint_data()
{
    QTest::addColumn<QString>("withSubLessons");
    QTest::addColumn<QStringList>("expected");

    const QStringList own{QStringLiteral("Verben q0"), QStringLiteral("Verben q1")};
    // Depth first means that "Sehr stark", a child of "Stark", comes before "Schwach", the sibling
    // of "Stark". That gives 2 + 1 + 1 + 2 = 6 cards, against 2 for the lesson alone.
    QTest::newRow("with sub-lessons, depth first")
        << "1"
        << own + QStringList{QStringLiteral("Stark q0"), QStringLiteral("Sehr stark q0"),
                             QStringLiteral("Schwach q0"), QStringLiteral("Schwach q1")};
    QTest::newRow("lesson alone") << "0" << own;
    QTest::newRow("option never set") << "" << own;
}

// The tree's lessons below the chosen one have no cards loaded: they come
// from the database.
void TestKVMyLessonsExchange::cardsToPrint()
{
    QFETCH(QString, withSubLessons);
    QFETCH(QStringList, expected);
    // The row with the empty value leaves the option unset and must give the same cards as "0".
    if (!withSubLessons.isEmpty())
        KVOptionController::setOptionkey(KVPrintDialog::PrintSubLessonsOption, withSubLessons);
    QVERIFY(m_pHarness->select(m_verbs));
    QList<KVFileCard*> cards;
    QStringList unreadable;
    // Called directly, without the print dialogs. The function fills both lists: the cards in
    // printing order and the names of those it could not read.
    KVLessonExchangeCommands::buildListOfFilecardsToPrint(cards, *m_pHarness->page().currentLesson(), unreadable);
    QCOMPARE(questions(cards), expected);
    QVERIFY(unreadable.isEmpty());
}

void TestKVMyLessonsExchange::printAsksForTheOptionsFirst_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("tickSubLessons");
    QTest::addColumn<QStringList>("printed");

    const QStringList own{QStringLiteral("Verben q0"), QStringLiteral("Verben q1")};
    QTest::newRow("lesson alone") << "ok" << false << own;
    // "Stark q0" is left out of this list because the test checks it separately, in both
    // directions.
    QTest::newRow("with sub-lessons") << "ok" << true << own + QStringList{QStringLiteral("Sehr stark q0"),
                                                                         QStringLiteral("Schwach q1")};
    // The empty list means that nothing is printed. The box is ticked all the same, so a cancel
    // has to win over the chosen option.
    QTest::newRow("cancelled") << "cancel" << true << QStringList();
}

void TestKVMyLessonsExchange::printAsksForTheOptionsFirst()
{
    QFETCH(QString, button);
    QFETCH(bool, tickSubLessons);
    QFETCH(QStringList, printed);
    QTemporaryDir folder;
    KVPdfPrinterSource pdf(folder.filePath(QStringLiteral("cards.pdf")));
    QVERIFY(m_pHarness->select(m_verbs));
    // Answers are used in the order in which they are queued: this one for the page's own print
    // options, the next for the system print dialog. When the first dialog is cancelled, the
    // second does not appear and its answer stays unused.
    m_pHarness->presenter().answer(button, [tickSubLessons](QDialog& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxPrintSubLessons"))->setChecked(tickSubLessons);
    });
    m_pHarness->presenter().answer(QStringLiteral("ok"));
    m_pHarness->page().printFilecard();
    const auto presented = m_pHarness->presenter().presented();
    QCOMPARE(presented.first().className, QStringLiteral("KVPrintDialog"));
    // One dialog after a cancel, two after a print.
    QCOMPARE(presented.size(), printed.isEmpty() ? 1 : 2);
    if (printed.isEmpty()) {
        QVERIFY(!QFile::exists(pdf.path()));
        return;
    }
    QCOMPARE(presented.at(1).className, QStringLiteral("QPrintDialog"));
    const QString text = pdf.text();
    for (const QString& question : printed)
        QVERIFY2(text.contains(question), qPrintable(text));
    // The search is case-sensitive, so "Sehr stark q0" does not count as a match for "Stark q0".
    // The text is found only if the card of the middle lesson was printed, which must happen
    // exactly when the box was ticked.
    QCOMPARE(text.contains(QStringLiteral("Stark q0")), tickSubLessons);
}

void TestKVMyLessonsExchange::printWithoutLessonGivesTheHint()
{
    // init() selects no lesson itself, but the reload may leave one current, so the selection is
    // cleared and the missing lesson is checked before printing.
    m_pHarness->tree().clearTreeSelection();
    QVERIFY(!m_pHarness->page().currentLesson());
    m_pHarness->page().printFilecard();
    QCOMPARE(m_pHarness->presenter().presented().size(), 1);
    QCOMPARE(lastMessage(), QStringLiteral("Bitte wählen Sie zuerst eine Lektion aus."));
}

// The second card's row is gone after the lesson was listed: the first
// prints, and the message names the second.
void TestKVMyLessonsExchange::printNamesTheCardsItCannotRead()
{
    QTemporaryDir folder;
    KVPdfPrinterSource pdf(folder.filePath(QStringLiteral("cards.pdf")));
    QVERIFY(m_pHarness->select(m_verbs));
    // Index 1 is the second card, which the message counts from one as "Karte 2".
    const KVFileCard* gone = m_pHarness->page().currentLesson()->getFileCards().at(1);
    // The card's sides must not be in memory yet. If they were, it could be printed without its
    // row, and deleting the row would prove nothing.
    QVERIFY(!gone->sidesLoaded());
    QSqlQuery query(m_pData->database().connection());
    // The row is deleted past the page, straight in the database, so the lesson's list still holds
    // the card when printing starts.
    QVERIFY(query.exec(QStringLiteral("DELETE FROM KVFileCard WHERE id = %1").arg(gone->getID())));
    m_pHarness->presenter().answer(QStringLiteral("ok"));
    m_pHarness->presenter().answer(QStringLiteral("ok"));
    m_pHarness->page().printFilecard();
    const auto presented = m_pHarness->presenter().presented();
    // The two queued answers serve the print options and the system print dialog; the third entry
    // is the message about the unreadable card, which comes after the printing.
    QCOMPARE(presented.size(), 3);
    QCOMPARE(presented.at(1).className, QStringLiteral("QPrintDialog"));
    QCOMPARE(presented.at(2).title, QStringLiteral("Drucken"));
    QCOMPARE(lastMessage(),
             QStringLiteral("Diese Karten konnten nicht gelesen werden und wurden nicht gedruckt: „Verben“, Karte 2"));
    QVERIFY2(pdf.text().contains(QStringLiteral("Verben q0")), qPrintable(pdf.text()));
}

KV_TEST_MAIN(TestKVMyLessonsExchange)
#include "tst_kvmylessonsexchange.moc"
