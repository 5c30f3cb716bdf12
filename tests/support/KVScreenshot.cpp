/*
 * Saves a window or the whole screen as a PNG file when the environment names a folder for it.
 * Both ways first ask for the path, and an empty one ends them before anything is grabbed. A
 * failed write is only a warning, so it does not end the test.
 */
#include "KVScreenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

// The path of a screenshot, or empty when none is asked for.
QString screenshotPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return QString();
    QDir().mkpath(folder);
    // Lets pending layout and paint events run before the caller grabs the picture.
    QCoreApplication::processEvents();
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

}

void KVScreenshot::saveScreen(const QString& name)
{
    const QString path = screenshotPath(name);
    if (path.isEmpty())
        return;
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(path))
        qWarning("could not write the screenshot %s", qPrintable(path));
}

void KVScreenshot::save(QWidget& window, const QString& name)
{
    const QString path = screenshotPath(name);
    if (path.isEmpty())
        return;
    // Translucent windows are shown over the dimmed main window.
    const QPixmap grabbed = window.grab();
    // This format has no alpha, so translucent parts blend with the grey.
    QImage picture(grabbed.size(), QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x80));
    // The temporary painter ends with this statement, before the picture is saved.
    QPainter(&picture).drawPixmap(0, 0, grabbed);
    if (!picture.save(path))
        qWarning("could not write the screenshot %s", qPrintable(path));
}
