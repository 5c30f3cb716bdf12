#pragma once

class QKeyEvent;

// The key that moves the focus out of a widget that keeps Tab for itself
// (rich-text editors insert a tab, tables step between their cells):
// Tab with Alt or with Control, backwards with Shift as well. Control+Tab is
// there beside Alt+Tab, which most window managers take for themselves.
class KVFocusStepKey
{
public:
    static bool isFocusStep(const QKeyEvent* event);
    // Backtab, or Tab with Shift.
    static bool isBackward(const QKeyEvent* event);
    static bool isTabOrBacktab(const QKeyEvent* event);
};
