#pragma once

#include <QFlags>

namespace KVMainviewNamespace {

// The fields the card search looks at.
enum SearchFilter {
    SearchAllLessons = 1,
    SearchQuestion = 2,
    // Also the texts and explanations of multiple-choice options.
    SearchAnswer = 4,
    SearchCrib = 8
};
Q_DECLARE_FLAGS(SearchFilters, SearchFilter)

// Which cards of the my-lessons page take part; any other value keeps all.
enum KVSpecialFilecardFilter { AllFilecards = 0, FavouriteFilecards = 1 };

}

Q_DECLARE_OPERATORS_FOR_FLAGS(KVMainviewNamespace::SearchFilters)
