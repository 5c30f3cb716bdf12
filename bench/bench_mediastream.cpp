// A 100 MB audio medium up (updateMediaEntityAsOctet, the stored file
// streamed in its 16,400-byte blocks, decrypted by the server) and down
// (downloadMediaEntityAsOctet in 16,384-byte blocks into a KVIODevice file,
// encrypted by the server) through the REST client against the loopback
// server program, beside a plain QNetworkAccessManager PUT from a QFile and
// GET into a QFile of the same bytes on the server's raw routes, in the same
// run. Prints the time and the process's peak memory growth of each, and the
// ratios.
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>

#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVMediaTransfer.h"
#include "KVPeakMemory.h"
#include "KVRestfulCommunicationService.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestEnvironment.h"

namespace {
const QString Email = QStringLiteral("bench@loopback.test");
const QString Password = QStringLiteral("bench-password");
const QString RegistrationId = QStringLiteral("bench-registration");
const qint64 MediumSize = 100LL * 1024 * 1024;
// Ten minutes for each raw transfer. When they run out, rawTransfer() stops waiting and reports
// failure.
const int TransferMilliseconds = 600000;

// The cost of one transfer. peakGrowth is in bytes, and print() converts it to units of 1,048,576
// bytes.
struct Figure
{
    double milliseconds = 0;
    qint64 peakGrowth = 0;
};

class Bench
{
public:
    bool setUp();
    void run();

private:
    Figure ours(bool upload);
    Figure baseline(bool upload);
    bool rawTransfer(bool upload);
    void print(const char* direction, const Figure& ours, const Figure& baseline) const;

    // Members are destroyed in reverse order, so the server, declared first, outlives the network
    // manager and the transfer object that talk to it.
    KVLoopbackServerProcess m_server;
    QTemporaryDir m_files;
    QNetworkAccessManager m_plainManager;
    KVMediaTransfer m_transfer;
    KVMedia m_media;
    QString m_storedFile;
    // Length of the stored file in bytes, the divisor of the percentages in print().
    qint64 m_storedSize = 0;
};

bool Bench::setUp()
{
    if (!m_server.start()) {
        std::fprintf(stderr, "The loopback server did not start: %s\n", qPrintable(m_server.errorText()));
        return false;
    }
    const qint64 userId = m_server.createAccount(Email, Password, RegistrationId);
    KVTestAccount::installFixedMachine();
    KVTestAccount::signIn(Email, Password, RegistrationId, QString::number(userId));
    KVRestfulCommunicationService::instance()->setBaseUrl(m_server.baseUrl());
    m_media.setMediaCloudID(m_server.seedObject(Email, QStringLiteral("Media"),
                                                QJsonObject{{"media", QJsonObject{{"type", "AUDIO"}}}}));
    m_media.setType(KVConnection::KVMediaTypeAudio);
    m_media.setMedianame(QStringLiteral("bench.mp3"));
    // upload() is given the medium but no path, so the file carries the medium's name in the
    // default media directory.
    m_storedFile = KVSettingsService::getDefaultMediaDir() + QStringLiteral("/bench.mp3");
    if (!KVMediaTransfer::writePatternFile(m_storedFile, MediumSize, true))
        return false;
    m_storedSize = QFileInfo(m_storedFile).size();
    return true;
}

// Times one transfer through the REST client. A failed one is reported on stderr but still yields
// a figure, so check stderr before trusting the printed ratios.
Figure Bench::ours(bool upload)
{
    KVPeakMemory memory;
    memory.start();
    QElapsedTimer timer;
    timer.start();
    const bool ok = upload ? m_transfer.upload(&m_media, 16400)
                           : m_transfer.download(m_media.getMediaCloudID(), 16384,
                                                 m_files.filePath(QStringLiteral("down.mp3")));
    if (!ok)
        std::fprintf(stderr, "The REST client's transfer failed: %s\n", qPrintable(m_transfer.errorText));
    // Braced initializers are evaluated left to right, so the clock is read before growth() runs
    // and its cost stays out of the time.
    return {timer.nsecsElapsed() / 1e6, memory.growth()};
}

// Moves the bytes once over the raw route and blocks in a local event loop until the reply
// finishes or the time limit passes. False means the file did not open, the limit passed or the
// status was not 200.
bool Bench::rawTransfer(bool upload)
{
    QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("raw/bytes")));
    request.setRawHeader("X-Control-Token", m_server.token().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    // The upload reads from this file while the loop runs, so it has to live until the reply is
    // gone.
    QFile source(m_storedFile);
    QFile sink(m_files.filePath(QStringLiteral("raw.mp3")));
    // Only the file for the chosen direction is opened; the check of sink.isOpen() after the loop
    // relies on that.
    if (!(upload ? source.open(QIODevice::ReadOnly) : sink.open(QIODevice::WriteOnly)))
        return false;
    QNetworkReply* reply = upload ? m_plainManager.put(request, &source) : m_plainManager.get(request);
    // Writing each piece as it arrives keeps the whole body from piling up in the reply, which
    // would raise the baseline's peak memory.
    if (!upload)
        QObject::connect(reply, &QNetworkReply::readyRead, [reply, &sink] { sink.write(reply->readAll()); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // With the loop as receiver, the timer is dropped when the loop is destroyed, so a transfer
    // that ends early leaves no late quit behind.
    QTimer::singleShot(TransferMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    // Takes whatever is still buffered after the last readyRead.
    if (sink.isOpen())
        sink.write(reply->readAll());
    // After a timeout isFinished() is still false, so a 200 header with a partial body does not
    // count as success.
    const bool ok = reply->isFinished() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    // Deleted while source and sink still exist, since the reply uses them.
    delete reply;
    return ok;
}

Figure Bench::baseline(bool upload)
{
    KVPeakMemory memory;
    memory.start();
    QElapsedTimer timer;
    timer.start();
    if (!rawTransfer(upload))
        std::fprintf(stderr, "The raw transfer failed.\n");
    return {timer.nsecsElapsed() / 1e6, memory.growth()};
}

void Bench::print(const char* direction, const Figure& mine, const Figure& raw) const
{
    // With a stored size of 104,857,600 bytes, a growth of 5,242,880 gives 5.00.
    const auto percent = [this](qint64 bytes) { return 100.0 * bytes / m_storedSize; };
    std::printf("%-4s REST client %9.1f ms, peak +%6.1f MB (%5.2f %%)   raw QNetworkAccessManager %9.1f ms, "
                "peak +%6.1f MB (%5.2f %%)   time ratio %.3f\n",
                direction, mine.milliseconds, mine.peakGrowth / 1048576.0, percent(mine.peakGrowth),
                raw.milliseconds, raw.peakGrowth / 1048576.0, percent(raw.peakGrowth),
                mine.milliseconds / raw.milliseconds);
}

void Bench::run()
{
    // The baseline first moves the same bytes, so the server holds them for its raw download.
    const Figure rawUp = baseline(true);
    const Figure up = ours(true);
    const Figure rawDown = baseline(false);
    const Figure down = ours(false);
    // Printed after all four transfers, so console output falls into none of the figures.
    print("up", up, rawUp);
    print("down", down, rawDown);
}
}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Created after the QApplication, because its network manager needs an application object to
    // work.
    Bench bench;
    // Only a failed set-up gives exit code 1; failed transfers show on stderr alone.
    if (!bench.setUp())
        return 1;
    bench.run();
    return 0;
}
