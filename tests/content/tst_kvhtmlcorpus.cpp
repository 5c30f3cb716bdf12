/*
 * Converts the same card sides twice, once with the processor's fast paths and once through the
 * page, and requires equal text and equal success. Data functions supply the rows; convert() sets
 * the switches of the shared KVHtmlProcessor, runs one direction and puts the switches back, which
 * the later tests rely on. Other tests put the question to KVHtmlPageSerialiser directly: which
 * fragments it declines, and which it may pass on unparsed. The last test makes round trips on
 * worker threads and compares them with those made one after another on the test's own thread.
 */
#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTest>
#include <QtConcurrent>

#include <functional>

#include "KVFormulaMediaStore.h"
#include "KVHtmlPageSerialiser.h"
#include "KVHtmlProcessor.h"
#include "KVHtmlScriptRunner.h"
#include "KVMedia.h"
#include "KVTestMain.h"

namespace {

// Every formula medium holds one formula, but "markup.svg" one that must be
// escaped as text, and "missing.svg" is not stored.
class KVOneFormulaStore : public KVFormulaMediaStore
{
public:
    // Reports success and keeps nothing, so a medium stored here can't be loaded again by its
    // name.
    bool storeMedia(KVMedia*) override { return true; }
    // Answers from the name alone and touches no member, so calls from several threads can't
    // disturb one another as long as each brings its own medium.
    bool loadMediaByMediaName(KVMedia& media, const QString& name, bool) override
    {
        // Leaves before the medium is touched, which gives the conversions a formula image whose
        // formula can't be found.
        if (name == QLatin1String("missing.svg"))
            return false;
        media.setMedianame(name);
        // In HTML text the characters &, < and > and the no-break space are written as references,
        // while the double quotes around e stay as they are. One formula therefore covers both
        // kinds.
        media.setLatexFormula(name == QLatin1String("markup.svg") ? QString::fromUtf8("a<b & c>d\u00a0\\text{\"e\"}")
                                                                  : QStringLiteral("\\frac{a}{b} + x^2"));
        return true;
    }
};

// A file that can't be opened gives an empty text and no error, so a caller can't tell it from an
// empty file.
QString readSide(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// To the server form and back, as a wrapper copy converts a side; an empty
// text for a conversion that failed.
QString roundTrip(const QString& side, bool isVocab)
{
    QString html = side;
    // The second conversion runs only when the first has succeeded. Both work on the copy, so the
    // caller's side stays as it was even after a failure halfway.
    if (!KVHtmlProcessor::instance()->cleanupDirtyHtml(html, isVocab, true)
        || !KVHtmlProcessor::instance()->dirtyupCleanHtml(html, isVocab, true))
        return QString();
    return html;
}

}

// Card sides of every kind, as the editor writes them and as the server
// keeps them, converted the short way (without a page where no vocabulary
// marking is to be made) and through the page: the results are the same.
class TestKVHtmlCorpus : public QObject
{
    Q_OBJECT

private:
    KVHtmlProcessor* processor() const { return KVHtmlProcessor::instance(); }
    bool convert(QString& html, bool toServer, bool isVocab, bool fast);
    static void addConversionColumns();

    // Handed to the processor by address in initTestCase, so it has to outlive the processor;
    // cleanupTestCase destroys that one while the test object still stands.
    KVOneFormulaStore m_store;

private slots:
    void initTestCase();
    void cleanupTestCase();

