#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "KVErrorObj.h"

class KVMedia;
class QIODevice;

// Large transfers through the REST client for the round-trip tests and the
// streaming benchmark: files of a known pattern written in pieces, media
// data up and down, cloud export into a file and import from one, each
// waited for until its end signal or an error; nothing is held whole.
class KVMediaTransfer : public QObject
{
    Q_OBJECT

public:
    explicit KVMediaTransfer(QObject* parent = nullptr);

    // A file of size pattern bytes; in the media store's encrypted form when stored is true.
    static bool writePatternFile(const QString& path, qint64 size, bool stored);
    static bool sameFiles(const QString& first, const QString& second);

    bool upload(KVMedia* media, qint64 blockSize);
    bool download(qint64 mediaId, qint64 blockSize, const QString& path);
    bool exportAll(qint64 blockSize, const QString& path);
    bool importRoot(const QString& path, qint64 blockSize, bool reimport);

    // Chunks that arrived before the end signal of the last transfer.
    int chunksBeforeEnd = 0;
    // The most bytes an import reported sent.
    qint64 lastProgress = 0;
    QString errorText;

signals:
    void failed();

private slots:
    void writeChunk(const QByteArray& bytes);
    void recordError(ErrorObject* failure);

private:
    bool waitFor(const char* endSignal);
    bool receive(const std::function<void()>& start, const char* chunkSignal, const char* endSignal,
                 const QString& path);

    QIODevice* m_pSink = nullptr;
};
