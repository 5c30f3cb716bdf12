/*
 * Exercises the encrypted database on real files: creating and opening it, refusing bad files and
 * keys, upgrading old schemas, changing key and journal, and giving free pages back. The tests
 * share one KVDatabase, reached through KVTestDatabase::facade(), with one connection at a time,
 * which cleanup() closes. Upgrade tests first run the scripts up to an older version, insert rows
 * and then let updateDatabase() do the rest. Where the shared connection would hide or alter
 * something, files are prepared or inspected by raw SQLite calls, command line tools or a second
 * connection. The tests with a killed process start this same program again with one child slot,
 * which an environment variable tells the file to use.
 */
#include <algorithm>
#include <cstdio>
#include <thread>

#include <QBuffer>
#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlcipher/sqlite3.h>

#include "BDBSchema.h"
#include "KVCategory.h"
#include "KVCsvFileImporter.h"
#include "KVDatabase.h"
#include "KVDatabasePageSize.h"
#include "KVDatabaseUpgradeNotice.h"
#include "KVException.h"
#include "KVExplanationDialog.h"
#include "KVExplanationUpgradeNotice.h"
#include "KVFileCard.h"
#include "KVFilecardRepresentation.h"
#include "KVFixedPlatformIdentity.h"
#include "KVFreePageReturn.h"
#include "KVHeldWriteback.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLessonDeletionRun.h"
#include "KVMyLessonsGuiState.h"
#include "KVInternalDatabaseController.h"
#include "KVKilledChild.h"
#include "KVLanguageText.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVProgressPresenter.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRollbackJournal.h"
#include "KVSettingsService.h"
#include "KVSqlCipherDriver.h"
#include "KVSyncRecorder.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextTable.h"
#include "texts/dao-cards.h"
#include "texts/database.h"
#include "texts/learning.h"

namespace {

// The schema version of a new or fully migrated database.
int latestVersion()
{
    return int(KVSystemInformation::instance()->getDatabaseUserVersion());
}

// The path variables are set only for child processes; without them childWriter() and
// childFreePageReturn() skip themselves in a normal run. Of ChildCommitVariable only its presence
// counts, not its value. The URL is what the child commits and the parent looks for afterwards.
const char* const ChildDatabaseVariable = "KV_KILLED_WRITER_DATABASE";
const char* const ChildCommitVariable = "KV_KILLED_WRITER_COMMITS";
const char* const ChildCommittedUrl = "https://committed-by-the-writer.example";
const char* const ChildFreePagesVariable = "KV_KILLED_FREE_PAGE_RETURN";

// Cards of 1 kB, every other one in a lesson whose cards are then deleted,
// with the log written back: the deletion's free pages lie between the kept
// cards, whose pages the steps move into them.
void leaveFreePagesBetweenKeptCards(KVTestDatabase& database, int deletedCards)
{
    QVERIFY(database.execute("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'Sprachen', 1)"));
    QVERIFY(database.execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'Bleibt', 1)"));
    QVERIFY(database.execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (2, 'Geht', 1)"));
    // For 600 deleted cards this inserts 1200: odd x go to lesson 2, even x to lesson 1, so
    // deleting lesson 2's cards leaves 600 with gaps between them. Both texts are inserted by one
    // arg() call, because a second call would take the %01 of "%01000d" for a place marker.
    QVERIFY(database.execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                       "INSERT INTO KVFileCard (id, fk_lesson_filecard, question, deleted) "
                       "SELECT x, 1 + x % 2, printf('%2', x), 0 FROM n")
            .arg(QString::number(2 * deletedCards), QStringLiteral("%01000d"))));
    QVERIFY(database.execute("DELETE FROM KVFileCard WHERE fk_lesson_filecard = 2"));
    // Moves the log into the database file and empties it. The tests that follow measure the
    // file's size with the free pages in it, or wait for the log to grow from nothing.
    database.scalar("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The false keeps database() from opening a closed connection. The driver belongs to the current
// connection, so it is asked for again and not kept across a close and open. With another kind of
// driver the cast gives null.
KVSqlCipherDriver* cipherDriver()
{
    return qobject_cast<KVSqlCipherDriver*>(
        QSqlDatabase::database(KVTestDatabase::facade()->connectionName(), false).driver());
}

QString journalMode(const KVTestDatabase& database)
{
    return database.scalar("PRAGMA journal_mode").toString();
}

// Counts the calls in place of showing anything. One instance serves all tests, so init() sets the
// counters back.
class KVRecordingUpgradeNotice : public KVDatabaseUpgradeNotice
{
public:
    void show() override { ++shown; }
    void close() override { ++closed; }

    int shown = 0;
    int closed = 0;
};

// Feeds the script through standard input and closes it, since the tool ends only at the end of
// its input. Both output channels are joined because error messages, such as the one for a file
// that is not a database, come on the second. A tool that cannot be started gives an empty text,
// on which the callers' contains() fails.
QString runTool(const QString& tool, const QString& databaseFile, const QString& script)
{
    QProcess process;
    process.start(tool, QStringList{databaseFile});
    process.write(script.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Must return 0: any other value makes SQLite turn the commit into a rollback.
int countCommit(void* commits)
{
    ++*static_cast<int*>(commits);
    return 0;
}

// Every entry of the schema but SQLite's own, by name.
QStringList schemaEntries(const KVTestDatabase& database)
{
    // Sorting by name makes two schemas comparable whatever the order in which they were created.
    // Each entry is "type|name|table|sql". If the query fails, the error text is the only entry,
    // so that a comparison fails and shows the reason.
    QSqlQuery query(database.connection());
    if (!query.exec("SELECT type, name, tbl_name, sql FROM sqlite_master "
                    "WHERE name NOT LIKE 'sqlite_%' ORDER BY name"))
        return {query.lastError().text()};
    QStringList entries;
    while (query.next())
        entries.append(QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                   query.value(3).toString()}
                           .join('|'));
    return entries;
}

// DecodeResource() changes the bytes in place, hence the parameter by value. Scripts written here
// lie beside resource scripts that are copied unchanged and are read by the same loader, so they
// have to be in the same form.
void writeScrambled(const QString& path, QByteArray content)
{
    DecodeResource(content);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

bool runRaw(const QString& path, int pageSize, const QByteArray& statements)
{
    sqlite3* connection = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                    == SQLITE_OK
                && sqlite3_key(connection, KVTestDatabase::Key.constData(), KVTestDatabase::Key.size()) == SQLITE_OK;
    const QByteArray all = "PRAGMA cipher_page_size = " + QByteArray::number(pageSize) + ";" + statements;
    char* error = nullptr;
    done = done && sqlite3_exec(connection, all.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error)
        qWarning("%s", error);
    sqlite3_free(error);
    sqlite3_close(connection);
    return done;
}

// The same rows as an earlier build left them, on SQLCipher's 1 KiB pages;
// the file's length a whole number of the new pages or not.
void rewriteOnEarlierPages(const QString& path, bool lengthInWholeNewPages)
{
    // Exports the rows into a second file beside the first and puts it in the first one's place.
    // The page size of the attached file is set before the export, because a file's page size is
    // settled with its first write.
    const QString earlier = path + QStringLiteral(".earlier");
    QVERIFY(runRaw(path, KVDatabasePageSize::OfNewFiles,
                   "ATTACH DATABASE '" + QFile::encodeName(earlier) + "' AS earlier KEY '" + KVTestDatabase::Key
                       + "'; PRAGMA earlier.cipher_page_size = 1024; SELECT sqlcipher_export('earlier');"
                         "DETACH DATABASE earlier;"));
    QVERIFY(runRaw(earlier, KVDatabasePageSize::OfEarlierFiles, "CREATE TABLE padding (bytes BLOB);"));
    // The file grows in steps of its own small pages, and each insert of 700 random bytes moves
    // its length on. The loop stops as soon as the length is, or is not, a multiple of the new
    // page size, as the caller asked.
    while ((QFileInfo(earlier).size() % KVDatabasePageSize::OfNewFiles == 0) != lengthInWholeNewPages)
        QVERIFY(runRaw(earlier, KVDatabasePageSize::OfEarlierFiles, "INSERT INTO padding VALUES (randomblob(700));"));
    // QFile::rename() does not replace an existing file, so the old one has to go first. Its log
    // files go with it, since they describe pages of the old file.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QVERIFY(QFile::rename(earlier, path));
}

}

class TestKVDatabaseConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void newDatabaseIsCreatedEncryptedAndReopens();
    void otherToolsSeeAnEncryptedFile();
    void onlyANewFileTakesIncrementalVacuum();
    void filesKeepThePageSizeTheyWereMadeWith_data();
    void filesKeepThePageSizeTheyWereMadeWith();
    void createTablesStoresTheDefaultOptionsOnce();
    void newDatabaseIsWrittenInOneTransaction();
    void newDatabaseHasTheSchemaOfAnUpgradedOne();
    void failedScriptLeavesANewDatabaseEmpty_data();
    void failedScriptLeavesANewDatabaseEmpty();
    void badFilesAreRefusedAndLeftUnchanged_data();
    void badFilesAreRefusedAndLeftUnchanged();
    void refusedKeysNeverReachTheFile_data();
    void refusedKeysNeverReachTheFile();
    void upgradeNoticeOnlyBeforeTheFirstSuccessfulOpen();
    void explanationNoticeStandsWhileTheFileIsMigrated();
    void fileOfAnOlderCipherFormatIsMigrated();
    void newerDatabaseIsRefusedBeforeAnyScript();
    void migrationFrom26RunsTheFixFirst();
    void migrationFrom27RunsOnlyTheLastScript();
    void storedCardsKeepTheirOrderAcrossTheLessonOrderIndex();
    void statesStoredBeforeTheDueIndexAreCountedAlike();
    void cardsChangedBeforeTheirIndexAreCountedAlike();
    void cardsStoredBeforeTheSearchIndexesAreFoundAlike();
    void questionsStoredBeforeTheirIndexAreReadFromItAlone();
    void statesStoredBeforeTheirSessionIndexAreReadFromItAlike();
    void failedScriptLeavesNothingAndKeepsEarlierVersions();
    void missingScriptIsNamed();
    void equalVersionRunsNothing();
    void scriptsAreSplitIntoStatements_data();
    void scriptsAreSplitIntoStatements();
    void rekeyReplacesTheKey();
    void journalChangesWhileTheWriteBackRuns_data();
    void journalChangesWhileTheWriteBackRuns();
    void noWriteBackRunsOutsideTheLog_data();
    void noWriteBackRunsOutsideTheLog();
    void refusedRollbackJournalIsLogged();
    void writeAheadLogRefusedAtOpenIsLogged();
    void openingASecondDatabaseClosesTheFirst();
    void userNameLeadsToPathAndKey();
    void largeWritesLeaveTheJournalWithinItsLimit_data();
    void largeWritesLeaveTheJournalWithinItsLimit();
    void killedWriterLeavesTheLastCommit();
    void killedWriterKeepsItsOwnLastCommit();
    void childWriter();
    void freePagesGoBackWithoutASyncOnTheWindowsThread_data();
    void freePagesGoBackWithoutASyncOnTheWindowsThread();
    void killedFreePageReturnKeepsWhatWasCommitted();
    void childFreePageReturn();

private:
    void buildDatabaseAtVersion(KVTestDatabase& database, int version);
    QString scriptFolderWith(const QMap<int, QByteArray>& replacedScripts, const QList<int>& missingScripts);
    int openFailureCode(KVTestDatabase& database, const QByteArray& key);

    // The controller gets only a pointer to it in initTestCase(), so cleanupTestCase() takes the
    // pointer back before this object ends.
    KVRecordingUpgradeNotice m_notice;
    // Holds the folders made by scriptFolderWith() and removes them together with the test object.
    QTemporaryDir m_scripts;
};

void TestKVDatabaseConnection::initTestCase()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVInternalDatabaseController::setUpgradeNotice(&m_notice);
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVDatabaseConnection::init()
{
    // Settings outlive a single test: user entries and the value "pomel", which decides about the
    // upgrade notice, would otherwise carry over.
    QSettings settings;
    settings.clear();
    settings.sync();
    m_notice.shown = 0;
    m_notice.closed = 0;
}

// Runs also when a test stopped at a failed comparison, so the next one never inherits an open
// connection.
void TestKVDatabaseConnection::cleanup()
{
    KVTestDatabase::facade()->closeDatabaseConnection();
}

void TestKVDatabaseConnection::cleanupTestCase()
{
    KVInternalDatabaseController::setUpgradeNotice(nullptr);
}

// Gives the code of the KVException, or -1 when the file opened. In the latter case the connection
// stays open.
int TestKVDatabaseConnection::openFailureCode(KVTestDatabase& database, const QByteArray& key)
{
    try {
        database.open(key);
    } catch (const KVException& exception) {
        return exception.getErrorCode();
    }
    return -1;
}

// Expects a file without tables and leaves the connection open. After the initial schema it runs
// the scripts one by one, each followed by its number as user_version: for 26 these are scripts 1
// to 26, and the file reports 26. A later updateDatabase() takes this number as its starting
// point.
void TestKVDatabaseConnection::buildDatabaseAtVersion(KVTestDatabase& database, int version)
{
    database.open();
    BDBSchema schema(KVTestDatabase::facade()->connectionName());
    schema.createSchema();
    for (int script = 1; script <= version; ++script) {
        QList<QString> statements = schema.loadSqlStatementsForVersion(script);
        statements.append(QStringLiteral("PRAGMA user_version = %1;").arg(script));
        schema.executeSQLStatements(statements);
    }
    QCOMPARE(schema.localDatabaseSchemaVersion(), version);
}

// Builds a full set of scripts in which some are replaced or left out; a version in both arguments
// is left out. Version 0 stands for "initial.sql". The returned path ends with a slash because the
// file name is appended to it directly. Random folder names keep the sets of different tests
// apart.
QString TestKVDatabaseConnection::scriptFolderWith(const QMap<int, QByteArray>& replacedScripts,
                                                   const QList<int>& missingScripts)
{
    const QString folder = m_scripts.filePath(QString::number(QRandomGenerator::global()->generate())) + "/";
    QDir().mkpath(folder);
    for (int version = 0; version <= latestVersion(); ++version) {
        const QString name = version == 0 ? QStringLiteral("initial") : QString::number(version);
        if (missingScripts.contains(version))
            continue;
        if (replacedScripts.contains(version)) {
            writeScrambled(folder + name + ".sql", replacedScripts.value(version));
        } else {
            QFile::copy(":/database/" + name + ".sql", folder + name + ".sql");
        }
    }
    return folder;
}

void TestKVDatabaseConnection::newDatabaseIsCreatedEncryptedAndReopens()
{
    KVTestDatabase database;
    database.create();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    QVERIFY(database.connection().tables().contains("users"));
    // Creating a database also records this value, which
    // upgradeNoticeOnlyBeforeTheFirstSuccessfulOpen() has to remove before a notice can appear.
    QCOMPARE(KVRegistryDAOAccessor::instance()
                 ->getSystemRegistryDAO(PUBLIC_REGISTRY)
                 ->readFromSystemRegistry("pomel", QVariant())
                 .toInt(),
             1);
    database.close();
    // Nothing is open any more at this point, and closing then reports false.
    QVERIFY(!KVTestDatabase::facade()->closeDatabaseConnection());

    database.open();
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);
    QCOMPARE(m_notice.shown, 0);
}

void TestKVDatabaseConnection::onlyANewFileTakesIncrementalVacuum()
{
    KVTestDatabase database;
    database.create();
    QCOMPARE(database.scalar("PRAGMA auto_vacuum").toInt(), 2);
    // A file of an earlier build: its mode stays, its rows and free pages too.
    QVERIFY(database.execute("PRAGMA auto_vacuum = NONE") && database.execute("VACUUM"));
    QVERIFY(database.execute("CREATE TABLE wide (text TEXT)"));
    // 80,000 random bytes become 160,000 characters, which spill over many pages. Without
    // auto-vacuum the deletion puts those pages on the free list and leaves the file as long as it
    // was.
    QVERIFY(database.execute("INSERT INTO wide VALUES (hex(randomblob(80000)))"));
    QVERIFY(database.execute("DELETE FROM wide"));
    const int freePages = database.scalar("PRAGMA freelist_count").toInt();
    QVERIFY(freePages > 10);
    database.close();
    database.open();
    QCOMPARE(database.scalar("PRAGMA auto_vacuum").toInt(), 0);
    QCOMPARE(database.scalar("PRAGMA freelist_count").toInt(), freePages);
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);
}

