/*
 * Runs the card side conversions in the real web engine, and the formula rendering in its helper
 * process, and checks what comes out as text, images and stored media. The tests share the one
 * KVHtmlProcessor and an in-memory media store; init() empties the store and connects it again
 * before each test, since several tests destroy the processor. A time-out of 0 is used to make
 * page loads fail on purpose. The tests at the end kill or stop the helper process, and one starts
 * this program again as a child to kill the whole of it.
 */
#include <csignal>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include "KVFileCard.h"
#include "KVFormulaMediaStore.h"
#include "KVFormulaRendererProcess.h"
#include "KVHtmlProcessor.h"
#include "KVHtmlScriptRunner.h"
#include "KVJsonObjectWriter.h"
#include "KVKilledChild.h"
#include "KVLanguageText.h"
#include "KVLocalOnlyRequestInterceptor.h"
#include "KVLogCapture.h"
#include "KVLongestStall.h"
#include "KVMedia.h"
#include "KVProcessTable.h"
#include "KVScriptLiteral.h"
#include "KVTestMain.h"
#include "texts/content.h"

namespace {

// Stands in for the database's media table until the database exists.
class KVMemoryMediaStore : public KVFormulaMediaStore
{
public:
    // Holds copies of the medium's values from the moment of storing, so the checks don't depend
    // on how long the KVMedia lives.
    struct Row
    {
        QString name;
        QString latex;
        QByteArray data;
        KVConnection::KVMediaType type;
        bool webFormula;
        int cardId;
        int lessonId;
        qint64 cardCloudId;
        qint64 lessonCloudId;
    };

    // A refusal comes first and leaves neither a row nor a call of onStore. Otherwise onStore runs
    // before the row is added, so it sees the number of media stored so far: 3 while the fourth is
    // being stored.
    bool storeMedia(KVMedia* media) override
    {
        if (!storeSucceeds)
            return false;
        // Calling an empty std::function throws, and most tests leave it empty.
        if (onStore)
            onStore(rows.size());
        // Filled by position: the values have to stay in the order of Row's fields, several of
        // which are integers that could be swapped without an error.
        rows << Row{media->getMediaName(),     media->getLatexFormula(), media->getMediaAsBytes(),
                    media->getType(),          media->isWebFormula(),    media->getFKFilecard(),
                    media->getFKLesson(),      media->getFilecardCloudID(), media->getLessonCloudID()};
        return true;
    }

    // The first row with the name wins. The medium gets its name and formula from it and nothing
    // else, so its other values stay as the caller had them.
    bool loadMediaByMediaName(KVMedia& media, const QString& name, bool) override
    {
        for (const Row& row : rows) {
            if (row.name == name) {
                media.setMedianame(row.name);
                media.setLatexFormula(row.latex);
                return true;
            }
        }
        return false;
    }

    // Puts a formula straight into the rows, past storeSucceeds and onStore, with no image data
    // and with ids of 0. It is for tests that look a formula up and don't render it.
    void addFormula(const QString& name, const QString& latex)
    {
        rows << Row{name, latex, QByteArray(), KVConnection::KVMediaTypeImage, true, 0, 0, 0, 0};
    }

    bool storeSucceeds = true;
    // Called with the number of media stored before this one.
    std::function<void(int)> onStore;
    // In the order of storing, which several tests compare with the order of the formulas in the
    // side.
    QList<Row> rows;
};

// Environment variables reach across the process border: the first marks the child that
// childRendersUntilKilled runs in, the second is passed on to a helper started after it was set.
const char* const ChildRenderingVariable = "KV_CHILD_RENDERS_FORMULAS";
const char* const HelperCrashVariable = "KV_FORMULA_HELPER_TEST_CRASH_ON";

// Looks among the children of the given program, by default this one. Callers take 0 to mean that
// no helper is running.
qint64 formulaHelper(qint64 program = QCoreApplication::applicationPid())
{
    return KVProcessTable::childNamed(program, "FormulaRenderer");
}

const int FormulaMilliseconds = 30000;

// A side of the server form with the formulas \(x_{first}\), \(x_{first + 1}\), ...
QString sideWithFormulas(int first, int count)
{
    QString side = QStringLiteral("<div><p>");
    // For example, first 20 and count 20 give x_{20} to x_{39}, so calls that advance first by
    // count share no formula.
    for (int index = first; index < first + count; ++index)
        side += QStringLiteral("\\(x_{%1}\\) ").arg(index);
    return side + QStringLiteral("</p></div>");
}

// Holds hyphens but no underscore, so in "input_<uuid>_<answer>" the underscore after it marks
// where the answer begins, even for an answer such as "New_York City".
const QString GapUuid = QStringLiteral("3f2b8c1e-9a4d-4e7b-8c21-5d6e7f809a1b");

// A side as the card editor writes it: Qt's rich-text document of a fragment.
QString localSide(const QString& fragment)
{
    QTextDocument document;
    // Qt reads the fragment and writes it anew as a whole document with head, styles and body, so
    // the conversions get the editor's markup and not the literal of the test.
    document.setHtml(fragment);
    return document.toHtml();
}

QString localSideWithGap(const QString& answer)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Die Hauptstadt ist "));
    QTextImageFormat gap;
    // The editor has no input fields, so a gap is an image whose name carries its id and its
    // answer.
    gap.setName(QStringLiteral("input_") + GapUuid + QLatin1Char('_') + answer);
    cursor.insertImage(gap);
    cursor.insertText(QStringLiteral(" und nicht Bonn."));
    return document.toHtml();
}

QString localSideWithEmptyLine()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("oben"));
    // Two new blocks in a row leave the first of them empty: the document has the paragraphs
    // "oben", an empty one and "unten".
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("unten"));
    return document.toHtml();
}

