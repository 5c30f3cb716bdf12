#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include "KVFontService.h"
#include "KVLogMessages.h"
#include "KVTestMain.h"

namespace {
const QString ResourceFamily = QStringLiteral("Doulos SIL");

// The families of every font the application itself registered.
QStringList applicationFontFamilies()
{
    QStringList families;
    for (int id = 0; id < 256; ++id)
        families += QFontDatabase::applicationFontFamilies(id);
    return families;
}

QByteArray resourceFontData()
{
    QFile font(KVFontService::ResourceFontFolder + QStringLiteral("/DoulosSIL"));
    return font.open(QIODevice::ReadOnly) ? font.readAll() : QByteArray();
}
}

class TestKVFontService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void resourceFolderHoldsTheFont();
    void resourceFontIsRegisteredButNotRecorded();
    void removingWithoutLessonFontsKeepsTheResourceFont();
    void familyNameOfFontData_data();
    void familyNameOfFontData();
    void validFontFile_data();
    void validFontFile();
    void unreadableFontFileIsLogged();

private:
    QString writeFile(const QString& name, const QByteArray& content);

    QTemporaryDir m_folder;
};

void TestKVFontService::init()
{
    QFontDatabase::removeAllApplicationFonts();
}

QString TestKVFontService::writeFile(const QString& name, const QByteArray& content)
{
    QSaveFile file(m_folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QString();
    return file.fileName();
}

void TestKVFontService::resourceFolderHoldsTheFont()
{
    QCOMPARE(QDir(KVFontService::ResourceFontFolder).entryList(), QStringList{"DoulosSIL"});
    QVERIFY(resourceFontData().startsWith(QByteArray("\x00\x01\x00\x00", 4)));
}

void TestKVFontService::resourceFontIsRegisteredButNotRecorded()
{
    KVFontService::instance()->applyRessourceFonts();
    QCOMPARE(applicationFontFamilies(), QStringList{ResourceFamily});
    QVERIFY(QFontDatabase().families().contains(ResourceFamily));
    QVERIFY(KVFontService::instance()->getAddedFontNames().isEmpty());
    QVERIFY(KVFontService::instance()->getAddedFontNamesForLesson(1).isEmpty());
}

void TestKVFontService::removingWithoutLessonFontsKeepsTheResourceFont()
{
    KVFontService::instance()->applyRessourceFonts();
    KVFontService::instance()->removeAllFontsFromTheFontDatabase();
    QCOMPARE(applicationFontFamilies(), QStringList{ResourceFamily});
}

void TestKVFontService::familyNameOfFontData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("family");
    QTest::newRow("font") << resourceFontData() << ResourceFamily;
    QTest::newRow("text") << QByteArray("no font at all") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestKVFontService::familyNameOfFontData()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, family);
    QCOMPARE(KVFontService::instance()->getFontFamilyName(data), family);
    // The font is registered only for the look-up.
    QVERIFY(applicationFontFamilies().isEmpty());
}

void TestKVFontService::validFontFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::newRow("font") << resourceFontData() << true;
    QTest::newRow("truncated font") << resourceFontData().left(100) << false;
    QTest::newRow("text") << QByteArray("plain text") << false;
}

void TestKVFontService::validFontFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    const QString path = writeFile(QStringLiteral("candidate.ttf"), content);
    QVERIFY(!path.isEmpty());
    QCOMPARE(KVFontService::instance()->isFileAValidFont(path), valid);
    QVERIFY(applicationFontFamilies().isEmpty());
}

void TestKVFontService::unreadableFontFileIsLogged()
{
    const KVLogMessages log;
    const QString missing = m_folder.filePath(QStringLiteral("missing.ttf"));
    QByteArray data("kept");
    QVERIFY(!KVFontService::instance()->loadFontfile(missing, data));
    QCOMPARE(data, QByteArray("kept"));
    QVERIFY(!KVFontService::instance()->isFileAValidFont(missing));
    QVERIFY(log.messages().contains(QStringLiteral("Could not open the font-file for the given filename: ") + missing));
}

KV_TEST_MAIN(TestKVFontService)
#include "tst_kvfontservice.moc"