void TestKVDatabaseConnection::filesKeepThePageSizeTheyWereMadeWith_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("lengthInWholeNewPages");
    QTest::newRow("new file") << false << true;
    QTest::newRow("earlier file, its length whole new pages") << true << true;
    QTest::newRow("earlier file, its length cut from them") << true << false;
}

// The file is opened without being told its page size. An earlier file whose length is also a
// multiple of the new pages shows that length alone cannot settle the question. Writing and
// reopening then prove that the size stays the one found at first.
void TestKVDatabaseConnection::filesKeepThePageSizeTheyWereMadeWith()
{
    QFETCH(bool, earlier);
    QFETCH(bool, lengthInWholeNewPages);
    KVTestDatabase database;
    database.create();
    database.close();
    if (earlier)
        rewriteOnEarlierPages(database.path(), lengthInWholeNewPages);
    const int pageSize = earlier ? KVDatabasePageSize::OfEarlierFiles : KVDatabasePageSize::OfNewFiles;

    database.open();
    QCOMPARE(database.scalar("PRAGMA page_size").toInt(), pageSize);
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);
    QVERIFY(database.execute("CREATE TABLE later (text TEXT)"));
    // 5000 random bytes give 10,000 hexadecimal characters, the length expected after the
    // reopening. They need several pages, so new pages of the kept size are written as well.
    QVERIFY(database.execute("INSERT INTO later VALUES (hex(randomblob(5000)))"));
    database.close();
    database.open();
    QCOMPARE(database.scalar("PRAGMA page_size").toInt(), pageSize);
    QCOMPARE(database.scalar("SELECT length(text) FROM later").toInt(), 10000);
    QCOMPARE(database.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

// The proof comes from programs that share no code with the driver's caller: with the key and page
// size sqlcipher lists the tables, while plain sqlite3 sees no database. The file is closed first,
// so that the tools find it complete and unused.
void TestKVDatabaseConnection::otherToolsSeeAnEncryptedFile()
{
    KVTestDatabase database;
    database.create();
    database.close();
    const QString tables = runTool("sqlcipher", database.path(),
                                   QString("PRAGMA key = '%1';\nPRAGMA cipher_page_size = %2;\n.tables\n")
                                       .arg(QString(KVTestDatabase::Key))
                                       .arg(KVDatabasePageSize::OfNewFiles));
    QVERIFY2(tables.contains("KVFileCard") && tables.contains("legal_documents"), qPrintable(tables));
    const QString plain = runTool("sqlite3", database.path(), ".tables\n");
    QVERIFY2(plain.contains("not a database"), qPrintable(plain));
}

void TestKVDatabaseConnection::createTablesStoresTheDefaultOptionsOnce()
{
    KVTestDatabase database;
    database.create();
    QSqlQuery query(database.connection());
    // One row of aggregates speaks for all 21 options: where the smallest and largest lastModified
    // are both 1, each of them is 1, and a largest changed of 0 means that none is marked as
    // changed.
    QVERIFY(query.exec("SELECT count(*), min(lastModified), max(lastModified), max(changed) FROM options"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 21);
    QCOMPARE(query.value(1).toLongLong(), 1LL);
    QCOMPARE(query.value(2).toLongLong(), 1LL);
    QCOMPARE(query.value(3).toInt(), 0);
    QVERIFY(query.exec("SELECT count(*) FROM options WHERE key IN "
                       "('always_show_crib', 'twist_question_answer', 'default_font_underline')"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);
    QVERIFY(query.exec("SELECT value FROM options WHERE key = 'box_3_days'"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("10"));

    // A second creation fails at its first table and stores no options.
    QVERIFY(database.execute("DELETE FROM options"));
    QVERIFY(!KVTestDatabase::facade()->createTables());
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 0);
}

// Opens without creating, because the hook must be in place before the first table is written.
// createTables() has to bring all scripts and the default options into a single commit.
// updateDatabase() then finds the latest version and adds none, so the count stays 1.
void TestKVDatabaseConnection::newDatabaseIsWrittenInOneTransaction()
{
    KVTestDatabase database;
    database.open();
    int commits = 0;
    sqlite3_commit_hook(qobject_cast<KVSqlCipherDriver*>(database.connection().driver())->connection(), countCommit,
                        &commits);
    QVERIFY(KVTestDatabase::facade()->createTables());
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(commits, 1);
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);
}

// Compares the two ways to the latest schema: creation in one go, and the initial script followed
// by every numbered one. A script that changes only one of them shows up as a difference here.
void TestKVDatabaseConnection::newDatabaseHasTheSchemaOfAnUpgradedOne()
{
    KVTestDatabase created;
    created.create();
    const QStringList newSchema = schemaEntries(created);
    created.close();
    KVTestDatabase upgraded;
    buildDatabaseAtVersion(upgraded, latestVersion());
    QCOMPARE(newSchema, schemaEntries(upgraded));
    // Two empty lists, or two with the same error text, would be equal as well; the size rules
    // that out.
    QVERIFY(newSchema.size() > 40);
}

void TestKVDatabaseConnection::failedScriptLeavesANewDatabaseEmpty_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("initial script") << "users";
    QTest::newRow("first script") << "devices";
    QTest::newRow("a late script") << "KVSynchronization";
}

// A table of that name in the way makes the script that creates it fail.
void TestKVDatabaseConnection::failedScriptLeavesANewDatabaseEmpty()
{
    // The three tables are created at different depths of the scripts, so the failure comes with
    // little or much already done. In each case all of it must be undone: for "devices" the only
    // entry left is "table|devices|devices|CREATE TABLE devices (a)", and the version is still 0.
    QFETCH(QString, table);
    KVTestDatabase database;
    database.open();
    QVERIFY(database.execute(QStringLiteral("CREATE TABLE %1 (a)").arg(table)));
    QVERIFY(!KVTestDatabase::facade()->createTables());
    QCOMPARE(schemaEntries(database), QStringList{QStringLiteral("table|%1|%1|CREATE TABLE %1 (a)").arg(table)});
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), 0);
}

