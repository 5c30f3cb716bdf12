/*
 * Checks how fonts reach Qt's application font database and the media table. The tests call the
 * KVFontService singleton and then compare three views of the result: the families Qt reports, the
 * names the service has recorded, and the font rows in the database. Font database, service and
 * media table are shared by all tests of the process, so init() empties the first before each
 * test, while stored lessons and media stay. Real font data comes from the program's resource
 * folder and from an installed MathJax package.
 */
#include <QDir>
#include <memory>

#include <QFile>
#include <QFontDatabase>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "KVCategory.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVFixedPlatformIdentity.h"
#include "KVFontService.h"
#include "KVLesson.h"
#include "KVLogMessages.h"
#include "KVMedia.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserService.h"

namespace {
const QString ResourceFamily = QStringLiteral("Doulos SIL");

// The families of every font the application itself registered.
QStringList applicationFontFamilies()
{
    QStringList families;
    // An id without a font yields an empty list, so probing a fixed range finds the registered
    // fonts without knowing the ids the service was given. A font with an id above 255 would not
    // be seen.
    for (int id = 0; id < 256; ++id)
        families += QFontDatabase::applicationFontFamilies(id);
    return families;
}

// File names are appended directly, so the trailing slash is needed.
const QString MathJaxFonts = QStringLiteral("/usr/share/javascript/mathjax/fonts/HTML-CSS/TeX/otf/");

// An unreadable file and an empty one both give an empty array, so a caller that needs the data
// has to check for that, as storeFontMedium() does.
QByteArray fileData(const QString& path)
{
    QFile font(path);
    return font.open(QIODevice::ReadOnly) ? font.readAll() : QByteArray();
}

int fontMediaCount()
{
    QList<KVMedia*> media;
    KVDAOService::getDatabase()->loadAllFontMedia(media);
    const int count = media.size();
    // The loaded media belong to the caller. qDeleteAll() leaves the dangling pointers in the
    // list, so the list must not be used after this.
    qDeleteAll(media);
    return count;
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
    void initTestCase();
    void cleanupTestCase();
    void init();
    void resourceFolderHoldsTheFont();
    void resourceFontIsRegisteredButNotRecorded();
    void removingWithoutLessonFontsKeepsTheResourceFont();
    void familyNameOfFontData_data();
    void familyNameOfFontData();
    void validFontFile_data();
    void validFontFile();
    void unreadableFontFileIsLogged();
    void fontMediaAreRegisteredPerLesson();
    void importedFontIsStoredOnlyForALesson();

private:
    int storeLesson(const QString& title);
    void storeFontMedium(int lessonId, const QString& importName, const QString& file);
    QString writeFile(const QString& name, const QByteArray& content);

    QTemporaryDir m_folder;
    // Set by initTestCase(); storeLesson() files its lessons under this category.
    int m_categoryId = 0;
};

void TestKVFontService::initTestCase()
{
    // The fixed identity is installed before the system id is reloaded and before an account is
    // created, so that the later steps run with it.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    QSettings().setValue(QStringLiteral("pomel"), 1);
    // A signed-in account whose database holds the font media.
    KVUserService::createUser(QStringLiteral("anna@example.org"), QStringLiteral("Geheim-1"));
    KVUser owner;
    // Expects the account created above under id 1, so the database must start without users.
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, owner));
    KVCategory category;
    category.setTitle(QStringLiteral("Sprachen"));
    QVERIFY(KVDAOService::getDatabase()->storeCategory(&category, owner.getID()));
    m_categoryId = category.getID();
}

void TestKVFontService::cleanupTestCase()
{
    KVDAOService::getDatabase()->closeDatabaseConnection();
}

// Returns 0 when storing fails; a stored lesson has an id above 0.
int TestKVFontService::storeLesson(const QString& title)
{
    KVLesson lesson;
    lesson.setTitle(title);
    if (!KVDAOService::getDatabase()->storeLesson(&lesson, m_categoryId))
        return 0;
    return lesson.getID();
}

// A failed QVERIFY marks the test as failed but returns only from this helper, so the calling test
// goes on.
void TestKVFontService::storeFontMedium(int lessonId, const QString& importName, const QString& file)
{
    KVMedia medium;
    medium.setType(KVConnection::KVMediaTypeFont);
    medium.setFKLesson(lessonId);
    medium.setOriginalMediaName(importName);
    medium.setData(fileData(MathJaxFonts + file));
    QVERIFY(!medium.getMediaAsBytes().isEmpty());
    QVERIFY(KVDAOService::getDatabase()->storeMedia(&medium));
}

// Several tests expect an empty or an exact list of application fonts, which holds only if nothing
// is left from the test before.
void TestKVFontService::init()
{
    QFontDatabase::removeAllApplicationFonts();
}

