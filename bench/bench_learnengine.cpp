// Draw and answer cycles of each learn method through the learn controller
// (answer log, learning state, statistics, user data and day history
// included) on an encrypted database of N cards (first argument, default
// 10,000), run as a signed-in user's database runs. Each cycle is timed on
// its own; mean, median and 95th percentile stand beside the raw SQLCipher
// cost of the statements the controller runs for that cycle, prepared once,
// on a copy of the database taken before our sessions, answering the same
// cards in the same order, the two sides taking turns cycle by cycle: in one
// transaction the change stamp read before and after (the connection's change
// counter, as our driver reads it, and the data version), the answered card's
// counted states of the day before and after, the answer log, the learning
// state and statistics stores, the user-data row where the card has none
// yet, the day's history (looked up and stored new at the session's first
// answer) and the history row; after the commit the journal's checkpoint in
// the cycles where ours took one; then the next card's rows (card, lesson cloud
// id, states, statistics, user data, the notes where it has a row) and its
// lesson's exam, every column read by its type. Both sides trace their
// statements, and the benchmark prints how many cycles of the raw side ran
// other statements than ours (none, for the figures to stand). The whole
// collection's box counts are counted once before, as the session start does.
#include <algorithm>
#include <cstdio>
#include <functional>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>
#include <QVector>

#include "KVBenchCollection.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchRawStatement.h"
#include "KVBenchStatementTrace.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVOptionController.h"
#include "KVRowState.h"
#include "KVSqlCipherDriver.h"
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
    double median = 0;
    double p95 = 0;
    // One stall of a shared machine moves the mean: the slowest cycle shows it.
    double slowest = 0;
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
    figures.median = milliseconds.at(milliseconds.size() / 2);
    figures.p95 = milliseconds.at(qMin(milliseconds.size() - 1, int(milliseconds.size() * 0.95)));
    figures.slowest = milliseconds.last();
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

// The statements of each cycle, as run.
using CycleStatements = QVector<QVector<QByteArray>>;

sqlite3* ourConnection()
{
    return qobject_cast<KVSqlCipherDriver*>(QSqlDatabase::database(facade()->connectionName()).driver())->connection();
}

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
        , m_begin(connection, "BEGIN;")
        , m_commit(connection, "COMMIT;")
        , m_dataVersion(connection, sql(KVTextId::SqlDataVersion))
        , m_dayStates(connection, sql(KVTextId::SqlCountedStatesOfCardOnDay))
        , m_answerLog(connection, sql(KVTextId::SqlInsertAnswerLog))
        , m_storeState(connection, sql(KVTextId::SqlStoreLearningState))
        , m_storeStatistics(connection, sql(KVTextId::SqlStoreCardStatistics))
        , m_storeUserdata(connection, sql(KVTextId::SqlStoreUserdata))
        , m_history(connection, KVLanguageText::sys(KVTextId::SqlStoreLearningHistory)
                                    .arg(KVLanguageText::sys(KVTextId::TableLearningHistory))
                                    .toUtf8())
        , m_historyOfDay(connection, KVLanguageText::sys(KVTextId::SqlSelectLearningHistoryOfDay)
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
        , m_dayStartText(learnedTime(m_dayStart))
        , m_dayEndText(learnedTime(m_dayStart.addDays(1)))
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
        if (m_drawn.userdataId != 0)
            m_notes.start().bind(m_drawn.userdataId).run();
        m_exam.start().bind(qint64(1)).run();
    }

    // Answers the drawn card, checkpoints where ours did and draws the next one.
    double run(bool right, qint64 nextCardId, bool checkpoint)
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
        // A card without its user-data row gets one with its first answer.
        if (m_drawn.userdataId == 0) {
            m_storeUserdata.start()
                .bindNull()
                .bind(qint64(0))
                .bind(stamp)
                .bind(qint64(0))
                .bind(qint64(1))
                .bind(qint64(0))
                .bind(m_drawn.id)
                .run();
        }
        if (m_historyId == 0)
            takeUpDayRecord(stamp);
        countDayStates();
        storeHistory(right, box, stamp);
        readChangeStamp();
        m_commit.start().run();
        if (checkpoint)
            KVBenchRawDatabase::checkpointAsTheProgram(m_connection);
        draw(nextCardId);
        return timer.nsecsElapsed() / 1e6;
    }

