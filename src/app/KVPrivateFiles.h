#pragma once

#include <atomic>

#include <QString>

class QFile;
class QSaveFile;

// The user's data and settings are the user's alone: folders the program
// makes are 0700 and files 0600, whatever umask it was started with, so that
// other accounts of the computer can neither open the database (whose key
// they could rebuild from the settings and the machine id) nor read plain
// media copies.
class KVPrivateFiles
{
public:
    // The bytes of a source a copy takes, from start up to, not including,
    // end (-1: its end). size, when not -1, is what the source held when it
    // was looked at: one that holds other than that is not copied.
    struct Excerpt
    {
        qint64 start = 0;
        qint64 end = -1;
        qint64 size = -1;
    };
    // How far a copy on another thread got; a cancel ends it with no destination.
    struct Progress
    {
        std::atomic<qint64> copiedBytes{0};
        std::atomic<qint64> totalBytes{0};
        std::atomic<bool> cancelled{false};
        // Why a write failed, as the disk told it; set before the copy ends.
        QString failure;
    };

    // Every folder and file the process makes from now on is its user's only.
    static void restrictNewFiles();
    // Makes a missing folder with its missing parents; the folder itself is 0700.
    static bool makeFolder(const QString& path);
    // A copy keeps its source's mode: this one is 0600. It takes the regular
    // file source as it was when opened, and never more than maximumBytes of
    // the excerpt: a source that holds more, or that changes while it is
    // copied, leaves no destination. progress, when given, tells how far it got.
    static bool copy(const QString& source, const QString& destination, qint64 maximumBytes, const Excerpt& excerpt,
                     Progress* progress);
    // Folders below and including path become 0700 and files 0600. Links are
    // left alone and not followed: they may point outside.
    static void tighten(const QString& path);

private:
    static bool copyBytes(QFile& source, QSaveFile& destination, const Excerpt& excerpt, Progress* progress);
};
