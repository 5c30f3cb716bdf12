#include <cstdio>
#include <functional>
#include <memory>

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include "KVDirectHttpClient.h"
#include "KVLoopbackServer.h"
#include "KVTestCertificateAuthority.h"
#include "KVTestMain.h"

namespace {
// The next request's answer must come well within it, however loaded the machine.
const int TransferTimeoutMilliseconds = 5000;
const int GuardMilliseconds = 30000;
// The server's end of a kept connection, soon after its answer.
const int ShortIdleMilliseconds = 1500;

QNetworkRequest requestFor(const KVLoopbackServer& server, const QString& path)
{
    QNetworkRequest request(server.url(path));
    request.setTransferTimeout(TransferTimeoutMilliseconds);
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    return request;
}

// A modal dialog's loop, as a message opened where a reply has finished
// runs it; it ends when `done` holds or the guard time is over.
bool runNestedLoopUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &done] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(GuardMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Inside the first reply's end: the next request goes out on the connection
// that reply kept, and its answer is read while the loop runs.
bool answerOnTheKeptConnection(KVDirectHttpClient& client, KVLoopbackServer& server)
{
    QNetworkReply* next = client.send("GET", requestFor(server, QStringLiteral("/next")), QByteArray());
    if (!runNestedLoopUntil([next] { return next->isFinished(); })) {
        std::fprintf(stderr, "the next request did not end\n");
        return false;
    }
    const QByteArray body = next->readAll();
    if (next->error() != QNetworkReply::NoError || body != "next") {
        std::fprintf(stderr, "the next request ended with %d (%s) and the body \"%s\"\n", next->error(),
                     qPrintable(next->errorString()), body.constData());
        return false;
    }
    return true;
}

// Inside the first reply's end: the server closes the connection the reply
// kept, and the client lets it go, while the loop runs.
bool keptConnectionClosedByTheServer(KVDirectHttpClient& client)
{
    const QPointer<QAbstractSocket> kept = client.findChild<QAbstractSocket*>();
    if (!kept) {
        std::fprintf(stderr, "no connection was kept\n");
        return false;
    }
    if (!runNestedLoopUntil([&kept] { return kept.isNull(); })) {
        std::fprintf(stderr, "the client still holds the connection the server closed\n");
        return false;
    }
    return true;
}

bool startServer(KVLoopbackServer& server, const KVTestCertificateAuthority* authority)
{
    if (!authority)
        return server.start();
    authority->trust();
    return server.startTls(authority->serverCertificate(), authority->serverKey());
}

// The child: one request whose end runs the scenario named by its third
// argument, over TLS when the fourth is "tls"; 0 when the scenario held and
// nothing crashed.
int runInsideAFinishedReply(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QByteArray scenario = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    std::unique_ptr<KVTestCertificateAuthority> authority;
    if (argc > 3 && QByteArray(argv[3]) == "tls") {
        authority = std::make_unique<KVTestCertificateAuthority>();
        if (!authority->isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(authority->errorText()));
            return 2;
        }
    }
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    if (scenario == "closed")
        limits.idleTimeoutMilliseconds = ShortIdleMilliseconds;
    server.setLimits(limits);
    server.setRecording(false);
    server.route("GET", "/first", KVLoopbackReply::ok("first"));
    server.route("GET", "/next", KVLoopbackReply::ok("next"));
    if (!startServer(server, authority.get()))
        return 2;
    QNetworkAccessManager manager;
    KVDirectHttpClient client(&manager);
    QNetworkReply* first = client.send("GET", requestFor(server, QStringLiteral("/first")), QByteArray());
    bool held = false;
    QObject::connect(first, &QNetworkReply::finished, &application, [&] {
        if (first->error() != QNetworkReply::NoError) {
            std::fprintf(stderr, "the first request ended with %s\n", qPrintable(first->errorString()));
        } else {
            held = scenario == "closed" ? keptConnectionClosedByTheServer(client)
                                        : answerOnTheKeptConnection(client, server);
        }
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    });
    QTimer::singleShot(2 * GuardMilliseconds, &application, &QCoreApplication::quit);
    application.exec();
    return held ? 0 : 1;
}
}

class TestKVKeptConnection : public QObject
{
    Q_OBJECT

private slots:
    void handOverInsideAFinishedReply_data();
    void handOverInsideAFinishedReply();
};

void TestKVKeptConnection::handOverInsideAFinishedReply_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("transport");
    QTest::newRow("the next answer on the kept connection is read")
        << QStringLiteral("answer") << QStringLiteral("plain");
    QTest::newRow("the next answer on the kept TLS connection is read")
        << QStringLiteral("answer") << QStringLiteral("tls");
    QTest::newRow("the kept connection closed by the server") << QStringLiteral("closed") << QStringLiteral("plain");
    QTest::newRow("the kept TLS connection closed by the server")
        << QStringLiteral("closed") << QStringLiteral("tls");
}

// A handler of a finished reply may run a modal loop (a failed sync's
// message): the connection that reply kept serves on or goes inside it,
// and the process lives on once the loop ends.
void TestKVKeptConnection::handOverInsideAFinishedReply()
{
    QFETCH(QString, scenario);
    QFETCH(QString, transport);
    QProcess child;
    // Freed memory is filled, by the C library or by the address sanitizer,
    // which does not see into Qt: a socket used after its deletion ends the
    // child every time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    const QString sanitizerOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":")
                           + QStringLiteral("max_free_fill_size=1048576:free_fill_byte=165"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), scenario, transport});
    QVERIFY(child.waitForFinished(3 * GuardMilliseconds));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

KV_TEST_MAIN_WITH_CHILD(TestKVKeptConnection, runInsideAFinishedReply)
#include "tst_kvkeptconnection.moc"
