/*
 * Gathers the numbers behind the statistics page from the database and keeps no state between
 * calls. The success factor mixes how far cards have climbed through the boxes with the share of
 * right answers. For the two time series, a KVStatistic is built first because its start time
 * limits the query, and the rows then fill its buckets.
 */
#include "KVStatisticsController.h"

#include "KVBusinessLogicObjectList.h"
#include "KVClock.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"

namespace {

KVDatabase* database()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// Box 1 counts nothing towards success, box 6 fully.
double weightedBoxShare(const QMap<int, int>& counts)
{
    double weighted = 0.0;
    // Box 2 weighs 0.2 and box 6 weighs 1.0: two cards in box 1 and two in box 6 give 2 / 4 = 0.5.
    for (int box = 2; box <= 6; ++box)
        weighted += 0.2 * (box - 1) * counts.value(box);
    double total = 0.0;
    for (int count : counts)
        total += count;
    return weighted != 0.0 && total != 0.0 ? weighted / total : 0.0;
}

}

bool KVStatisticsController::getStatisticsSummary(int method, const QList<int>& lessonIds, int& box1, int& box2,
                                                  int& box3, int& box4, int& box5, int& box6, int& neverSeen,
                                                  int& total)
{
    QMap<int, int> counts;
    int unseen = 0;
    // On failure the caller's outputs keep their old values.
    if (!database()->countCardsInBoxesAndNeverSeen(counts, unseen, method, lessonIds))
        return false;
    // Never-seen cards are also counted in their box, so total must not add them again.
    neverSeen = unseen;
    int* boxes[] = {&box1, &box2, &box3, &box4, &box5, &box6};
    total = 0;
    for (int box = 1; box <= 6; ++box) {
        *boxes[box - 1] = counts.value(box);
        total += counts.value(box);
    }
    return true;
}

void KVStatisticsController::calculateFactorOfSuccess(double& factor, int method, qint64 exam)
{
    QMap<int, int> counts;
    database()->retrieveNumberOfFilecardsInBoxes(counts, method, QDateTime(), exam);
    double rightWrong = 0.0;
    if (!database()->getFactorOfSuccessBasedOnRightWrong(rightWrong, method, exam, 0))
        rightWrong = 0.0;
    // A box share of 0.5 and a right share of 0.8 give 0.65; a failed right/wrong query
    // contributes 0.
    factor = 0.5 * weightedBoxShare(counts) + 0.5 * rightWrong;
}

KVStatistic* KVStatisticsController::getStatisticOfSuccess(int method, double& factor,
                                                           KVStatistic::KVStatisticPeriodMode mode)
{
    calculateFactorOfSuccess(factor, method, 0);
    auto* series = new KVStatistic(mode, nullptr);
    database()->getRightWrongAnswerCountSince(series->getSince().toMSecsSinceEpoch(), *series, method);
    return series;
}

KVStatistic* KVStatisticsController::getStatisticOfEffort(KVStatistic::KVStatisticPeriodMode& mode)
{
    auto* series = new KVStatistic(mode, nullptr);
    QMap<long long, long long> durations;
    database()->getLearndurationPerDaySince(series->getSince().toMSecsSinceEpoch(), durations);
    // Keys are UTC milliseconds turned into local days; dividing by 60.0 keeps fractions, so 90
    // becomes 1.5.
    for (auto entry = durations.cbegin(); entry != durations.cend(); ++entry)
        series->insertDurationToDatePair(QDateTime::fromMSecsSinceEpoch(entry.key()).date(), entry.value() / 60.0);
    return series;
}

void KVStatisticsController::getStatisticOfLookout(QMap<QDate, int>& cardsDue, QList<int> lessonIds, int method)
{
    const QDate today = KVClock::instance()->currentDateLocal();
    // Only dates already in the map get counted, and counts are added, so each day must start at
    // 0.
    for (int day = 0; day < LookoutDays; ++day)
        cardsDue.insert(today.addDays(day), 0);
    database()->loadCountCardsToLearnForWeekStatistic(cardsDue, lessonIds, method);
}

QList<KVCategory> KVStatisticsController::getListOfCategories(KVUser* user)
{
    QList<KVCategory> result;
    KVBusinessLogicObjectList<KVCategory> categories;
    // A failed load gives an empty list, just as having no categories does.
    if (database()->loadAllCategories(user, categories)) {
        for (const KVCategory* category : categories)
            result.append(*category);
    }
    return result;
}