// Reads the side back with Qt's own parser, as an editor would, and lists the image names in the
// order of the text. Names therefore arrive decoded, whatever escaping the HTML uses.
QStringList imageNames(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat())
                names << format.toImageFormat().name();
        }
    }
    return names;
}

QString plainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Every link target of an SVG but the references to its own glyphs.
QStringList outsideLinks(const QByteArray& svg)
{
    QStringList links;
    QXmlStreamReader reader(svg);
    // atEnd() also becomes true on malformed XML, so a broken SVG ends the loop with the links
    // found up to there.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            const QString value = attribute.value().toString();
            // name() leaves the prefix out, so xlink:href is caught as well as href. A value that
            // begins with "#" points into the same SVG.
            if (attribute.name() == QLatin1String("href") && !value.startsWith(QLatin1Char('#')))
                links << value;
        }
    }
    return links;
}

QString escapedText(QString text)
{
    // The ampersand has to go first. Done last, it would escape the references just made, and "<"
    // would end as "&amp;lt;".
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

}

// The conversions with our real scripts in the headless web engine.
class TestKVHtmlProcessorScripts : public QObject
{
    Q_OBJECT

private:
    // Fetches the instance on each call. Several tests destroy the processor midway, after which a
    // kept pointer would dangle.
    KVHtmlProcessor* processor() const { return KVHtmlProcessor::instance(); }
    static void addHostileTexts();
    static void addLocalSides();

    KVMemoryMediaStore m_store;

private slots:
    void init();
    void cleanupTestCase();

    void literalsArriveExactly_data();
    void literalsArriveExactly();
    void requestsStayLocal_data();
    void requestsStayLocal();
    void cardScriptsRunNothing();
    void nothingIsFetched();

    void clozeGapRoundTrip_data();
    void clozeGapRoundTrip();
    void roundTripIsStable_data();
    void roundTripIsStable();
    void fastPathsGiveTheSameResult_data();
    void fastPathsGiveTheSameResult();
    void vocabularyMarkingRoundTrip();
    void fontSizesInOtherUnits();
    void emptySideRunsTheScript();
    void failedScriptKeepsTheSide();
    void largeSideIsConvertedWhole();
    void declarationsOpeningNoDocumentTypeConvert_data();
    void declarationsOpeningNoDocumentTypeConvert();
    void failedStepFailsTheWholeConversion_data();
    void failedStepFailsTheWholeConversion();
    void cardReportsAFailedSide();
    void conversionDuringAnotherGetsItsOwnResult();

    void formulaImagesToServerForm_data();
    void formulaImagesToServerForm();
    void vocabularySideKeepsFormulaImages();
    void formulasToLocalForm();
    void hostileFormulaToLocalForm_data();
    void hostileFormulaToLocalForm();
    void formulaLinksStaySafe();
    void failedMediumStoreKeepsTheFormula();
    void formulaThatNeverRendersStaysText();
    void manyFormulasConvert();
    void killedHelperCostsARestartAndNoFormula();
    void formulaThatEndsTheHelperTwiceStaysText();
    void helperEndsWithTheProgram();
    void stoppedHelperIsLetGoAtOnce_data();
    void stoppedHelperIsLetGoAtOnce();
    void stoppedHelperGivenUpOnHoldsNoWindow();
    void childRendersUntilKilled();
};

// Qt Test calls it before each test function and each data row, so a test that returned early on a
// failed check passes neither its media nor these settings on.
void TestKVHtmlProcessorScripts::init()
{
    m_store.rows.clear();
    m_store.storeSucceeds = true;
    // The callback may hold a reference to a local variable of the test that set it, which is gone
    // by now.
    m_store.onStore = nullptr;
    // Needed each time: after a test that destroyed the processor, this call makes a new one,
    // which doesn't know the store yet.
    processor()->setFormulaMediaStore(&m_store);
    processor()->setFastPathsEnabled(true);
}

void TestKVHtmlProcessorScripts::cleanupTestCase()
{
    KVHtmlProcessor::destroy();
}

// Texts that would change meaning if pasted raw into a script or into markup. They are used three
// times: as a script literal, as a stored formula on its way to the server and as a formula
// arriving from there.
void TestKVHtmlProcessorScripts::addHostileTexts()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c'd\\\"e");
    // HTML keeps no carriage return in text, so none is asked for.
    QTest::newRow("line breaks") << QStringLiteral("x\ny\n\nz");
    // JavaScript counts U+2028 and U+2029 as line terminators, and older engines reject them
    // unescaped in a string literal.
    QTest::newRow("unicode line terminators") << QString::fromUtf8("a\u2028b\u2029c");
    // Ends the string and the call it stands in and adds a statement of its own. If it ran, the
    // body would carry a data-pwned attribute, which the formula tests look for.
    QTest::newRow("closing the call") << QStringLiteral("\"]); document.body.setAttribute(\"data-pwned\", \"1\"); ([\"");
    QTest::newRow("markup") << QStringLiteral("</div><script>document.title='pwned'</script><img src=x onerror=alert(1)>");
    // The references belong to the formula's own text: they have to survive as these letters and
    // not be decoded to "<b> &".
    QTest::newRow("entities") << QStringLiteral("\\text{&lt;b&gt; &amp;}");
    QTest::newRow("latex") << QStringLiteral("\\frac{a}{b} + \\sqrt{x^2} \\& y < z");
}

void TestKVHtmlProcessorScripts::literalsArriveExactly_data()
{
    addHostileTexts();
}

void TestKVHtmlProcessorScripts::literalsArriveExactly()
{
    QFETCH(QString, text);
    KVHtmlScriptRunner runner;
    QVariant result;
    // The parentheses make the literal an expression whose value the script hands back, so the
    // text passes into the page and out again before it is compared.
    QVERIFY(runner.run(QString(), QStringLiteral("(") + KVScriptLiteral::string(text) + QStringLiteral(")"), result));
    QCOMPARE(result.toString(), text);
}

