/*
 * Runs the server program as a child process and steers it over HTTP. start launches it and blocks
 * until two lines of output have given the port and the token. The control calls need both:
 * baseUrl contains the port, and control sends the token as a header. The other control methods
 * wrap control, packing their arguments as JSON and reducing the answer to a success flag, an id
 * or an array. Calls block the test but keep its event loop running.
 */
#include "KVLoopbackServerProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {
// Failsafes only, so that a broken server ends the test instead of the suite.
const int StartMilliseconds = 20000;
const int CallMilliseconds = 20000;
}

KVLoopbackServerProcess::KVLoopbackServerProcess()
{
    // Keeps error output apart from the standard output, whose first two lines are read as port
    // and token.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

KVLoopbackServerProcess::~KVLoopbackServerProcess()
{
    stop();
}

// Beside the tests, or in the program folder beside the benchmarks' folder.
QString KVLoopbackServerProcess::programPath()
{
    const QString besides = QCoreApplication::applicationDirPath() + QStringLiteral("/kvloopbackserver");
    return QFileInfo::exists(besides) ? besides
                                      : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kvloopbackserver");
}

// Must come before start, which passes the paths to the program. The certificate path also decides
// whether baseUrl says http or https.
void KVLoopbackServerProcess::useTls(const QString& certificatePath, const QString& keyPath,
                                     const QSslCertificate& authority)
{
    m_certificatePath = certificatePath;
    m_keyPath = keyPath;
    m_authority = authority;
}

// Passes port 0 at first, which leaves the choice to the server, and later the port that was read
// from it. The arguments are kept so that restart can pass them again. After a false result,
// errorText tells what the process reported.
bool KVLoopbackServerProcess::start(const QStringList& extraArguments)
{
    m_extraArguments = extraArguments;
    // The server ends with the test, however the test ends.
    QStringList arguments = QStringList{QStringLiteral("--data"), m_folder.path(), QStringLiteral("--port"),
                                        QString::number(m_port), QStringLiteral("--parent"),
                                        QString::number(QCoreApplication::applicationPid())}
                            + extraArguments;
    if (!m_certificatePath.isEmpty())
        arguments << QStringLiteral("--certificate") << m_certificatePath << QStringLiteral("--key") << m_keyPath;
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(StartMilliseconds)) {
        m_errorText = m_process.errorString();
        return false;
    }
    return readStartLines();
}

bool KVLoopbackServerProcess::readStartLines()
{
    QByteArray output;
    // Output may arrive in pieces: "50123\nab" has one line end, so the loop reads on until the
    // token's line is complete. The time limit holds for each wait, not for the whole loop.
    while (output.count('\n') < 2) {
        if (!m_process.waitForReadyRead(StartMilliseconds)) {
            m_errorText = QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        output += m_process.readAllStandardOutput();
    }
    const QList<QByteArray> lines = output.split('\n');
    // Text that is not a number becomes port 0, which the check at the end turns into a failure.
    m_port = static_cast<quint16>(lines.at(0).trimmed().toUInt());
    m_token = QString::fromLatin1(lines.at(1).trimmed());
    return m_port > 0 && !m_token.isEmpty();
}

bool KVLoopbackServerProcess::restart()
{
    stop();
    // The same port, so that the program's base URL stays valid.
    return start(m_extraArguments);
}

void KVLoopbackServerProcess::stop()
{
    // Makes a second stop harmless, as when the destructor runs after an explicit one.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the process to end first and kills it if it has not done so within the time limit.
    // Waiting for the end matters to restart, which needs the port free again.
    m_process.terminate();
    if (!m_process.waitForFinished(StartMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(StartMilliseconds);
    }
}

QString KVLoopbackServerProcess::errorText() const
{
    return m_errorText;
}

quint16 KVLoopbackServerProcess::port() const
{
    return m_port;
}

QString KVLoopbackServerProcess::token() const
{
    return m_token;
}

QString KVLoopbackServerProcess::dataFolder() const
{
    return m_folder.path();
}

qint64 KVLoopbackServerProcess::processId() const
{
    return m_process.processId();
}

QString KVLoopbackServerProcess::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(m_certificatePath.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(m_port);
}

QByteArray KVLoopbackServerProcess::control(const QByteArray& method, const QString& path, const QByteArray& body,
                                            int* status)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseUrl() + path.mid(1)));
    request.setRawHeader("X-Control-Token", m_token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!m_authority.isNull()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The authority is added to the default ones and applies to this request alone, not to the
        // process.
        tls.setCaCertificates(tls.caCertificates() << m_authority);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the server does not answer in time, the loop ends anyway. The status is then 0 if no
    // response head has arrived, and the callers that check for 200 report failure.
    QTimer::singleShot(CallMilliseconds, &loop, &QEventLoop::quit);
    // A reply that is already finished would not emit its signal again, and the loop would run
    // until the time limit.
    if (!reply->isFinished())
        loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // Deleted while the local manager, its parent, still exists.
    delete reply;
    return answer;
}

