// Draw and answer cycles of each learn method through the learn controller
// (answer log, learning state, statistics, user data and day history
// included) on an encrypted database of N cards (first argument, default
// 10,000). Each cycle is timed on its own; the mean and the 95th percentile
// stand beside the raw SQLCipher cost of the statements one cycle needs: the
// drawn card's rows and its lesson's exam, the answer's stores, the count of
// the day's cards and the history row, in one transaction. The whole
// collection's box counts are counted once before, as the session does.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVector>

#include "KVBenchCollection.h"
#include "KVBenchRawDatabase.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVOptionController.h"
#include "KVRowState.h"
#include "KVSystemInformation.h"
#include "texts/dao-cards.h"
#include "texts/database.h"
#include "texts/learning-fixes.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const int Cycles = 1000;

struct Figures
{
    double mean = 0;
    double p95 = 0;
};

Figures figuresOf(QVector<double> milliseconds)
{
    Figures figures;
    if (milliseconds.isEmpty())
        return figures;
    std::sort(milliseconds.begin(), milliseconds.end());
    for (double value : milliseconds)
        figures.mean += value;
    figures.mean /= milliseconds.size();
    figures.p95 = milliseconds.at(qMin(milliseconds.size() - 1, int(milliseconds.size() * 0.95)));
    return figures;
}

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

QByteArray sql(qint64 textId)
{
    return KVLanguageText::sys(textId).toUtf8();
}

QVector<double> runSession(int method)
{
    KVLearnController controller{KVLearningMethod(method), QList<int>{1}};
    controller.startLearning();
    QVector<double> cycles;
    QElapsedTimer timer;
    for (int cycle = 0; cycle < Cycles && controller.getCurrentFileCard() != nullptr; ++cycle) {
        timer.start();
        if (cycle % 4 == 3)
            controller.currentFileCardFalse();
        else
            controller.currentFileCardTrue();
        controller.drawNextFileCardFromLearnEngine();
        cycles.append(timer.nsecsElapsed() / 1e6);
    }
    controller.stopLearning();
    return cycles;
}

// One prepared statement of the raw cycle, reset and bound for every use.
class RawStatement
{
public:
    RawStatement(sqlite3* connection, const QByteArray& text)
    {
        if (sqlite3_prepare_v2(connection, text.constData(), -1, &m_statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "raw prepare failed: %s\n", sqlite3_errmsg(connection));
    }
    ~RawStatement() { sqlite3_finalize(m_statement); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    RawStatement& start()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_position = 0;
        return *this;
    }
    RawStatement& bind(qint64 value)
    {
        sqlite3_bind_int64(m_statement, ++m_position, value);
        return *this;
    }
    RawStatement& bind(const QByteArray& value)
    {
        sqlite3_bind_text(m_statement, ++m_position, value.constData(), value.size(), SQLITE_TRANSIENT);
        return *this;
    }
    RawStatement& bindNull()
    {
        sqlite3_bind_null(m_statement, ++m_position);
        return *this;
    }
    // Steps through all rows; onRow sees each.
    int run(const std::function<void(sqlite3_stmt*)>& onRow = {})
    {
        int rows = 0;
        while (sqlite3_step(m_statement) == SQLITE_ROW) {
            ++rows;
            if (onRow)
                onRow(m_statement);
        }
        return rows;
    }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_position = 0;
};

// The statements of one draw and answer of the random method, prepared once.
class RawCycle
{
public:
    explicit RawCycle(sqlite3* connection)
        : m_connection(connection)
        , m_card(connection, sql(KVTextId::SqlSelectCardById))
        , m_states(connection, sql(KVTextId::SqlSelectLearningStatesOfCard))
        , m_statistics(connection, sql(KVTextId::SqlSelectStatisticsOfCard))
        , m_userdata(connection, sql(KVTextId::SqlSelectUserdataOfCard))
        , m_exam(connection, sql(KVTextId::SqlLessonLearnGroupExam))
        , m_answerLog(connection, sql(KVTextId::SqlInsertAnswerLog))
        , m_storeState(connection, sql(KVTextId::SqlStoreLearningState))
        , m_storeStatistics(connection, sql(KVTextId::SqlStoreCardStatistics))
        , m_storeUserdata(connection, sql(KVTextId::SqlStoreUserdata))
        , m_wholeCount(connection, KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString()).toUtf8())
        , m_dayCount(connection, KVLanguageText::sys(KVTextId::SqlBoxCount)
                                     .arg(KVLanguageText::sys(KVTextId::SqlBoxCountDayCondition))
                                     .toUtf8())
        , m_history(connection, "UPDATE KVLearningHistory SET rightAnswers = rightAnswers + 1, cardsInBox1 = ?, "
                                "cardsInBox2 = ?, cardsInBox3 = ?, cardsInBox4 = ?, cardsInBox5 = ?, cardsInBox6 = ?, "
                                "numberOfCardsViewed = ?, changed = 1 WHERE id = 1")
    {
    }

    // Once, before the cycles.
    void countBoxes()
    {
        m_wholeCount.start().bind(0).run([&](sqlite3_stmt* row) {
            const int box = sqlite3_column_int(row, 0);
            if (box >= 1 && box <= 6)
                m_boxes[box - 1] = sqlite3_column_int64(row, 1);
        });
    }

