// Requests over a kept connection to the loopback server program, over HTTP
// and over HTTPS, the median time of each. Through the service accessors: a
// 1 KB and a 100 KB POST (category update) beside a GET of a reply of the
// same size (the category list holding that category), and a 1 KB and a
// 100 KB PUT (media data) beside the GET of that medium. A GET carries no
// body, so it waits for nothing but the server. Then a 1 MB PUT through the
// accessor beside a raw socket with the low-delay option writing the same
// request, head and body at once, to the same route. Then a POST whose
// reply is 40 MB, read whole, through the direct client beside the access
// manager, against a server on a thread of its own. Prints each, its
// baseline and the ratio.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include "KVBenchRawHttpConnection.h"
#include "KVDirectHttpClient.h"
#include "KVLoopbackServer.h"
#include "KVLoopbackServerProcess.h"
#include "KVServerUrlProvider.h"
#include "KVTestAccount.h"
#include "KVTestCertificateAuthority.h"
#include "KVTestEnvironment.h"
#include "KVTestRestClient.h"

namespace {
// The server account and the local sign-in in setUp() take these same three values, so both sides
// know the same user.
const QString Email = QStringLiteral("bench@loopback.test");
const QString Password = QStringLiteral("bench-password");
const QString RegistrationId = QStringLiteral("bench-registration");
// Each side gets repetitions / Rounds samples in a round, by integer division: 200 repetitions
// give 40 a round, 5 give one. A remainder is dropped and a count below Rounds gives no samples,
// so pass multiples of Rounds.
const int Rounds = 5;
// 41,943,040 bytes. Both the server's reply body and the check in readLargeReply() use it.
const int LargeReplySize = 40 * 1024 * 1024;

using Step = std::function<bool()>;

// Sorts its own copy, so the caller's samples keep their order. An even count yields the upper of
// the two middle values: with 200 samples that is index 100, the 101st smallest. No samples yield
// 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One category of the given size, under its cloud id.
QByteArray categoryBody(qint64 cloudId, int size)
{
    // The @ is a one-byte placeholder in an otherwise complete body, so the frame's length tells
    // how much filler is needed.
    const QByteArray frame = QJsonDocument(QJsonArray{QJsonObject{
                                               {QStringLiteral("category"),
                                                QJsonObject{{QStringLiteral("cloudID"), cloudId},
                                                            {QStringLiteral("title"), QStringLiteral("@")}}}}})
                                 .toJson(QJsonDocument::Compact);
    QByteArray body = frame;
    // The added 1 makes up for the @ that goes away: a frame of 40 bytes and a size of 1024 give
    // 985 fillers, and 39 + 985 is 1024 again. A size below the frame's still gets one filler, so
    // the body then keeps the frame's length.
    body.replace("@", QByteArray(qMax(1, size - frame.size() + 1), 'x'));
    return body;
}

// Alternating rounds, so that neither side gets the quieter machine.
void compareSteps(const char* scheme, const char* label, int repetitions, const Step& ours, const Step& baseline,
                  const char* oursName, const char* baselineName)
{
    std::vector<double> oursTimes;
    std::vector<double> baselineTimes;
    int failures = 0;
    // One untimed call of each side keeps what only a first request costs, such as opening a
    // connection, out of the samples. The results of these two calls are not counted as failures.
    ours();
    baseline();
    for (int round = 0; round < Rounds; ++round) {
        for (const auto& side : {std::make_pair(&ours, &oursTimes), std::make_pair(&baseline, &baselineTimes)}) {
            for (int i = 0; i < repetitions / Rounds; ++i) {
                QElapsedTimer timer;
                timer.start();
                // A failed request is counted, but its time is kept as well, so the median of a
                // line marked with failures may include them.
                failures += (*side.first)() ? 0 : 1;
                side.second->push_back(timer.nsecsElapsed() / 1e6);
            }
        }
    }
    const double oursMedian = median(oursTimes);
    const double baselineMedian = median(baselineTimes);
    // Above 1 the first side is the slower one: 3 ms against 2 ms prints a ratio of 1.50.
    std::printf("%-5s %-7s %-16s %8.3f ms   %-22s %8.3f ms   ratio %6.2f%s\n", scheme, label, oursName, oursMedian,
                baselineName, baselineMedian, oursMedian / baselineMedian,
                failures ? "   (some requests failed)" : "");
    // Shows each line once it is measured, even when stdout goes to a pipe or file and is
    // buffered.
    std::fflush(stdout);
}

// What the steps of one scheme share. setUp() has to return true before run() is called, since it
// fills in the ids, the route and the headers and opens the raw connection the steps work with.
class Bench
{
public:
    bool setUp(KVLoopbackServerProcess& server, const char* scheme);
    void run();

private:
    void compare(const char* label, int repetitions, const Step& ours, const Step& baseline, const char* oursName,
                 const char* baselineName);
    bool post(int size);
    bool getCategories();
    bool put(const QByteArray& data);
    bool getMedium();
    bool rawPut(const QByteArray& data);
    QByteArray rawRequest(const QByteArray& data) const;

