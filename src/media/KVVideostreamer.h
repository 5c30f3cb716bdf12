#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class KVMedia;
class KVMediaStill;

// The video player of a medium. Until playback lands it is a still with the
// title; a click makes it the registry's current player.
class KVVideostreamer : public QWidget
{
    Q_OBJECT

public:
    enum KVVideoplayerMode { VideoplayerModeCard = 0, VideoplayerModeLessonPage = 1, VideoplayerModeFullScreen = 2 };

    KVVideostreamer(KVMedia* media, KVVideostreamer::KVVideoplayerMode mode, QWidget* parent);

    void setVideoUrl(const QString& url);
    QString videoUrl() const;
    void setVideoTitle(const QString& title);
    void stopPlayback();
    KVVideoplayerMode mode() const;

signals:
    void signalSizeChanged(QSize size);
    void signalPlaybackStopped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void slotStillClicked();

private:
    KVMediaStill* m_pStill;
    KVVideoplayerMode m_mode;
    QString m_url;
};