void TestKVHtmlProcessorScripts::requestsStayLocal_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own document") << "data:text/html;charset=UTF-8,%3Cp%3E" << true;
    QTest::newRow("blank page") << "about:blank" << true;
    QTest::newRow("web") << "https://example.org/a.js" << false;
    // Even this computer's own address counts as the network.
    QTest::newRow("plain web") << "http://127.0.0.1/a.css" << false;
    QTest::newRow("inside the folder") << "file:///opt/latex/MathJax.js" << true;
    QTest::newRow("outside the folder") << "file:///etc/passwd" << false;
    // Resolves to /opt/secret.txt. The text begins with the folder's path, so a plain comparison
    // of beginnings would let it through.
    QTest::newRow("climbing out") << "file:///opt/latex/../secret.txt" << false;
    // Shares the beginning "/opt/latex" with the folder but isn't inside it; the slash at the end
    // of the folder's path makes the difference.
    QTest::newRow("folder name prefix") << "file:///opt/latex-other/a.js" << false;
}

void TestKVHtmlProcessorScripts::requestsStayLocal()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    KVLocalOnlyRequestInterceptor interceptor(QStringLiteral("/opt/latex/"));
    QCOMPARE(interceptor.isAllowed(QUrl(url)), allowed);
}

void TestKVHtmlProcessorScripts::cardScriptsRunNothing()
{
    // Both the script and the error handler would set the same attribute on the body, so one
    // search covers them.
    QString side = localSide(QStringLiteral(
        "<p>x<script>document.body.setAttribute('data-ran', '1')</script>"
        "<img src=\"y\" onerror=\"document.body.setAttribute('data-ran', '1')\"></p>"));
    processor()->cleanupDirtyHtml(side, false, true);
    QVERIFY(!side.isEmpty());
    // The equals sign matters: the scripts' own text has a quote after data-ran, so just a real
    // attribute matches. The check before it keeps an empty result from passing.
    QVERIFY2(!side.contains(QLatin1String("data-ran=")), qPrintable(side));
}

void TestKVHtmlProcessorScripts::nothingIsFetched()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The system picks the free port. Both %1 in the side become this address, so the style sheet
    // and the frame would each lead to a connection to this server.
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    QString side = QStringLiteral("<div><link rel=\"stylesheet\" href=\"%1a.css\"><iframe src=\"%1b\"></iframe>"
                                  "<p>x</p></div>")
                       .arg(address);
    processor()->dirtyupCleanHtml(side, false, true);
    QVERIFY(!server.waitForNewConnection(0));
}

void TestKVHtmlProcessorScripts::clozeGapRoundTrip_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("word") << QStringLiteral("Berlin");
    QTest::newRow("blanks and underscores") << QStringLiteral("New_York City");
    QTest::newRow("markup characters") << QStringLiteral("a & \"b\" <c>");
    QTest::newRow("umlauts") << QStringLiteral("Köln");
}

// Goes to the server form and back. In between, an input must stand in the side and no "input_"
// name may be left; afterwards the image name must be the original one to the letter, with blanks,
// quotes and umlauts in the answer.
void TestKVHtmlProcessorScripts::clozeGapRoundTrip()
{
    QFETCH(QString, answer);
    QString side = localSideWithGap(answer);
    processor()->cleanupDirtyHtml(side, false, true);
    QVERIFY2(side.contains(QLatin1String("<input")), qPrintable(side));
    QVERIFY2(!side.contains(QLatin1String("input_")), qPrintable(side));
    QVERIFY2(side.startsWith(QLatin1String("<div")), qPrintable(side));
    processor()->dirtyupCleanHtml(side, false, true);
    QCOMPARE(imageNames(side), QStringList{QStringLiteral("input_") + GapUuid + QLatin1Char('_') + answer});
    // Compared with a freshly made side, since the conversions may add or drop white space at the
    // ends.
    QCOMPARE(plainText(side).trimmed(), plainText(localSideWithGap(answer)).trimmed());
}

// Shared by the test of repeated round trips and the test of the fast paths, so a new row here
// runs in both.
void TestKVHtmlProcessorScripts::addLocalSides()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("isVocab");
    QTest::newRow("plain") << localSide(QStringLiteral("<p>Ein einfacher Satz.</p>")) << false;
    QTest::newRow("formatted")
        << localSide(QStringLiteral("<p style=\"margin-left:80px\"><b>fett</b> <i>kursiv</i> "
                                    "<span style=\"font-size:18pt; font-family:'Times New Roman'\">groß</span></p>"
                                    "<ul><li>eins</li><li>zwei</li></ul><p>Ende</p>"))
        << false;
    QTest::newRow("media") << localSide(QStringLiteral("<p><img src=\"kvimage_0\" width=\"100\" height=\"50\" /> "
                                                       "<img src=\"kvaudio_a1.mp3\" /> Text</p>"))
                           << false;
    QTest::newRow("cloze") << localSideWithGap(QStringLiteral("Berlin")) << false;
    QTest::newRow("empty line") << localSideWithEmptyLine() << false;
    QTest::newRow("vocabulary") << localSide(QStringLiteral("<p>das Haus</p>")) << true;
}

void TestKVHtmlProcessorScripts::roundTripIsStable_data()
{
    addLocalSides();
}

