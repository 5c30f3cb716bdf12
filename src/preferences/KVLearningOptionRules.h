#pragma once

#include <QVector>

// The rules of the learning-method parameters on the preferences page: what a
// valid set of box probabilities, box intervals and card counts is, and how an
// invalid one is repaired. No widget and no database here.
class KVLearningOptionRules
{
public:
    static constexpr int BoxCount = 6;
    static constexpr int ProbabilityTotal = 100;
    static constexpr int MinimumCardsPerSession = 5;
    static constexpr int RepairedCardsPerDay = 40;
    static constexpr int NoDailyLimit = -1;

    static QVector<int> defaultProbabilities();
    static QVector<int> defaultIntervals();

    // Boxes 1 to 5 scaled to the total by sum, box 6 the rest; every box at
    // least 1 and the whole exactly ProbabilityTotal.
    static QVector<int> normalisedProbabilities(const QVector<int>& values, int sum);
    static bool hasEmptyBox(const QVector<int>& values);
    static int sumOf(const QVector<int>& values);
    // Every box at least one day and not shorter than the box before.
    static bool areValidIntervals(const QVector<int>& days);
    static bool isValidSessionSize(int cards);
    // A daily limit below one card means the repaired limit.
    static int repairedCardsPerDay(int cards);
};
