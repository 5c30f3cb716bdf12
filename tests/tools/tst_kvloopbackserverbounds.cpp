// kv-test: long-running (a server driven to each of its limits)
#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "KVCoarseTimerPhase.h"
#include "KVDirectHttpClient.h"
#include "KVLoopbackConnection.h"
#include "KVLoopbackServer.h"
#include "KVLoopbackServerProcess.h"
#include "KVPeakMemory.h"
#include "KVTestMain.h"

// kv-test: bounds-memory

namespace {
// Anna is the account that signs in on the servers here. Bob exists on the program server alone,
// so that a call made as Anna can name an account that is real but not hers.
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("annas-secret");
const QString Bob = QStringLiteral("bob@example.org");
const QString BobPassword = QStringLiteral("bobs-secret");
// The database version the program's server is started with.
const QString ProgramDatabaseVersion = QStringLiteral("7");
// Serves as the size of one filler write, as the amount of unsent data at which feeding pauses,
// and as the read buffer of peers that take no answers.
const int FillerPiece = 64 * 1024;
// Shifted as a 64-bit value, so that multiples such as 4 * GiB do not overflow an int.
const qint64 GiB = 1LL << 30;
// The quick server's time-outs.
const int QuickTimeoutMilliseconds = 1000;

// What a peer of the test's own got on one connection.
struct Exchange
{
    // The raw bytes of the answers, heads and bodies alike, so that a test can count status lines
    // to learn how many answers came. It stays empty for a peer that takes no answers.
    QByteArray reply;
    // Set on a disconnect or a socket error. It stays false when the wait ended while the server
    // still kept the connection.
    bool closed = false;
    // Counts filler handed to the socket, which may run ahead of what the server has read by the
    // socket's and the system's buffers. Body bytes that a test puts into the head itself are not
    // counted.
    qint64 sentBodyBytes = 0;
};

// The same head on each of a number of connections at once, then up to
// bodyBytes of filler on each as fast as the server takes them, none of it held
// beyond one piece, and the bodies in step. Answers are read meanwhile, unless
// the peer takes none, and a body stops at the first byte of its answer. The
// exchanges end when the server has closed each, or nothing moves for 20 s
// before every answer, quietMilliseconds after.
std::vector<Exchange> exchanges(quint16 port, const QByteArray& head, qint64 bodyBytes, int connections,
                                int quietMilliseconds = 1000, bool readsReplies = true)
{
    const int answerMilliseconds = 20000;
    // Sized once and not resized later: the handlers below keep references to the elements.
    std::vector<Exchange> results(connections);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < connections; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        // A peer that takes no answers leaves them in the system's buffers.
        if (!readsReplies)
            sockets.back()->setReadBufferSize(FillerPiece);
        // The connections are made before anything is sent on one of them. If one fails, the
        // results go back with empty replies, and a caller that checks a status line fails there.
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        if (!sockets.back()->waitForConnected(20000))
            return results;
    }
    const QByteArray filler(FillerPiece, 'x');
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Holds once each connection has at least one byte of answer. With readsReplies false the
    // replies stay empty, so such an exchange keeps the 20 s wait and quietMilliseconds has no
    // effect on it.
    const auto answered = [&] {
        return std::all_of(results.begin(), results.end(), [](const Exchange& result) { return !result.reply.isEmpty(); });
    };
    // A body goes on while it is unanswered, its connection stands and filler is left. For a
    // bodyBytes of 0 this is false from the start, and the call just waits for the answer.
    const auto sending = [&](int i) {
        return results[i].reply.isEmpty() && !results[i].closed && results[i].sentBodyBytes < bodyBytes;
    };
    // The body that is furthest behind goes on first.
    const auto feed = [&] {
        // Each call restarts the timer, so it measures stillness and not the length of the
        // exchange: a slow but moving transfer of 1 GiB does not run into it.
        quiet.start(answered() ? quietMilliseconds : answerMilliseconds);
        for (;;) {
            // Picks the connection with the fewest bytes sent, the lowest index on a tie: with
            // 128, 64 and 64 KiB sent, the second one is next.
            int behind = -1;
            for (int i = 0; i < connections; ++i) {
                if (sending(i) && (behind < 0 || results[i].sentBodyBytes < results[behind].sentBodyBytes))
                    behind = i;
            }
            // If the one furthest behind still has a full piece unsent, the others wait too, which
            // keeps the bodies in step. Its next bytesWritten signal calls feed again. Without
            // this stop the loop would pile the whole body up in memory.
            if (behind < 0 || sockets[behind]->bytesToWrite() >= FillerPiece)
                return;
            // The last piece is cut to what is left: a body of 600 KiB goes out as nine pieces of
            // 64 KiB and one of 24 KiB.
            const qint64 piece = qMin<qint64>(FillerPiece, bodyBytes - results[behind].sentBodyBytes);
            sockets[behind]->write(filler.constData(), piece);
            // Counted at the write and not when the bytes leave, because the next round of the
            // loop chooses by this number.
            results[behind].sentBodyBytes += piece;
        }
    };
    for (int i = 0; i < connections; ++i) {
        QTcpSocket* socket = sockets[i].get();
        Exchange& result = results[i];
        // The handler outlives this round of the loop. The pointer is therefore copied, while
        // result is a reference and stays bound to its element of results. A close that is also
        // reported as an error runs the handler twice, which does no harm: the second run finds
        // nothing more to read.
        const auto closed = [&, socket] {
            result.closed = true;
            // An answer can arrive together with the close, so what is still buffered is taken
            // here. A socket that is no longer open has nothing to read.
            if (readsReplies && socket->isOpen())
                result.reply += socket->readAll();
            if (std::all_of(results.begin(), results.end(), [](const Exchange& each) { return each.closed; }))
                loop.quit();
            // The ended connection is out of the choice now, so the bodies of the others can go
            // on. This also restarts the quiet timer.
            feed();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, feed);
        if (readsReplies) {
            QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
                result.reply += socket->readAll();
                feed();
            });
        }
        QObject::connect(socket, &QTcpSocket::disconnected, closed);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, closed);
        // Written after the handlers are connected, so that no signal is missed. The head counts
        // as unsent data too: after a long one the filler waits until less than a piece of it is
        // left.
        socket->write(head);
    }
    // Starts the quiet timer as well, so that the loop below ends even if the server does nothing
    // at all.
    feed();
    loop.exec();
    for (int i = 0; i < connections; ++i) {
        // The sockets outlive the loop and the handlers.
        QObject::disconnect(sockets[i].get(), nullptr, nullptr, nullptr);
        // Takes what arrived between the last handler call and the end of the loop.
        if (readsReplies && sockets[i]->isOpen())
            results[i].reply += sockets[i]->readAll();
        // A connection that is still closing counts as closed, as does one whose end no handler
        // reported.
        results[i].closed = results[i].closed || sockets[i]->state() != QAbstractSocket::ConnectedState;
    }
    return results;
}

// The form for a single connection. With the default bodyBytes the head holds the whole request,
// its body included. When the server keeps the connection open, the call returns quietMilliseconds
// after the last movement that follows the answer, with closed false.
Exchange exchange(quint16 port, const QByteArray& head, qint64 bodyBytes = 0, int quietMilliseconds = 1000)
{
    return exchanges(port, head, bodyBytes, 1, quietMilliseconds).front();
}

// Answers every GET /large with reply and counts the answers; the server
// records no request, so that only the answers it holds take memory.
void answerLargeRequests(KVLoopbackServer& server, const KVLoopbackReply& reply, int* answered)
{
    server.setRecording(false);
    // The reply is copied into the route, so the caller may pass a temporary. The counter is held
    // by pointer and must exist for as long as requests are served.
    server.route("GET", "/large", [reply, answered](const KVLoopbackRequest&) {
        ++*answered;
        return reply;
    });
}

// The Basic scheme splits the decoded text at its first colon, so the email must not contain one;
// the password may.
QByteArray basicCredentials(const QString& email, const QString& password)
{
    return "Basic " + (email + QLatin1Char(':') + password).toLatin1().toBase64();
}

