// kv-test: long-running (twenty thousand imports of mutated files)
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTextDocumentFragment>
#include <QTimer>

#include "HTMLEntities.h"
#include "KVCategory.h"
#include "KVChangingFile.h"
#include "KVCsvFileImporter.h"
#include "KVCSVImportDoneDialog.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVDiskFull.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFileImportDropArea.h"
#include "KVJournalPeak.h"
#include "KVKilledChild.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVNonRegularTarget.h"
#include "KVOrvendahlCSVImportView.h"
#include "KVPipeOrDevice.h"
#include "KVPlainText.h"
#include "KVProgressDialog.h"
#include "KVProgressPresenter.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVSmallDiskDatabase.h"
#include "KVStatementCount.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/app.h"

// CSV card files read into new lessons: records and columns, the card HTML,
// encodings, limits and a failing store that leaves nothing behind.
class TestKVCsvImport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each data row, not just once per test function. A
    // row therefore starts with a new fixture and with anna signed in, and nothing a row stores in
    // the database or the registry may be counted on by the next one.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name. The column names and
    // types given to addColumn have to match the QFETCH lines of that slot exactly, or the row
    // fails when it fetches its values.
    void recordsBecomeCards_data();
    void recordsBecomeCards();
    void cardHtml_data();
    void cardHtml();
    void refusals_data();
    void refusals();
    void oversizedFileIsRefused();
    void fileChangedWhileReadIsRefused_data();
    void fileChangedWhileReadIsRefused();
    void socketIsRefusedByName();
    void lessonTitleIsUnique();
    void failedStoreLeavesNothing_data();
    void failedStoreLeavesNothing();
    void batchesJoinTheImportsTransaction();
    void sideHtmlFollowsEachFont();
    void plainTextOfACellIsTheDocuments_data();
    void plainTextOfACellIsTheDocuments();
    void storedPlainTextsAreThoseOfTheSides_data();
    void storedPlainTextsAreThoseOfTheSides();
    void statesAreThoseOfANewCard();
    void fullDatabaseNamesItsFolder();

    void firstUseDefaults();
    void viewScreenshots();
    void optionsAreKeptPerUser();
    void unknownDelimiterSelectionKeepsSemicolon_data();
    void unknownDelimiterSelectionKeepsSemicolon();
    void userWithoutProfileGroupGetsDefaults();
    void cancelStillStoresTheOptions();
    void fontIsKeptByItsName_data();
    void fontIsKeptByItsName();
    void emptiedLessonNameComesBack_data();
    void emptiedLessonNameComesBack();
    void missingCustomDelimiterImportsNothing();
    void importOutcome_data();
    void importOutcome();
    void longImportShowsProgress_data();
    void longImportShowsProgress();
    void otherWritersStayOutOfTheImport();
    void importWritesIntoTheFileItself_data();
    void importWritesIntoTheFileItself();
    void killedImportLeavesTheFileAsItWas();
    void childImporter();
    void importStartsASecondAfterTheFileIsChosen();
    void cancelledFileChoiceChangesNothing();
    void specialFilesAreRefusedUnopened_data();
    void specialFilesAreRefusedUnopened();

    void resultDialogDetails();
    void resultDialogDrag();
    void dropAreaReportsReadableFiles_data();
    void dropAreaReportsReadableFiles();

    void mutatedFilesAreStoredOrRefused();

private:
    // Returns the full path of a newly written file with exactly these bytes. The file stays in
    // m_folder after the row, so importers and views may open it whenever they want.
    QString writeFile(const QByteArray& bytes);
    void signIn(const QString& name);
    QVariant storedOption(const QString& profile, const QString& key) const;
    QStringList storedCards() const;
    int storedLessons() const;
    // Every row of every table, table by table.
    QStringList storedRows() const;
    // What the import into a new lesson "Neu" was refused with; nothing when it succeeded.
    std::optional<KVException> importRefusal(KVCsvFileImporter& importer);

    // Owns the database and the category a row works on. It is made in init and dropped in
    // cleanup, so pointers and connections taken from it must not outlive the row.
    std::unique_ptr<KVLessonTreeFixture> m_pFixture;
    // Lives as long as the test object, so files of earlier rows stay until the program ends.
    // Names must therefore differ or be removed first, which m_files takes care of for writeFile.
    QTemporaryDir m_folder;
    // Number of the file written last. It is raised before use, so the first file is cards1.csv,
    // and refusals() reads it to find the file it has just written.
    int m_files = 0;
};

// The error code travels through the data table inside a QVariant, which needs the type to be
// known to Qt's meta type system. The declaration has to stand outside any namespace and before
// the first addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(KVException::ErrorCode)

namespace {

// What the importer reported when it finished.
struct Completion
{
    // The lambda keeps this pointer and the connection has no context object, so it lasts until
    // the importer is destroyed. A Completion must not be copied or moved, and the importer must
    // not report again once the Completion is gone. The tests declare it after the importer and
    // import while both are alive.
    explicit Completion(KVCsvFileImporter& importer)
    {
        QObject::connect(&importer, &KVCsvFileImporter::signalImportComplete,
                         [this](const KVLesson* imported, const QStringList& report) {
                             // Counted rather than flagged, so that a test can tell a missing
                             // report from one sent twice: a good import must give exactly 1 and a
                             // refused one 0.
                             ++count;
                             lesson = imported;
                             messages = report;
                         });
    }

    int count = 0;
    // A plain pointer to the lesson the importer reported, null until then. The struct does not
    // delete it.
    const KVLesson* lesson = nullptr;
    QStringList messages;
};

}

void TestKVCsvImport::init()
{
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
    // Each user has a profile group of their own, and the view's options are kept below it, as in
    // Users/profile-anna/csvi_encoding. A user called carla is left out here on purpose of
    // userWithoutProfileGroupGetsDefaults, so do not add one.
    KVSettingsService::addUser(QStringLiteral("anna"), QStringLiteral("profile-anna"), QStringLiteral("/a.bdb"));
    KVSettingsService::addUser(QStringLiteral("bert"), QStringLiteral("profile-bert"), QStringLiteral("/b.bdb"));
    signIn(QStringLiteral("anna"));
    // The rows answer the dialogs they expect; the progress dialog, which
    // shows only for a slow import, would take an answer or be closed as a cancel.
    KVProgressDialog::setShowDelay(std::numeric_limits<int>::max());
}

// Changes the name on the shared current user and nothing else. A view has to be built after the
// call to show that user's options.
void TestKVCsvImport::signIn(const QString& name)
{
    KVUserController::instance()->getCurrentUser()->setName(name);
}

// Reads past the view, straight from the registry. The default handed over is an invalid QVariant,
// so isValid() tells an option that was never written from one stored as an empty text. Both parts
// go into one arg call, so a percent sign in the first is not filled with the second.
QVariant TestKVCsvImport::storedOption(const QString& profile, const QString& key) const
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->readFromSystemRegistry(
        QStringLiteral("Users/%1/%2").arg(profile, key), QVariant());
}

// Catches KVException and returns a copy of it, so the tests can look at code and text after the
// importer has unwound. An exception of another type passes through and fails the row. The bool
// that import returns is not looked at here: nullopt means that nothing was thrown.
std::optional<KVException> TestKVCsvImport::importRefusal(KVCsvFileImporter& importer)
{
    try {
        importer.import(&m_pFixture->category(), QStringLiteral("Neu"));
    } catch (const KVException& exception) {
        return exception;
    }
    return std::nullopt;
}

// Also runs after a row that failed or was skipped part way. Removing the whole Users group clears
// the options of each profile at once, and the show delay, a setting shared by all progress
// dialogs, goes back to its default even if a row left early.
void TestKVCsvImport::cleanup()
{
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->removeKey(QStringLiteral("Users"));
    m_pFixture.reset();
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
}