void TestKVDatabaseConnection::badFilesAreRefusedAndLeftUnchanged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("wrong key") << "wrong key";
    QTest::newRow("wrong key, earlier pages") << "wrong key, earlier pages";
    QTest::newRow("cut inside the first page") << "cut";
    QTest::newRow("random bytes") << "random";
    QTest::newRow("plain SQLite file") << "plain";
    // SQLite refuses a file shorter than its header says as malformed.
    QTest::newRow("cut further in") << "cut further in";
}

// Prepares one kind of unreadable file, notes its bytes and tries to open it. The refusal must
// leave the bytes as they are, no connection, no key in the log and no additional file beside it.
void TestKVDatabaseConnection::badFilesAreRefusedAndLeftUnchanged()
{
    QFETCH(QString, kind);
    KVTestDatabase database;
    QByteArray key = KVTestDatabase::Key;
    if (kind == "plain") {
        runTool("sqlite3", database.path(), "CREATE TABLE plain (a);\nINSERT INTO plain VALUES (1);\n");
    } else if (kind == "random") {
        QFile file(database.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(8192, '\0');
        // The fixed seed gives the same bytes in every run. fillRange() counts in 32-bit numbers,
        // so 8192 bytes are 2048 of them.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
    } else {
        database.create();
        database.close();
        if (kind == "cut")
            QVERIFY(QFile(database.path()).resize(700));
        else if (kind == "cut further in")
            QVERIFY(QFile(database.path()).resize(QFileInfo(database.path()).size() / 2));
        // Only the key used for opening changes; the file keeps the regular one. The rewriting
        // onto earlier pages below depends on that, as it opens the file with the regular key.
        if (kind.startsWith("wrong key"))
            key = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
        if (kind == "wrong key, earlier pages")
            rewriteOnEarlierPages(database.path(), true);
    }
    const QByteArray before = database.fileContent();
    QVERIFY(!before.isEmpty());

    KVLogMessages log;
    QCOMPARE(openFailureCode(database, key), int(KVException::DatabaseConnectionFailed));
    QVERIFY(!KVTestDatabase::facade()->closeDatabaseConnection());
    QString url;
    QVERIFY(!KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(database.fileContent(), before);
    // The failed open goes on to a second way of reading the file before it gives up. The
    // comparison of the bytes above therefore covers that attempt too.
    QVERIFY(log.messages().contains("Try fallback"));
    QVERIFY(!log.text().contains(QString(key)));
    QCOMPARE(QDir(database.folder()).entryList(QDir::Files), QStringList{"user.bdb"});
}

void TestKVDatabaseConnection::refusedKeysNeverReachTheFile_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("39 characters") << QByteArray(39, 'A');
    // This key has the full 40 characters, so its length gives no ground for refusal; only the
    // quote at the end does. In SQL text such a quote would end a quoted key early.
    QTest::newRow("not hexadecimal") << QByteArray("0123456789ABCDEF0123456789ABCDEF0123456'");
}

void TestKVDatabaseConnection::refusedKeysNeverReachTheFile()
{
    QFETCH(QByteArray, key);
    KVTestDatabase database;
    QCOMPARE(openFailureCode(database, key), int(KVException::DatabaseConnectionFailed));
    // SQLite may create a missing file when it opens it, so a key has to be turned down before
    // that.
    QVERIFY(!QFile::exists(database.path()));
}

// Removing "pomel" takes the settings back to the state before any successful open. The failing
// open then shows the notice and also closes it again. Once an open has succeeded, the same
// failure no longer brings it up: the count remains 1.
void TestKVDatabaseConnection::upgradeNoticeOnlyBeforeTheFirstSuccessfulOpen()
{
    KVTestDatabase database;
    database.create();
    database.close();
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->removeKey("pomel");
    const QByteArray otherKey = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    QCOMPARE(openFailureCode(database, otherKey), int(KVException::DatabaseConnectionFailed));
    QCOMPARE(m_notice.shown, 1);
    QCOMPARE(m_notice.closed, 1);

    database.open();
    database.close();
    QCOMPARE(openFailureCode(database, otherKey), int(KVException::DatabaseConnectionFailed));
    QCOMPARE(m_notice.shown, 1);
}

void TestKVDatabaseConnection::explanationNoticeStandsWhileTheFileIsMigrated()
{
    KVExplanationUpgradeNotice notice(0);
    notice.show();
    QList<KVExplanationDialog*> shown;
    // The dialog is looked for among the application's top-level windows, because the notice does
    // not hand it out. The second search ignores visibility: close() has to destroy the dialog,
    // not merely hide it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<KVExplanationDialog*>(widget); dialog && dialog->isVisible())
            shown.append(dialog);
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first()->windowModality(), Qt::ApplicationModal);
    notice.close();
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<KVExplanationDialog*>(widget));
}