    void corpusGivesThePagesResult_data();
    void corpusGivesThePagesResult();
    void constructsGiveThePagesResult_data();
    void constructsGiveThePagesResult();
    void constructsLeftToThePage_data();
    void constructsLeftToThePage();
    void plainSidesNeedNoParse_data();
    void plainSidesNeedNoParse();
    void plainBodiesNeedNoParse_data();
    void plainBodiesNeedNoParse();
    void preparedRoundTripsGiveTheSameSides();
};

void TestKVHtmlCorpus::initTestCase()
{
    // Set once for the whole run. The processor is one shared object, so its store and switches
    // carry over from one test function to the next.
    processor()->setFormulaMediaStore(&m_store);
}

void TestKVHtmlCorpus::cleanupTestCase()
{
    KVHtmlProcessor::destroy();
}

// A time-out of nothing lets every page load fail, so a short-way
// conversion that succeeds loaded no page.
bool TestKVHtmlCorpus::convert(QString& html, bool toServer, bool isVocab, bool fast)
{
    // The two switches go together: fast means fast paths on and a time-out of 0, otherwise fast
    // paths off and the default time-out. With the fast paths on and the default time-out, a side
    // the short way can't do could go to the page unnoticed.
    processor()->setFastPathsEnabled(fast);
    processor()->setWaitTimeout(fast ? 0 : KVHtmlScriptRunner::DefaultTimeout);
    // The outcome is kept in a variable, not checked here: a failing QVERIFY would return at once
    // and leave the switches set for the tests that follow.
    const bool converted = toServer ? processor()->cleanupDirtyHtml(html, isVocab, true)
                                    : processor()->dirtyupCleanHtml(html, isVocab, true);
    // Puts back fast paths on and the default time-out whatever was asked for. The round trip test
    // calls the processor directly and counts on these values.
    processor()->setFastPathsEnabled(true);
    processor()->setWaitTimeout(KVHtmlScriptRunner::DefaultTimeout);
    return converted;
}

// Rows must stream their values in this order: side, toServer, isVocab, converts. Both data
// functions that use corpusGivesThePagesResult's body share these columns.
void TestKVHtmlCorpus::addConversionColumns()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("toServer");
    QTest::addColumn<bool>("isVocab");
    QTest::addColumn<bool>("converts");
}

void TestKVHtmlCorpus::corpusGivesThePagesResult_data()
{
    addConversionColumns();
    const QDir folder(QFINDTESTDATA("data/card-sides"));
    QVERIFY(folder.exists());
    // Sorted by name, so that the rows come in the same order on each machine.
    const QStringList names = folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    // A lower limit on the corpus: with a handful of files left, the comparison would still pass
    // and prove next to nothing.
    QVERIFY(names.size() >= 20);
    for (const QString& name : names) {
        const QString side = readSide(folder.filePath(name));
        // The file name carries the row's flags. For example "formatted.local.html" is converted
        // to the server form without vocabulary marking; a name without ".local" goes to the local
        // form, and one beginning with "vocabulary" turns the marking on.
        const bool toServer = name.endsWith(QLatin1String(".local.html"));
        const bool isVocab = name.startsWith(QLatin1String("vocabulary"));
        QTest::newRow(qPrintable(name)) << side << toServer << isVocab << true;
    }
}

void TestKVHtmlCorpus::corpusGivesThePagesResult()
{
    QFETCH(QString, side);
    QFETCH(bool, toServer);
    QFETCH(bool, isVocab);
    QFETCH(bool, converts);
    QString page = side;
    // The page's result is made first and serves as the reference for the short way.
    QCOMPARE(convert(page, toServer, isVocab, false), converts);
    QString fast = side;
    // Runs with a time-out of 0, so a side that still needs the page fails here instead of being
    // compared with itself.
    QCOMPARE(convert(fast, toServer, isVocab, true), converts);
    // Rows expected to fail are compared too: both ways must leave the same text behind.
    QCOMPARE(fast, page);
}