QString TestKVCsvImport::writeFile(const QByteArray& bytes)
{
    // The counter gives each call its own name, so a file still held by an importer or a view is
    // not overwritten by a later call within the same row.
    const QString path = m_folder.filePath(QStringLiteral("cards%1.csv").arg(++m_files));
    QFile file(path);
    // Opened without the Text flag, so CR LF, lone CR and NUL bytes reach the disk as given on
    // every platform. The size check covers a short write as well as the -1 of a failed one. The
    // file is flushed and closed when the QFile goes out of scope, before the caller uses the
    // path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Type, then the plain texts the database keeps beside the HTML, then the
// options as +right or -wrong with their explanation in brackets.
QStringList TestKVCsvImport::storedCards() const
{
    // A multiple-choice card with question Q, crib C, one right and one wrong option reads
    // "1|Q||C|+r(er)|-w(ew)": type 1, an empty answer, then the options. A plain card with
    // question and answer alone reads "0|q|a|".
    QStringList cards;
    QSqlQuery query(m_pFixture->database().connection());
    // Ordering by orderID gives the cards in the order of the file, so the lists in the data table
    // can be compared position by position.
    query.exec(QStringLiteral("SELECT id, cardType, plain_question, plain_answer, plain_crib FROM KVFileCard "
                              "ORDER BY orderID"));
    while (query.next()) {
        // The three texts are filled in by a single arg call. Chained calls would look for
        // placeholders in texts already inserted, and a card whose question holds "%3" would come
        // out garbled.
        QString card = QStringLiteral("%1|%2|%3|%4")
                           .arg(query.value(1).toInt())
                           .arg(query.value(2).toString(), query.value(3).toString(), query.value(4).toString());
        // A second query on the same connection runs inside the loop over the first. Options are
        // read by id, the order in which they were inserted, so right ones come before wrong ones
        // as in the file.
        QSqlQuery options(m_pFixture->database().connection());
        options.exec(QStringLiteral("SELECT checkbox, plain_answer, plain_explanation FROM KVFileCardMC "
                                    "WHERE file_id = %1 ORDER BY id")
                         .arg(query.value(0).toInt()));
        while (options.next()) {
            // An option with no text and no explanation leaves just its sign, so "|+" stands for a
            // right option whose columns were missing in the file.
            card += QStringLiteral("|%1%2").arg(options.value(0).toBool() ? '+' : '-').arg(options.value(1).toString());
            if (!options.value(2).toString().isEmpty())
                card += QStringLiteral("(%1)").arg(options.value(2).toString());
        }
        cards.append(card);
    }
    return cards;
}

// Counts the lessons in the database, whatever their category. The category's own list in memory
// is a separate thing, and the refusal tests check both.
int TestKVCsvImport::storedLessons() const
{
    return m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
}

void TestKVCsvImport::recordsBecomeCards_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("explanations");
    QTest::addColumn<QStringList>("cards");

    // The two plain cards expected from "q;a" and "r;b". Rows that vary only line ends, blank
    // lines or trailing delimiters share them, which shows that none of these adds a card or
    // changes a text.
    const QStringList qa{QStringLiteral("0|q|a|"), QStringLiteral("0|r|b|")};
    QTest::newRow("CR LF") << QByteArray("q;a\r\nr;b\r\n") << "UTF-8" << true << qa;
    QTest::newRow("LF") << QByteArray("q;a\nr;b\n") << "UTF-8" << true << qa;
    QTest::newRow("CR") << QByteArray("q;a\rr;b\r") << "UTF-8" << true << qa;
    QTest::newRow("mixed, last line open") << QByteArray("q;a\r\nr;b") << "UTF-8" << true << qa;
    QTest::newRow("short last column") << QByteArray("q;a\nr;b") << "UTF-8" << true << qa;
    // An empty line, a line of delimiters alone and a line of nothing but CR LF stand between the
    // two records. Each of them is passed over without a card and without a message.
    QTest::newRow("blank and delimiter-only lines")
        << QByteArray("\nq;a\n;;\n\r\nr;b\n") << "UTF-8" << true << qa;
    // The record "alone" has no second column and is dropped in silence, because the file holds
    // the delimiter elsewhere. A file without any delimiter at all is refused instead, see
    // refusals_data.
    QTest::newRow("one column makes no card") << QByteArray("alone\nq;a\nr;b\n") << "UTF-8" << true << qa;
    QTest::newRow("crib column") << QByteArray("q;a;c\n") << "UTF-8" << true << QStringList{"0|q|a|c"};
    QTest::newRow("trailing delimiter") << QByteArray("q;a;\nr;b;") << "UTF-8" << true << qa;
    // In the first record the delimiter and the line feed stay inside their columns. In the
    // second, doubled quotes become single ones: the six quotes of the last column are the outer
    // pair and two doubled ones, which leaves two quotes as the answer.
    QTest::newRow("quoted delimiter, line end and quotes")
        << QByteArray("\"x;y\";\"l1\nl2\"\n\"say \"\"hi\"\"\";\"\"\"\"\"\"\n") << "UTF-8" << true
        << QStringList{"0|x;y|l1\nl2|", "0|say \"hi\"|\"\"|"};
    QTest::newRow("empty quoted column still separates")
        << QByteArray("\"\";a;c\n") << "UTF-8" << true << QStringList{"0||a|c"};
    // A quote ends the column only where a delimiter or the end of the record follows. The one
    // after a is followed by b, so it is kept as text and the column runs on to the quote before
    // the next delimiter, giving a"b;c.
    QTest::newRow("lone quote inside quoted column")
        << QByteArray("\"a\"b;c\";d\n") << "UTF-8" << true << QStringList{"0|a\"b;c|d|"};
    // Quoting starts only at the very first character of a column. After a leading blank the
    // quotes are ordinary text and stay in the card.
    QTest::newRow("blank before the quote keeps it")
        << QByteArray(" \"a\";b\n") << "UTF-8" << true << QStringList{"0| \"a\"|b|"};
    QTest::newRow("blanks kept") << QByteArray(" a ;b\n") << "UTF-8" << true << QStringList{"0| a |b|"};
    // Four or more columns make a multiple-choice card: question, crib, number of right options,
    // number of wrong options, then the options. Here 1 and 2 take r as right and w1, w2 as wrong,
    // one column each, as explanations are off.
    QTest::newRow("multiple choice") << QByteArray("Q;C;1;2;r;w1;w2\n") << "UTF-8" << false
                                     << QStringList{"1|Q||C|+r|-w1|-w2"};
    // With explanations on, each option takes two columns, its text and its explanation. The same
    // row read with explanations off would take er for the wrong option.
    QTest::newRow("multiple choice with explanations")
        << QByteArray("Q;C;1;1;r;er;w;ew\n") << "UTF-8" << true << QStringList{"1|Q||C|+r(er)|-w(ew)"};
    // The first record asks for two right options and has one, so the second is stored empty, and
    // -1 wrong options count as none. The second record asks for one right and no wrong option, so
    // t and u are left over and dropped.
    QTest::newRow("missing option columns, extra ignored, negative count")
        << QByteArray("Q;C;2;-1;r\nP;D;1;0;s;t;u\n") << "UTF-8" << false
        << QStringList{"1|Q||C|+r|+", "1|P||D|+s"};
    QTest::newRow("header of two columns is a card")
        << QByteArray("Question;Answer\nq;a\n") << "UTF-8" << true << QStringList{"0|Question|Answer|", "0|q|a|"};
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf\xc3\xa4;\xf0\x9f\x98\x80\n") << "UTF-8" << true
                                    << QStringList{QString::fromUtf8("0|ä|\xf0\x9f\x98\x80|")};
    QTest::newRow("UTF-8 without BOM") << QByteArray("\xc3\xa4;b\n") << "UTF-8" << true
                                       << QStringList{QString::fromUtf8("0|ä|b|")};
    // The length is given because the text holds NUL bytes, at which a plain QByteArray
    // constructor would stop. The literal is split before b, as b is a hex digit and would
    // otherwise be read into the escape \x00.
    QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xff\xfe\xe4\x00;\x00" "b\x00\n\x00", 10) << "UTF-16"
                                        << true << QStringList{QString::fromUtf8("0|ä|b|")};
    QTest::newRow("ISO 8859-1") << QByteArray("\xe4;\xdf\n") << "ISO 8859-1" << true
                                << QStringList{QString::fromUtf8("0|ä|ß|")};
}

void TestKVCsvImport::recordsBecomeCards()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(bool, explanations);
    QFETCH(QStringList, cards);
    QFile file(writeFile(bytes));
    // The file is handed over closed and the test never opens it. The importer opens it itself,
    // and the last check of this function makes sure that it has closed it again.
    KVCsvFileImporter importer(file);
    importer.setEncodingForCSV(encoding);
    importer.setExplanationIsAttached(explanations);
    Completion complete(importer);
    // No delimiter is set, so these rows also rely on the semicolon being the importer's default.
    QVERIFY(importer.import(&m_pFixture->category(), QStringLiteral("Neu")));
    QCOMPARE(complete.count, 1);
    const auto* lesson = complete.lesson;
    QVERIFY(lesson);
    QCOMPARE(lesson->getTitle(), QStringLiteral("Neu"));
    // A positive id shows that the reported lesson has already been stored, not just built in
    // memory.
    QVERIFY(lesson->getID() > 0);
    QCOMPARE(complete.messages, QStringList());
    QCOMPARE(storedCards(), cards);
    QVERIFY(!file.isOpen());
}

void TestKVCsvImport::cardHtml_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("style");

    const QString style12 = "font-family:'Sans'; font-size:12pt; font-weight:400; font-style:normal;";
    QTest::newRow("blank and markup") << "a <b>" << 12.0 << "a&#x20;&#x3c;b&#x3e;" << style12;
    // The two characters of a CR LF are treated apart: CR is written as the entity &#xd; and LF as
    // <br/>. A column with a lone LF gives the same body without the entity.
    QTest::newRow("CR LF inside a column") << "l1\r\nl2" << 12.0 << "l1&#xd;<br/>l2" << style12;
    QTest::newRow("lone LF") << "l1\nl2" << 12.0 << "l1<br/>l2" << style12;
    // The escaping goes by UTF-16 unit, so a character outside the basic plane becomes two
    // entities, one for each half: U+1F600 is written as &#xd83d;&#xde00;.
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") << 12.0 << "&#xd83d;&#xde00;"
                                    << style12;
    QTest::newRow("umlaut at 10.5 pt") << QString::fromUtf8("ä") << 10.5 << "&#xe4;"
                                       << "font-family:'Sans'; font-size:10.5pt; font-weight:400; font-style:normal;";
}

void TestKVCsvImport::cardHtml()
{
    QFETCH(QString, plain);
    QFETCH(double, pointSize);
    QFETCH(QString, body);
    QFETCH(QString, style);
    QFont font(QStringLiteral("Sans"));
    font.setPointSizeF(pointSize);
    const QString html = KVCsvFileImporter::fromPlainToHtml(plain, font);
    // The style must match to the letter, including the blank after the opening quote. The 10.5
    // row guards the fraction of the point size, which an integer size would lose.
    QVERIFY2(html.contains(QStringLiteral("</style></head><body style=\" %1\">").arg(style)), qPrintable(html));
    QVERIFY2(html.contains(body), qPrintable(html));
    // Qt's own HTML export puts StartFragment and EndFragment markers around a text. The cards
    // must carry neither these nor a raw line feed, since a line break is to appear as <br/>
    // alone.
    QVERIFY(!html.contains(QStringLiteral("Fragment")));
    QVERIFY(!html.contains(QLatin1Char('\n')));
    // The general escaping turns a line feed into &#xa;. The <br/> in the rows above is therefore
    // what fromPlainToHtml makes of it, and a change of one of the two functions must not be taken
    // over to the other.
    QCOMPARE(HTMLEntities::qStringToHTML(QStringLiteral(" \n")), QStringLiteral("&#x20;&#xa;"));
}

void TestKVCsvImport::refusals_data()
{
    // Line is what getCurrentLine() gives after the refusal, and 0 means that no record had been
    // reached. Messages are not part of the refusal: they are the row messages that the importer
    // keeps and hands over with its next successful import.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<KVException::ErrorCode>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("no delimiter") << QByteArray("just text\nmore\n") << "UTF-8" << KVException::CsvImportFailed
                                  << "" << qint64(0) << QStringList();
    QTest::newRow("empty file") << QByteArray() << "UTF-8" << KVException::CsvImportFailed << "" << qint64(0)
                                << QStringList();
    QTest::newRow("bad right count in line 3")
        << QByteArray("q;a\n\nQ;C;x;1;a\n") << "UTF-8" << KVException::CsvColumnsInvalid << "" << qint64(3)
        << QStringList{"Die Anzahl der Antworten ist keine Zahl: x"};
    // The message lists both counts, right then wrong. As the right count 1 is good its place
    // stays empty and the text reads ":, y", whereas a bad right count stands directly after the
    // colon.
    QTest::newRow("bad wrong count") << QByteArray("Q;C;1;y;a\n") << "UTF-8" << KVException::CsvColumnsInvalid
                                     << "" << qint64(1) << QStringList{"Die Anzahl der Antworten ist keine Zahl:, y"};
    QTest::newRow("empty count") << QByteArray("Q;C;;1;a\n") << "UTF-8" << KVException::CsvColumnsInvalid << ""
                                 << qint64(1) << QStringList{"Die Anzahl der Antworten ist keine Zahl: "};
    // There is no special treatment of headings. With four columns the line is read as a
    // multiple-choice card, and the word Right where a number is due refuses the file. A heading
    // of two columns becomes a card.
    QTest::newRow("header of four columns") << QByteArray("Question;Crib;Right;Wrong\n") << "UTF-8"
                                            << KVException::CsvColumnsInvalid << "" << qint64(1)
                                            << QStringList{"Die Anzahl der Antworten ist keine Zahl: Right"};
    QTest::newRow("count above the limit")
        << QByteArray("q;a\nQ;C;1;101;a\n") << "UTF-8" << KVException::NoSpecificError
        << "Zeile 2 verlangt 101 Antworten" << qint64(2) << QStringList();
    QTest::newRow("quote left open names its line")
        << QByteArray("q;a\n\"x\ny\";b\nr;\"never closed\ns;t\n") << "UTF-8" << KVException::NoSpecificError
        << "Das Anführungszeichen in Zeile 4 wird nirgends geschlossen." << qint64(2) << QStringList();
    QTest::newRow("not UTF-8") << QByteArray("\xe4;b\n") << "UTF-8" << KVException::NoSpecificError
                               << "nicht im Zeichensatz UTF-8" << qint64(0) << QStringList();
    // Seven bytes: the byte order mark, two whole UTF-16 units and then half of one. The odd byte
    // at the end refuses the file rather than being dropped. The literal is split before a, which
    // is a hex digit.
    QTest::newRow("odd UTF-16") << QByteArray("\xff\xfeq\x00;\x00" "a", 7) << "UTF-16"
                                << KVException::NoSpecificError << "nicht im Zeichensatz UTF-16" << qint64(0)
                                << QStringList();
    QTest::newRow("lone surrogate in UTF-16") << QByteArray("\xff\xfe\x3d\xd8;\x00" "a\x00", 8) << "UTF-16"
                                              << KVException::NoSpecificError << "nicht im Zeichensatz UTF-16"
                                              << qint64(0) << QStringList();
}

