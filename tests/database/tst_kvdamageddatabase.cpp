// kv-test: allow-warnings
#include <memory>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVException.h"
#include "KVExceptionCode.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLesson.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVDatabasePageSize.h"
#include "KVMedia.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserService.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString Password = QStringLiteral("Geheim-1");
// damagePage() turns page numbers into byte offsets with this size, so it fits only files that
// were created with it.
const int PageSize = KVDatabasePageSize::OfNewFiles;

// Rows enough for many pages, one statement, so that they take pages of their own.
QString manyRows(const QString& insertInto, const QString& select, int rows = 300)
{
    // n yields i from 1 to rows, and the select text may use i. All three texts go into one arg()
    // call on purpose: chained calls would search the inserted text again and take the %03 of a
    // printf('%0300d', i) for a place marker.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3) "
                          "INSERT INTO %1 SELECT %2 FROM n")
        .arg(insertInto, select, QString::number(rows));
}
}

// Damaged pages, cut files and a name taken twice: every read that fails says
// so, and the sign-in changes nothing it cannot read.
class TestKVDamagedDatabase : public QObject
{
    Q_OBJECT

public:
    // Each value stands for one reading call of KVDatabase, made in load().
    enum Loader { LessonCards, LessonCardsWithStates, OneCard, LessonMedia, CategoryLessons, UserCategories };
    Q_ENUM(Loader)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void damagedPageFailsItsLoader_data();
    void damagedPageFailsItsLoader();
    void signInOverDamagedPageChangesNothing_data();
    void signInOverDamagedPageChangesNothing();
    void shortFileIsRefusedAndKept_data();
    void shortFileIsRefusedAndKept();
    void creationUnderTakenNameKeepsTheAccount();

private:
    int pageCount(const QSqlDatabase& connection) const;
    static void damagePage(const QString& path, int page);
    bool load(Loader loader);
    void createConfirmedAnna();

    // Only damagedPageFailsItsLoader() creates it. cleanup() sets it back to null because the
    // tests that follow may not create one, and a second delete of the same pointer must not
    // happen.
    KVTestDatabase* m_pDatabase = nullptr;
};

void TestKVDamagedDatabase::initTestCase()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVDamagedDatabase::init()
{
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("pomel"), 1);
    settings.sync();
}

// The connection is closed before the profile folder is removed, so that no open database file
// lies in it. Together with the cleared settings in init() this starts each test without accounts.
void TestKVDamagedDatabase::cleanup()
{
    delete m_pDatabase;
    m_pDatabase = nullptr;
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QDir(QDir::homePath() + QStringLiteral("/.Oskerra-Raduzereri/Profiles")).removeRecursively();
}

int TestKVDamagedDatabase::pageCount(const QSqlDatabase& connection) const
{
    QSqlQuery query(connection);
    return query.exec(QStringLiteral("PRAGMA page_count")) && query.first() ? query.value(0).toInt() : 0;
}

// 64 bytes inside the page: its check fails when it is read.
void TestKVDamagedDatabase::damagePage(const QString& path, int page)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so page 3 starts after two whole pages. ReadWrite without
    // Truncate keeps all other bytes as they are.
    QVERIFY(file.seek(qint64(page - 1) * PageSize + 400));
    QCOMPARE(file.write(QByteArray(64, '\x5a')), qint64(64));
}

// Reads what hangs on lesson 1, category 1, user 1 or card 1, the ids that the fill statements
// use, and reports only whether the call succeeded. Loaded media belong to the caller and are
// deleted after a failed call too, since some may have been read before it.
bool TestKVDamagedDatabase::load(Loader loader)
{
    KVDatabase* database = KVTestDatabase::facade();
    KVCategory category;
    category.setID(1);
    KVLesson lesson;
    lesson.setID(1);
    switch (loader) {
    case LessonCards:
        return database->loadAllFilecardsForLesson(&lesson, false);
    case LessonCardsWithStates:
        return database->loadAllFilecardsForLesson(&lesson, true);
    case OneCard: {
        KVFileCard card;
        return database->loadFilecard(1, card);
    }
    case LessonMedia: {
        QList<KVMedia*> media;
        const bool loaded = database->loadAllMediaForLessonAndSublesson(1, 1, media);
        qDeleteAll(media);
        return loaded;
    }
    case CategoryLessons:
        return database->loadAllLessonsForCategory(&category, category.getLessons());
    case UserCategories: {
        KVUser user;
        user.setID(1);
        const bool loaded = database->readCategoriesOfUser(&user, user.getCategorys());
        return loaded;
    }
    }
    return false;
}

void TestKVDamagedDatabase::damagedPageFailsItsLoader_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<Loader>("loader");
    // The number padded to 300 digits only makes the rows large: 300 of them come to about 90 kB,
    // enough for a run of pages that hold nothing else.
    const QString cards = manyRows("KVFileCard (orderID, cardType, question, answer, fk_lesson_filecard, deleted)",
                                   "i, 0, printf('%0300d', i), 'a', 1, 0");
    const QString options = manyRows("KVFileCardMC (file_id, answer)", "1, printf('%0300d', i)");
    QTest::newRow("cards") << cards << LessonCards;
    QTest::newRow("options of a lesson") << options << LessonCards;
    QTest::newRow("options of a card") << options << OneCard;
    QTest::newRow("learning states")
        // No long text: a learned time that long would go to overflow pages of its index.
        << manyRows("KVFilecardLearningMethod (fk_filecard, currentBox, fk_learning_method_id, cloudID, "
                    "object_changed_timestamp)",
                    "1, i, 1, 1000000000000 + i, 1000000000000 + i", 3000)
        << LessonCardsWithStates;
    QTest::newRow("media") << manyRows("KVMedia (data, type, mediaName, fk_lesson, deleted)",
                                       "zeroblob(300), 1, printf('m%d', i), 1, 0")
                           << LessonMedia;
    QTest::newRow("lessons") << manyRows("KVLesson (title, fk_category, deleted)", "printf('%0300d', i), 1, 0")
                             << CategoryLessons;
    QTest::newRow("categories") << manyRows("KVCategory (title, fk_user, deleted)", "printf('%0300d', i), 1, 0")
                                << UserCategories;
}

