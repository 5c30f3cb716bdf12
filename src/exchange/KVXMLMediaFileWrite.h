#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>

class KVMediaService;
class KVXMLMediaCopy;
class QThreadPool;

// One media file of an export, written under its hidden part name while the
// document is made: an image's bytes or a plain stored file on a worker
// thread, which names it once whole, an encrypted audio or video file by a
// decrypting copy, named by finish(). finish() waits for it; a write never
// finished leaves neither its part file nor its name behind.
class KVXMLMediaFileWrite
{
public:
    KVXMLMediaFileWrite(const QString& mediaName, const QString& path, const QString& partPath);
    ~KVXMLMediaFileWrite();
    KVXMLMediaFileWrite(const KVXMLMediaFileWrite&) = delete;
    KVXMLMediaFileWrite& operator=(const KVXMLMediaFileWrite&) = delete;

    void startImage(const QByteArray& bytes, QThreadPool& pool);
    void startPlainCopy(const QString& storedFile, QThreadPool& pool);
    // False when the copy cannot be set up; its time-out counts from here.
    bool startCopy(std::unique_ptr<KVMediaService> service, const QString& storedFile, int timeoutMilliseconds);
    // True when the whole file bears its name; else error says why.
    bool finish(QString& error);
    QString path() const;
    // After a failed finish(): the disk ran out of space.
    bool ranOutOfSpace() const;

private:
    bool finishFileWrite(QString& error);
    bool fileWriteNamed();
    bool finishCopy(QString& error);
    void removePart() const;

    QString m_mediaName;
    QString m_path;
    QString m_partPath;
    // The error of the write on the worker thread, empty when it wrote every
    // byte and named the file.
    QFuture<QString> m_fileWrite;
    // Made before the copy and gone after it: the copy refers to it.
    std::unique_ptr<KVMediaService> m_pService;
    std::unique_ptr<KVXMLMediaCopy> m_pCopy;
    bool m_finished = false;
    bool m_ranOutOfSpace = false;
};