// Every refusal leaves the category's lessons and the database as they were.
void TestKVCsvImport::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(KVException::ErrorCode, code);
    QFETCH(QString, detail);
    QFETCH(qint64, line);
    QFETCH(QStringList, messages);
    QFile file(writeFile(bytes));
    KVCsvFileImporter importer(file);
    importer.setEncodingForCSV(encoding);
    Completion complete(importer);
    // Taken before the import and compared afterwards, so that a lesson left behind in memory is
    // noticed even when the database is unchanged.
    const int lessonsBefore = m_pFixture->category().getLessons().size();
    const std::optional<KVException> refusal = importRefusal(importer);
    QVERIFY2(refusal, "the import succeeded");
    QCOMPARE(refusal->getErrorCode(), code);
    QVERIFY2(QString::fromStdString(refusal->what()).contains(detail), refusal->what());
    QCOMPARE(importer.getCurrentLine(), line);
    QCOMPARE(complete.count, 0);
    QCOMPARE(m_pFixture->category().getLessons().size(), lessonsBefore);
    QCOMPARE(storedLessons(), 0);
    QVERIFY(!file.isOpen());
    // The row messages of the failed run come with the next good one.
    QFile::remove(file.fileName());
    // The importer stays tied to the file name it was given. To run the same importer again, a
    // good file is written under a new name and then moved to the old one, which had to be removed
    // first because QFile::rename does not overwrite.
    writeFile("q;a\n");
    QVERIFY(QFile::rename(m_folder.filePath(QStringLiteral("cards%1.csv").arg(m_files)), file.fileName()));
    // Some rows set UTF-16, in which this plain ASCII file would hold no delimiter and be refused.
    // Without the reset the second import could not deliver the messages.
    importer.setEncodingForCSV(QString());
    importer.import(&m_pFixture->category(), QStringLiteral("Danach"));
    QCOMPARE(complete.count, 1);
    QCOMPARE(complete.messages, messages);
}

void TestKVCsvImport::fileChangedWhileReadIsRefused_data()
{
    QTest::addColumn<qint64>("stepBytes");
    QTest::addColumn<qint64>("finalBytes");

    // The file starts at 2 MiB or slightly more, so 1000 bytes is a cut and 8 MiB is growth.
    // Between them the rows cover a file that ends too early and one that does not stop where its
    // size first said.
    QTest::newRow("cut to 1000 bytes") << qint64(0) << qint64(1000);
    QTest::newRow("growing by a mebibyte a read") << qint64(1024 * 1024) << qint64(8 * 1024 * 1024);
}

// Another program still writes the file or cuts it: what was read is not the
// file, and none of its cards is stored.
void TestKVCsvImport::fileChangedWhileReadIsRefused()
{
    QFETCH(qint64, stepBytes);
    QFETCH(qint64, finalBytes);
    QByteArray rows;
    // Rows are added until the size is reached, not a fixed number of them, so that the file is
    // larger than the 1000 bytes it is cut to and smaller than the 8 MiB it grows to, whatever the
    // length of a row.
    for (int index = 0; rows.size() < 2 * 1024 * 1024; ++index)
        rows += QStringLiteral("Frage %1;Antwort %1\n").arg(index).toUtf8();
    QFile file(writeFile(rows));
    // Has to be set up before the import starts, since it changes the file while the importer
    // reads it.
    KVChangingFile changing(file.fileName(), stepBytes, finalBytes);
    if (!changing.isWatching())
        QSKIP("needs root to watch the reads of a file");
    KVCsvFileImporter importer(file);
    Completion complete(importer);
    const std::optional<KVException> refusal = importRefusal(importer);
    QVERIFY2(refusal, "the import succeeded");
    const QString shown = QString::fromStdString(refusal->what());
    // The expected text is built from the same language text the program uses, so a change of
    // wording does not break the test while a missing file name does.
    QVERIFY2(shown.contains(KVLanguageText::ui(KVTextId::FileChangedWhileRead).arg(file.fileName())),
             qPrintable(shown));
    // Makes sure that the file really was changed during the run. Without it the row could pass on
    // a refusal that has another cause.
    QVERIFY(changing.changes() > 0);
    QCOMPARE(complete.count, 0);
    QCOMPARE(storedLessons(), 0);
    QVERIFY(storedCards().isEmpty());
}

// A socket cannot be opened for reading at all: it is named as no regular
// file, not as a file that cannot be read.
void TestKVCsvImport::socketIsRefusedByName()
{
    const KVNonRegularTarget socket(QStringLiteral("socket"), m_folder.filePath(QStringLiteral("karten.csv")));
    QVERIFY(socket.isMade());
    QFile file(socket.path());
    KVCsvFileImporter importer(file);
    const std::optional<KVException> refusal = importRefusal(importer);
    QVERIFY2(refusal, "the import succeeded");
    const QString shown = QString::fromStdString(refusal->what());
    QVERIFY2(shown.contains(KVLanguageText::ui(KVTextId::FileNotRegular).arg(socket.path())), qPrintable(shown));
    QCOMPARE(storedLessons(), 0);
}

// A sparse file: the size alone refuses it.
void TestKVCsvImport::oversizedFileIsRefused()
{
    QFile file(writeFile("q;a\n"));
    // Resizing past the end grows the file without writing data, so the row is quick and needs
    // hardly any disk space. The content begins with a good record, and the size is one byte above
    // the limit, so the boundary itself is tested.
    QVERIFY(file.resize(KVCsvFileImporter::MaximumFileSize + 1));
    KVCsvFileImporter importer(file);
    const std::optional<KVException> refusal = importRefusal(importer);
    QVERIFY2(refusal, "the import succeeded");
    QVERIFY2(QString::fromStdString(refusal->what()).contains(QStringLiteral("größer als 100 MiB")), refusal->what());
    QVERIFY(!file.isOpen());
    QVERIFY(m_pFixture->category().getLessons().isEmpty());
    QCOMPARE(storedLessons(), 0);
}

void TestKVCsvImport::lessonTitleIsUnique()
{
    // The category already has a lesson with the wanted title. The import must still succeed and
    // choose another title; the test asks only that it differs and that both lessons are stored,
    // not what it looks like.
    m_pFixture->addLesson(QStringLiteral("Neu"));
    QFile file(writeFile("q;a\n"));
    KVCsvFileImporter importer(file);
    Completion complete(importer);
    importer.import(&m_pFixture->category(), QStringLiteral("Neu"));
    const auto* lesson = complete.lesson;
    QVERIFY(lesson->getTitle() != QStringLiteral("Neu"));
    QCOMPARE(storedLessons(), 2);
}

// A card the database refuses undoes the lesson and the cards before it.
void TestKVCsvImport::failedStoreLeavesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("refusedCard");
    // The cards get the order ids 0 to 3 and the one with 2 is refused. Two cards and the lesson
    // have been written by then and must be taken back; the multiple-choice card after it must not
    // be written at all.
    QTest::newRow("in the first batch") << QByteArray("q0;a\nq1;a\nq2;a\nQ;C;1;1;r;w\n") << 2;
    QByteArray rows;
    // Rows 9, 19, 29 and so on are multiple-choice, 18 of 180, so that option rows exist by the
    // time card 160 is refused. That card lies far enough into the file for earlier batches to be
    // written already.
    for (int row = 0; row < 180; ++row)
        rows += row % 10 == 9 ? "Q;C;1;1;r;w\n" : "q" + QByteArray::number(row) + ";a\n";
    QTest::newRow("in a later batch") << rows << 160;
}

void TestKVCsvImport::failedStoreLeavesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(int, refusedCard);
    // RAISE(ABORT) undoes the one INSERT and reports an error, but it leaves the transaction open
    // with everything written before. The empty tables checked below are therefore the work of the
    // importer's rollback, not of the trigger.
    QVERIFY(m_pFixture->database().execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KVFileCard WHEN NEW.orderID = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
            .arg(refusedCard)));
    QFile file(writeFile(content));
    KVCsvFileImporter importer(file);
    // The option columns here are r and w, one per option. With explanations on, w would be read
    // as the explanation of r.
    importer.setExplanationIsAttached(false);
    Completion complete(importer);
    const std::optional<KVException> refusal = importRefusal(importer);
    QVERIFY2(refusal, "the import succeeded");
    QCOMPARE(refusal->getErrorCode(), KVException::DatabaseUpdateFailed);
    QCOMPARE(complete.count, 0);
    QVERIFY(m_pFixture->category().getLessons().isEmpty());
    QCOMPARE(storedLessons(), 0);
    // The tables that hang on a card are counted one by one, as option or learning rows left
    // without their card would not show in the number of lessons.
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), 0);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCardMC")).toInt(), 0);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFilecardLearningMethod")).toInt(),
             0);
}

// However many rows a file has, the import writes them in its one
// transaction without a savepoint for each batch of cards.
void TestKVCsvImport::batchesJoinTheImportsTransaction()
{
    QList<int> savepoints;
    // Two sizes are needed because the test compares counts: 3 rows are a small import and 400
    // need many more writes. The number of savepoints may be anything as long as it does not grow
    // with the rows.
    for (int rows : {3, 400}) {
        QByteArray content;
        for (int row = 0; row < rows; ++row)
            content += "q" + QByteArray::number(row) + ";a\n";
        QFile file(writeFile(content));
        KVCsvFileImporter importer(file);
        // Made inside the loop, so it counts the statements of this one import. The filter
        // compares the first nine characters without regard to case.
        const KVStatementCount count(m_pFixture->database().connection(),
                                     [](const char* sql) { return qstrnicmp(sql, "SAVEPOINT", 9) == 0; });
        QVERIFY(importer.import(&m_pFixture->category(), QStringLiteral("Neu %1").arg(rows)));
        savepoints.append(count.count());
    }
    QCOMPARE(savepoints.last(), savepoints.first());
    // 3 and 400 cards make 403. This makes sure that the equal counts above come from two complete
    // imports.
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), 403);
}

// Sides of one import share the HTML around them; another font gets its own.
void TestKVCsvImport::sideHtmlFollowsEachFont()
{
    QFont sans(QStringLiteral("Sans"));
    sans.setPointSizeF(12);
    // The family name holds what could break a prepared frame: "%1", which a later arg call would
    // take for a placeholder, and angle brackets, which must be escaped inside the style
    // attribute.
    QFont odd(QStringLiteral("Odd%1<Font>"));
    odd.setPointSizeF(10.5);
    const QString first = KVCsvFileImporter::fromPlainToHtml(QStringLiteral("eins"), sans);
    const QString other = KVCsvFileImporter::fromPlainToHtml(QStringLiteral("zwei %1"), odd);
    // The first font is used again after another one, so a frame kept from the second font and
    // used for the first would show up as a difference.
    const QString again = KVCsvFileImporter::fromPlainToHtml(QStringLiteral("eins"), sans);
    QCOMPARE(again, first);
    QVERIFY2(first.contains(QStringLiteral("font-family:'Sans'; font-size:12pt;")), qPrintable(first));
    QVERIFY2(other.contains(QStringLiteral("font-family:'Odd%1&lt;Font&gt;'; font-size:10.5pt;")), qPrintable(other));
    QVERIFY2(other.contains(QStringLiteral(">zwei&#x20;&#x25;1<")), qPrintable(other));
    // The text must go in at one place only. With a "%1" in the font name, a careless fill would
    // put it into the style as well.
    QCOMPARE(other.count(QStringLiteral("zwei")), 1);
    // Exchanging font name, size and text turns one HTML into the other character by character.
    // Nothing else in the frame may depend on the font.
    QCOMPARE(QString(other).replace(QStringLiteral("Odd%1&lt;Font&gt;"), QStringLiteral("Sans"))
                 .replace(QStringLiteral("10.5pt"), QStringLiteral("12pt"))
                 .replace(QStringLiteral("zwei&#x20;&#x25;1"), QStringLiteral("eins")),
             first);
}

