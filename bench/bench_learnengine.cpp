// Draw and answer cycles of each learn method through the learn controller
// (answer log, learning state, statistics, user data and day history
// included) on an encrypted database of N cards (first argument, default
// 10,000), run as a signed-in user's database runs. Each cycle is timed on
// its own; the mean and the 95th percentile stand beside the raw SQLCipher
// cost of the statements the controller runs for one cycle, prepared once,
// on a copy of the database taken before our sessions, answering the same
// cards in the same order: in one transaction the change stamp read before
// and after, the answered card's counted states of the day before and after,
// the answer log, the learning state, statistics and user data stores and
// the history row; then the next card's rows (card, lesson cloud id, states,
// statistics, user data, notes) and its lesson's exam, every column read.
// The whole collection's box counts are counted once before, as the session
// start does.
#include <algorithm>
#include <cstdio>
#include <functional>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QVector>

#include "KVBenchCollection.h"
#include "KVBenchRawDatabase.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVOptionController.h"
#include "KVRowState.h"
#include "KVSystemInformation.h"
#include "texts/dao-cards.h"
#include "texts/database.h"
#include "texts/learning-fixes.h"
#include "texts/learning.h"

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

// The cycles of one session; cards gets the id of each card answered and
// of the card drawn last.
QVector<double> runSession(int method, QVector<int>& cards)
{
    KVLearnController controller{KVLearningMethod(method), QList<int>{1}};
    controller.startLearning();
    QVector<double> cycles;
    QElapsedTimer timer;
    for (int cycle = 0; cycle < Cycles && controller.getCurrentFileCard() != nullptr; ++cycle) {
        cards.append(controller.getCurrentFileCard()->getID());
        timer.start();
        if (cycle % 4 == 3)
            controller.currentFileCardFalse();
        else
            controller.currentFileCardTrue();
        controller.drawNextFileCardFromLearnEngine();
        cycles.append(timer.nsecsElapsed() / 1e6);
    }
    if (controller.getCurrentFileCard() != nullptr)
        cards.append(controller.getCurrentFileCard()->getID());
    else
        cycles.removeLast();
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
    RawStatement& bind(double value)
    {
        sqlite3_bind_double(m_statement, ++m_position, value);
        return *this;
    }
    RawStatement& bindNull()
    {
        sqlite3_bind_null(m_statement, ++m_position);
        return *this;
    }
    // Steps through all rows, reading every column as the program's objects
    // take them; onRow sees each row.
    int run(const std::function<void(sqlite3_stmt*)>& onRow = {})
    {
        int rows = 0;
        while (sqlite3_step(m_statement) == SQLITE_ROW) {
            ++rows;
            readColumns();
            if (onRow)
                onRow(m_statement);
        }
        return rows;
    }
    int column(const char* name) const
    {
        for (int index = 0; index < sqlite3_column_count(m_statement); ++index) {
            if (qstrcmp(sqlite3_column_name(m_statement, index), name) == 0)
                return index;
        }
        std::fprintf(stderr, "raw column %s missing\n", name);
        return 0;
    }

private:
    void readColumns()
    {
        for (int index = 0; index < sqlite3_column_count(m_statement); ++index) {
            switch (sqlite3_column_type(m_statement, index)) {
            case SQLITE_INTEGER:
                sqlite3_column_int64(m_statement, index);
                break;
            case SQLITE_FLOAT:
                sqlite3_column_double(m_statement, index);
                break;
            case SQLITE_NULL:
                break;
            default:
                sqlite3_column_bytes(m_statement, index);
                sqlite3_column_blob(m_statement, index);
            }
        }
    }

    sqlite3_stmt* m_statement = nullptr;
    int m_position = 0;
};

QByteArray learnedTime(const QDateTime& time)
{
    return KVRowState::learnedTimeText(time).toString().toUtf8();
}

// The rows of the drawn card an answer stores again.
struct DrawnCard
{
    qint64 id = 0;
    qint64 stateId = 0;
    qint64 box = 1;
    qint64 statisticsId = 0;
    qint64 rightCount = 0;
    qint64 wrongCount = 0;
    qint64 userdataId = 0;
};