// The first round trip may rewrite the markup, so the second is compared with the first and not
// with the original. What the reader sees must equal the original from the first trip on.
void TestKVHtmlProcessorScripts::roundTripIsStable()
{
    QFETCH(QString, side);
    QFETCH(bool, isVocab);
    QString once = side;
    processor()->cleanupDirtyHtml(once, isVocab, true);
    processor()->dirtyupCleanHtml(once, isVocab, true);
    QString twice = once;
    processor()->cleanupDirtyHtml(twice, isVocab, true);
    processor()->dirtyupCleanHtml(twice, isVocab, true);
    QCOMPARE(twice, once);
    QCOMPARE(plainText(once), plainText(side));
}

void TestKVHtmlProcessorScripts::fastPathsGiveTheSameResult_data()
{
    addLocalSides();
    // Stands here and not in addLocalSides because it needs the formula f1.svg in the store, which
    // only this test adds.
    QTest::newRow("formula") << localSide(QStringLiteral("<p>a <img src=\"kvformula_f1.svg\" /> b</p>")) << false;
}

void TestKVHtmlProcessorScripts::fastPathsGiveTheSameResult()
{
    QFETCH(QString, side);
    QFETCH(bool, isVocab);
    m_store.addFormula(QStringLiteral("f1.svg"), QStringLiteral("x^2"));
    QString fast = side;
    processor()->cleanupDirtyHtml(fast, isVocab, true);
    // From here until the switch goes back on, "full" takes both directions without fast paths,
    // while "fast" takes both with them. The sides are compared after each direction, so a
    // difference shows where it arose.
    processor()->setFastPathsEnabled(false);
    QString full = side;
    processor()->cleanupDirtyHtml(full, isVocab, true);
    QCOMPARE(fast, full);
    processor()->dirtyupCleanHtml(full, isVocab, true);
    processor()->setFastPathsEnabled(true);
    processor()->dirtyupCleanHtml(fast, isVocab, true);
    QCOMPARE(fast, full);
}

// The page never finished loading a document holding "<!d" that opens no
// document type: such a side converts as the comment the parser makes of it.
void TestKVHtmlProcessorScripts::declarationsOpeningNoDocumentTypeConvert_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("toServer");
    QTest::addColumn<QString>("text");
    // The comment opened by "<!d" runs to the end of the text, so what is left to see is "x " with
    // its blank.
    QTest::newRow("unclosed, to the local form") << "x <!d" << false << "x ";
    QTest::newRow("closed after a paragraph, to the local form") << "<p>a</p><!d>" << false << "a";
    // "<!-->" is a complete, empty comment, so the declaration after it stands on its own and ends
    // at its bracket. The b behind it isn't part of the paragraph and lands on a line of its own.
    QTest::newRow("after an empty comment, to the local form") << "<p>a</p><!--><!D x>b" << false << "a\nb";
    QTest::newRow("closed after a paragraph, to the server")
        << "<html><body><p>a</p><!d><p>b</p></body></html>" << true << "a\nb";
}

void TestKVHtmlProcessorScripts::declarationsOpeningNoDocumentTypeConvert()
{
    QFETCH(QString, side);
    QFETCH(bool, toServer);
    QFETCH(QString, text);
    QVERIFY(toServer ? processor()->cleanupDirtyHtml(side, false, true) : processor()->dirtyupCleanHtml(side, false, true));
    QCOMPARE(plainText(side), text);
}

void TestKVHtmlProcessorScripts::vocabularyMarkingRoundTrip()
{
    const QString side = localSide(QStringLiteral("<p>der Baum&nbsp;</p>"));
    QString server = side;
    processor()->cleanupDirtyHtml(server, true, true);
    QVERIFY2(server.contains(QLatin1String("data-vocab=\"true\"")), qPrintable(server));
    QString local = server;
    processor()->dirtyupCleanHtml(local, true, true);
    QVERIFY2(!local.contains(QLatin1String("data-vocab")), qPrintable(local));
    // toPlainText turns a no-break space into a plain blank and trimmed() drops it at the end, so
    // the trailing &nbsp; of the side doesn't count in this comparison.
    QCOMPARE(plainText(local).trimmed(), plainText(side).trimmed());
}

void TestKVHtmlProcessorScripts::fontSizesInOtherUnits()
{
    QString side = QStringLiteral("<div><span style=\"font-size: 1.5em;\">a</span>"
                                  "<span style=\"font-size: 11pt;\">b</span></div>");
    processor()->correctFontSize(side);
    // One em counts as 12 pt, so 1.5em becomes 18pt; a size already in points stays as it is.
    QCOMPARE(side, QStringLiteral("<div><span style=\"font-size: 18pt;\">a</span>"
                                  "<span style=\"font-size: 11pt;\">b</span></div>"));
}

void TestKVHtmlProcessorScripts::emptySideRunsTheScript()
{
    QString side;
    processor()->correctFontSize(side);
    QCOMPARE(side, QString());
}

