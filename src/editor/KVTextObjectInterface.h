#pragma once

#include <QObject>
#include <QTextObjectInterface>

// The layout handler of every image character of a card editor: objects get
// the room of their size and place their widget when painted; other image
// characters get the room of their stored size and paint nothing.
class KVTextObjectInterface : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit KVTextObjectInterface(QObject* parent = nullptr);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;
};
