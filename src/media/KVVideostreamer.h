/*
 * Declares a player widget that ties the controls of its form to one media engine and one picture
 * widget. Its slots take input from three sides: the form's buttons and sliders, the engine's
 * state, position and errors, and the server, which gives a stream's address or an error some time
 * after it was asked. What has to last between those calls, such as the awaited stream, a pending
 * start or the full-screen state, is kept in fields.
 */
#pragma once

#include <QMediaPlayer>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "KVErrorObj.h"

class KVIODevice;
class KVMedia;
class QComboBox;
class QPropertyAnimation;
class QRubberBand;
class QTimer;
class QVideoWidget;
class Ui_KVVideostreamer;

// The video player of one medium: its file in the media store (decrypted
// while it plays), or a stream whose address the server gives. Inside a
// card, on the lesson page, and full screen with a floating control bar.
class KVVideostreamer : public QWidget
{
    Q_OBJECT

public:
    enum KVVideoplayerMode { VideoplayerModeCard = 0, VideoplayerModeLessonPage = 1, VideoplayerModeFullScreen = 2 };

    // These are QString objects built at program start, not compile-time constants. The
    // initializer of a static object in another source file may run before them and must not read
    // them.
    static const QString VideoCategoryIcon;
    static const QString MusicCategoryIcon;
    static const QString VideoStreamingCategoryIcon;
    static const QString MusicStreamingCategoryIcon;
    static const QString PlayButtonIcon;
    static const QString PauseButtonIcon;
    static const QString StopButtonIcon;
    static const QString FullScreenButtonIcon;
    static const QString NormalScreenButtonIcon;
    static const QString VolumeMute;
    static const QString VolumeSilent;
    static const QString VolumeMedium;
    static const QString VolumeLoud;

    // The medium is watched, not owned: the widget keeps it in a QPointer. The parent owns the
    // widget in the usual Qt way.
    KVVideostreamer(KVMedia* media, KVVideostreamer::KVVideoplayerMode mode, QWidget* parent);
    ~KVVideostreamer() override;

    void setVideoUrl(const QString& url);
    QString videoUrl() const;
    void setVideoTitle(const QString& title);
    void stopPlayback();
    void setSwitchToLearnviewTooltip(const QString& title);
    KVVideoplayerMode mode() const;
    bool isFullscreen() const;
    bool isBlocked() const;
    QString resolution() const;
    QMediaPlayer* mediaPlayer() const;
    QVideoWidget* videoWidget() const;
    QWidget* optionsPanel() const;