private:
    // The change count is the connection's own counter, as our driver reads it.
    void readChangeStamp()
    {
        sqlite3_total_changes(m_connection);
        m_dataVersion.start().run();
    }

    // The day's bounds are written once, as our history keeps them for its day.
    void countDayStates()
    {
        m_dayStates.start().bind(qint64(m_method)).bind(m_dayStartText).bind(m_dayEndText).bind(m_drawn.id).run();
    }

    // The session's first answer looks for the day's record and, finding
    // none, stores a new one before the answer's own store.
    void takeUpDayRecord(qint64 stamp)
    {
        m_historyOfDay.start()
            .bind(m_dayStart.toMSecsSinceEpoch())
            .bind(m_dayStart.addDays(1).toMSecsSinceEpoch())
            .bind(qint64(m_method))
            .bind(m_device)
            .bind(qint64(0))
            .run();
        writeHistory(stamp);
    }

    void storeHistory(bool right, qint64 box, qint64 stamp)
    {
        --m_boxes[qBound<qint64>(1, m_drawn.box, 6) - 1];
        ++m_boxes[box - 1];
        ++(right ? m_rightAnswers : m_wrongAnswers);
        writeHistory(stamp);
    }

    void writeHistory(qint64 stamp)
    {
        KVBenchRawStatement& history = m_history.start();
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
    KVBenchRawStatement m_begin;
    KVBenchRawStatement m_commit;
    KVBenchRawStatement m_dataVersion;
    KVBenchRawStatement m_dayStates;
    KVBenchRawStatement m_answerLog;
    KVBenchRawStatement m_storeState;
    KVBenchRawStatement m_storeStatistics;
    KVBenchRawStatement m_storeUserdata;
    KVBenchRawStatement m_history;
    KVBenchRawStatement m_historyOfDay;
    KVBenchRawStatement m_card;
    KVBenchRawStatement m_lessonCloudId;
    KVBenchRawStatement m_states;
    KVBenchRawStatement m_statistics;
    KVBenchRawStatement m_userdata;
    KVBenchRawStatement m_notes;
    KVBenchRawStatement m_exam;
    KVBenchRawStatement m_wholeCount;
    QByteArray m_device;
    QDateTime m_dayStart;
    QByteArray m_dayStartText;
    QByteArray m_dayEndText;
    DrawnCard m_drawn;
    qint64 m_boxes[6] = {0, 0, 0, 0, 0, 0};
    qint64 m_rightAnswers = 0;
    qint64 m_wrongAnswers = 0;
    qint64 m_historyId = 0;
};

// Named parameters reach SQLite as marks once the framework has bound them.
QByteArray withMarks(const QByteArray& statement)
{
    static const QRegularExpression named(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
    return QString::fromUtf8(statement).replace(named, QStringLiteral("?")).toUtf8();
}

// Whether the raw side ran the very statements ours ran, cycle by cycle, and
// how often ours stored a user-data row.
void compareStatements(const char* method, const CycleStatements& ours, const CycleStatements& raw)
{
    const QByteArray userdataStore = withMarks(sql(KVTextId::SqlStoreUserdata));
    int differing = -1;
    int differ = 0;
    int userdataStores = 0;
    qint64 statements = 0;
    for (int cycle = 0; cycle < ours.size(); ++cycle) {
        const QVector<QByteArray> mine = ours.at(cycle);
        QVector<QByteArray> theirs;
        for (const QByteArray& statement : raw.value(cycle))
            theirs.append(withMarks(statement));
        statements += mine.size();
        userdataStores += mine.contains(userdataStore) ? 1 : 0;
        if (mine != theirs) {
            ++differ;
            if (differing < 0)
                differing = cycle;
        }
    }
    std::printf("%-9s %.1f statements per cycle, a user-data row stored in %.0f %% of the cycles, "
                "cycles whose raw statements differ from ours: %d of %d\n",
                method, double(statements) / qMax(1, ours.size()), 100.0 * userdataStores / qMax(1, ours.size()),
                differ, int(ours.size()));
    if (differing < 0)
        return;
    std::printf("  first differing cycle %d, ours:\n", differing);
    for (const QByteArray& statement : ours.at(differing))
        std::printf("    %s\n", statement.simplified().left(100).constData());
    std::printf("  raw:\n");
    for (const QByteArray& statement : raw.value(differing))
        std::printf("    %s\n", withMarks(statement).simplified().left(100).constData());
}

void printPlan(sqlite3* connection, const char* name, const QByteArray& statement)
{
    std::printf("plan of the %s:\n", name);
    sqlite3_stmt* plan = nullptr;
    sqlite3_prepare_v2(connection, "EXPLAIN QUERY PLAN " + statement, -1, &plan, nullptr);
    while (sqlite3_step(plan) == SQLITE_ROW)
        std::printf("    %s\n", sqlite3_column_text(plan, 3));
    sqlite3_finalize(plan);
}

// The raw side's connection to the copy taken before our sessions, with the
// key derived before the clock starts.
sqlite3* openRawCopy(const QString& path)
{
    sqlite3* connection = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    // The raw side checkpoints in the cycles where ours did, not on its own count.
    sqlite3_wal_autocheckpoint(connection, 0);
    printPlan(connection, "whole-collection box count", KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString(), QString()).toUtf8());
    printPlan(connection, "answered card's day count", sql(KVTextId::SqlCountedStatesOfCardOnDay));
    return connection;
}

