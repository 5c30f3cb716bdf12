#pragma once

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
    // Every folder and file the process makes from now on is its user's only.
    static void restrictNewFiles();
    // Makes a missing folder with its missing parents; the folder itself is 0700.
    static bool makeFolder(const QString& path);
    // A copy keeps its source's mode: this one is 0600. It takes the regular
    // file source as it was when opened, and never more than maximumBytes of
    // it: a source that holds more, or that changes while it is copied, leaves
    // no destination.
    static bool copy(const QString& source, const QString& destination, qint64 maximumBytes);
    // Folders below and including path become 0700 and files 0600. Links are
    // left alone and not followed: they may point outside.
    static void tighten(const QString& path);

private:
    static bool copyBytes(QFile& source, QSaveFile& destination, qint64 size);
};