    const char* m_scheme = "";
    KVLoopbackServerProcess* m_pServer = nullptr;
    KVTestRestClient m_client;
    qint64 m_categoryId = 0;
    qint64 m_mediaId = 0;
    QUrl m_mediaRoute;
    QList<QPair<QByteArray, QByteArray>> m_mediaHeaders;
    KVBenchRawHttpConnection m_raw;
};

bool Bench::setUp(KVLoopbackServerProcess& server, const char* scheme)
{
    m_scheme = scheme;
    m_pServer = &server;
    // The order matters: the sign-in needs the user id the server returns, the seeded objects
    // belong to that account, and the base URL has to be set before put() sends the first request.
    const qint64 userId = server.createAccount(Email, Password, RegistrationId);
    KVTestAccount::signIn(Email, Password, RegistrationId, QString::number(userId));
    KVServerUrlProvider::instance()->setBaseUrl(server.baseUrl());
    m_categoryId = server.seedObject(Email, QStringLiteral("Category"));
    m_mediaId = server.seedObject(Email, QStringLiteral("Media"),
                                  QJsonObject{{QStringLiteral("media"),
                                               QJsonObject{{QStringLiteral("type"), QStringLiteral("ATTACHMENT")}}}});
    // The headers of the program's own request, replayed by the reference.
    server.clearRequests();
    if (!put("first"))
        return false;
    // The log was emptied just before put(), so its last entry is that PUT and not a request from
    // earlier in the set-up.
    const QJsonObject logged = server.requests().last().toObject();
    // The target's leading slash is dropped before the two are joined, so the base URL has to end
    // in one.
    m_mediaRoute = QUrl(server.baseUrl() + logged.value(QStringLiteral("target")).toString().mid(1));
    const QJsonObject headers = logged.value(QStringLiteral("headers")).toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header) {
        // The logged length belongs to the five bytes of "first" and would be wrong for the 1 MB
        // body sent later. The comparison is case-sensitive, so it relies on the log giving header
        // names in lower case.
        if (header.key() != QLatin1String("content-length") && header.key() != QLatin1String("connection"))
            m_mediaHeaders.append({header.key().toLatin1(), header.value().toString().toUtf8()});
    }
    return m_raw.open(m_mediaRoute);
}

// Replaces the seeded category's title, which sets the size getCategories() reads back. Like the
// other accessor steps, it clears the client first and counts as successful only if the call
// returns true and a completion has arrived.
bool Bench::post(int size)
{
    m_client.clear();
    return m_client.sendUserRequest(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateCategoryList,
                                    categoryBody(m_categoryId, size))
           && !m_client.completions.isEmpty();
}

bool Bench::getCategories()
{
    m_client.clear();
    return m_client.sendUserRequest(KVConnection::KVRequestMethodGet,
                                    KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified)
           && !m_client.completions.isEmpty();
}

bool Bench::put(const QByteArray& data)
{
    m_client.clear();
    return m_client.sendUserRequest(KVConnection::KVRequestMethodPut,
                                    KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted, data,
                                    {{QStringLiteral("mediaID"), QString::number(m_mediaId)}})
           && !m_client.completions.isEmpty();
}

// Fetches the medium that put() writes, so the reply has the size of the last data put there.
bool Bench::getMedium()
{
    m_client.clear();
    return m_client.sendUserRequest(KVConnection::KVRequestMethodGet,
                                    KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet, QByteArray(),
                                    {{QStringLiteral("mediaID"), QString::number(m_mediaId)}})
           && !m_client.completions.isEmpty();
}

QByteArray Bench::rawRequest(const QByteArray& data) const
{
    return KVBenchRawHttpConnection::requestText("PUT", m_mediaRoute, m_mediaHeaders, data);
}

// The request text is built inside the timed step, so the baseline pays for assembling head and
// body as well as for sending them.
bool Bench::rawPut(const QByteArray& data)
{
    return m_raw.send(rawRequest(data));
}

void Bench::compare(const char* label, int repetitions, const Step& ours, const Step& baseline,
                    const char* oursName, const char* baselineName)
{
    compareSteps(m_scheme, label, repetitions, ours, baseline, oursName, baselineName);
}