// Both sides' cycles of one method and the statements each ran.
struct MethodRun
{
    QVector<double> ours;
    QVector<double> raw;
    CycleStatements ourStatements;
    CycleStatements rawStatements;
};

// The sides take turns cycle by cycle, so that a change in the machine's
// load, and a slow disk under the journal's checkpoint (which both take in
// the same cycle), falls on both: one cycle of our session, then the raw
// side answering the same card.
const int Rounds = 1000;

// Our cycles of one round; cards gets the id of each card drawn. Returns
// false once no card is left.
bool runOurRound(KVLearnController& controller, QVector<int>& cards, MethodRun& run)
{
    KVBenchStatementTrace trace(ourConnection());
    QElapsedTimer timer;
    for (int cycle = 0; cycle < Cycles / Rounds; ++cycle) {
        const int answered = run.ours.size();
        timer.start();
        if (answered % 4 == 3)
            controller.currentFileCardFalse();
        else
            controller.currentFileCardTrue();
        controller.drawNextFileCardFromLearnEngine();
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        if (controller.getCurrentFileCard() == nullptr)
            return false;
        run.ours.append(milliseconds);
        run.ourStatements.append(trace.take());
        cards.append(controller.getCurrentFileCard()->getID());
    }
    return true;
}

void runRawRound(RawCycle& cycle, const QVector<int>& cards, sqlite3* connection, MethodRun& run)
{
    const QByteArray checkpointRead = sql(KVTextId::SqlReadJournalSizeLimit);
    KVBenchStatementTrace trace(connection);
    for (int index = run.raw.size(); index + 1 < cards.size(); ++index) {
        const bool checkpointed = run.ourStatements.at(index).contains(checkpointRead);
        run.raw.append(cycle.run(index % 4 != 3, cards.at(index + 1), checkpointed));
        run.rawStatements.append(trace.take());
    }
}

MethodRun runMethod(int method, sqlite3* rawConnection)
{
    MethodRun run;
    KVLearnController controller{KVLearningMethod(method), QList<int>{1}};
    controller.startLearning();
    if (controller.getCurrentFileCard() == nullptr)
        return run;
    RawCycle cycle(rawConnection, method);
    cycle.countBoxes();
    QVector<int> cards{controller.getCurrentFileCard()->getID()};
    cycle.draw(cards.first());
    for (bool more = true; more && run.ours.size() < Cycles;) {
        more = runOurRound(controller, cards, run);
        runRawRound(cycle, cards, rawConnection, run);
    }
    controller.stopLearning();
    return run;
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
    sqlite3* rawConnection = openRawCopy(rawPath);
    MethodRun runs[3];
    for (int method = 0; method < 3; ++method)
        runs[method] = runMethod(method, rawConnection);
    sqlite3_close(rawConnection);
    facade()->closeDatabaseConnection();
    std::printf("%d cards, %d cycles of draw + answer each\n", cards, Cycles);
    const char* names[3] = {"random", "long-time", "sequence"};
    for (int method = 0; method < 3; ++method)
        compareStatements(names[method], runs[method].ourStatements, runs[method].rawStatements);
    for (int method = 0; method < 3; ++method) {
        const Figures ours = figuresOf(runs[method].ours);
        const Figures raw = figuresOf(runs[method].raw);
        std::printf("%-9s ours: mean %5.2f median %5.2f p95 %5.2f slowest %6.1f ms   "
                    "raw: mean %5.2f median %5.2f p95 %5.2f slowest %6.1f ms   ratio: mean %4.2f median %4.2f p95 %4.2f\n",
                    names[method], ours.mean, ours.median, ours.p95, ours.slowest, raw.mean, raw.median, raw.p95,
                    raw.slowest, ours.mean / raw.mean, ours.median / raw.median, ours.p95 / raw.p95);
    }
    std::printf("(goal: mean under 3 ms, p95 under 5 ms at 100,000 cards, within 1.2x of raw)\n");
    return 0;
}