namespace {

// Cells the document reads back as they stand and cells it reads otherwise.
QList<QPair<const char*, QString>> trickyCells()
{
    // The names become row names of one test, and the other computes its expected counts from the
    // size of this list, so a cell can be added here without touching either. Null and empty stand
    // apart because the stored plain text must not be null for either. Literals are split where a
    // letter b would be read into the hex escape before it.
    return {{"empty", QString("")},
            {"null", QString()},
            {"letters and blanks", QStringLiteral("Frage 1 mit Zitat")},
            {"markup", QStringLiteral("<b>fett</b> &amp; &#x41; <br/>")},
            {"quotes and percent", QStringLiteral("\"say\" 'it' %1 %")},
            {"line feed inside", QStringLiteral("l1\nl2")},
            {"line feed first", QStringLiteral("\nl2")},
            {"line feed last", QStringLiteral("l1\n")},
            {"two line feeds", QStringLiteral("l1\n\nl2")},
            {"only a line feed", QStringLiteral("\n")},
            {"CR LF", QStringLiteral("l1\r\nl2")},
            {"lone CR", QStringLiteral("l1\rl2")},
            {"tab", QStringLiteral("a\tb")},
            {"blanks around and doubled", QStringLiteral("  a  b  ")},
            {"no-break space", QString::fromUtf8("a\xc2\xa0" "b")},
            {"umlauts and euro", QString::fromUtf8("gr\xc3\xbcn \xe2\x82\xac")},
            {"surrogate pair", QString::fromUtf8("\xf0\x9f\x98\x80 x")},
            {"line separator", QString::fromUtf8("a\xe2\x80\xa8" "b")},
            {"paragraph separator", QString::fromUtf8("a\xe2\x80\xa9" "b")},
            {"zero-width space", QString::fromUtf8("a\xe2\x80\x8b" "b")},
            {"control character", QStringLiteral("a\x01" "b")},
            {"object replacement", QString::fromUtf8("a\xef\xbf\xbc" "b")},
            {"long with a line feed", QString(160, QLatin1Char('x')) + QStringLiteral("\ny")}};
}

// The cell as a quoted CSV column.
QByteArray quoted(const QString& cell)
{
    // Inner quotes are doubled and the whole is wrapped in quotes, so say "hi" becomes "say
    // ""hi""" and a null cell becomes "". That keeps delimiters and line ends of the cell inside
    // its column.
    return '"' + cell.toUtf8().replace('"', "\"\"") + '"';
}

// A seeded mix of the characters above, in cells of up to a dozen.
QString randomCell(QRandomGenerator& random)
{
    static const QString Palette = QString::fromUtf8("aZ09 <>&\"';%#\n\r\t\xc2\xa0\xc3\xa4\xe2\x82\xac\xe2\x80\xa8"
                                                     "\xe2\x80\x8b\x01\xef\xbf\xbc\xf0\x9f\x98\x80");
    QString cell;
    // Gives a target of 0 to 12 UTF-16 units. A surrogate pair adds two at once, so a cell that
    // stands at 11 of 12 can end with 13.
    const int length = random.bounded(13);
    while (cell.size() < length) {
        const int at = random.bounded(Palette.size());
        // A surrogate pair goes whole.
        const int start = Palette.at(at).isLowSurrogate() ? at - 1 : at;
        cell += Palette.mid(start, Palette.at(start).isHighSurrogate() ? 2 : 1);
    }
    return cell;
}

// A stored plain text beside the one the document reads from its side.
void comparePlainText(const QVariant& stored, const QString& html, bool oneLine)
{
    // Qt's own reading of the HTML is the yardstick, worked out anew here rather than taken from
    // the program's conversion.
    const QString document = QTextDocumentFragment::fromHtml(html).toPlainText();
    // Options keep a single line cut at ShortTextLength, while the sides of a card keep the whole
    // text. The caller says which of the two applies to the column.
    const QString expected = oneLine ? KVPlainText::oneLine(document, KVPlainText::ShortTextLength) : document;
    // Needs its own check, as a NULL from the database turns into a null QString, which compares
    // equal to an empty one. A failed check leaves this helper only, so callers have to ask
    // currentTestFailed() before they go on.
    QVERIFY2(!stored.isNull(), qPrintable(html));
    QCOMPARE(stored.toString(), expected);
}

}

// The plain text kept beside a side is the document's reading of the
// side's HTML, also where the cell's own text is taken for it.
void TestKVCsvImport::plainTextOfACellIsTheDocuments_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("family");
    for (const auto& cell : trickyCells())
        QTest::newRow(cell.first) << cell.second << QStringLiteral("Sans");
    // The family stands in the style attribute of the HTML. Markup and quotes in it must not leak
    // into the plain text of the cell.
    QTest::newRow("font family with markup") << QStringLiteral("plain") << QStringLiteral("Odd<b>\"Font\"");
    // A reading that ends a tag at the first closing bracket would stop inside the attribute here
    // and take the rest of the style for text.
    QTest::newRow("font family with a closing bracket") << QStringLiteral("plain") << QStringLiteral("a>b");
}

void TestKVCsvImport::plainTextOfACellIsTheDocuments()
{
    QFETCH(QString, cell);
    QFETCH(QString, family);
    QFont font(family);
    font.setPointSizeF(12);
    const QString html = KVCsvFileImporter::fromPlainToHtml(cell, font);
    // This conversion is given the cell beside its HTML and may use the cell directly where that
    // is right. The two comparisons below hold it to what the document reads and to what the
    // program's conversion from HTML alone gives.
    const QString plain = KVPlainText::fromPlainFragment(cell, html);
    QCOMPARE(plain, QTextDocumentFragment::fromHtml(html).toPlainText());
    QCOMPARE(plain, KVPlainText::fromHtml(html));
    QVERIFY(!plain.isNull());
}

// Every plain column of every stored card and option, for cells of every
// kind and a seeded mix of them, with explanations and without.
void TestKVCsvImport::storedPlainTextsAreThoseOfTheSides_data()
{
    QTest::addColumn<bool>("explanations");
    QTest::newRow("explanations") << true;
    QTest::newRow("no explanations") << false;
}

void TestKVCsvImport::storedPlainTextsAreThoseOfTheSides()
{
    QFETCH(bool, explanations);
    QByteArray bytes;
    // Each cell goes into three records: as question and crib, as answer, and as question, crib,
    // option text and explanation of a multiple-choice card. That brings every cell into each kind
    // of column. The fixed letters and numbers keep the records from being blank where the cell is
    // empty.
    for (const auto& cell : trickyCells()) {
        bytes += quoted(cell.second) + ";a;" + quoted(cell.second) + "\n";
        bytes += "q;" + quoted(cell.second) + "\n";
        bytes += quoted(cell.second) + ';' + quoted(cell.second) + ";1;1;" + quoted(cell.second) + ';'
                 + quoted(cell.second) + ";w;" + quoted(cell.second) + "\n";
    }
    // A fixed seed gives the same cells on each run, so a failure can be repeated.
    QRandomGenerator random(20261225);
    for (int record = 0; record < 300; ++record) {
        // Never a blank record, which makes no card.
        QByteArrayList columns{quoted(randomCell(random) + QLatin1Char('q')), quoted(randomCell(random))};
        // The random records take turns: two columns, three with a crib, then multiple-choice. Of
        // 300 records, 100 are of the last kind.
        if (record % 3 == 2) {
            columns << "1" << "1";
            // Four columns serve both rows of the test. With explanations they are two options of
            // two columns each; without, the first two are the options and the rest is dropped.
            // Two options per card are stored either way.
            for (int option = 0; option < 4; ++option)
                columns << quoted(randomCell(random));
        } else if (record % 3 == 1) {
            columns << quoted(randomCell(random));
        }
        bytes += columns.join(';') + "\r\n";
    }
    QFile file(writeFile(bytes));
    KVCsvFileImporter importer(file);
    importer.setEncodingForCSV(QStringLiteral("UTF-8"));
    importer.setExplanationIsAttached(explanations);
    QVERIFY(importer.import(&m_pFixture->category(), QStringLiteral("Neu")));

    QSqlQuery cards(m_pFixture->database().connection());
    QVERIFY(cards.exec(QStringLiteral("SELECT question, plain_question, answer, plain_answer, crib, plain_crib "
                                      "FROM KVFileCard")));
    int stored = 0;
    while (cards.next()) {
        // The query lists each side's HTML directly before its plain text, so the columns are
        // taken in pairs: 0 and 1, 2 and 3, 4 and 5. A column added to the SELECT has to keep this
        // order.
        for (int side = 0; side < 6; side += 2)
            comparePlainText(cards.value(side + 1), cards.value(side).toString(), false);
        if (QTest::currentTestFailed())
            return;
        ++stored;
    }
    // With 23 tricky cells this is 3 * 23 + 300 = 369 cards. It shows that no record was dropped
    // or split at a line end inside a quoted cell.
    QCOMPARE(stored, 3 * trickyCells().size() + 300);
    QSqlQuery options(m_pFixture->database().connection());
    QVERIFY(options.exec(
        QStringLiteral("SELECT answer, plain_answer, explanation, plain_explanation FROM KVFileCardMC")));
    int optionRows = 0;
    while (options.next()) {
        comparePlainText(options.value(1), options.value(0).toString(), true);
        comparePlainText(options.value(3), options.value(2).toString(), true);
        if (QTest::currentTestFailed())
            return;
        ++optionRows;
    }
    // One of the three records per cell and a third of the random ones are multiple-choice, with
    // two options each: 2 * (23 + 100) = 246.
    QCOMPARE(optionRows, 2 * (trickyCells().size() + 100));
}

namespace {

// The rows of a table for one card, in id order, without their own id, the
// card key and the time they were made.
QStringList rowsOfCard(QSqlDatabase database, const QString& table, int cardId, QList<qint64>& times)
{
    QSqlQuery query(database);
    // All columns are read and compared by name, so a column added to the table later is covered
    // without a change here. The result is ordered by id, which makes rows of different cards
    // comparable one to one.
    query.exec(QStringLiteral("SELECT * FROM %1 WHERE fk_filecard = %2 ORDER BY id").arg(table).arg(cardId));
    QStringList rows;
    while (query.next()) {
        QStringList row;
        for (int column = 0; column < query.record().count(); ++column) {
            const QString name = query.record().fieldName(column);
            // Times differ from card to card and would spoil the comparison, so they are left out
            // of the text and appended to the caller's list for a check of their own. The list is
            // not cleared here. NULL is written as a word to keep it apart from an empty text.
            if (name == QLatin1String("object_changed_timestamp"))
                times.append(query.value(column).toLongLong());
            else if (name != QLatin1String("id") && name != QLatin1String("fk_filecard"))
                row.append(query.value(column).isNull() ? QStringLiteral("NULL") : query.value(column).toString());
        }
        rows.append(row.join(QLatin1Char('|')));
    }
    return rows;
}

}