// Written as an older SQLCipher wrote it: a key of 4,000 derivation rounds.
void TestKVDatabaseConnection::fileOfAnOlderCipherFormatIsMigrated()
{
    KVTestDatabase database;
    const QByteArray path = QFile::encodeName(database.path());
    sqlite3* connection = nullptr;
    // Made with raw SQLite calls, since the shared connection would write the current format.
    // kdf_iter has to come after the key and before the first statement that touches a page,
    // because the encryption key is derived at that point.
    QCOMPARE(sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
             SQLITE_OK);
    sqlite3_key(connection, KVTestDatabase::Key.constData(), KVTestDatabase::Key.size());
    QCOMPARE(sqlite3_exec(connection,
                          "PRAGMA kdf_iter = 4000; CREATE TABLE kv_older (value); INSERT INTO kv_older VALUES ('alt');",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(connection);
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->removeKey("pomel");

    // The first open converts the file and shows the notice. The second finds the current format,
    // so the row is read with no further notice.
    database.open();
    QCOMPARE(m_notice.shown, 1);
    QCOMPARE(database.scalar("SELECT value FROM kv_older").toString(), QStringLiteral("alt"));
    database.close();
    database.open();
    QCOMPARE(database.scalar("SELECT count(*) FROM kv_older").toInt(), 1);
    QCOMPARE(m_notice.shown, 1);
}

void TestKVDatabaseConnection::newerDatabaseIsRefusedBeforeAnyScript()
{
    KVTestDatabase database;
    database.create();
    const int newer = latestVersion() + 1;
    // One above the latest is the smallest version that must be refused. The version read at the
    // end is unchanged, and the log has no line about updates, so the refusal came before any
    // script.
    QVERIFY(database.execute(QStringLiteral("PRAGMA user_version = %1").arg(newer)));
    KVLogMessages log;
    try {
        KVTestDatabase::facade()->updateDatabase();
        QFAIL("a database of a newer build was accepted");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::LocalDBGreaterThanAllowed);
    }
    QVERIFY(log.text().contains("created or updated with a newer version"));
    QVERIFY(!log.text().contains("Applying Database Updates"));
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), newer);
}

void TestKVDatabaseConnection::migrationFrom26RunsTheFixFirst()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 26);
    KVLogMessages log;
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    const QStringList messages = log.messages();
    // indexOf() compares whole messages and gives -1 for a missing one. The comparison below asks
    // for the order: the fix begins, later ends, and the updates are announced after its
    // beginning.
    const int fix = messages.indexOf("Applying Database Fix v284");
    const int updates = messages.indexOf(QStringLiteral("Applying Database Updates (Current=26, Destination=%1) ...").arg(latestVersion()));
    QVERIFY2(fix >= 0 && messages.indexOf("Finished Database Fix v284") > fix && updates > fix,
             qPrintable(messages.join('\n')));
    QVERIFY(database.connection().tables().contains("KVAnswerInputItem"));
    QCOMPARE(database.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'local_events_event'").toInt(), 1);
}

// Starts one version later than the test before, at which the fix must no longer run. The upgrade
// goes on with the script after 27.
void TestKVDatabaseConnection::migrationFrom27RunsOnlyTheLastScript()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 27);
    KVLogMessages log;
    // Script 27 creates indexes: running it a second time would fail.
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    QVERIFY(!log.text().contains("Applying Database Fix"));
    QVERIFY(log.text().contains(QStringLiteral("(Current=27, Destination=%1)").arg(latestVersion())));
}

// Cards stored before the index that orders a lesson's cards are read in the
// same order after it, the deleted one left out, and counted alike.
void TestKVDatabaseConnection::storedCardsKeepTheirOrderAcrossTheLessonOrderIndex()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 29);
    QVERIFY(database.execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1), (2, 'M', 1)"));
    QVERIFY(database.execute("INSERT INTO KVFileCard (id, orderID, fk_lesson_filecard, deleted) VALUES "
                             "(1, 3, 1, 0), (2, 1, 1, 0), (3, 2, 2, 0), (4, 1, 1, 1), (5, 1, 1, 0), (6, 0, 2, 0)"));
    // Gives every card, the deleted one included, a long-time state, so that card 4 can be missing
    // later only because it is marked as deleted.
    QVERIFY(database.execute("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                             "fk_learning_method_id, active, deleted, changed, object_changed_timestamp) "
                             "SELECT id, 1, NULL, 1, 0, 0, 0, 1 FROM KVFileCard"));
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    QVector<KVFilecardRepresentation> records;
    QVERIFY(KVTestDatabase::facade()->loadFilecardRepresentationsBySelection(
        {2, 1}, records, KVLearningMethod::instanceLongTime(), KVMainviewNamespace::AllFilecards));
    QList<unsigned int> order;
    for (const KVFilecardRepresentation& record : records)
        order.append(record.getFileCardIdConst());
    // Lesson 1 comes first although the selection names 2 before 1. Within a lesson orderID
    // decides and then the id: cards 2 and 5 share order 1 and card 1 has 3; in lesson 2 card 6
    // has 0 and card 3 has 2. Card 4 is deleted, which leaves five.
    QCOMPARE(order, (QList<unsigned int>{2, 5, 1, 6, 3}));
    QCOMPARE(KVTestDatabase::facade()->countFilecardRepresentationsBySelection(
                 {2, 1}, KVLearningMethod::instanceLongTime(), KVMainviewNamespace::AllFilecards),
             5);
}

// Long-time states stored before the index of the states not deleted are
// counted for the home view alike after it, deleted ones left out, also one
// deleted after it; the due states are read from that index alone.
void TestKVDatabaseConnection::statesStoredBeforeTheDueIndexAreCountedAlike()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 30);
    QVERIFY(database.execute("INSERT INTO KVFileCard (id, fk_lesson_filecard, deleted) VALUES "
                             "(1, 1, 0), (2, 1, 0), (3, 1, 1), (4, 1, 0)"));
    QVERIFY(database.execute("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                             "fk_learning_method_id, deleted) VALUES (1, 1, NULL, 1, 0), (2, 1, NULL, 1, 0), "
                             "(3, 1, NULL, 1, 0), (4, 1, NULL, 1, 1), (4, 1, NULL, 0, 0)"));
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    QMap<QDate, int> due;
    QVERIFY(KVTestDatabase::facade()->loadCountCardsToLearnForWeekHomeview(due));
    // Of the five states only those of cards 1 and 2 count. Card 3 is deleted itself, the
    // long-time state of card 4 is deleted, and its other state belongs to method 0. A state never
    // learned is due today.
    QCOMPARE(due, (QMap<QDate, int>{{QDate::currentDate(), 2}}));
    QVERIFY(database.execute("UPDATE KVFilecardLearningMethod SET deleted = 1 WHERE fk_filecard = 2"));
    QMap<QDate, int> dueAfterDeletion;
    QVERIFY(KVTestDatabase::facade()->loadCountCardsToLearnForWeekHomeview(dueAfterDeletion));
    QCOMPARE(dueAfterDeletion, (QMap<QDate, int>{{QDate::currentDate(), 1}}));
    // The question marks are replaced by 1 so that the plan can be asked for without binding
    // values. Column 3 of the plan is its description; COVERING INDEX in it means that the table
    // itself is not read.
    for (qint64 statesStatement : {KVTextId::SqlDueStatesOfMethod, KVTextId::SqlDueStatesAllMethods}) {
        QSqlQuery plan(database.connection());
        QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN ")
                          + KVLanguageText::sys(statesStatement).replace(QLatin1Char('?'), QLatin1Char('1'))));
        QVERIFY(plan.next());
        QVERIFY2(plan.value(3).toString().contains(
                     QLatin1String("COVERING INDEX KVFilecardLearningMethod_method_learned_live")),
                 qPrintable(plan.value(3).toString()));
    }
}

// Cards changed before the index of changed cards are counted alike after
// it, and so are cards changed and stored back as unchanged after it.
void TestKVDatabaseConnection::cardsChangedBeforeTheirIndexAreCountedAlike()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 31);
    QVERIFY(database.execute("INSERT INTO KVFileCard (id, fk_lesson_filecard, changed) VALUES "
                             "(1, 1, 1), (2, 1, 0), (3, 1, 1), (4, 1, 1)"));
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    // Cards 1, 3 and 4 are marked as changed, and 3 is greater than 2.
    QVERIFY(KVTestDatabase::facade()->changedFilecardsGreaterThan(2));
    QVERIFY(database.execute("UPDATE KVFileCard SET changed = 0 WHERE id = 4"));
    QVERIFY(database.execute("UPDATE KVFileCard SET changed = 1 WHERE id = 2"));
    QVERIFY(database.execute("DELETE FROM KVFileCard WHERE id = 1"));
    // Card 4 lost its mark, card 2 gained one and card 1 is gone, which leaves cards 2 and 3. The
    // count of 2 is greater than 1 but not greater than 2, so both calls together pin it down and
    // show the comparison to be strict.
    QVERIFY(KVTestDatabase::facade()->changedFilecardsGreaterThan(1));
    QVERIFY(!KVTestDatabase::facade()->changedFilecardsGreaterThan(2));
}