void TestKVHtmlCorpus::constructsGiveThePagesResult_data()
{
    addConversionColumns();
    // Rows made here go towards the local form without vocabulary marking. Converts is true unless
    // a row says otherwise, as the two rows of white space do.
    const auto add = [](const char* name, const QString& side, bool converts = true) {
        QTest::newRow(name) << side << false << false << converts;
    };
    add("capitals and unquoted values", QStringLiteral("<DIV><P Align=center>x<BR>y</P><IMG SRC=a.png WIDTH=3></DIV>"));
    // A ">" inside a quoted value doesn't end the tag, so a search for the next bracket would cut
    // this one short.
    add("brackets in a value", QStringLiteral("<div><p title=\"a<b>c\">x</p></div>"));
    // The value holds double quotes itself, so they have to be escaped once the attribute is
    // written in double quotes.
    add("single quotes", QStringLiteral("<div><p title='a \"b\" &amp; c'>x</p></div>"));
    add("no blank between attributes", QStringLiteral("<div><p id=\"a\"title=\"b\">x</p></div>"));
    add("attribute without value", QStringLiteral("<div><video controls src=\"v.mp4\"></video></div>"));
    // &#x20AC; and &euro; name the same character, so two spellings in the source must end as one
    // in the result.
    add("references", QStringLiteral("<div><p>&lt;&gt;&amp;&quot;&apos;&nbsp;&#228;&#x20AC;&euro;&hellip;</p></div>"));
    // None of these starts a tag or a reference: "<" is followed by a blank, and "&" by a blank or
    // a semicolon. They are text and get escaped on the way out.
    add("bare ampersand and bracket", QStringLiteral("<div><p>a & b < c > d &;</p></div>"));
    // An HTML parser turns both CR LF and a lone CR into one line feed, so "a\r\nb\rc" holds two
    // line feeds afterwards.
    add("line ends", QStringLiteral("<div>\r\n<p>a\r\nb\rc</p>\r\n</div>"));
    add("blanks around", QStringLiteral("  \n<div><p>x</p></div>\n  "));
    add("comment", QStringLiteral("<div><!-- a - b --><p>x</p></div>"));
    // The parser puts a table body around rows that have none, so the result holds an element the
    // source doesn't.
    add("rows without table body", QStringLiteral("<div><table><tr><td>a</td></tr>\n<tr><td>b</td></tr></table></div>"));
    add("table body", QStringLiteral("<div><table><tbody><tr><th>a</th></tr></tbody></table></div>"));
    // Whether a table closes an open paragraph depends on the document mode: in quirks mode it
    // stays inside. The short way has to follow the mode the page is in.
    add("table in a paragraph", QStringLiteral("<div><p>x<table><tr><td>a</td></tr></table></p></div>"));
    add("nested lists", QStringLiteral("<div><ul><li>a<ul><li>b</li></ul></li><li>c</li></ul></div>"));
    add("unclosed at the end", QStringLiteral("<div><p><b>x"));
    add("text only", QStringLiteral("just text"));
    add("non-breaking space in a value", QString::fromUtf8("<div title=\"a\u00a0b\"><p>c\u00a0d</p></div>"));
    add("input without gap", QStringLiteral("<div><input type=\"checkbox\" checked></div>"));
    // The first gap's value reads x & "y" once decoded, and its names are in mixed case; the
    // second gap has neither type nor value. Both must come out as the page writes them.
    add("gaps", QStringLiteral("<div><p>a <INPUT Type=\"text\" DATA-UUID=\"ab-1\" value='x &amp; \"y\"' size=3> b "
                               "<input data-uuid=\"ab-2\" class=\"gap\"></p></div>"));
    add("slash on a void element", QStringLiteral("<div><img src=\"a.png\"/><br /><hr/></div>"));
    // The parser skips white space ahead of a body's first content, and a reference counts as the
    // character it names, so this line feed is skipped like a typed one.
    add("leading reference to a line feed", QStringLiteral("&#xA;x"));
    add("leading blanks and references to white space", QStringLiteral(" &#32;&#9;&#x0C;\n<div><p>x</p></div>"));
    // A no-break space isn't white space to the HTML parser: the blank before it is skipped, but
    // the content starts with it.
    add("leading reference to a no-break space", QStringLiteral("&#32;&nbsp;x"));
    // The page refuses to blank a side, and so does the short way.
    add("white space alone", QStringLiteral(" \n\t "), false);
    add("references to white space alone", QStringLiteral("&#xA;&#32;"), false);

    // Towards the server: fragments without a body, as exchange files and
    // plain option texts bring them, and the vocabulary marking.
    const auto addToServer = [](const char* name, const QString& side, bool isVocab) {
        QTest::newRow(name) << side << true << isVocab << true;
    };
    addToServer("fragment", QStringLiteral("<p>x</p>"), false);
    addToServer("plain option text", QStringLiteral("option 1"), false);
    addToServer("fragment with a gap and a medium",
                QStringLiteral("<p>a <img src=\"input_ab-1_x\" /> <img src=\"kvimage_a.png\" width=\"3\"></p>"), false);
    addToServer("fragment in capitals", QStringLiteral("<P Align=center>x<BR>y</P>"), false);
    addToServer("vocabulary fragment", QStringLiteral("<p>das Haus</p>"), true);
    addToServer("vocabulary plain text", QStringLiteral("Haus"), true);
    // From here on the rows vary what stands around or inside an outer div: a second div, text, a
    // comment, a line break or kinds of space. Both ways have to agree on where the marking goes
    // in each case.
    addToServer("vocabulary in one div", QStringLiteral("<div class=\"a\"><p>x</p></div>"), true);
    addToServer("vocabulary marked already",
                QStringLiteral("<div data-vocab=\"false\" class=\"a\"><p>x</p></div>"), true);
    addToServer("vocabulary in two divs", QStringLiteral("<div>a</div><div>b</div>"), true);
    addToServer("vocabulary div and text", QStringLiteral("<div>a</div> tail"), true);
    // JavaScript's trim removes the no-break space and U+3000, while HTML's own white space
    // includes neither, so the two notions of "blank" part ways on this row.
    addToServer("vocabulary div and white space", QString::fromUtf8("\n<div>a</div>&nbsp;\u3000 <!-- c -->"), true);
    addToServer("vocabulary div holding only white space", QStringLiteral("<div> </div>&nbsp;"), true);
    addToServer("vocabulary line break beside the div", QStringLiteral("<div>a</div><br>"), true);
    addToServer("vocabulary with a no-break space", QStringLiteral("<p>a&nbsp;b</p>"), true);
    addToServer("vocabulary div and an ideographic space", QString::fromUtf8("<div>a</div>\u3000"), true);
    addToServer("vocabulary after white space", QStringLiteral("\n <div class=\"a\"><p>x</p></div>"), true);
    addToServer("vocabulary text before the div", QStringLiteral("a<div>b</div>"), true);
    addToServer("vocabulary line break before the div", QStringLiteral("<br><div>a</div>"), true);
    addToServer("vocabulary div in a div", QStringLiteral("<div><div data-vocab=\"x\">a</div></div>"), true);

    // Towards the local form: the vocabulary marking leaves the body, and
    // the elements inside it.
    QTest::newRow("vocabulary marking on the body")
        << QStringLiteral("<div style=\"font-size:16px;\" data-vocab=\"true\">\n<p>das Haus</p>\n</div>") << false
        << true << true;
    // The word in the span is text and not an attribute. Removing the bare word wherever it occurs
    // would damage the side.
    QTest::newRow("vocabulary marking inside")
        << QStringLiteral("<div data-vocab=\"true\"><p data-vocab=\"true\">x</p><span>data-vocab</span></div>") << false
        << true << true;
}

