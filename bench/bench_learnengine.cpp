// Draw and answer cycles of each learn method through the learn controller
// (answer log, learning state, statistics and day history included) on an
// encrypted database of N cards (first argument, default 10,000), beside the
// raw SQLCipher cost of the two box-count aggregates each answer runs: over
// the whole collection and over the day. Prints their query plans and ends
// with the box distribution of each method, so the climb can be seen.
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVOptionController.h"
#include "KVRowState.h"
#include "KVSystemInformation.h"
#include "texts/dao-cards.h"
#include "texts/database.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const int Cycles = 1000;

struct Aggregate
{
    QByteArray statement;
    QStringList values;
};

// The statements and bound values the learning history runs after an answer.
Aggregate wholeCollectionCount()
{
    return {KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString()).toUtf8(), {QStringLiteral("0")}};
}

Aggregate dayCount()
{
    const QDateTime dayStart(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), Qt::UTC);
    return {KVLanguageText::sys(KVTextId::SqlBoxCount).arg(KVLanguageText::sys(KVTextId::SqlBoxCountDayCondition)).toUtf8(),
            {QStringLiteral("0"), KVRowState::learnedTimeText(dayStart).toString(),
             KVRowState::learnedTimeText(dayStart.addDays(1)).toString()}};
}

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

void fill(int cards)
{
    const QString device = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1)");
    execute(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVFileCard (id, orderID, cardType, title, question, answer, crib, fk_lesson_filecard, "
                    "deleted, changed, object_changed_timestamp) SELECT i, i, 0, 't', 'q', 'a', '', 1, 0, 0, 1 FROM n")
                .arg(cards));
    for (int method = 0; method < 3; ++method)
        execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                        "fk_learning_method_id, active, deleted, changed, object_changed_timestamp) "
                        "SELECT id, 1, '1970-01-01T00:00:00.000Z', %1, 0, 0, 0, 1 FROM KVFileCard")
                    .arg(method));
    execute("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, hardwareID, deleted, changed, "
            "object_changed_timestamp) SELECT id, 0, 0, '" + device + "', 0, 0, 1 FROM KVFileCard");
}

double runSession(int method)
{
    KVLearnController controller{KVLearningMethod(method), QList<int>{1}};
    QElapsedTimer timer;
    timer.start();
    controller.startLearning();
    for (int cycle = 0; cycle < Cycles && controller.getCurrentFileCard() != nullptr; ++cycle) {
        if (cycle % 4 == 3)
            controller.currentFileCardFalse();
        else
            controller.currentFileCardTrue();
        controller.drawNextFileCardFromLearnEngine();
    }
    controller.stopLearning();
    return timer.nsecsElapsed() / 1e6 / Cycles;
}

void runOnce(sqlite3* connection, const QByteArray& text, const QStringList& values, bool printRows)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, text.constData(), -1, &statement, nullptr);
    for (int position = 0; position < values.size(); ++position) {
        const QByteArray value = values.at(position).toUtf8();
        sqlite3_bind_text(statement, position + 1, value.constData(), value.size(), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (printRows)
            std::printf("    %s\n", reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
    }
    sqlite3_finalize(statement);
}

// The raw library's cost of one aggregate, after its plan; the key
// derivation is paid before the clock starts.
double rawCost(sqlite3* connection, const char* name, const Aggregate& aggregate)
{
    std::printf("plan of the %s box count:\n", name);
    runOnce(connection, "EXPLAIN QUERY PLAN " + aggregate.statement, aggregate.values, true);
    const int repeats = 50;
    QElapsedTimer timer;
    timer.start();
    for (int repeat = 0; repeat < repeats; ++repeat)
        runOnce(connection, aggregate.statement, aggregate.values, false);
    return timer.nsecsElapsed() / 1e6 / repeats;
}

void printDistribution(int method)
{
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    query.exec(QString("SELECT currentBox, COUNT(*) FROM KVFilecardLearningMethod WHERE fk_learning_method_id = %1 "
                       "GROUP BY currentBox").arg(method));
    std::printf("  method %d boxes:", method);
    while (query.next())
        std::printf("  %d: %d", query.value(0).toInt(), query.value(1).toInt());
    std::printf("\n");
}

}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication application(argc, argv);
    const int cards = argc > 1 ? QString(argv[1]).toInt() : 10000;
    const QString path = home.path() + QStringLiteral("/learn.bdb");
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    fill(cards);
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), "-1");
    double perCycle[3];
    for (int method = 0; method < 3; ++method)
        perCycle[method] = runSession(method);
    for (int method = 0; method < 3; ++method)
        printDistribution(method);
    facade()->closeDatabaseConnection();
    sqlite3* connection = nullptr;
    const QByteArray key = Key.toLatin1();
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(connection, key.constData(), key.size());
    const double whole = rawCost(connection, "whole-collection", wholeCollectionCount());
    const double day = rawCost(connection, "day's", dayCount());
    sqlite3_close(connection);
    std::printf("raw box counts: whole collection %.2f ms, day %.2f ms, together %.2f ms\n", whole, day, whole + day);
    for (int method = 0; method < 3; ++method)
        std::printf("method %d: %d cards, ours %8.2f ms per draw+answer   raw box counts %7.2f ms   ratio %6.2f\n",
                    method, cards, perCycle[method], whole + day, perCycle[method] / (whole + day));
    return 0;
}
