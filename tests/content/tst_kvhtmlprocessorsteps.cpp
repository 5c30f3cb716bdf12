/*
 * Feeds the HTML processor small, odd and very large sides of card HTML and checks what comes
 * back, for single rewriting steps and for the two whole chains: cleanupDirtyHtml() towards the
 * server form and dirtyupCleanHtml() back to the local form. The step tables go through
 * checkStep(), which lets a step change a string in place and compares it with the expected text.
 * Other tests compare with a reference instead: regular expressions, the chain's own steps run one
 * by one, or the font family and plain text that a QTextDocument reads back. The tests share the
 * one processor instance, so its state carries over from one test to the next until it is
 * destroyed.
 */
#include <climits>
#include <functional>

#include <QObject>
#include <QRegExp>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "KVCssFontFamily.h"
#include "KVHtmlProcessor.h"
#include "KVStrayQuoteRepair.h"
#include "KVTestMain.h"
#include "KVTextSplice.h"

// The text rewrites of card HTML, one table per step, and the font-size
// tables. Nothing here runs a script.
class TestKVHtmlProcessorSteps : public QObject
{
    Q_OBJECT

private:
    using Step = std::function<void(KVHtmlProcessor*, QString&)>;
    void checkStep(const Step& step);
    static void addStepColumns();
    static QString shownFontFamily(const QString& html);
    // An empty family, the default, leaves the character format without a font, so the text is
    // written in the document's default font.
    static QString editorSide(const QString& text, const QString& family = QString());
    static QString plainText(const QString& html);

    // Asks for the instance at each call and keeps no pointer: singletonLifeCycle() destroys the
    // processor midway, and a stored pointer would dangle from then on.
    KVHtmlProcessor* processor() const { return KVHtmlProcessor::instance(); }

private slots:
    void cleanupTestCase();

    void pixelToPointTable_data();
    void pixelToPointTable();
    void singleFontSizes_data();
    void singleFontSizes();
    void fontPointToPixel_data();
    void fontPointToPixel();
    void fontSizesGoAsThePatternsConvertThem_data();
    void fontSizesGoAsThePatternsConvertThem();
    void fontPixelToPoint_data();
    void fontPixelToPoint();
    void fontFamilyQuotes_data();
    void fontFamilyQuotes();
    void fontFamilyQuotesForLocalForm_data();
    void fontFamilyQuotesForLocalForm();
    void fontFamilyNamesSurviveBothForms_data();
    void fontFamilyNamesSurviveBothForms();
    void fontNamesBeyondAsciiSurviveTheRoundTrip_data();
    void fontNamesBeyondAsciiSurviveTheRoundTrip();
    void fontNamesTheEditorWritesSurviveBothForms_data();
    void fontNamesTheEditorWritesSurviveBothForms();
    void textSpliceRefusesPositionsBeforeItsLast_data();
    void textSpliceRefusesPositionsBeforeItsLast();
    void defaultStyle_data();
    void defaultStyle();

    void erroneousElements_data();
    void erroneousElements();
    void traverseToClean_data();
    void traverseToClean();
    void zeroPropertiesGoAsThePatternsRemoveThem_data();
    void zeroPropertiesGoAsThePatternsRemoveThem();
    void weightsGoAsThePatternsNameThem_data();
    void weightsGoAsThePatternsNameThem();
    void eraseNonNeededElements_data();
    void eraseNonNeededElements();
    void mediaReferencesForServerUse_data();
    void mediaReferencesForServerUse();
    void editorMarkup_data();
    void editorMarkup();
    void bodyWithDiv_data();
    void bodyWithDiv();
    void chainGivesWhatItsStepsGive_data();
    void chainGivesWhatItsStepsGive();
    void typedTextStandsInBothForms_data();
    void typedTextStandsInBothForms();
    void writtenSidesKeepTheirTextInBothForms_data();
    void writtenSidesKeepTheirTextInBothForms();
    void stylesInAnyQuotesAreRewritten_data();
    void stylesInAnyQuotesAreRewritten();
    void strayQuotesGoAsThePatternsRemoveThem_data();
    void strayQuotesGoAsThePatternsRemoveThem();
    void hostileSidesConvertInOnePass_data();
    void hostileSidesConvertInOnePass();
    void tagOfManyAttributesConvertsInOnePass_data();
    void tagOfManyAttributesConvertsInOnePass();

    void emptySidesStayEmpty_data();
    void emptySidesStayEmpty();
    void blanksBeforeParagraphs_data();
    void blanksBeforeParagraphs();
    void traverseToDirty_data();
    void traverseToDirty();
    void paragraphLineBreaks_data();
    void paragraphLineBreaks();
    void contenteditable_data();
    void contenteditable();
    void mediaReferencesForLocalUse_data();
    void mediaReferencesForLocalUse();
    void doctypeHeader();
    void firstDivWithBody_data();
    void firstDivWithBody();
    void illegalLinebreaks_data();
    void illegalLinebreaks();
    void clozeUuid_data();
    void clozeUuid();
    void videoTags_data();
    void videoTags();

    void mediaReferenceRoundTrip_data();
    void mediaReferenceRoundTrip();
    void pendingEventsEverySixtyConversions();
    void singletonLifeCycle();
};

// The table as the editor's sizes need it: px, pt.
static const double PixelPointTable[][2] = {
    {1, 1},     {2, 1.5},   {3, 2},     {4, 3},     {5, 4},     {6, 4.5},   {7, 5},     {8, 6},     {9, 7},
    {10, 7.5},  {11, 8},    {12, 9},    {13, 10},   {14, 10.5}, {15, 11},   {16, 12},   {17, 13},   {18, 13.5},
    {19, 14},   {20, 14.5}, {21, 15},   {22, 16},   {23, 17},   {24, 18},   {25, 19},   {26, 19.5}, {27, 20},
    {28, 21},   {29, 22},   {30, 22.5}, {31, 23},   {32, 24},   {33, 25},   {34, 25.5}, {35, 26},   {36, 27},
    {37, 28},   {38, 28.5}, {39, 29},   {40, 30},   {41, 31},   {42, 31.5}, {43, 32},   {44, 33},   {45, 34},
    {46, 34.5}, {47, 35},   {48, 36},   {49, 37},   {50, 37.5}, {51, 38},   {52, 39},   {53, 40},   {54, 40.5},
    {55, 41},   {56, 42},   {57, 43},   {58, 43.5}, {59, 44},   {60, 45},   {61, 46},   {62, 46.5}, {63, 47},
    {64, 48},   {65, 49},   {66, 49.5}, {67, 50},   {68, 51},   {69, 52},   {70, 52.5}, {71, 53},   {72, 54},
    {73, 55},   {74, 55.5}, {75, 56},   {76, 57},   {77, 58},   {78, 58.5}, {79, 59},   {80, 60},   {81, 61},
    {82, 61.5}, {83, 62},   {84, 63},   {85, 64},   {86, 64.5}, {87, 65},   {88, 66},   {89, 67},   {90, 67.5},
    {91, 68},   {92, 69},   {93, 70},   {94, 70.5}, {95, 71},   {96, 72},   {97, 73},   {98, 73.5}, {99, 74},
    {100, 75}};

// Qt Test calls this slot once after the last test. singletonLifeCycle() ends by creating a new
// processor, so there is still one to destroy here.
void TestKVHtmlProcessorSteps::cleanupTestCase()
{
    KVHtmlProcessor::destroy();
}

// The family of the text's first word, as the rich-text reader takes it.
QString TestKVHtmlProcessorSteps::shownFontFamily(const QString& html)
{
    // Reading through a QTextDocument tests what a name means to the rich-text reader and not how
    // it is spelled: 'Arial' in quotes and a bare Arial give the same family.
    QTextDocument document;
    document.setHtml(html);
    QTextCursor cursor(&document);
    // charFormat() describes the character before the cursor, so the cursor steps over the first
    // character to report that one's font.
    cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat().fontFamily();
}

// A side as the card editor writes it, its text typed in the font given.
QString TestKVHtmlProcessorSteps::editorSide(const QString& text, const QString& family)
{
    QTextDocument document;
    QTextCharFormat format;
    // Setting an empty family would still put a font property into the format, so the property is
    // left out altogether.
    if (!family.isEmpty())
        format.setFontFamily(family);
    // insertText() takes the string as plain text. Markup in it, such as a typed style="a", is
    // escaped by toHtml() and stays text, which typedTextStandsInBothForms() relies on.
    QTextCursor(&document).insertText(text, format);
    return document.toHtml();
}

// Gives the text a reader of the side would see, with tags dropped and references decoded. Tests
// that only care that no words are lost or changed compare this and ignore differences in markup.
QString TestKVHtmlProcessorSteps::plainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Has to run before the first row of a table. The two columns are filled in this order, input
// first, so a table with a further column has to stream that value where it added its column:
// illegalLinebreaks_data() adds its pattern first.
void TestKVHtmlProcessorSteps::addStepColumns()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
}

// The common body of the step tests. It needs a current row with the columns of addStepColumns().
// The step gets a local copy of the input and changes it in place; whatever it leaves there is the
// result, and a return value of the step is not looked at. A failed QCOMPARE only leaves this
// function, so callers have it as their last statement.
void TestKVHtmlProcessorSteps::checkStep(const Step& step)
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    step(processor(), input);
    QCOMPARE(input, expected);
}

// ------------------------------------------------------------- font sizes

void TestKVHtmlProcessorSteps::pixelToPointTable_data()
{
    // The table gives 0.75 pt for a pixel, with a quarter rounded to the nearer whole and a half
    // kept: 13 px is 9.75 and becomes 10 pt, 15 px is 11.25 and becomes 11 pt, 14 px stays 10.5
    // pt. The entries for 20, 21 and 22 px differ from that rule: they hold 14.5, 15 and 16 pt
    // where it gives 15, 16 and 16.5. A formula can therefore not stand in for the table.
    QTest::addColumn<int>("pixels");
    QTest::addColumn<double>("points");
    for (const auto& pair : PixelPointTable)
        QTest::addRow("%d px", static_cast<int>(pair[0])) << static_cast<int>(pair[0]) << pair[1];
}

// Each pair is checked both ways. That works because no point size occurs twice in the table, so
// every size leads back to exactly one pixel value; a new entry has to keep it so.
void TestKVHtmlProcessorSteps::pixelToPointTable()
{
    QFETCH(int, pixels);
    QFETCH(double, points);
    QCOMPARE(processor()->convertPixelToPoint(pixels), points);
    QCOMPARE(processor()->convertPointToPixel(points), pixels);
}

// Sizes beside the table, where the two directions need not undo each other. 8.5 pt has no entry
// and gives 8.5 * 4 / 3 = 11.33, so 11 px, but 11 px has an entry and gives 8 pt. The two flags
// choose the direction or directions that hold for a row.
void TestKVHtmlProcessorSteps::singleFontSizes_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("pointsToPixels");
    QTest::addColumn<bool>("pixelsToPoints");
    QTest::newRow("0 both ways") << 0.0 << 0 << true << true;
    QTest::newRow("13.5 pt") << 13.5 << 18 << true << true;
    QTest::newRow("76 pt") << 76.0 << 101 << true << false;
    QTest::newRow("101 px") << 76.0 << 101 << false << true;
    // Above 100 px the points are whole numbers, with a half rounded up: 102 * 0.75 is 76.5 and
    // gives 77.
    QTest::newRow("102 px") << 77.0 << 102 << false << true;
    QTest::newRow("140 px") << 105.0 << 140 << false << true;
    QTest::newRow("half size without entry 8.5") << 8.5 << 11 << true << false;
    QTest::newRow("half size without entry 16.5") << 16.5 << 22 << true << false;
    // Converting a double outside the range of int is undefined in C++, so the result has to be
    // limited before the conversion; the largest int is what comes out.
    QTest::newRow("points past an int are clamped") << 99999999999.0 << INT_MAX << true << false;
}

