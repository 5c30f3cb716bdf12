/*
 * Reads the shared style sheet afresh for each widget it is applied to, and scales images for the
 * home buttons.
 */
#include "KVHomeStyle.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QWidget>

const char* const KVHomeStyle::HomeStyleSheetPath = ":/qss/recources/qss/general/Homeview.css";

QString KVHomeStyle::resourceText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void KVHomeStyle::applyHomeStyleSheet(QWidget* widget)
{
    widget->setStyleSheet(resourceText(QString::fromLatin1(HomeStyleSheetPath)));
}

QIcon KVHomeStyle::fittedIcon(const QString& path, const QSize& box)
{
    if (path.isEmpty())
        return QIcon();
    // Scales up as well as down: for a 160x160 box, a 320x160 image becomes 160x80.
    const QImage image = QImage(path).scaled(box, Qt::KeepAspectRatio, Qt::FastTransformation);
    return QIcon(QPixmap::fromImage(image));
}
