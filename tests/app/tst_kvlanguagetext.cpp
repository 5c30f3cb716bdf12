// kv-test: reads-checkout (the sources of the program)
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include "EncodedString.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "KVTestMain.h"
#include "KVTextTable.h"
#include "texts/app.h"

// None of the tests needs a set-up step or a result of another. The two date tests also read the
// program's source tree at run time, so the folder in KV_CHECKOUT_DIR must still exist then.
class TestKVLanguageText : public QObject
{
    Q_OBJECT

private slots:
    void scramblingRoundTrips_data();
    void scramblingRoundTrips();
    void decodesAnIndependentlyBuiltStoredForm();
    void xorRepeatsTheKey();
    void resourceDecodingKeepsTheSize();
    void lookupFollowsIdAndLanguage_data();
    void lookupFollowsIdAndLanguage();
    void languageListIsInKeyOrder();
    void dateFormatsOfTheTextTableRenderInGerman_data();
    void dateFormatsOfTheTextTableRenderInGerman();
    void noDateTextFollowsTheMachineLocale();
};

namespace {
// A format token that writes a day or month name.
const QRegularExpression DateNameToken(QStringLiteral("MMM|ddd"));

// KV_CHECKOUT_DIR has to be a string literal, as it is joined with "/src/" at compile time. An
// empty relative path gives the source folder itself.
QString sourceFolder(const QString& relativePath)
{
    return QStringLiteral(KV_CHECKOUT_DIR "/src/") + relativePath;
}
}

void TestKVLanguageText::scramblingRoundTrips_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("key");
    QTest::newRow("short key") << QStringLiteral("SELECT * FROM filecards WHERE id = ?") << QStringLiteral("k");
    QTest::newRow("key longer than text") << QStringLiteral("ab") << QStringLiteral("a much longer key than the text");
    // These characters take more than one byte each, and the emoji two UTF-16 units, so scrambling
    // that kept one byte per character would lose them.
    QTest::newRow("outside Latin-1") << QStringLiteral("Grüße – 日本語 🎓 Português") << QStringLiteral("m4Qz-Lr8");
    QTest::newRow("empty text") << QString() << QStringLiteral("key");
}

void TestKVLanguageText::scramblingRoundTrips()
{
    QFETCH(QString, plain);
    QFETCH(QString, key);
    const EncodedString stored = EncodedString::encode(plain, key);
    QCOMPARE(stored.decode(key), plain);
    // An empty text has nothing to scramble, so only other texts must differ from their stored
    // form.
    if (!plain.isEmpty())
        QVERIFY(stored.storedForm() != plain);
}

// Decodes a value worked out by hand. The round trip alone would not notice mistakes in encode()
// and decode() that cancel each other.
void TestKVLanguageText::decodesAnIndependentlyBuiltStoredForm()
{
    // "AB" XOR 0x01 gives 0x40 0x43, whose Base64 is "QEM=".
    QCOMPARE(EncodedString(QStringLiteral("QEM=")).decode(QStringLiteral("\x01")), QStringLiteral("AB"));
    QCOMPARE(EncodedString().decode(QStringLiteral("key")), QString());
}

void TestKVLanguageText::xorRepeatsTheKey()
{
    QByteArray data("\x10\x20\x30\x40\x50", 5);
    // The data is changed in place, and the two key bytes alternate: 0x10 ^ 0x01 = 0x11, 0x20 ^
    // 0x02 = 0x22, then 0x30 ^ 0x01 = 0x31 again.
    EncodedString::XOR_BA(data, QByteArray("\x01\x02", 2));
    QCOMPARE(data, QByteArray("\x11\x22\x31\x42\x51", 5));

    QByteArray empty;
    EncodedString::XOR_BA(empty, QByteArray("key"));
    QVERIFY(empty.isEmpty());
}

void TestKVLanguageText::resourceDecodingKeepsTheSize()
{
    const QByteArray script("CREATE TABLE options (key TEXT, value TEXT);\n");
    QByteArray data = script;
    // The same call scrambles and restores, in place and without changing the length. The first
    // call therefore has to alter the script and the second bring it back.
    DecodeResource(data);
    QCOMPARE(data.size(), script.size());
    QVERIFY(data != script);
    DecodeResource(data);
    QCOMPARE(data, script);
}

void TestKVLanguageText::lookupFollowsIdAndLanguage_data()
{
    QTest::addColumn<qint64>("textId");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("German") << KVTextId::ExceptionPasswordsDiffer << "DE" << QStringLiteral("Die Passwörter stimmen nicht überein.");
    QTest::newRow("English") << KVTextId::ExceptionPasswordsDiffer << "EN" << QStringLiteral("The passwords do not match.");
    QTest::newRow("Portuguese") << KVTextId::ExceptionPasswordsDiffer << "PT" << QStringLiteral("As palavras-passe não coincidem.");
    // There is no fallback: a language the text has no value for gives an empty string, just like
    // an unknown id.
    QTest::newRow("translated text asked as SYS") << KVTextId::ExceptionPasswordsDiffer << "SYS" << QString();
    QTest::newRow("unknown id") << qint64(9999998) << "DE" << QString();
}