// An imported card starts with the states and statistics that the store of
// a new card writes, card after card in the order of their ids.
void TestKVCsvImport::statesAreThoseOfANewCard()
{
    KVLesson* other = m_pFixture->addLesson(QStringLiteral("Other"));
    // The yardstick: one card stored singly by storeFilecard. What that store writes is read back
    // below and must be found again for each imported card.
    std::unique_ptr<KVFileCard> single(other->createFileCard(QString(), QStringLiteral("q"), QStringLiteral("a"),
                                                             QStringLiteral("c"), -1));
    QVERIFY(KVDAOService::getDatabase()->storeFilecard(single.get(), other->getID()));
    // The unique_ptr deletes the card at the end of the test, so the lesson's list must not keep a
    // pointer to it.
    other->getFileCards().remove(single.get());
    QFile file(writeFile("q1;a1\nq2;a2;c2\nQ;C;1;1;r;er;w;ew\n"));
    KVCsvFileImporter importer(file);
    // Taken directly before and after the import. The time stored with a new state must lie
    // between the two, both ends included.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(importer.import(&m_pFixture->category(), QStringLiteral("Neu")));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QSqlDatabase database = m_pFixture->database().connection();
    QList<qint64> times;
    const QStringList states = rowsOfCard(database, QStringLiteral("KVFilecardLearningMethod"), single->getID(), times);
    const QStringList statistics = rowsOfCard(database, QStringLiteral("KVFilecardStatistics"), single->getID(), times);
    // With a single state per card the comparison would say little about order and completeness,
    // so more than one is required.
    QVERIFY(states.size() > 1);
    QCOMPARE(statistics.size(), 1);
    QSqlQuery imported(database);
    QVERIFY(imported.exec(QStringLiteral("SELECT id FROM KVFileCard WHERE id <> %1 ORDER BY id").arg(single->getID())));
    int cards = 0;
    // The two calls above also collected the times of the card stored singly, which was made
    // before the import and would fall outside its span.
    times.clear();
    while (imported.next()) {
        const int id = imported.value(0).toInt();
        QCOMPARE(rowsOfCard(database, QStringLiteral("KVFilecardLearningMethod"), id, times), states);
        QCOMPARE(rowsOfCard(database, QStringLiteral("KVFilecardStatistics"), id, times), statistics);
        ++cards;
    }
    QCOMPARE(cards, 3);
    // Each card added its state times first and then one time from its statistics. With 4 states,
    // for example, the indexes 0 to 3 are states and 4 is the statistics row, 5 to 8 are the
    // states of the next card, and so on.
    for (int index = 0; index < times.size(); ++index) {
        // A new card's states carry the time they were made; its statistics none.
        if (index % (states.size() + 1) < states.size())
            QVERIFY(times.at(index) >= before && times.at(index) <= after);
        else
            QCOMPARE(times.at(index), qint64(0));
    }
    // Joins each state with the one of the next id and counts the pairs in which the later state
    // belongs to an earlier card. Zero means that the states were written card after card.
    const QString statesInOrder = QStringLiteral("SELECT COUNT(*) FROM KVFilecardLearningMethod a "
                                                 "JOIN KVFilecardLearningMethod b ON b.id = a.id + 1 "
                                                 "WHERE b.fk_filecard < a.fk_filecard");
    QCOMPARE(m_pFixture->database().scalar(statesInOrder).toInt(), 0);
}

// A database that cannot grow answers as a full disk does: the message says
// so and names the folder to free space in.
void TestKVCsvImport::fullDatabaseNamesItsFolder()
{
    QByteArray content;
    // Roughly 600 bytes of text per card and 400 cards, some 240 KB before any HTML, which is far
    // more than the free space inside the pages the database already has.
    for (int row = 0; row < 400; ++row)
        content += "question " + QByteArray::number(row) + QByteArray(300, 'q') + ";answer " + QByteArray(300, 'a') + "\n";
    QFile file(writeFile(content));
    const int pages = m_pFixture->database().scalar(QStringLiteral("PRAGMA page_count")).toInt();
    // SQLite refuses to grow the file beyond this number of pages. With the limit set to the
    // present size, the next page needed gives the same error as a full disk.
    m_pFixture->database().scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    KVCsvFileImporter importer(file);
    importer.setExplanationIsAttached(false);
    Completion complete(importer);
    const std::optional<KVException> refusal = importRefusal(importer);
    // Lifted before the checks, since a failing check leaves the function at once and the
    // connection would keep the limit.
    m_pFixture->database().scalar(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    const QString message = refusal ? QString::fromStdString(refusal->what()) : QString();
    QVERIFY2(message.contains(KVDiskFull::message(m_pFixture->database().folder())), qPrintable(message));
    // Running out of space part way must leave as little behind as any other refusal: no report
    // and no lesson.
    QCOMPARE(complete.count, 0);
    QCOMPARE(storedLessons(), 0);
}

namespace {

// Finds a widget below the view by its type and object name. A missing one ends the program with
// the name in the message, so callers need no null check. Renaming a widget in a form means
// renaming it in the tests too.
template <typename Widget>
Widget* child(QWidget& view, const char* name)
{
    auto* widget = view.findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// The texts of a result dialog as the user sees them.
struct ResultSeen
{
    QString title;
    QString text;
    QStringList details;
};

// Returns a function for the presenter to run on the dialog while it is up. It holds a reference,
// so the ResultSeen must live until then, and it appends to the details, so each dialog needs a
// fresh one.
KVScriptedDialogPresenter::Preparation readResult(ResultSeen& seen)
{
    return [&seen](QDialog& dialog) {
        seen.title = child<QLabel>(dialog, "title")->text();
        seen.text = child<QLabel>(dialog, "labelText")->text();
        auto* list = child<QListWidget>(dialog, "listWidgetDetails");
        for (int row = 0; row < list->count(); ++row)
            seen.details.append(list->item(row)->text());
    };
}

}

void TestKVCsvImport::firstUseDefaults()
{
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    QCOMPARE(child<QComboBox>(view, "comboBoxEncoding")->currentText(), QStringLiteral("UTF-8"));
    auto* sizes = child<QComboBox>(view, "comboBoxFontSize");
    // The sizes on offer depend on the font. Where 12 is missing, findText gives -1 and the first
    // size is expected; where 12 is itself the first, both branches name the same entry.
    const bool twelveLater = sizes->findText(QStringLiteral("12")) > 0;
    QCOMPARE(sizes->currentText(), twelveLater ? QStringLiteral("12") : sizes->itemText(0));
    QCOMPARE(child<QFontComboBox>(view, "fontComboBox")->currentIndex(), 0);
    QVERIFY(child<QRadioButton>(view, "radioButtonSemikolon")->isChecked());
    // The field for a custom delimiter shows a semicolon but stays disabled until its radio button
    // is chosen.
    QCOMPARE(child<QLineEdit>(view, "lineEditCustomDelimiter")->text(), QStringLiteral(";"));
    QVERIFY(!child<QLineEdit>(view, "lineEditCustomDelimiter")->isEnabled());
    QCOMPARE(child<QComboBox>(view, "comboBoxYesNo")->currentText(), QStringLiteral("Ja"));
    QCOMPARE(child<QLabel>(view, "labelCurrentCat")->text(), QStringLiteral("\"Sprachen\""));
    QCOMPARE(child<QTabWidget>(view, "tabWidgetImportOptions")->tabText(0), QStringLiteral("   Importoptionen   "));
    QCOMPARE(view.windowTitle(), QStringLiteral("Lektion aus CSV-Datei importieren"));
}

// Pictures of both tabs as the window opens, for the developer to look at:
// under Xvfb, where a shown window takes its real size.
void TestKVCsvImport::viewScreenshots()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("the offscreen platform does not size shown windows");
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    // Nothing is checked beyond the window appearing. The second picture is taken after switching
    // to the tab with index 1, the expert options.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    KVScreenshot::save(view, QStringLiteral("csv-view-import-options"));
    child<QTabWidget>(view, "tabWidgetImportOptions")->setCurrentIndex(1);
    KVScreenshot::save(view, QStringLiteral("csv-view-expert-options"));
}

// Anna's custom delimiter is hers alone.
void TestKVCsvImport::optionsAreKeptPerUser()
{
    {
        // The view lives in a block of its own because its options are looked up in the registry
        // after it has been destroyed. The radio button is clicked rather than set, as a user
        // would do it, and that is what enables the field.
        KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
        QTest::mouseClick(child<QRadioButton>(view, "radioButtonCustomDelimiter"), Qt::LeftButton);
        auto* field = child<QLineEdit>(view, "lineEditCustomDelimiter");
        QVERIFY(field->isEnabled());
        field->clear();
        QTest::keyClicks(field, QStringLiteral("|"));
        child<QComboBox>(view, "comboBoxEncoding")->setCurrentIndex(2);
    }
    // The choice of delimiter is stored as a number, 4 for the custom one and 2 for the tabulator
    // in cancelStillStoresTheOptions. The encoding is stored as the place in its list, so
    // reordering that list would change what stored profiles mean: 2 comes back as ISO 8859-1
    // below.
    QCOMPARE(storedOption("profile-anna", "csvi_delimiterselection").toString(), QStringLiteral("4"));
    QCOMPARE(storedOption("profile-anna", "csvi_customdelimiter").toString(), QStringLiteral("|"));
    QCOMPARE(storedOption("profile-anna", "csvi_encoding").toString(), QStringLiteral("2"));
    signIn(QStringLiteral("bert"));
    {
        // Bert has stored nothing yet and must see the defaults. His view is closed before anna
        // signs in again, so whatever it writes on closing must land in his profile and leave her
        // pipe character alone.
        KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
        QVERIFY(child<QRadioButton>(view, "radioButtonSemikolon")->isChecked());
        QCOMPARE(child<QComboBox>(view, "comboBoxEncoding")->currentIndex(), 0);
    }
    signIn(QStringLiteral("anna"));
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    QVERIFY(child<QRadioButton>(view, "radioButtonCustomDelimiter")->isChecked());
    QVERIFY(child<QLineEdit>(view, "lineEditCustomDelimiter")->isEnabled());
    QCOMPARE(child<QLineEdit>(view, "lineEditCustomDelimiter")->text(), QStringLiteral("|"));
    QCOMPARE(child<QComboBox>(view, "comboBoxEncoding")->currentText(), QStringLiteral("ISO 8859-1"));
}

void TestKVCsvImport::unknownDelimiterSelectionKeepsSemicolon_data()
{
    QTest::addColumn<QString>("stored");
    // The four buttons are stored as 1 to 4. The rows try the number below, the number above and a
    // text that is no number; each must fall back to the semicolon instead of leaving no button
    // chosen.
    QTest::newRow("none") << "0";
    QTest::newRow("beyond the four") << "5";
    QTest::newRow("not a number") << "Komma";
}

void TestKVCsvImport::unknownDelimiterSelectionKeepsSemicolon()
{
    QFETCH(QString, stored);
    // Written before the view is built, as the view reads the options when it is constructed.
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->writeToSystemRegistry(
        QStringLiteral("Users/profile-anna/csvi_delimiterselection"), stored);
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    QVERIFY(child<QRadioButton>(view, "radioButtonSemikolon")->isChecked());
}

// The profile lookup throws for such a user; the view must neither end the
// program nor write options under a wrong key.
void TestKVCsvImport::userWithoutProfileGroupGetsDefaults()
{
    signIn(QStringLiteral("carla"));
    {
        KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
        QVERIFY(child<QRadioButton>(view, "radioButtonSemikolon")->isChecked());
        QCOMPARE(child<QComboBox>(view, "comboBoxEncoding")->currentIndex(), 0);
        // Changes an option, so that there is something to store when the view closes.
        QTest::mouseClick(child<QRadioButton>(view, "radioButtonComma"), Qt::LeftButton);
    }
    auto* settings = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    // Looks for the option at the top of the registry, where a key made without a profile would
    // end up. The next checks rule out a new group below Users and a write into anna's profile.
    QVERIFY(!settings->readFromSystemRegistry(QStringLiteral("csvi_delimiterselection"), QVariant()).isValid());
    QCOMPARE(settings->childGroupsOf(QStringLiteral("Users")),
             QStringList({QStringLiteral("profile-anna"), QStringLiteral("profile-bert")}));
    QVERIFY(!storedOption("profile-anna", "csvi_delimiterselection").isValid());
}

void TestKVCsvImport::cancelStillStoresTheOptions()
{
    KVScriptedDialogPresenter presenter;
    // Made on the heap so that it can be destroyed before the registry is read, while its result
    // is looked at first. Cancelling discards the import, not the choices made in the window.
    auto* view = new KVOrvendahlCSVImportView(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    QTest::mouseClick(child<QRadioButton>(*view, "radioButtonTabstop"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*view, "pushButtonCancel"), Qt::LeftButton);
    QCOMPARE(view->result(), int(QDialog::Rejected));
    delete view;
    QCOMPARE(storedOption("profile-anna", "csvi_delimiterselection").toString(), QStringLiteral("2"));
}

void TestKVCsvImport::fontIsKeptByItsName_data()
{
    QTest::addColumn<QString>("indexOf");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("shown");
    // indexOf names the font whose place in the list goes into the old option csvi_font, family is
    // the name stored beside it, if any, and shown is the font the view must come up with. A
    // stored name wins over the place.
    QTest::newRow("an old profile's place, read once") << "MathJax_Main" << "" << "MathJax_Main";
    QTest::newRow("the name, where fonts came since the place was kept")
        << "DejaVu Serif" << "MathJax_Main" << "MathJax_Main";
    QTest::newRow("a family no longer installed: the default font") << "MathJax_Main" << "Entfernt [2019]" << "";
}

// A profile keeps the family's name; the place in the font list names
// another family once a font package comes or goes.
void TestKVCsvImport::fontIsKeptByItsName()
{
    QFETCH(QString, indexOf);
    QFETCH(QString, family);
    QFETCH(QString, shown);
    // The place of a font depends on what is installed, so a first view is opened just to look it
    // up. A missing test font gives -1 and stops the row at the check below.
    int index = -1;
    {
        KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
        index = child<QFontComboBox>(view, "fontComboBox")->findText(indexOf);
    }
    QVERIFY(index > 0);
    auto* settings = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    // The first view stored a family of its own when it closed. It has to go, or the row for an
    // old profile would find a name and never fall back to the place.
    settings->removeKey(QStringLiteral("Users/profile-anna/csvi_fontfamily"));
    settings->writeToSystemRegistry(QStringLiteral("Users/profile-anna/csvi_font"), QString::number(index));
    if (!family.isEmpty())
        settings->writeToSystemRegistry(QStringLiteral("Users/profile-anna/csvi_fontfamily"), family);
    // The system's general font may carry an alias as its name. QFontInfo gives the family that is
    // really used, which is what the combo box can show.
    const QString expected
        = shown.isEmpty() ? QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family() : shown;
    {
        KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
        QCOMPARE(child<QFontComboBox>(view, "fontComboBox")->currentFont().family(), expected);
        QCOMPARE(child<QFontComboBox>(view, "fontComboBox")->currentText(), expected);
    }
    // On closing, the view stores the family it showed. An old profile is thereby moved from place
    // to name, and a font that is gone is replaced by the default.
    QCOMPARE(storedOption("profile-anna", "csvi_fontfamily").toString(), expected);
}

void TestKVCsvImport::emptiedLessonNameComesBack_data()
{
    QTest::addColumn<QString>("defaultName");
    QTest::newRow("a base name") << "Vokabeln";
    QTest::newRow("a name beginning with a dot has none") << "";
}

void TestKVCsvImport::emptiedLessonNameComesBack()
{
    QFETCH(QString, defaultName);
    KVOrvendahlCSVImportView view(m_pFixture->category(), defaultName, QString());
    auto* field = child<QLineEdit>(view, "lineEditLessonName");
    QCOMPARE(field->text(), defaultName);
    field->selectAll();
    // Deleting the whole text puts the default name back at once. Where that name is empty the
    // field simply stays empty, and typing must still work.
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), defaultName);
    // The text put back may leave the cursor anywhere, so it is set to the end before typing. The
    // check then expects the typed characters after the name.
    field->setCursorPosition(field->text().size());
    QTest::keyClicks(field, QStringLiteral(" 2"));
    QCOMPARE(field->text(), defaultName + QStringLiteral(" 2"));
}

