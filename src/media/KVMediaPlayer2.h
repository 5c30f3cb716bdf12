#pragma once

#include <QWidget>

class KVMedia;
class KVMediaStill;

// The audio player of a card medium. Until playback lands it is a still:
// a click asks to begin playback, which stops the other players.
class KVMediaPlayer2 : public QWidget
{
    Q_OBJECT

public:
    KVMediaPlayer2(KVMedia* media, QWidget* parent);

    void show();
    void hide();
    void stopPlayback();

signals:
    void signalMediaPlayerAboutToAppear(KVMediaPlayer2* player);
    void signalMediaPlayerAboutToDisappear(KVMediaPlayer2* player);
    void signalMediaPlayerRequestedToBeginPlayback(KVMediaPlayer2* player);
    void signalPlaybackStopped();

private slots:
    void slotStillClicked();

private:
    KVMediaStill* m_pStill;
};