void TestKVHtmlProcessorScripts::failedScriptKeepsTheSide()
{
    // A document larger than a page takes as data comes back whole.
    const QString huge = QStringLiteral("<div>") + QString(3 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("</div>");
    QString side = huge;
    processor()->correctFontSize(side);
    QCOMPARE(side.size(), huge.size());
    // QVERIFY instead of QCOMPARE, and the sizes first, so that a failure doesn't print millions
    // of characters.
    QVERIFY(side == huge);

    // With no time to load, the script can't run. The side must then come back as it went in,
    // neither empty nor half converted.
    processor()->setWaitTimeout(0);
    side = QStringLiteral("<div><pre>y</pre></div>");
    processor()->convertVocabForServerUse(side);
    processor()->setWaitTimeout(KVHtmlScriptRunner::DefaultTimeout);
    QCOMPARE(side, QStringLiteral("<div><pre>y</pre></div>"));
}

void TestKVHtmlProcessorScripts::largeSideIsConvertedWhole()
{
    // Beyond what a page takes as data: the side goes through a file. The
    // misnested tags leave it to the page.
    const QString answer = QStringLiteral("Berlin");
    QString side = localSideWithGap(answer);
    // The place is found by the words that localSideWithGap starts with, so both have to change
    // together. The insert stands in front of the gap, which the page must still find behind three
    // million characters.
    side.insert(side.indexOf(QLatin1String("Die Hauptstadt")),
                QStringLiteral("<b><i>x</b></i>") + QString(3 * 1024 * 1024, QLatin1Char('g')));
    QVERIFY(processor()->cleanupDirtyHtml(side, false, true));
    QVERIFY(side.contains(QLatin1String("<input")));
    QVERIFY(!side.contains(QLatin1String("input_")));
    QVERIFY(processor()->dirtyupCleanHtml(side, false, true));
    QCOMPARE(imageNames(side), QStringList{QStringLiteral("input_") + GapUuid + QLatin1Char('_') + answer});
    // Shows that the bulk survived both directions; the image name alone would also be right in a
    // side cut down to its gap.
    QVERIFY(side.size() > 3 * 1024 * 1024);
}

void TestKVHtmlProcessorScripts::failedStepFailsTheWholeConversion_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("toServer");
    QTest::addColumn<bool>("isVocab");
    // Sides only the page converts: they hold a preformatted text.
    QTest::newRow("gap to the server form")
        << QStringLiteral("<p>a <img src=\"input_%1_b\" /></p><pre>c</pre>").arg(GapUuid) << true << false;
    QTest::newRow("vocabulary to the server form") << localSide(QStringLiteral("<pre>das Haus</pre>")) << true << true;
    QTest::newRow("gap to the local form")
        << QStringLiteral("<div><pre>a <input type=\"text\" data-uuid=\"%1\" value=\"b\"></pre></div>").arg(GapUuid)
        << false << false;
    QTest::newRow("vocabulary to the local form")
        << QStringLiteral("<div data-vocab=\"true\"><pre>das Haus</pre></div>") << false << true;
}

void TestKVHtmlProcessorScripts::failedStepFailsTheWholeConversion()
{
    QFETCH(QString, side);
    QFETCH(bool, toServer);
    QFETCH(bool, isVocab);
    // Converts a copy, so that the original is there to compare with after the failure.
    QString converted = side;
    processor()->setWaitTimeout(0);
    const bool result = toServer ? processor()->cleanupDirtyHtml(converted, isVocab, true)
                                 : processor()->dirtyupCleanHtml(converted, isVocab, true);
    // Put back before the checks, because a failing one leaves the function at once.
    processor()->setWaitTimeout(KVHtmlScriptRunner::DefaultTimeout);
    QVERIFY(!result);
    QCOMPARE(converted, side);
}

void TestKVHtmlProcessorScripts::cardReportsAFailedSide()
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeCloze);
    const QString question = QStringLiteral("<p>a <img src=\"input_%1_Rom\" /></p><pre>c</pre>").arg(GapUuid);
    card.setQuestion(question);
    // Storing the local form converts nothing, so the card has no failure to report yet.
    QVERIFY(!card.sideConversionFailed());
    processor()->setWaitTimeout(0);
    // Asks for the server form while no page can load: the card gives back its local question
    // unchanged and remembers the failure.
    const QString sent = card.getSyncPreparedQuestion();
    // The other direction fails too. Its text isn't taken over, so the answer stays empty as
    // checked below.
    card.setSyncPreparedAnswer(
        QStringLiteral("<div><pre><input type=\"text\" data-uuid=\"%1\" value=\"b\"></pre></div>").arg(GapUuid));
    processor()->setWaitTimeout(KVHtmlScriptRunner::DefaultTimeout);
    QVERIFY(card.sideConversionFailed());
    // A card with a failed side is written as nothing at all, which keeps a side in the wrong form
    // from being sent.
    QVERIFY(KVJsonObjectWriter().write(&card).isEmpty());
    QCOMPARE(sent, question);
    QCOMPARE(card.getAnswer(), QString());
}

void TestKVHtmlProcessorScripts::conversionDuringAnotherGetsItsOwnResult()
{
    QString inner = QStringLiteral("<div><span style=\"font-size: 2em;\">inner</span></div>");
    // The timer fires as soon as an event loop runs, which is while the outer conversion waits for
    // its page. The inner conversion thus starts in the middle of the outer one; if no loop ran,
    // inner would keep its 2em and the last check would fail.
    QTimer::singleShot(0, this, [this, &inner]() { processor()->correctFontSize(inner); });
    QString outer = QStringLiteral("<div><span style=\"font-size: 0.5em;\">outer</span></div>");
    processor()->correctFontSize(outer);
    // With 12 pt to the em, 0.5em gives 6pt and 2em gives 24pt, so mixed-up results would show in
    // the size as well as in the text.
    QCOMPARE(outer, QStringLiteral("<div><span style=\"font-size: 6pt;\">outer</span></div>"));
    QCOMPARE(inner, QStringLiteral("<div><span style=\"font-size: 24pt;\">inner</span></div>"));
}

void TestKVHtmlProcessorScripts::formulaImagesToServerForm_data()
{
    addHostileTexts();
}

void TestKVHtmlProcessorScripts::formulaImagesToServerForm()
{
    QFETCH(QString, text);
    m_store.addFormula(QStringLiteral("abc.svg"), text);
    // The image's name is "kvformula_" and then the medium's name, by which the formula is looked
    // up in the store.
    QString side = localSide(QStringLiteral("<p>vor <img src=\"kvformula_abc.svg\" /> nach</p>"));
    processor()->cleanupDirtyHtml(side, false, true);
    // The formula has to stand in the side as escaped text between \( and \). For the row
    // "entities", "&lt;" therefore appears as "&amp;lt;".
    QVERIFY2(side.contains(escapedText(QStringLiteral("\\(") + text + QStringLiteral("\\)"))), qPrintable(side));
    QVERIFY(!side.contains(QLatin1String("kvformula_")));
    // The hostile text itself holds data-pwned followed by a quote; with an equals sign it would
    // be an attribute that a script had set.
    QVERIFY(!side.contains(QLatin1String("data-pwned=")));
}