qint64 KVLoopbackServerProcess::createAccount(const QString& email, const QString& password,
                                              const QString& registrationId)
{
    const QJsonObject account{{QStringLiteral("email"), email},
                              {QStringLiteral("password"), password},
                              {QStringLiteral("registrationId"), registrationId}};
    const QByteArray answer =
        control("POST", QStringLiteral("/control/accounts"), QJsonDocument(account).toJson(QJsonDocument::Compact));
    // Going through QVariant accepts the id as a JSON number or as a string of digits. An answer
    // that is not JSON or has no such member gives 0.
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("userID")).toVariant().toLongLong();
}

bool KVLoopbackServerProcess::setAccountState(const QString& email, bool locked, bool deactivated)
{
    int status = 0;
    const QJsonObject state{{QStringLiteral("email"), email},
                            {QStringLiteral("locked"), locked},
                            {QStringLiteral("deactivated"), deactivated}};
    control("POST", QStringLiteral("/control/accounts/state"), QJsonDocument(state).toJson(QJsonDocument::Compact),
            &status);
    // The status starts at 0, so a call that got no response counts as failed.
    return status == 200;
}

bool KVLoopbackServerProcess::setMaintenance(bool on)
{
    int status = 0;
    control("POST", QStringLiteral("/control/maintenance"),
            QJsonDocument(QJsonObject{{QStringLiteral("on"), on}}).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool KVLoopbackServerProcess::confirmLegalDocuments(const QString& email, int version)
{
    int status = 0;
    control("POST", QStringLiteral("/control/legal"),
            QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("confirmedVersion"), version}})
                .toJson(QJsonDocument::Compact),
            &status);
    return status == 200;
}

bool KVLoopbackServerProcess::setNews(const QJsonArray& news)
{
    int status = 0;
    // The array itself is the request body, without an object around it.
    control("POST", QStringLiteral("/control/news"), QJsonDocument(news).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool KVLoopbackServerProcess::injectFault(const QJsonObject& fault)
{
    int status = 0;
    control("POST", QStringLiteral("/control/fault"), QJsonDocument(fault).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool KVLoopbackServerProcess::clearFaults()
{
    int status = 0;
    control("DELETE", QStringLiteral("/control/fault"), QByteArray(), &status);
    return status == 200;
}

qint64 KVLoopbackServerProcess::seedObject(const QString& email, const QString& type, const QJsonObject& object)
{
    QJsonObject seed{{QStringLiteral("email"), email}, {QStringLiteral("type"), type}};
    // An empty object is left out of the request instead of being sent as an empty member.
    if (!object.isEmpty())
        seed.insert(QStringLiteral("object"), object);
    const QByteArray answer =
        control("POST", QStringLiteral("/control/objects"), QJsonDocument(seed).toJson(QJsonDocument::Compact));
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("cloudID")).toVariant().toLongLong();
}

QJsonArray KVLoopbackServerProcess::objects(const QString& email, const QString& type)
{
    // Encoding keeps characters such as "+" or "&" from changing the query. Both values go into
    // one arg() call because an encoded "+" is "%2B", and a second, chained arg() would take its
    // "%2" for a place marker.
    const QString path = QStringLiteral("/control/objects?email=%1&type=%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(email)),
                                  QString::fromLatin1(QUrl::toPercentEncoding(type)));
    // An answer that is not a JSON array gives an empty array, so a failed call looks like an
    // account without objects.
    return QJsonDocument::fromJson(control("GET", path)).array();
}

QJsonArray KVLoopbackServerProcess::requests()
{
    // As with objects(), a failed call and an empty record both give an empty array.
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/control/requests"))).array();
}

bool KVLoopbackServerProcess::clearRequests()
{
    int status = 0;
    control("DELETE", QStringLiteral("/control/requests"), QByteArray(), &status);
    return status == 200;
}

QJsonObject KVLoopbackServerProcess::members(const QJsonValue& entry)
{
    const QJsonObject wrapper = entry.toObject().value(QStringLiteral("object")).toObject();
    // The wrapper holds the members under one key, whose name does not matter here: {"object":
    // {"T": {"a": 1}}} gives {"a": 1}. The check for emptiness is needed because begin() of an
    // empty object must not be read.
    return wrapper.isEmpty() ? QJsonObject() : wrapper.begin().value().toObject();
}