// The statements of one draw and answer cycle of one method, prepared once.
class RawCycle
{
public:
    RawCycle(sqlite3* connection, int method)
        : m_connection(connection)
        , m_method(method)
        , m_begin(connection, "BEGIN")
        , m_commit(connection, "COMMIT")
        , m_totalChanges(connection, sql(KVTextId::SqlTotalChanges))
        , m_dataVersion(connection, sql(KVTextId::SqlDataVersion))
        , m_dayStates(connection, sql(KVTextId::SqlCountedStatesOfCardOnDay))
        , m_answerLog(connection, sql(KVTextId::SqlInsertAnswerLog))
        , m_storeState(connection, sql(KVTextId::SqlStoreLearningState))
        , m_storeStatistics(connection, sql(KVTextId::SqlStoreCardStatistics))
        , m_storeUserdata(connection, sql(KVTextId::SqlStoreUserdata))
        , m_history(connection, KVLanguageText::sys(KVTextId::SqlStoreLearningHistory)
                                    .arg(KVLanguageText::sys(KVTextId::TableLearningHistory))
                                    .toUtf8())
        , m_card(connection, sql(KVTextId::SqlSelectCardById))
        , m_lessonCloudId(connection, KVLanguageText::sys(KVTextId::SqlSelectCloudIdOfRow)
                                          .arg(QStringLiteral("KVLesson"))
                                          .toUtf8())
        , m_states(connection, sql(KVTextId::SqlSelectLearningStatesOfCard))
        , m_statistics(connection, sql(KVTextId::SqlSelectStatisticsOfCard))
        , m_userdata(connection, sql(KVTextId::SqlSelectUserdataOfCard))
        , m_notes(connection, sql(KVTextId::SqlSelectNotesOfUserdata))
        , m_exam(connection, sql(KVTextId::SqlLessonLearnGroupExam))
        , m_wholeCount(connection, KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString(), QString()).toUtf8())
        , m_device(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString().toUtf8())
        , m_dayStart(QDate::currentDate(), QTime(0, 0), Qt::UTC)
    {
    }

    // Once, before the cycles, as the session start counts.
    void countBoxes()
    {
        m_wholeCount.start().bind(qint64(m_method)).run([&](sqlite3_stmt* row) {
            const int box = sqlite3_column_int(row, 0);
            if (box >= 1 && box <= 6)
                m_boxes[box - 1] = sqlite3_column_int64(row, 1);
        });
    }

    void draw(qint64 cardId)
    {
        m_drawn = DrawnCard();
        m_drawn.id = cardId;
        m_card.start().bind(cardId).run();
        m_lessonCloudId.start().bind(qint64(1)).run();
        const int stateId = m_states.column("id");
        const int stateMethod = m_states.column("fk_learning_method_id");
        const int stateBox = m_states.column("currentBox");
        m_states.start().bind(cardId).run([&](sqlite3_stmt* row) {
            if (sqlite3_column_int(row, stateMethod) == m_method) {
                m_drawn.stateId = sqlite3_column_int64(row, stateId);
                m_drawn.box = sqlite3_column_int64(row, stateBox);
            }
        });
        const int statisticsId = m_statistics.column("id");
        const int right = m_statistics.column("rightCount");
        const int wrong = m_statistics.column("wrongCount");
        m_statistics.start().bind(cardId).run([&](sqlite3_stmt* row) {
            m_drawn.statisticsId = sqlite3_column_int64(row, statisticsId);
            m_drawn.rightCount = sqlite3_column_int64(row, right);
            m_drawn.wrongCount = sqlite3_column_int64(row, wrong);
        });
        const int userdataId = m_userdata.column("id");
        m_userdata.start().bind(cardId).run(
            [&](sqlite3_stmt* row) { m_drawn.userdataId = sqlite3_column_int64(row, userdataId); });
        m_notes.start().bind(m_drawn.userdataId).run();
        m_exam.start().bind(qint64(1)).run();
    }

    // Answers the drawn card and draws the next one.
    double run(bool right, qint64 nextCardId)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const qint64 stamp = now.toMSecsSinceEpoch();
        QElapsedTimer timer;
        timer.start();
        m_begin.start().run();
        readChangeStamp();
        countDayStates();
        m_answerLog.start()
            .bind(QUuid::createUuid().toByteArray())
            .bind(qint64(0))
            .bind(m_drawn.id)
            .bind(qint64(right))
            .bind(qint64(m_method))
            .bind(m_drawn.box)
            .bind(m_device)
            .bind(stamp)
            .bind(stamp)
            .run();
        const qint64 box = right ? qMin<qint64>(m_drawn.box + 1, 6) : 1;
        m_storeState.start()
            .bind(m_drawn.stateId)
            .bind(m_drawn.id)
            .bind(box)
            .bind(learnedTime(now))
            .bind(qint64(m_method))
            .bind(qint64(1))
            .bind(qint64(0))
            .bind(stamp)
            .bind(qint64(0))
            .bind(qint64(1))
            .run();
        m_storeStatistics.start()
            .bind(m_drawn.statisticsId)
            .bind(m_drawn.id)
            .bind(m_drawn.rightCount + (right ? 1 : 0))
            .bind(m_drawn.wrongCount + (right ? 0 : 1))
            .bind(m_device)
            .bind(qint64(0))
            .bind(stamp)
            .bind(qint64(0))
            .bind(qint64(1))
            .run();
        RawStatement& userdata = m_storeUserdata.start();
        if (m_drawn.userdataId == 0)
            userdata.bindNull();
        else
            userdata.bind(m_drawn.userdataId);
        userdata.bind(qint64(0)).bind(stamp).bind(qint64(0)).bind(qint64(1)).bind(qint64(0)).bind(m_drawn.id).run();
        countDayStates();
        storeHistory(right, box, stamp);
        readChangeStamp();
        m_commit.start().run();
        draw(nextCardId);
        return timer.nsecsElapsed() / 1e6;
    }

