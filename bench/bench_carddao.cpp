// Card data access at 1,000, 10,000 and 100,000 cards, each beside the same
// work on the raw SQLCipher C API: loading a lesson with its learning states,
// statistics, user data and notes against our load's own statements run raw
// over the same file (the median of five runs each, taking turns), a search of
// the questions in cards the size the CSV import makes (sides in its HTML,
// every tenth card a choice card) against its statements (the found cards,
// their lesson's cloud id, user data and notes, every column read; also the
// median of five, taking turns), and storing new cards against prepared inserts of the
// same rows into a new file in one transaction; and the first load of a
// lesson whose user data rows do not exist yet beside its second load. Prints
// both figures and their ratio. Card counts given on the command line replace
// the default ones (a short run for a profiler).
#include <algorithm>
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include "KVBenchRawDatabase.h"
#include "KVBenchRawSearch.h"
#include "KVBenchSetUp.h"
#include "KVBoundIdList.h"
#include "KVCsvFileImporter.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

void execute(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    if (!query.exec(statement))
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(statement));
}

// Cards with their three learning states, statistics and (unless left out)
// user data, every tenth with "needle" in its question.
void fill(int cards, bool withUserdata = true)
{
    execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1)");
    execute(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVFileCard (id, orderID, cardType, title, question, answer, crib, fk_lesson_filecard, "
                    "plain_question, plain_answer, deleted, changed, object_changed_timestamp) "
                    "SELECT i, i, 0, 't', '<p>q' || i || '</p>', '<p>a</p>', '', 1, "
                    "CASE WHEN i % 10 = 0 THEN 'needle ' ELSE 'hay ' END || i, 'a', 0, 0, 1 FROM n")
                .arg(cards));
    for (int method = 0; method < 3; ++method)
        execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, fk_learning_method_id, "
                        "active, deleted, changed, object_changed_timestamp) SELECT id, 1 + id % 6, %1, 1, 0, 0, 1 "
                        "FROM KVFileCard")
                    .arg(method));
    execute("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, hardwareID, deleted, changed, "
            "object_changed_timestamp) SELECT id, 1, 2, 'machine', 0, 0, 1 FROM KVFileCard");
    if (withUserdata)
        execute("INSERT INTO KVFilecardUserdata (fk_filecard, favourite, deleted, changed, object_changed_timestamp) "
                "SELECT id, 0, 0, 0, 1 FROM KVFileCard");
}

template <typename Work>
double milliseconds(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void report(const char* what, int cards, double ours, double raw)
{
    std::printf("%-28s %7d cards   ours %9.1f ms   raw %9.1f ms   ratio %6.2f\n", what, cards, ours, raw,
                ours / raw);
}

// On a machine shared with other work single runs scatter widely: the two
// sides take turns, and each gives the median of its runs.
const int LoadRuns = 5;

double median(QVector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures.at(figures.size() / 2);
}

// The rows of a statement, its binds set; onRow sees each row. The statement stays prepared.
int stepPrepared(sqlite3_stmt* statement, const std::function<void(sqlite3_stmt*)>& onRow = {})
{
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        KVBenchRawDatabase::readColumnsByType(statement);
        if (onRow)
            onRow(statement);
        ++rows;
    }
    sqlite3_reset(statement);
    return rows;
}

// A list statement over the ids in chunks of our load's size, each id bound;
// one prepared statement serves every chunk of its size.
void stepIdChunks(sqlite3* connection, qint64 textId, const QVector<qint64>& ids,
                  const std::function<void(sqlite3_stmt*)>& onRow = {})
{
    QHash<int, sqlite3_stmt*> bySize;
    for (int start = 0; start < ids.size(); start += KVBoundIdList::ChunkSize) {
        const int size = std::min(int(KVBoundIdList::ChunkSize), int(ids.size()) - start);
        sqlite3_stmt*& statement = bySize[size];
        if (!statement)
            statement = KVBenchRawSearch::prepared(connection, KVBenchRawSearch::sys(textId).arg(KVBoundIdList::placeholders(size)));
        for (int index = 0; index < size; ++index)
            sqlite3_bind_int64(statement, index + 1, ids.at(start + index));
        stepPrepared(statement, onRow);
    }
    for (sqlite3_stmt* statement : qAsConst(bySize))
        sqlite3_finalize(statement);
}