void TestKVHtmlProcessorSteps::singleFontSizes()
{
    QFETCH(double, points);
    QFETCH(int, pixels);
    QFETCH(bool, pointsToPixels);
    QFETCH(bool, pixelsToPoints);
    // One row may run both checks. A direction whose flag is false is skipped, as its result would
    // differ from the other column.
    if (pointsToPixels)
        QCOMPARE(processor()->convertPointToPixel(points), pixels);
    if (pixelsToPoints)
        QCOMPARE(processor()->convertPixelToPoint(pixels), points);
}

// The result is written with a blank after the colon, whether the input had one or not. Only an
// input without a colon gets "font-size:" without a blank, as the second pattern in
// fontSizesGoAsThePatternsConvertThem() shows. The match is case-sensitive and needs the unit pt.
void TestKVHtmlProcessorSteps::fontPointToPixel_data()
{
    addStepColumns();
    QTest::newRow("no blank") << "font-size:12pt;" << "font-size: 16px;";
    QTest::newRow("blank") << "font-size: 12pt;" << "font-size: 16px;";
    QTest::newRow("no colon") << "font-size12pt;" << "font-size:16px;";
    QTest::newRow("half size") << "font-size:13.5pt;" << "font-size: 18px;";
    // 14.5 pt is 20 px by its table entry; the plain ratio would give 19.33.
    QTest::newRow("14.5") << "font-size:14.5pt;" << "font-size: 20px;";
    QTest::newRow("75") << "font-size:75pt;" << "font-size: 100px;";
    QTest::newRow("beyond the table") << "font-size:76pt;" << "font-size: 101px;";
    QTest::newRow("half size without entry") << "font-size:8.5pt;" << "font-size: 11px;";
    QTest::newRow("zero") << "font-size:0pt;" << "font-size: 0px;";
    QTest::newRow("both copies")
        << "<span style=\"font-size:12pt;\">a</span><span style=\"font-size:12pt;\">b</span>"
        << "<span style=\"font-size: 16px;\">a</span><span style=\"font-size: 16px;\">b</span>";
    QTest::newRow("capitals stay") << "FONT-SIZE:12pt;" << "FONT-SIZE:12pt;";
    QTest::newRow("pixels stay") << "font-size:16px;" << "font-size:16px;";
    QTest::newRow("points past an int are clamped") << "font-size:99999999999pt;" << "font-size: 2147483647px;";
    // 400 nines lie beyond the largest double, about 1.8e308, while the row above is still an
    // exact double and only too large for an int. Both have to end at the largest int.
    QTest::newRow("points past any number are clamped")
        << "font-size:" + QString(400, QLatin1Char('9')) + "pt;" << "font-size: 2147483647px;";
}

void TestKVHtmlProcessorSteps::fontPointToPixel()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->convertFontPointToPixel(html); });
}

// Odd input on purpose: the pattern's dot stands for any character, so "x5" or a line feed before
// a 5 counts as a pair just as ".5" does. A scanner written by hand is likely to differ from the
// pattern in such places.
void TestKVHtmlProcessorSteps::fontSizesGoAsThePatternsConvertThem_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("editor sizes")
        << "<span style=\" font-size:12pt;\">a</span><span style=\"font-size: 13.5pt\">b</span>";
    QTest::newRow("sizes with a 5")
        << "font-size:15pt; font-size:55pt; font-size:5pt; font-size: 5pt; font-size:45.5pt;";
    QTest::newRow("sizes read two ways") << "font-size:155pt; font-size:15.5pt; font-size:12pt; font-size:155pt;";
    QTest::newRow("pairs before the unit")
        << "font-size:1x5pt; font-size:x5y5pt; font-size:p5pt; font-size:.5pt; font-size:pt; font-size: pt;";
    QTest::newRow("colons and blanks") << "font-size12pt; font-size 12pt; font-size:: 12pt; font-size :12pt;";
    QTest::newRow("no unit") << "font-size:12; font-size:12px; font-size:12p t; font-size";
    QTest::newRow("other characters in a pair") << QString::fromUtf8("font-size:1\n5pt; font-size:\u00e45pt;");
    QTest::newRow("names in a row") << "font-sizefont-size:12pt font-size:font-size:12pt";
}

// The sizes are read by hand; the patterns they stand for are the reference.
void TestKVHtmlProcessorSteps::fontSizesGoAsThePatternsConvertThem()
{
    // The expected text is worked out by the patterns from the same input. The reference itself
    // calls convertPointToPixel(), so this test covers which text is found and how it is replaced,
    // not the numbers, which pixelToPointTable() and singleFontSizes() check.
    QFETCH(QString, html);
    QString expected = html;
    // For 13.5pt the first group holds 13 and the second .5; their sum 13.5 gives 18 px. A group
    // that is empty or no number, such as "x5", counts as 0. Each pass replaces every copy of the
    // matched text, and the loop ends because the replacement has px where the pattern asks for
    // pt.
    const auto convert = [&](const QString& patternText, const QString& replacement) {
        QRegExp size(patternText);
        while (size.indexIn(expected) != -1) {
            const int pixels = processor()->convertPointToPixel(size.cap(1).toDouble() + size.cap(2).toDouble());
            expected.replace(size.cap(0), replacement.arg(pixels));
        }
    };
    // This pattern has to go first. The second one also matches "font-size:12pt" and would write
    // it as "font-size:16px" without the blank; after the first pattern it finds only sizes
    // without a colon.
    convert(QStringLiteral("font-size: ?([0-9]+)?(.5)*pt"), QStringLiteral("font-size: %1px"));
    convert(QStringLiteral("font-size:?([0-9]+)?(.5)*pt"), QStringLiteral("font-size:%1px"));
    QString converted = html;
    processor()->convertFontPointToPixel(converted);
    QCOMPARE(converted, expected);
}

// The way back, with the same rule for the blank after the colon. 20 px gives 14.5 pt from the
// table, 140 px gives 140 * 0.75 = 105 pt beyond it.
void TestKVHtmlProcessorSteps::fontPixelToPoint_data()
{
    addStepColumns();
    QTest::newRow("no blank") << "font-size:16px;" << "font-size: 12pt;";
    QTest::newRow("blank") << "font-size: 16px;" << "font-size: 12pt;";
    QTest::newRow("no colon") << "font-size16px;" << "font-size:12pt;";
    QTest::newRow("half size") << "font-size:20px;" << "font-size: 14.5pt;";
    QTest::newRow("100") << "font-size:100px;" << "font-size: 75pt;";
    QTest::newRow("beyond the table") << "font-size:140px;" << "font-size: 105pt;";
    QTest::newRow("zero") << "font-size:0px;" << "font-size: 0pt;";
    QTest::newRow("points stay") << "font-size:12pt;" << "font-size:12pt;";
    // The pixels are first limited to 2147483647; three quarters of that are 1610612735.25,
    // written as 1610612735.
    QTest::newRow("pixels past an int are clamped") << "font-size:99999999999px;" << "font-size: 1610612735pt;";
    // Qt's default way of writing a double keeps six significant digits and would turn this into
    // 1.5e+06, so large sizes need a format that writes every digit.
    QTest::newRow("a million pixels written whole") << "font-size:2000000px;" << "font-size: 1500000pt;";
}

void TestKVHtmlProcessorSteps::fontPixelToPoint()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->convertFontPixelToPoint(html); });
}

// Quotes may go only where the bare name means the same in CSS, that is, where it is one or more
// identifiers separated by single blanks. Names with brackets, a leading digit, quotes or
// backslashes keep them, and a bare name in a style that needs quotes is given them.
void TestKVHtmlProcessorSteps::fontFamilyQuotes_data()
{
    addStepColumns();
    QTest::newRow("quoted") << "font-family:'Arial';" << "font-family:Arial;";
    QTest::newRow("empty quotes stay: no name is valid bare") << "font-family:'';" << "font-family:'';";
    // A quote that does not follow the colon directly is not touched, even though Arial could
    // stand bare.
    QTest::newRow("blank before the quote") << "font-family: 'Arial';" << "font-family: 'Arial';";
    QTest::newRow("twice") << "font-family:'A'; x font-family:'B';" << "font-family:A; x font-family:B;";
    QTest::newRow("identifiers with blanks") << "font-family:'DejaVu Sans';" << "font-family:DejaVu Sans;";
    QTest::newRow("the rich-text writer's quotes") << "font-family:&quot;Arial&quot;;" << "font-family:Arial;";
    QTest::newRow("brackets keep the quotes")
        << "<p style=\"font-family:'C059 [UKWN]';\">x</p>" << "<p style=\"font-family:'C059 [UKWN]';\">x</p>";
    QTest::newRow("a digit first keeps the quotes") << "font-family:'1Font';" << "font-family:'1Font';";
    QTest::newRow("a digit later drops them") << "font-family:'C059';" << "font-family:C059;";
    // Browsers join the identifiers of a bare name with one blank each, so dropping the quotes
    // here would change the name from two blanks to one.
    QTest::newRow("two blanks keep the quotes") << "font-family:'A  B';" << "font-family:'A  B';";
    QTest::newRow("escaped quote and backslash")
        << "font-family:'O\\'Brien \\\\ 1';" << "font-family:'O\\'Brien \\\\ 1';";
    QTest::newRow("quote written by the rich-text writer")
        << "font-family:&quot;O'Brien&quot;;" << "font-family:&quot;O'Brien&quot;;";
    QTest::newRow("double quote as a reference") << "font-family:'Say &quot;Hi&quot;';"
                                                 << "font-family:'Say &quot;Hi&quot;';";
    // In a CSS string, \42 is the character with the hexadecimal number 42, a B, and the blank
    // behind it ends the escape and is not part of the name. The value is therefore ABC, which can
    // stand bare.
    QTest::newRow("escaped identifier") << "font-family:'A\\42 C';" << "font-family:ABC;";
    QTest::newRow("bare name an older client left, in a style")
        << "<div style=\"font-family:C059 [UKWN]; font-size:16px\">x</div>"
        << "<div style=\"font-family:'C059 [UKWN]'; font-size:16px\">x</div>";
    // Quotes are added only inside a style attribute; the same characters between tags are words
    // of the card.
    QTest::newRow("bare name in the text stays") << "<p>font-family:C059 [UKWN];</p>"
                                                 << "<p>font-family:C059 [UKWN];</p>";
    QTest::newRow("an open string stays") << "font-family:'Arial" << "font-family:'Arial";
    // The value runs to the end of the style, so the second font-family belongs to the name of the
    // first. Treating it as a declaration of its own would rewrite the same stretch twice and
    // could copy the text behind it.
    QTest::newRow("a declaration inside a bare value")
        << "<p style=\"font-family:a font-family:b [x]\">keep this text once</p>"
        << "<p style=\"font-family:'a font-family:b [x]'\">keep this text once</p>";
    QTest::newRow("a name beyond ASCII loses its quotes")
        << QString::fromUtf8("font-family:'\u00dcbung Sans';") << QString::fromUtf8("font-family:\u00dcbung Sans;");
    // The same with 300 declarations: the first one's value takes in the other 299, which is why
    // the expected text opens one quote and repeats the rest 299 times.
    QTest::newRow("many declarations inside a bare value")
        << "<p style=\"" + QStringLiteral("font-family:a ").repeated(300) + "b [x]\">keep this text once</p>"
        << "<p style=\"font-family:'a " + QStringLiteral("font-family:a ").repeated(299) + "b [x]'\">keep this text once</p>";
}