private:
    void readChangeStamp()
    {
        m_totalChanges.start().run();
        m_dataVersion.start().run();
    }

    void countDayStates()
    {
        m_dayStates.start()
            .bind(qint64(m_method))
            .bind(learnedTime(m_dayStart))
            .bind(learnedTime(m_dayStart.addDays(1)))
            .bind(m_drawn.id)
            .run();
    }

    void storeHistory(bool right, qint64 box, qint64 stamp)
    {
        --m_boxes[qBound<qint64>(1, m_drawn.box, 6) - 1];
        ++m_boxes[box - 1];
        ++(right ? m_rightAnswers : m_wrongAnswers);
        RawStatement& history = m_history.start();
        if (m_historyId == 0)
            history.bindNull();
        else
            history.bind(m_historyId);
        history.bind(qint64(1)).bind(qint64(0)).bind(m_rightAnswers).bind(m_wrongAnswers)
            .bind(m_rightAnswers + m_wrongAnswers).bind(m_dayStart.toMSecsSinceEpoch());
        for (qint64 count : m_boxes)
            history.bind(count);
        history.bind(0.0).bind(qint64(m_method)).bind(qint64(0)).bind(stamp).bind(qint64(0)).bind(qint64(1))
            .bind(m_device).bind(qint64(0)).bind(qint64(0)).run();
        if (m_historyId == 0)
            m_historyId = sqlite3_last_insert_rowid(m_connection);
    }

    sqlite3* m_connection;
    int m_method;
    RawStatement m_begin;
    RawStatement m_commit;
    RawStatement m_totalChanges;
    RawStatement m_dataVersion;
    RawStatement m_dayStates;
    RawStatement m_answerLog;
    RawStatement m_storeState;
    RawStatement m_storeStatistics;
    RawStatement m_storeUserdata;
    RawStatement m_history;
    RawStatement m_card;
    RawStatement m_lessonCloudId;
    RawStatement m_states;
    RawStatement m_statistics;
    RawStatement m_userdata;
    RawStatement m_notes;
    RawStatement m_exam;
    RawStatement m_wholeCount;
    QByteArray m_device;
    QDateTime m_dayStart;
    DrawnCard m_drawn;
    qint64 m_boxes[6] = {0, 0, 0, 0, 0, 0};
    qint64 m_rightAnswers = 0;
    qint64 m_wrongAnswers = 0;
    qint64 m_historyId = 0;
};

void printPlan(sqlite3* connection, const char* name, const QByteArray& statement)
{
    std::printf("plan of the %s:\n", name);
    sqlite3_stmt* plan = nullptr;
    sqlite3_prepare_v2(connection, "EXPLAIN QUERY PLAN " + statement, -1, &plan, nullptr);
    while (sqlite3_step(plan) == SQLITE_ROW)
        std::printf("    %s\n", sqlite3_column_text(plan, 3));
    sqlite3_finalize(plan);
}

// The cards each method answered, in the same order, on the copy taken
// before our sessions; the key derivation is paid before the clock starts.
QVector<QVector<double>> runRawCycles(const QString& path, const QVector<QVector<int>>& answered)
{
    sqlite3* connection = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    printPlan(connection, "whole-collection box count", KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString(), QString()).toUtf8());
    printPlan(connection, "answered card's day count", sql(KVTextId::SqlCountedStatesOfCardOnDay));
    QVector<QVector<double>> cycles(answered.size());
    for (int method = 0; method < answered.size(); ++method) {
        const QVector<int>& cards = answered.at(method);
        if (cards.isEmpty())
            continue;
        RawCycle cycle(connection, method);
        cycle.countBoxes();
        cycle.draw(cards.first());
        for (int index = 0; index + 1 < cards.size(); ++index)
            cycles[method].append(cycle.run(index % 4 != 3, cards.at(index + 1)));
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
    const QString rawPath = home.path() + QStringLiteral("/learn-raw.bdb");
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVBenchCollection::fill(cards, false);
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), "-1");
    facade()->closeDatabaseConnection();
    QFile::copy(path, rawPath);
    // As at sign-in.
    facade()->setOptimizationsEnabled(true);
    facade()->initDatabaseConnectionPrivate(path, Key);
    Figures ours[3];
    QVector<QVector<int>> answered(3);
    for (int method = 0; method < 3; ++method)
        ours[method] = figuresOf(runSession(method, answered[method]));
    facade()->closeDatabaseConnection();
    const QVector<QVector<double>> rawCycles = runRawCycles(rawPath, answered);
    std::printf("%d cards, %d cycles of draw + answer each\n", cards, Cycles);
    const char* names[3] = {"random", "long-time", "sequence"};
    for (int method = 0; method < 3; ++method) {
        const Figures raw = figuresOf(rawCycles.at(method));
        std::printf("%-9s ours: mean %6.2f ms   p95 %6.2f ms   raw: mean %6.2f ms   p95 %6.2f ms   "
                    "ratio: mean %5.2f   p95 %5.2f\n",
                    names[method], ours[method].mean, ours[method].p95, raw.mean, raw.p95,
                    ours[method].mean / raw.mean, ours[method].p95 / raw.p95);
    }
    std::printf("(goal: mean under 3 ms, p95 under 5 ms at 100,000 cards, within 1.2x of raw)\n");
    return 0;
}
