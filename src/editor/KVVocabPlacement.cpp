/*
 * Computes the top margin that centres a text in its pane.
 */
#include "KVVocabPlacement.h"

#include <QtGlobal>

const int KVVocabPlacement::FixedTopMargin = 20;

int KVVocabPlacement::centredTopMargin(int documentHeight, int oldTopMargin, int widgetHeight)
{
    const int content = documentHeight - oldTopMargin;
    if (widgetHeight <= content)
        return 2;
    // A spare height of 100 gives 48, one below 6 gives 0.
    return qMax(0, (widgetHeight - content) / 2 - 2);
}