void TestKVHtmlProcessorSteps::fontFamilyQuotes()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->removeFontFamilyQuotes(html); });
}

// Server form to local form: what the rich-text reader takes.
void TestKVHtmlProcessorSteps::fontFamilyQuotesForLocalForm_data()
{
    // quoteBareNames() goes the opposite way to removeFontFamilyQuotes(): it adds quotes to the
    // names the rich-text reader would not take bare and leaves the others as they are.
    addStepColumns();
    QTest::newRow("bare identifiers stay")
        << "<div style=\"font-family:DejaVu Sans;\">x</div>" << "<div style=\"font-family:DejaVu Sans;\">x</div>";
    QTest::newRow("bare brackets get quotes")
        << "<div style=\"font-family:C059 [UKWN];\">x</div>" << "<div style=\"font-family:'C059 [UKWN]';\">x</div>";
    // The blanks around the name stay where they were, outside the quotes. The two blanks inside
    // it become one, since that is what a bare name with two blanks means in CSS.
    QTest::newRow("blanks around a bare name")
        << "<div style=\"font-family: C059  [UKWN] ; x\">y</div>"
        << "<div style=\"font-family: 'C059 [UKWN]' ; x\">y</div>";
    QTest::newRow("a list: only the name that needs them")
        << "<div style=\"font-family:Arial, 1 Font;\">x</div>" << "<div style=\"font-family:Arial, '1 Font';\">x</div>";
    QTest::newRow("quoted names stay")
        << "<div style=\"font-family:'O\\'Brien';\">x</div>" << "<div style=\"font-family:'O\\'Brien';\">x</div>";
    // "1 A" would need quotes, but a value with a priority is left whole.
    QTest::newRow("a priority stays") << "<div style=\"font-family:1 A !important;\">x</div>"
                                      << "<div style=\"font-family:1 A !important;\">x</div>";
    QTest::newRow("a tab between identifiers stays")
        << "<div style=\"font-family:DejaVu\tSans, Arial;\">x</div>" << "<div style=\"font-family:DejaVu\tSans, Arial;\">x</div>";
    // The name after the comma is empty, so the list is no valid value; it is left alone
    // altogether, and even "1 Font" gets no quotes.
    QTest::newRow("a list with an empty name stays")
        << "<div style=\"font-family:1 Font, ;\">x</div>" << "<div style=\"font-family:1 Font, ;\">x</div>";
    QTest::newRow("a declaration inside a bare value")
        << "<p style=\"font-family:a font-family:b [x]\">keep this text once</p>"
        << "<p style=\"font-family:'a font-family:b [x]'\">keep this text once</p>";
    // The capital U with two dots is U+00DC and lies between U+0080 and U+00FF, so the name is
    // quoted. U+0100 in the next row lies just past that range and stays bare.
    QTest::newRow("a name the rich-text reader does not read bare")
        << QString::fromUtf8("<div style=\"font-family:\u00dcbung Sans, Arial;\">x</div>")
        << QString::fromUtf8("<div style=\"font-family:'\u00dcbung Sans', Arial;\">x</div>");
    QTest::newRow("a name beyond Latin-1 stays bare")
        << QString::fromUtf8("<div style=\"font-family:\u0100bung;\">x</div>")
        << QString::fromUtf8("<div style=\"font-family:\u0100bung;\">x</div>");
    // The semicolon of the reference does not end the declaration: the name goes on to "Sans", and
    // color follows as the next one. The reference itself is replaced by the character U+00A0
    // inside the quotes.
    QTest::newRow("a no-break space written as a reference")
        << "<div style=\"font-family:Wide&nbsp;Sans; color:red\">x</div>"
        << QString::fromUtf8("<div style=\"font-family:'Wide\u00a0Sans'; color:red\">x</div>");
    QTest::newRow("a list after a quoted name")
        << QString::fromUtf8("<div style=\"font-family:'Arial', \u00dcbung Sans;\">x</div>")
        << QString::fromUtf8("<div style=\"font-family:'Arial', '\u00dcbung Sans';\">x</div>");
    QTest::newRow("a list with a quoted name after a bare one")
        << QString::fromUtf8("<div style=\"font-family:\u00dcbung Sans,'Arial';\">x</div>")
        << QString::fromUtf8("<div style=\"font-family:'\u00dcbung Sans','Arial';\">x</div>");
    // Here the value holds a reference that is not resolved, so what the name is remains unknown
    // and nothing is changed.
    QTest::newRow("a reference not decoded here stays")
        << "<div style=\"font-family:A&auml;B;\">x</div>" << "<div style=\"font-family:A&auml;B;\">x</div>";
}

void TestKVHtmlProcessorSteps::fontFamilyQuotesForLocalForm()
{
    // quoteBareNames() is a static function and needs no processor, so the lambda leaves that
    // argument unnamed.
    checkStep([](KVHtmlProcessor*, QString& html) { KVCssFontFamily::quoteBareNames(html); });
}

// Every name the rich-text reader gives back as it was, through both forms.
void TestKVHtmlProcessorSteps::fontFamilyNamesSurviveBothForms_data()
{
    // Names with characters that mean something in CSS or in HTML: quotes end a string, a
    // backslash starts an escape, and <, & and > have to survive the attribute value. The second
    // group reads like the very declarations the steps rewrite; 12pt or 600 inside a name must
    // come through unchanged.
    QTest::addColumn<QString>("family");
    for (const char* family : {"DejaVu Sans", "C059 [UKWN]", "O'Brien", "Say \"Hi\"", "Back\\slash", "a'b\"c\\d",
                               "Tab\there", "<&>"})
        QTest::newRow(family) << QString::fromUtf8(family);
    // Names that read like declarations are names, not declarations.
    for (const char* family : {"font-size:12pt", "font-size:99px", "font-weight:600;", "font-weight:bold;",
                               "margin-top:0px;", "-qt-block-indent:3;"})
        QTest::newRow(family) << QString::fromUtf8(family);
    QTest::newRow("line feed") << QStringLiteral("New\nLine");
}

// The server form keeps them bare, as browsers read them; the local form
// quotes those the rich-text reader takes no bare name with: a character
// from U+0080 to U+00FF.
void TestKVHtmlProcessorSteps::fontNamesBeyondAsciiSurviveTheRoundTrip_data()
{
    // serverName is the spelling expected in the server form, between "font-family:" and the
    // semicolon. It differs from the family only where a no-break space is written as a reference.
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("serverName");
    QTest::newRow("umlaut") << QString::fromUtf8("\u00dcbung Sans") << QString::fromUtf8("\u00dcbung Sans");
    QTest::newRow("Latin-1 letters") << QString::fromUtf8("\u00c6r\u00f8 Mono \u00ff")
                                     << QString::fromUtf8("\u00c6r\u00f8 Mono \u00ff");
    QTest::newRow("Japanese") << QString::fromUtf8("\u30e1\u30a4\u30ea\u30aa")
                              << QString::fromUtf8("\u30e1\u30a4\u30ea\u30aa");
    // The page writes a no-break space as a reference.
    QTest::newRow("no-break space") << QString::fromUtf8("Wide\u00a0Sans") << "Wide&nbsp;Sans";
    QTest::newRow("no-break space and umlaut")
        << QString::fromUtf8("\u00dcbung\u00a0Sans") << QString::fromUtf8("\u00dcbung&nbsp;Sans");
}

// Goes the whole way: written by the rich-text writer, turned into the server form, checked there
// as text, turned back and read again. The middle check is needed because a name left in quotes on
// the server side would pass the last one as well.
void TestKVHtmlProcessorSteps::fontNamesBeyondAsciiSurviveTheRoundTrip()
{
    QFETCH(QString, family);
    QFETCH(QString, serverName);
    QString html = editorSide(QStringLiteral("Wort"), family);
    QVERIFY(processor()->cleanupDirtyHtml(html, false, true));
    QVERIFY2(html.contains("font-family:" + serverName + ";"), qPrintable(html));
    QVERIFY(processor()->dirtyupCleanHtml(html, false, true));
    QCOMPARE(shownFontFamily(html), family);
}

// The family is read after each direction, so a name damaged on the way to the server is not
// hidden by the way back. The side is built by hand with KVCssFontFamily::quoted(), because the
// name has to stand as a correct CSS string inside an attribute in double quotes.
void TestKVHtmlProcessorSteps::fontFamilyNamesSurviveBothForms()
{
    QFETCH(QString, family);
    QString html = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                  "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n<html><head></head>"
                                  "<body style=\" font-family:%1; font-size:12pt;\"><p>Wort</p></body></html>")
                       .arg(KVCssFontFamily::quoted(family));
    QVERIFY(processor()->cleanupDirtyHtml(html, false, true));
    QCOMPARE(shownFontFamily(html), family);
    QVERIFY(processor()->dirtyupCleanHtml(html, false, true));
    QCOMPARE(shownFontFamily(html), family);
}

// The rich-text writer leaves backslashes and line breaks of a name as they are.
void TestKVHtmlProcessorSteps::fontNamesTheEditorWritesSurviveBothForms_data()
{
    // Unescaped backslashes read as CSS escapes would change the names: "\s" is a plain s, "\Cd"
    // is the character U+00CD, and a backslash at the end would take the closing quote into the
    // name. These rows need the conversion to take such a backslash literally.
    QTest::addColumn<QString>("family");
    QTest::newRow("backslash") << QStringLiteral("Back\\slash");
    QTest::newRow("backslash before a hex digit") << QStringLiteral("Ab\\Cd");
    QTest::newRow("backslash at the end") << QStringLiteral("Ab\\");
    QTest::newRow("quote and backslash") << QStringLiteral("O'Br\\ien");
    QTest::newRow("line feed") << QStringLiteral("New\nLine");
}

// Unlike fontFamilyNamesSurviveBothForms(), the side comes from toHtml() itself, so the name
// stands there as the rich-text writer spells it and not as KVCssFontFamily::quoted() does.
void TestKVHtmlProcessorSteps::fontNamesTheEditorWritesSurviveBothForms()
{
    QFETCH(QString, family);
    QString html = editorSide(QStringLiteral("Wort"), family);
    QVERIFY(processor()->cleanupDirtyHtml(html, false, true));
    QCOMPARE(shownFontFamily(html), family);
    QVERIFY(processor()->dirtyupCleanHtml(html, false, true));
    QCOMPARE(shownFontFamily(html), family);
}

// A splice is filled from front to back. The first replacement covers positions 4 and 5 of
// "abcdefgh", so a second one at 5 would cut into it and one at 3 would go back before it. Both
// are dropped without a trace, and the result is the same as with the first alone.
void TestKVHtmlProcessorSteps::textSpliceRefusesPositionsBeforeItsLast_data()
{
    QTest::addColumn<int>("secondPosition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside the first") << 5 << "abcdXgh";
    QTest::newRow("before the first") << 3 << "abcdXgh";
}

