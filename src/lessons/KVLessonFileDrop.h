#pragma once

#include <QObject>
#include <QStringList>

class KVTreeViewCategoryLesson;
class QDropEvent;
class QUrl;

// Files dropped onto the lesson tree: an audio file becomes an audio lesson
// at the top of the current category and a document an attachment lesson;
// e-books and videos are sent to their import commands, images and other
// kinds are refused. The copies of audio files run one after another; a
// lesson is made only once its file's copy has succeeded.
class KVLessonFileDrop : public QObject
{
    Q_OBJECT

public:
    explicit KVLessonFileDrop(KVTreeViewCategoryLesson& tree);

    static bool carriesFiles(const QDropEvent* event);
    void drop(QDropEvent* event);

private:
    // Whether the drop goes on with its next file.
    bool dropUrl(const QUrl& url, QDropEvent* event);
    bool dropAudioFiles(const QString& firstPath);
    bool dropAudio(const QString& path);
    static void showMessage(qint64 titleId, qint64 textId);

    KVTreeViewCategoryLesson& m_tree;
    // Audio files of a drop that came while a copy ran: they follow it.
    QStringList m_pendingAudio;
    bool m_bCopying = false;
};
