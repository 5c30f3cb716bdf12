/*
 * Turns a window's inner geometry into its frame rectangle, fits that into the available area, and
 * takes the margins off again before setting it. The sizes compared are frame sizes, so title bar
 * and borders count towards what must fit.
 */
#include "KVScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// The size is cut first, so the moves cannot push the opposite edge out again. In an area 1920
// wide starting at 0, a frame 400 wide at x 1800 has its right edge at 2199; it is moved to 1919
// and then starts at 1520.
QRect KVScreenFit::fitted(const QRect& frame, const QRect& available)
{
    QRect result(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (result.right() > available.right())
        result.moveRight(available.right());
    if (result.bottom() > available.bottom())
        result.moveBottom(available.bottom());
    if (result.left() < available.left())
        result.moveLeft(available.left());
    if (result.top() < available.top())
        result.moveTop(available.top());
    return result;
}

QRect KVScreenFit::centred(const QSize& frame, const QRect& available)
{
    QRect result(QPoint(), frame);
    result.moveCenter(available.center());
    return fitted(result, available);
}

void KVScreenFit::fitOnItsScreen(QWidget& window)
{
    const QRect frame = window.geometry() + frameMargins(window);
    place(window, frame, fitted(frame, availableGeometry(window)));
}

// The size is that of the window's inside: 800 x 600 under a 30 pixel title bar is centred as 800
// x 630.
void KVScreenFit::centreOnItsScreen(QWidget& window, const QSize& size)
{
    const QRect frame = QRect(QPoint(), size) + frameMargins(window);
    place(window, frame, centred(frame.size(), availableGeometry(window)));
}

QRect KVScreenFit::availableGeometry(const QWidget& window)
{
    const QScreen* screen = window.screen();
    return (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
}

// A platform that draws frames itself tells their margins once the window
// exists; a window manager only once it has framed the window.
QMargins KVScreenFit::frameMargins(QWidget& window)
{
    // Asking for the id creates the native window if there is none yet.
    window.winId();
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// A maximised or full-screen window is placed by the window system already.
void KVScreenFit::place(QWidget& window, const QRect& wanted, const QRect& frame)
{
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    window.setGeometry(frame - frameMargins(window));
    // A differing size means the frame had to be cut; one that was merely moved is not maximised.
    if (frame.size() != wanted.size())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