void TestKVHtmlProcessorSteps::textSpliceRefusesPositionsBeforeItsLast()
{
    QFETCH(int, secondPosition);
    QFETCH(QString, expected);
    const QString source = QStringLiteral("abcdefgh");
    QString target = source;
    // The replacements are collected with positions that count in the source, not in the text
    // built so far; finish() then puts the result into the target.
    KVTextSplice spliced(source);
    spliced.replace(4, 2, QStringLiteral("X"));
    spliced.replace(secondPosition, 1, QStringLiteral("Y"));
    spliced.finish(target);
    QCOMPARE(target, expected);
}

// Margins a style does not have are added as 0px, in the order right, left, top, bottom; those it
// has keep their value and place. A missing semicolon at the end is added first, or the new
// declaration would run into the last one. Without addLeftMargin no left margin is added, which
// leaves room for an indent that takes its place.
void TestKVHtmlProcessorSteps::defaultStyle_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("addLeftMargin");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << true << "margin-right:0px;margin-left:0px;margin-top:0px;margin-bottom:0px;";
    QTest::newRow("no final semicolon, no left margin")
        << "color:red" << false << "color:red;margin-right:0px;margin-top:0px;margin-bottom:0px;";
    QTest::newRow("left margin kept")
        << "margin-left:5px;" << true << "margin-left:5px;margin-right:0px;margin-top:0px;margin-bottom:0px;";
    QTest::newRow("complete")
        << "margin-top:1px;margin-bottom:2px;margin-left:3px;margin-right:4px;" << true
        << "margin-top:1px;margin-bottom:2px;margin-left:3px;margin-right:4px;";
}

void TestKVHtmlProcessorSteps::defaultStyle()
{
    QFETCH(QString, input);
    QFETCH(bool, addLeftMargin);
    QFETCH(QString, expected);
    processor()->applyDefaultStyle(input, addLeftMargin);
    QCOMPARE(input, expected);
}

// ------------------------------------------------------- local to server

void TestKVHtmlProcessorSteps::erroneousElements_data()
{
    // Two kinds of damage are repaired: a second style attribute in a tag, whose declarations move
    // into the first one, and stray quotes. The blank in front of the second attribute stays,
    // which is why the expected tags end in a blank before the bracket.
    addStepColumns();
    QTest::newRow("doubled style") << "<p style=\"color:red\" style=\"font-size:12pt\">x</p>"
                                   << "<p style=\"color:red;font-size:12pt\" >x</p>";
    // The joined values have exactly one semicolon between them, whether the first ends with one,
    // the second begins with one, or neither does.
    QTest::newRow("first ends with semicolon")
        << "<p style=\"a:1;\" style=\"b:2\">x</p>" << "<p style=\"a:1;b:2\" >x</p>";
    QTest::newRow("second begins with semicolon")
        << "<p style=\"a:1\" style=\";b:2\">x</p>" << "<p style=\"a:1;b:2\" >x</p>";
    QTest::newRow("attribute between the styles")
        << "<p style=\"a:1\" title=\"t\" style=\"b:2\">x</p>" << "<p style=\"a:1;b:2\" title=\"t\" >x</p>";
    QTest::newRow("one style") << "<p style=\"a:1\">x</p>" << "<p style=\"a:1\">x</p>";
    QTest::newRow("styles of two tags stay apart") << "<p style=\"a:1\">x<span style=\"b:2\">y</span></p>"
                                                   << "<p style=\"a:1\">x<span style=\"b:2\">y</span></p>";
    // The first tag has one style and the second has two. Only the two within the same tag are
    // joined; the search must not reach from the paragraph's style into the span.
    QTest::newRow("doubled style after a tag with one")
        << "<p style=\"a:1\">x<span style=\"b:2\" style=\"c:3\">y</span></p>"
        << "<p style=\"a:1\">x<span style=\"b:2;c:3\" >y</span></p>";
    QTest::newRow("doubled quote") << "<p style=\"\"color:red\">x</p>" << "<p style=\"color:red\">x</p>";
    QTest::newRow("entity before a quote") << "<p style=&quot;\"color:red\">x</p>" << "<p style=\"color:red\">x</p>";
    QTest::newRow("entity after a quote") << "<p style=\"&quot;color:red\" \">x</p>" << "<p style=\"color:red\" \">x</p>";
    QTest::newRow("quotes outside a tag") << "a=\"\"b" << "a=\"\"b";
    // Quotes that pair up are no strays: an empty value is a value, and a
    // reference inside a value is its text.
    QTest::newRow("empty class before more paragraphs")
        << "<div><p class=\"\">x</p><p>next</p></div>" << "<div><p class=\"\">x</p><p>next</p></div>";
    QTest::newRow("empty style") << "<p><span style=\"\">x</span> y</p>" << "<p><span style=\"\">x</span> y</p>";
    QTest::newRow("image without a source, as the rich-text writer writes it")
        << "<p>Vorher <img src=\"\" /> nachher</p><p>Zweiter Absatz</p>"
        << "<p>Vorher <img src=\"\" /> nachher</p><p>Zweiter Absatz</p>";
    QTest::newRow("empty values, a blank and a line feed")
        << "<img\nsrc = \"\" alt='' title=\"\"/>" << "<img\nsrc = \"\" alt='' title=\"\"/>";
    QTest::newRow("empty value at the end") << "<a b=\"\"" << "<a b=\"\"";
    QTest::newRow("reference inside a value") << "<p style=\"&quot;color:red\">x</p>" << "<p style=\"&quot;color:red\">x</p>";
    // One quote too many in the style, and a real empty value in the class of the same tag. The
    // repair removes the first and has to stop before it takes a quote from the second.
    QTest::newRow("empty value beside a stray") << "<p style=\"\"color:red\" class=\"\">x</p><p>y</p>"
                                                << "<p style=\"color:red\" class=\"\">x</p><p>y</p>";
    // Removing one of three quotes leaves two, which are a complete empty value, so no further
    // quote goes.
    QTest::newRow("tripled quote ends paired") << "<p style=\"\"\">x</p>" << "<p style=\"\">x</p>";
    // Once a repair has paired the quotes, the next repair finds no stray.
    QTest::newRow("entities")
        << "<p style=&quot;&quot;\"x\" t=\"&quot;&quot;y\" u=&quot;\"&quot;\">"
        << "<p style=\"x\" t=\"&quot;&quot;y\" u=\"&quot;\">";
}

void TestKVHtmlProcessorSteps::erroneousElements()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->parseErroneousElements(html); });
}

// An indent level is worth 40 pixels of left margin: level 2 gives 80px, level 12 gives 480px.
// Indents and pixel properties of zero are removed, and a style left with nothing in it goes too.
void TestKVHtmlProcessorSteps::traverseToClean_data()
{
    addStepColumns();
    QTest::newRow("zero indents and margins go")
        << "<p style=\"margin-top:0px; -qt-block-indent:0; text-indent:0px;\">x</p>" << "<p >x</p>";
    QTest::newRow("block indent 2") << "<p style=\"-qt-block-indent:2; color:red;\">x</p>"
                                    << "<p style=\"margin-left:80px;color:red;\">x</p>";
    QTest::newRow("list indent 1") << "<ul style=\"-qt-list-indent: 1;\">" << "<ul style=\"margin-left:40px;\">";
    QTest::newRow("indent of two digits")
        << "<p style=\"-qt-block-indent:12;\">x</p>" << "<p style=\"margin-left:480px;\">x</p>";
    // Margins past an int are clamped, as sizes are.
    QTest::newRow("largest indent whose margin fits")
        << "<p style=\"-qt-block-indent:53687091;\">x</p>" << "<p style=\"margin-left:2147483640px;\">x</p>";
    QTest::newRow("indent whose margin is past an int")
        << "<p style=\"-qt-block-indent:53687092;\">x</p>" << "<p style=\"margin-left:2147483647px;\">x</p>";
    QTest::newRow("indent past an int")
        << "<p style=\"-qt-block-indent:2147483647;\">x</p>" << "<p style=\"margin-left:2147483647px;\">x</p>";
    QTest::newRow("largest 64-bit indent")
        << "<p style=\"-qt-block-indent:9223372036854775807;\">x</p>" << "<p style=\"margin-left:2147483647px;\">x</p>";
    // 230584300921369396 * 40 is 9223372036854775840, which is 33 more than the largest signed
    // 64-bit number. The level itself fits, so it is the product that has to be guarded, not just
    // the reading of the number.
    QTest::newRow("64-bit indent whose margin wraps")
        << "<p style=\"-qt-list-indent:230584300921369396;\">x</p>" << "<p style=\"margin-left:2147483647px;\">x</p>";
    QTest::newRow("indent past 64 bits")
        << "<p style=\"-qt-list-indent:99999999999999999999;\">x</p>" << "<p style=\"margin-left:2147483647px;\">x</p>";
    QTest::newRow("paragraph type") << "<p style=\"-qt-paragraph-type:empty; color:red;\">x</p>"
                                    << "<p style=\"color:red;\">x</p>";
    QTest::newRow("weight 600") << "<span style=\"font-weight:600;\">" << "<span style=\"font-weight:bold;\">";
    QTest::newRow("weight 400") << "<span style=\"font-weight: 400;\">" << "<span style=\"font-weight:normal;\">";
    // Any number other than 600 and 400 becomes normal, and this case alone is written with a
    // blank after the colon.
    QTest::newRow("weight 700") << "<span style=\"font-weight:700;\">" << "<span style=\"font-weight: normal;\">";
    QTest::newRow("empty style") << "<span style=\" ;\">x</span>" << "<span >x</span>";
    QTest::newRow("zero pixels after a blank")
        << "<p style=\"color:red; margin-top: 0px; \">x</p>" << "<p style=\"color:red;\">x</p>";
    // A property name here is two parts joined by one hyphen. "abc-margin" is followed by another
    // hyphen and not by a colon, so the match starts at "margin" and leaves "abc-" standing.
    QTest::newRow("zero pixels after letters and a hyphen")
        << "<p style=\"abc-margin-top:0px;x\">x</p>" << "<p style=\"abc-x\">x</p>";
    QTest::newRow("other pixel values stay")
        << "<p style=\"margin-top:10px;\">x</p>" << "<p style=\"margin-top:10px;\">x</p>";
    // A search that began a new attempt at each letter would read the rest of the run every time,
    // some five billion letters for a run of 102400. The walk has to pass over a run once. The
    // blank before the property goes with it, so the two runs meet.
    const QString letters(100 * 1024, QLatin1Char('a'));
    QTest::newRow("long run of letters") << letters + " margin-top:0px;" + letters << letters + letters;
    // Each element on its own, however many follow.
    QTest::newRow("many indented elements")
        << QStringLiteral("<p style=\"-qt-block-indent:2; color:red;\">x</p><ul style=\"-qt-list-indent: 1;\">").repeated(300)
        << QStringLiteral("<p style=\"margin-left:80px;color:red;\">x</p><ul style=\"margin-left:40px;\">").repeated(300);
}

void TestKVHtmlProcessorSteps::traverseToClean()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->traverseToClean(html); });
}

