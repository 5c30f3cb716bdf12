#include "KVXMLMediaFileWrite.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>
#include <stdexcept>

#include "KVDiskFull.h"
#include "KVMediaService.h"
#include "KVRegularFile.h"
#include "KVXMLMediaCopy.h"

namespace {

// The whole part file gets its name on the worker thread too: one rename
// for each of thousands of pictures would hold up the document's end. The
// name was free when it was chosen; a FIFO or a device put there meanwhile
// is not replaced.
QString nameWhenWhole(const QString& error, const QString& partPath, const QString& path)
{
    if (!error.isEmpty())
        return error;
    if (KVRegularFile::isSpecial(path))
        return QStringLiteral("a FIFO or a device lies at its name");
    return QFile::rename(partPath, path) ? QString() : QStringLiteral("the name is taken");
}

// A disk that takes part of the bytes gives no reason: offered the rest, it
// refuses with its own error (a full disk names itself).
bool writeAll(QFile& file, const QByteArray& bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

// The part file is made anew, never opened through a link or over a file
// put at its name after it was cleared. Unbuffered: each piece goes to the
// file in one write. Closing forgets the error, so it is read before.
QString writeWholeFile(const QString& partPath, const QString& path, const std::function<bool(QFile&)>& write)
{
    QFile file(partPath);
    const bool written
        = file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && write(file) && file.flush();
    const QString reason = written ? QString() : file.errorString();
    file.close();
    return nameWhenWhole(reason, partPath, path);
}

QString writeBytes(const QString& partPath, const QString& path, const QByteArray& bytes)
{
    return writeWholeFile(partPath, path, [&bytes](QFile& file) { return writeAll(file, bytes); });
}

// A stored plain file had no bound when it was stored, so its copy has none
// either.
QString copyWholeFile(const QString& source, const QString& partPath, const QString& path)
{
    QFile stored(source);
    if (!stored.open(QIODevice::ReadOnly))
        return stored.errorString();
    return writeWholeFile(partPath, path, [&stored](QFile& file) {
        constexpr qint64 PieceBytes = 1024 * 1024;
        while (!stored.atEnd()) {
            const QByteArray piece = stored.read(PieceBytes);
            if (piece.isEmpty() || !writeAll(file, piece))
                return false;
        }
        return true;
    });
}

}

KVXMLMediaFileWrite::KVXMLMediaFileWrite(const QString& mediaName, const QString& path, const QString& partPath)
    : m_mediaName(mediaName)
    , m_path(path)
    , m_partPath(partPath)
{
    // A part file of an export that was killed would stop the copy, and a
    // FIFO or a link put at the part name would take the bytes.
    removePart();
}

KVXMLMediaFileWrite::~KVXMLMediaFileWrite()
{
    if (m_finished)
        return;
    if (m_pService)
        m_pService->abandonCopy();
    m_fileWrite.waitForFinished();
    m_pCopy.reset();
    m_pService.reset();
    if (fileWriteNamed())
        QFile::remove(m_path);
    removePart();
}

void KVXMLMediaFileWrite::startImage(const QByteArray& bytes, QThreadPool& pool)
{
    m_fileWrite = QtConcurrent::run(&pool, writeBytes, m_partPath, m_path, bytes);
}

void KVXMLMediaFileWrite::startPlainCopy(const QString& storedFile, QThreadPool& pool)
{
    m_fileWrite = QtConcurrent::run(&pool, copyWholeFile, storedFile, m_partPath, m_path);
}

bool KVXMLMediaFileWrite::startCopy(std::unique_ptr<KVMediaService> service, const QString& storedFile,
                                    int timeoutMilliseconds)
{
    try {
        service->setFilenamesAndInitialize(storedFile, m_partPath, KVMediaService::DirectoryModeFullPath);
    } catch (const std::runtime_error&) {
        return false;
    }
    m_pService = std::move(service);
    m_pCopy = std::make_unique<KVXMLMediaCopy>(*m_pService);
    m_pCopy->start(timeoutMilliseconds);
    return true;
}

bool KVXMLMediaFileWrite::finish(QString& error)
{
    const bool written = m_pCopy ? finishCopy(error) : finishFileWrite(error);
    m_finished = true;
    if (!written)
        removePart();
    return written;
}

QString KVXMLMediaFileWrite::path() const
{
    return m_path;
}

bool KVXMLMediaFileWrite::ranOutOfSpace() const
{
    return m_ranOutOfSpace;
}

bool KVXMLMediaFileWrite::finishFileWrite(QString& error)
{
    if (fileWriteNamed())
        return true;
    const QString reason = m_fileWrite.result();
    m_ranOutOfSpace = KVDiskFull::isDiskFullError(reason);
    error = QStringLiteral("the media file %1 could not be written: %2").arg(m_path, reason);
    return false;
}

// Waits for the write on the worker thread; false also when there is none.
bool KVXMLMediaFileWrite::fileWriteNamed()
{
    m_fileWrite.waitForFinished();
    return m_fileWrite.resultCount() > 0 && m_fileWrite.result().isEmpty();
}

bool KVXMLMediaFileWrite::finishCopy(QString& error)
{
    const bool copied = m_pCopy->wait();
    m_ranOutOfSpace = !copied && m_pCopy->ranOutOfSpace();
    m_pCopy.reset();
    m_pService.reset();
    if (!copied) {
        error = QStringLiteral("the copy of %1 failed or did not end in time").arg(m_mediaName);
        return false;
    }
    const QString naming = nameWhenWhole(QString(), m_partPath, m_path);
    if (naming.isEmpty())
        return true;
    error = QStringLiteral("the copy of %1 could not be named: %2").arg(m_mediaName, naming);
    return false;
}

void KVXMLMediaFileWrite::removePart() const
{
    QFile::remove(m_partPath);
}