// Cards and options stored before the indexes of the searched texts are
// found alike after them: deleted cards and other lessons left out, text
// matches before option matches.
void TestKVDatabaseConnection::cardsStoredBeforeTheSearchIndexesAreFoundAlike()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 32);
    QVERIFY(database.execute("INSERT INTO KVFileCard (id, orderID, cardType, fk_lesson_filecard, deleted, "
                             "plain_question, plain_answer) VALUES (1, 3, 0, 1, 0, 'Haus 50%', ''), "
                             "(2, 1, 0, 1, 1, 'Haus 50%', ''), (3, 1, 0, 2, 0, 'Haus 50%', ''), "
                             "(4, 1, 1, 1, 0, 'Wahl', ''), (5, 2, 0, 1, 0, 'Haus 500', 'ein 50%')"));
    QVERIFY(database.execute("INSERT INTO KVFileCardMC (file_id, answer, plain_answer, plain_explanation) "
                             "VALUES (4, 'ja', 'ja', 'zu 50%')"));
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    QCOMPARE(database.scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('KVFileCard_search', "
                             "'KVFileCardMC_search')").toInt(), 2);
    KVLesson lesson;
    lesson.setID(1);
    // The search has no lesson parameter and takes the current one from this shared state. It is
    // set back to null after the search, so that this local lesson does not stay the current one
    // for other tests.
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(&lesson);
    QList<KVFileCard*> found;
    QVERIFY(KVTestDatabase::facade()->loadFilecardsBySearch(
        QStringLiteral("50%"), &found, KVMainviewNamespace::SearchQuestion | KVMainviewNamespace::SearchAnswer));
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(nullptr);
    QList<int> ids;
    for (KVFileCard* card : qAsConst(found))
        ids.append(card->getID());
    qDeleteAll(found);
    // Card 4 has the lowest orderID but matches only through its option's explanation, so it
    // follows cards 5 and 1, whose own texts match and which stand in their orders 2 and 3. Card 2
    // is deleted and card 3 belongs to another lesson.
    QCOMPARE(ids, (QList<int>{5, 1, 4}));
}

// The question sort of a lesson reads the plain questions from the index
// alone, also those of cards stored before the index came, and no deleted
// card or card of another lesson.
void TestKVDatabaseConnection::questionsStoredBeforeTheirIndexAreReadFromItAlone()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 32);
    QVERIFY(database.execute("INSERT INTO KVFileCard (id, fk_lesson_filecard, deleted, plain_question) VALUES "
                             "(1, 1, 0, 'Birne'), (2, 1, 1, 'weg'), (3, 2, 0, 'andere'), (4, 1, 0, '')"));
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    const QString statement = KVLanguageText::sys(KVTextId::SqlSelectPlainQuestionsOfLesson);
    QSqlQuery plan(database.connection());
    QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + QString(statement).replace(QLatin1Char('?'), QLatin1Char('1'))));
    QVERIFY(plan.next());
    QVERIFY2(plan.value(3).toString().contains(QLatin1String("COVERING INDEX KVFileCard_search")),
             qPrintable(plan.value(3).toString()));
    QHash<int, QString> questions;
    QVERIFY(KVTestDatabase::facade()->loadPlainQuestionsOfLesson(1, questions));
    // Card 4 has an empty question and still gets an entry; a null and an empty QString compare as
    // equal. The deleted card 2 and card 3 of lesson 2 have none.
    QCOMPARE(questions, (QHash<int, QString>{{1, QStringLiteral("Birne")}, {4, QString()}}));
}

// States stored before the index that a session start reads them from are
// read alike after it, by method, the deleted card left out, and from the
// index alone.
void TestKVDatabaseConnection::statesStoredBeforeTheirSessionIndexAreReadFromItAlike()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 32);
    QVERIFY(database.execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1)"));
    QVERIFY(database.execute("INSERT INTO KVFileCard (id, orderID, fk_lesson_filecard, deleted) VALUES "
                             "(1, 2, 1, 0), (2, 1, 1, 0), (3, 3, 1, 1)"));
    QVERIFY(database.execute("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                             "fk_learning_method_id, active) VALUES (1, 4, '2026-03-14T09:30:00.000Z', 1, 1), "
                             "(1, 2, NULL, 0, 0), (2, 6, '2026-01-02T23:59:59.000Z', 1, 0), (3, 3, NULL, 1, 0)"));
    KVTestDatabase::facade()->updateDatabase();
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(), latestVersion());
    QVector<KVFilecardRepresentation> records;
    QVERIFY(KVTestDatabase::facade()->loadFilecardRepresentationsBySelection(
        {1}, records, KVLearningMethod::instanceLongTime(), KVMainviewNamespace::AllFilecards));
    QStringList read;
    for (KVFilecardRepresentation& record : records)
        read << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(record.getFileCardIdConst())
                    .arg(record.getBoxNr())
                    .arg(record.getLectionId())
                    .arg(record.getLastLearnedAsDatetime().toString(Qt::ISODate))
                    .arg(record.getActive());
    // Each line reads card, box, lesson, last learned and active. Card 2 comes first because of
    // its lower orderID. Card 1 shows box 4 of the long-time method, not box 2 of method 0, and
    // the deleted card 3 is absent.
    QCOMPARE(read, (QStringList{"2 6 1 2026-01-02T23:59:59Z 0", "1 4 1 2026-03-14T09:30:00Z 1"}));
    // Over a range of cards and for an id list alike.
    const QStringList statesStatements{KVLanguageText::sys(KVTextId::SqlSelectMethodStatesInCardRange),
                                       KVLanguageText::sys(KVTextId::SqlSelectMethodStatesOfCards).arg("?, ?")};
    for (const QString& statesStatement : statesStatements) {
        QSqlQuery plan(database.connection());
        QVERIFY(plan.prepare("EXPLAIN QUERY PLAN " + statesStatement));
        // Both statements take three values, the method first. The 1 and 2 after it are the limits
        // of the range in one statement and two card ids in the other.
        for (int value : {KVLearningMethod::LongTimeId, 1, 2})
            plan.addBindValue(value);
        QVERIFY(plan.exec());
        QStringList steps;
        while (plan.next())
            steps << plan.value(3).toString();
        // Exactly one step may read the states, and from the index alone. A TEMP B-TREE would mean
        // that SQLite sorts the rows itself because the index does not deliver them in the wanted
        // order.
        QVERIFY2(steps.filter(QStringLiteral("USING COVERING INDEX KVFilecardLearningMethod_method_card_state")).size() == 1
                     && steps.filter(QStringLiteral("TEMP B-TREE")).isEmpty(),
                 qPrintable(steps.join('\n')));
    }
}

// Script 28 is replaced by one whose third statement creates an existing table. The message counts
// from 0, so it names iteration 2. The table "first" that had been created before it must be gone
// again, since script and version stand or fall together.
void TestKVDatabaseConnection::failedScriptLeavesNothingAndKeepsEarlierVersions()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 26);
    const QString folder = scriptFolderWith(
        {{28, "CREATE TABLE first (a);\nCREATE TABLE second (a);\nCREATE TABLE first (b);\nCREATE TABLE fourth (a);\n"}},
        {});
    BDBSchema schema(KVTestDatabase::facade()->connectionName(), folder);
    try {
        schema.updateSchemaToLatestVersion();
        QFAIL("a failing script went through");
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromStdString(error.what());
        QVERIFY2(message.startsWith("Iteration 2 Database Query failed in BDBSchema::executeSQLStatements() "
                                    "because of \""),
                 qPrintable(message));
    }
    QVERIFY(!database.connection().tables().contains("first"));
    // Script 27 is committed with its version, so the next run resumes at 28.
    QCOMPARE(schema.localDatabaseSchemaVersion(), 27);
    // Runs with the regular scripts this time. It could not succeed if script 28 had left anything
    // of itself behind or if 27 were run a second time.
    BDBSchema(KVTestDatabase::facade()->connectionName()).updateSchemaToLatestVersion();
    QCOMPARE(schema.localDatabaseSchemaVersion(), latestVersion());
}

void TestKVDatabaseConnection::missingScriptIsNamed()
{
    KVTestDatabase database;
    buildDatabaseAtVersion(database, 26);
    // Leaves out the very next script after 26, so nothing may be applied and the version stays at
    // 26. The message has to give the full path that was tried.
    const QString folder = scriptFolderWith({}, {27});
    BDBSchema schema(KVTestDatabase::facade()->connectionName(), folder);
    try {
        schema.updateSchemaToLatestVersion();
        QFAIL("a missing script went unnoticed");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromStdString(error.what()),
                 QString("SQL Statement File not found. Tried to load %1").arg(folder + "27.sql"));
    }
    QCOMPARE(schema.localDatabaseSchemaVersion(), 26);
}

void TestKVDatabaseConnection::equalVersionRunsNothing()
{
    // create() already leaves the latest version, so this call has nothing to do and must say so
    // in the log.
    KVTestDatabase database;
    database.create();
    KVLogMessages log;
    KVTestDatabase::facade()->updateDatabase();
    QVERIFY(log.messages().contains("No Database Updates are performed."));
    QVERIFY(!log.text().contains("Applying"));
}

