/*
 * Answers the document layout's calls for image characters by finding the KVTextObject behind the
 * format and passing the call on to it.
 */
#include "KVTextObjectInterface.h"

#include "KVTextObject.h"

KVTextObjectInterface::KVTextObjectInterface(QObject* parent)
    : QObject(parent)
{
}

QSizeF KVTextObjectInterface::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    // Uses the object's current size, so a width from setShownWidth counts although the stored
    // format still has the old one.
    if (KVTextObject* object = KVTextObject::fromFormat(format))
        return QSizeF(object->size());
    return QSizeF(format.doubleProperty(QTextFormat::ImageWidth), format.doubleProperty(QTextFormat::ImageHeight));
}

void KVTextObjectInterface::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document,
                                       int position, const QTextFormat& format)
{
    if (KVTextObject* object = KVTextObject::fromFormat(format))
        object->draw(painter, rect, document, position, format);
}
