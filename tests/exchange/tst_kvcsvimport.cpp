#include <memory>

#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include "HTMLEntities.h"
#include "KVCategory.h"
#include "KVCsvFileImporter.h"
#include "KVException.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVTestMain.h"

// CSV card files read into new lessons: records and columns, the card HTML,
// encodings, limits and a failing store that leaves nothing behind.
class TestKVCsvImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsBecomeCards_data();
    void recordsBecomeCards();
    void cardHtml_data();
    void cardHtml();
    void refusals_data();
    void refusals();
    void lessonTitleIsUnique();
    void failedStoreLeavesNothing();

private:
    QString writeFile(const QByteArray& bytes);
    QStringList storedCards() const;
    int storedLessons() const;

    std::unique_ptr<KVLessonTreeFixture> m_pFixture;
    QTemporaryDir m_folder;
    int m_files = 0;
};

Q_DECLARE_METATYPE(KVException::ErrorCode)

namespace {

// What the importer reported when it finished.
struct Completion
{
    explicit Completion(KVCsvFileImporter& importer)
    {
        QObject::connect(&importer, &KVCsvFileImporter::signalImportComplete,
                         [this](const KVLesson* imported, const QStringList& report) {
                             ++count;
                             lesson = imported;
                             messages = report;
                         });
    }

    int count = 0;
    const KVLesson* lesson = nullptr;
    QStringList messages;
};

}

void TestKVCsvImport::init()
{
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
}

void TestKVCsvImport::cleanup()
{
    m_pFixture.reset();
}