void TestKVDatabaseConnection::scriptsAreSplitIntoStatements_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("one per line") << QByteArray("A;\nB;\n") << QStringList{"A;", "B;"};
    // A statement ends at the first semicolon of a line and the rest of that line is lost. In the
    // scripts each statement therefore has to start on a line of its own.
    QTest::newRow("second on a line dropped") << QByteArray("A; B;\nC;\n") << QStringList{"A;", "C;"};
    // Lines are joined without anything between them. A statement that runs over several lines
    // needs a blank at the joint, or two words become one.
    QTest::newRow("lines fuse") << QByteArray("CREATE TABLE\nx (a);\n") << QStringList{"CREATE TABLEx (a);"};
    QTest::newRow("tab becomes blank") << QByteArray("CREATE\tTABLE x;\n") << QStringList{"CREATE TABLE x;"};
    QTest::newRow("leading blanks kept") << QByteArray("  A;\n") << QStringList{"  A;"};
    // Only a comment that starts in the first column is dropped. One further in, as in the next
    // row, stays in the text, and as the lines are joined it also hides the statement after it.
    QTest::newRow("comment at column 0") << QByteArray("-- A;\nB;\n") << QStringList{"B;"};
    QTest::newRow("comment further in stays")
        << QByteArray("  -- note\nB;\n") << QStringList{"  -- noteB;"};
    // The empty line and the final "B" are one byte long each, and such lines are skipped.
    QTest::newRow("lines under two bytes") << QByteArray("\nA;\r\nB") << QStringList{"A;"};
    QTest::newRow("carriage returns dropped") << QByteArray("A\r\nB;\r\n") << QStringList{"AB;"};
    QTest::newRow("last without semicolon dropped") << QByteArray("A;\nB\n") << QStringList{"A;"};
    // The byte is read as Latin-1, one character for each byte, and not as part of a UTF-8
    // sequence.
    QTest::newRow("Latin-1 bytes") << QByteArray("'\xe4';\n") << QStringList{QString::fromLatin1("'\xe4';")};
}

void TestKVDatabaseConnection::scriptsAreSplitIntoStatements()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, statements);
    QBuffer buffer(&script);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(BDBSchema::splitStatements(buffer), statements);
}

// An empty key and one that is not hexadecimal are refused, and the database stays usable with the
// old key, as the successful change afterwards shows. After that change the write-ahead log must
// be back in use, the old key must fail, and the new one must find the tables and options.
void TestKVDatabaseConnection::rekeyReplacesTheKey()
{
    const QByteArray newKey = "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD";
    KVTestDatabase database;
    database.create();
    QVERIFY(!KVTestDatabase::facade()->rekeyDatabase(QString()));
    KVLogMessages log;
    QVERIFY(!KVTestDatabase::facade()->rekeyDatabase(QStringLiteral("'; DROP TABLE users; --")));
    QVERIFY(log.messages().contains("The database could not be re-keyed."));
    QVERIFY(KVTestDatabase::facade()->rekeyDatabase(QString::fromLatin1(newKey)));
    QCOMPARE(database.scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    database.close();

    QCOMPARE(openFailureCode(database, KVTestDatabase::Key), int(KVException::DatabaseConnectionFailed));
    database.open(newKey);
    QVERIFY(database.connection().tables().contains("users"));
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);
}

void TestKVDatabaseConnection::journalChangesWhileTheWriteBackRuns_data()
{
    QTest::addColumn<bool>("rekey");
    QTest::newRow("re-key") << true;
    QTest::newRow("an import's rollback journal") << false;
}

// SQLite refuses to leave the log while another connection has the file
// open: the write-back apart ends before the journal changes.
void TestKVDatabaseConnection::journalChangesWhileTheWriteBackRuns()
{
    QFETCH(bool, rekey);
    const QByteArray newKey = "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD";
    // Keeps the write-back in progress, so that the journal change surely meets it.
    // waitUntilOpen() makes certain that its own connection to the file exists before the change
    // begins; without that the test could pass by luck of timing.
    KVHeldWriteback held;
    KVTestDatabase database;
    database.create();
    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://written-before.example"));
    cipherDriver()->writeBackApart();
    QVERIFY(held.waitUntilOpen());
    // The re-key row ends inside this block. Reopening with the new key and reading the URL stored
    // before shows that nothing from the log was lost on the way.
    if (rekey) {
        QVERIFY(KVTestDatabase::facade()->rekeyDatabase(QString::fromLatin1(newKey)));
        QCOMPARE(journalMode(database), QStringLiteral("wal"));
        database.close();
        database.open(newKey);
        QString url;
        QVERIFY(KVTestDatabase::facade()->loadServerURL(url));
        QCOMPARE(url, QStringLiteral("https://written-before.example"));
        return;
    }
    {
        // The rollback journal lasts as long as this object. The block ends its life, and the mode
        // is compared once inside and once after it.
        const KVRollbackJournal journal(KVTestDatabase::facade()->connectionName());
        QCOMPARE(journalMode(database), QStringLiteral("delete"));
    }
    QCOMPARE(journalMode(database), QStringLiteral("wal"));
}

void TestKVDatabaseConnection::noWriteBackRunsOutsideTheLog_data()
{
    QTest::addColumn<bool>("askedBeforeTheChange");
    QTest::newRow("asked under the rollback journal") << false;
    QTest::newRow("asked again while one ran, before the change") << true;
}

// Its connection's reads under a rollback journal would make the window's
// commits fail as busy.
void TestKVDatabaseConnection::noWriteBackRunsOutsideTheLog()
{
    QFETCH(bool, askedBeforeTheChange);
    KVHeldWriteback held;
    KVTestDatabase database;
    database.create();
    KVSqlCipherDriver* driver = cipherDriver();
    // The second request comes while the first is still running, so it could be kept for later. It
    // must not be started once the journal has changed, which the count of opened connections
    // shows at the end.
    if (askedBeforeTheChange) {
        driver->writeBackApart();
        QVERIFY(held.waitUntilOpen());
        driver->writeBackApart();
    }
    // Taken before the change, so that a write-back started under the rollback journal, by either
    // request, would raise the number.
    const int openedBefore = held.opened();
    const KVRollbackJournal journal(KVTestDatabase::facade()->connectionName());
    QCOMPARE(journalMode(database), QStringLiteral("delete"));
    driver->writeBackApart();
    QVERIFY(!driver->isWritingBackApart());
    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://written-meanwhile.example"));
    QCOMPARE(held.opened(), openedBefore);
}

// Another program's connection on the file keeps the log; the import goes on in it.
void TestKVDatabaseConnection::refusedRollbackJournalIsLogged()
{
    KVTestDatabase database;
    database.create();
    const QString otherName = QStringLiteral("another-program");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(KVSqlCipherDriver::driverName(), otherName);
        other.setDatabaseName(database.path());
        QVERIFY(other.open());
        QVERIFY(static_cast<KVSqlCipherDriver*>(other.driver())->setKey(KVTestDatabase::Key));
        QVERIFY(QSqlQuery(other).exec("SELECT count(*) FROM options"));
    }
    // Closes the second connection on each way out, also when a comparison fails, so that it does
    // not hold the file in later tests.
    const auto otherClosed = qScopeGuard([&otherName] {
        QSqlDatabase::database(otherName, false).close();
        QSqlDatabase::removeDatabase(otherName);
    });
    KVLogMessages log;
    {
        const KVRollbackJournal journal(KVTestDatabase::facade()->connectionName());
        QCOMPARE(journalMode(database), QStringLiteral("wal"));
    }
    const QStringList messages = log.messages();
    // The message is compared only up to its first percent sign, as what follows is filled in when
    // it is logged.
    QVERIFY2(std::any_of(messages.cbegin(), messages.cend(),
                         [](const QString& message) {
                             return message.startsWith(
                                 KVLanguageText::sys(KVTextId::LogRollbackJournalRefused).section(QLatin1Char('%'), 0, 0));
                         }),
             qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(journalMode(database), QStringLiteral("wal"));
}

// Another program reading the file in the rollback journal keeps the switch
// to the write-ahead log from taking at open: the log says so with the mode
// the connection stayed in, the account works in it, and neither the
// write-back apart nor the return of free pages runs outside the log.
void TestKVDatabaseConnection::writeAheadLogRefusedAtOpenIsLogged()
{
    KVTestDatabase database;
    database.create();
    database.close();
    const QString otherName = QStringLiteral("another-program");
    const auto otherClosed = qScopeGuard([&otherName] {
        QSqlDatabase::database(otherName, false).close();
        QSqlDatabase::removeDatabase(otherName);
    });
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(KVSqlCipherDriver::driverName(), otherName);
        other.setDatabaseName(database.path());
        QVERIFY(other.open());
        QVERIFY(static_cast<KVSqlCipherDriver*>(other.driver())->setKey(KVTestDatabase::Key));
        // Moves the file itself out of the write-ahead log, and SQLite keeps that in the file's
        // header. The later open thus has to make the switch and cannot merely find the log in
        // use.
        QVERIFY(QSqlQuery(other).exec("PRAGMA journal_mode = DELETE"));
        other.close();
        QVERIFY(other.open());
        QVERIFY(static_cast<KVSqlCipherDriver*>(other.driver())->setKey(KVTestDatabase::Key));
        QSqlQuery reading(other);
        // Its read transaction holds the file against the switch.
        QVERIFY(other.transaction());
        // BEGIN alone takes no lock in SQLite; the first read does. The lock then lasts until the
        // rollback further down, beyond the end of this block.
        QVERIFY(reading.exec("SELECT count(*) FROM options") && reading.next());
    }
    KVLogMessages log;
    database.open();
    QCOMPARE(journalMode(database), QStringLiteral("delete"));
    // The first place is filled with the mode and the second with its own marker, "%2". The text
    // before that marker can then be compared without knowing what the log puts there.
    const QString refused =
        KVLanguageText::sys(KVTextId::LogWriteAheadLogRefused).arg(QStringLiteral("delete"), QStringLiteral("%2"));
    const QStringList messages = log.messages();
    QVERIFY2(std::any_of(messages.cbegin(), messages.cend(),
                         [&refused](const QString& message) {
                             return message.startsWith(refused.section(QStringLiteral("%2"), 0, 0));
                         }),
             qPrintable(messages.join(QLatin1Char('\n'))));
    // Ends the read lock before the next write, since under a rollback journal a commit has to
    // wait until nobody is reading.
    QVERIFY(QSqlDatabase::database(otherName, false).rollback());

    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://written-in-the-rollback-journal.example"));
    QString url;
    QVERIFY(KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(url, QStringLiteral("https://written-in-the-rollback-journal.example"));
    cipherDriver()->writeBackApart();
    QVERIFY(!cipherDriver()->isWritingBackApart());
    QVERIFY(!KVFreePageReturn::fileReturnsPages(KVTestDatabase::facade()->connectionName()));
    // Asked for although the file returns no pages outside the log: the request must end at once
    // and leave no run in progress that would hold up later work.
    KVTestDatabase::facade()->returnFreePagesWhenIdle();
    QVERIFY(!KVTestDatabase::facade()->isReturningFreePages());
    QCOMPARE(journalMode(database), QStringLiteral("delete"));
}