// The formula is in the store and could be looked up, yet with the vocabulary flag the image must
// stay an image.
void TestKVHtmlProcessorScripts::vocabularySideKeepsFormulaImages()
{
    m_store.addFormula(QStringLiteral("abc.svg"), QStringLiteral("x"));
    QString side = localSide(QStringLiteral("<p><img src=\"kvformula_abc.svg\" /></p>"));
    processor()->cleanupDirtyHtml(side, true, true);
    QVERIFY2(side.contains(QLatin1String("kvformula_abc.svg")), qPrintable(side));
}

void TestKVHtmlProcessorScripts::formulasToLocalForm()
{
    KVFileCard card;
    card.setID(7);
    card.setLessonForeignKey(3);
    card.setFilecardCloudID(700);
    card.setLessonCloudID(300);
    // The same formula twice: each occurrence gets a medium of its own, with a name of its own.
    QString side = QStringLiteral("<div><p>Es gilt \\(x^2\\) und \\(x^2\\).</p></div>");
    processor()->dirtyupCleanHtml(side, false, true);
    // Formulas are a second step after the conversion to the local form. The card supplies the
    // four ids that each stored medium must carry.
    processor()->findAndConvertFormulasForLocalUse(side, &card);

    QCOMPARE(m_store.rows.size(), 2);
    QVERIFY(m_store.rows[0].name != m_store.rows[1].name);
    QStringList expectedImages;
    for (const KVMemoryMediaStore::Row& row : m_store.rows) {
        QCOMPARE(row.latex, QStringLiteral("x^2"));
        QVERIFY(row.name.endsWith(QLatin1String(".svg")));
        QCOMPARE(row.type, KVConnection::KVMediaTypeImage);
        QVERIFY(row.webFormula);
        QCOMPARE(row.cardId, 7);
        QCOMPARE(row.lessonId, 3);
        QCOMPARE(row.cardCloudId, qint64(700));
        QCOMPARE(row.lessonCloudId, qint64(300));
        const QImage image = QImage::fromData(row.data, "SVG");
        QVERIFY(!image.isNull());
        // The image is scaled to a height of 40 with its proportions kept, then 17 is added to
        // both measures, which gives the fixed height of 57. An image of 30 by 20 would become 60
        // by 40 and be written as 77 by 57.
        const int width = image.scaledToHeight(40, Qt::SmoothTransformation).width() + 17;
        QVERIFY2(side.contains(QStringLiteral("src=\"kvformula_%1\" width=\"%2\" height=\"57\"").arg(row.name).arg(width)),
                 qPrintable(side));
        expectedImages << QStringLiteral("kvformula_") + row.name;
    }
    // Images stand in the side in the order in which their media were stored.
    QCOMPARE(imageNames(side), expectedImages);
    QVERIFY(!side.contains(QLatin1String("\\(")));
}

void TestKVHtmlProcessorScripts::hostileFormulaToLocalForm_data()
{
    addHostileTexts();
}

void TestKVHtmlProcessorScripts::hostileFormulaToLocalForm()
{
    QFETCH(QString, text);
    KVFileCard card;
    // Escaped once, as the server form holds it. After the conversion the stored formula must be
    // the raw text again, decoded exactly once.
    QString side = QStringLiteral("<div><p>") + escapedText(QStringLiteral("\\(") + text + QStringLiteral("\\)"))
                   + QStringLiteral("</p></div>");
    processor()->dirtyupCleanHtml(side, false, true);
    processor()->findAndConvertFormulasForLocalUse(side, &card);
    QCOMPARE(m_store.rows.size(), 1);
    QCOMPARE(m_store.rows.first().latex, text);
    QCOMPARE(imageNames(side), QStringList{QStringLiteral("kvformula_") + m_store.rows.first().name});
    QVERIFY(!side.contains(QLatin1String("data-pwned=")));
}

// One formula with every kind of link, so that the renderer starts once.
void TestKVHtmlProcessorScripts::formulaLinksStaySafe()
{
    // Variants of the same idea: mixed case, a leading blank, other schemes and an address without
    // a scheme. A comparison with the plain word "javascript:" would catch just the first.
    const QStringList refused{"javascript:alert(1)", "JaVaScRiPt:alert(1)", " javascript:alert(1)",
                              "data:text/html,<script>alert(1)</script>", "file:///etc/passwd", "//example.org/a"};
    const QStringList allowed{"https://example.org/a", "http://example.org/", "mailto:a@example.org"};
    QString latex;
    // All links go into one formula with the refused ones first, so the check expects the allowed
    // ones alone, in their order.
    for (const QString& link : refused + allowed)
        latex += QStringLiteral("\\href{%1}{x}").arg(link);
    // A style can fetch or run something without any link, so the finished SVG is searched for
    // "url(" as well.
    latex += QStringLiteral("\\style{background-image:url(javascript:alert(1))}{y}");
    KVFileCard card;
    QString side = QStringLiteral("<div><p>") + escapedText(QStringLiteral("\\(") + latex + QStringLiteral("\\)"))
                   + QStringLiteral("</p></div>");
    processor()->findAndConvertFormulasForLocalUse(side, &card);
    QCOMPARE(m_store.rows.size(), 1);
    const QByteArray svg = m_store.rows.first().data;
    QCOMPARE(outsideLinks(svg), allowed);
    QVERIFY2(!svg.contains("url("), svg.constData());
}

