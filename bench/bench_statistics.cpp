// The statistics page on a large account, each figure beside the same series
// computed with raw SQL through the SQLCipher C API and drawn by a plain
// QChartView grabbed once, in the same run: 100,000 cards in one category of
// 1,000 lessons over three levels, learning states of all three methods and
// a year of history (1,200,000 answers, 1,100 day records with durations).
// The counts the program keeps while nothing changed the baseline keeps alike.
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QMap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include "KVBarChartView.h"
#include "KVBenchCollection.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchRawStatistics.h"
#include "KVBenchTiming.h"
#include "KVCategoryLessonModel.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVOptionController.h"
#include "KVStatisticsView.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/dao-cards.h"

using namespace QtCharts;

namespace {

// The facade and the raw connection both open the file with this key, so the two uses must stay
// the same.
const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const int Cards = 100000;
const int Lessons = 1000;
// Ages of answers and learning states are taken modulo this number, so they run from 0 to 364 days
// back.
const int Days = 365;
const int Methods = 3;
const int Answers = 1200000;
// Matches the two upper lesson levels, 10 + 90, which the breadth-first walk in benchPage gathers.
const int SelectedLessons = 100;
// Days per box, for boxes 1 to 6. main hands them to the program and rawLookout to the baseline,
// so both work out due days from the same numbers.
const int Intervals[6] = {1, 3, 7, 14, 30, 60};

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// A ratio above 1 means the program took longer than the raw work; 30 ms against 20 ms prints
// 1.50.
void report(const char* what, double ours, double baseline)
{
    std::printf("%-58s %9.1f ms   baseline %9.1f ms   ratio %5.2f\n", what, ours, baseline, ours / baseline);
}

// Ten top lessons, ninety below them and nine hundred below those; cards
// spread over all of them; a year of answers and day records.
void fillCollection()
{
    using KVBenchCollection::execute;
    // Read once, so answers and day records count their days back from the same instant.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    execute("INSERT INTO KVCategory (id, title, fk_user, deleted) VALUES (1, 'Sprachen', 1, 0)");
    // Integer division hands out the parents: lessons 11 to 19 go below lesson 1 and lesson 100
    // below 10, nine each; lessons 101 to 110 go below 11 and lesson 1000 below 100, ten each. A
    // parent of 0 marks a top lesson.
    execute(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVLesson (id, orderID, title, fk_category, fk_parent_lesson, deleted) "
                    "SELECT i, i, 'Lektion ' || i, 1, CASE WHEN i <= 10 THEN 0 WHEN i <= 100 THEN 1 + (i - 11) / 9 "
                    "ELSE 11 + (i - 101) / 10 END, 0 FROM n")
                .arg(Lessons));
    // Card 1 goes to lesson 2 and card 1000 to lesson 1, which gives each lesson 100 cards. In
    // these texts a modulo sign needs the space before its number, because QString::arg would take
    // a percent sign directly followed by a digit as a place marker.
    execute(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVFileCard (id, orderID, cardType, title, question, answer, crib, fk_lesson_filecard, "
                    "deleted, changed, object_changed_timestamp) SELECT i, i, 0, '', 'q', 'a', '', 1 + i % %2, 0, 0, 1 "
                    "FROM n")
                .arg(Cards)
                .arg(Lessons));
    // One state per card and method. Adding the method to the id shifts the box, so card 6 is in
    // box 1 for method 0 and in box 2 for method 1. Every seventh card gets the epoch as its last
    // learning time; the others get an age, for card 30 and method 0 390 % 365 = 25 days. The
    // letters in the strftime format are no place markers and pass through arg unchanged.
    for (int method = 0; method < Methods; ++method)
        execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                        "fk_learning_method_id, active, deleted, changed, object_changed_timestamp) "
                        "SELECT id, 1 + (id + %1) % 6, CASE WHEN id % 7 = 0 THEN '1970-01-01T00:00:00.000Z' ELSE "
                        "strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || ((id * 13 + %1) % %2) || ' days') END, "
                        "%1, 0, 0, 0, 1 FROM KVFileCard")
                    .arg(method)
                    .arg(Days));
    // The recursion starts at 0, so its bound is one less than the number of answers. Every fourth
    // answer is wrong, and each card gets twelve answers. The times are milliseconds, a day being
    // 86,400,000.
    execute(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVAnswerStatistics (uuid, fk_filecard, rightAnswered, learningMethodId, currentBox, "
                    "startTime, answerTime) SELECT 'a' || i, 1 + i % %2, i % 4 <> 0, i % 3, 1 + i % 6, "
                    "%3 - (i % %4) * 86400000, %3 - (i % %4) * 86400000 FROM n")
                .arg(Answers - 1)
                .arg(Cards)
                .arg(now)
                .arg(Days));
    // Whole-number division: 1,200,000 / 1,095 gives 1,095 answers for each day record. SQLite
    // divides whole numbers too, so a record holds 821 right and 273 wrong answers.
    const int perRecord = Answers / (Days * Methods);
    // Three records in a row share a day, one for each method: i = 4 is method 1, one day back.
    // The bound of 1,099 makes 1,100 records, the last two 366 days back. Durations lie between
    // 300 and 3,299 seconds; i = 1 gives 300 + 1,919 = 2,219.
    execute(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVLearningHistory (fk_user, durationSecs, rightAnswers, wrongAnswers, dateTimestamp, "
                    "fk_learning_method_id, deleted, exam) SELECT 1, 300 + (i * 7919) % 3000, %2 * 3 / 4, %2 / 4, "
                    "%3 - (i / %4) * 86400000, i % %4, 0, 0 FROM n")
                .arg(Days * Methods + 4)
                .arg(perRecord)
                .arg(now)
                .arg(Methods));
}

