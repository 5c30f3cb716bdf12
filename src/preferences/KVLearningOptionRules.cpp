/*
 * Holds stateless checks and repairs for the numbers of the learning methods. Box values are
 * vectors indexed from 0 for box 1, and callers must pass BoxCount entries, since the functions
 * use at() without checking the size.
 */
#include "KVLearningOptionRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>

QVector<int> KVLearningOptionRules::defaultProbabilities()
{
    return {50, 30, 10, 5, 3, 2};
}

QVector<int> KVLearningOptionRules::defaultIntervals()
{
    return {1, 3, 10, 30, 50, 80};
}

QVector<int> KVLearningOptionRules::normalisedProbabilities(const QVector<int>& values, int sum)
{
    // Every box empty: nothing to scale by.
    if (sum == 0)
        return {1, 1, 1, 1, 1, ProbabilityTotal - (BoxCount - 1)};
    QVector<int> result(BoxCount);
    int total = 0;
    for (int box = 0; box < BoxCount; ++box) {
        // With 50, 30, 10, 5, 3, 0 and sum 98 the first five round to 51, 31, 10, 5, 3, and box 6
        // gets the rest, 0, raised to 1.
        int share = box < BoxCount - 1 ? int(std::lround(values.at(box) * double(ProbabilityTotal) / sum))
                                       : ProbabilityTotal - total;
        share = std::max(share, 1);
        result[box] = share;
        total += share;
    }
    // In that example the total is 101, so the largest box drops from 51 to 50 and the whole is
    // 100 again.
    const int excess = total - ProbabilityTotal;
    if (excess != 0) {
        // max_element takes the first of equal largest boxes.
        auto largest = std::max_element(result.begin(), result.end());
        *largest -= excess;
    }
    return result;
}

bool KVLearningOptionRules::hasEmptyBox(const QVector<int>& values)
{
    return values.contains(0);
}

int KVLearningOptionRules::sumOf(const QVector<int>& values)
{
    return std::accumulate(values.cbegin(), values.cend(), 0);
}

bool KVLearningOptionRules::areValidIntervals(const QVector<int>& days)
{
    // The last box needs no zero test of its own: it may not be below box 5, which was just found
    // not to be 0. Equal neighbours pass.
    for (int box = 0; box < BoxCount - 1; ++box) {
        if (days.at(box) == 0 || days.at(box + 1) < days.at(box))
            return false;
    }
    return true;
}

bool KVLearningOptionRules::isValidSessionSize(int cards)
{
    return cards >= MinimumCardsPerSession;
}

int KVLearningOptionRules::repairedCardsPerDay(int cards)
{
    // NoDailyLimit would come out as 40 too, so callers sort out the unlimited case first.
    return cards < 1 ? RepairedCardsPerDay : cards;
}