void TestKVHtmlProcessorSteps::zeroPropertiesGoAsThePatternsRemoveThem_data()
{
    // Blanks are what makes these rows hard: a removal takes one blank before and one behind the
    // property, so neighbours share blanks and a property found next may have lost the one in
    // front of it.
    QTest::addColumn<QString>("html");
    QTest::newRow("editor paragraph") << "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
                                         "-qt-block-indent:0; text-indent:0px;\">x</p>";
    QTest::newRow("blanks shared") << "a-b:0px; c-d: 0px; e-f:0px;g-h:0px;  i-j:0px;";
    QTest::newRow("names of three parts") << "x-y-z:0px; -qt-block-indent:0px; a-b-c-d: 0px;";
    QTest::newRow("no name") << ":0px; -:0px; a-:0px; -b:0px; a- b:0px; a -b:0px; a-b :0px; a-b:  0px;";
    QTest::newRow("other values") << "a-b:10px; a-b:0pt; a-b:0px a-b:00px; a-b:0px;;";
    QTest::newRow("digits and letters") << "a1-b:0px; 1a-b:0px; a-1b:0px; \u00e4a-b:0px;";
    QTest::newRow("qt indents") << " -qt-list-indent: 0; -qt-block-indent:00 -qt-block-indent:01; -qt-list-indent:;"
                                   "-qt-block-indent: ; -qt-list-indent:0 -qt-block-indent:0;  x";
    QTest::newRow("qt indents nested") << "-qt--qt-block-indent:0;-qt-list-indent:0;-qt-list-indent:-qt-block-indent:0";
    QTest::newRow("qt paragraph types") << " -qt-paragraph-type:empty; -qt-paragraph-type: x1 -qt-paragraph-type:;"
                                           " -qt-paragraph-type:a;-qt-paragraph-type:b -qt-paragraph-type:0";
    QTest::newRow("at the ends") << "-qt-block-indent:0";
    QTest::newRow("empty styles")
        << "style=\" \" style=\";\" style=\" ;\" style=\"  \" style=\"\" style=\"style=\"\" style=\"";
}

// The removals walk the side by hand; the patterns they stand for are the
// reference.
void TestKVHtmlProcessorSteps::zeroPropertiesGoAsThePatternsRemoveThem()
{
    // The patterns are applied one after the other to the whole text, and the step has to come to
    // the same result although it walks by hand. The pattern for empty styles comes last, because
    // the removals before it are what empties a style.
    QFETCH(QString, html);
    QString expected = html;
    expected.replace(QRegExp(QStringLiteral("[ ]?-qt-(list|block)-indent:[ ]?[0]+[;]?[ ]?")), QString());
    expected.replace(QRegExp(QStringLiteral("[ ]?-qt-paragraph-type:[ ]?[a-zA-Z]+[;]?[ ]?")), QString());
    // This one needs QRegularExpression, as QRegExp has no lookbehind. The lookbehind lets a name
    // start only at the beginning of a run of letters, and the possessive ++ takes the run whole,
    // so the pattern does not try the same letters again.
    expected.remove(QRegularExpression(QStringLiteral(" ?(?<![a-zA-Z])[a-zA-Z]++-[a-zA-Z]++: ?0px; ?")));
    expected.remove(QRegExp(QStringLiteral("style=\" ?;?\"")));
    // The tags around the row have to come through unchanged, so they are added to the expected
    // text as well.
    const QString withoutStyles = QStringLiteral("<span>") + html + QStringLiteral("</span>");
    QString cleaned = withoutStyles;
    processor()->traverseToClean(cleaned);
    QCOMPARE(cleaned, QStringLiteral("<span>") + expected + QStringLiteral("</span>"));
}

void TestKVHtmlProcessorSteps::weightsGoAsThePatternsNameThem_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("editor weights") << "<span style=\"font-weight:600;\">a</span><body style=\" font-weight:400;\">";
    QTest::newRow("blank after the colon") << "font-weight: 600; font-weight: 400; font-weight: 700;";
    // 6000 and 0600 contain 600 but are other numbers, so they fall under the pattern for any
    // number and become normal.
    QTest::newRow("numbers near the named ones")
        << "font-weight:6000; font-weight:0600; font-weight:60; font-weight:4000;";
    QTest::newRow("not a number")
        << "font-weight:  600; font-weight: bold; font-weight:; font-weight:600 x; font-weight:600";
    QTest::newRow("names in a row") << "font-weight:font-weight:600;font-weight:400;font-weight:900;";
}

// The weights are read by hand; the patterns they stand for are the reference.
void TestKVHtmlProcessorSteps::weightsGoAsThePatternsNameThem()
{
    QFETCH(QString, html);
    QString expected = html;
    // The two named weights have to go before the pattern for any number, which would otherwise
    // turn 600 into normal. The words written in their place hold no digits, so no later pattern
    // matches them again.
    expected.replace(QRegExp(QStringLiteral("font-weight: ?600;")), QStringLiteral("font-weight:bold;"));
    expected.replace(QRegExp(QStringLiteral("font-weight: ?400;")), QStringLiteral("font-weight:normal;"));
    expected.replace(QRegExp(QStringLiteral("font-weight: ?[0-9]+;")), QStringLiteral("font-weight: normal;"));
    QString cleaned = html;
    processor()->traverseToClean(cleaned);
    QCOMPARE(cleaned, expected);
}

// Everything up to the end of the head goes, and the closing html tag with it. Without an end of
// the head it is unknown where the head stops, so the side is left as it is.
void TestKVHtmlProcessorSteps::eraseNonNeededElements_data()
{
    addStepColumns();
    QTest::newRow("html and head")
        << "<html><head><style>p {}</style></head><body>x</body></html>" << "<body>x</body>";
    QTest::newRow("no head") << "<body>x<p>y</p></body>" << "<body>x<p>y</p></body>";
    QTest::newRow("no head end") << "<head><body>x</body>" << "<head><body>x</body>";
}

void TestKVHtmlProcessorSteps::eraseNonNeededElements()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->eraseNonNeededElements(html); });
}

// The prefix in the source tells the kind of medium. An image stays an img, loses the prefix and
// gets a closing slash if it has none; audio and video become elements of their own with an end
// tag. Only the attribute named src counts: the prefix in alt or data-src is left alone.
void TestKVHtmlProcessorSteps::mediaReferencesForServerUse_data()
{
    addStepColumns();
    QTest::newRow("image keeps its attributes")
        << "<img src=\"kvimage_abc.png\" width=\"100\" />" << "<img src=\"abc.png\" width=\"100\" />";
    QTest::newRow("image gets its slash") << "<img src=\"kvimage_0\" width=\"100\" height=\"50\">"
                                          << "<img src=\"0\" width=\"100\" height=\"50\"/>";
    QTest::newRow("audio") << "<img src=\"kvaudio_a.mp3\" />" << "<audio src=\"a.mp3\" ></audio>";
    QTest::newRow("video") << "<img src=\"kvvideo_{v-1}.mp4\">" << "<video src=\"{v-1}.mp4\"></video>";
    QTest::newRow("prefix elsewhere stays")
        << "<img alt=\"kvimage_\" src=\"kvimage_a\" />" << "<img alt=\"kvimage_\" src=\"a\" />";
    QTest::newRow("two equal images") << "<img src=\"kvimage_a\" /><img src=\"kvimage_a\" />"
                                      << "<img src=\"a\" /><img src=\"a\" />";
    QTest::newRow("formula untouched") << "<img src=\"kvformula_f.svg\" />" << "<img src=\"kvformula_f.svg\" />";
    // The bracket in "a > b" is text and ends no tag, and a line feed separates the tag's name
    // from its attribute as well as a blank does.
    QTest::newRow("medium after an untouched image and text")
        << "<p><img src=\"kvformula_f.svg\" /> a > b <img\nsrc=\"kvimage_a\"></p>"
        << "<p><img src=\"kvformula_f.svg\" /> a > b <img\nsrc=\"a\"/></p>";
    QTest::newRow("data-src stays") << "<img src=\"kvimage_pic.png\" data-src=\"kvimage_other.png\" />"
                                    << "<img src=\"pic.png\" data-src=\"kvimage_other.png\" />";
    QTest::newRow("data-src alone is no medium")
        << "<img data-src=\"kvimage_other.png\" />" << "<img data-src=\"kvimage_other.png\" />";
}

void TestKVHtmlProcessorSteps::mediaReferencesForServerUse()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->convertMediaReferencesForServerUse(html); });
}

// Only the exact small-letter <br> is closed; <BR> and a break that already has its slash stay.
// The document type, on the other hand, is removed in either case of its letters.
void TestKVHtmlProcessorSteps::editorMarkup_data()
{
    addStepColumns();
    QTest::newRow("line break") << "a<br>b" << "a<br/>b";
    QTest::newRow("line break in capitals") << "a<BR>b" << "a<BR>b";
    QTest::newRow("line breaks in a row") << "<br><br><br />" << "<br/><br/><br />";
    QTest::newRow("marker") << "a<!--KVDESKTOP-->b" << "ab";
    QTest::newRow("marker with blanks") << "a<!--  KVDESKTOP   -->b" << "ab";
    QTest::newRow("document type")
        << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">x"
        << "x";
    QTest::newRow("document type in small letters")
        << "<!doctype html public \"-//w3c//dtd html 4.0//en\" \"http://www.w3.org/tr/rec-html40/strict.dtd\">x"
        << "x";
}

void TestKVHtmlProcessorSteps::editorMarkup()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->removeEditorMarkup(html); });
}

// A body that is empty or holds one blank goes away with its tags; any other becomes a div and
// keeps its attributes. In the row with several bodies the two empty ones vanish between the
// others, and the end tag behind y is still turned into a div's.
void TestKVHtmlProcessorSteps::bodyWithDiv_data()
{
    addStepColumns();
    QTest::newRow("body with one blank") << "<body> </body>" << "";
    QTest::newRow("empty body") << "<body></body>" << "";
    QTest::newRow("body with text") << "<body style=\"x\">text</body>" << "<div style=\"x\">text</div>";
    QTest::newRow("empty bodies among others")
        << "<body class=\"a\"><p>x<br></p></body><body ></body><body> </body>y</body>"
        << "<div class=\"a\"><p>x<br></p></div>y</div>";
    QTest::newRow("empty") << "" << "";
}

void TestKVHtmlProcessorSteps::bodyWithDiv()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->replaceBodyWithDiv(html); });
}

// An editor document with the markup given in its body.
static QString editorDocument(const QString& body)
{
    // The frame is produced by the rich-text writer, and the extra markup is put in afterwards as
    // plain characters, just before the end of the body. Passed through setHtml() it would be
    // rewritten by the writer and lose the comment or the tag inside a value that a row is about.
    QTextDocument document;
    document.setHtml(QStringLiteral("<p>a<b>b</b><br>c</p><p style=\"font-size:13.5pt\">d</p>"));
    QString html = document.toHtml();
    return html.insert(html.lastIndexOf(QLatin1String("</body>")), body);
}

// The rows with a picture, a comment or an empty body hold something that keeps the chain from its
// single walk, the others do not, so both ways through cleanupDirtyHtml() are compared with the
// steps. In the row with a body tag inside a title, the walk has to treat that value as the steps
// do.
void TestKVHtmlProcessorSteps::chainGivesWhatItsStepsGive_data()
{
    QTest::addColumn<QString>("side");
    QTest::newRow("editor document") << editorDocument(QString());
    QTest::newRow("with a picture") << editorDocument(QStringLiteral("<p><img src=\"kvimage_a.png\" /><br /></p>"));
    QTest::newRow("with the marker comment") << editorDocument(QStringLiteral("<!--KVDESKTOP--><p>x<br>y</p>"));
    QTest::newRow("with a body tag in a value") << editorDocument(QStringLiteral("<p title=\"<body></body>\">x</p>"));
    QTest::newRow("fragment") << "<p>a<br>b</p><ul><li>c</li></ul>";
    QTest::newRow("empty body") << "<html><head></head><body> </body></html>";
}

