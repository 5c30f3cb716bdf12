#pragma once

#include <QDate>
#include <QList>
#include <QMap>

#include "KVCategory.h"
#include "KVStatistic.h"

class KVUser;

// What the statistics page shows: cards per box, the factor of success and
// the answer, effort and look-ahead series.
class KVStatisticsController
{
public:
    static bool getStatisticsSummary(int method, const QList<int>& lessonIds, int& box1, int& box2, int& box3,
                                     int& box4, int& box5, int& box6, int& neverSeen, int& total);
    // exam 0: no exam filter.
    static void calculateFactorOfSuccess(double& factor, int method, qint64 exam);
    // The caller owns the series.
    static KVStatistic* getStatisticOfSuccess(int method, double& factor, KVStatistic::KVStatisticPeriodMode mode);
    static KVStatistic* getStatisticOfEffort(KVStatistic::KVStatisticPeriodMode& mode);
    static void getStatisticOfLookout(QMap<QDate, int>& cardsDue, QList<int> lessonIds, int method);
    // Copies of the categories of the given (signed-in) user.
    static QList<KVCategory> getListOfCategories(KVUser* user);

    static constexpr int LookoutDays = 7;
};