// A complete request, to be passed to exchange() as a head without a body of filler.
// Percent-encoding turns the @ of an email into %40 and keeps an & or = in a password from
// splitting the form. The length is taken after encoding. The tests expect a 302 for a right
// password and a 401 for a wrong one.
QByteArray portalSignIn(const QString& email, const QString& password)
{
    const QByteArray form = "email=" + QUrl::toPercentEncoding(email) + "&password=" + QUrl::toPercentEncoding(password);
    return "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: "
           + QByteArray::number(form.size()) + "\r\n\r\n" + form;
}

// The stored password column of the account, read and written with the sqlite3 tool.
QString sqlite(const QString& database, const QString& statement)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {database, statement});
    // Failure is not reported: if the tool is missing or the statement fails, the result is an
    // empty text, just as after a successful UPDATE. Callers therefore check what they read, and
    // stop the server before they come here.
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Qt also reports what the current user may do, in flags of their own. The mask drops these, so
// that the result can be compared with plain owner, group and other bits.
QFile::Permissions permissionsOf(const QString& path)
{
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther);
}

// Declared ahead because the destructor of KillAtEnd calls it.
bool processEnded(qint64 processId);

// A server the row could not end otherwise.
struct KillAtEnd
{
    qint64 processId = 0;
    ~KillAtEnd()
    {
        // The check for a positive number matters: kill() with 0 would signal the whole process
        // group, the test itself included. SIGKILL cannot be caught, so the server cannot put off
        // its end.
        if (processId > 0 && !processEnded(processId))
            ::kill(static_cast<pid_t>(processId), SIGKILL);
    }
};

// Reads the process state from Linux's /proc. No entry means that the process is gone; a Z means
// that it has ended and its parent has not yet collected it, which counts as ended too.
bool processEnded(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // state is looked for after the last one. In "42 (kv) Z 1" that is at index 6, and the state
    // letter follows at index 8.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}
}

// The loopback server program against peers of the test's own on 127.0.0.1:
// bounded heads, time-outs, refusals on the head, strict framing, bounded
// logs, owner-only data and passwords kept as digests.
class TestKVLoopbackServerBounds : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of their declaration, this one first. A slot ending in
    // _data supplies the rows for the test of the same name and is not a test itself.
    void initTestCase();
    void dataIsForTheOwnerAlone();
    void passwordsAreStoredAsDigests();
    void plainPasswordsOfAnOlderStoreSignInAndLeaveNoCopy();
    void loggedCredentialsAreMasked_data();
    void loggedCredentialsAreMasked();
    void passwordBodiesAreLoggedAsSizes_data();
    void passwordBodiesAreLoggedAsSizes();
    void serverLogIsBounded();
    void oversizedHeadsAreRefused_data();
    void oversizedHeadsAreRefused();
    void trickledHeadEndsAtTheHeadTimeout();
    void stillConnectionEndsAtTheIdleTimeout();
    void idleConnectionsDoNotStopTheServer();
    void refusedHeadsAreAnsweredBeforeTheirBodies_data();
    void refusedHeadsAreAnsweredBeforeTheirBodies();
    void wrongCredentialsGet401FromBothClients_data();
    void wrongCredentialsGet401FromBothClients();
    void bodyBytesAreBoundedAcrossConnections();
    void uncheckedCallsTakeSmallBodies_data();
    void uncheckedCallsTakeSmallBodies();
    void stillRegistrationDoesNotStarveUploads();
    void connectionsHoldNoMoreThanTheirShare_data();
    void connectionsHoldNoMoreThanTheirShare();
    void trickledBodyEndsAtTheIdleTimeout();
    void timeOutsEndNoSoonerThanTheirTime_data();
    void timeOutsEndNoSoonerThanTheirTime();
    void untakenRepliesAreBoundedAcrossConnections();
    void reservationsAreBounded_data();
    void reservationsAreBounded();
    void userIdIsTheCallersOwn_data();
    void userIdIsTheCallersOwn();
    void bodiesAreAdmittedWholeOrNotAtAll();
    void connectionsPastTheLimitAreClosed();
    void untakenRepliesHoldBackFurtherRequests();
    void transferCodingsAreTakenStrictly_data();
    void transferCodingsAreTakenStrictly();
    void fieldLinesAreTakenStrictly_data();
    void fieldLinesAreTakenStrictly();
    void headEndedByBareLineFeedsIsAnswered();
    void portalRequestLogKeepsTheNewest();
    void serverEndsWithItsParent();

private:
    // A server with time-outs of a second, started once.
    bool startQuickServer();
    // A server for the program's calls, with Anna and Bob, started once.
    bool startProgramServer();
    QByteArray programCall(const QByteArray& requestLine, const QString& email, const QString& password,
                           const QByteArray& body = QByteArray());
    QJsonArray log(KVLoopbackServerProcess& server, const QString& path);

    // Runs without special arguments from initTestCase on and is shared by many tests, so its logs
    // hold requests of earlier ones. Tests that count log entries from zero start a server of
    // their own, and the tests that load this one check that it still answers.
    KVLoopbackServerProcess m_server;
    KVLoopbackServerProcess m_quickServer;
    KVLoopbackServerProcess m_programServer;
    // Each server has a database of its own, so an id from one must not be used in a call to
    // another. This one belongs to m_server, the next to m_programServer.
    qint64 m_annaId = 0;
    qint64 m_programAnnaId = 0;
};

void TestKVLoopbackServerBounds::initTestCase()
{
    // If this fails, Qt Test skips the tests that follow, so they may rely on a running m_server
    // with Anna's account.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_annaId = m_server.createAccount(Anna, AnnaPassword, QStringLiteral("registration-anna"));
    QVERIFY(m_annaId > 0);
}

bool TestKVLoopbackServerBounds::startQuickServer()
{
    // A port above 0 marks a server that is already running, so the tests that need the quick
    // server share one process, whichever of them runs first.
    if (m_quickServer.port() > 0)
        return true;
    const QString timeout = QString::number(QuickTimeoutMilliseconds);
    return m_quickServer.start({QStringLiteral("--head-timeout"), timeout, QStringLiteral("--idle-timeout"), timeout});
}

bool TestKVLoopbackServerBounds::startProgramServer()
{
    if (m_programServer.port() > 0)
        return true;
    // programCall() sends the same version in its db_version header, so the two have to change
    // together.
    if (!m_programServer.start({QStringLiteral("--db-version"), ProgramDatabaseVersion}))
        return false;
    m_programAnnaId = m_programServer.createAccount(Anna, AnnaPassword, QStringLiteral("registration-anna"));
    return m_programAnnaId > 0
           && m_programServer.createAccount(Bob, BobPassword, QStringLiteral("registration-bob")) > 0;
}

