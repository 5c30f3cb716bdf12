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
    enum class Read { Done, Special, TooLarge, Failed };

    static Kind kindOf(const QString& path);
    // True for a FIFO, a device or a socket, links followed.
    static bool isSpecial(const QString& path);
    // Opens read-only a regular file only; the check itself never waits.
    static bool open(QFile& file);
    // The whole file, but never more than maximumBytes of it (negative: no
    // bound), whatever its size said before.
    static Read read(const QString& path, qint64 maximumBytes, QByteArray& bytes);

private:
    // A descriptor of the path that never blocked, when it is a regular file; else -1.
    static int openRegular(const QString& path, bool& special);
};
