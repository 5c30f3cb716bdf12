#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "KVConnection.h"

class KVEbookReader;
class KVLesson;
class KVMedia;
class KVMediaPlayer2;
class KVVideostreamer;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class QWidget;

// The media area of the my-lessons page: in place of the card table and
// the card view it shows the medium of a multimedia lesson. Attachments get
// a button that opens the file with the system's program, audio and video
// lessons their players, e-books a reader.
class KVMediaLessonArea : public QObject
{
    Q_OBJECT

public:
    KVMediaLessonArea(QWidget& mediaWidget, QHBoxLayout& layout, QSplitter& cardArea, QObject* parent = nullptr);

    // False when the lesson has no stored medium; the card area stays.
    bool open(KVLesson* lesson);
    void hide();
    bool isShown() const;
    QString attachmentPath() const;
    QPushButton* attachmentButton() const;
    QLabel* notice() const;
    KVEbookReader* ebookReader() const;
    KVMediaPlayer2* audioPlayer() const;
    KVVideostreamer* videoPlayer() const;

    // The file of an attachment medium: a plain name inside the media folder,
    // of an attachment type and not executable; empty for anything else.
    static QString attachmentFile(const QString& mediaName);

public slots:
    void slotOpenAttachment();

signals:
    void signalShown();
    void signalHidden();
    void signalError(const QString& text);
    void signalSwitchToLearnview();

private:
    void showAttachment(const QString& path);
    void showEbook(KVMedia& media);
    bool showAudio(std::unique_ptr<KVMedia> medium);
    void showVideo(const KVLesson& lesson, std::unique_ptr<KVMedia> medium);
    static QString switchToLearnviewTitle(const KVLesson& lesson);
    void show(QLayout* content);

    QWidget& m_mediaWidget;
    QHBoxLayout& m_layout;
    QSplitter& m_cardArea;
    QVBoxLayout* m_pContentLayout = nullptr;
    QPushButton* m_pAttachmentButton = nullptr;
    QLabel* m_pLabel = nullptr;
    // Also gone when the page goes while the reader loads its book.
    QPointer<KVEbookReader> m_pEbookReader;
    QString m_sAttachmentPath;
    // The medium a player plays, kept while it is shown.
    std::unique_ptr<KVMedia> m_pMedium;
    KVMediaPlayer2* m_pAudioPlayer = nullptr;
    KVVideostreamer* m_pVideostreamer = nullptr;
};