// A request with the program's headers and the account's credentials.
QByteArray TestKVLoopbackServerBounds::programCall(const QByteArray& requestLine, const QString& email,
                                                   const QString& password, const QByteArray& body)
{
    // Content-Length is sent for an empty body too, as 0, which suits both the GET and the POST
    // calls. The body is appended, so the result is a whole request for exchange().
    return requestLine + "\r\nHost: 127.0.0.1\r\nhardwareID: device-1\r\ndb_version: " + ProgramDatabaseVersion.toLatin1()
           + "\r\nAuthorization: " + basicCredentials(email, password) + "\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QJsonArray TestKVLoopbackServerBounds::log(KVLoopbackServerProcess& server, const QString& path)
{
    // An answer that is not a JSON array becomes an empty array, which the size checks of the
    // callers catch. Entries come in the order of the requests, the newest last.
    return QJsonDocument::fromJson(server.control("GET", path)).array();
}

void TestKVLoopbackServerBounds::dataIsForTheOwnerAlone()
{
    // The server process inherits this umask. With 022, files made without special care would be
    // readable by others; under a strict umask of the person running the tests, the checks below
    // would pass without the server doing anything.
    const mode_t previous = umask(022);
    KVLoopbackServerProcess server;
    // A folder as a lax umask leaves it.
    QFile::setPermissions(server.dataFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const bool started = server.start();
    // Put back before the first check, because a failing QVERIFY leaves the function and the umask
    // applies to the whole test process.
    umask(previous);
    QVERIFY2(started, qPrintable(server.errorText()));
    // Makes the server write to its database before the modes of the database files, the
    // write-ahead log among them, are looked at.
    QVERIFY(server.createAccount(Anna, AnnaPassword, QString()) > 0);
    const QFile::Permissions folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner;
    // The folder was opened to others before the start, so this shows that the server tightens a
    // folder that exists, and not just one it creates.
    QCOMPARE(permissionsOf(server.dataFolder()), folder);
    QCOMPARE(permissionsOf(server.dataFolder() + QStringLiteral("/media")), folder);
    for (const char* name : {"server.sqlite", "server.sqlite-wal", "server.log"})
        QCOMPARE(permissionsOf(server.dataFolder() + QLatin1Char('/') + QLatin1String(name)), file);
}

void TestKVLoopbackServerBounds::passwordsAreStoredAsDigests()
{
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QVERIFY(server.createAccount(Anna, AnnaPassword, QString()) > 0);
    // The server gives up its database before the tool opens it. The restart below then has just
    // the stored digest to check passwords against, so a right and a wrong sign-in show that the
    // digest is enough.
    server.stop();
    const QString stored = sqlite(server.dataFolder() + QStringLiteral("/server.sqlite"),
                                  QStringLiteral("SELECT password FROM accounts"));
    QVERIFY2(stored.startsWith(QStringLiteral("pbkdf2-sha256$")), qPrintable(stored));
    QVERIFY(!stored.contains(AnnaPassword));
    QVERIFY(server.restart());
    QVERIFY(exchange(server.port(), portalSignIn(Anna, AnnaPassword)).reply.startsWith("HTTP/1.1 302 "));
    QVERIFY(exchange(server.port(), portalSignIn(Anna, QStringLiteral("wrong"))).reply.startsWith("HTTP/1.1 401 "));
}

// A store from before kept passwords as typed: its accounts still sign in,
// the passwords become digests, and no file of the store keeps them as typed.
void TestKVLoopbackServerBounds::plainPasswordsOfAnOlderStoreSignInAndLeaveNoCopy()
{
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QVERIFY(server.createAccount(Anna, AnnaPassword, QString()) > 0);
    server.stop();
    const QString database = server.dataFolder() + QStringLiteral("/server.sqlite");
    // No WHERE is needed, as the store has one account. The sqlite() helper reports no failure, so
    // the next line reads the value back before the test relies on it.
    sqlite(database, QStringLiteral("UPDATE accounts SET password = 'typed-long-ago'"));
    QCOMPARE(sqlite(database, QStringLiteral("SELECT password FROM accounts")), QStringLiteral("typed-long-ago"));
    QVERIFY(server.restart());
    QVERIFY(exchange(server.port(), portalSignIn(Anna, QStringLiteral("typed-long-ago"))).reply.startsWith("HTTP/1.1 302 "));
    // Stopped before the raw files are searched and the column is read, so that both show the
    // state the server leaves behind. By then the store has been through a restart and a sign-in.
    server.stop();
    // The files are searched as bytes, not through SQL: SQLite can leave an old value in freed
    // pages or in the write-ahead log, where no query would show it. The search covers the files
    // directly in the data folder, not its subfolders.
    for (const QFileInfo& file : QDir(server.dataFolder()).entryInfoList(QDir::Files)) {
        QFile raw(file.filePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY2(!raw.readAll().contains("typed-long-ago"), qPrintable(file.fileName()));
    }
    QVERIFY(sqlite(database, QStringLiteral("SELECT password FROM accounts")).startsWith(QStringLiteral("pbkdf2-sha256$")));
}

void TestKVLoopbackServerBounds::loggedCredentialsAreMasked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("authorization");
    QTest::addColumn<QString>("cookie");
    const QString sent = QString::fromLatin1(basicCredentials(Anna, AnnaPassword));
    // Masking keeps the scheme and the cookie names and replaces each value, so that a log still
    // tells what kind of credentials came. Both pairs of the cookie are masked, not just the
    // session's.
    QTest::newRow("as tools/run starts it") << QStringList() << "Basic ***" << "KVSSO=***; theme=***";
    QTest::newRow("told to keep them") << QStringList{"--log-credentials"} << sent << "KVSSO=0123abcd; theme=dark";
}

void TestKVLoopbackServerBounds::loggedCredentialsAreMasked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, authorization);
    QFETCH(QString, cookie);
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(arguments), qPrintable(server.errorText()));
    // Ends with the blank line that closes a head, so each request below is its first two lines
    // followed by this.
    const QByteArray credentials = "Authorization: " + basicCredentials(Anna, AnnaPassword)
                                   + "\r\nCookie: KVSSO=0123abcd; theme=dark\r\n\r\n";
    // Any status will do here. What counts is that the request was answered and has therefore
    // reached the log.
    QVERIFY(exchange(server.port(), "GET /User/UserID?username=x HTTP/1.1\r\nHost: 127.0.0.1\r\n" + credentials)
                .reply.startsWith("HTTP/1.1 "));
    QVERIFY(exchange(server.port(), "GET /portal/home HTTP/1.1\r\nHost: 127.0.0.1\r\n" + credentials)
                .reply.startsWith("HTTP/1.1 "));
    // The first request belongs in the program's log and the second in the portal's. A size of 1
    // in each shows that they are kept apart, and that the control calls reading the logs add
    // nothing to them.
    for (const QString& path : {QStringLiteral("/control/requests"), QStringLiteral("/control/portal-requests")}) {
        const QJsonArray entries = log(server, path);
        QCOMPARE(entries.size(), 1);
        const QJsonObject headers = entries.first().toObject().value(QStringLiteral("headers")).toObject();
        QCOMPARE(headers.value(QStringLiteral("authorization")).toString(), authorization);
        QCOMPARE(headers.value(QStringLiteral("cookie")).toString(), cookie);
    }
}

void TestKVLoopbackServerBounds::passwordBodiesAreLoggedAsSizes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("kept");
    QTest::newRow("as tools/run starts it") << QStringList() << false;
    // Logging bodies whole lifts the limit on their size, not the masking: a password body still
    // appears as a size.
    QTest::newRow("with whole bodies") << QStringList{"--log-whole-bodies"} << false;
    QTest::newRow("told to keep credentials") << QStringList{"--log-credentials"} << true;
}

// A registration and a password change: their bodies are the passwords.
void TestKVLoopbackServerBounds::passwordBodiesAreLoggedAsSizes()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, kept);
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(arguments << QStringLiteral("--db-version") << QStringLiteral("7")),
             qPrintable(server.errorText()));
    const qint64 annaId = server.createAccount(Anna, AnnaPassword, QString());
    QVERIFY(annaId > 0);
    // The version repeats the number that the server was started with above.
    const QByteArray programHeaders = "Host: 127.0.0.1\r\nhardwareID: device-1\r\ndb_version: 7\r\n";
    const QByteArray registration = R"({"user":{"username":"neu@example.org","password":"Neu-Geheim-1"}})";
    const QByteArray newPassword = "Neu-Geheim-2";
    // A registration carries no Authorization header, as the account does not exist yet. The
    // server has to recognise the body as a password by the route.
    QVERIFY(exchange(server.port(), "POST /User/ HTTP/1.1\r\n" + programHeaders + "Content-Length: "
                                        + QByteArray::number(registration.size()) + "\r\n\r\n" + registration)
                .reply.startsWith("HTTP/1.1 201 "));
    QVERIFY(exchange(server.port(), "PUT /User/" + QByteArray::number(annaId) + "/Password HTTP/1.1\r\n" + programHeaders
                                        + "Authorization: " + basicCredentials(Anna, AnnaPassword)
                                        + "\r\nContent-Length: " + QByteArray::number(newPassword.size()) + "\r\n\r\n"
                                        + newPassword)
                .reply.startsWith("HTTP/1.1 200 "));
    const QJsonArray entries = log(server, QStringLiteral("/control/requests"));
    QCOMPARE(entries.size(), 2);
    // In the order in which the two requests were sent, which is the order of the log's entries.
    const QByteArray sent[] = {registration, newPassword};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        // A kept body is logged as Base64 under its own name, a withheld one as a number under the
        // name with "Size" added: bodySize is 12 for the new password. The default of -1 makes a
        // missing field fail, since no size equals it.
        for (const QString& name : {QStringLiteral("body"), QStringLiteral("decryptedBody")}) {
            if (kept)
                QCOMPARE(QByteArray::fromBase64(entry.value(name).toString().toLatin1()), sent[i]);
            else
                QCOMPARE(entry.value(name + QStringLiteral("Size")).toInt(-1), sent[i].size());
        }
    }
    // The log is also searched as one text, in Base64 and in plain form, so that a password in
    // some field not looked at above is found as well.
    const QByteArray whole = server.control("GET", QStringLiteral("/control/requests"));
    const bool anyKept = whole.contains(registration.toBase64()) || whole.contains(newPassword.toBase64())
                         || whole.contains("Neu-Geheim");
    QCOMPARE(anyKept, kept);
}