// Where a side holds no medium, comment or empty body, the chain rewrites
// its line breaks and body tags in one walk: the same as the steps one by one.
void TestKVHtmlProcessorSteps::chainGivesWhatItsStepsGive()
{
    // The steps stand here in the order of the chain, starting with the repair, since the later
    // ones need attributes that are whole. A step added to cleanupDirtyHtml(), or moved within it,
    // has to be changed here as well.
    QFETCH(QString, side);
    KVHtmlProcessor* p = processor();
    QString stepByStep = side;
    p->parseErroneousElements(stepByStep);
    QVERIFY(p->findAndConvertFormulasForServerUse(stepByStep));
    p->traverseToClean(stepByStep);
    p->eraseNonNeededElements(stepByStep);
    QVERIFY(p->replaceImageTagWithInput_serverUse(stepByStep));
    p->convertMediaReferencesForServerUse(stepByStep);
    p->removeEditorMarkup(stepByStep);
    p->replaceBodyWithDiv(stepByStep);
    p->convertFontPointToPixel(stepByStep);
    p->removeFontFamilyQuotes(stepByStep);
    QString converted = side;
    QVERIFY(p->cleanupDirtyHtml(converted, false, true));
    // The chain cuts blanks off both ends of its result, which the steps by themselves do not do.
    QCOMPARE(converted, stepByStep.trimmed());
}

// Only the declarations of style attributes are rewritten: text that reads
// like them stands as typed, in the editor's side, in the server form and
// in the local form made from it, and in a side another client wrote.
void TestKVHtmlProcessorSteps::typedTextStandsInBothForms_data()
{
    // Each row reads like something a step looks for: weights and sizes of either form, indents, a
    // quoted family, even a whole style attribute. A step that searched the plain string instead
    // of the attribute values would change the words of the card.
    QTest::addColumn<QString>("typed");
    QTest::newRow("weight, size and margin") << "Notiz: font-weight:600; font-size:12pt; margin-left:40px";
    QTest::newRow("paragraph type and zero pixels") << "Merke: -qt-paragraph-type:empty; font-size:0px";
    QTest::newRow("server weight and size") << "font-weight:bold; font-size: 16px";
    QTest::newRow("named weights") << "font-weight:normal; font-weight:bolder;";
    QTest::newRow("indents") << "-qt-block-indent:2; -qt-list-indent:0;";
    QTest::newRow("quoted family") << "font-family:'Arial';";
    QTest::newRow("size past an int") << "font-size:99999999999pt;";
    QTest::newRow("a style attribute") << "Zitat: style=\"font-family:C059 [UKWN]; font-weight:bold\"";
    QTest::newRow("two style attributes") << "Tipp: style=\"a\" und style=\"b\"";
}

void TestKVHtmlProcessorSteps::typedTextStandsInBothForms()
{
    // The side goes to the server form, back, and to the server form again, with the text checked
    // after each conversion. The third conversion catches a rewrite that only finds something in
    // the local form made by dirtyupCleanHtml().
    QFETCH(QString, typed);
    QString html = editorSide(typed);
    QVERIFY(processor()->cleanupDirtyHtml(html, false, true));
    QCOMPARE(plainText(html), typed);
    QVERIFY(processor()->dirtyupCleanHtml(html, false, true));
    QCOMPARE(plainText(html), typed);
    // A second upload of the side as it came back.
    QVERIFY(processor()->cleanupDirtyHtml(html, false, true));
    QCOMPARE(plainText(html), typed);
    // Written as a browser writes text: quotes stand bare.
    const QString escaped = QString(typed).replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    // In the escaped text the ampersand was replaced first; done last, it would turn the "&lt;"
    // already written into "&amp;lt;". This side goes straight to the local form and never passed
    // through the rich-text writer, so its quotes are bare characters in the text.
    QString otherClients = "<div style=\"font-size:16px\"><p>" + escaped + "</p></div>";
    QVERIFY(processor()->dirtyupCleanHtml(otherClients, false, true));
    QCOMPARE(plainText(otherClients), typed);
}

// Style values in single quotes or bare are values as those in double
// quotes are, in both forms.
// What the rich-text writer makes of sides read from files and other
// clients, empty attribute values among it, keeps its text both ways.
void TestKVHtmlProcessorSteps::writtenSidesKeepTheirTextInBothForms_data()
{
    // Rows with empty values, which look like a doubled quote to a careless repair. If one of the
    // two quotes in src="" were taken as a stray, the value would stay open and swallow the text
    // up to the next quote.
    QTest::addColumn<QString>("read");
    QTest::newRow("picture without a source")
        << "<p>Vorher <img data-src=\"x.png\" alt=\"\"> nachher</p><p>Zweiter Absatz</p>";
    QTest::newRow("empty class") << "<div><p class=\"\">x</p><p>next</p></div>";
    QTest::newRow("empty style") << "<p><span style=\"\">x</span> y</p>";
    QTest::newRow("link without an address") << "<p><a href=\"\">Link</a> danach</p><p>Ende</p>";
    QTest::newRow("empty cells and lists")
        << "<table border=\"\"><tr><td width=\"\">a</td><td></td></tr></table><ul><li>b</li></ul><ol><li>c</li></ol>";
    QTest::newRow("quote in a font name") << "<p><span style=\"font-family:&quot;O'Neil&quot;\">Wort</span> fort</p>";
}

void TestKVHtmlProcessorSteps::writtenSidesKeepTheirTextInBothForms()
{
    // The expected text is read from the document and not from the row, as the reader may lay out
    // blanks, cells and list items in its own way. Both conversions then have to keep exactly that
    // text.
    QFETCH(QString, read);
    QTextDocument document;
    document.setHtml(read);
    const QString text = document.toPlainText();
    QString html = document.toHtml();
    QVERIFY(processor()->cleanupDirtyHtml(html, false, true));
    QCOMPARE(plainText(html), text);
    QVERIFY(processor()->dirtyupCleanHtml(html, false, true));
    QCOMPARE(plainText(html), text);
}

// The expected part always has double quotes: besides rewriting the declarations, the conversion
// puts the attribute into its usual form. That matters for a name in double quotes inside a value
// in single quotes, where the inner quotes would otherwise end the new value early.
void TestKVHtmlProcessorSteps::stylesInAnyQuotesAreRewritten_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("toServer");
    QTest::addColumn<QString>("declarations");
    QTest::newRow("single quotes, to the server")
        << "<p style='font-size:12pt; font-weight:600;'>a</p>" << true << "style=\"font-size: 16px; font-weight:bold;\"";
    QTest::newRow("bare, to the server")
        << "<p style=font-size:12pt;font-weight:600;>a</p>" << true << "style=\"font-size: 16px;font-weight:bold;\"";
    QTest::newRow("single quotes with a quoted name, to the server")
        << "<p STYLE = 'font-family:\"Arial\"; font-size:12pt'>a</p>" << true
        << "style=\"font-family:Arial; font-size: 16px\"";
    QTest::newRow("single quotes, to the local form")
        << "<div style='font-size:16px; font-weight:bold;'>a</div>" << false
        << "style=\"font-size: 12pt; font-weight: 600;\"";
    QTest::newRow("bare, to the local form")
        << "<div style=font-size:16px;font-weight:bold;>a</div>" << false << "style=\"font-size: 12pt;font-weight: 600;\"";
    // 40 pixels are one indent level. The margin is replaced by the indent, so the default margins
    // that are added leave out the left one.
    QTest::newRow("single quotes on a paragraph, to the local form")
        << "<p style='margin-left:40px'>a</p>" << false
        << "style=\"-qt-block-indent:1;margin-right:0px;margin-top:0px;margin-bottom:0px;\"";
}

void TestKVHtmlProcessorSteps::stylesInAnyQuotesAreRewritten()
{
    QFETCH(QString, side);
    QFETCH(bool, toServer);
    QFETCH(QString, declarations);
    // The flag chooses the chain. The side is then searched for the rewritten attribute and not
    // compared as a whole, since the chains also change the markup around it.
    QVERIFY(toServer ? processor()->cleanupDirtyHtml(side, false, true) : processor()->dirtyupCleanHtml(side, false, true));
    QVERIFY2(side.contains(declarations), qPrintable(side));
    QVERIFY2(!side.contains(QLatin1String("style='")), qPrintable(side));
}

// Runs of quotes and references in places where it matters which one is removed first and when the
// rest pairs up. The bar in two of the rows is there because the reference pattern takes it as a
// mark like the equals sign.
void TestKVHtmlProcessorSteps::strayQuotesGoAsThePatternsRemoveThem_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("tripled quote") << "<p style=\"\"\">x</p><p style=\"\"\">y</p>";
    QTest::newRow("quotes in a row") << "<a b=\"\"\"\"\"\" c:\"\"d;\"\">";
    QTest::newRow("stray before the mark") << "<a \"\" b=\"\">x<b\"\"|\"\">";
    QTest::newRow("mark after the run") << "<a b|\"\"c <d=\"\">";
    QTest::newRow("entity as the mark") << "<a b=&quot;\"\"&quot;\"&quot;&quot;\"\">";
    QTest::newRow("no tag") << "a=\"\"b &quot;\" c";
    QTest::newRow("at the end") << "<a b=\"\"\"";
}

// The repairs walk the side run by run; the patterns, each repeated from
// the start while the tag they match holds quotes that do not pair up, are
// the reference.
void TestKVHtmlProcessorSteps::strayQuotesGoAsThePatternsRemoveThem()
{
    QFETCH(QString, html);
    QString expected = html;
    // A tag up to one of the marks after which a stray is looked for. Inside brackets the bar is
    // an ordinary character, so the set holds four marks: equals sign, bar, colon and semicolon.
    const QString inTag = QStringLiteral("<[-a-zA-Z0-9_./&:;=\" ]*[=|:|;]");
    // The offset and length tell which part of a found stray is cut out. Of two quotes one goes;
    // of a reference and a quote the six characters of the reference go, from the start when it
    // comes first and from offset 1 when it follows the quote. A real quote remains in each case.
    const struct
    {
        QString stray;
        int offset;
        int length;
    } repairs[] = {{"\"\"", 0, 1}, {"&quot;\"", 0, 6}, {"\"&quot;", 1, 6}};
    for (const auto& repair : repairs) {
        QRegExp pattern(inTag + QRegExp::escape(repair.stray));
        // After a removal the position stays, so the same tag is tested again and may lose several
        // quotes. It moves on only when the quotes from there pair up: a style with three quotes
        // loses one, the two left pair up, and the search goes on one character later.
        for (int position = 0; (position = pattern.indexIn(expected, position)) != -1;) {
            // The same pairing check the repair code offers is used here, so this test compares
            // the walk and the order of removals, not the rule for when quotes pair.
            if (KVStrayQuoteRepair::hasPairedQuotes(QStringView(expected).mid(position), {})) {
                ++position;
                continue;
            }
            expected.remove(expected.indexOf(repair.stray, position) + repair.offset, repair.length);
        }
    }
    QString repaired = html;
    processor()->parseErroneousElements(repaired);
    QCOMPARE(repaired, expected);
}

