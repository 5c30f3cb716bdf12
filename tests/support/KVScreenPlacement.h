#pragma once

#include <QSize>

class QWidget;

// Where a shown top-level window stands: its frame on the screen's available
// area, at the size wanted where that fits, else maximised. Fails the
// running test otherwise.
class KVScreenPlacement
{
public:
    static void verifyOnItsScreen(const QWidget& window, const QSize& wanted);
};