// Our lesson load's statements, run raw: the lesson's cards, the lesson's
// cloud id, the cards' user data and its notes, the options and input items
// of the cards that have them, the learning states and the statistics.
// Returns the cards read.
int rawLessonLoad(sqlite3* connection, int lessonId)
{
    sqlite3_stmt* cards = KVBenchRawSearch::prepared(connection, KVBenchRawSearch::sys(KVTextId::SqlSelectCardsOfLesson));
    sqlite3_bind_int(cards, 1, lessonId);
    QVector<qint64> cardIds;
    QVector<qint64> optionCardIds;
    QVector<qint64> itemCardIds;
    stepPrepared(cards, [&](sqlite3_stmt* row) {
        const qint64 id = sqlite3_column_int64(row, 0);
        cardIds.append(id);
        if (sqlite3_column_int(row, 2) == KVConnection::FilecardTypeMultipleChoice)
            optionCardIds.append(id);
        else if (sqlite3_column_int(row, 2) == KVConnection::FilecardTypeCloze)
            itemCardIds.append(id);
    });
    sqlite3_finalize(cards);
    sqlite3_stmt* lesson = KVBenchRawSearch::prepared(connection, KVBenchRawSearch::sys(KVTextId::SqlSelectCloudIdOfRow).arg(QStringLiteral("KVLesson")));
    sqlite3_bind_int(lesson, 1, lessonId);
    stepPrepared(lesson);
    sqlite3_finalize(lesson);
    QVector<qint64> userdataIds;
    stepIdChunks(connection, KVTextId::SqlSelectUserdataOfCards, cardIds,
                 [&](sqlite3_stmt* row) { userdataIds.append(sqlite3_column_int64(row, 0)); });
    stepIdChunks(connection, KVTextId::SqlSelectNotesOfUserdataList, userdataIds);
    stepIdChunks(connection, KVTextId::SqlSelectOptionsOfCards, optionCardIds);
    stepIdChunks(connection, KVTextId::SqlSelectInputItemsOfCards, itemCardIds);
    stepIdChunks(connection, KVTextId::SqlSelectLearningStatesOfCards, cardIds);
    stepIdChunks(connection, KVTextId::SqlSelectStatisticsOfCards, cardIds);
    return cardIds.size();
}

void benchLoad(const QString& folder, int cards)
{
    const QString path = folder + QString("/load-%1.bdb").arg(cards);
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    fill(cards);
    sqlite3* connection = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    int loaded = 0;
    int rawRows = 0;
    QVector<double> ours;
    QVector<double> raw;
    for (int run = 0; run < LoadRuns; ++run) {
        ours.append(milliseconds([&] {
            KVLesson lesson;
            lesson.setID(1);
            facade()->loadAllFilecardsForLesson(&lesson);
            loaded = lesson.getFileCards().size();
        }));
        raw.append(milliseconds([&] { rawRows = rawLessonLoad(connection, 1); }));
    }
    facade()->closeDatabaseConnection();
    sqlite3_close(connection);
    if (loaded != cards || rawRows != cards)
        std::fprintf(stderr, "unexpected counts: %d cards, %d raw\n", loaded, rawRows);
    report("lesson load with details", cards, median(ours), median(raw));
}

// Cards as the CSV import stores them: each side in the HTML the import
// makes of its plain text, every tenth card a choice card with two options
// instead of an answer; every tenth text card with "needle" in its question.
// Each card has its three learning states, statistics and user data.
void fillCsvSized(int cards)
{
    fill(cards);
    const QString side = KVCsvFileImporter::fromPlainToHtml(QStringLiteral("%1"), QFont());
    QSqlQuery sides(QSqlDatabase::database(facade()->connectionName()));
    sides.prepare("UPDATE KVFileCard SET question = replace(?1, '%1', plain_question), "
                  "answer = CASE WHEN id % 10 = 9 THEN '' ELSE replace(?1, '%1', 'Antwort ' || id) END, "
                  "plain_answer = CASE WHEN id % 10 = 9 THEN '' ELSE 'Antwort ' || id END, "
                  "crib = replace(?1, '%1', 'Hinweis'), plain_crib = 'Hinweis', cardType = (id % 10 = 9)");
    sides.addBindValue(side);
    QSqlQuery options(QSqlDatabase::database(facade()->connectionName()));
    options.prepare("INSERT INTO KVFileCardMC (file_id, checkbox, answer, plain_answer, plain_explanation) "
                    "SELECT id, n.i = 1, replace(?, '%1', n.text), n.text, '' FROM KVFileCard "
                    "JOIN (SELECT 1 AS i, 'eins' AS text UNION ALL SELECT 2, 'zwei') n WHERE id % 10 = 9");
    options.addBindValue(side);
    if (!sides.exec() || !options.exec())
        std::fprintf(stderr, "setup of the card sides failed\n");
}

void benchSearch(const QString& folder, int cards)
{
    const QString path = folder + QString("/search-%1.bdb").arg(cards);
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    fillCsvSized(cards);
    sqlite3* connection = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    int found = 0;
    int rawFound = 0;
    QVector<double> oursSearch;
    QVector<double> rawSearchTimes;
    for (int run = 0; run < LoadRuns; ++run) {
        oursSearch.append(milliseconds([&] {
            QList<KVFileCard*> result;
            KVLesson lesson;
            lesson.setID(1);
            KVMyLessonsGuiState::getInstance()->setCurrentLesson(&lesson);
            facade()->loadFilecardsBySearch("needle", &result, KVMainviewNamespace::SearchQuestion);
            KVMyLessonsGuiState::getInstance()->setCurrentLesson(nullptr);
            found = result.size();
            qDeleteAll(result);
        }));
        rawSearchTimes.append(milliseconds([&] {
            rawFound = KVBenchRawSearch::run(connection, "needle", 1, 0, KVMainviewNamespace::SearchQuestion).size();
        }));
    }
    facade()->closeDatabaseConnection();
    sqlite3_close(connection);
    if (found != cards / 10 || rawFound != found)
        std::fprintf(stderr, "unexpected counts: %d found, %d found raw\n", found, rawFound);
    report("search", cards, median(oursSearch), median(rawSearchTimes));
}