void TestKVHtmlProcessorScripts::failedMediumStoreKeepsTheFormula()
{
    m_store.storeSucceeds = false;
    KVFileCard card;
    QString side = QStringLiteral("<div><p>\\(a+b\\)</p></div>");
    processor()->dirtyupCleanHtml(side, false, true);
    // Taken after the conversion to the local form, so the comparison shows what the formula step
    // alone does when its medium can't be stored.
    const QString before = side;
    processor()->findAndConvertFormulasForLocalUse(side, &card);
    QCOMPARE(side, before);
}

void TestKVHtmlProcessorScripts::formulaThatNeverRendersStaysText()
{
    QTemporaryDir emptyRendererFolder;
    // The setting is in place before the old processor goes and a new one is made, so the new one
    // finds a renderer folder with nothing in it.
    QSettings().setValue(KVLanguageText::sys(KVTextId::SettingsKeyLatexRendererFolder), emptyRendererFolder.path());
    KVHtmlProcessor::destroy();
    processor()->setFormulaMediaStore(&m_store);
    processor()->setWaitTimeout(3000);
    KVFileCard card;
    QString side = QStringLiteral("<div><p>\\(a+b\\)</p></div>");
    processor()->dirtyupCleanHtml(side, false, true);
    const QString before = side;
    processor()->findAndConvertFormulasForLocalUse(side, &card);
    // Undone before the checks: the setting lasts beyond this run, and a failing check would
    // return and leave it behind. The processor goes too, so the next test gets one that uses the
    // normal folder.
    QSettings().remove(KVLanguageText::sys(KVTextId::SettingsKeyLatexRendererFolder));
    KVHtmlProcessor::destroy();
    QCOMPARE(side, before);
    QVERIFY(m_store.rows.isEmpty());
}

// As a sync's download converts a large lesson: every formula becomes a
// medium and the program lives on. The formulas are distinct, so each is
// rendered anew.
void TestKVHtmlProcessorScripts::manyFormulasConvert()
{
    const int sides = 100;
    const int formulasPerSide = 20;
    KVFileCard card;
    for (int sideNumber = 0; sideNumber < sides; ++sideNumber) {
        // Side 0 holds x_{0} to x_{19}, side 1 x_{20} to x_{39}, and so on up to x_{1999}, the
        // formula checked after the loop.
        QString side = sideWithFormulas(sideNumber * formulasPerSide, formulasPerSide);
        QVERIFY(processor()->dirtyupCleanHtml(side, false, true));
        QVERIFY(processor()->findAndConvertFormulasForLocalUse(side, &card));
        QVERIFY2(!side.contains(QLatin1String("\\(")), qPrintable(side));
        // Counted after each side, so a formula that got no medium shows at its own side: 20 media
        // after the first, 2000 after the last.
        QCOMPARE(m_store.rows.size(), (sideNumber + 1) * formulasPerSide);
    }
    QCOMPARE(m_store.rows.last().latex, QStringLiteral("x_{%1}").arg(sides * formulasPerSide - 1));
    QVERIFY(!QImage::fromData(m_store.rows.last().data, "SVG").isNull());
}

// The helper is killed while it renders the fifth formula: it starts
// again, and every formula becomes a medium.
void TestKVHtmlProcessorScripts::killedHelperCostsARestartAndNoFormula()
{
    KVLogCapture log;
    KVFileCard card;
    QString side = sideWithFormulas(0, 6);
    QVERIFY(processor()->dirtyupCleanHtml(side, false, true));
    qint64 killed = 0;
    // Called with 3 while the fourth medium is being stored. The timer runs once the event loop
    // gets its turn again, which is when the conversion waits for the next formula.
    m_store.onStore = [&killed](int stored) {
        if (stored != 3)
            return;
        // The helper may not be there, and kill() with a process id of 0 would signal the whole
        // process group, this test included. Hence the check before the signal.
        killed = formulaHelper();
        // Once the fifth formula is on its way.
        if (killed != 0)
            QTimer::singleShot(0, [killed]() { ::kill(pid_t(killed), SIGKILL); });
    };
    QVERIFY(processor()->findAndConvertFormulasForLocalUse(side, &card));
    // Without this, a run in which no helper was found would pass as if it had survived the kill.
    QVERIFY(killed != 0);
    QCOMPARE(m_store.rows.size(), 6);
    for (int index = 0; index < 6; ++index)
        QCOMPARE(m_store.rows[index].latex, QStringLiteral("x_{%1}").arg(index));
    QVERIFY2(!side.contains(QLatin1String("\\(")), qPrintable(side));
    QCOMPARE(log.count(QStringLiteral("The formula helper ended on a formula; it starts again")), 1);
    // A different process id shows that the formulas came from a new helper.
    QVERIFY(formulaHelper() != killed);
}

// A formula that ends the helper on each try stays text, is logged, and
// the formulas around it render.
void TestKVHtmlProcessorScripts::formulaThatEndsTheHelperTwiceStaysText()
{
    KVLogCapture log;
    // A new processor with a new helper, which takes the variable along.
    KVHtmlProcessor::destroy();
    qputenv(HelperCrashVariable, "\\fatal");
    processor()->setFormulaMediaStore(&m_store);
    KVFileCard card;
    QString side = QStringLiteral("<div><p>\\(a\\) \\(\\fatal\\) \\(b\\)</p></div>");
    QVERIFY(processor()->dirtyupCleanHtml(side, false, true));
    processor()->findAndConvertFormulasForLocalUse(side, &card);
    // The processor goes and the variable is removed before the checks, so that even after a
    // failed one later tests start a helper without it.
    KVHtmlProcessor::destroy();
    qunsetenv(HelperCrashVariable);
    // The formulas before and after the failing one were stored, in order; the one between them
    // left no medium, and its text still stands in the side.
    QCOMPARE(m_store.rows.size(), 2);
    QCOMPARE(m_store.rows[0].latex, QStringLiteral("a"));
    QCOMPARE(m_store.rows[1].latex, QStringLiteral("b"));
    QVERIFY2(plainText(side).contains(QLatin1String("\\(\\fatal\\)")), qPrintable(side));
    QCOMPARE(imageNames(side).size(), 2);
    QCOMPARE(log.count(QStringLiteral("The formula helper ended twice on a formula; it stays text")), 1);
}