    // The volume of the engine for a slider value: Qt cannot amplify.
    static int engineVolume(int sliderValue);
    // "mm:ss / mm:ss", or with hours when the whole lasts an hour or more.
    static QString timeText(qint64 positionMs, qint64 durationMs);

signals:
    void signalSizeChanged(QSize size);
    void signalSwitchToLearnview();
    // A stop asked for through stopPlayback() has been carried out.
    void signalPlaybackStopped();

protected:
    // Sees events only of objects on which this widget was installed as a filter. Returning true
    // stops an event before it reaches the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    // Slots named on_<object>_<signal> are connected by connectSlotsByName() at the end of the
    // form's setupUi(). Renaming the slot or the form's widget loses the connection without a
    // compile error, and a connect() by hand would make the slot run twice.
    void on_toolButtonPlayPause_clicked();
    void on_toolButtonStop_clicked();
    // QSlider sends sliderMoved while the handle is dragged; a setValue() made by the program
    // while the handle is up does not come here.
    void on_widgetVolumeSlider_sliderMoved(int position);
    void on_pushButtonFullscreen_clicked();
    void slotTick(qint64 position);
    // Unlike clicked(), toggled() is also sent when the program changes the button's checked state
    // with setChecked().
    void on_toolButtonMuteUnmute_toggled(bool checked);
    // The reply names the medium it belongs to, which can be compared with m_awaitedStreamId.
    void slotVideoStreamingURLRetrieved(qlonglong mediaCloudId, QString url);
    void slotPlaybackStarted();
    void slotComboboxResolutionChanged(QString text);
    void slotOptionsButtonToggled(bool checked);
    void slotErrorInQtAVOccured(QMediaPlayer::Error error);
    void slotHideFullscreenControls();
    void slotHideMouseCursor();
    void slotCouldNotRetrieveUrl(ErrorObject* error_obj);
    void on_widgetSeekSlider_sliderReleased();
    void slotActivateControls();
    void slotDeactivateControls();
    void on_widgetSeekSlider_sliderMoved(int position);
    void slotEngineStateChanged(QMediaPlayer::State state);

private:
    void initUserInterface();
    void initOptionsPanel();
    void initConnections();
    void initializePlayerUI();
    bool isPlaying() const;
    bool isPaused() const;
    bool hasSomethingToStop() const;
    void setPlayPauseIcon(const QString& path);
    void setPlayPausePixmap(const QString& path);
    static QPixmap screenPixmap(const QString& path, const QSize& logicalSize);
    void playLocalFile(const QString& path);
    static bool decryptsAtBothEnds(QIODevice& device);
    void startEngine(const QMediaContent& content);
    void unloadMedium();
    void refuse(const QString& reason);
    qlonglong streamCloudId() const;
    void retrieveStreamingURL();
    void initServerConnections();
    void disconnectServerConnections();
    bool isAcceptableStream(const QUrl& url) const;
    void stream();
    qlonglong mediaId() const;
    void clearComponents();

    void adjustUIToMode(KVVideoplayerMode mode);
    void setUIFilecardMode();
    void setUILessonMode();
    void setUIFullscreenMode();
    void setUICommon();
    void returnControlBar();
    void setFullscreenMode();
    void setNormalMode();
    void storeGeometryAndChangeToWindow();
    void setNormalModeMac();
    void startAndConnectFullscreenTimer();
    void stopAndDisconnectFullscreenTimer();
    void showFullscreenControlsAgain();
    void restoreOwnOverrideCursor();
    bool isOverResizeGrip(const QPoint& position) const;

    // The form class is no QObject, so no Qt parent deletes this object, while the widgets it
    // points to belong to the widget tree.
    Ui_KVVideostreamer* m_pUi;
    QString m_sourceAddress;
    // Null until a player is created, as is the renderer below.
    QMediaPlayer* m_pPlayer = nullptr;
    QVideoWidget* m_pRenderer = nullptr;
    // The decrypting reader of a stored video while the engine holds it.
    KVIODevice* m_pDevice = nullptr;
    bool m_isFullscreen = false;
    QSize m_rendererSize;
    int m_lastVolume = 100;
    bool m_isResizing = false;
    bool m_isBlocked = false;
    QPoint m_resizeOrigin;
    QRubberBand* m_pRubberBand = nullptr;
    // Becomes null by itself when the medium is deleted elsewhere, so it has to be tested before
    // each use, above all in slots that run later.
    QPointer<KVMedia> m_pMedia;
    KVVideoplayerMode m_mode;
    QString m_resolution = QStringLiteral("hi");
    QWidget* m_pOptionsWidget = nullptr;
    QPropertyAnimation* m_pOptionsShowAnimation = nullptr;
    QPropertyAnimation* m_pOptionsHideAnimation = nullptr;
    QTimer* m_pFullscreenControlsTimer = nullptr;
    QTimer* m_pCursorTimer = nullptr;
    QTimer* m_pControlsLockTimer = nullptr;
    QComboBox* m_pResolutionBox = nullptr;
    QString m_playPauseIcon;
    // The stream's medium on the server while its address is awaited; 0 otherwise.
    qlonglong m_awaitedStreamId = 0;
    bool m_startPending = false;
    // Qt keeps override cursors on one stack for the whole application. A restore without a set of
    // one's own would take away a cursor that other code has put there.
    bool m_ownsOverrideCursor = false;
};