void signIn()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->clear();
    // The category and the day records are written with fk_user 1, so the signed-in user must have
    // this id.
    user->setID(1);
}

// Runs a statement with integer bindings and hands each row over.
void rawRows(sqlite3* connection, const QByteArray& sql, const QList<qint64>& bindings,
             const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql.constData(), -1, &statement, nullptr);
    // SQLite numbers its parameters from 1, the list from 0.
    for (int index = 0; index < bindings.size(); ++index)
        sqlite3_bind_int64(statement, index + 1, bindings.at(index));
    // The handler gets the live statement and must read its columns before it returns, since the
    // next step replaces the row.
    while (sqlite3_step(statement) == SQLITE_ROW)
        row(statement);
    sqlite3_finalize(statement);
}

// Makes the inside of an SQL IN list: the ids 1, 2 and 3 become 1,2,3. An empty list gives an
// empty text.
QByteArray idList(const QList<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts.append(QString::number(id));
    return texts.join(QLatin1Char(',')).toLatin1();
}

// The baseline's counterpart of selecting the category row. The ids are those fillCollection
// writes, in rising order; rawOverview compares lists with their order, so the same order is
// needed to find its kept counts again.
QList<int> allLessons()
{
    QList<int> ids;
    for (int id = 1; id <= Lessons; ++id)
        ids.append(id);
    return ids;
}

void grabPlain(QAbstractSeries* series, QChartView& view)
{
    auto* chart = new QChart();
    // The series must be in the chart before the default axes are made, as these are derived from
    // the series present.
    chart->addSeries(series);
    chart->createDefaultAxes();
    QChart* previous = view.chart();
    view.setChart(chart);
    // setChart releases the previous chart to the caller, so it is freed here, and only after the
    // view has let go of it. The new chart belongs to the view and owns its series.
    delete previous;
    // Grabbing paints the view at once, so the drawing falls within the measured time and does not
    // wait for the event loop.
    view.grab();
}

