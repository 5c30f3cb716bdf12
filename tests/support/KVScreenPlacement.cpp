/*
 * Checks a window against the primary screen: the frame must lie wholly inside the available area,
 * and the wanted size decides whether the window must have exactly that size or be maximised.
 */
#include "KVScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {
QString text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}
}

void KVScreenPlacement::verifyOnItsScreen(const QWidget& window, const QSize& wanted)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(text(frame) + QStringLiteral(" outside ") + text(available)));
    // Adds the window's decoration: an 800x600 window in an 810x630 frame, wanted at 1000x700,
    // needs 1010x730.
    const QSize wantedFrame = wanted + frame.size() - window.size();
    if (wantedFrame.boundedTo(available.size()) == wantedFrame) {
        QCOMPARE(window.size(), wanted);
        QVERIFY(!window.isMaximized());
    } else {
        QVERIFY(window.isMaximized());
    }
}
