/*
 * Runs REST transfers as blocking calls that return success or failure. Download and export share
 * receive(), which passes arriving chunks through writeChunk() into a file, while upload and
 * import start the client call themselves; both ways end in waitFor(). errorText is the shared
 * verdict: it is cleared before a start, filled by recordError() or a failed chunk write, and
 * waitFor() succeeds only while it is empty.
 */
#include "KVMediaTransfer.h"

#include <memory>

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVIODevice.h"
#include "KVRestfulCommunicationService.h"

namespace {
const qint64 PatternPiece = 1024 * 1024;
const int TransferMilliseconds = 240000;

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

QByteArray patternPiece(qint64 index, qint64 size)
{
    QByteArray piece(static_cast<int>(size), Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: in piece 0, byte 0 is 0
    // but byte 256 is (1792 + 1) & 0xff = 1. The index term shifts the next piece, so piece 1
    // starts with 131 and two swapped neighbours show up as a difference.
    for (int i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>((index * 131 + i * 7 + i / 251) & 0xff);
    return piece;
}
}

KVMediaTransfer::KVMediaTransfer(QObject* parent)
    : QObject(parent)
{
    connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, this, &KVMediaTransfer::recordError);
}

bool KVMediaTransfer::writePatternFile(const QString& path, qint64 size, bool stored)
{
    QFile::remove(path);
    std::unique_ptr<QIODevice> file;
    if (stored)
        file = std::make_unique<KVIODevice>(path, nullptr, KVIODevice::EncryptedMode);
    else
        file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        return false;
    // The last piece takes what is left: 2.5 MiB is written as 1 MiB, 1 MiB and 0.5 MiB, and size
    // 0 writes no piece.
    for (qint64 offset = 0, index = 0; offset < size; offset += PatternPiece, ++index) {
        const QByteArray piece = patternPiece(index, qMin(PatternPiece, size - offset));
        if (file->write(piece) != piece.size())
            return false;
    }
    file->close();
    return true;
}

bool KVMediaTransfer::sameFiles(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        if (a.read(PatternPiece) != b.read(PatternPiece))
            return false;
    }
    return true;
}

// An event loop, not a polling wait: the network thread hands each piece
// of an upload over through the event loop, and a wait that sleeps between
// polls would hold every piece back.
bool KVMediaTransfer::waitFor(const char* endSignal)
{
    QSignalSpy end(client(), endSignal);
    QEventLoop loop;
    connect(client(), endSignal, &loop, SLOT(quit()));
    connect(this, &KVMediaTransfer::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(TransferMilliseconds, &loop, &QEventLoop::quit);
    // An error recorded while the transfer was being started came before the loop was connected,
    // so its failed() woke nothing; entering the loop now could wait out the whole time limit.
    if (errorText.isEmpty())
        loop.exec();
    if (end.isEmpty() && errorText.isEmpty())
        errorText = QStringLiteral("no end signal");
    return errorText.isEmpty();
}

void KVMediaTransfer::recordError(ErrorObject* failure)
{
    errorText = failure->getMessage() + QLatin1Char(' ') + QString::number(failure->getErrorCode());
    failure->setHandledBy(QStringLiteral("KVMediaTransfer"), QStringLiteral("recordError"), true);
    emit failed();
}

void KVMediaTransfer::writeChunk(const QByteArray& bytes)
{
    // A failed write does not stop the loop: the transfer runs on to its end, and waitFor() then
    // returns false because errorText is set.
    ++chunksBeforeEnd;
    if (m_pSink && m_pSink->write(bytes) != bytes.size())
        errorText = QStringLiteral("the chunk could not be written");
}

// Starts the transfer with the chunks going to the file, waits for its end
// and writes what came with the end.
bool KVMediaTransfer::receive(const std::function<void()>& start, const char* chunkSignal, const char* endSignal,
                              const QString& path)
{
    KVIODevice sink(path, nullptr, KVIODevice::PassThroughMode);
    QFile::remove(path);
    if (!sink.open(QIODevice::WriteOnly))
        return false;
    m_pSink = &sink;
    chunksBeforeEnd = 0;
    errorText.clear();
    const QMetaObject::Connection chunks = connect(client(), chunkSignal, this, SLOT(writeChunk(QByteArray)));
    QByteArray last;
    // For a download this is also the end signal and carries the final bytes. It is connected
    // before waitFor() connects its quit, so last is filled before the loop is left. An export
    // ends with a different signal, and last stays empty unless this one comes too.
    const QMetaObject::Connection end = connect(client(), &KVRestfulCommunicationService::signalSingleMediaDownloadedAsOctet,
                                                this, [&last](const QByteArray& bytes) { last = bytes; });
    start();
    const bool ok = waitFor(endSignal);
    // Both connections are cut before this method returns: the slot writes through m_pSink and the
    // lambda through a reference to last, and both lead to locals.
    disconnect(chunks);
    disconnect(end);
    m_pSink = nullptr;
    const bool written = sink.write(last) == last.size();
    sink.close();
    return ok && written;
}

bool KVMediaTransfer::upload(KVMedia* media, qint64 blockSize)
{
    errorText.clear();
    client()->updateMediaEntityAsOctet(media, blockSize);
    return waitFor(SIGNAL(signalSingleMediaUpdated(KVMedia*)));
}

bool KVMediaTransfer::download(qint64 mediaId, qint64 blockSize, const QString& path)
{
    return receive([=] { client()->downloadMediaEntityAsOctet(mediaId, blockSize); },
                   SIGNAL(signalMediaPartDownloaded(QByteArray)),
                   SIGNAL(signalSingleMediaDownloadedAsOctet(QByteArray)), path);
}

bool KVMediaTransfer::exportAll(qint64 blockSize, const QString& path)
{
    return receive([=] { client()->cloudExportAll(blockSize); }, SIGNAL(signalCloudExportPartDownloaded(QByteArray)),
                   SIGNAL(signalCloudExportDone()), path);
}

bool KVMediaTransfer::importRoot(const QString& path, qint64 blockSize, bool reimport)
{
    lastProgress = 0;
    const QMetaObject::Connection progress =
        connect(client(), &KVRestfulCommunicationService::signalCloudImportProgress, this,
                [this](qlonglong sent, qlonglong) { lastProgress = qMax(lastProgress, sent); });
    // Spied from before the start to keep the signal's bool. With no signal recorded, value(0)
    // yields an empty list and then an invalid QVariant, so toBool() gives false.
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalCloudImportDone);
    errorText.clear();
    client()->cloudImportRoot(path, blockSize, reimport, false);
    const bool ok = waitFor(SIGNAL(signalCloudImportDone(bool)));
    disconnect(progress);
    return ok && done.value(0).value(0).toBool();
}
