/*
 * Adds up right and wrong answers and learning time in buckets of days, weeks or months that end
 * today. The constructor lays out the buckets for its mode and moves m_since back to the start of
 * the span; the insert methods then add to a bucket or drop what fits none. The lists hold the
 * buckets in order of time, while the maps hold the sums under the same keys. Buckets follow local
 * dates, so the dates passed in should be local too.
 */
#include "KVStatistic.h"

#include "KVClock.h"

namespace {

const int DailyBuckets = 7;
const int WeeklyBuckets = 4;
const int MonthlyBuckets = 4;
const int YearlyBuckets = 12;

}

KVStatistic::KVStatistic(KVStatisticPeriodMode mode, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
{
    const QDateTime start = KVClock::instance()->currentDateTimeUtc();
    // Starts at now because the initialize methods shift it back by their own span.
    m_since = KVClock::instance()->currentDateTimeUtc();
    switch (mode) {
    case Daily:
        initializeStatisticDaily(start, 0);
        break;
    case Weekly:
        initializeStatisticWeekly(start, 0);
        break;
    case Monthly:
        initializeStatisticMonthly(start, 0);
        break;
    case Yearly:
        initializeStatisticYearly(start, 0);
        break;
    }
}

KVStatistic::~KVStatistic()
{
    clear();
}

void KVStatistic::initializeStatisticDaily(const QDateTime& start, int count)
{
    QDate date = start.toLocalTime().date();
    m_since = m_since.addDays(-7);
    // Prepending while stepping back leaves the oldest day first. On 10 March the list runs from 4
    // to 10 March. A count above 0 would make that many fewer buckets.
    for (int bucket = count; bucket < DailyBuckets; ++bucket) {
        m_dates.prepend(date);
        m_rightWrongPerDate.insert(date, {});
        date = date.addDays(-1);
    }
}

void KVStatistic::initializeStatisticWeekly(const QDateTime& start, int count)
{
    QDate date = start.toLocalTime().date();
    m_since = m_since.addMonths(-1);
    for (int bucket = count; bucket < WeeklyBuckets; ++bucket) {
        // Week numbers carry no year, so early in January the list can read 51, 52, 1, 2. Take the
        // order from the list, not from the numbers.
        const int week = date.weekNumber();
        m_monthsOrWeeks.prepend(week);
        m_rightWrongPerMonthOrWeek.insert(week, {});
        date = date.addDays(-7);
    }
}

void KVStatistic::initializeStatisticMonthly(const QDateTime& start, int count)
{
    // Reaches one month further back than the buckets: in May the list is 2, 3, 4, 5, and answers
    // from January are dropped on insertion.
    m_since = m_since.addMonths(-4);
    initializeMonths(start.toLocalTime().date(), count, MonthlyBuckets);
}

void KVStatistic::initializeStatisticYearly(const QDateTime& start, int count)
{
    m_since = m_since.addMonths(-12);
    initializeMonths(start.toLocalTime().date(), count, YearlyBuckets);
}

void KVStatistic::initializeMonths(const QDate& today, int count, int buckets)
{
    QDate date = today;
    for (int bucket = count; bucket < buckets; ++bucket) {
        m_monthsOrWeeks.prepend(date.month());
        m_rightWrongPerMonthOrWeek.insert(date.month(), {});
        // addMonths falls back to the last day of a shorter month, so 31 March leads to 28 or 29
        // February and no month is skipped.
        date = date.addMonths(-1);
    }
}

KVStatistic::KVStatisticPeriodMode KVStatistic::getMode() const
{
    return m_mode;
}

QDateTime KVStatistic::getSince() const
{
    return m_since;
}

QList<QDate> KVStatistic::getListOfDates() const
{
    return m_dates;
}

QList<int> KVStatistic::getListOfMonthsOrWeeks() const
{
    return m_monthsOrWeeks;
}

// Empty both for a date outside the span and for a day without answers, so check before indexing.
QList<long long> KVStatistic::getRightWrongForDate(const QDate& date) const
{
    return m_rightWrongPerDate.value(date);
}

QList<long long> KVStatistic::getRightWrongForMonthOrWeek(int key) const
{
    return m_rightWrongPerMonthOrWeek.value(key);
}

double KVStatistic::getLearndurationForDate(const QDate& date) const
{
    return m_durationPerDate.value(date, 0.0);
}

double KVStatistic::getLearndurationForMonthOrWeek(int key) const
{
    return m_durationPerMonthOrWeek.value(key, 0.0);
}

// Position 0 holds right, position 1 wrong. An empty list counts as two zeros: adding 3 and 1
// gives {3, 1}, adding 2 and 0 to that gives {5, 1}.
QList<long long> KVStatistic::added(const QList<long long>& counts, qint64 right, qint64 wrong)
{
    const long long oldRight = counts.value(0, 0);
    const long long oldWrong = counts.value(1, 0);
    return {oldRight + right, oldWrong + wrong};
}

void KVStatistic::insertDatePair(const QDate& date, qint64 right, qint64 wrong)
{
    switch (m_mode) {
    case Daily:
        if (m_dates.contains(date))
            m_rightWrongPerDate.insert(date, added(m_rightWrongPerDate.value(date), right, wrong));
        break;
    case Weekly:
        insertIntPair(date.weekNumber(), right, wrong);
        break;
    case Monthly:
        insertIntPair(date.month(), right, wrong);
        break;
    case Yearly:
        insertYearlyPair(date, right, wrong);
        break;
    }
}

// A month seen a year earlier inside the span starts its counts again once
// answers of the later year arrive.
void KVStatistic::insertYearlyPair(const QDate& date, qint64 right, qint64 wrong)
{
    const int month = date.month();
    // Twelve months back from May reaches the previous May, and both share key 5. Counts of {5, 1}
    // from the earlier year are removed, and 3 right answers of the later one then give {3, 0}.
    // This needs the older answers to be inserted first.
    if (m_yearOfMonth.contains(month) && m_yearOfMonth.value(month) < date.year())
        m_rightWrongPerMonthOrWeek.remove(month);
    m_yearOfMonth.insert(month, date.year());
    insertIntPair(month, right, wrong);
}

void KVStatistic::insertIntPair(int key, qint64 right, qint64 wrong)
{
    // Membership is tested on the list, so a month whose counts insertYearlyPair has just removed
    // is still accepted.
    if (m_monthsOrWeeks.contains(key))
        m_rightWrongPerMonthOrWeek.insert(key, added(m_rightWrongPerMonthOrWeek.value(key), right, wrong));
}

void KVStatistic::insertDurationToDatePair(const QDate& date, double duration)
{
    if (m_mode == Daily) {
        // The first duration of a bucket starts from 0.0, which the index operator creates.
        if (m_dates.contains(date))
            m_durationPerDate[date] += duration;
        return;
    }
    const int key = m_mode == Weekly ? date.weekNumber() : date.month();
    if (m_monthsOrWeeks.contains(key))
        m_durationPerMonthOrWeek[key] += duration;
}

// Mode and m_since stay. With the bucket lists empty, anything inserted afterwards is dropped.
void KVStatistic::clear()
{
    m_dates.clear();
    m_monthsOrWeeks.clear();
    m_rightWrongPerDate.clear();
    m_rightWrongPerMonthOrWeek.clear();
    m_durationPerDate.clear();
    m_durationPerMonthOrWeek.clear();
    m_yearOfMonth.clear();
}