// An overview's counts, which the program keeps for its lessons while nothing changed.
struct RawOverviewCounts
{
    // The lessons the counts below belong to. Empty at the start, so the first overview of a list
    // with lessons counts the cards.
    QList<int> lessons;
    QMap<int, int> boxes;
    int neverSeen = 0;
};

void rawOverview(sqlite3* connection, const QList<int>& lessons, QChartView& view, RawOverviewCounts& kept)
{
    // Read even when the counts are kept, so that a repeated overview still pays for asking the
    // database whether something changed.
    KVBenchRawDatabase::readChangeMark(connection);
    // Only another lesson list leads to a new count. In benchPage the opening counts, the category
    // row after it reuses those counts, and the hundred selected lessons count again.
    if (kept.lessons != lessons) {
        kept.boxes = KVBenchRawStatistics::cardsInBoxesAndNeverSeen(connection, QString::fromLatin1(idList(lessons)), 0,
                                                                    kept.neverSeen);
        kept.lessons = lessons;
    }
    auto* series = new QBarSeries();
    auto* bars = new QBarSet(QString());
    // A box without cards is missing from the map and reads as 0, so there are always six box
    // bars, followed by one for the cards never seen.
    for (int box = 1; box <= 6; ++box)
        bars->append(kept.boxes.value(box));
    bars->append(kept.neverSeen);
    series->append(bars);
    grabPlain(series, view);
}

// Answers or minutes per day since a start, bucketed as the page's periods are.
QMap<QDate, QPair<qint64, qint64>> rawDays(sqlite3* connection, const QByteArray& sql, const QList<qint64>& bindings)
{
    QMap<QDate, QPair<qint64, qint64>> days;
    rawRows(connection, sql, bindings, [&](sqlite3_stmt* row) {
        // The statement must deliver two values and then a time in milliseconds. The date is the
        // local one, so an answer shortly before midnight counts for the day on the user's clock.
        const QDate day = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(row, 2)).date();
        // A day's first access creates a pair of zeros, so several rows of one day simply add up.
        days[day].first += sqlite3_column_int64(row, 0);
        days[day].second += sqlite3_column_int64(row, 1);
    });
    return days;
}

QMap<int, QPair<qint64, qint64>> buckets(const QMap<QDate, QPair<qint64, qint64>>& days, KVStatistic::KVStatisticPeriodMode mode)
{
    QMap<int, QPair<qint64, qint64>> periods;
    for (auto day = days.cbegin(); day != days.cend(); ++day) {
        // Daily keeps each day apart by its Julian day number, weekly takes the week number, and
        // monthly and yearly both take the month: 3 May and 20 May fall together under key 5.
        const int key = mode == KVStatistic::Daily    ? int(day.key().toJulianDay())
                        : mode == KVStatistic::Weekly ? day.key().weekNumber()
                                                      : day.key().month();
        periods[key].first += day.value().first;
        periods[key].second += day.value().second;
    }
    return periods;
}

qint64 since(KVStatistic::KVStatisticPeriodMode mode)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The daily view reaches back 7 days, the weekly one month, the monthly four months and the
    // yearly one year. Monthly and yearly therefore differ in their span, not in the size of their
    // buckets.
    const QDateTime start = mode == KVStatistic::Daily    ? now.addDays(-7)
                            : mode == KVStatistic::Weekly ? now.addMonths(-1)
                            : mode == KVStatistic::Monthly ? now.addMonths(-4)
                                                            : now.addYears(-1);
    return start.toMSecsSinceEpoch();
}

