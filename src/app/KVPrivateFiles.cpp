/*
 * Gives folders and files owner-only modes: new ones through the umask and makeFolder, existing
 * ones through tighten. copy opens a regular source, settles which bytes to take and lets
 * copyBytes stream them into a save file that is committed only after all of them were read and
 * written. Another thread can watch and cancel a copy through Progress.
 */
#include "KVPrivateFiles.h"

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "KVLogger.h"
#include "KVRegularFile.h"
#include "KVSaveFile.h"

namespace {

// The execute bit is what lets the owner enter a folder, so only the folder mode has it.
const QFileDevice::Permissions PrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void tightenEntry(const QFileInfo& entry)
{
    // Setting permissions follows a link and would change its target instead.
    if (entry.isSymLink())
        return;
    const QFileDevice::Permissions wanted = entry.isDir() ? PrivateFolder : PrivateFile;
    // Qt also reports the current user's rights in separate flags. Without this mask an entry that
    // is already private would not compare equal and would be set again on every run.
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                         | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                         | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((entry.permissions() & all) == wanted)
        return;
    if (!QFile::setPermissions(entry.filePath(), wanted))
        KVLogger::instance()->logWarning(QStringLiteral("Could not make %1 private").arg(entry.filePath()));
}

}

// Applies to the whole process and only to what is created afterwards: a file asked for with 0666
// becomes 0600, a folder with 0777 becomes 0700.
void KVPrivateFiles::restrictNewFiles()
{
    ::umask(S_IRWXG | S_IRWXO);
}

bool KVPrivateFiles::makeFolder(const QString& path)
{
    // A folder that is already there keeps its mode; tighten is the way to change it. Parents made
    // by mkpath get their mode from the umask alone.
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFile::setPermissions(path, PrivateFolder);
}

bool KVPrivateFiles::copy(const QString& source, const QString& destination, qint64 maximumBytes,
                          const Excerpt& excerpt, Progress* progress)
{
    KVLogger* log = KVLogger::instance();
    QFile input(source);
    if (!KVRegularFile::open(input)) {
        log->logError(QStringLiteral("Could not copy %1: it is no regular file or cannot be opened").arg(source));
        return false;
    }
    const qint64 size = input.size();
    if (excerpt.size >= 0 && size != excerpt.size) {
        log->logError(QStringLiteral("Did not copy %1: it holds %2 bytes, %3 when it was looked at")
                          .arg(source)
                          .arg(size)
                          .arg(excerpt.size));
        return false;
    }
    // An end beyond the file is pulled back: start 100 and end 500 in a file of 300 bytes take
    // 200. The third value is the size at opening, which copyBytes compares again after reading.
    const Excerpt taken{excerpt.start, excerpt.end < 0 ? size : qMin(excerpt.end, size), size};
    // A start beyond the end gives a negative length, which passes this test; copyBytes then
    // fails, as its count of copied bytes cannot match it.
    if (taken.end - taken.start > maximumBytes) {
        log->logError(QStringLiteral("Did not copy %1: it holds %2 bytes, more than the %3 taken")
                          .arg(source)
                          .arg(taken.end - taken.start)
                          .arg(maximumBytes));
        return false;
    }
    KVSaveFile output(destination);
    QString error;
    // The steps run in this order and stop at the first failure. Only commit fills error, so when
    // it is empty the reason is asked from output.
    if (!output.open(QIODevice::WriteOnly) || !copyBytes(input, output, taken, progress) || !output.commit(&error)) {
        const QString failure = error.isEmpty() ? output.failure() : error;
        if (progress && progress->cancelled)
            log->logInformation(QStringLiteral("The copy of %1 was cancelled").arg(source));
        else
            log->logError(QStringLiteral("Could not copy %1 to %2: %3").arg(source, destination, failure));
        // failure is a plain string without a lock, unlike the atomic counters, so a watching
        // thread should read it only after copy has returned.
        if (progress)
            progress->failure = failure;
        output.cancelWriting();
        return false;
    }
    if (QFile::setPermissions(destination, PrivateFile))
        return true;
    // The copy is already in place at this point; it is removed rather than left with a wider
    // mode.
    QFile::remove(destination);
    return false;
}

// The source is still as large as it was when opened once its excerpt is read,
// else it changed meanwhile.
bool KVPrivateFiles::copyBytes(QFile& source, QSaveFile& destination, const Excerpt& excerpt, Progress* progress)
{
    // Bounds the memory used and sets how often a cancel is noticed and the progress moves: once
    // per 1 MiB.
    const qint64 pieceBytes = 1024 * 1024;
    const qint64 wanted = excerpt.end - excerpt.start;
    if (progress)
        progress->totalBytes = wanted;
    qint64 copied = 0;
    if (!source.seek(excerpt.start))
        return false;
    while (copied < wanted) {
        if (progress && progress->cancelled)
            return false;
        const QByteArray piece = source.read(qMin(pieceBytes, wanted - copied));
        // An empty piece means either the end of the file or a read error; the test after the loop
        // rejects both when bytes are still wanted.
        if (piece.isEmpty())
            break;
        if (destination.write(piece) != piece.size())
            return false;
        copied += piece.size();
        if (progress)
            progress->copiedBytes = copied;
    }
    if (source.error() == QFileDevice::NoError && copied == wanted && source.size() == excerpt.size)
        return true;
    KVLogger::instance()->logError(QStringLiteral("Did not copy %1: %2 bytes when opened, %3 now, %4 of %5 read")
                                       .arg(source.fileName())
                                       .arg(excerpt.size)
                                       .arg(source.size())
                                       .arg(copied)
                                       .arg(wanted));
    return false;
}

void KVPrivateFiles::tighten(const QString& path)
{
    const QFileInfo root(path);
    if (!root.exists() || root.isSymLink())
        return;
    // The top folder comes first: if its owner lacked read or execute rights, this restores them
    // for the walk below.
    tightenEntry(root);
    if (!root.isDir())
        return;
    // Hidden brings in names with a leading dot, which would otherwise keep their old mode.
    // Without the FollowSymlinks flag the walk does not descend into linked folders.
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        tightenEntry(entries.fileInfo());
    }
}