// Long paths of unknown calls, sent fast: each line keeps the path's start,
// and the log moves aside at its bound.
void TestKVLoopbackServerBounds::serverLogIsBounded()
{
    const int maxLogBytes = 64 * 1024;
    KVLoopbackServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--max-log-bytes"), QString::number(maxLogBytes)}),
             qPrintable(server.errorText()));
    const int requests = 300;
    QByteArray pipelined;
    for (int i = 0; i < requests; ++i) {
        // A path of 60 KiB keeps each head under the 64 KiB bound, so it is answered and logged
        // instead of refused. Logged whole, 300 of them would take over 17 MiB against a bound of
        // 64 KiB. The last request asks for the close that ends the exchange.
        pipelined += "GET /" + QByteArray(60 * 1024, 'p') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     + (i == requests - 1 ? "Connection: close\r\n\r\n" : "\r\n");
    }
    // The exchange ends when the server closes, not at a pause between answers on a busy machine.
    const Exchange result = exchange(server.port(), pipelined, 0, 20000);
    QVERIFY(result.closed);
    QCOMPARE(result.reply.count("HTTP/1.1 404 "), requests);
    int lines = 0;
    // The current log and the one moved aside each have to respect the bound, so together they
    // hold at most 128 KiB.
    for (const char* name : {"server.log", "server.log.1"}) {
        QFile file(server.dataFolder() + QLatin1Char('/') + QLatin1String(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        QVERIFY2(file.size() <= maxLogBytes, QByteArray::number(file.size()).constData());
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            QVERIFY2(line.size() < 1024, line.left(200).constData());
            // A shortened line ends its path with a note of how much was left out. Counting these
            // notes counts the requests that are still in the logs.
            lines += line.contains("more bytes]") ? 1 : 0;
        }
    }
    // The newest lines: what went before is gone.
    QVERIFY(lines > 0 && lines < requests);
}

void TestKVLoopbackServerBounds::oversizedHeadsAreRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("fillerBytes");
    const QByteArray chunked = "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray manyLines = "GET /portal/ HTTP/1.1\r\n";
    // The chunked body is complete before the trailers begin, so this row reaches the line bound
    // after the body and not in the head.
    QByteArray manyTrailers = chunked + "5\r\nhello\r\n0\r\n";
    // Running up to and including the bound gives one line more than is allowed.
    for (int i = 0; i <= KVLoopbackConnection::MaxHeadLines; ++i) {
        manyLines += "X-Line-" + QByteArray::number(i) + ": x\r\n";
        manyTrailers += "X-Trailer-" + QByteArray::number(i) + ": x\r\n";
    }
    // The value alone is as long as a whole head may be, so the field name and the request line
    // take it past the bound.
    QTest::newRow("one header line past 64 KB")
        << "GET /portal/ HTTP/1.1\r\nX-Long: " + QByteArray(KVLoopbackConnection::MaxHeadBytes, 'y') + "\r\n\r\n"
        << qint64(0);
    QTest::newRow("201 header lines") << manyLines + "\r\n" << qint64(0);
    // The filler has no line end and simply continues the header's value. The server has to refuse
    // while the line is still growing; a check made at the end of the line would not be reached
    // within 1 GiB.
    QTest::newRow("a head of 1 GiB that never ends, sent fast") << QByteArray("GET /portal/ HTTP/1.1\r\nX-Endless: ")
                                                                << GiB;
    QTest::newRow("a chunk size line past 64 KB, sent fast") << chunked + "5;extension=" << GiB;
    QTest::newRow("201 trailer lines") << manyTrailers + "\r\n" << qint64(0);
}

void TestKVLoopbackServerBounds::oversizedHeadsAreRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, fillerBytes);
    const Exchange result = exchange(m_server.port(), head, fillerBytes);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 431 "), result.reply.left(200).constData());
    QVERIFY(result.closed);
    // Where there is filler, the answer has to come before it is used up. The rows without filler
    // have nothing to compare, hence the second condition.
    QVERIFY(result.sentBodyBytes < fillerBytes || fillerBytes == 0);
    // The program is served meanwhile and after.
    QVERIFY(exchange(m_server.port(), portalSignIn(Anna, AnnaPassword)).reply.startsWith("HTTP/1.1 302 "));
}

