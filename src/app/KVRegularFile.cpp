#include "KVRegularFile.h"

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

int KVRegularFile::openRegular(const QString& path, bool& special)
{
    special = false;
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

KVRegularFile::Read KVRegularFile::read(const QString& path, qint64 maximumBytes, QByteArray& bytes)
{
    bytes.clear();
    bool special = false;
    const int descriptor = openRegular(path, special);
    if (descriptor < 0)
        return special ? Read::Special : Read::Failed;
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Read::Failed;
    }
    const bool bounded = maximumBytes >= 0;
    if (bounded && file.size() > maximumBytes)
        return Read::TooLarge;
    // The file may grow while it is read: one byte past the bound is enough to know.
    while (!bounded || bytes.size() <= maximumBytes) {
        const qint64 want = bounded ? qMin(ReadPieceBytes, maximumBytes + 1 - bytes.size()) : ReadPieceBytes;
        const QByteArray piece = file.read(want);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        bytes.clear();
        return Read::Failed;
    }
    if (bounded && bytes.size() > maximumBytes) {
        bytes.clear();
        return Read::TooLarge;
    }
    return Read::Done;
}
