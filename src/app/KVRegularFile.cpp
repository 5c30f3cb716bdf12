#include "KVRegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

const qint64 ReadPieceBytes = 1024 * 1024;

}

KVRegularFile::Kind KVRegularFile::kindOf(const QString& path)
{
    struct stat status = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::Missing;
    if (S_ISREG(status.st_mode))
        return Kind::Regular;
    return S_ISDIR(status.st_mode) ? Kind::Folder : Kind::Special;
}

bool KVRegularFile::isSpecial(const QString& path)
{
    return kindOf(path) == Kind::Special;
}

// The type is known before anything is opened: a device or a socket is
// never opened at all. The descriptor's own type still decides, should the
// path have changed in between; non-blocking so that a FIFO put there never waits.
int KVRegularFile::openRegular(const QString& path, bool& special)
{
    const Kind kind = kindOf(path);
    special = kind == Kind::Special;
    if (kind != Kind::Regular)
        return -1;
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    int descriptor = ::open(name.constData(), flags | O_NONBLOCK);
    // Only a lease that another program holds on a regular file answers so:
    // wait for it as every other reader does.
    if (descriptor < 0 && errno == EWOULDBLOCK)
        descriptor = ::open(name.constData(), flags);
    if (descriptor < 0)
        return -1;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        special = !S_ISDIR(status.st_mode);
        ::close(descriptor);
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

bool KVRegularFile::open(QFile& file)
{
    bool special = false;
    const int descriptor = openRegular(file.fileName(), special);
    if (descriptor < 0)
        return false;
    // Opened by name again, so that the file keeps its name.
    ::close(descriptor);
    return file.open(QIODevice::ReadOnly);
}

KVRegularFile::Read KVRegularFile::open(const QString& path, qint64 maximumBytes, QFile& file)
{
    bool special = false;
    const int descriptor = openRegular(path, special);
    if (descriptor < 0)
        return special ? Read::Special : Read::Failed;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Read::Failed;
    }
    return maximumBytes >= 0 && file.size() > maximumBytes ? Read::TooLarge : Read::Done;
}

KVRegularFile::Read KVRegularFile::read(const QString& path, qint64 maximumBytes, QByteArray& bytes)
{
    bytes.clear();
    QFile file;
    const Read opened = open(path, maximumBytes, file);
    if (opened != Read::Done)
        return opened;
    const qint64 sizeAtOpening = file.size();
    // One byte past the size at opening is enough to know that the file grew.
    while (bytes.size() <= sizeAtOpening) {
        const QByteArray piece = file.read(qMin(ReadPieceBytes, sizeAtOpening + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        bytes.clear();
        return Read::Failed;
    }
    // Cut short or grown while it was read: neither is the file that was chosen.
    if (bytes.size() != sizeAtOpening) {
        bytes.clear();
        return Read::Changed;
    }
    return Read::Done;
}