// Sides a broken file or a hostile peer may bring, of a size where a step
// that reads the side again for each tag would take hours: each converts
// in one pass.
void TestKVHtmlProcessorSteps::hostileSidesConvertInOnePass_data()
{
    // Each piece leaves something open or repeats something that a search for the matching end
    // would have to look for: an unclosed value, a nested division, an image start without its
    // bracket. Repeated, it makes a step that searches to the end of the side for every piece
    // quadratic.
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("toServer");
    QTest::newRow("unclosed styles, to the local form") << "<p style=\"x " << false;
    QTest::newRow("unclosed styles, to the server") << "<p style=\"x " << true;
    QTest::newRow("stray quotes, to the server") << "<p style=\"\"\">x</p>" << true;
    QTest::newRow("open size and title, to the local form") << "<span style=\"font-size:12px <p title='x " << false;
    QTest::newRow("open size and title, to the server") << "<span style=\"font-size:12px <p title='x " << true;
    QTest::newRow("nested divisions, to the local form") << "<div>" << false;
    QTest::newRow("nested divisions, to the server") << "<div>" << true;
    QTest::newRow("paragraphs of a line break, to the local form") << "<p><br></p>" << false;
    QTest::newRow("image starts without an end, to the server") << "<img" << true;
    QTest::newRow("image starts without an end, to the local form") << "<img" << false;
}

void TestKVHtmlProcessorSteps::hostileSidesConvertInOnePass()
{
    QFETCH(QString, piece);
    QFETCH(bool, toServer);
    // The side is about one mebibyte whatever the length of the piece: "<div>" has five characters
    // and is repeated 1048576 / 5 = 209715 times. The check asks only that the conversion succeeds
    // and leaves something; a step that starts over for each tag shows itself by the time it
    // takes.
    QString side = "<div>" + piece.repeated(1024 * 1024 / piece.size()) + "</div>";
    QVERIFY(toServer ? processor()->cleanupDirtyHtml(side, false, true) : processor()->dirtyupCleanHtml(side, false, true));
    QVERIFY(!side.isEmpty());
}

void TestKVHtmlProcessorSteps::tagOfManyAttributesConvertsInOnePass_data()
{
    QTest::addColumn<bool>("toServer");
    QTest::newRow("to the local form") << false;
    QTest::newRow("to the server") << true;
}

// Each attribute of a tag is checked against the others in one step.
void TestKVHtmlProcessorSteps::tagOfManyAttributesConvertsInOnePass()
{
    // The attributes are numbered, so no two share a name and none can be dropped early as a
    // repeat. One mebibyte holds about 105000 of them; comparing each with all the others would
    // take more than five billion comparisons.
    QFETCH(bool, toServer);
    QString attributes;
    for (int index = 0; attributes.size() < 1024 * 1024; ++index)
        attributes += QStringLiteral(" a%1=\"\"").arg(index);
    QString side = "<div><p" + attributes + ">Wort</p></div>";
    QVERIFY(toServer ? processor()->cleanupDirtyHtml(side, false, true) : processor()->dirtyupCleanHtml(side, false, true));
    QCOMPARE(plainText(side), QStringLiteral("Wort"));
}

// ------------------------------------------------------- server to local

void TestKVHtmlProcessorSteps::emptySidesStayEmpty_data()
{
    // A side without content must come back as an empty string. The default body and header that
    // the local form gets would make an empty side look filled.
    addStepColumns();
    QTest::newRow("empty div") << "<div></div>" << "";
    QTest::newRow("div with a blank") << "<div> </div>" << "";
    QTest::newRow("empty") << "" << "";
}

void TestKVHtmlProcessorSteps::emptySidesStayEmpty()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->dirtyupCleanHtml(html, false, true); });
}

void TestKVHtmlProcessorSteps::blanksBeforeParagraphs_data()
{
    // Blanks and line breaks go only between a closing bracket and a paragraph's start or end tag.
    // Which bracket it is does not matter, so the typed one in "x>" counts too, while blanks after
    // a letter are part of the text and stay.
    addStepColumns();
    QTest::newRow("before a paragraph end") << "<p>x>\n  </p>" << "<p>x></p>";
    QTest::newRow("before a paragraph") << "</p>\r\n <p>" << "</p><p>";
    QTest::newRow("not after a bracket") << "<p>x  </p>" << "<p>x  </p>";
}

void TestKVHtmlProcessorSteps::blanksBeforeParagraphs()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->removeBlanksBeforeParagraphs(html); });
}

void TestKVHtmlProcessorSteps::traverseToDirty_data()
{
    // Turns the names of the weights back into numbers, margins into indent levels of 40 pixels,
    // and gives paragraphs, lists and list items the margins they lack. A tag without a style gets
    // a whole new attribute, followed by the blank or bracket that stood after its name.
    addStepColumns();
    QTest::newRow("bold") << "<span style=\"font-weight:bold;\">" << "<span style=\"font-weight: 600;\">";
    QTest::newRow("normal") << "<span style=\"font-weight: normal;\">" << "<span style=\"font-weight: 400;\">";
    // A name other than bold and normal becomes 400, written without the blank the other two get.
    QTest::newRow("other name") << "<span style=\"font-weight:bolder;\">" << "<span style=\"font-weight:400;\">";
    QTest::newRow("paragraph without style")
        << "<p>x</p>" << "<p style=\"margin-right:0px;-qt-block-indent:0;margin-top:0px;margin-bottom:0px;\" >x</p>";
    QTest::newRow("list item without style")
        << "<li>x</li>"
        << "<li style=\"margin-right:0px;-qt-block-indent:0;margin-top:0px;margin-bottom:0px;text-indent:0px;"
           "-qt-block-indent:0;margin-left:0px;\" >x</li>";
    // 80 / 40 gives level 2. The left margin has become the indent, so none is added for the
    // paragraph; in the list of the next row a left margin of 0px is added beside the indent.
    QTest::newRow("paragraph margin 80")
        << "<p style=\"margin-left:80px; color:red;\">x</p>"
        << "<p style=\"-qt-block-indent:2; color:red;margin-right:0px;margin-top:0px;margin-bottom:0px;\">x</p>";
    QTest::newRow("list margin 40")
        << "<ul style=\"margin-left:40px;\">"
        << "<ul style=\"-qt-list-indent:1;margin-right:0px;margin-left:0px;margin-top:0px;margin-bottom:0px;\">";
    QTest::newRow("empty style") << "<p style=\"\">x</p>"
                                 << "<p style=\"margin-right:0px;margin-left:0px;margin-top:0px;margin-bottom:0px;\">x</p>";
    QTest::newRow("preformatted untouched") << "<pre>x</pre>" << "<pre>x</pre>";
    // The margin is first limited to 2147483647, and that divided by 40 is 53687091 with the rest
    // dropped, the same level that traverseToClean() still turns into a margin without limiting
    // it.
    QTest::newRow("margin past an int")
        << "<p style=\"margin-left:99999999999px;\">x</p>"
        << "<p style=\"-qt-block-indent:53687091;margin-right:0px;margin-top:0px;margin-bottom:0px;\">x</p>";
    QTest::newRow("blank style") << "<p style=\" \">x</p><ul style=\"margin-left:40px;\">"
        << "<p style=\";margin-right:0px;margin-top:0px;margin-bottom:0px;\">x</p><ul style=\"-qt-list-indent:1;"
           "margin-right:0px;margin-left:0px;margin-top:0px;margin-bottom:0px;\">";
    // Tags are read as the HTML parser reads them: a tag named in a value is
    // no tag, and an attribute whose name ends in "style" no style.
    QTest::newRow("element named inside a long head")
        << "<p title=\"" + QString(100, QLatin1Char('t')) + "<li\" style=\"margin-left:40px; color:red;\">x</p>"
        << "<p title=\"" + QString(100, QLatin1Char('t'))
               + "<li\" style=\"-qt-block-indent:1; color:red;margin-right:0px;margin-top:0px;margin-bottom:0px;\">x</p>";
    // The first of two style attributes is the one taken apart.
    QTest::newRow("two style attributes")
        << "<p style=\"margin-left:40px;\" style=\"color:red;\">x</p>"
        << "<p style=\"-qt-block-indent:1;margin-right:0px;margin-top:0px;margin-bottom:0px;\" style=\"color:red;\">x</p>";
    // The name only ends in "style", so this is no style attribute. Its margin is not converted,
    // and the paragraph gets no style of its own either.
    QTest::newRow("style in another attribute's name")
        << "<p data-style=\"margin-left:40px\">x</p>" << "<p data-style=\"margin-left:40px\">x</p>";
    // Without the closing quote it is unknown where the value ends, so the tag is left alone
    // instead of taking text behind it for declarations.
    QTest::newRow("style without its closing quote") << "<li style=\"margin-left:40px>x</li>"
                                                     << "<li style=\"margin-left:40px>x</li>";
    QTest::newRow("tab and line feed after the name")
        << "<p\tstyle=\"margin-left:40px;\">x</p><ul\n>"
        << "<p\tstyle=\"-qt-block-indent:1;margin-right:0px;margin-top:0px;margin-bottom:0px;\">x</p><ul style=\""
           "margin-right:0px;-qt-list-indent:0;margin-top:0px;margin-bottom:0px;-qt-list-indent: 1;margin-left:0px;\" \n>";
    QTest::newRow("digit and underscore after the name") << "<p1>a</p1><li_x>b</li_x>" << "<p1>a</p1><li_x>b</li_x>";
    // A hyphen ends the name here, so this is treated as an ol and the new style is put between
    // the name and the hyphen. A digit or an underscore, as in the row above, makes it another
    // name.
    QTest::newRow("hyphen after the name")
        << "<ol-x>c</ol-x>"
        << "<ol style=\"margin-right:0px;-qt-list-indent:0;margin-top:0px;margin-bottom:0px;-qt-list-indent: 1;"
           "margin-left:0px;\" -x>c</ol-x>";
    // A no-break space is no blank to the HTML parser: the margin stays a
    // margin, which the rich-text reader shows as the indent.
    QTest::newRow("name followed by a character beyond ASCII")
        << QString::fromUtf8("<p\u00e9>x</p\u00e9><li\u00a0style=\"margin-left:40px\">y</li>")
        << QString::fromUtf8("<p\u00e9>x</p\u00e9><li\u00a0style=\"margin-left:40px\">y</li>");
    QTest::newRow("many elements")
        << QStringLiteral("<p>x</p><li>y</li><p style=\"margin-left:80px; color:red;\">z</p>").repeated(300)
        << QStringLiteral("<p style=\"margin-right:0px;-qt-block-indent:0;margin-top:0px;margin-bottom:0px;\" >x</p>"
                          "<li style=\"margin-right:0px;-qt-block-indent:0;margin-top:0px;margin-bottom:0px;"
                          "text-indent:0px;-qt-block-indent:0;margin-left:0px;\" >y</li>"
                          "<p style=\"-qt-block-indent:2; color:red;margin-right:0px;margin-top:0px;"
                          "margin-bottom:0px;\">z</p>")
               .repeated(300);
}

void TestKVHtmlProcessorSteps::traverseToDirty()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->traverseToDirty(html); });
}

// An open break and a break with an end tag both become one closed break, which is the form the
// pattern for closed breaks in illegalLinebreaks_data() looks for.
void TestKVHtmlProcessorSteps::paragraphLineBreaks_data()
{
    addStepColumns();
    QTest::newRow("open break") << "<p><br></p>" << "<p><br /></p>";
    QTest::newRow("break pair") << "<p><br></br></p>" << "<p><br /></p>";
}

void TestKVHtmlProcessorSteps::paragraphLineBreaks()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->closeParagraphLineBreaks(html); });
}

// Only the value false is removed. The blank in front of the attribute stays, so the tags end in a
// blank before the bracket.
void TestKVHtmlProcessorSteps::contenteditable_data()
{
    addStepColumns();
    QTest::newRow("twice") << "<span contenteditable=\"false\">a</span><b contenteditable=\"false\">"
                           << "<span >a</span><b >";
    QTest::newRow("editable stays") << "<span contenteditable=\"true\">" << "<span contenteditable=\"true\">";
}