// The URL was stored in the first file. After second.create() it can no longer be read, so the
// shared connection has moved on to the second file and does not still answer from the first.
void TestKVDatabaseConnection::openingASecondDatabaseClosesTheFirst()
{
    KVTestDatabase first(QStringLiteral("first.bdb"));
    KVTestDatabase second(QStringLiteral("second.bdb"));
    first.create();
    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://first.example"));
    second.create();
    QString url;
    QVERIFY(!KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(second.connection().databaseName(), second.path());
}

void TestKVDatabaseConnection::userNameLeadsToPathAndKey()
{
    KVTestDatabase database;
    // The settings lead from the user name to an id and a path, and a registration value is stored
    // under the same id. No key is passed to the open, so the two opens must arrive at the same
    // one from these entries; otherwise the second could not count the options written after the
    // first.
    KVSettingsService::addUser("anna@example.org", "4a3e1b2c-0000-4000-8000-000000000001", database.path());
    KVRegistryDAOAccessor::instance()
        ->getSystemRegistryDAO(PRIVATE_REGISTRY)
        ->writeToSystemRegistry("Users/4a3e1b2c-0000-4000-8000-000000000001/RegId", QByteArray("registration-7"));
    KVTestDatabase::facade()->initDatabaseConnection("anna@example.org");
    QVERIFY(KVTestDatabase::facade()->createTables());
    KVTestDatabase::facade()->closeDatabaseConnection();
    KVTestDatabase::facade()->initDatabaseConnection("anna@example.org");
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);

    KVLogMessages log;
    try {
        KVTestDatabase::facade()->initDatabaseConnection("nobody@example.org");
        QFAIL("an unknown user was opened");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::UserNotFound);
    }
    QVERIFY(log.messages().contains(
        "KVDatabase::initDatabaseConnection: Could not load the Path for user nobody@example.org"));
}

void TestKVDatabaseConnection::largeWritesLeaveTheJournalWithinItsLimit_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("a bulk statement on its own") << QStringLiteral("statement");
    QTest::newRow("a bulk insert in one transaction") << QStringLiteral("transaction");
    QTest::newRow("a CSV import") << QStringLiteral("import");
    QTest::newRow("a lesson deletion") << QStringLiteral("deletion");
    QTest::newRow("a rolled-back bulk transaction") << QStringLiteral("rollback");
    QTest::newRow("a cancelled lesson deletion") << QStringLiteral("cancelled deletion");
}

