#pragma once

#include <QPointer>

#include "KVTextObject.h"

class KVMedia;
class KVMediaPlayer2;

// An audio medium in a card text: its player floats over the object
// character; starting it stops every other audio player.
class KVAudioTextObject : public KVTextObject
{
    Q_OBJECT

public:
    KVAudioTextObject(QTextEdit* editor, KVMedia* media);

    bool eventFilter(QObject* watched, QEvent* event) override;
    QString sourceUrl() const override;
    void stopPlayerOnHide();
    KVMediaPlayer2* player() const;

public slots:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToEditor();

    KVMediaPlayer2* m_pPlayer;
    QPointer<QWidget> m_pEditorViewport;
    int m_fullWidth;
};
