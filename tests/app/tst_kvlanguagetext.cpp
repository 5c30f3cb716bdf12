#include <QTest>

#include "EncodedString.h"
#include "KVLanguageText.h"
#include "KVTestMain.h"
#include "KVTextTable.h"
#include "texts/app.h"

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
};

void TestKVLanguageText::scramblingRoundTrips_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("key");
    QTest::newRow("short key") << QStringLiteral("SELECT * FROM filecards WHERE id = ?") << QStringLiteral("k");
    QTest::newRow("key longer than text") << QStringLiteral("ab") << QStringLiteral("a much longer key than the text");
    QTest::newRow("outside Latin-1") << QStringLiteral("Grüße – 日本語 🎓 Português") << QStringLiteral("m4Qz-Lr8");
    QTest::newRow("empty text") << QString() << QStringLiteral("key");
}

void TestKVLanguageText::scramblingRoundTrips()
{
    QFETCH(QString, plain);
    QFETCH(QString, key);
    const EncodedString stored = EncodedString::encode(plain, key);
    QCOMPARE(stored.decode(key), plain);
    if (!plain.isEmpty())
        QVERIFY(stored.storedForm() != plain);
}

void TestKVLanguageText::decodesAnIndependentlyBuiltStoredForm()
{
    // "AB" XOR 0x01 gives 0x40 0x43, whose Base64 is "QEM=".
    QCOMPARE(EncodedString(QStringLiteral("QEM=")).decode(QStringLiteral("\x01")), QStringLiteral("AB"));
    QCOMPARE(EncodedString().decode(QStringLiteral("key")), QString());
}

void TestKVLanguageText::xorRepeatsTheKey()
{
    QByteArray data("\x10\x20\x30\x40\x50", 5);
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
    QCOMPARE(KVLanguageText::ui(KVTextId::ExceptionPasswordsDiffer), QStringLiteral("Die Passwörter stimmen nicht überein."));
}

KV_TEST_MAIN(TestKVLanguageText)
#include "tst_kvlanguagetext.moc"