// A byte every 100 ms: progress does not restart the head's time-out.
void TestKVLoopbackServerBounds::trickledHeadEndsAtTheHeadTimeout()
{
    QVERIFY2(startQuickServer(), qPrintable(m_quickServer.errorText()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_quickServer.port());
    QVERIFY(socket.waitForConnected(20000));
    // At one byte per 100 ms this head would take more than 40 s, against a time-out of one
    // second. The server should end it after roughly ten bytes.
    const QByteArray head = "GET /portal/ HTTP/1.1\r\nX-Slow: " + QByteArray(400, 'z') + "\r\n\r\n";
    int sent = 0;
    QByteArray reply;
    while (sent < head.size() && socket.state() == QAbstractSocket::ConnectedState && reply.isEmpty()) {
        socket.write(head.mid(sent++, 1));
        // Paces the loop and at the same time notices an answer as soon as it arrives.
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    // The result is not checked, as it is also false for a connection that has already ended. The
    // state compared at the end decides.
    socket.waitForDisconnected(20000);
    reply += socket.readAll();
    QVERIFY2(reply.startsWith("HTTP/1.1 408 "), reply.constData());
    // Shows that the server ended the head, and that it did not simply run to its end.
    QVERIFY(sent < head.size());
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

void TestKVLoopbackServerBounds::stillConnectionEndsAtTheIdleTimeout()
{
    QVERIFY2(startQuickServer(), qPrintable(m_quickServer.errorText()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_quickServer.port());
    QVERIFY(socket.waitForConnected(20000));
    // The request is complete and the connection is kept, so afterwards neither a head nor a body
    // is under way and the idle time-out is what applies.
    socket.write("GET /portal/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(socket.waitForReadyRead(20000));
    QVERIFY(socket.readAll().startsWith("HTTP/1.1 200 "));
    // Ten time-outs: the server ends the kept connection within them.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
            || socket.waitForDisconnected(10 * QuickTimeoutMilliseconds));
}

// Under a small open-file limit, more idle connections than it allows: the
// server accepts no more than it can hold, ends them at the head time-out
// and then serves the program. A connection that came with the idle ones may
// be closed unanswered, as past the limit: the program tries again, as a
// client does.
void TestKVLoopbackServerBounds::idleConnectionsDoNotStopTheServer()
{
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t own = limit.rlim_cur;
    // Just the soft limit is lowered, which a process may raise again later. The server process
    // inherits it at its start, and 64 is below the 80 connections made further down.
    limit.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
    KVLoopbackServerProcess server;
    const bool started = server.start({QStringLiteral("--head-timeout"), QString::number(QuickTimeoutMilliseconds)});
    // Restored before the start is checked, since a failing check leaves the function. The test
    // needs its own descriptors for 80 sockets and more.
    limit.rlim_cur = own;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
    QVERIFY2(started, qPrintable(server.errorText()));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        // Not waited for: the event loop inside exchange() carries these connects on. The sockets
        // send nothing and stay open until the test ends, so the server itself has to get rid of
        // them.
        idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    Exchange result;
    // A connection closed unanswered leaves the reply empty and leads to the next attempt. A
    // connection that is merely waiting gets up to 20 s, far longer than the head time-out of a
    // second that frees the idle ones.
    for (int attempt = 0; attempt < 5 && result.reply.isEmpty(); ++attempt)
        result = exchange(server.port(), "GET /updates/feed.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY2(result.reply.startsWith("HTTP/1.1 200 "), result.reply.constData());
}

void TestKVLoopbackServerBounds::refusedHeadsAreAnsweredBeforeTheirBodies_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("status");
    const QByteArray gibibyte = "Content-Length: " + QByteArray::number(GiB) + "\r\n";
    const QByteArray mediaRoute = "PUT /User/" + QByteArray::number(1) + "/Media/1/data HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    QTest::newRow("media upload without credentials") << mediaRoute + gibibyte + "\r\n" << QByteArray("401");
    QTest::newRow("media upload with a wrong password")
        << mediaRoute + "Authorization: " + basicCredentials(Anna, QStringLiteral("wrong")) + "\r\n" + gibibyte + "\r\n"
        << QByteArray("401");
    // The chunk size is hexadecimal: 40000000 is 1 GiB, the same amount as in the rows with a
    // length.
    QTest::newRow("chunked media upload without credentials")
        << mediaRoute + "Transfer-Encoding: chunked\r\n\r\n40000000\r\n" << QByteArray("401");
    QTest::newRow("unknown route") << "PUT /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n" + gibibyte + "\r\n"
                                   << QByteArray("404");
    QTest::newRow("control call with a wrong token")
        << "PUT /control/media/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Control-Token: wrong\r\n" + gibibyte + "\r\n"
        << QByteArray("403");
}

// Three such bodies one after the other: each is answered at its head, and the
// server keeps none of them.
void TestKVLoopbackServerBounds::refusedHeadsAreAnsweredBeforeTheirBodies()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, status);
    // Started once before the three bodies, so that memory kept from one to the next adds up. They
    // announce 3 GiB together, and the server may grow by less than 128 MiB.
    KVPeakMemory serverMemory(m_server.processId());
    serverMemory.start();
    for (int i = 0; i < 3; ++i) {
        const Exchange result = exchange(m_server.port(), head, GiB);
        QVERIFY2(result.reply.startsWith("HTTP/1.1 " + status + ' '), result.reply.left(200).constData());
        // The filler stops at the first byte of the answer. A server that read the whole body
        // before refusing it would bring this up to the full GiB.
        QVERIFY(result.sentBodyBytes < GiB);
    }
    QVERIFY2(serverMemory.growth() < 128 * 1024 * 1024, QByteArray::number(serverMemory.growth()).constData());
    QVERIFY(exchange(m_server.port(), portalSignIn(Anna, AnnaPassword)).reply.startsWith("HTTP/1.1 302 "));
}

void TestKVLoopbackServerBounds::wrongCredentialsGet401FromBothClients_data()
{
    QTest::addColumn<bool>("direct");
    QTest::newRow("direct client") << true;
    QTest::newRow("access manager") << false;
}

// 256 MiB from a sparse file: both clients send it whole and read the answer.
void TestKVLoopbackServerBounds::wrongCredentialsGet401FromBothClients()
{
    QFETCH(bool, direct);
    // Declared before the manager and the client because the upload reads from it: the device must
    // exist until the reply has finished.
    QTemporaryFile body;
    QVERIFY(body.open());
    QVERIFY(body.resize(256 * 1024 * 1024));
    QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("User/%1/Media/1/data").arg(m_annaId)));
    request.setRawHeader("Authorization", basicCredentials(Anna, QStringLiteral("wrong")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    KVPeakMemory serverMemory(m_server.processId());
    serverMemory.start();
    QNetworkAccessManager manager;
    KVDirectHttpClient client(&manager);
    QNetworkReply* reply = direct ? client.send("PUT", request, &body) : manager.put(request, &body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after a minute if no answer comes, so that the next check fails instead of the
    // test hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A reply that had finished already would not emit the signal again, and the loop would then
    // run until the minute is over.
    if (!reply->isFinished())
        loop.exec();
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    // Both clients have to report the refusal as an authentication error. A server that cut the
    // connection in the middle of the upload would show up here as a network error instead.
    QVERIFY2(reply->error() == QNetworkReply::AuthenticationRequiredError, qPrintable(reply->errorString()));
    delete reply;
    // Half the size of the body, so a server that collected it before refusing would go past this.
    QVERIFY2(serverMemory.growth() < 128 * 1024 * 1024, QByteArray::number(serverMemory.growth()).constData());
}

// What the connections hold together is bounded: past it a body gets a 503.
void TestKVLoopbackServerBounds::bodyBytesAreBoundedAcrossConnections()
{
    // This server is an object in the test's own process, so the test can take from its budget and
    // look at it directly. The limits are set before the start.
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    limits.maxBufferedBodyBytes = 1024 * 1024;
    server.setLimits(limits);
    server.route("POST", "/upload", KVLoopbackReply::status(200));
    QVERIFY(server.start());
    const QByteArray head =
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(600 * 1024) + "\r\n\r\n";
    // As if another connection held 600 KiB of its body.
    QVERIFY(server.reserveBodyBytes(600 * 1024));
    Exchange result = exchange(server.serverPort(), head, 600 * 1024);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 503 "), result.reply.constData());
    QVERIFY(result.closed);
    // Gives back exactly what the test reserved above. The same request now fits and is answered.
    server.releaseBodyBytes(600 * 1024);
    result = exchange(server.serverPort(), head, 600 * 1024);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 200 "), result.reply.constData());
    // The whole budget can be reserved again only if the answered request has returned its 600 KiB
    // in full.
    QVERIFY(server.reserveBodyBytes(1024 * 1024));
}

// Three bodies that do not fit together: the first is admitted whole and
// arrives, the others are refused on their heads, not halfway.
void TestKVLoopbackServerBounds::bodiesAreAdmittedWholeOrNotAtAll()
{
    // One body of 12 MiB fits into the budget of 16 MiB, two would need 24 MiB.
    const qint64 bodyBytes = 12 * 1024 * 1024;
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    limits.maxBufferedBodyBytes = 16 * 1024 * 1024;
    server.setLimits(limits);
    server.setRecording(false);
    qint64 arrived = 0;
    server.route("PUT", "/upload", [&arrived](const KVLoopbackRequest& request) {
        arrived += request.body.size();
        return KVLoopbackReply::status(200);
    });
    QVERIFY(server.start());
    const QByteArray head =
        "PUT /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n";
    // The bodies advance in step, which is the hard case: if room were taken as bytes arrive, the
    // three would fill the budget at about 5 MiB each and none could finish.
    const std::vector<Exchange> results = exchanges(server.serverPort(), head, bodyBytes, 3);
    int admitted = 0;
    for (const Exchange& result : results) {
        if (result.reply.startsWith("HTTP/1.1 200 ")) {
            ++admitted;
            QCOMPARE(result.sentBodyBytes, bodyBytes);
            continue;
        }
        QVERIFY2(result.reply.startsWith("HTTP/1.1 503 "), result.reply.left(200).constData());
        // Under 3 MiB of the 12 MiB went out, which means that the refusal came on the head. The
        // allowance covers filler that was already in buffers.
        QVERIFY2(result.sentBodyBytes < bodyBytes / 4, QByteArray::number(result.sentBodyBytes).constData());
    }
    QCOMPARE(admitted, 1);
    QCOMPARE(arrived, bodyBytes);
}

void TestKVLoopbackServerBounds::uncheckedCallsTakeSmallBodies_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("fillerBytes");
    const QByteArray gibibyte = "Content-Length: " + QByteArray::number(GiB) + "\r\n\r\n";
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("a registration announcing 1 GiB") << "POST /User/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + gibibyte << GiB;
    QTest::newRow("a portal sign-in announcing 1 GiB")
        << "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + gibibyte << GiB;
    QTest::newRow("a chunked registration of 1 GiB")
        << "POST /User/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "40000000\r\n" << GiB;
    // Two chunks of 0x8000 bytes make exactly 64 KiB, and the third announces one byte more. No
    // single chunk is large, so the server has to add them up to find the body too long.
    QTest::newRow("a chunked registration past 64 KiB in small chunks")
        << "POST /User/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + QByteArray("8000\r\n") + QByteArray(0x8000, 'c')
               + "\r\n8000\r\n" + QByteArray(0x8000, 'c') + "\r\n1\r\n"
        << qint64(64 * 1024);
}

// A caller without credentials or token holds no more than a small body:
// a program's upload beside it is admitted.
void TestKVLoopbackServerBounds::uncheckedCallsTakeSmallBodies()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, fillerBytes);
    QVERIFY2(startProgramServer(), qPrintable(m_programServer.errorText()));
    const Exchange result = exchange(m_programServer.port(), head, fillerBytes);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 413 "), result.reply.left(200).constData());
    QVERIFY(result.closed);
    QVERIFY(result.sentBodyBytes < GiB);
    // The upload carries the smallest list there is, so what is tested is whether it gets in
    // beside the refused call.
    const Exchange upload = exchange(m_programServer.port(),
                                     programCall("POST /User/" + QByteArray::number(m_programAnnaId) + "/Category HTTP/1.1",
                                                 Anna, AnnaPassword, "[]"));
    QVERIFY2(upload.reply.startsWith("HTTP/1.1 200 "), upload.reply.left(200).constData());
}

