#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Keeps a top-level window on the screen it opens on: its own size where
// that fits the screen's available area; where it does not, the available
// area, maximised, so that the window manager frames it within the screen.
// Either way the window is moved inside, title bar included.
class KVScreenFit
{
public:
    // The frame rectangle wanted, fitted to the available area.
    static QRect fitted(const QRect& frame, const QRect& available);
    // A frame of the size, centred on the available area and fitted to it.
    static QRect centred(const QSize& frame, const QRect& available);
    // Fits the window's frame to the available area of the screen it stands on.
    static void fitOnItsScreen(QWidget& window);
    // Gives the window the size, centred on its screen and fitted to it.
    static void centreOnItsScreen(QWidget& window, const QSize& size);

private:
    static QRect availableGeometry(const QWidget& window);
    static QMargins frameMargins(QWidget& window);
    static void place(QWidget& window, const QRect& wanted, const QRect& frame);
};