void TestKVDatabaseConnection::largeWritesLeaveTheJournalWithinItsLimit()
{
    QFETCH(QString, work);
    KVTestDatabase database;
    database.create();
    const qint64 limit = 4 * 1024 * 1024;
    QCOMPARE(database.scalar("PRAGMA journal_size_limit").toLongLong(), limit);
    const QString journal = database.path() + QStringLiteral("-wal");
    // About 5 MB of cards, more than the limit; a rolled-back transaction
    // needs more than the page cache holds before its pages reach the log.
    const bool rolledBack = work == QLatin1String("rollback") || work == QLatin1String("cancelled deletion");
    int expectedCards = rolledBack ? 20000 : 5000;
    // Put together with + and not with arg(), which would take the %01 in '%01000d' for a place
    // marker. With 5000 rows of 1000 characters this makes about 5 MB, with 20,000 about 20 MB.
    const QString cards = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ")
                          + QString::number(expectedCards)
                          + QStringLiteral(") INSERT INTO KVFileCard (id, fk_lesson_filecard, question, deleted) "
                                           "SELECT x, 1, printf('%01000d', x), 0 FROM n");
    QVERIFY(database.execute("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'Sprachen', 1)"));
    QVERIFY(database.execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'Gross', 1)"));
    if (work == QLatin1String("statement")) {
        QVERIFY(database.execute(cards));
    } else if (work == QLatin1String("transaction")) {
        QSqlDatabase connection = database.connection();
        QVERIFY(connection.transaction());
        QVERIFY(database.execute(cards));
        QVERIFY(connection.commit());
    } else if (work == QLatin1String("import")) {
        // The import writes its own cards and the prepared statement is not used, so the expected
        // number becomes that of the 2500 lines.
        QByteArray rows;
        // Each card's sides, states and indexes write about 2.7 kB.
        for (int row = 0; row < 2500; ++row)
            rows += "Frage " + QByteArray::number(row) + ";Antwort " + QByteArray::number(row) + "\r\n";
        QFile csv(database.folder() + QStringLiteral("/cards.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly) && csv.write(rows) == rows.size());
        csv.close();
        KVProgressPresenter presenter(-1, []() { return 0; }, QString());
        KVCategory category;
        category.setID(1);
        KVCsvFileImporter importer(csv);
        importer.setEncodingForCSV(QStringLiteral("UTF-8"));
        importer.import(&category, QStringLiteral("Importiert"));
        expectedCards = 2500;
    } else if (work == QLatin1String("rollback")) {
        QVERIFY(database.execute(cards));
        QSqlDatabase connection = database.connection();
        QVERIFY(connection.transaction());
        // Writes a longer text into every card, so that a large amount of changed data has to be
        // taken back.
        QVERIFY(database.execute("UPDATE KVFileCard SET question = printf('%02000d', id)"));
        QVERIFY(connection.rollback());
    } else {
        // Serves both deletions: rolledBack tells the cancelled one from the one that goes
        // through, after which no card without the deleted mark may be left.
        QVERIFY(database.execute(cards));
        KVCategory category;
        category.setID(1);
        KVLesson lesson;
        QVERIFY(KVTestDatabase::facade()->loadLessonRecursive(category, 1, lesson));
        if (rolledBack) {
            KVLessonDeletionRun::setProgressDelay(0);
            KVProgressPresenter presenter(900, []() { return 0; }, QString());
            const KVLessonDeletionRun::Outcome outcome = KVLessonDeletionRun::run(lesson, nullptr);
            // The delay is shared by all runs, so it is put back before the outcome is compared: a
            // failed comparison leaves the method at once.
            KVLessonDeletionRun::setProgressDelay(KVLessonDeletionRun::defaultProgressDelay());
            QCOMPARE(outcome, KVLessonDeletionRun::Outcome::Cancelled);
        } else {
            QVERIFY(KVTestDatabase::facade()->deleteLessonWithAllSubobjects(&lesson));
            expectedCards = 0;
        }
    }
    QVERIFY2(QFileInfo(journal).size() <= limit, qPrintable(QString::number(QFileInfo(journal).size())));
    // Nothing of the write was lost on the way into the database file, nor
    // anything written before a rolled-back one.
    QCOMPARE(database.scalar("SELECT count(*) FROM KVFileCard WHERE deleted = 0").toInt(), expectedCards);
    // The count alone would not notice a changed text. Each question was made from its card's id,
    // so it can be computed again and compared card by card.
    if (rolledBack)
        QCOMPARE(database.scalar("SELECT count(*) FROM KVFileCard WHERE question = printf('%01000d', id)").toInt(),
                 expectedCards);
    QCOMPARE(database.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    database.close();
    database.open();
    QCOMPARE(database.scalar("SELECT count(*) FROM KVFileCard WHERE deleted = 0").toInt(), expectedCards);
}

namespace {

// Starts the writer child on the database and kills it inside its transaction;
// false when it never got there.
bool killWriterInsideItsTransaction(const QString& path, bool commitsFirst)
{
    // Starts this same program with the name of one slot, so that the child runs only
    // childWriter(). The inherited environment is extended by the path of the file.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildDatabaseVariable, path);
    if (commitsFirst)
        environment.insert(ChildCommitVariable, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"childWriter"});
    if (!child.waitForStarted())
        return false;
    QByteArray output;
    // Output may arrive in pieces and is collected until the marker is complete. The loop also
    // ends when the child exits or prints nothing for a minute, and then the result is false.
    while (!output.contains("inside the transaction") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    // Ends the process without letting it close its connection or roll back, which leaves the file
    // as a crash would.
    child.kill();
    return child.waitForFinished() && output.contains("inside the transaction");
}

}

void TestKVDatabaseConnection::killedWriterLeavesTheLastCommit()
{
    KVTestDatabase database;
    database.create();
    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://committed.example"));
    // The parent lets go of the file, so that the child is its only user and no open connection
    // here can write its log back.
    database.close();

    QVERIFY(killWriterInsideItsTransaction(database.path(), false));

    database.open();
    // The child had overwritten the URL and added 20,000 options without committing. The old URL
    // and the 21 options show that none of this came through.
    QCOMPARE(database.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QString url;
    QVERIFY(KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(url, QStringLiteral("https://committed.example"));
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);
}

// The writer's own commit is still in its journal, not yet in the database
// file, when it is killed: it must be there after the next open.
void TestKVDatabaseConnection::killedWriterKeepsItsOwnLastCommit()
{
    KVTestDatabase database;
    database.create();
    QCOMPARE(database.scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    database.close();

    QVERIFY(killWriterInsideItsTransaction(database.path(), true));
    // A regular close by the last connection would have removed the log. Its presence shows that
    // the child was really killed and that the next open has something to recover.
    QVERIFY(QFile::exists(database.path() + QStringLiteral("-wal")));

    database.open();
    QCOMPARE(database.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QString url;
    QVERIFY(KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(url, QString::fromLatin1(ChildCommittedUrl));
    QCOMPARE(database.scalar("SELECT count(*) FROM options").toInt(), 21);
}

// The other half of killedWriterLeavesTheLastCommit: started as a separate
// process, it writes inside a transaction and waits to be killed.
void TestKVDatabaseConnection::childWriter()
{
    const QString path = qEnvironmentVariable(ChildDatabaseVariable);
    if (path.isEmpty())
        QSKIP("runs only as the child process of killedWriterLeavesTheLastCommit");
    KVTestDatabase::facade()->initDatabaseConnectionPrivate(path, QString::fromLatin1(KVTestDatabase::Key));
    // With this variable set, one change is committed before the transaction starts. The parent
    // can then tell it from the uncommitted URL that follows.
    if (qEnvironmentVariableIsSet(ChildCommitVariable))
        QVERIFY(KVTestDatabase::facade()->storeServerURL(QString::fromLatin1(ChildCommittedUrl)));
    QSqlDatabase connection = QSqlDatabase::database(KVTestDatabase::facade()->connectionName());
    QVERIFY(connection.transaction());
    QSqlQuery query(connection);
    QVERIFY(query.exec("UPDATE server_url SET url = 'https://uncommitted.example'"));
    // 20,000 values of 200 characters make about 4 MB of changes that are never committed.
    QVERIFY(query.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
                       "INSERT INTO options (key, value) SELECT 'bulk' || x, printf('%0200d', x) FROM n"));
    std::printf("inside the transaction\n");
    // Output to a pipe is buffered. Without the flush the marker would stay in this process and
    // the parent would wait in vain.
    std::fflush(stdout);
    // Keeps the transaction open; only the parent ends this process.
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

void TestKVDatabaseConnection::freePagesGoBackWithoutASyncOnTheWindowsThread_data()
{
    QTest::addColumn<int>("deletedCards");
    QTest::addColumn<bool>("writesMeanwhile");
    QTest::newRow("a few steps") << 600 << false;
    QTest::newRow("steps past the size that has the log written back") << 8000 << false;
    // The window's own commits sync as always; the steps must not stand in their way.
    QTest::newRow("the window's own writes between the steps") << 8000 << true;
}

// A sync waits as long as a busy disk makes it wait: the steps leave theirs,
// and the log's write-back, to another thread.
void TestKVDatabaseConnection::freePagesGoBackWithoutASyncOnTheWindowsThread()
{
    // Syncs are counted by thread. While pages are given back, the thread of the test, which
    // stands for the window's, must not add a single one, whereas other threads must have done
    // some.
    QFETCH(int, deletedCards);
    QFETCH(bool, writesMeanwhile);
    const KVSyncRecorder recorder;
    KVTestDatabase database;
    database.create();
    leaveFreePagesBetweenKeptCards(database, deletedCards);
    // Compared at the end: the file must have shrunk by more than 512 bytes for each deleted card,
    // 307,200 bytes for 600 cards. That is about half of what their texts took up and leaves room
    // for pages the file needs otherwise.
    const qint64 sizeWithFreePages = QFileInfo(database.path()).size();
    // More free pages than one step returns, so that the work takes several steps and passes
    // through the event loop in between.
    QVERIFY(database.scalar("PRAGMA freelist_count").toInt() > KVFreePageReturn::stepPages());
    const int syncsBefore = recorder.syncsOnThisThread();
    KVTestDatabase::facade()->returnFreePagesWhenIdle();
    int writes = 0;
    QDeadlineTimer deadline(120000);
    // qWait() keeps the event loop running, which the steps need in order to go on. The deadline
    // of two minutes ends a run that does not finish, and the line after the loop reports it.
    while (KVTestDatabase::facade()->isReturningFreePages() && !deadline.hasExpired()) {
        if (writesMeanwhile)
            QVERIFY(database.execute(QStringLiteral("UPDATE KVLesson SET title = 'Bleibt %1' WHERE id = 1").arg(++writes)));
        QTest::qWait(writesMeanwhile ? 5 : 20);
    }
    QVERIFY(!KVTestDatabase::facade()->isReturningFreePages());
    // Left out when the test writes in between, as those commits sync on this very thread.
    if (!writesMeanwhile)
        QCOMPARE(recorder.syncsOnThisThread(), syncsBefore);
    QVERIFY(recorder.syncsOnOtherThreads() > 0);
    // Written back, the file has lost the deleted cards' pages.
    QVERIFY2(QFileInfo(database.path()).size() < sizeWithFreePages - deletedCards * 512,
             qPrintable(QStringLiteral("%1 %2").arg(sizeWithFreePages).arg(QFileInfo(database.path()).size())));
    QCOMPARE(database.scalar("PRAGMA freelist_count").toInt(), 0);
    QCOMPARE(database.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    // The titles are numbered, so the reopened file shows whether the last of the writes made
    // between the steps is there and not just any of them.
    const QString title = writesMeanwhile ? QStringLiteral("Bleibt %1").arg(writes) : QStringLiteral("Bleibt");
    database.close();
    database.open();
    QCOMPARE(database.scalar("SELECT count(*) FROM KVFileCard").toInt(), deletedCards);
    QCOMPARE(database.scalar("SELECT title FROM KVLesson WHERE id = 1").toString(), title);
}

// Killed while it gives pages back and writes the log back apart, the
// program leaves a whole file with every commit in it.
void TestKVDatabaseConnection::killedFreePageReturnKeepsWhatWasCommitted()
{
    KVTestDatabase database;
    database.create();
    const int deletedCards = 8000;
    leaveFreePagesBetweenKeptCards(database, deletedCards);
    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://committed.example"));
    // Noted to show later that the child got somewhere: after its death fewer pages must be free.
    // Not necessarily none, since it is stopped half-way.
    const int freePages = database.scalar("PRAGMA freelist_count").toInt();
    database.close();
    KVKilledChild child(QStringLiteral("childFreePageReturn"), ChildFreePagesVariable, database.path());
    QVERIFY(child.waitForStarted());
    const QString log = database.path() + QStringLiteral("-wal");
    // The log was emptied before, so 2 MiB in it mean that the child has written a good part of
    // its steps. Killing it earlier might test nothing; if it finishes first, the test fails with
    // the message given here.
    QVERIFY2(child.waitUntil([&]() { return QFileInfo(log).size() >= 2 * 1024 * 1024; }),
             "the child's steps ended before it was killed");
    child.kill();
    // This open has to recover the child's commits from the log it left. The cards are then
    // counted and the whole file is examined, because the steps move pages of kept cards and a
    // half-done move would damage them.
    database.open();
    QCOMPARE(database.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QString url;
    QVERIFY(KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(url, QStringLiteral("https://committed.example"));
    QCOMPARE(database.scalar("SELECT count(*) FROM KVFileCard").toInt(), deletedCards);
    QVERIFY(database.scalar("PRAGMA freelist_count").toInt() < freePages);
}

// The other half of killedFreePageReturnKeepsWhatWasCommitted: gives the
// free pages back until it is killed.
void TestKVDatabaseConnection::childFreePageReturn()
{
    const QString path = qEnvironmentVariable(ChildFreePagesVariable);
    if (path.isEmpty())
        QSKIP("runs only as the child process of killedFreePageReturnKeepsWhatWasCommitted");
    KVTestDatabase::facade()->initDatabaseConnectionPrivate(path, QString::fromLatin1(KVTestDatabase::Key));
    KVTestDatabase::facade()->returnFreePagesWhenIdle();
    // Waits with qWait() and not with a plain sleep as in childWriter(), because the steps run
    // from the event loop and would stand still without it.
    for (;;)
        QTest::qWait(1000);
}

KV_TEST_MAIN(TestKVDatabaseConnection)
#include "tst_kvdatabaseconnection.moc"
