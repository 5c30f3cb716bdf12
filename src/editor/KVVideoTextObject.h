#pragma once

#include <QSize>

#include "KVTextObject.h"

class KVMedia;
class KVVideostreamer;
class QLabel;

// A video or streaming video in a card text: its player floats over the
// object character and the object's size follows the player.
class KVVideoTextObject : public KVTextObject
{
    Q_OBJECT

public:
    KVVideoTextObject(QTextEdit* editor, KVMedia* media, QSize size);
    ~KVVideoTextObject() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    QString sourceUrl() const override;
    void stopPlayerOnHide();
    KVVideostreamer* player() const;

    // The file of a media name inside the media folder, or empty when the name
    // could lead elsewhere or no such file exists.
    static QString videoFilePath(const QString& mediaFolder, const QString& mediaName);

private:
    KVVideostreamer* m_pPlayer;
    QLabel* m_pFrame;
};
