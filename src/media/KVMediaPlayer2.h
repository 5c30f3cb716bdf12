#pragma once

#include <memory>

#include <QMediaPlayer>
#include <QString>
#include <QWidget>

class KVIODevice;
class KVMedia;
class Ui_KVMediaPlayer2;

// A compact player of one audio medium of the encrypted media store: play
// and pause, stop, seek, mute, time and volume, and on a vocabulary pane of
// the card edit view a button that deletes the medium. The engine reads the
// plain bytes from a decrypting device over the stored file, so nothing
// plain is ever written; the file is opened on the first start of playback.
class KVMediaPlayer2 : public QWidget
{
    Q_OBJECT

public:
    KVMediaPlayer2(KVMedia* media, QWidget* parent);
    ~KVMediaPlayer2() override;

    // Stops the engine and closes the file: the next start plays from the
    // beginning and opens it again.
    void stopPlayback();
    void setLessonStylesheet();
    static bool hasSupport(const QString& mimeType);
    const QMediaPlayer& engine() const;

    static const QString VideoCategoryIcon;
    static const QString MusicCategoryIcon;
    static const QString PlayButtonIcon;
    static const QString PauseButtonIcon;
    static const QString StopButtonIcon;
    static const QString VolumeMute;
    static const QString VolumeSilent;
    static const QString VolumeMedium;
    static const QString VolumeLoud;

public slots:
    // Announce the player to the registry, then show or hide the widget.
    void show();
    void hide();

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void signalMediaPlayerAboutToDisappear(KVMediaPlayer2* player);
    void signalMediaPlayerAboutToAppear(KVMediaPlayer2* player);
    void signalMediaPlayerRequestedToBeginPlayback(KVMediaPlayer2* player);
    void signalDeleteAndUpdateVocabMedia(KVMedia* media);

private slots:
    void updateDurationInfo(qint64 seconds);
    void slotVolumeChanged(int value);
    void slotPlaybackFinished();
    void slotPlaybackStateChanged(QMediaPlayer::State state);
    void slotToolButtonPlayPauseToggled(bool checked);
    void slotToolButtonMuteToggled(bool checked);
    void slotSeeked(int seconds);
    void slotDurationChanged(qint64 milliseconds);
    void slotPositionChanged(qint64 milliseconds);
    void slotToolButtonDeleteMedia();
    void sloterror(QMediaPlayer::Error error);

private:
    void showTypeIcon();
    void connectControls();
    void showTitle();
    void fitControlsToWidth();
    int leastControlsWidth() const;
    int controlsRoom() const;
    void applyCardStylesheet();
    void reloadStylesheet();
    void decideDeleteButton();
    bool hasCardPaneAncestor() const;
    bool load();
    bool openDevice(const QString& path);
    void failLoad(const QString& reason);
    void closeDevice();
    void setPlayIcon(const QString& icon);
    QString mediumText() const;

    Ui_KVMediaPlayer2* m_pUi;
    std::unique_ptr<KVIODevice> m_pDevice;
    KVMedia* m_pMedia;
    bool m_loaded = false;
    QString m_groupBoxStyle;
    QMediaPlayer* m_pEngine;
    qint64 m_duration = 0;
    int m_rememberedVolume = 100;
};
