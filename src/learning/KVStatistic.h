#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>

// One series of the statistics page: answers or learning time per day, week
// or month over a span that ends today. Keys are local calendar values; rows
// outside the buckets are dropped when they are inserted.
class KVStatistic : public QObject
{
    Q_OBJECT

public:
    enum KVStatisticPeriodMode : int { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3 };

    explicit KVStatistic(KVStatisticPeriodMode mode, QObject* parent = nullptr);
    ~KVStatistic() override;

    KVStatisticPeriodMode getMode() const;
    QDateTime getSince() const;
    QList<QDate> getListOfDates() const;
    QList<int> getListOfMonthsOrWeeks() const;

    // [right, wrong], or empty when the bucket had no answers or does not exist.
    QList<long long> getRightWrongForDate(const QDate& date) const;
    QList<long long> getRightWrongForMonthOrWeek(int key) const;
    double getLearndurationForDate(const QDate& date) const;
    double getLearndurationForMonthOrWeek(int key) const;

    void insertDatePair(const QDate& date, qint64 right, qint64 wrong);
    void insertIntPair(int key, qint64 right, qint64 wrong);
    // Learning time has no year check, also in the yearly mode.
    void insertDurationToDatePair(const QDate& date, double duration);

    void clear();

private:
    void initializeStatisticDaily(const QDateTime& start, int count);
    void initializeStatisticWeekly(const QDateTime& start, int count);
    void initializeStatisticMonthly(const QDateTime& start, int count);
    void initializeStatisticYearly(const QDateTime& start, int count);
    void initializeMonths(const QDate& today, int count, int buckets);
    void insertYearlyPair(const QDate& date, qint64 right, qint64 wrong);
    static QList<long long> added(const QList<long long>& counts, qint64 right, qint64 wrong);

    QMap<QDate, QList<long long>> m_rightWrongPerDate;
    QList<QDate> m_dates;
    QMap<int, QList<long long>> m_rightWrongPerMonthOrWeek;
    QList<int> m_monthsOrWeeks;
    QMap<QDate, double> m_durationPerDate;
    QMap<int, double> m_durationPerMonthOrWeek;
    QDateTime m_since;
    KVStatisticPeriodMode m_mode;
    QMap<int, int> m_yearOfMonth;
};