    double run(int cardId)
    {
        const QByteArray now = KVRowState::learnedTimeText(QDateTime::currentDateTimeUtc()).toString().toUtf8();
        const QDateTime dayStart(QDate::currentDate(), QTime(0, 0), Qt::UTC);
        QElapsedTimer timer;
        timer.start();
        sqlite3_exec(m_connection, "BEGIN", nullptr, nullptr, nullptr);
        m_card.start().bind(cardId).run();
        qint64 stateId = 0;
        m_states.start().bind(cardId).run([&](sqlite3_stmt* row) {
            if (sqlite3_column_int(row, 4) == 0)
                stateId = sqlite3_column_int64(row, 0);
        });
        qint64 statisticsId = 0;
        m_statistics.start().bind(cardId).run([&](sqlite3_stmt* row) { statisticsId = sqlite3_column_int64(row, 0); });
        const bool userdataMissing = m_userdata.start().bind(cardId).run() == 0;
        m_exam.start().bind(1).run();
        m_answerLog.start()
            .bind(QUuid::createUuid().toByteArray())
            .bind(0)
            .bind(cardId)
            .bind(1)
            .bind(0)
            .bind(1)
            .bind(QByteArray("device"))
            .bind(1)
            .bind(2)
            .run();
        m_storeState.start().bind(stateId).bind(cardId).bind(2).bind(now).bind(0).bind(1).bind(0).bind(3).bind(0).bind(1).run();
        m_storeStatistics.start().bind(statisticsId).bind(cardId).bind(1).bind(0).bind(QByteArray("device")).bind(0).bind(3).bind(0).bind(1).run();
        if (userdataMissing)
            m_storeUserdata.start().bindNull().bind(0).bind(3).bind(0).bind(1).bind(0).bind(cardId).run();
        qint64 learnedToday = 0;
        m_dayCount.start()
            .bind(0)
            .bind(KVRowState::learnedTimeText(dayStart).toString().toUtf8())
            .bind(KVRowState::learnedTimeText(dayStart.addDays(1)).toString().toUtf8())
            .run([&](sqlite3_stmt* row) { learnedToday += sqlite3_column_int64(row, 1); });
        --m_boxes[0];
        ++m_boxes[1];
        RawStatement& history = m_history.start();
        for (qint64 count : m_boxes)
            history.bind(count);
        history.bind(learnedToday).run();
        sqlite3_exec(m_connection, "COMMIT", nullptr, nullptr, nullptr);
        return timer.nsecsElapsed() / 1e6;
    }

private:
    sqlite3* m_connection;
    RawStatement m_card;
    RawStatement m_states;
    RawStatement m_statistics;
    RawStatement m_userdata;
    RawStatement m_exam;
    RawStatement m_answerLog;
    RawStatement m_storeState;
    RawStatement m_storeStatistics;
    RawStatement m_storeUserdata;
    RawStatement m_wholeCount;
    RawStatement m_dayCount;
    RawStatement m_history;
    qint64 m_boxes[6] = {0, 0, 0, 0, 0, 0};
};

void printPlan(sqlite3* connection, const char* name, const QByteArray& statement)
{
    std::printf("plan of the %s:\n", name);
    RawStatement plan(connection, "EXPLAIN QUERY PLAN " + statement);
    plan.start().run([](sqlite3_stmt* row) { std::printf("    %s\n", sqlite3_column_text(row, 3)); });
}

// Random cards of the collection; the key derivation is paid before the clock starts.
QVector<double> runRawCycles(const QString& path, int cards)
{
    sqlite3* connection = nullptr;
    const QByteArray key = Key.toLatin1();
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(connection, key.constData(), key.size());
    KVBenchRawDatabase::applySignedInSettings(connection);
    printPlan(connection, "whole-collection box count", KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString()).toUtf8());
    printPlan(connection, "day's box count",
              KVLanguageText::sys(KVTextId::SqlBoxCount).arg(KVLanguageText::sys(KVTextId::SqlBoxCountDayCondition)).toUtf8());
    printPlan(connection, "answered card's day count", sql(KVTextId::SqlCountedStatesOfCardOnDay));
    QVector<double> cycles;
    {
        RawCycle cycle(connection);
        cycle.countBoxes();
        std::mt19937 random(7);
        std::uniform_int_distribution<int> cardIds(1, cards);
        for (int repeat = 0; repeat < Cycles; ++repeat)
            cycles.append(cycle.run(cardIds(random)));
    }
    sqlite3_close(connection);
    return cycles;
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
    KVBenchCollection::fill(cards, false);
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), "-1");
    Figures ours[3];
    for (int method = 0; method < 3; ++method)
        ours[method] = figuresOf(runSession(method));
    facade()->closeDatabaseConnection();
    const Figures raw = figuresOf(runRawCycles(path, cards));
    std::printf("%d cards, %d cycles of draw + answer each\n", cards, Cycles);
    std::printf("raw statements of one cycle: mean %6.2f ms   p95 %6.2f ms\n", raw.mean, raw.p95);
    const char* names[3] = {"random", "long-time", "sequence"};
    for (int method = 0; method < 3; ++method)
        std::printf("%-9s ours: mean %6.2f ms   p95 %6.2f ms   ratio to raw: mean %5.2f   p95 %5.2f\n",
                    names[method], ours[method].mean, ours[method].p95, ours[method].mean / raw.mean,
                    ours[method].p95 / raw.p95);
    return 0;
}