// The program is killed after a formula: its helper goes with it.
void TestKVHtmlProcessorScripts::helperEndsWithTheProgram()
{
    // Starts this test program again for one test function. The variable tells that function that
    // it is the child and should really run.
    KVKilledChild child(QStringLiteral("childRendersUntilKilled"), ChildRenderingVariable, QStringLiteral("1"));
    QVERIFY(child.waitForStarted());
    qint64 helper = 0;
    // The helper's id has to be found before the kill: it is looked up through its parent, and
    // once the parent is gone that link is lost. The lambda stores the id as it waits.
    QVERIFY(child.waitUntil([&]() { return (helper = formulaHelper(child.processId())) != 0; }));
    child.kill();
    // The helper isn't a child of this process, so its end can't be awaited directly and the
    // process table is asked again and again.
    QTRY_VERIFY_WITH_TIMEOUT(KVProcessTable::hasEnded(helper), 10000);
}

void TestKVHtmlProcessorScripts::stoppedHelperIsLetGoAtOnce_data()
{
    QTest::addColumn<bool>("idle");
    QTest::newRow("idle") << true;
    QTest::newRow("renderer gone") << false;
}

// A stopped helper never ends by itself: its renderer lets it go without
// waiting for it, when it is idle or goes itself, and it is killed after a
// grace.
void TestKVHtmlProcessorScripts::stoppedHelperIsLetGoAtOnce()
{
    QFETCH(bool, idle);
    // Held by pointer so that the second row can destroy the renderer in mid-test. The first row
    // sets an idle limit of one second; the second keeps the default, so that idleness doesn't get
    // in its way.
    auto renderer =
        std::make_unique<KVFormulaRendererProcess>(idle ? 1000 : KVFormulaRendererProcess::DefaultIdleMilliseconds);
    QByteArray svg;
    // A first formula makes sure that a helper is running before it is stopped.
    QCOMPARE(renderer->render(QStringLiteral("x"), FormulaMilliseconds, svg),
             KVFormulaRendererProcess::Outcome::Rendered);
    const qint64 helper = renderer->helperProcessId();
    QVERIFY(KVProcessTable::stop(helper));
    // Two ways of letting go: the idle renderer drops its helper by itself and then reports the id
    // 0, or the renderer is destroyed here.
    if (idle)
        QTRY_VERIFY_WITH_TIMEOUT(renderer->helperProcessId() == 0, 60000);
    else
        renderer.reset();
    // Still being in the stopped state proves that the renderer returned without waiting for the
    // helper's end. Had it waited, the helper would be gone by now. The kill is checked separately
    // afterwards.
    QVERIFY2(KVProcessTable::isStopped(helper), "the stopped helper was waited for");
    QTRY_VERIFY_WITH_TIMEOUT(KVProcessTable::hasEnded(helper), 60000);
}

// A stopped helper given up on at its deadline is killed at once: the
// window's thread runs on, and the formula renders on a new helper.
void TestKVHtmlProcessorScripts::stoppedHelperGivenUpOnHoldsNoWindow()
{
    KVFormulaRendererProcess renderer;
    QByteArray svg;
    QCOMPARE(renderer.render(QStringLiteral("x"), FormulaMilliseconds, svg),
             KVFormulaRendererProcess::Outcome::Rendered);
    const qint64 helper = renderer.helperProcessId();
    QVERIFY(KVProcessTable::stop(helper));
    // Measures from here on, so the start of the first helper doesn't count.
    const KVLongestStall stall;
    // The stopped helper can't answer within the second it is given, and the call must still end
    // in a rendered formula, made by its replacement.
    QCOMPARE(renderer.render(QStringLiteral("y"), 1000, svg), KVFormulaRendererProcess::Outcome::Rendered);
    // Waiting for the stopped helper held the thread for 3 s.
    QVERIFY2(stall.milliseconds() < 1000,
             qPrintable(QStringLiteral("the window's thread stood still for %1 ms").arg(stall.milliseconds())));
    // One start for the first formula and one for the replacement, so the second formula cost a
    // single restart.
    QCOMPARE(renderer.helperStarts(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(KVProcessTable::hasEnded(helper), 60000);
}

// The other half of helperEndsWithTheProgram: renders, then waits to be killed.
void TestKVHtmlProcessorScripts::childRendersUntilKilled()
{
    // In an ordinary run the variable isn't set and the test is skipped; otherwise each run would
    // sit through the long wait at the end.
    if (qEnvironmentVariableIsEmpty(ChildRenderingVariable))
        QSKIP("runs only as the child process of helperEndsWithTheProgram");
    KVFileCard card;
    QString side = sideWithFormulas(0, 1);
    processor()->findAndConvertFormulasForLocalUse(side, &card);
    // Ten minutes as an upper limit, so that a child that isn't killed still ends by itself. qWait
    // keeps the event loop running, which a plain sleep wouldn't.
    QTest::qWait(10 * 60 * 1000);
}

KV_TEST_MAIN(TestKVHtmlProcessorScripts)
#include "tst_kvhtmlprocessorscripts.moc"