// A registration that announces 1 GiB, sends a byte and waits: a program's
// upload beside it is admitted, not refused for the body budget.
void TestKVLoopbackServerBounds::stillRegistrationDoesNotStarveUploads()
{
    QVERIFY2(startProgramServer(), qPrintable(m_programServer.errorText()));
    QTcpSocket registration;
    registration.connectToHost(QHostAddress::LocalHost, m_programServer.port());
    QVERIFY(registration.waitForConnected(20000));
    // The single byte leaves the body far from complete, and nothing more follows.
    registration.write("POST /User/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(GiB)
                       + "\r\n\r\n{");
    registration.waitForReadyRead(20000);
    // Kept for the last check. The registration's socket stays in scope meanwhile, so the test
    // does not close that connection before the upload has been answered.
    const QByteArray refusal = registration.readAll();
    // The leading spaces are valid JSON and take the body past the 64 KiB that callers without
    // credentials get, so it also shows that a caller with credentials may send more.
    const Exchange upload = exchange(
        m_programServer.port(),
        programCall("POST /User/" + QByteArray::number(m_programAnnaId) + "/Category HTTP/1.1", Anna, AnnaPassword,
                    QByteArray(100 * 1024, ' ') + "[]"));
    QVERIFY2(upload.reply.startsWith("HTTP/1.1 200 "), upload.reply.left(200).constData());
    QVERIFY2(refusal.startsWith("HTTP/1.1 413 "), refusal.left(200).constData());
}

void TestKVLoopbackServerBounds::connectionsHoldNoMoreThanTheirShare_data()
{
    QTest::addColumn<QByteArray>("framing");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("a length past the share") << "Content-Length: " + QByteArray::number(600 * 1024) + "\r\n\r\n"
                                             << qint64(600 * 1024) << QByteArray("413");
    // In hexadecimal, 96000 is 614400 bytes, the same 600 KiB as in the row above.
    QTest::newRow("a chunk past the share") << QByteArray("Transfer-Encoding: chunked\r\n\r\n96000\r\n")
                                            << qint64(600 * 1024) << QByteArray("413");
    QTest::newRow("a length within the share") << "Content-Length: " + QByteArray::number(400 * 1024) + "\r\n\r\n"
                                               << qint64(400 * 1024) << QByteArray("200");
}

// One connection takes no more than its share of what all may hold.
void TestKVLoopbackServerBounds::connectionsHoldNoMoreThanTheirShare()
{
    QFETCH(QByteArray, framing);
    QFETCH(qint64, bodyBytes);
    QFETCH(QByteArray, status);
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    // The share is half of the total. A body of 600 KiB would fit the total but not the share, so
    // its refusal is a 413 for the body and not a 503 for a full server.
    limits.maxBufferedBodyBytes = 1024 * 1024;
    limits.maxConnectionBodyBytes = 512 * 1024;
    server.setLimits(limits);
    server.route("POST", "/upload", KVLoopbackReply::status(200));
    QVERIFY(server.start());
    const Exchange result = exchange(server.serverPort(), "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing, bodyBytes);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 " + status + ' '), result.reply.left(200).constData());
    // What it held is given back.
    QVERIFY(server.reserveBodyBytes(limits.maxBufferedBodyBytes));
}

// A byte every 100 ms restarts no time-out: the body ends with a 408 at the
// first idle time-out that brought less than the least rate.
void TestKVLoopbackServerBounds::trickledBodyEndsAtTheIdleTimeout()
{
    QVERIFY2(startQuickServer(), qPrintable(m_quickServer.errorText()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_quickServer.port());
    QVERIFY(socket.waitForConnected(20000));
    // The token is valid and the length is allowed, so the server accepts the head and waits for
    // the body. Otherwise an early refusal would end the connection, and no time-out would be
    // seen.
    socket.write("POST /control/news HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Control-Token: " + m_quickServer.token().toLatin1()
                 + "\r\nContent-Length: 1048576\r\n\r\n");
    // Twenty time-outs at most.
    const int maxBytes = 20 * QuickTimeoutMilliseconds / 100;
    int sent = 0;
    QByteArray reply;
    while (sent < maxBytes && socket.state() == QAbstractSocket::ConnectedState && reply.isEmpty()) {
        socket.write("[", 1);
        ++sent;
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    socket.waitForDisconnected(20000);
    reply += socket.readAll();
    QVERIFY2(reply.startsWith("HTTP/1.1 408 "), reply.constData());
    // The answer came before the test had used up its bytes, so the server ended the body while it
    // was still making progress.
    QVERIFY(sent < maxBytes);
}

void TestKVLoopbackServerBounds::timeOutsEndNoSoonerThanTheirTime_data()
{
    QTest::addColumn<bool>("sendsHead");
    QTest::newRow("a new connection without a head, at the head time-out") << false;
    QTest::newRow("a body that brings nothing, at the idle time-out") << true;
}

// Begun where a coarse timer of a second would end 50 ms early: the server
// ends the connection once the time has passed, with a 408 for the body.
void TestKVLoopbackServerBounds::timeOutsEndNoSoonerThanTheirTime()
{
    QFETCH(bool, sendsHead);
    QVERIFY2(startQuickServer(), qPrintable(m_quickServer.errorText()));
    QTcpSocket socket;
    KVCoarseTimerPhase::waitForEarlyEnds();
    // Started after the wait for the timer phase and before the connect, so the time measured
    // includes connecting. It can be longer than the server's own, which makes a result under a
    // second a sure sign of an early end.
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(QHostAddress::LocalHost, m_quickServer.port());
    QVERIFY(socket.waitForConnected(20000));
    if (sendsHead)
        socket.write("POST /control/news HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Control-Token: "
                     + m_quickServer.token().toLatin1() + "\r\nContent-Length: 100\r\n\r\n");
    QByteArray reply;
    // The wait returns false once the server has closed the connection, which ends the loop right
    // after the event being timed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(20000))
        reply += socket.readAll();
    const qint64 took = clock.elapsed();
    reply += socket.readAll();
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(took >= QuickTimeoutMilliseconds, qPrintable(QString::number(took)));
    // A connection that never sent a request gets no answer at its end, while an accepted head
    // whose body stays out is owed one.
    if (sendsHead)
        QVERIFY2(reply.startsWith("HTTP/1.1 408 "), reply.constData());
    else
        QVERIFY2(reply.isEmpty(), reply.constData());
}

// Connections that ask for large answers and take none: the server holds no
// more of them than its bound, and answers a client that reads.
void TestKVLoopbackServerBounds::untakenRepliesAreBoundedAcrossConnections()
{
    // Two answers of 16 MiB fit into this bound, while the eight connections ask for 128 MiB.
    const qint64 maxHeld = 32 * 1024 * 1024;
    const int replyBytes = 16 * 1024 * 1024;
    const int connections = 8;
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    limits.maxHeldReplyBytes = maxHeld;
    server.setLimits(limits);
    int answered = 0;
    answerLargeRequests(server, KVLoopbackReply::ok(QByteArray(replyBytes, 'l')), &answered);
    server.route("GET", "/small", KVLoopbackReply::ok("small"));
    QVERIFY(server.start());
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < connections; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        // The socket stops reading once its buffer is full. The rest of the answer then stays with
        // the system and, beyond what that takes, with the server.
        sockets.back()->setReadBufferSize(FillerPiece);
        sockets.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        // May be written before the connection stands; the socket sends it once it does.
        sockets.back()->write("GET /large HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, connections, 20000);
    // Connections are children of the server, so counting them tells how many it still keeps.
    const auto held = [&server] { return server.findChildren<KVLoopbackConnection*>().size(); };
    // Each request was answered, and yet some connections are gone: the server ends connections to
    // get back under its bound.
    QTRY_VERIFY_WITH_TIMEOUT(held() < connections, 20000);
    QVERIFY2(server.heldReplyBytes() <= maxHeld, QByteArray::number(server.heldReplyBytes()).constData());
    const Exchange small = exchange(server.serverPort(), "GET /small HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY2(small.reply.startsWith("HTTP/1.1 200 "), small.reply.left(200).constData());
    QVERIFY(server.heldReplyBytes() <= maxHeld);
}

void TestKVLoopbackServerBounds::reservationsAreBounded_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("status");
    // Still fits a 32-bit int, so the number is understood and then refused for its size, not for
    // failing to parse.
    const QByteArray huge = "2000000000";
    for (const char* type : {"Category", "Lesson", "FileCard", "FileCard/Userdata", "FileCard/Userdata/Note", "Media"})
        QTest::newRow(QByteArray(type) + ", two thousand million") << QByteArray(type) << huge << QByteArray("400");
    QTest::newRow("Lesson, one past the bound") << QByteArray("Lesson") << QByteArray("1000001") << QByteArray("400");
    QTest::newRow("Lesson, as many as a sync asks") << QByteArray("Lesson") << QByteArray("3") << QByteArray("201");
}

// Each on a server of its own: a server busy with one would answer no further row.
void TestKVLoopbackServerBounds::reservationsAreBounded()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, status);
    KVLoopbackServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--db-version"), ProgramDatabaseVersion}), qPrintable(server.errorText()));
    const qint64 annaId = server.createAccount(Anna, AnnaPassword, QString());
    QVERIFY(annaId > 0);
    const Exchange result = exchange(
        server.port(),
        programCall("POST /User/" + QByteArray::number(annaId) + '/' + type + "/create?number=" + number + " HTTP/1.1",
                    Anna, AnnaPassword));
    QVERIFY2(result.reply.startsWith("HTTP/1.1 " + status + ' '), result.reply.left(200).constData());
    if (status == "201") {
        // The body begins four bytes after the start of the blank line that ends the head. It is
        // an array with one entry for each reservation.
        const QByteArray body = result.reply.mid(result.reply.indexOf("\r\n\r\n") + 4);
        QCOMPARE(QJsonDocument::fromJson(body).array().size(), number.toInt());
    }
    // Shows that the call, refused or granted, has not left the server busy.
    QVERIFY(exchange(server.port(), portalSignIn(Anna, AnnaPassword)).reply.startsWith("HTTP/1.1 302 "));
}

void TestKVLoopbackServerBounds::userIdIsTheCallersOwn_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("own");
    QTest::newRow("the caller's own name") << Anna << true;
    QTest::newRow("another account's name") << Bob << false;
    QTest::newRow("a name of no account") << QStringLiteral("nobody@example.org") << false;
}

