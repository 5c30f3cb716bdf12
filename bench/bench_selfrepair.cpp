// Runs the self repair on databases of 10,000 and 100,000 cards, once through
// the facade and once as the same statements through the raw SQLCipher C API,
// and prints both and their ratio.
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>

#include "KVBenchRawDatabase.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVLanguageText.h"
#include "texts/database.h"

namespace {
const QByteArray Key = "0123456789ABCDEF0123456789ABCDEF01234567";
// bestMilliseconds keeps the fastest of these passes, which drops delays from other work on the
// machine.
constexpr int Repetitions = 3;

// One repair step for the raw run. The id is turned into SQL by KVLanguageText::sys, and bindsTime
// tells whether the statement takes the current time in milliseconds as its first parameter.
struct RepairStatement {
    qint64 textId;
    bool bindsTime;
};

// repairRaw runs these from top to bottom. The flag has to fit the statement's text: SQLite treats
// a parameter that was not bound as NULL and reports no error for it.
const RepairStatement Statements[] = {
    {KVTextId::SqlRepairParentCategoryDeletedForLesson, true},
    {KVTextId::SqlRepairParentLessonDeleted, true},
    {KVTextId::SqlRepairFilecardActiveButParentLessonDeleted, true},
    {KVTextId::SqlRepairParentFilecardDeletedForFCLM, true},
    {KVTextId::SqlRepairParentFilecardDeletedForFCST, true},
    {KVTextId::SqlRepairParentFilecardDeletedForUserData, true},
    {KVTextId::SqlRepairParentFilecardDeletedForMedia, true},
    {KVTextId::SqlRepairParentCategoryDeletedForLearnSelection, true},
    {KVTextId::SqlRepairLearnSelectionDeleted, false},
    {KVTextId::SqlRepairInvalidLessonInLearnSelection, false},
    {KVTextId::SqlRepairMCAnswersMarkCards, true},
    {KVTextId::SqlRepairMCAnswersEmptyAnswers, false},
    {KVTextId::SqlRepairUserDataActiveButNoticeDeleted, true},
    {KVTextId::SqlRepairFilecardActiveButFCLMDeleted, true},
    {KVTextId::SqlRepairFilecardActiveButFCSTDeleted, true},
    {KVTextId::SqlRepairFilecardActiveButUserDataDeleted, true},
    {KVTextId::SqlRepairAccidentallyRemovedMedia, true},
    {KVTextId::SqlRepairParentLessonOfMediaDeleted, true},
    {KVTextId::SqlRepairParentLessonOfDeletedMediaActive, true},
};

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// A consistent collection: 100 cards per lesson, each with three learning
// states, statistics, user data and a medium; every 50th lesson deleted with
// its cards, so that the repairs have rows to look at.
bool fillDatabase(int cards)
{
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    const QString count = QString::number(cards);
    // The order counts. Cards refer to lessons by number, and the learning states, statistics,
    // user data, media and answers are selected from KVFileCard, so they would stay empty if they
    // ran before it was filled. With 10,000 cards there are 100 lessons, of which 50 and 100 are
    // deleted. Card 4901 gets lesson (4901 - 1) / 100 + 1 = 50 in integer division and is deleted
    // with it, as are its dependent rows, which copy its flag.
    const QStringList statements = {
        "INSERT INTO KVCategory (id, title) VALUES (1, 'category')",
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + count + " / 100) "
        "INSERT INTO KVLesson (id, title, fk_category, deleted) SELECT x, 'lesson ' || x, 1, x % 50 = 0 FROM n",
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + count + ") "
        "INSERT INTO KVFileCard (id, cardType, question, answer, crib, fk_lesson_filecard, deleted) "
        "SELECT x, x % 3, '<p>question ' || x || ' <img src=\"kvimage_' || x || '\"></p>', '<p>answer</p>', '', "
        "(x - 1) / 100 + 1, ((x - 1) / 100 + 1) % 50 = 0 FROM n",
        "INSERT INTO KVFilecardLearningMethod (fk_filecard, fk_learning_method_id, deleted) "
        "SELECT id, m.method, deleted FROM KVFileCard, (SELECT 0 AS method UNION ALL SELECT 1 UNION ALL SELECT 2) m",
        "INSERT INTO KVFilecardStatistics (fk_filecard, deleted) SELECT id, deleted FROM KVFileCard",
        "INSERT INTO KVFilecardUserdata (fk_filecard, deleted) SELECT id, deleted FROM KVFileCard",
        "INSERT INTO KVMedia (mediaName, fk_filecard, fk_lesson, deleted) "
        "SELECT 'kvimage_' || id, id, 0, deleted FROM KVFileCard",
        "INSERT INTO KVFileCardMC (file_id, checkbox, answer) SELECT id, 1, 'a' FROM KVFileCard WHERE cardType = 1",
    };
    // One transaction around all the inserts saves a commit to disk for each statement.
    QSqlDatabase::database(facade()->connectionName()).transaction();
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return QSqlDatabase::database(facade()->connectionName()).commit();
}

// Prepares, runs and finalises each statement anew in every pass, so compiling the SQL is part of
// the raw figure. Stops at the first statement that fails.
bool repairRaw(sqlite3* connection)
{
    for (const RepairStatement& repair : Statements) {
        const QByteArray text = KVLanguageText::sys(repair.textId).toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, text.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        if (repair.bindsTime)
            sqlite3_bind_int64(statement, 1, QDateTime::currentMSecsSinceEpoch());
        // A single step is enough, because a statement that changes data and returns no rows runs
        // to its end in one call and answers SQLITE_DONE.
        const int result = sqlite3_step(statement);
        sqlite3_changes(connection);
        sqlite3_finalize(statement);
        // Checked after the finalise, so the statement is released on failure too. A row as result
        // also counts as failure.
        if (result != SQLITE_DONE)
            return false;
    }
    return true;
}

// Returns the shortest time of the passes, or -1 as soon as one fails, which measure checks for.
// Nothing is reset in between: each pass works on the database as the one before left it.
template <typename Work>
double bestMilliseconds(Work work)
{
    // A negative value means that no pass has been timed yet. Times of 12, 9 and 10 ms give 12,
    // then 9, and 9 stays.
    double best = -1;
    for (int i = 0; i < Repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        best = best < 0 ? milliseconds : qMin(best, milliseconds);
    }
    return best;
}

// Builds one database, times the facade on it, then the raw statements on the same file. The raw
// passes therefore start from what the facade's repairs left and not from a fresh fill.
bool measure(const QString& path, int cards)
{
    facade()->initDatabaseConnectionPrivate(path, QString::fromLatin1(Key));
    if (!facade()->createTables())
        return false;
    facade()->updateDatabase();
    if (!fillDatabase(cards))
        return false;
    const double ours = bestMilliseconds([] { return facade()->repairDatabase(); });
    // The facade lets go of the file before the raw connection opens it, so the two do not meet in
    // locks or share a cache.
    facade()->closeDatabaseConnection();

    sqlite3* connection = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // Without the create flag a wrong path fails here and does not produce an empty database. The
    // key is set straight after opening, because SQLCipher needs it before the first access to the
    // encrypted pages.
    if (sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || KVBenchRawDatabase::setKey(connection, path, QString::fromLatin1(Key)) != SQLITE_OK)
        return false;
    KVBenchRawDatabase::applySignedInSettings(connection);
    const double raw = bestMilliseconds([&] { return repairRaw(connection); });
    sqlite3_close(connection);
    // Printed even if a side failed; its time then reads -1.00, and the return value tells main
    // about it.
    std::printf("self repair %6d cards   facade %8.2f ms   raw C API %8.2f ms   ratio %.3f\n", cards, ours, raw,
                ours / raw);
    return ours >= 0 && raw >= 0;
}
}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // Set before the application object and the facade are created, so that paths derived from the
    // home folder lead into the temporary one.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QCoreApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    // Each size gets its own file, such as cards-10000.bdb, so the second run does not build on
    // the first. A failure ends the program at once, without trying the larger size.
    for (int cards : {10000, 100000}) {
        if (!measure(home.filePath(QStringLiteral("cards-%1.bdb").arg(cards)), cards)) {
            std::fprintf(stderr, "the self repair of %d cards failed\n", cards);
            return 1;
        }
    }
    return 0;
}
