#pragma once

#include <QObject>
#include <QStringList>

#include "KVMediaService.h"

class KVLesson;
class KVMedia;
class KVTreeViewCategoryLesson;
class QDropEvent;
class QUrl;

// Files dropped onto the lesson tree: an audio file becomes an audio lesson
// at the top of the current category, e-books and videos are sent to their
// import commands, images and other kinds are refused. The copies of audio
// files run one after another; a lesson is made only once its file's copy
// has succeeded.
class KVLessonFileDrop : public QObject
{
    Q_OBJECT

public:
    explicit KVLessonFileDrop(KVTreeViewCategoryLesson& tree);

    static bool carriesFiles(const QDropEvent* event);
    void drop(QDropEvent* event);
    // How long one copy may take before it counts as failed.
    void setCopyWaitMs(int milliseconds);

private:
    // Whether the drop goes on with its next file.
    bool dropUrl(const QUrl& url, QDropEvent* event);
    bool dropAudioFiles(const QString& firstPath);
    bool dropAudio(const QString& path);
    bool copyIntoStore(const QString& path, const QString& mediaName);
    // False when the copy did not end in time.
    bool runCopy();
    KVLesson* createAudioLesson(KVMedia& medium);
    void removeLesson(KVLesson* lesson);
    void removeStoredFile(const QString& mediaName);
    void reselectCurrentLesson();
    static void showMessage(qint64 titleId, const QString& text);

    KVTreeViewCategoryLesson& m_tree;
    KVMediaService m_copyService;
    // Audio files of a drop that came while a copy ran: they follow it.
    QStringList m_pendingAudio;
    bool m_bCopying = false;
    int m_copyWaitMs;
};