// Another name is refused alike, whether it is an account or not.
void TestKVLoopbackServerBounds::userIdIsTheCallersOwn()
{
    QFETCH(QString, username);
    QFETCH(bool, own);
    QVERIFY2(startProgramServer(), qPrintable(m_programServer.errorText()));
    const Exchange result = exchange(
        m_programServer.port(),
        programCall("GET /User/UserID?username=" + QUrl::toPercentEncoding(username) + " HTTP/1.1", Anna, AnnaPassword));
    const QByteArray body = result.reply.mid(result.reply.indexOf("\r\n\r\n") + 4);
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (own) {
        QVERIFY2(result.reply.startsWith("HTTP/1.1 200 "), result.reply.left(200).constData());
        // A missing field would give 0, which cannot pass, because startProgramServer() accepts an
        // id above 0 only.
        QCOMPARE(reply.value(QStringLiteral("userID")).toVariant().toLongLong(), m_programAnnaId);
        return;
    }
    QVERIFY2(result.reply.startsWith("HTTP/1.1 404 "), result.reply.left(200).constData());
    QCOMPARE(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
             QStringLiteral("USER_NAME_NOT_FOUND"));
    QVERIFY(!reply.contains(QStringLiteral("userID")));
}

// Fast connects past the limit: the server holds no more connections than it may.
void TestKVLoopbackServerBounds::connectionsPastTheLimitAreClosed()
{
    const int maxConnections = 5;
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    limits.maxConnections = maxConnections;
    server.setLimits(limits);
    QVERIFY(server.start());
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 60; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    // Counts the connection objects the server keeps, not the test's sockets: those may look
    // connected while the system still queues them or before the close has been noticed.
    const auto held = [&server] { return server.findChildren<KVLoopbackConnection*>().size(); };
    QTRY_COMPARE_WITH_TIMEOUT(held(), maxConnections, 20000);
    int most = 0;
    // Reaching five once does not show that the number stays there. It is looked at for another
    // second, 50 ms apart, and the highest count is kept.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(50);
        most = qMax(most, held());
    }
    QCOMPARE(most, maxConnections);
}

// A client that pipelines requests and takes no answers, then asks to close
// and sends on: the server reads no further than a bound of answers it holds,
// and ends the connection once nothing moves.
void TestKVLoopbackServerBounds::untakenRepliesHoldBackFurtherRequests()
{
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    limits.idleTimeoutMilliseconds = QuickTimeoutMilliseconds;
    server.setLimits(limits);
    int answered = 0;
    answerLargeRequests(server, KVLoopbackReply::ok(QByteArray(64 * 1024, 'r')), &answered);
    QVERIFY(server.start());
    // The answers come to over 62 MiB, more than the system's buffers and a bounded server should
    // take in from a peer that reads nothing.
    const int requests = 1000;
    QByteArray pipelined;
    for (int i = 0; i < requests; ++i)
        pipelined += "GET /large HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    pipelined += "GET /large HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // Sent after the request that asks to close. A server that went on reading and discarding
    // would take it in without end; the check below allows less than 256 MiB.
    const qint64 fillerBytes = 4 * GiB;
    // The peer reads no answers, so exchanges() waits up to 20 s of stillness. The server's idle
    // time-out of one second comes well before that, so a close seen here is the server's doing.
    const Exchange result = exchanges(server.serverPort(), pipelined, fillerBytes, 1, 1000, false).front();
    QVERIFY2(answered < requests / 2, QByteArray::number(answered).constData());
    QVERIFY2(result.sentBodyBytes < 256 * 1024 * 1024, QByteArray::number(result.sentBodyBytes).constData());
    QVERIFY(result.closed);
}

void TestKVLoopbackServerBounds::transferCodingsAreTakenStrictly_data()
{
    QTest::addColumn<QByteArray>("framing");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("closed");
    // Fifteen bytes in all: one chunk of five, then the last chunk and an empty trailer.
    const QByteArray chunks = "5\r\nhello\r\n0\r\n\r\n";
    // A coding the server does not know, with chunked last, is well formed but not supported: 501.
    // When chunked is not the last coding, as two rows further on, the end of the body cannot be
    // told, and the answer is 400.
    QTest::newRow("gzip, then chunked") << QByteArray("Transfer-Encoding: gzip, chunked\r\n") << chunks
                                        << QByteArray("501") << true;
    QTest::newRow("gzip and chunked on two lines")
        << QByteArray("Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n") << chunks << QByteArray("501")
        << true;
    QTest::newRow("chunked, then gzip") << QByteArray("Transfer-Encoding: chunked, gzip\r\n") << chunks
                                        << QByteArray("400") << true;
    QTest::newRow("identity alone") << QByteArray("Transfer-Encoding: identity\r\n") << chunks << QByteArray("400")
                                    << true;
    // Names of codings are compared without regard to case. A 401 in this table means that the
    // framing was accepted and the body reached the sign-in.
    QTest::newRow("Chunked in capitals") << QByteArray("Transfer-Encoding: CHUNKED\r\n") << chunks << QByteArray("401")
                                         << false;
    QTest::newRow("two differing lengths") << QByteArray("Content-Length: 5\r\nContent-Length: 15\r\n")
                                           << QByteArray("hello") << QByteArray("400") << true;
    QTest::newRow("two equal lengths") << QByteArray("Content-Length: 5\r\nContent-Length: 5\r\n") << QByteArray("hello")
                                       << QByteArray("401") << false;
    // The chunked coding overrides the length. Were the 50 believed, the server would wait for 35
    // more bytes after the 15 of the chunks. The request is answered, but the connection is not
    // kept.
    QTest::newRow("a length beside chunked") << QByteArray("Content-Length: 50\r\nTransfer-Encoding: chunked\r\n")
                                             << chunks << QByteArray("401") << true;
}