void rawSuccess(sqlite3* connection, KVStatistic::KVStatisticPeriodMode mode, QChartView& view)
{
    // The program's statements: the method's boxes over every card, the
    // answers of its day records, and its answers per day since the start.
    QMap<int, int> boxes;
    rawRows(connection, KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString(), QString()).toUtf8(), {1},
            [&](sqlite3_stmt* row) { boxes.insert(sqlite3_column_int(row, 0), sqlite3_column_int(row, 1)); });
    double share = 0.0;
    rawRows(connection, KVLanguageText::sys(KVTextId::SqlFactorOfSuccess).arg(QStringLiteral("KVLearningHistory")).toUtf8(),
            {1, 0, 0}, [&](sqlite3_stmt* row) { share = sqlite3_column_double(row, 0); });
    // The method number goes into the condition first, then table and condition go into the
    // statement in one call. The start time stays a bound parameter. Method 1 is used throughout,
    // to go with entry 1 that benchPage picks in the method box.
    const QByteArray perDay = KVLanguageText::sys(KVTextId::SqlRightWrongPerDayOfMethod)
                                  .arg(QStringLiteral("KVLearningHistory"),
                                       KVLanguageText::sys(KVTextId::SqlMethodCondition).arg(1))
                                  .toUtf8();
    const auto periods = buckets(rawDays(connection, perDay, {since(mode)}), mode);
    auto* series = new QBarSeries();
    auto* right = new QBarSet(QStringLiteral("Richtig"));
    auto* wrong = new QBarSet(QStringLiteral("Falsch"));
    // The map hands its values over in the order of their keys, and both sets get one value per
    // period, so their bars stay paired.
    for (const auto& counts : periods) {
        right->append(counts.first);
        wrong->append(counts.second);
    }
    series->append(right);
    series->append(wrong);
    grabPlain(series, view);
}

void rawEffort(sqlite3* connection, KVStatistic::KVStatisticPeriodMode mode, QChartView& view)
{
    // The constant 0 fills the second value rawDays expects; only the seconds are used.
    const auto periods = buckets(rawDays(connection,
                                         "SELECT durationSecs, 0, dateTimestamp FROM KVLearningHistory WHERE deleted = 0 "
                                         "AND exam = 0 AND dateTimestamp >= ? ORDER BY dateTimestamp",
                                         {since(mode)}),
                                 mode);
    auto* series = new QLineSeries();
    int x = 0;
    // The x value is a running number, so a period without records leaves no gap in the line.
    // Seconds become minutes: 2,250 gives 37.5.
    for (const auto& seconds : periods)
        series->append(x++, seconds.first / 60.0);
    grabPlain(series, view);
}

void rawLookout(sqlite3* connection, const QList<int>& lessons, QChartView& view)
{
    const QDate today = QDate::currentDate();
    QMap<QDate, int> due;
    // Today and the six days after it are entered with 0 beforehand, so a day on which no card
    // falls due still gets its bar.
    for (int day = 0; day < 7; ++day)
        due.insert(today.addDays(day), 0);
    KVBenchRawDatabase::readChangeMark(connection);
    KVBenchRawStatistics::cardsDue(connection, QString::fromLatin1(idList(lessons)), 1, Intervals, due);
    auto* series = new QBarSeries();
    auto* bars = new QBarSet(QString());
    for (int count : due)
        bars->append(count);
    series->append(bars);
    grabPlain(series, view);
}

// The category load of a tab change: the lesson rows and their card counts,
// which the program keeps while nothing changed.
void rawLessonLoad(sqlite3* connection, bool countsKept)
{
    int rows = 0;
    rawRows(connection,
            "SELECT id, orderID, title, fk_category, fk_parent_lesson, cloudID FROM KVLesson WHERE fk_category = ? AND "
            "deleted = 0 ORDER BY orderID",
            {1}, [&](sqlite3_stmt*) { ++rows; });
    // Read in both cases; with kept counts this read stands in for the count query below.
    KVBenchRawDatabase::readChangeMark(connection);
    if (!countsKept)
        rawRows(connection,
                "SELECT fk_lesson_filecard, COUNT(*) FROM KVFileCard WHERE deleted = 0 AND fk_lesson_filecard IN "
                "(SELECT id FROM KVLesson WHERE fk_category = ?) GROUP BY fk_lesson_filecard",
                {1}, [&](sqlite3_stmt*) { ++rows; });
}

