#pragma once

#include <QString>

#include "KVPrivateFiles.h"

class QWidget;

// A bounded copy of a chosen file, or of an excerpt of it, into the media
// folder on a worker thread, so that the window goes on however large the
// file is; a progress dialog shows how far it got and its cancel ends it.
class KVBackgroundCopy
{
public:
    enum class Result { Copied, Failed, Cancelled };

    // A failed or cancelled copy leaves no destination; failure (when given)
    // gets why a failed one could not be written, as the disk told it.
    static Result run(const QString& source, const QString& destination, qint64 maximumBytes,
                      const KVPrivateFiles::Excerpt& excerpt, QWidget* progressParent, QString* failure = nullptr);
};
