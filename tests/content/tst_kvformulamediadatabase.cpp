/*
 * Sends card HTML through KVHtmlProcessor in both directions and checks the KVMedia row in
 * between. localForm() turns the server's LaTeX into references to formula media;
 * cleanupDirtyHtml() turns them back. With the database closed, the same path has to leave the
 * LaTeX in the text.
 */
#include <QImage>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTextDocument>

#include "KVFileCard.h"
#include "KVHtmlProcessor.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// Formulas of card HTML become media of the user's database once it is open,
// rendered by the packaged MathJax, and come back as LaTeX for the server.
class TestKVFormulaMediaDatabase : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void formulaRoundTripsThroughTheDatabase();
    void closedDatabaseLeavesFormulasAsText();

private:
    static KVHtmlProcessor* processor();
    static QString localForm(const QString& serverForm, KVFileCard& card);
    static KVFileCard* cardOfLesson();
};

void TestKVFormulaMediaDatabase::cleanupTestCase()
{
    // Both tests work with the same processor instance, so it goes only after the last one.
    KVHtmlProcessor::destroy();
}

KVHtmlProcessor* TestKVFormulaMediaDatabase::processor()
{
    return KVHtmlProcessor::instance();
}

// Exists in memory only. Its ids 7 and 3 are those the media row has to carry. The caller owns the
// card.
KVFileCard* TestKVFormulaMediaDatabase::cardOfLesson()
{
    auto* card = new KVFileCard;
    card->setID(7);
    card->setLessonForeignKey(3);
    return card;
}

// Works on a copy of the text and prepares the markup before the formulas are replaced.
QString TestKVFormulaMediaDatabase::localForm(const QString& serverForm, KVFileCard& card)
{
    QString side = serverForm;
    processor()->dirtyupCleanHtml(side, false, true);
    processor()->findAndConvertFormulasForLocalUse(side, &card);
    return side;
}

void TestKVFormulaMediaDatabase::formulaRoundTripsThroughTheDatabase()
{
    KVTestDatabase database;
    database.create();
    QScopedPointer<KVFileCard> card(cardOfLesson());
    QString side = localForm(QStringLiteral("<div><p>Es gilt \\(x^2+1\\).</p></div>"), *card);
    QVERIFY2(side.contains(QLatin1String("kvformula_")), qPrintable(side));
    QVERIFY(!side.contains(QLatin1String("\\(")));

    QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM KVMedia")).toInt(), 1);
    QCOMPARE(database.scalar(QStringLiteral("SELECT latexFormula FROM KVMedia")).toString(), QStringLiteral("x^2+1"));
    QCOMPARE(database.scalar(QStringLiteral("SELECT fk_filecard FROM KVMedia")).toInt(), 7);
    QCOMPARE(database.scalar(QStringLiteral("SELECT fk_lesson FROM KVMedia")).toInt(), 3);
    QCOMPARE(database.scalar(QStringLiteral("SELECT webFormula FROM KVMedia")).toInt(), 1);
    const QString name = database.scalar(QStringLiteral("SELECT mediaName FROM KVMedia")).toString();
    // The reference must name the stored row; otherwise the formula could not be found again.
    QVERIFY(side.contains(QStringLiteral("kvformula_") + name));
    const QByteArray svg = database.scalar(QStringLiteral("SELECT data FROM KVMedia")).toByteArray();
    // An image that cannot be decoded is null, so this demands a drawable SVG and not just some
    // data.
    QVERIFY(!QImage::fromData(svg, "SVG").isNull());

    // The rich-text editor rewrites the local form before it is sent.
    QTextDocument editor;
    // The round trip through QTextDocument rewrites the markup, so only the formula is looked for
    // afterwards, not an identical text.
    editor.setHtml(side);
    QString serverSide = editor.toHtml();
    processor()->cleanupDirtyHtml(serverSide, false, true);
    QVERIFY2(serverSide.contains(QLatin1String("\\(x^2+1\\)")), qPrintable(serverSide));
    QVERIFY(!serverSide.contains(QLatin1String("kvformula_")));
}

void TestKVFormulaMediaDatabase::closedDatabaseLeavesFormulasAsText()
{
    KVTestDatabase database;
    database.create();
    // Created first and then closed, so the processor meets a database that exists but is not
    // open.
    database.close();
    QScopedPointer<KVFileCard> card(cardOfLesson());
    const QString side = localForm(QStringLiteral("<div><p>\\(y\\)</p></div>"), *card);
    QVERIFY2(side.contains(QLatin1String("\\(y\\)")), qPrintable(side));
    QVERIFY(!side.contains(QLatin1String("kvformula_")));
}

KV_TEST_MAIN(TestKVFormulaMediaDatabase)
#include "tst_kvformulamediadatabase.moc"
