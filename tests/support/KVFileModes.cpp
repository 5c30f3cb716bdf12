/*
 * Reads modes with lstat, so links are not followed, and lists the entries whose bits differ from
 * the wanted ones. Umask swaps the process-wide mask and puts the old one back.
 */
#include "KVFileModes.h"

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

int KVFileModes::of(const QString& path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QStringList KVFileModes::notPrivate(const QString& folder)
{
    QStringList open;
    const auto check = [&open, &folder](const QString& path) {
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISLNK(status.st_mode))
            return;
        const int wanted = S_ISDIR(status.st_mode) ? 0700 : 0600;
        const int mode = int(status.st_mode & 07777);
        // Octal, padded to four digits: a file notes.txt with mode 0644 gives "notes.txt 0644".
        if (mode != wanted)
            open << QStringLiteral("%1 %2").arg(QDir(folder).relativeFilePath(path)).arg(mode, 4, 8, QLatin1Char('0'));
    };
    check(folder);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        check(entries.next());
    // The iterator promises no order; sorting makes the result comparable.
    open.sort();
    return open;
}

KVFileModes::Umask::Umask(mode_t mask)
    : m_previous(::umask(mask))
{
}

// Nested objects must end in reverse order, or the wrong mask comes back.
KVFileModes::Umask::~Umask()
{
    ::umask(m_previous);
}
