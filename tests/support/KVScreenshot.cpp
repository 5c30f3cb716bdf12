#include "KVScreenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

void KVScreenshot::save(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // Translucent windows are shown over the dimmed main window.
    const QPixmap grabbed = window.grab();
    QImage picture(grabbed.size(), QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x80));
    QPainter(&picture).drawPixmap(0, 0, grabbed);
    if (!picture.save(path))
        qWarning("could not write the screenshot %s", qPrintable(path));
}