void TestKVHtmlCorpus::constructsGiveThePagesResult()
{
    // Runs the same body on this function's rows. QFETCH looks the values up by column name, which
    // is why both data functions need the same columns.
    corpusGivesThePagesResult();
}

void TestKVHtmlCorpus::constructsLeftToThePage_data()
{
    // The rows pass plain literals; Qt Test turns a const char* into the QString that the column
    // asks for.
    QTest::addColumn<QString>("fragment");
    // The parser closes the paragraph before the div and makes an empty one of the last end tag:
    // <p>a</p><div>b</div><p></p>. Most rows below likewise need the parser's repairs or special
    // rules, not a tag-by-tag copy.
    QTest::newRow("block in a paragraph") << "<p>a<div>b</div></p>";
    QTest::newRow("paragraph in a paragraph") << "<p>a<p>b</p></p>";
    QTest::newRow("list item in a list item") << "<ul><li>a<li>b</ul>";
    QTest::newRow("misnested") << "<b><i>x</b></i>";
    QTest::newRow("end tag without start") << "<div>x</span></div>";
    QTest::newRow("line break end tag") << "<div>x</br></div>";
    QTest::newRow("self-closed paragraph") << "<div><p/>x</div>";
    QTest::newRow("unknown reference") << "<p>&bogus;</p>";
    QTest::newRow("reference without semicolon") << "<p>&amp x</p>";
    // 150 is 0x96, which the HTML standard replaces with U+2013, the en dash, instead of the
    // control character of that number.
    QTest::newRow("replaced code point") << "<p>&#150;</p>";
    QTest::newRow("script") << "<div><script>x</script></div>";
    // The parser drops a line feed directly after the start tag of a pre element.
    QTest::newRow("preformatted") << "<pre>\nx</pre>";
    QTest::newRow("head element first") << "<meta charset=\"utf-8\"><p>x</p>";
    QTest::newRow("comment first") << "<!-- x --><p>y</p>";
    QTest::newRow("document type") << "<!DOCTYPE html><p>x</p>";
    QTest::newRow("text in a table") << "<table>x<tr><td>a</td></tr></table>";
    QTest::newRow("cell without row") << "<table><td>a</td></table>";
    QTest::newRow("duplicate attribute") << "<p id=\"a\" id=\"b\">x</p>";
    // The parser moves a text input standing directly in a row out in front of the table.
    QTest::newRow("gap in a table row") << "<table><tr><input type=\"text\" data-uuid=\"ab-1\"></tr></table>";
    QTest::newRow("svg") << "<p><svg><a href=\"x\">y</a></svg></p>";
}

