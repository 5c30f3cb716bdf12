#pragma once

// Where a vocabulary side's text starts in its pane: the answer the learner
// types and the card edit view's sides keep a fixed margin, the other panes
// centre their content.
class KVVocabPlacement
{
public:
    static const int FixedTopMargin;

    // The document height includes the current top margin; never below 0.
    static int centredTopMargin(int documentHeight, int oldTopMargin, int widgetHeight);
};