void TestKVCsvImport::missingCustomDelimiterImportsNothing()
{
    KVScriptedDialogPresenter presenter;
    presenter.answer(QStringLiteral("yes"));
    // With the path given to the constructor the view has its file already, so the click on the
    // import button asks for none and the import runs within the click.
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), writeFile("q|a\n"));
    QTest::mouseClick(child<QRadioButton>(view, "radioButtonCustomDelimiter"), Qt::LeftButton);
    child<QLineEdit>(view, "lineEditCustomDelimiter")->clear();
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().text, QStringLiteral("Bitte geben Sie ein eigenes Trennzeichen ein."));
    QCOMPARE(storedLessons(), 0);
    // Rejected is also the result of a dialog that has not been finished, so this shows that the
    // view was not accepted, and the second click below proves that it still works.
    QCOMPARE(view.result(), int(QDialog::Rejected));
    QVERIFY(child<QRadioButton>(view, "radioButtonCustomDelimiter")->isChecked());
    // The file stays chosen: with the field filled the import runs.
    QTest::keyClicks(child<QLineEdit>(view, "lineEditCustomDelimiter"), QStringLiteral("|"));
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    QCOMPARE(storedLessons(), 1);
}

void TestKVCsvImport::importOutcome_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lessons");

    QTest::newRow("finished") << QByteArray("q;a\nQ;C;1;1;r;er;w;ew\n") << "KVCSVImportDoneDialog"
                              << "Die Lektion wurde importiert." << 1;
    QTest::newRow("no delimiter") << QByteArray("q,a\n") << "KVInputDialog"
                                  << "Die Datei enthält das gewählte Trennzeichen nicht." << 0;
    QTest::newRow("bad count in line 7") << QByteArray("q;a\n\n\n\n\nr;b\nQ;C;x;1;a\n") << "KVInputDialog"
                                         << "In Zeile 7 ist die Anzahl" << 0;
    QTest::newRow("open quote") << QByteArray("q;\"a\n") << "KVInputDialog"
                                << "<br/>Oskerra-Raduzereri konnte die CSV-Datei nicht importieren." << 0;
}

// The view closes after every outcome; only a finished import reaches the opener,
// and before the result shows.
void TestKVCsvImport::importOutcome()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, dialog);
    QFETCH(QString, text);
    QFETCH(int, lessons);
    KVScriptedDialogPresenter presenter;
    ResultSeen seen;
    // -1 stands for "no dialog yet". The preparation sets it when a dialog comes up, and the
    // handler of the signal below checks for it, which proves that the opener hears of the lesson
    // first.
    int lessonsWhenShown = -1;
    const bool message = dialog == QLatin1String("KVInputDialog");
    // The one answer has to fit the dialog the row expects: a message is answered by the key yes,
    // the result dialog by the name of its button. The labels are read in the preparation, while
    // the dialog still exists.
    presenter.answer(message ? QStringLiteral("yes") : QStringLiteral("pushButtonOk"), [&](QDialog& shown) {
        lessonsWhenShown = storedLessons();
        if (!message)
            readResult(seen)(shown);
    });
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), writeFile(bytes));
    // The underscore keeps the name clear of signals, which Qt defines as a macro.
    int signals_ = 0;
    connect(&view, &KVOrvendahlCSVImportView::signalImportComplete, this, [&](const KVLesson* lesson) {
        ++signals_;
        QCOMPARE(lesson->getTitle(), QStringLiteral("Vokabeln"));
        QCOMPARE(lessonsWhenShown, -1);
    });
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().className, dialog);
    const QString shownText = message ? presenter.presented().first().text : seen.text;
    QVERIFY2(shownText.startsWith(text), qPrintable(shownText));
    QCOMPARE(signals_, lessons);
    QCOMPARE(storedLessons(), lessons);
    // The lesson is in the database, or known to be absent, before the user is told the outcome.
    QCOMPARE(lessonsWhenShown, lessons);
    QCOMPARE(view.result(), int(QDialog::Accepted));
    if (lessons)
        QCOMPARE(seen.title, QStringLiteral("Ergebnis des Imports"));
}

namespace {

// A slice stores one batch, so the bar moves in steps however fast the import is.
const int LongImportRows = 2000;

}

void TestKVCsvImport::longImportShowsProgress_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QStringList>("dialogs");

    // cancelAt is in thousandths of the bar, whose end is 1000: -1 never cancels, 300 cancels when
    // the bar has reached that mark and 0 straight away. A cancelled import shows no further
    // dialog.
    QTest::newRow("runs to the end, then the result") << -1 << LongImportRows
                                                     << QStringList{"KVProgressDialog", "KVCSVImportDoneDialog"};
    QTest::newRow("cancelled midway stores nothing") << 300 << 0 << QStringList{"KVProgressDialog"};
    QTest::newRow("cancelled at once stores nothing") << 0 << 0 << QStringList{"KVProgressDialog"};
}

// The window's events run between the slices of the import; a cancel rolls
// back the cards stored so far and leaves the view open for another try.
void TestKVCsvImport::longImportShowsProgress()
{
    QFETCH(int, cancelAt);
    QFETCH(int, cards);
    QFETCH(QStringList, dialogs);
    QByteArray bytes;
    // Every tenth row, beginning with row 9, is a multiple-choice card with one right and one
    // wrong option, both with explanations: 200 cards and 400 options in 2000 rows. The others are
    // plain cards with a crib.
    for (int row = 0; row < LongImportRows; ++row)
        bytes += row % 10 == 9 ? "Q" + QByteArray::number(row) + ";C;1;1;r;er;w;ew\n"
                               : "q" + QByteArray::number(row) + ";a;c\n";
    const auto storedCardCount = [this]() {
        return m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt();
    };
    // One batch a slice: the bar's steps do not depend on the machine's speed.
    KVProgressDialog::setShowDelay(0);
    // A setting shared by all importers, like the show delay above. Both go back to their defaults
    // directly after the click, before any check could leave the function.
    KVCsvFileImporter::setSliceMilliseconds(0);
    KVProgressPresenter presenter(cancelAt, storedCardCount, QStringLiteral("csv-import-progress"));
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), writeFile(bytes));
    int imported = 0;
    connect(&view, &KVOrvendahlCSVImportView::signalImportComplete, this, [&imported]() { ++imported; });
    // The click returns when the import has ended or been cancelled. Everything in between, the
    // progress dialog included, happens inside this call.
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    KVCsvFileImporter::setSliceMilliseconds(KVCsvFileImporter::defaultSliceMilliseconds());
    QCOMPARE(presenter.presented, dialogs);
    QCOMPARE(storedCardCount(), cards);
    QCOMPARE(storedLessons(), cards ? 1 : 0);
    QCOMPARE(imported, cards ? 1 : 0);
    QCOMPARE(m_pFixture->category().getLessons().size(), cards ? 1 : 0);
    if (cards) {
        // As many different order ids as cards, the lowest 0 and the highest one less than the
        // count: so the numbers run from 0 to 1999 with no gap and no repeat, across all batches.
        QCOMPARE(m_pFixture->database()
                     .scalar(QStringLiteral("SELECT COUNT(DISTINCT orderID) = %1 AND MIN(orderID) = 0 AND "
                                            "MAX(orderID) = %1 - 1 FROM KVFileCard")
                                 .arg(cards))
                     .toInt(),
                 1);
        // Every tenth row is a multiple-choice card with two options.
        QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCardMC")).toInt(),
                 LongImportRows / 10 * 2);
        QCOMPARE(m_pFixture->category().getLessons().first()->getFilecardCount(), cards);
        // The bar must have reached its full 1000 by the end and not have been closed short of it.
        QCOMPARE(presenter.progress.last(), 1000);
        QCOMPARE(view.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCardMC")).toInt(), 0);
        // The file stays chosen and the view open.
        QCOMPARE(view.result(), int(QDialog::Rejected));
    }
    // The bar started low and moved on in steps.
    if (cancelAt != 0) {
        // The bar may pause but never go back. A value between 300 and 999 shows that it really
        // moved through the middle and did not jump from the start to the end. A cancel at 0
        // leaves too few values for this.
        QVERIFY(std::is_sorted(presenter.progress.cbegin(), presenter.progress.cend()));
        QVERIFY(presenter.progress.first() < 300);
        QVERIFY(std::any_of(presenter.progress.cbegin(), presenter.progress.cend(),
                            [](int value) { return value >= 300 && value < 1000; }));
    }
    // Without a card written before the cancel, the empty tables above would say nothing about the
    // rollback.
    if (cancelAt > 0)
        QVERIFY2(presenter.cardsAtCancel > 0, "no card was stored before the cancel");
}

