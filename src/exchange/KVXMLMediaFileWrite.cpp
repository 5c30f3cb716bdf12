#include "KVXMLMediaFileWrite.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <stdexcept>

#include "KVMediaService.h"
#include "KVXMLMediaCopy.h"

namespace {

QString writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Unbuffered: the bytes are whole already and go to the file in one write.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size()
                         && file.flush();
    return written ? QString() : file.errorString();
}

QString copyWholeFile(const QString& source, const QString& path)
{
    // A part file of an export that was killed would stop the copy.
    QFile::remove(path);
    QFile file(source);
    return file.copy(path) ? QString() : file.errorString();
}

}

KVXMLMediaFileWrite::KVXMLMediaFileWrite(const QString& mediaName, const QString& path, const QString& partPath)
    : m_mediaName(mediaName)
    , m_path(path)
    , m_partPath(partPath)
{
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
    removePart();
}

void KVXMLMediaFileWrite::startImage(const QByteArray& bytes, QThreadPool& pool)
{
    m_fileWrite = QtConcurrent::run(&pool, writeWholeFile, m_partPath, bytes);
}

void KVXMLMediaFileWrite::startPlainCopy(const QString& storedFile, QThreadPool& pool)
{
    m_fileWrite = QtConcurrent::run(&pool, copyWholeFile, storedFile, m_partPath);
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

bool KVXMLMediaFileWrite::finishFileWrite(QString& error)
{
    const QString writeError = m_fileWrite.result();
    if (writeError.isEmpty() && QFile::rename(m_partPath, m_path))
        return true;
    error = QStringLiteral("the media file %1 could not be written: %2").arg(m_path, writeError);
    return false;
}

bool KVXMLMediaFileWrite::finishCopy(QString& error)
{
    const bool copied = m_pCopy->wait();
    m_pCopy.reset();
    m_pService.reset();
    if (!copied) {
        error = QStringLiteral("the copy of %1 failed or did not end in time").arg(m_mediaName);
        return false;
    }
    if (QFile::rename(m_partPath, m_path))
        return true;
    error = QStringLiteral("the copy of %1 could not be written").arg(m_mediaName);
    return false;
}

void KVXMLMediaFileWrite::removePart() const
{
    QFile::remove(m_partPath);
}