QString TestKVCsvImport::writeFile(const QByteArray& bytes)
{
    const QString path = m_folder.filePath(QStringLiteral("cards%1.csv").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Type, then the plain texts the database keeps beside the HTML, then the
// options as +right or -wrong with their explanation in brackets.
QStringList TestKVCsvImport::storedCards() const
{
    QStringList cards;
    QSqlQuery query(m_pFixture->database().connection());
    query.exec(QStringLiteral("SELECT id, cardType, plain_question, plain_answer, plain_crib FROM KVFileCard "
                              "ORDER BY orderID"));
    while (query.next()) {
        QString card = QStringLiteral("%1|%2|%3|%4")
                           .arg(query.value(1).toInt())
                           .arg(query.value(2).toString(), query.value(3).toString(), query.value(4).toString());
        QSqlQuery options(m_pFixture->database().connection());
        options.exec(QStringLiteral("SELECT checkbox, plain_answer, plain_explanation FROM KVFileCardMC "
                                    "WHERE file_id = %1 ORDER BY id")
                         .arg(query.value(0).toInt()));
        while (options.next()) {
            card += QStringLiteral("|%1%2").arg(options.value(0).toBool() ? '+' : '-').arg(options.value(1).toString());
            if (!options.value(2).toString().isEmpty())
                card += QStringLiteral("(%1)").arg(options.value(2).toString());
        }
        cards.append(card);
    }
    return cards;
}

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

    const QStringList qa{QStringLiteral("0|q|a|"), QStringLiteral("0|r|b|")};
    QTest::newRow("CR LF") << QByteArray("q;a\r\nr;b\r\n") << "UTF-8" << true << qa;
    QTest::newRow("LF") << QByteArray("q;a\nr;b\n") << "UTF-8" << true << qa;
    QTest::newRow("CR") << QByteArray("q;a\rr;b\r") << "UTF-8" << true << qa;
    QTest::newRow("mixed, last line open") << QByteArray("q;a\r\nr;b") << "UTF-8" << true << qa;
    QTest::newRow("short last column") << QByteArray("q;a\nr;b") << "UTF-8" << true << qa;
    QTest::newRow("blank and delimiter-only lines")
        << QByteArray("\nq;a\n;;\n\r\nr;b\n") << "UTF-8" << true << qa;
    QTest::newRow("one column makes no card") << QByteArray("alone\nq;a\nr;b\n") << "UTF-8" << true << qa;
    QTest::newRow("crib column") << QByteArray("q;a;c\n") << "UTF-8" << true << QStringList{"0|q|a|c"};
    QTest::newRow("trailing delimiter") << QByteArray("q;a;\nr;b;") << "UTF-8" << true << qa;
    QTest::newRow("quoted delimiter, line end and quotes")
        << QByteArray("\"x;y\";\"l1\nl2\"\n\"say \"\"hi\"\"\";\"\"\"\"\"\"\n") << "UTF-8" << true
        << QStringList{"0|x;y|l1\nl2|", "0|say \"hi\"|\"\"|"};
    QTest::newRow("empty quoted column still separates")
        << QByteArray("\"\";a;c\n") << "UTF-8" << true << QStringList{"0||a|c"};
    QTest::newRow("lone quote inside quoted column")
        << QByteArray("\"a\"b;c\";d\n") << "UTF-8" << true << QStringList{"0|a\"b;c|d|"};
    QTest::newRow("blank before the quote keeps it")
        << QByteArray(" \"a\";b\n") << "UTF-8" << true << QStringList{"0| \"a\"|b|"};
    QTest::newRow("blanks kept") << QByteArray(" a ;b\n") << "UTF-8" << true << QStringList{"0| a |b|"};
    QTest::newRow("multiple choice") << QByteArray("Q;C;1;2;r;w1;w2\n") << "UTF-8" << false
                                     << QStringList{"1|Q||C|+r|-w1|-w2"};
    QTest::newRow("multiple choice with explanations")
        << QByteArray("Q;C;1;1;r;er;w;ew\n") << "UTF-8" << true << QStringList{"1|Q||C|+r(er)|-w(ew)"};
    QTest::newRow("missing option columns, extra ignored, negative count")
        << QByteArray("Q;C;2;-1;r\nP;D;1;0;s;t;u\n") << "UTF-8" << false
        << QStringList{"1|Q||C|+r|+", "1|P||D|+s"};
    QTest::newRow("header of two columns is a card")
        << QByteArray("Question;Answer\nq;a\n") << "UTF-8" << true << QStringList{"0|Question|Answer|", "0|q|a|"};
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf\xc3\xa4;\xf0\x9f\x98\x80\n") << "UTF-8" << true
                                    << QStringList{QString::fromUtf8("0|ä|\xf0\x9f\x98\x80|")};
    QTest::newRow("UTF-8 without BOM") << QByteArray("\xc3\xa4;b\n") << "UTF-8" << true
                                       << QStringList{QString::fromUtf8("0|ä|b|")};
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
    KVCsvFileImporter importer(file);
    importer.setEncodingForCSV(encoding);
    importer.setExplanationIsAttached(explanations);
    Completion complete(importer);
    QVERIFY(importer.import(&m_pFixture->category(), QStringLiteral("Neu")));
    QCOMPARE(complete.count, 1);
    const auto* lesson = complete.lesson;
    QVERIFY(lesson);
    QCOMPARE(lesson->getTitle(), QStringLiteral("Neu"));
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
    QTest::newRow("CR LF inside a column") << "l1\r\nl2" << 12.0 << "l1&#xd;<br/>l2" << style12;
    QTest::newRow("lone LF") << "l1\nl2" << 12.0 << "l1<br/>l2" << style12;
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
    QVERIFY2(html.contains(QStringLiteral("</style></head><body style=\" %1\">").arg(style)), qPrintable(html));
    QVERIFY2(html.contains(body), qPrintable(html));
    QVERIFY(!html.contains(QStringLiteral("Fragment")));
    QVERIFY(!html.contains(QLatin1Char('\n')));
    QCOMPARE(HTMLEntities::qStringToHTML(QStringLiteral(" \n")), QStringLiteral("&#x20;&#xa;"));
}

void TestKVCsvImport::refusals_data()
{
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
    QTest::newRow("bad wrong count") << QByteArray("Q;C;1;y;a\n") << "UTF-8" << KVException::CsvColumnsInvalid
                                     << "" << qint64(1) << QStringList{"Die Anzahl der Antworten ist keine Zahl:, y"};
    QTest::newRow("empty count") << QByteArray("Q;C;;1;a\n") << "UTF-8" << KVException::CsvColumnsInvalid << ""
                                 << qint64(1) << QStringList{"Die Anzahl der Antworten ist keine Zahl: "};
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
    const int lessonsBefore = m_pFixture->category().getLessons().size();
    try {
        importer.import(&m_pFixture->category(), QStringLiteral("Neu"));
        QFAIL("the import succeeded");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), code);
        QVERIFY2(QString::fromStdString(exception.what()).contains(detail), exception.what());
    }
    QCOMPARE(importer.getCurrentLine(), line);
    QCOMPARE(complete.count, 0);
    QCOMPARE(m_pFixture->category().getLessons().size(), lessonsBefore);
    QCOMPARE(storedLessons(), 0);
    QVERIFY(!file.isOpen());
    // The row messages of the failed run come with the next good one.
    QFile::remove(file.fileName());
    writeFile("q;a\n");
    QVERIFY(QFile::rename(m_folder.filePath(QStringLiteral("cards%1.csv").arg(m_files)), file.fileName()));
    importer.setEncodingForCSV(QString());
    importer.import(&m_pFixture->category(), QStringLiteral("Danach"));
    QCOMPARE(complete.count, 1);
    QCOMPARE(complete.messages, messages);
}

void TestKVCsvImport::lessonTitleIsUnique()
{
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
void TestKVCsvImport::failedStoreLeavesNothing()
{
    QVERIFY(m_pFixture->database().execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KVFileCard WHEN NEW.orderID = 2 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QFile file(writeFile("q0;a\nq1;a\nq2;a\nQ;C;1;1;r;w\n"));
    KVCsvFileImporter importer(file);
    importer.setExplanationIsAttached(false);
    Completion complete(importer);
    try {
        importer.import(&m_pFixture->category(), QStringLiteral("Neu"));
        QFAIL("the import succeeded");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::DatabaseUpdateFailed);
    }
    QCOMPARE(complete.count, 0);
    QVERIFY(m_pFixture->category().getLessons().isEmpty());
    QCOMPARE(storedLessons(), 0);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), 0);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCardMC")).toInt(), 0);
}

KV_TEST_MAIN(TestKVCsvImport)
#include "tst_kvcsvimport.moc"