QString TestKVFontService::writeFile(const QString& name, const QByteArray& content)
{
    // The content replaces a file of the same name only at commit(), so repeated rows can reuse
    // one name. Any failure gives an empty path.
    QSaveFile file(m_folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QString();
    return file.fileName();
}

void TestKVFontService::resourceFolderHoldsTheFont()
{
    QCOMPARE(QDir(KVFontService::ResourceFontFolder).entryList(), QStringList{"DoulosSIL"});
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one and be empty, and every content starts with an empty array.
    QVERIFY(resourceFontData().startsWith(QByteArray("\x00\x01\x00\x00", 4)));
}

void TestKVFontService::resourceFontIsRegisteredButNotRecorded()
{
    KVFontService::instance()->applyRessourceFonts();
    QCOMPARE(applicationFontFamilies(), QStringList{ResourceFamily});
    QVERIFY(QFontDatabase().families().contains(ResourceFamily));
    // The resource font is known to Qt but belongs to no lesson, so the service must not list it
    // as added.
    QVERIFY(KVFontService::instance()->getAddedFontNames().isEmpty());
    QVERIFY(KVFontService::instance()->getAddedFontNamesForLesson(1).isEmpty());
}

void TestKVFontService::removingWithoutLessonFontsKeepsTheResourceFont()
{
    KVFontService::instance()->applyRessourceFonts();
    // With no lesson font recorded the call leaves the resource font in place. Once lesson fonts
    // are recorded, the same call takes it away too, as the end of
    // fontMediaAreRegisteredPerLesson() shows.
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
    // The first 100 bytes still begin like a font, so looking at the opening bytes alone would
    // accept them.
    QTest::newRow("truncated font") << resourceFontData().left(100) << false;
    QTest::newRow("text") << QByteArray("plain text") << false;
}

void TestKVFontService::validFontFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    // Each row uses the same .ttf name, so only the content can decide the result.
    const QString path = writeFile(QStringLiteral("candidate.ttf"), content);
    QVERIFY(!path.isEmpty());
    QCOMPARE(KVFontService::instance()->isFileAValidFont(path), valid);
    QVERIFY(applicationFontFamilies().isEmpty());
}

void TestKVFontService::unreadableFontFileIsLogged()
{
    const KVLogMessages log;
    const QString missing = m_folder.filePath(QStringLiteral("missing.ttf"));
    // The preset content shows that a failed load leaves the caller's array untouched.
    QByteArray data("kept");
    QVERIFY(!KVFontService::instance()->loadFontfile(missing, data));
    QCOMPARE(data, QByteArray("kept"));
    QVERIFY(!KVFontService::instance()->isFileAValidFont(missing));
    QVERIFY(log.messages().contains(QStringLiteral("Could not open the font-file for the given filename: ") + missing));
}

void TestKVFontService::fontMediaAreRegisteredPerLesson()
{
    KVFontService* service = KVFontService::instance();
    // No font medium is stored yet at this point. importedFontIsStoredOnlyForALesson() stores one
    // and therefore has to run later.
    service->applyAllFontsToTheFontDatabase();
    QVERIFY(service->getAddedFontNames().isEmpty());

    const int grammar = storeLesson(QStringLiteral("Grammatik"));
    const int words = storeLesson(QStringLiteral("Wörter"));
    QVERIFY(grammar > 0 && words > 0);
    // The media names differ from the families inside the files, so the names expected below can
    // only come from the font data.
    storeFontMedium(grammar, QStringLiteral("Lesson Font One"), QStringLiteral("MathJax_AMS-Regular.otf"));
    storeFontMedium(grammar, QStringLiteral("Lesson Font Two"), QStringLiteral("MathJax_Main-Regular.otf"));
    // Named like a family the system has: not registered again.
    storeFontMedium(words, QStringLiteral("Doulos SIL"), QStringLiteral("MathJax_Math-Italic.otf"));
    service->applyAllFontsToTheFontDatabase();

    QCOMPARE(service->getAddedFontNamesForLesson(grammar), (QStringList{"MathJax_AMS", "MathJax_Main"}));
    // The data of this medium holds a MathJax font, yet nothing is recorded: the skip follows the
    // stored name, not the family in the file.
    QVERIFY(service->getAddedFontNamesForLesson(words).isEmpty());
    QCOMPARE(service->getAddedFontNames(), (QStringList{"MathJax_AMS", "MathJax_Main"}));
    QVERIFY(applicationFontFamilies().contains(ResourceFamily));

    service->removeAllFontsFromTheFontDatabase();
    QVERIFY(service->getAddedFontNames().isEmpty());
    QVERIFY(service->getAddedFontNamesForLesson(grammar).isEmpty());
    QVERIFY(applicationFontFamilies().isEmpty());
}

void TestKVFontService::importedFontIsStoredOnlyForALesson()
{
    KVFontService* service = KVFontService::instance();
    // Rows of earlier tests are still there, so only the difference counts.
    const int before = fontMediaCount();
    KVMedia loose;
    // Without a lesson the import fills in type, name and data of the medium but stores no row.
    QVERIFY(service->importSingleFont(MathJaxFonts + "MathJax_Main-Bold.otf", &loose));
    QCOMPARE(loose.getType(), KVConnection::KVMediaTypeFont);
    // The name is the font's family, not the file name, which ends in "-Bold".
    QCOMPARE(loose.getOriginalMediaName(), QStringLiteral("MathJax_Main"));
    QCOMPARE(loose.getMediaAsBytes(), fileData(MathJaxFonts + "MathJax_Main-Bold.otf"));
    QCOMPARE(fontMediaCount(), before);

    KVMedia ofLesson;
    // The lesson has to be set before the import, because it decides whether the medium is stored.
    ofLesson.setFKLesson(storeLesson(QStringLiteral("Formeln")));
    QVERIFY(service->importSingleFont(MathJaxFonts + "MathJax_Main-Bold.otf", &ofLesson));
    QCOMPARE(fontMediaCount(), before + 1);
    QVERIFY(!service->importSingleFont(m_folder.filePath("missing.otf"), &ofLesson));
}

KV_TEST_MAIN(TestKVFontService)
#include "tst_kvfontservice.moc"