// The route reads its body: a failed sign-in answers 401.
void TestKVLoopbackServerBounds::transferCodingsAreTakenStrictly()
{
    QFETCH(QByteArray, framing);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, status);
    QFETCH(bool, closed);
    const Exchange result =
        exchange(m_server.port(), "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + "\r\n" + body);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 " + status + ' '), result.reply.left(200).constData());
    // One answer: no part of the body was taken for a request of its own.
    QCOMPARE(result.reply.count("HTTP/1.1 "), 1);
    QCOMPARE(result.closed, closed);
}

void TestKVLoopbackServerBounds::fieldLinesAreTakenStrictly_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("status");
    const QByteArray host = "Host: 127.0.0.1\r\n";
    const QByteArray login = "POST /portal/login HTTP/1.1\r\n" + host;
    const QByteArray page = "GET /portal/ HTTP/1.1\r\n" + host;
    QTest::newRow("a space before the colon of Transfer-Encoding")
        << login + "Transfer-Encoding : chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" << QByteArray("400");
    QTest::newRow("a space before the colon of Content-Length") << login + "Content-Length : 5\r\n\r\nhello"
                                                                << QByteArray("400");
    // The NUL is added as an array of its own, as it would end a string literal on conversion.
    QTest::newRow("a NUL in a name") << page + "X-Na" + QByteArray(1, '\0') + "me: value\r\n\r\n" << QByteArray("400");
    QTest::newRow("a NUL in a value") << page + "X-Value: a" + QByteArray(1, '\0') + "b\r\n\r\n" << QByteArray("400");
    QTest::newRow("a bare carriage return in a value") << page + "X-Value: a\rb\r\n\r\n" << QByteArray("400");
    QTest::newRow("a line without a colon") << page + "No colon here\r\n\r\n" << QByteArray("400");
    QTest::newRow("a folded continuation line") << page + "X-Folded: first\r\n second\r\n\r\n" << QByteArray("400");
    QTest::newRow("an empty name") << page + ": value\r\n\r\n" << QByteArray("400");
    QTest::newRow("a method that is no token") << "G(ET /portal/ HTTP/1.1\r\n" + host + "\r\n" << QByteArray("400");
    QTest::newRow("an escape in the target") << "GET /portal/\x1b[2J HTTP/1.1\r\n" + host + "\r\n" << QByteArray("400");
    QTest::newRow("a bare carriage return in the target") << "GET /portal/\rx HTTP/1.1\r\n" + host + "\r\n"
                                                          << QByteArray("400");
    QTest::newRow("no Host") << QByteArray("GET /portal/ HTTP/1.1\r\n\r\n") << QByteArray("400");
    QTest::newRow("two Host lines") << page + "Host: example.org\r\n\r\n" << QByteArray("400");
    // Host became mandatory with HTTP/1.1, so this head is accepted. A 1.0 connection ends after
    // its answer, so the check for a close holds for this row too.
    QTest::newRow("HTTP/1.0 without Host") << QByteArray("GET /portal/ HTTP/1.0\r\n\r\n") << QByteArray("200");
    QTest::newRow("a version of another protocol") << "GET /portal/ FOO/9.9\r\n" + host + "\r\n" << QByteArray("400");
    QTest::newRow("a version with a letter after it") << "GET /portal/ HTTP/1.1x\r\n" + host + "\r\n"
                                                      << QByteArray("400");
    // Well formed, but a major version that this server does not speak: 505. The malformed
    // versions in the rows above get a 400.
    QTest::newRow("HTTP/2.0 in a request line") << "GET /portal/ HTTP/2.0\r\n" + host + "\r\n" << QByteArray("505");
    QTest::newRow("a space before the request line") << " GET /portal/ HTTP/1.1\r\n" + host + "\r\n"
                                                     << QByteArray("400");
    QTest::newRow("a space after the version") << "GET /portal/ HTTP/1.1 \r\n" + host + "\r\n" << QByteArray("400");
    QTest::newRow("two spaces after the method") << "GET  /portal/ HTTP/1.1\r\n" + host + "\r\n" << QByteArray("400");
    QTest::newRow("a list of hosts") << QByteArray("GET /portal/ HTTP/1.1\r\nHost: a, b\r\n\r\n") << QByteArray("400");
    QTest::newRow("a host with a path") << QByteArray("GET /portal/ HTTP/1.1\r\nHost: a/b\r\n\r\n") << QByteArray("400");
}

// RFC 9112, 5.1, 5.2 and 3.2: a server refuses such heads, and ends the connection.
void TestKVLoopbackServerBounds::fieldLinesAreTakenStrictly()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, status);
    const Exchange result = exchange(m_server.port(), head);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 " + status + ' '), result.reply.left(200).constData());
    QCOMPARE(result.reply.count("HTTP/1.1 "), 1);
    QVERIFY(result.closed);
}

void TestKVLoopbackServerBounds::headEndedByBareLineFeedsIsAnswered()
{
    // Line feeds alone are accepted as line ends. The connection stays open, so the head was taken
    // as a normal one and not as an error that ends it.
    const Exchange bare = exchange(m_server.port(), "GET /portal/?first HTTP/1.1\nHost: 127.0.0.1\n\n");
    QVERIFY2(bare.reply.startsWith("HTTP/1.1 200 "), bare.reply.constData());
    QVERIFY(!bare.closed);
}

void TestKVLoopbackServerBounds::portalRequestLogKeepsTheNewest()
{
    // Goes in ahead of the 1100 requests below. With 1000 entries kept, it has to be among those
    // that fall out.
    QVERIFY(exchange(m_server.port(), "GET /portal/?first HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").reply.startsWith("HTTP/1.1 200 "));
    QNetworkAccessManager manager;
    int finished = 0;
    const int requests = 1100;
    // The manager spreads the requests over several connections, so they may reach the server in
    // another order than this. The checks below therefore do not look at the sequence numbers.
    for (int i = 0; i < requests; ++i) {
        QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("portal/?sequence=%1").arg(i)));
        request.setRawHeader("X-Padding", QByteArray(1024, 'p'));
        QNetworkReply* reply = manager.get(request);
        connect(reply, &QNetworkReply::finished, reply, [&finished, reply] {
            ++finished;
            reply->deleteLater();
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished, requests, 60000);
    const QJsonArray entries = log(m_server, QStringLiteral("/control/portal-requests"));
    QCOMPARE(entries.size(), 1000);
    QVERIFY(!entries.first().toObject().value(QStringLiteral("target")).toString().endsWith(QLatin1String("?first")));
    // The newest entry is one of the padded requests, and its header is logged at full length.
    QCOMPARE(entries.last().toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("x-padding")).toString().size(),
             1024);
}

// The parent is killed, which leaves it no time to stop the server.
void TestKVLoopbackServerBounds::serverEndsWithItsParent()
{
    QTemporaryDir data;
    QProcess parent;
    // After -c and the script, bash takes the next arguments as $0 and $1: the program and its
    // data folder. The server's output is thrown away so that the first line read is its process
    // number, and the wait keeps bash alive as its parent.
    parent.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" --data \"$1\" --port 0 >/dev/null & echo $!; wait"),
                  KVLoopbackServerProcess::programPath(), data.path()});
    QVERIFY(parent.waitForReadyRead(20000));
    // Text that is not a number gives 0, which the next check refuses before the guard takes it
    // over.
    const qint64 serverId = parent.readLine().trimmed().toLongLong();
    QVERIFY(serverId > 0);
    // Killing bash does not by itself end its child. If a check below fails, the guard removes the
    // server.
    const KillAtEnd guard{serverId};
    // Gives the server time to start and to fail. If it is still running after this, its later end
    // can be put down to the death of its parent.
    QTest::qWait(500);
    QVERIFY(!processEnded(serverId));
    ::kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    parent.waitForFinished(20000);
    // The server notices the loss of its parent by itself, so its end is waited for and not
    // expected at once. An ended process that nobody has collected yet counts as well.
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(serverId), 10000);
}

KV_TEST_MAIN(TestKVLoopbackServerBounds)
#include "tst_kvloopbackserverbounds.moc"