void TestKVHtmlCorpus::constructsLeftToThePage()
{
    QFETCH(QString, fragment);
    const KVHtmlPageSerialiser::Rules gaps{KVHtmlPageSerialiser::Rules::GapInputsToImages, QString()};
    QString result;
    // Only the refusal counts; whatever was written to result by then isn't looked at.
    QVERIFY(!KVHtmlPageSerialiser::bodyContent(fragment, gaps, result));
}

void TestKVHtmlCorpus::plainSidesNeedNoParse_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("unchanged");
    // As the content of a document's body, whose leading white space stays.
    QTest::addColumn<bool>("unchangedInBody");
    QTest::newRow("empty") << "" << true << true;
    QTest::newRow("text") << "just text " << true << true;
    QTest::newRow("paragraphs and formatting")
        << "<p style=\"margin-top:0px; -qt-block-indent:0;\">a <b>b</b><br><span class=\"x\" style=\"y\">c</span></p>"
           "<div><p>d</p></div>"
        << true << true;
    QTest::newRow("lists") << "<ul><li>a<ol><li>b</li></ol></li><li>c</li></ul>" << true << true;
    QTest::newRow("brackets in a value") << "<p title=\"a<b>c\">x</p>" << true << true;
    QTest::newRow("capitals") << "<P>x</P>" << false << false;
    // False means that the quick check doesn't vouch for the side, not that a parse would alter
    // it: this fragment would be written back exactly as it stands.
    QTest::newRow("reference") << "<p>a &amp; b</p>" << false << false;
    QTest::newRow("bracket in text") << "<p>a > b</p>" << false << false;
    QTest::newRow("no-break space") << QString::fromUtf8("<p>a\u00a0b</p>") << false << false;
    QTest::newRow("carriage return") << "<p>a\r\nb</p>" << false << false;
    QTest::newRow("leading blank") << " <p>x</p>" << false << true;
    QTest::newRow("blank in an end tag") << "<p>x</p >" << false << false;
    QTest::newRow("unclosed") << "<p><b>x</b>" << false << false;
    QTest::newRow("paragraph in a paragraph") << "<p>a<p>b</p></p>" << false << false;
    QTest::newRow("div in a paragraph") << "<p>a<div>b</div></p>" << false << false;
    QTest::newRow("list item in a list item") << "<ul><li>a<li>b</li></li></ul>" << false << false;
    QTest::newRow("line break end tag") << "<p>x</br></p>" << false << false;
    QTest::newRow("slash") << "<p>x<br/></p>" << false << false;
    QTest::newRow("single quotes") << "<p title='a'>x</p>" << false << false;
    QTest::newRow("duplicate attribute") << "<p id=\"a\" id=\"b\">x</p>" << false << false;
    QTest::newRow("gap") << "<p><input type=\"text\" data-uuid=\"ab-1\" value=\"x\"></p>" << false << false;
    QTest::newRow("image") << "<p><img src=\"a.png\"></p>" << false << false;
    QTest::newRow("comment") << "<p>x<!-- c --></p>" << false << false;
    QTest::newRow("table") << "<table><tbody><tr><td>a</td></tr></tbody></table>" << false << false;
    QTest::newRow("line feeds around") << "\n<p>x</p>\n" << false << true;
}