template <typename T>
T* child(KVStatisticsView& page, const char* name)
{
    // Finds a widget by its object name and type, and gives null when there is none. The callers
    // use the result unchecked, so a widget renamed in the page must be renamed here too.
    return page.findChild<T*>(QString::fromLatin1(name));
}

void benchPage(sqlite3* raw)
{
    KVStatisticsView page;
    page.resize(1200, 700);
    page.show();
    QChartView plain;
    plain.resize(900, 500);
    plain.show();
    int computed = 0;
    // Counts the tabs the page computes, so that a needless second computation shows in the output
    // and not only in the time.
    QObject::connect(&page, &KVStatisticsView::signalTabComputed, [&computed] { ++computed; });

    // The grab belongs to the measured work: it makes the chart paint before the clock stops.
    const double opening = kvBenchMilliseconds([&] {
        page.retranslateUi();
        page.initialize(0);
        child<KVBarChartView>(page, "chartWidgetOverview")->grab();
    });
    // Taken now, because later loads may raise the counter before it is printed.
    const int computations = computed;
    RawOverviewCounts keptOverview;
    const double openingBaseline = kvBenchMilliseconds([&] {
        rawLessonLoad(raw, false);
        rawOverview(raw, allLessons(), plain, keptOverview);
    });
    report("opening the page to the first grabbed overview", opening, openingBaseline);
    std::printf("%-58s %9d\n", "  computations while opening", computations);

    auto* overview = child<KVBarChartView>(page, "chartWidgetOverview");
    // Both timings are arguments of one call and C++ leaves open which runs first, so neither may
    // rely on the other having run.
    report("overview of the category row",
           kvBenchMilliseconds([&] { page.loadAndShowDataForOverview(); overview->grab(); }),
           kvBenchMilliseconds([&] { rawOverview(raw, allLessons(), plain, keptOverview); }));

    auto* tree = child<QTreeView>(page, "treeViewLessons");
    // The cast is unchecked: the tree has to show this model directly, without a proxy model in
    // between.
    auto* model = static_cast<KVCategoryLessonModel*>(tree->model());
    QItemSelection hundred;
    QList<int> hundredIds;
    // A breadth-first walk: each row taken from the front puts its children at the back. The ten
    // top lessons come first, then the ninety below them, which makes the hundred before the
    // lowest level is reached. Rows without a lesson of positive id are passed through but not
    // selected.
    QList<QModelIndex> rows{model->index(0, 0)};
    while (!rows.isEmpty() && hundredIds.size() < SelectedLessons) {
        const QModelIndex row = rows.takeFirst();
        for (int childRow = 0; childRow < model->rowCount(row); ++childRow)
            rows.append(model->index(childRow, 0, row));
        if (model->lesson(row) && model->lesson(row)->getID() > 0) {
            hundred.select(row, row);
            hundredIds.append(model->lesson(row)->getID());
        }
    }
    // The current row is moved without touching the selection; the next call then replaces the
    // selection as a whole.
    tree->selectionModel()->setCurrentIndex(hundred.indexes().first(), QItemSelectionModel::NoUpdate);
    tree->selectionModel()->select(hundred, QItemSelectionModel::ClearAndSelect);
    report("overview of 100 selected lessons",
           kvBenchMilliseconds([&] { page.loadAndShowDataForOverview(); overview->grab(); }),
           kvBenchMilliseconds([&] { rawOverview(raw, hundredIds, plain, keptOverview); }));

    auto* success = child<QWidget>(page, "chartWidgetSuccess");
    auto* successPeriods = child<QComboBox>(page, "comboBoxTimePeriod");
    auto* successMethods = child<QComboBox>(page, "comboBoxLearningMethodSuccess");
    {
        // With signals blocked, the change of entry sets off no load of its own, which would run
        // outside the measured time.
        const QSignalBlocker blocker(successMethods);
        successMethods->setCurrentIndex(1);
    }
    const char* successNames[] = {"success, daily", "success, weekly", "success, monthly", "success, yearly"};
    // The number serves as entry of the combo box, as period mode and as index of the name, so all
    // three must keep the same order.
    for (int period = 0; period < 4; ++period) {
        {
            const QSignalBlocker blocker(successPeriods);
            successPeriods->setCurrentIndex(period);
        }
        report(successNames[period], kvBenchMilliseconds([&] { page.loadAndShowDataForSuccess(); success->grab(); }),
               kvBenchMilliseconds([&] { rawSuccess(raw, KVStatistic::KVStatisticPeriodMode(period), plain); }));
    }

    auto* effort = child<QWidget>(page, "chartWidgetEffort");
    auto* effortPeriods = child<QComboBox>(page, "comboBoxTimePeriodEffort");
    // This combo box has three entries and no monthly one, so its entry number is not the mode:
    // entry 2 stands for yearly.
    const QList<QPair<int, KVStatistic::KVStatisticPeriodMode>> effortModes = {
        {0, KVStatistic::Daily}, {1, KVStatistic::Weekly}, {2, KVStatistic::Yearly}};
    const char* effortNames[] = {"effort, daily", "effort, weekly", "effort, yearly"};
    for (int choice = 0; choice < effortModes.size(); ++choice) {
        {
            const QSignalBlocker blocker(effortPeriods);
            effortPeriods->setCurrentIndex(effortModes.at(choice).first);
        }
        report(effortNames[choice], kvBenchMilliseconds([&] { page.loadAndShowDataForEffort(); effort->grab(); }),
               kvBenchMilliseconds([&] { rawEffort(raw, effortModes.at(choice).second, plain); }));
    }

    // Drops the hundred lessons and selects the first row alone, to match the baseline over all
    // lessons.
    tree->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::ClearAndSelect);
    auto* lookout = child<QWidget>(page, "chartWidgetLookout");
    report("outlook of the category row", kvBenchMilliseconds([&] { page.loadAndShowDataForLookout(); lookout->grab(); }),
           kvBenchMilliseconds([&] { rawLookout(raw, allLessons(), plain); }));

    auto* tabs = child<QTabWidget>(page, "tabWidget");
    // Leaves the target tab first, since a tab widget reports only a real change of tab. The
    // counter is reset afterwards, so that this step's computations are left out.
    tabs->setCurrentIndex(1);
    computed = 0;
    // The lesson counts are passed as kept here, so the baseline reads the lesson rows again but
    // does not count the cards.
    report("tab change to effort: category, 1,000 lessons, effort",
           kvBenchMilliseconds([&] { tabs->setCurrentIndex(2); effort->grab(); }),
           kvBenchMilliseconds([&] { rawLessonLoad(raw, true); rawEffort(raw, KVStatistic::Daily, plain); }));
    std::printf("%-58s %9d\n", "  computations for the tab change", computed);
}

} // namespace

int main(int argc, char* argv[])
{
    // Line buffering brings each result out as soon as it is measured, even when the output goes
    // into a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    // Settings go into the temporary folder and not into the user's own. The environment must be
    // set before the application object exists, as Qt chooses its platform while that is built.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    const QString path = home.path() + QStringLiteral("/bench.bdb");
    // The connection comes first, then the tables, then their update; fillCollection needs all
    // three done.
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVOptionController::setDay(Intervals[0], Intervals[1], Intervals[2], Intervals[3], Intervals[4], Intervals[5]);
    signIn();
    QElapsedTimer setup;
    setup.start();
    fillCollection();
    std::printf("collection written in %.1f s\n", setup.elapsed() / 1000.0);
    // A second connection to the same file, opened once the collection is written. It gets the
    // signed-in settings so that both sides read under like conditions.
    sqlite3* raw = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(raw);
    benchPage(raw);
    // Both connections are closed before the temporary folder, declared first and so destroyed
    // last, removes the database file.
    sqlite3_close(raw);
    facade()->closeDatabaseConnection();
    return 0;
}
