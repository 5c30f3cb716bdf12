#pragma once

#include <QString>

class KVLesson;
class KVMediaService;
class QWidget;

// What a multimedia lesson import needs of the lesson tree it fills: a new
// lesson in the current category, the selection shown once more, an encrypted
// copy into the media store, and the lesson taken back when a later step fails.
class KVLessonImportTarget
{
public:
    virtual ~KVLessonImportTarget();

    // The new multimedia lesson with a title made unique among its siblings,
    // or null when it could not be created (the user has been told why).
    virtual KVLesson* createMultimediaLesson(QString& title) = 0;
    virtual void reselectCurrentLesson() = 0;
    // Throws std::runtime_error with a user-readable text when the source
    // cannot be opened; copyService() reports the end.
    virtual void startMediaCopy(const QString& source, const QString& mediaName) = 0;
    virtual KVMediaService& copyService() = 0;
    virtual bool deleteLesson(KVLesson* lesson) = 0;
    // Where the import's notices are shown.
    virtual QWidget* noticeParent() = 0;
};