// A side taken as plain is one the full parse gives back as it stands.
void TestKVHtmlCorpus::plainSidesNeedNoParse()
{
    QFETCH(QString, fragment);
    QFETCH(bool, unchanged);
    QFETCH(bool, unchangedInBody);
    QCOMPARE(KVHtmlPageSerialiser::isUnchangedBodyContent(fragment), unchanged);
    QCOMPARE(KVHtmlPageSerialiser::isUnchangedBodyContent(fragment, true), unchangedInBody);
    const KVHtmlPageSerialiser::Rules gaps{KVHtmlPageSerialiser::Rules::GapInputsToImages, QString()};
    QString parsed;
    // Just the sides taken as plain are parsed, since a wrong "unchanged" is what would let a
    // different text through. A needless "changed" costs no more than a parse.
    if (unchanged) {
        QVERIFY(KVHtmlPageSerialiser::bodyContent(fragment, gaps, parsed));
        QCOMPARE(parsed, fragment);
    }
    if (unchangedInBody) {
        // The fragment becomes the content of a whole document in the editor's style, so its
        // leading white space now follows a body tag.
        const QString body = QStringLiteral("<body style=\" font-size:12pt;\">") + fragment + QStringLiteral("</body></html>");
        const QString document = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                                "\"http://www.w3.org/TR/REC-html40/strict.dtd\"><html><head>"
                                                "<meta name=\"qrichtext\"content=\"1\" /><style type=\"text/css\">"
                                                "p, li { white-space: pre-wrap; }</style></head>")
                                 + body;
        QVERIFY(KVHtmlProcessor::serialiseCardText(document, gaps, parsed));
        // The comparison covers the end of the document from the body tag on. The head isn't
        // compared, because its meta tag, with no blank before content and a closing slash, may be
        // written differently.
        QVERIFY2(parsed.endsWith(body), qPrintable(parsed));
    }
}

void TestKVHtmlCorpus::plainBodiesNeedNoParse_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("unchanged");
    // Written out again in the test function, which passes it as the accepted document type. The
    // two have to stay alike, or the row "editor body" no longer begins with the accepted type.
    const QString type = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">");
    QTest::newRow("editor body") << type + "\n<body style=\" font-family:'Arial';\">\n<p style=\"a\">x<br></p></body>"
                                 << true;
    QTest::newRow("no document type") << "<body><p>x</p></body>" << true;
    QTest::newRow("white space first") << " \t\n<body>x</body>" << true;
    QTest::newRow("empty body") << "<body></body>" << true;
    QTest::newRow("other document type") << "<!DOCTYPE html><body>x</body>" << false;
    // The serialiser writes one blank before an attribute, so two blanks can't come back
    // unchanged.
    QTest::newRow("two blanks before an attribute") << "<body  class=\"a\">x</body>" << false;
    QTest::newRow("reference in an attribute") << "<body title=\"a&amp;b\">x</body>" << false;
    QTest::newRow("capitals") << "<BODY>x</BODY>" << false;
    QTest::newRow("carriage return") << "<body>a\r\nb</body>" << false;
    // The parser takes the blank after the end tag into the body, which changes the body's
    // content.
    QTest::newRow("text after the body") << "<body>x</body> " << false;
    // Two div start tags and two end tags, but in the wrong order: a check that merely counted
    // them would accept it.
    QTest::newRow("end tag before the body's") << "<body><div>x</div></div><div>y</body>" << false;
    QTest::newRow("body end inside") << "<body>x</body><body>y</body>" << false;
    QTest::newRow("image") << "<body><img src=\"input_ab-1_x\"></body>" << false;
    QTest::newRow("unclosed") << "<body><p>x</body>" << false;
}