// Loads once with success, damages the file and loads again. The first load shows that the later
// failure comes from the damage and not from the rows or the loader's arguments.
void TestKVDamagedDatabase::damagedPageFailsItsLoader()
{
    QFETCH(QString, fill);
    QFETCH(Loader, loader);
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'A', 1)"));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFileCard (id, orderID, cardType, question, fk_lesson_filecard, "
                                 "deleted) VALUES (1, 0, 1, 'q', 1, 0)"));
    // The fill makes the file grow, so the pages between the two counts are taken to hold its rows
    // and indexes. With 100 pages before and 140 after, pages 119, 120 and 121 are damaged. More
    // than 20 new pages keep these three away from both ends.
    const int before = pageCount(m_pDatabase->connection());
    QVERIFY(m_pDatabase->execute(fill));
    const int after = pageCount(m_pDatabase->connection());
    QVERIFY(after - before > 20);
    QVERIFY(load(loader));
    // The damage needs a closed database: the reopened connection has an empty page cache and must
    // read the pages from the file, where their check fails.
    m_pDatabase->close();
    for (int page = (before + after) / 2 - 1; page <= (before + after) / 2 + 1; ++page)
        damagePage(m_pDatabase->path(), page);
    m_pDatabase->open();

    KVLogMessages log;
    QVERIFY(!load(loader));
    QVERIFY(log.text().contains(QStringLiteral("[ERROR ]")));
}

void TestKVDamagedDatabase::createConfirmedAnna()
{
    KVUserService::createUser(Anna, Password);
    QVERIFY(KVDAOService::getDatabase()->setUserConfirmed(true));
}

void TestKVDamagedDatabase::signInOverDamagedPageChangesNothing_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("users") << "users";
    QTest::newRow("categories") << "KVCategory";
}

// Fills and damages the account's file, notes its bytes, and expects the sign-in to fail without
// altering one of them.
void TestKVDamagedDatabase::signInOverDamagedPageChangesNothing()
{
    QFETCH(QString, table);
    createConfirmedAnna();
    const QSqlDatabase connection = QSqlDatabase::database(KVDAOService::getDatabase()->connectionName(), false);
    QVERIFY(QSqlQuery(connection).exec(manyRows("KVCategory (title, fk_user, deleted)",
                                                "printf('%0300d', i), 1, 0")));
    // rootpage is the page on which a table's tree begins, so any read of that table meets the
    // damage. It has to be looked up while the schema is still readable, and finish() releases the
    // statement before the connection closes.
    QSqlQuery root(connection);
    QVERIFY(root.exec(QString("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)) && root.first());
    const int page = root.value(0).toInt();
    root.finish();
    KVDAOService::getDatabase()->closeDatabaseConnection();
    const QString path = KVSettingsService::getUserPath(Anna);
    damagePage(path, page);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray damaged = file.readAll();
    file.close();

    KVUser user;
    // kvErrorCodeOf() gives the code of the exception thrown by the call; a call that goes through
    // gives -1, as creationUnderTakenNameKeepsTheAccount() expects of its sign-in.
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, Anna, Password); }),
             int(KVException::DatabaseConnectionFailed));
    // Closed before the comparison, so that anything still waiting to be written would have
    // reached the file and be seen.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == damaged);
}

void TestKVDamagedDatabase::shortFileIsRefusedAndKept_data()
{
    QTest::addColumn<int>("length");
    // SQLite opens an empty file as a new database. Refusing this row therefore takes more than
    // SQLite's own open, and without it the account would come back as an empty one.
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("100 bytes") << 100;
}

void TestKVDamagedDatabase::shortFileIsRefusedAndKept()
{
    QFETCH(int, length);
    createConfirmedAnna();
    KVDAOService::getDatabase()->closeDatabaseConnection();
    const QString path = KVSettingsService::getUserPath(Anna);
    const QByteArray content(length, 'x');
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(length));
    file.close();

    // The second attempt shows that the first left nothing behind, neither in the file nor in the
    // settings, that would let the next one through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        KVUser user;
        QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, Anna, Password); }),
                 int(KVException::DatabaseConnectionFailed));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == content);
}

void TestKVDamagedDatabase::creationUnderTakenNameKeepsTheAccount()
{
    createConfirmedAnna();
    KVDAOService::getDatabase()->closeDatabaseConnection();
    const QString path = KVSettingsService::getUserPath(Anna);
    // Each attempt uses another password than the account has. Afterwards there is still one user
    // with the same path, and the old password signs in, so neither the file nor its entry was
    // replaced. The connection is closed at the end of the round to let the next attempt start
    // without one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QCOMPARE(kvErrorCodeOf([] { KVUserService::createUser(Anna, QStringLiteral("Anders-2")); }),
                 int(KVException::UserAlreadyExists));
        QCOMPARE(KVSettingsService::getUserNames(), QStringList{Anna});
        QCOMPARE(KVSettingsService::getUserPath(Anna), path);
        KVUser user;
        QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, Anna, Password); }), -1);
        KVDAOService::getDatabase()->closeDatabaseConnection();
    }
}

KV_TEST_MAIN(TestKVDamagedDatabase)
#include "tst_kvdamageddatabase.moc"