void Bench::run()
{
    // The calls of post() and put() ahead of each comparison store an object of the right size,
    // and the timed ones write that size again, so each GET reads as much as its counterpart
    // sends.
    for (const int size : {1024, 100 * 1024}) {
        const char* label = size == 1024 ? "1 KB" : "100 KB";
        post(size);
        compare(label, 200, [this, size] { return post(size); }, [this] { return getCategories(); }, "POST",
                "GET of the same size");
        const QByteArray data(size, 'd');
        put(data);
        compare(label, 200, [this, data] { return put(data); }, [this] { return getMedium(); }, "PUT",
                "GET of the same size");
    }
    const QByteArray megabyte(1024 * 1024, 'm');
    // 40 repetitions make 8 a round for each side. Both steps write to the same medium, the raw
    // one with the headers taken over in setUp().
    compare("1 MB", 40, [this, megabyte] { return put(megabyte); }, [this, megabyte] { return rawPut(megabyte); },
            "PUT", "raw low-delay socket");
}

// A POST answered with a large body, read whole once it finished.
bool readLargeReply(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Limits the wait to 60 seconds. The timer is bound to the loop, so it cannot fire into a loop
    // that is already gone when the reply finishes earlier.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A reply that had already finished would not emit the signal again, and the loop would then
    // run until the timeout.
    if (!reply->isFinished())
        loop.exec();
    // After a timeout the error may still be NoError; the size check is what turns a partly
    // received body into a failure.
    const bool whole = reply->error() == QNetworkReply::NoError && reply->readAll().size() == LargeReplySize;
    reply->deleteLater();
    return whole;
}

bool compareLargeReply()
{
    QThread serverThread;
    // Has no parent, because moveToThread() refuses an object that has one. Recording and route
    // are set before the move, while no other thread uses the server.
    auto* server = new KVLoopbackServer;
    server->setRecording(false);
    server->route("POST", "/large", KVLoopbackReply::ok(QByteArray(LargeReplySize, 'l')));
    server->moveToThread(&serverThread);
    serverThread.start();
    bool started = false;
    // start() runs in the server's own thread. The blocking call waits for it, which makes the
    // reference to the local variable valid and its value ready for the test below; it needs the
    // thread's event loop to be running already.
    QMetaObject::invokeMethod(server, [server, &started] { started = server->start(); }, Qt::BlockingQueuedConnection);
    if (started) {
        // Manager and client live in this block, so they are gone before the server is deleted.
        // The client is declared second and is therefore destroyed before the manager it was
        // given.
        QNetworkAccessManager manager;
        KVDirectHttpClient client(&manager);
        QNetworkRequest request(server->url(QStringLiteral("/large")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // Five repetitions are one a round; with the untimed call that makes six replies of 40 MB
        // for each side.
        compareSteps(
            "HTTP", "40 MB", 5, [&] { return readLargeReply(client.send("POST", request, QByteArray("{}"))); },
            [&] { return readLargeReply(manager.post(request, QByteArray("{}"))); }, "reply read", "access manager");
    }
    // The server is deleted in the thread it lives in, while that thread still handles events.
    // Only then may the thread quit, and it has to be waited for, as destroying a running QThread
    // aborts the program.
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    // Tells only whether the server started; failed reads show in the printed line instead.
    return started;
}
}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    // The interceptor's debug line per request is not part of the figures' output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    KVTestAccount::installFixedMachine();

    // The baselines send the logged requests' headers again, credentials and all.
    const QStringList serverArguments{QStringLiteral("--log-credentials")};
    KVLoopbackServerProcess plain;
    if (!plain.start(serverArguments)) {
        std::fprintf(stderr, "The loopback server did not start: %s\n", qPrintable(plain.errorText()));
        return 1;
    }
    // Declared before the TLS server, so it outlives the process that was given its certificate
    // and key paths.
    KVTestCertificateAuthority authority;
    if (!authority.isValid()) {
        std::fprintf(stderr, "No test certificate authority: %s\n", qPrintable(authority.errorText()));
        return 1;
    }
    KVLoopbackServerProcess secure;
    secure.useTls(authority.serverCertificatePath(), authority.serverKeyPath(), authority.caCertificate());
    if (!secure.start(serverArguments)) {
        std::fprintf(stderr, "The TLS loopback server did not start: %s\n", qPrintable(secure.errorText()));
        return 1;
    }
    // Has to come before the loop, whose HTTPS set-up sends requests to a server with a
    // certificate from this authority.
    authority.trust();
    for (const auto& scheme : {std::make_pair(&plain, "HTTP"), std::make_pair(&secure, "HTTPS")}) {
        // A new Bench for each scheme, as ids, route, headers and raw connection belong to one
        // server. Requests that fail later, in run(), are reported in the output and leave the
        // exit status at 0.
        Bench bench;
        if (!bench.setUp(*scheme.first, scheme.second)) {
            std::fprintf(stderr, "The %s set-up failed.\n", scheme.second);
            return 1;
        }
        bench.run();
    }
    if (!compareLargeReply()) {
        std::fprintf(stderr, "The server of the large reply did not start.\n");
        return 1;
    }
    return 0;
}