// A body taken as plain is the one the full parse writes.
void TestKVHtmlCorpus::plainBodiesNeedNoParse()
{
    QFETCH(QString, html);
    QFETCH(bool, unchanged);
    const QString type = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">");
    int bodyStart = -1;
    // For a plain body, bodyStart comes back as the place where the body begins in html. With "
    // \t\n<body>x</body>" that has to be 3, since the text from there on is compared with the
    // parsed element.
    QCOMPARE(KVHtmlPageSerialiser::isUnchangedBodyElement(html, type, bodyStart), unchanged);
    if (!unchanged)
        return;
    // The opposite rule to the one in the tests above: whole bodies are checked for the way to the
    // server, where gap images become inputs.
    const KVHtmlPageSerialiser::Rules gaps{KVHtmlPageSerialiser::Rules::GapImagesToInputs, QString()};
    QString parsed;
    QVERIFY(KVHtmlPageSerialiser::bodyElement(html, type, gaps, parsed));
    QCOMPARE(html.mid(bodyStart), parsed);
}

// Every local side of the corpus, vocabulary and formula sides and sides
// only the page knows among them, comes back the same whether its round
// trip was made on all cores or not; one made there needs no page at all.
void TestKVHtmlCorpus::preparedRoundTripsGiveTheSameSides()
{
    const QDir folder(QFINDTESTDATA("data/card-sides"));
    QVector<KVHtmlProcessor::LocalSide> sides;
    for (const QString& name : folder.entryList({QStringLiteral("*.local.html")}, QDir::Files, QDir::Name))
        sides.append({readSide(folder.filePath(name)), name.startsWith(QLatin1String("vocabulary"))});
    // Two constructs that bodyContent declines, as constructsLeftToThePage shows, so the list
    // holds sides that need the page.
    sides.append({QStringLiteral("<p>a<div>b</div></p>"), false});
    sides.append({QStringLiteral("<div><script>x</script></div>"), false});
    QVector<QString> expected;
    // The expected sides are made on this thread, before a worker starts, with the switches as
    // convert() leaves them.
    for (const KVHtmlProcessor::LocalSide& side : qAsConst(sides))
        expected.append(roundTrip(side.html, side.isVocab));

    struct Made
    {
        // Tells whether localForm may be used. When false, the side wasn't made on the worker and
        // its text is passed over below.
        bool withoutPage;
        QString localForm;
    };
    KVHtmlProcessor* converter = processor();
    // Wrapped in a std::function because QtConcurrent reads the result type from the functor, and
    // a bare lambda offers none. The processor is fetched beforehand on this thread, so workers
    // don't call instance().
    const std::function<Made(const KVHtmlProcessor::LocalSide&)> onWorker = [converter](const auto& side) {
        Made made;
        made.withoutPage = converter->roundTripWithoutPage(side, made.localForm);
        return made;
    };
    // Blocks until each side is done and keeps the order of the input, so made[index] belongs to
    // sides[index] and expected[index].
    const QVector<Made> made = QtConcurrent::blockingMapped<QVector<Made>>(sides, onWorker);
    for (int index = 0; index < sides.size(); ++index) {
        // A side that needed the page is skipped, so this loop alone would pass if no side were
        // made on a worker. The checks after it rule that out for one plain side.
        if (made[index].withoutPage)
            QCOMPARE(made[index].localForm, expected[index]);
    }

    const QString plain = readSide(folder.filePath(QStringLiteral("formatted.local.html")));
    const Made madePlain = onWorker({plain, false});
    QVERIFY(madePlain.withoutPage);
    // With fast paths off and a time-out of 0, both ways are shut and roundTrip gives an empty
    // text. This proves that the plain side was made without a page above, and not that pages load
    // in spite of the time-out.
    const auto withoutPage = [&] {
        processor()->setFastPathsEnabled(false);
        processor()->setWaitTimeout(0);
        const QString result = roundTrip(plain, false);
        processor()->setFastPathsEnabled(true);
        processor()->setWaitTimeout(KVHtmlScriptRunner::DefaultTimeout);
        return result;
    };
    QCOMPARE(madePlain.localForm, roundTrip(plain, false));
    QVERIFY(withoutPage().isEmpty());
}

KV_TEST_MAIN(TestKVHtmlCorpus)
#include "tst_kvhtmlcorpus.moc"
