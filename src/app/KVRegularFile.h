#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// What the user chooses, or an exchange file or style sheet names, is read
// only when it is a regular file, links followed: opening a FIFO waits for a
// writer for ever, and a device such as /dev/zero feeds a reader without
// end, while both report a size of 0. Depends on Qt Core alone, so that the
// style-sheet helper carries the same rule.
class KVRegularFile
{
public:
    // A folder is neither regular nor special: opening one fails at once.
    enum class Kind { Missing, Regular, Folder, Special };
    // Changed: what was read is not what the file held when it was opened (it
    // was cut short or grew meanwhile).
    enum class Read { Done, Special, TooLarge, Changed, Failed };

    static Kind kindOf(const QString& path);
    // True for a FIFO, a device or a socket, links followed.
    static bool isSpecial(const QString& path);
    // Opens read-only a regular file only; a FIFO or a device is never opened.
    static bool open(QFile& file);
    // Opens the file as read() does, refused past maximumBytes (negative: no
    // bound); the file stays open when Done.
    static Read open(const QString& path, qint64 maximumBytes, QFile& file);
    // The whole file as it was when opened, and never more than maximumBytes
    // (negative: no bound) nor one byte past its size at opening.
    static Read read(const QString& path, qint64 maximumBytes, QByteArray& bytes);

private:
    // A descriptor of the path, when it is a regular file; else -1, with special
    // set for a FIFO, a device or a socket, which is never opened.
    static int openRegular(const QString& path, bool& special);
};
