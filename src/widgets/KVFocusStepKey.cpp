/*
 * Classifies key events by key and modifiers alone, keeping no state. isBackward() ignores Alt and
 * Control, so it gives a direction only for keys that isFocusStep() accepted.
 */
#include "KVFocusStepKey.h"

#include <QKeyEvent>

bool KVFocusStepKey::isFocusStep(const QKeyEvent* event)
{
    return isTabOrBacktab(event) && (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
}

bool KVFocusStepKey::isBackward(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backtab
           || (event->key() == Qt::Key_Tab && event->modifiers().testFlag(Qt::ShiftModifier));
}

bool KVFocusStepKey::isTabOrBacktab(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
}