void TestKVLanguageText::lookupFollowsIdAndLanguage()
{
    QFETCH(qint64, textId);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    QCOMPARE(KVLanguageText::lookup(textId, language), expected);
}

void TestKVLanguageText::languageListIsInKeyOrder()
{
    QCOMPARE(KVLanguageText::languages().keys(), (QStringList{"DE", "EN", "PT"}));
    QCOMPARE(KVLanguageText::languages().value("PT"), QStringLiteral("Português"));
    // No language is passed here, and the German text is expected.
    QCOMPARE(KVLanguageText::ui(KVTextId::ExceptionPasswordsDiffer), QStringLiteral("Die Passwörter stimmen nicht überein."));
}

void TestKVLanguageText::dateFormatsOfTheTextTableRenderInGerman_data()
{
    QTest::addColumn<QString>("format");
    const QRegularExpression valueLine(QStringLiteral("^(DE|EN|PT|SYS): (.*)$"));
    QDirIterator files(sourceFolder(QStringLiteral("recources/texts")), {QStringLiteral("*.txt")}, QDir::Files);
    int found = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QString textName;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // A line starting with '[' names the text, and the name holds for the value lines
            // below it until the next such line.
            if (line.startsWith(QLatin1Char('[')))
                textName = line;
            const QRegularExpressionMatch value = valueLine.match(line);
            // Keeps only values that write a month or day name. "DE: d. MMMM yyyy" would become a
            // row, "DE: dd.MM.yyyy" would not.
            if (!value.hasMatch() || !value.captured(2).contains(DateNameToken))
                continue;
            QTest::newRow(qPrintable(textName + QLatin1Char(' ') + value.captured(1))) << value.captured(2);
            ++found;
        }
    }
    // Without this check a moved folder or a changed line format would leave the test without rows
    // and unnoticed.
    QVERIFY(found > 0);
}

void TestKVLanguageText::dateFormatsOfTheTextTableRenderInGerman()
{
    QFETCH(QString, format);
    // A Thursday in December: its names differ in German and English.
    const QString shown = KVSettingsService::programLocale().toString(QDate(2026, 12, 17), format);
    // Longer tokens come first, because "MMMM" also contains "MMM". Each token found is removed
    // from the rest, so for "dddd, d. MMMM" only "Donnerstag" and "Dezember" are looked for, not
    // "Do." and "Dez.".
    const QList<QPair<QString, QString>> germanForToken{{QStringLiteral("MMMM"), QStringLiteral("Dezember")},
                                                        {QStringLiteral("MMM"), QStringLiteral("Dez.")},
                                                        {QStringLiteral("dddd"), QStringLiteral("Donnerstag")},
                                                        {QStringLiteral("ddd"), QStringLiteral("Do.")}};
    QString rest = format;
    for (const auto& token : germanForToken) {
        if (!rest.contains(token.first))
            continue;
        QVERIFY2(shown.contains(token.second), qPrintable(shown));
        rest.remove(token.first);
    }
    // Neither abbreviation occurs in the German names, so a hit means that an English name was
    // written.
    for (const char* english : {"Dec", "Thu"})
        QVERIFY2(!shown.contains(QLatin1String(english)), qPrintable(shown));
}

// Names and dates in the program's texts come from the program language's
// locale: neither the machine's locale, nor the default one (which follows
// the stored language code), nor a format written into the code.
void TestKVLanguageText::noDateTextFollowsTheMachineLocale()
{
    // Finds the system locale, a method called directly on a default QLocale, and the date formats
    // of the Qt namespace that depend on a locale.
    const QRegularExpression machineLocale(QStringLiteral(
        "QLocale::system\\(\\)|QLocale\\(\\)\\.|Qt::(SystemLocale|DefaultLocale|Locale)\\w*Date"));
    // Looks for a toString() call with a quoted format that holds a name token; excluding ';'
    // keeps the match within one statement.
    const QRegularExpression formatInCode(QStringLiteral("toString\\([^;]*\"[^\"]*(MMM|ddd)"));
    QStringList found;
    // Only the src folder is searched, so the patterns in this test do not match themselves.
    QDirIterator files(sourceFolder(QString()), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        int lineNumber = 0;
        // Each line is matched by itself, comments included, so a pattern has to fit on one line
        // to be found.
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            ++lineNumber;
            if (line.contains(machineLocale) || line.contains(formatInCode))
                found << QStringLiteral("%1:%2: %3").arg(QFileInfo(file).fileName()).arg(lineNumber)
                             .arg(line.trimmed());
        }
    }
    // All hits are collected first, so the comparison covers the whole tree and not just the first
    // file with a hit.
    QCOMPARE(found, QStringList());
}

KV_TEST_MAIN(TestKVLanguageText)
#include "tst_kvlanguagetext.moc"
