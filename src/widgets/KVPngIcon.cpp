/*
 * Names the format outright, so the resource needs no suffix.
 */
#include "KVPngIcon.h"

#include <QPixmap>
#include <QString>

QIcon KVPngIcon::fromResource(const QString& resource)
{
    const QPixmap picture(resource, "PNG");
    return picture.isNull() ? QIcon() : QIcon(picture);
}