double timedLessonLoad()
{
    return milliseconds([] {
        KVLesson lesson;
        lesson.setID(1);
        facade()->loadAllFilecardsForLesson(&lesson);
    });
}

// The first load of a lesson creates the user data rows its cards lack; the
// second finds them. The second load is the baseline here.
void benchFirstLoad(const QString& folder, int cards)
{
    const QString path = folder + QString("/first-%1.bdb").arg(cards);
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    fill(cards, false);
    const double first = timedLessonLoad();
    const double second = timedLessonLoad();
    facade()->closeDatabaseConnection();
    report("first load / second load", cards, first, second);
}

// The rows of a table as SQLite holds them, in the order they were written.
void createStoreFile(const QString& path)
{
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1)");
}

// The baseline writes the very rows our store wrote (each card, its three
// learning states and its statistics, in that order) into a second new file
// of the same schema, with prepared inserts in one transaction.
double rawStore(const QString& ourPath, const QString& rawPath, int cards)
{
    sqlite3* ours = KVBenchRawDatabase::open(ourPath, Key);
    QVector<QVector<sqlite3_value*>> cardRows = KVBenchRawDatabase::rowsOf(ours, "KVFileCard");
    QVector<QVector<sqlite3_value*>> stateRows = KVBenchRawDatabase::rowsOf(ours, "KVFilecardLearningMethod");
    QVector<QVector<sqlite3_value*>> statisticsRows = KVBenchRawDatabase::rowsOf(ours, "KVFilecardStatistics");
    sqlite3_close(ours);
    if (cardRows.size() != cards || stateRows.size() != 3 * cards || statisticsRows.size() != cards)
        std::fprintf(stderr, "unexpected rows: %d cards, %d states, %d statistics\n", int(cardRows.size()),
                     int(stateRows.size()), int(statisticsRows.size()));
    createStoreFile(rawPath);
    facade()->closeDatabaseConnection();
    sqlite3* connection = KVBenchRawDatabase::open(rawPath, Key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    const double raw = milliseconds([&] {
        sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* card = KVBenchRawDatabase::insertStatement(connection, "KVFileCard", cardRows.value(0).size());
        sqlite3_stmt* state = KVBenchRawDatabase::insertStatement(connection, "KVFilecardLearningMethod", stateRows.value(0).size());
        sqlite3_stmt* statistics
            = KVBenchRawDatabase::insertStatement(connection, "KVFilecardStatistics", statisticsRows.value(0).size());
        for (int index = 0; index < cardRows.size(); ++index) {
            KVBenchRawDatabase::insertRow(card, cardRows.at(index));
            for (int method = 0; method < 3 && 3 * index + method < stateRows.size(); ++method)
                KVBenchRawDatabase::insertRow(state, stateRows.at(3 * index + method));
            if (index < statisticsRows.size())
                KVBenchRawDatabase::insertRow(statistics, statisticsRows.at(index));
        }
        sqlite3_finalize(card);
        sqlite3_finalize(state);
        sqlite3_finalize(statistics);
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(connection);
    KVBenchRawDatabase::freeRows(cardRows);
    KVBenchRawDatabase::freeRows(stateRows);
    KVBenchRawDatabase::freeRows(statisticsRows);
    return raw;
}

void benchStore(const QString& folder, int cards)
{
    const QString path = folder + QString("/store-%1.bdb").arg(cards);
    createStoreFile(path);
    QList<KVFileCard*> list;
    for (int index = 0; index < cards; ++index) {
        auto* card = new KVFileCard();
        card->setQuestion(QString("<p>question %1</p>").arg(index));
        card->setAnswer("<p>answer</p>");
        list.append(card);
    }
    const double ours = milliseconds([&] { kvBenchRequire(facade()->storeFilecard(list, 1), "storeFilecard"); });
    qDeleteAll(list);
    facade()->closeDatabaseConnection();
    report("store new cards", cards, ours, rawStore(path, folder + QString("/store-raw-%1.bdb").arg(cards), cards));
}

}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    QList<int> sizes;
    for (int index = 1; index < argc; ++index)
        sizes.append(QString::fromLocal8Bit(argv[index]).toInt());
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};
    for (int cards : sizes)
        benchLoad(home.path(), cards);
    for (int cards : sizes)
        benchSearch(home.path(), cards);
    for (int cards : sizes)
        benchFirstLoad(home.path(), cards);
    for (int cards : sizes)
        benchStore(home.path(), cards);
    return 0;
}