// A timer's store while the import's transaction is open is refused: it
// never joins the import to be rolled back with the import's cancel.
void TestKVCsvImport::otherWritersStayOutOfTheImport()
{
    QByteArray bytes;
    for (int row = 0; row < LongImportRows; ++row)
        bytes += "q" + QByteArray::number(row) + ";a\n";
    const auto storedCardCount = [this]() {
        return m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt();
    };
    KVProgressDialog::setShowDelay(0);
    KVCsvFileImporter::setSliceMilliseconds(0);
    // Cancels at 300 of 1000, so that a store which slipped into the import's transaction would be
    // rolled back and come to light.
    KVProgressPresenter presenter(300, storedCardCount, QStringLiteral("csv-import-progress"));
    const QString key = QStringLiteral("timer_during_import");
    bool reported = false;
    int cardsWhenTheTimerStored = -1;
    // Queues a timer of zero milliseconds while the progress dialog is up. It fires as soon as the
    // import lets events run between two slices, with the transaction open. The lambdas refer to
    // local variables, which live on because the click below does not return until the import is
    // over.
    presenter.whileShown = [&]() {
        QTimer::singleShot(0, [&]() {
            cardsWhenTheTimerStored = storedCardCount();
            reported = KVDAOService::getDatabase()->storeOption(key, QStringLiteral("1"),
                                                                QDateTime::currentDateTimeUtc(), true);
        });
    };
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), writeFile(bytes));
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    KVCsvFileImporter::setSliceMilliseconds(KVCsvFileImporter::defaultSliceMilliseconds());
    QCOMPARE(presenter.presented, QStringList{"KVProgressDialog"});
    QCOMPARE(storedCardCount(), 0);
    // Still -1 if the timer never ran, in which case the checks that follow would test nothing.
    QVERIFY2(cardsWhenTheTimerStored >= 0, "the timer did not fire during the import");
    QString value;
    const bool kept = KVDAOService::getDatabase()->loadOption(key, value);
    // What the store reported must match what is in the database now. A store that claimed success
    // and was then rolled back would give reported without kept.
    QCOMPARE(kept, reported);
    QVERIFY2(!reported, "the timer's store went into the import's transaction");
    // Afterwards the same store goes through.
    QVERIFY(KVDAOService::getDatabase()->storeOption(key, QStringLiteral("2"), QDateTime::currentDateTimeUtc(), true));
    QVERIFY(KVDAOService::getDatabase()->loadOption(key, value));
    QCOMPARE(value, QStringLiteral("2"));
}

QStringList TestKVCsvImport::storedRows() const
{
    QStringList rows;
    QSqlQuery tables(m_pFixture->database().connection());
    // The list of tables comes from the database, so new tables are compared without a change
    // here. SQLite's own tables that have an entry, such as sqlite_sequence for counters, are
    // among them.
    tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (tables.next()) {
        QSqlQuery table(m_pFixture->database().connection());
        // The fixed order makes two calls comparable as lists. It uses the rowid, so each table
        // has to have one. NULL and an empty text look alike in the result.
        table.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(tables.value(0).toString()));
        while (table.next()) {
            QStringList values{tables.value(0).toString()};
            for (int column = 0; column < table.record().count(); ++column)
                values.append(table.value(column).toString());
            rows.append(values.join(QLatin1Char('|')));
        }
    }
    return rows;
}

void TestKVCsvImport::importWritesIntoTheFileItself_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("imported") << "imported";
    QTest::newRow("cancelled midway") << "cancelled";
    QTest::newRow("refused midway") << "refused";
    QTest::newRow("disk full midway") << "disk full";
}