void TestKVHtmlProcessorSteps::contenteditable()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->removeContenteditableAttr(html); });
}

// The way back from convertMediaReferencesForServerUse(): the element decides the prefix, and
// audio and video become images again, because that is what the local form shows them as. Sources
// that already have a prefix, belong to a cloze gap or are full addresses are not media of the
// card and stay.
void TestKVHtmlProcessorSteps::mediaReferencesForLocalUse_data()
{
    addStepColumns();
    QTest::newRow("image") << "<img src=\"abc.png\" width=\"100\">" << "<img src=\"kvimage_abc.png\" width=\"100\"/>";
    // The name has to be replaced at its own position. Replacing each 0 in the tag would also
    // change width="100" and height="50".
    QTest::newRow("medium named 0 leaves the width") << "<img src=\"0\" width=\"100\" height=\"50\"/>"
                                                     << "<img src=\"kvimage_0\" width=\"100\" height=\"50\"/>";
    QTest::newRow("audio") << "<audio src=\"a.mp3\"></audio>" << "<img src=\"kvaudio_a.mp3\"/>";
    QTest::newRow("video") << "<video controls src=\"v.mp4\"></video>" << "<img controls src=\"kvvideo_v.mp4\"/>";
    QTest::newRow("prefixed stays") << "<img src=\"kvimage_a.png\" />" << "<img src=\"kvimage_a.png\" />";
    QTest::newRow("cloze gap stays") << "<img src=\"input_ab-12_x\" />" << "<img src=\"input_ab-12_x\" />";
    // Sources that stay unchanged must not stop the search for the media behind them. The video
    // has no end tag, so only its start tag is replaced and the text after it is kept.
    QTest::newRow("media after a gap, an address and an unclosed video")
        << "<img src=\"input_ab-12_x\" /><img src=\"https://host/a.png\"><video src=\"v.mp4\">x<audio src=\"a.mp3\"></audio>"
        << "<img src=\"input_ab-12_x\" /><img src=\"https://host/a.png\"><img src=\"kvvideo_v.mp4\"/>x<img src=\"kvaudio_a.mp3\"/>";
    QTest::newRow("outside address stays") << "<img src=\"https://host/a.png\">" << "<img src=\"https://host/a.png\">";
    QTest::newRow("data-src stays") << "<img src=\"pic.png\" data-src=\"other.png\">"
                                    << "<img src=\"kvimage_pic.png\" data-src=\"other.png\"/>";
    QTest::newRow("data-src before the source stays")
        << "<img data-src=\"other.png\" src=\"pic.png\">" << "<img data-src=\"other.png\" src=\"kvimage_pic.png\"/>";
}

void TestKVHtmlProcessorSteps::mediaReferencesForLocalUse()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->convertMediaReferencesForLocalUse(html); });
}

void TestKVHtmlProcessorSteps::doctypeHeader()
{
    // The header brings the head that replaceFirstDivWithBody() needs; a side without one is left
    // unchanged there. The division is not touched by this step, so the result has no body yet.
    QString html = QStringLiteral("<div>x</div>");
    processor()->addQTexteditDoctypeHeader(html);
    QCOMPARE(html, QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                  "\"http://www.w3.org/TR/REC-html40/strict.dtd\"><html><head><meta "
                                  "name=\"qrichtext\"content=\"1\" /><style type=\"text/css\">p, li { white-space: "
                                  "pre-wrap; }</style></head><div>x</div></html>"));
}

// The first division after the head becomes the body, and the last end tag of a division becomes
// its end; the inner one keeps its tags. With no division there, a default body is put around the
// content, and a missing end of the html element is added. A body that is already there is kept.
void TestKVHtmlProcessorSteps::firstDivWithBody_data()
{
    addStepColumns();
    const QString body = QStringLiteral(
        "<body style=\"font-family:'Arial'; font-size:12pt; font-weight:normal; font-style:normal;\">");
    QTest::newRow("div") << "<head></head><div style=\"a\">t<div>u</div></div>"
                         << "<head></head><body style=\"a\">t<div>u</div></body>";
    QTest::newRow("default body") << "<html><head></head><p>t</p></html>"
                                  << "<html><head></head>" + body + "<p>t</p></body></html>";
    QTest::newRow("default body without html end")
        << "<head></head><p>t</p>" << "<head></head>" + body + "<p>t</p></body></html>";
    QTest::newRow("body kept") << "<head></head><body>t</body>" << "<head></head><body>t</body>";
    QTest::newRow("no head") << "<p>t</p>" << "<p>t</p>";
    QTest::newRow("empty") << "" << "";
}

void TestKVHtmlProcessorSteps::firstDivWithBody()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->replaceFirstDivWithBody(html); });
}

void TestKVHtmlProcessorSteps::illegalLinebreaks_data()
{
    // The pattern column is added before the two step columns, so each row gives the pattern
    // first.
    QTest::addColumn<QString>("pattern");
    addStepColumns();
    const QString closed = QStringLiteral("<p([^>]*)> ?<br ?/> ?</p>");
    const QString open = QStringLiteral("<p([^>]*)> ?<br> ?</p>");
    const QString emptyStyle = QStringLiteral(
        " style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
        "-qt-block-indent:0; text-indent:0px;\"");
    QTest::newRow("no attributes") << closed << "<p><br /></p>" << "<p" + emptyStyle + "><br /></p>";
    // The missing declarations are put in front of those the style already has, and one that is
    // present is not added a second time, as the next row shows. A paragraph without a style gets
    // the complete one instead.
    QTest::newRow("style in front")
        << closed << "<p style=\"margin-top:0px;\"><br/></p>"
        << "<p style=\"text-indent:0px;-qt-block-indent:0;-qt-paragraph-type:empty;margin-top:0px;\"><br/></p>";
    QTest::newRow("indent present") << closed << "<p style=\"-qt-block-indent:0;\"><br /></p>"
                                    << "<p style=\"text-indent:0px;-qt-paragraph-type:empty;-qt-block-indent:0;\"><br /></p>";
    QTest::newRow("open break") << open << "<p> <br> </p>" << "<p" + emptyStyle + "> <br> </p>";
    QTest::newRow("text stays") << closed << "<p>x<br /></p>" << "<p>x<br /></p>";
    QTest::newRow("attributes without style")
        << closed << "<p align=\"center\"><br /></p>" << "<p" + emptyStyle + " align=\"center\"><br /></p>";
}

void TestKVHtmlProcessorSteps::illegalLinebreaks()
{
    // The expression is a local copy, as a QRegExp keeps the result of its last match and cannot
    // be a shared constant. The lambda holds it by reference, which is valid because checkStep()
    // calls the step before it returns.
    QFETCH(QString, pattern);
    QRegExp expression(pattern);
    checkStep([&expression](KVHtmlProcessor* p, QString& html) { p->parseIllegalLinebreaks(html, expression); });
}

void TestKVHtmlProcessorSteps::clozeUuid_data()
{
    // A gap is an image whose source starts with "input_" and the id. Once the side has a gap with
    // the old id, every copy of the id is replaced, also in the text; without such a gap nothing
    // changes, even where the id stands in the text.
    addStepColumns();
    QTest::newRow("known gap, also outside it")
        << "<img src=\"input_ab-1_x\" /> ab-1" << "<img src=\"input_cd-2_x\" /> cd-2";
    QTest::newRow("unknown gap") << "<img src=\"input_ef-3_x\" /> ab-1" << "<img src=\"input_ef-3_x\" /> ab-1";
    QTest::newRow("no gap") << "ab-1" << "ab-1";
}

void TestKVHtmlProcessorSteps::clozeUuid()
{
    checkStep([](KVHtmlProcessor* p, QString& html) {
        p->replaceClozeUuid(html, QStringLiteral("ab-1"), QStringLiteral("cd-2"));
    });
}

void TestKVHtmlProcessorSteps::videoTags_data()
{
    // Removes the whole tag and nothing around it. The prefix is looked for in src alone, so an
    // image that names a video in data-src stays.
    addStepColumns();
    QTest::newRow("video goes") << "a<img src=\"kvvideo_v.mp4\" />b" << "ab";
    QTest::newRow("image and audio stay") << "<img src=\"kvimage_i.png\" /><img src=\"kvaudio_a.mp3\" />"
                                          << "<img src=\"kvimage_i.png\" /><img src=\"kvaudio_a.mp3\" />";
    QTest::newRow("video in data-src stays") << "<img src=\"kvimage_i.png\" data-src=\"kvvideo_v.mp4\" />"
                                             << "<img src=\"kvimage_i.png\" data-src=\"kvvideo_v.mp4\" />";
}

void TestKVHtmlProcessorSteps::videoTags()
{
    checkStep([](KVHtmlProcessor* p, QString& html) { p->removeVideoTags(html); });
}

void TestKVHtmlProcessorSteps::mediaReferenceRoundTrip_data()
{
    // The inputs are already written as convertMediaReferencesForLocalUse() writes them, with the
    // slash directly before the bracket, so the two conversions can be expected to give back the
    // very same characters.
    QTest::addColumn<QString>("local");
    QTest::newRow("image named 0") << "<img src=\"kvimage_0\" width=\"100\" height=\"50\"/>";
    QTest::newRow("image") << "<img src=\"kvimage_{a-b}.png\" alt=\"x\"/>";
}

void TestKVHtmlProcessorSteps::mediaReferenceRoundTrip()
{
    QFETCH(QString, local);
    QString html = local;
    processor()->convertMediaReferencesForServerUse(html);
    processor()->convertMediaReferencesForLocalUse(html);
    QCOMPARE(html, local);
}

void TestKVHtmlProcessorSteps::pendingEventsEverySixtyConversions()
{
    // A timer of 0 ms fires only when events are processed, so the flag shows whether a call did
    // that. How many calls earlier conversions have already counted is not known here, so the
    // first loop goes on until the flag is set, at most 60 calls, and leaves the count at its
    // start.
    bool delivered = false;
    QTimer::singleShot(0, this, [&delivered]() { delivered = true; });
    for (int call = 0; call < 60 && !delivered; ++call)
        processor()->processGuiEvents();
    QVERIFY(delivered);

    // From this known point on the distance can be measured: 59 calls deliver nothing, and the
    // 60th does. Without the first loop the events could come anywhere among these calls.
    delivered = false;
    QTimer::singleShot(0, this, [&delivered]() { delivered = true; });
    for (int call = 0; call < 59; ++call)
        processor()->processGuiEvents();
    QVERIFY(!delivered);
    processor()->processGuiEvents();
    QVERIFY(delivered);
}

// destroy() may be called with no instance left, and instance() makes a new one afterwards. The
// new pointer is only checked for not being null, as it may well have the same address as the old
// one. From the first destroy() on, the pointer called first must not be used.
void TestKVHtmlProcessorSteps::singletonLifeCycle()
{
    KVHtmlProcessor* first = KVHtmlProcessor::instance();
    QCOMPARE(KVHtmlProcessor::instance(), first);
    KVHtmlProcessor::destroy();
    KVHtmlProcessor::destroy();
    QVERIFY(KVHtmlProcessor::instance() != nullptr);
}

// The test class is declared in a .cpp file, so the output of moc for its Q_OBJECT is included at
// the end, after the class is complete.
KV_TEST_MAIN(TestKVHtmlProcessorSteps)
#include "tst_kvhtmlprocessorsteps.moc"