// The import's cards go into the file itself, not into a log beside it that
// would hold every one of them until the commit and so the database twice on
// the disk. A cancel or a failure still gives the file back as it was, and the
// log of routine commits comes back afterwards.
void TestKVCsvImport::importWritesIntoTheFileItself()
{
    QFETCH(QString, ending);
    KVTestDatabase& database = m_pFixture->database();
    std::unique_ptr<KVSmallDiskDatabase> disk;
    // In this row the database lies on a small file system of its own, and its path replaces the
    // usual one in the checks below.
    if (ending == QLatin1String("disk full")) {
        disk = std::make_unique<KVSmallDiskDatabase>(database);
        if (!disk->isMounted())
            QSKIP("a small file system cannot be mounted here");
        // Room for a third of the cards.
        QVERIFY(disk->fill());
        const QString filler = disk->folder() + QStringLiteral("/filler");
        // The disk is filled first and the filler then cut by 1 MiB, so that exactly this much is
        // free. 2000 cards of some 1.5 KB need about 3 MB, so the space runs out after about a
        // third.
        QVERIFY(QFile::resize(filler, QFileInfo(filler).size() - 1024 * 1024));
    }
    const QString path = disk ? disk->path() : database.path();
    // The trigger refuses the card with order id 1500 of 2000, late enough for most of the cards
    // to be written before the failure.
    if (ending == QLatin1String("refused"))
        QVERIFY(database.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KVFileCard WHEN NEW.orderID = %1 "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(LongImportRows * 3 / 4)));
    QByteArray bytes;
    for (int row = 0; row < LongImportRows; ++row)
        bytes += "q" + QByteArray::number(row) + ";a;c\n";
    // Moves everything from the log into the database file and empties the log. Only then does the
    // size of the file stand for the whole content and can be compared with the size after the
    // import.
    database.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 sizeBefore = QFileInfo(path).size();
    const QStringList rowsBefore = storedRows();
    const auto storedCardCount = [&database]() {
        return database.scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt();
    };
    // Has to watch from before the import, as it is asked afterwards for the largest size the
    // journal had.
    const KVJournalPeak journalPeak(database.connection(), path);
    KVProgressDialog::setShowDelay(0);
    KVCsvFileImporter::setSliceMilliseconds(0);
    KVProgressPresenter presenter(ending == QLatin1String("cancelled") ? 500 : -1, storedCardCount,
                                  QStringLiteral("csv-import-progress"));
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), writeFile(bytes));
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    KVCsvFileImporter::setSliceMilliseconds(KVCsvFileImporter::defaultSliceMilliseconds());
    const bool imported = ending == QLatin1String("imported");
    QCOMPARE(storedCardCount(), imported ? LongImportRows : 0);
    // The cards take some 1.5 KB each: the journal held no more than a few of them.
    QVERIFY2(journalPeak.bytes() < 512 * 1024,
             qPrintable(QStringLiteral("journal's peak %1 bytes").arg(journalPeak.bytes())));
    // The import switches away from the write-ahead log while it runs. Whatever the ending, the
    // connection must be back in that mode, with synchronous at 1, which is SQLite's NORMAL, and
    // without a rollback journal left on the disk.
    QCOMPARE(database.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(database.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    if (!imported) {
        // The same checkpoint as before the import, so that both sizes are taken in the same
        // state. Size and rows together show that the pages added by the import were cut off
        // again.
        database.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QCOMPARE(QFileInfo(path).size(), sizeBefore);
        QCOMPARE(storedRows(), rowsBefore);
    }
}

namespace {
// Carries the arguments from killedImportLeavesTheFileAsItWas to childImporter. In an ordinary run
// it is not set and childImporter skips itself.
const char* const ChildImportVariable = "KV_KILLED_CSV_IMPORT";
}

// A process that dies while its import writes into the file leaves the
// file's former pages in the journal beside it: the next opening puts them
// back, and the file is as it was before the import.
void TestKVCsvImport::killedImportLeavesTheFileAsItWas()
{
    QByteArray bytes;
    // 40000 rows keep the child busy long enough to be caught in the middle: at about 1.5 KB a
    // card, the megabyte waited for below is reached after some 700 of them.
    for (int row = 0; row < 20 * LongImportRows; ++row)
        bytes += "q" + QByteArray::number(row) + ";a;c\n";
    KVTestDatabase& database = m_pFixture->database();
    database.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString path = database.path();
    const qint64 sizeBefore = QFileInfo(path).size();
    const QStringList rowsBefore = storedRows();
    // The child's import needs the file to itself to leave the log.
    database.close();
    // The child runs this same program for one test function. Database path, CSV path and category
    // id travel in one text separated by "|", so neither path may hold that character.
    KVKilledChild child(QStringLiteral("childImporter"), ChildImportVariable,
                        QStringList{path, writeFile(bytes), QString::number(m_pFixture->category().getID())}.join('|'));
    QVERIFY(child.waitForStarted());
    // Killed once a megabyte of cards stands in the file itself.
    QVERIFY2(child.waitUntil([&]() { return QFileInfo(path).size() >= sizeBefore + 1024 * 1024; }),
             "the child's import ended before it was killed");
    // Looked at before the kill, while the transaction is open. It proves that the import was
    // caught in the state this test is about.
    QVERIFY2(QFile::exists(path + QStringLiteral("-journal")), "the import did not write with a rollback journal");
    child.kill();
    // Opening the file is what repairs it: SQLite finds the journal the killed process left and
    // copies the former pages back before anything is read.
    database.open();
    QCOMPARE(database.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(database.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    // Done as before the import, so that the size compared next is free of anything still waiting
    // in the log.
    database.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QCOMPARE(QFileInfo(path).size(), sizeBefore);
    QCOMPARE(storedRows(), rowsBefore);
}

// The other half of killedImportLeavesTheFileAsItWas: started as a separate
// process, it imports into the parent's database until it is killed.
void TestKVCsvImport::childImporter()
{
    const QStringList arguments = qEnvironmentVariable(ChildImportVariable).split(QLatin1Char('|'));
    // An unset variable splits into a single part, so an ordinary run of all tests ends here. The
    // three parts are the database, the CSV file and the category id, in the order the parent
    // joined them.
    if (arguments.size() != 3)
        QSKIP("runs only as the child process of killedImportLeavesTheFileAsItWas");
    // init has opened a database for this process as for any other row. It is closed before the
    // shared facade is pointed at the parent's file.
    m_pFixture->database().close();
    KVTestDatabase::facade()->initDatabaseConnectionPrivate(arguments.at(0), QString::fromLatin1(KVTestDatabase::Key));
    // Carries nothing but its id. The lesson is stored under that id in the parent's database, and
    // nothing is checked here because the parent ends the process while import is running.
    KVCategory category;
    category.setID(arguments.at(2).toInt());
    QFile file(arguments.at(1));
    KVCsvFileImporter importer(file);
    importer.import(&category, QStringLiteral("Neu"));
}

void TestKVCsvImport::importStartsASecondAfterTheFileIsChosen()
{
    KVScriptedDialogPresenter presenter;
    KVScriptedFileDialogPresenter files;
    files.answer(writeFile("q;a\n"));
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    // Started before the click, so the time measured includes the file dialog and can only be
    // longer than the wait itself. The lower bound of 1000 ms is therefore safe to check against.
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    QCOMPARE(files.requests().size(), 1);
    QCOMPARE(files.requests().first().filter, QStringLiteral("CSV-Dateien (*.csv *.txt)"));
    // Directly after the click the file is chosen but nothing is stored. A path given to the
    // constructor, as in the other tests, imports within the click.
    QCOMPARE(storedLessons(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(storedLessons(), 1, 5000);
    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(presenter.presented().size(), 1);
}

void TestKVCsvImport::specialFilesAreRefusedUnopened_data()
{
    QTest::addColumn<QString>("target");
    for (const QString& target : KVPipeOrDevice::targets())
        QTest::newRow(qPrintable(target)) << target;
}

// Refused by name when the import starts, before anything opens the file.
void TestKVCsvImport::specialFilesAreRefusedUnopened()
{
    QFETCH(QString, target);
    const KVNonRegularTarget special(target, m_folder.filePath(QStringLiteral("karten.csv")));
    QVERIFY(special.isMade());
    KVScriptedDialogPresenter presenter;
    KVScriptedFileDialogPresenter files;
    // The scripted choice hands over the special file just as a user might pick it. The import
    // then starts after its usual wait, so the message is waited for rather than expected at once.
    files.answer(special.path());
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(presenter.presented().size(), 1, 5000);
    const QString shown = presenter.presented().first().text;
    QVERIFY2(shown.contains(KVLanguageText::ui(KVTextId::FileNotRegular).arg(special.path())), qPrintable(shown));
    QCOMPARE(storedLessons(), 0);
}

void TestKVCsvImport::cancelledFileChoiceChangesNothing()
{
    KVScriptedDialogPresenter presenter;
    KVScriptedFileDialogPresenter files;
    files.answer(QString());
    KVOrvendahlCSVImportView view(m_pFixture->category(), QStringLiteral("Vokabeln"), QString());
    QTest::mouseClick(child<QPushButton>(view, "pushButtonImport"), Qt::LeftButton);
    // Longer than the second an import waits after a file was chosen, so one started by mistake
    // would have shown itself by now.
    QTest::qWait(1200);
    QCOMPARE(files.requests().size(), 1);
    QCOMPARE(presenter.presented().size(), 0);
    QCOMPARE(storedLessons(), 0);
    QCOMPARE(view.result(), int(QDialog::Rejected));
}

void TestKVCsvImport::resultDialogDetails()
{
    KVCSVImportDoneDialog dialog;
    // First without details: the button and the list must both stay hidden. Visibility is asked
    // after show(), because a child of a hidden window is never visible.
    dialog.setContent(QStringLiteral("Ergebnis"), QStringLiteral("Fertig"), QStringList());
    dialog.show();
    auto* button = child<QPushButton>(dialog, "pushButtonShowHideDetails");
    auto* list = child<QListWidget>(dialog, "listWidgetDetails");
    QVERIFY(!button->isVisible());
    QVERIFY(!list->isVisible());
    QCOMPARE(child<QLabel>(dialog, "title")->text(), QStringLiteral("Ergebnis"));
    // Sets new content on the dialog while it is shown. The button must appear with the details,
    // but the list waits for the first click, and each click also changes the button's label.
    dialog.setContent(QStringLiteral("Ergebnis des Imports"),
                      QStringLiteral("Die Lektion wurde importiert.<br/><br/>Hinweise"),
                      {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")});
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Details anzeigen"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(2)->text(), QStringLiteral("drei"));
    QCOMPARE(button->text(), QStringLiteral("Details ausblenden"));
    KVScreenshot::save(dialog, QStringLiteral("csv-result-with-details"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!list->isVisible());
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonOk"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestKVCsvImport::resultDialogDrag()
{
    KVCSVImportDoneDialog dialog;
    dialog.setContent(QStringLiteral("Ergebnis"), QStringLiteral("Fertig"), QStringList());
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Read after the window is exposed, as a window manager may have put it elsewhere than asked.
    // The moves are checked against this point and not against 100, 100.
    const QPoint start = dialog.pos();
    const QPoint grip(20, 20);
    QTest::mousePress(&dialog, Qt::RightButton, Qt::NoModifier, grip);
    // Built by hand so that the held button is stated: no button changes during the move, while
    // the right one is down. Dragging with the right button must leave the dialog where it is.
    QMouseEvent rightMove(QEvent::MouseMove, grip + QPoint(30, 40), dialog.mapToGlobal(grip + QPoint(30, 40)),
                          Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &rightMove);
    QTest::mouseRelease(&dialog, Qt::RightButton, Qt::NoModifier, grip);
    QCOMPARE(dialog.pos(), start);
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, grip);
    // The same move with the left button. The dialog follows the pointer on the screen, so a shift
    // of 30 and 40 in global coordinates moves it by just that.
    QMouseEvent leftMove(QEvent::MouseMove, grip + QPoint(30, 40), dialog.mapToGlobal(grip) + QPoint(30, 40),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &leftMove);
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, grip + QPoint(30, 40));
    QCOMPARE(dialog.pos(), start + QPoint(30, 40));
}

void TestKVCsvImport::dropAreaReportsReadableFiles_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<bool>("withUrls");
    QTest::addColumn<int>("reportedIndex");

    // Only the names are made here. This slot runs once before the rows, and the test itself
    // creates the two files, while gone.csv is never created.
    const QString first = m_folder.filePath(QStringLiteral("drop1.csv"));
    const QString second = m_folder.filePath(QStringLiteral("drop2.csv"));
    // reportedIndex is the place in the dropped list of the path the area must report, or -1 for
    // none. Of several files only the first counts.
    QTest::newRow("two files: the first") << QStringList{first, second} << true << 0;
    QTest::newRow("a folder") << QStringList{m_folder.path()} << true << -1;
    QTest::newRow("a missing file") << QStringList{m_folder.filePath(QStringLiteral("gone.csv"))} << true << -1;
    QTest::newRow("no URLs") << QStringList() << false << -1;
    QTest::newRow("a device") << QStringList{QStringLiteral("/dev/zero")} << true << -1;
}

void TestKVCsvImport::dropAreaReportsReadableFiles()
{
    QFETCH(QStringList, dropped);
    QFETCH(bool, withUrls);
    QFETCH(int, reportedIndex);
    // Creates both files empty for each row. They need to exist and be readable; their content
    // plays no part.
    for (const QString& name : {QStringLiteral("drop1.csv"), QStringLiteral("drop2.csv")}) {
        QFile file(m_folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    KVFileImportDropArea area;
    area.resize(200, 100);
    area.show();
    QSignalSpy reported(&area, &KVFileImportDropArea::signalFileDropped);
    QMimeData data;
    if (withUrls) {
        QList<QUrl> urls;
        for (const QString& path : dropped)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
    } else {
        data.setText(QStringLiteral("Text"));
    }
    QList<const QMimeData*> changed;
    connect(&area, &KVFileImportDropArea::changed, this,
            [&changed](const QMimeData* hovering) { changed << hovering; });
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &enter);
    // The area accepts anything that is dragged in, even a folder or plain text, and shows what
    // hovers by its signal changed. Whether a path is reported is decided at the drop.
    QVERIFY(enter.isAccepted());
    QCOMPARE(changed, QList<const QMimeData*>{&data});
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that the acceptance checked below can only come from the area.
    drop.setAccepted(false);
    QApplication::sendEvent(&area, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(reported.count(), reportedIndex < 0 ? 0 : 1);
    if (reportedIndex >= 0)
        QCOMPARE(reported.first().first().toString(), dropped.at(reportedIndex));
}

namespace {

// Files close to good ones, from which a few edits lead to many different paths: plain cards with
// a crib, multiple-choice with explanations, quoted columns over several lines, and a file with
// commas for the runs that use them.
const QList<QByteArray> Seeds = {
    "Frage;Antwort\r\nFrage 2;Antwort 2;Tipp\r\n",
    "Q;C;2;1;r1;e1;r2;e2;w;ew\nQ2;C2;0;2;w1;;w2;x\n",
    "\"mehr;zeilig\nja\";\"\"\"zitiert\"\"\"\n;;\n\nx;y\n",
    "a,b\nc,d,e\n\"f,g\",h\n",
};
// The characters that matter to the reader, digits, and bytes that are not valid on their own in
// UTF-8. The literal macro keeps the NUL at the end, which a conversion from a C string would cut
// off.
const QByteArray Specials = QByteArrayLiteral(";\",\n\r\t0123456789\xff\xc3\xa4\x00");

// Works on its own copy, so the seeds stay as they are, and makes 1 to 8 edits.
QByteArray mutate(QByteArray bytes, QRandomGenerator& random)
{
    const int edits = 1 + random.bounded(8);
    for (int edit = 0; edit < edits; ++edit) {
        // bounded() needs a range of at least one, so an emptied file is edited at position 0. The
        // edit that overwrites a byte has its own check, as there is none to overwrite then.
        const int at = bytes.isEmpty() ? 0 : random.bounded(bytes.size());
        switch (random.bounded(5)) {
        case 0: bytes.insert(at, Specials.at(random.bounded(Specials.size()))); break;
        case 1: bytes.remove(at, 1 + random.bounded(3)); break;
        case 2: if (!bytes.isEmpty()) bytes[at] = char(random.bounded(256)); break;
        // Copies a piece of 1 to 12 bytes from anywhere in the file, which doubles quotes,
        // delimiters and line ends in place. A start at the very end copies nothing.
        case 3: bytes.insert(at, bytes.mid(random.bounded(bytes.size() + 1), 1 + random.bounded(12))); break;
        // Numbers from -5 to 129, so that a count column can become negative, ordinary or too
        // large: 101 options are already refused.
        default: bytes.insert(at, QByteArray::number(random.bounded(-5, 130))); break;
        }
    }
    return bytes;
}

}

// Whatever the file holds, each run stores a lesson or refuses with a
// message, and a refusal leaves no lesson behind.
void TestKVCsvImport::mutatedFilesAreStoredOrRefused()
{
    // The runs commit thousands of small transactions. Not waiting for the disk at each one keeps
    // the time bearable, and no run depends on surviving a power failure.
    QVERIFY(m_pFixture->database().execute(QStringLiteral("PRAGMA synchronous = OFF")));
    QRandomGenerator random(20261217);
    const QStringList encodings{QString(), QStringLiteral("UTF-8"), QStringLiteral("UTF-16"),
                                QStringLiteral("ISO 8859-1")};
    const QString path = m_folder.filePath(QStringLiteral("fuzz.csv"));
    // This object only carries the path to the importers. The content is written through a
    // separate one, so each importer finds the file closed.
    QFile file(path);
    KVCategory& category = m_pFixture->category();
    int stored = 0;
    int refused = 0;
    for (int run = 0; run < 20000; ++run) {
        const QByteArray bytes = mutate(Seeds.at(random.bounded(Seeds.size())), random);
        // A new file each run: truncating one whose data are not written back
        // yet makes the file system write them out first.
        QFile::remove(path);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        // A new importer for each run, as one that failed keeps its row messages for the next
        // import.
        KVCsvFileImporter importer(file);
        importer.setEncodingForCSV(encodings.at(random.bounded(encodings.size())));
        importer.setExplanationIsAttached(random.bounded(2) == 0);
        // A quarter of the runs use a comma. The seeds with semicolons then often hold no
        // delimiter, and the other way round, which adds refusals of that kind.
        importer.setDelimiterInCSV(random.bounded(4) == 0 ? QLatin1Char(',') : QLatin1Char(';'));
        Completion complete(importer);
        try {
            importer.import(&category, QStringLiteral("Fuzz"));
            QVERIFY(complete.lesson);
            // Exactly one, because each successful run takes its lesson out of the list again and
            // a refused one must not add any.
            QCOMPARE(category.getLessons().size(), 1);
            // Kept out of memory, so that title checks stay short.
            category.getLessons().remove(const_cast<KVLesson*>(complete.lesson));
            // Once it is out of the category's list the lesson belongs to this test. Its rows stay
            // in the database, which is why the count at the end equals the number of successful
            // runs.
            delete complete.lesson;
            ++stored;
        } catch (const KVException& exception) {
            // A refusal must have something to tell the user. An exception of another type is not
            // caught and fails the test.
            QVERIFY(!QString::fromStdString(exception.what()).trimmed().isEmpty());
            QCOMPARE(complete.count, 0);
            QVERIFY(category.getLessons().isEmpty());
            ++refused;
        }
    }
    QCOMPARE(storedLessons(), stored);
    // Guards the test itself: if the edits or the seeds were changed so that nearly all files were
    // good or nearly all bad, one half of the promise would go untested.
    QVERIFY2(stored > 1000 && refused > 1000,
             qPrintable(QStringLiteral("%1 stored, %2 refused").arg(stored).arg(refused)));
}

// The include after it brings in the code moc generates for the class. It is needed because a
// class with Q_OBJECT is defined in a .cpp file here, and without it the program does not link.
KV_TEST_MAIN(TestKVCsvImport)
#include "tst_kvcsvimport.moc"
