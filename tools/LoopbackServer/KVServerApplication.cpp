/*
 * Answers the requests of a loopback HTTP server: it finds the route, applies the checks of the
 * route's access class and runs the handler a module registered. The HTTP layer calls back at
 * three points: refusesHead may refuse on the head alone, bodyBound limits the body, and answer
 * handles the whole request inside one store transaction. REST calls go on to answerRestCall,
 * which puts injected faults, header checks, credentials and decryption before the handler, and
 * encryption and delivery faults after it. The store, the fault table and the request logs are
 * shared by these steps, and start must succeed before requests come in.
 */
#include "KVServerApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QUuid>

#include "KVLoopbackConnection.h"
#include "KVServerAccountModule.h"
#include "KVServerBaseModule.h"
#include "KVServerCloudModule.h"
#include "KVServerCipher.h"
#include "KVServerEndlessBody.h"
#include "KVServerContentModule.h"
#include "KVServerControlModule.h"
#include "KVServerErrors.h"
#include "KVServerLegalModule.h"
#include "KVServerMediaModule.h"
#include "KVServerNewsModule.h"
#include "KVServerPortalModule.h"
#include "KVServerQuotaModule.h"
#include "KVServerSharingModule.h"
#include "KVServerSignInModule.h"
#include "KVServerUpdateModule.h"

const QString KVServerApplication::SessionCookieName = QStringLiteral("KVSSO");

namespace {
// checkHeaders lets this function type through without a hardware id.
const int LegalDocumentsFunctionType = 36;
// Kept in the store as "1" or "0", not in a member.
const QString MaintenanceSetting = QStringLiteral("maintenance");
const QByteArray ControlTokenHeader = "x-control-token";
// What a caller without credentials or token may send: a registration, a sign-in form.
const qint64 MaxUncheckedBodyBytes = 64 * 1024;
// A log line keeps this much of what the client chose.
const int LoggedMethodBytes = 32;
const int LoggedPathBytes = 512;
}

// The modules get a reference to a server still under construction. The store and the call table
// are declared before m_modules, so both exist by the time the modules register their calls.
KVServerApplication::KVServerApplication(const Options& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_token(QUuid::createUuid().toString(QUuid::Id128))
    , m_store(options.dataFolder)
    , m_requestLog(options.logWholeBodies ? -1 : KVServerRequestLog::DefaultBodyLimit, options.logCredentials)
    // Form bodies carry passwords: the portal's log keeps only their sizes.
    , m_portalRequestLog(0, options.logCredentials)
{
    m_http.setRecording(false);
    m_http.setLimits(options.limits);
    // The three callbacks capture this. m_http is a member, so they do not outlive the object they
    // point to.
    m_http.setFallback([this](const KVLoopbackRequest& request) { return answer(request); });
    m_http.setHeadCheck(
        [this](const KVLoopbackRequest& head, KVLoopbackReply& refusal) { return refusesHead(head, refusal); });
    m_http.setBodyBound([this](const KVLoopbackRequest& head) { return bodyBound(head); });
    m_modules.push_back(std::make_unique<KVServerBaseModule>(*this));
    m_modules.push_back(std::make_unique<KVServerAccountModule>(*this));
    m_modules.push_back(std::make_unique<KVServerContentModule>(*this));
    m_modules.push_back(std::make_unique<KVServerMediaModule>(*this));
    m_modules.push_back(std::make_unique<KVServerLegalModule>(*this));
    m_modules.push_back(std::make_unique<KVServerNewsModule>(*this));
    m_modules.push_back(std::make_unique<KVServerPortalModule>(*this));
    m_modules.push_back(std::make_unique<KVServerSignInModule>(*this));
    m_modules.push_back(std::make_unique<KVServerQuotaModule>(*this));
    m_modules.push_back(std::make_unique<KVServerCloudModule>(*this));
    m_modules.push_back(std::make_unique<KVServerSharingModule>(*this));
    m_modules.push_back(std::make_unique<KVServerUpdateModule>(*this));
    m_modules.push_back(std::make_unique<KVServerControlModule>(*this));
    // Rows are searched in the order they were added and the first match wins, so where two
    // patterns overlap, the module higher up in this list answers.
    for (const auto& module : m_modules)
        module->registerCalls(m_calls);
}

// Defined here because the header only forward-declares KVServerModule, and the unique_ptrs need
// the complete type to delete the modules.
KVServerApplication::~KVServerApplication() = default;

// Listening comes last, so the store and the log file are open before the first request can reach
// answer. Each failure leaves its reason in m_errorText.
bool KVServerApplication::start()
{
    if (!m_store.open()) {
        m_errorText = m_store.errorText();
        return false;
    }
    if (!m_logFile.open(m_options.dataFolder + QStringLiteral("/server.log"), m_options.maxLogBytes)) {
        m_errorText = m_logFile.errorText();
        return false;
    }
    bool listening = false;
    // The certificate path alone chooses between plain HTTP and TLS; once it is set, the key file
    // must be readable too.
    if (m_options.certificatePath.isEmpty()) {
        listening = m_http.start(m_options.port);
    } else {
        QFile certificateFile(m_options.certificatePath);
        QFile keyFile(m_options.keyPath);
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            m_errorText = QStringLiteral("cannot read the certificate or its key");
            return false;
        }
        // The test authority makes elliptic-curve keys; other keys may be RSA.
        const QByteArray keyPem = keyFile.readAll();
        // A PEM key read under the wrong algorithm gives a null key, which is how the next test
        // knows to try the other one.
        QSslKey key(keyPem, QSsl::Rsa);
        if (key.isNull())
            key = QSslKey(keyPem, QSsl::Ec);
        listening = m_http.startTls(QSslCertificate(&certificateFile, QSsl::Pem), key, m_options.port);
    }
    if (!listening)
        m_errorText = m_http.errorString();
    return listening;
}

QString KVServerApplication::errorText() const
{
    return m_errorText;
}

// Asked of the HTTP layer, not of m_options.port, whose default is 0.
quint16 KVServerApplication::port() const
{
    return m_http.serverPort();
}

// Made anew by the constructor as 32 hexadecimal digits, so a token from an earlier run does not
// open this one.
QString KVServerApplication::controlToken() const
{
    return m_token;
}

bool KVServerApplication::isTls() const
{
    return m_http.isTls();
}

KVServerStore& KVServerApplication::store()
{
    return m_store;
}

QString KVServerApplication::singleSignOnPassword() const
{
    return m_options.singleSignOnPassword;
}

bool KVServerApplication::isMaintenance()
{
    // A store without the setting counts as not in maintenance, and so does a value other than
    // "1".
    return m_store.setting(MaintenanceSetting, QStringLiteral("0")) == QLatin1String("1");
}

void KVServerApplication::setMaintenance(bool on)
{
    m_store.setSetting(MaintenanceSetting, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void KVServerApplication::setDatabaseVersion(const QString& version)
{
    // Changes only the copy in memory; checkHeaders compares with it from the next request on.
    m_options.databaseVersion = version;
}

void KVServerApplication::injectFault(int functionType, const Fault& fault)
{
    // Replaces a fault already waiting for the same function type, together with its remaining
    // count. Type -1 hits REST calls that send no function type header.
    m_faults.insert(functionType, fault);
}

void KVServerApplication::clearFaults()
{
    m_faults.clear();
}

QJsonArray KVServerApplication::requestLog() const
{
    return m_requestLog.toJson();
}

void KVServerApplication::clearRequestLog()
{
    m_requestLog.clear();
}

QJsonArray KVServerApplication::portalRequestLog() const
{
    return m_portalRequestLog.toJson();
}

void KVServerApplication::clearPortalRequestLog()
{
    m_portalRequestLog.clear();
}

qint64 KVServerApplication::now()
{
    // Milliseconds since 1970 in UTC, the unit of receivedAt and of the time passed to the session
    // lookup.
    return QDateTime::currentMSecsSinceEpoch();
}

// The value of the first cookie with this name, or an empty string. In "a=1; KVSSO=x=y" the second
// pair is trimmed and split at its first equals sign, which gives "x=y". Pairs with no equals sign
// or no name are skipped.
QString KVServerApplication::cookie(const KVLoopbackRequest& request, const QString& name)
{
    for (const QByteArray& pair : request.headers.value("cookie").split(';')) {
        const int equals = pair.indexOf('=');
        if (equals > 0 && QString::fromLatin1(pair.left(equals).trimmed()) == name)
            return QString::fromLatin1(pair.mid(equals + 1).trimmed());
    }
    return QString();
}

qint64 KVServerApplication::sessionAccount(const KVLoopbackRequest& request)
{
    const QString token = cookie(request, SessionCookieName);
    // A missing or empty cookie gives 0 without asking the store.
    return token.isEmpty() ? 0 : m_store.sessionUser(token, now());
}

KVLoopbackReply KVServerApplication::answer(const KVLoopbackRequest& request)
{
    QRegularExpressionMatch match;
    const KVServerCallTable::Row* row = m_calls.find(request.method, request.path, &match);
    KVLoopbackReply reply;
    // A missing header gives -1, while text that is not a number gives 0.
    const int functionType = request.headers.value("requestfunctionidentifier", "-1").toInt();
    // Everything a handler writes is committed together below. The commit does not depend on the
    // reply's status, so what was written before an error reply stays.
    m_store.beginTransaction();
    if (!row) {
        reply = KVLoopbackReply::status(404);
    } else if (row->access == KVServerCallTable::Control) {
        // The call refers to the request instead of copying it, so a handler must not keep the
        // call after it returns. The account stays empty, as no credentials are checked on this
        // path.
        KVServerCall call{request, match, functionType, {}, request.body, now()};
        reply = isControlToken(request) ? row->handler(call) : KVLoopbackReply::status(403);
    } else if (row->access == KVServerCallTable::Portal || row->access == KVServerCallTable::Public) {
        // Public files take the same path as portal pages but leave no entry in the portal's log.
        if (row->access == KVServerCallTable::Portal)
            m_portalRequestLog.append(request);
        KVServerCall call{request, match, functionType, {}, request.body, now()};
        reply = row->handler(call);
    } else {
        // The entry is made before the checks run, so refused and faulted calls are logged too.
        // Its number lets answerRestCall add the decrypted body later.
        reply = answerRestCall(request, m_requestLog.append(request, row->bodyCarriesPassword));
    }
    m_store.commitTransaction();
    writeLogLine(request, functionType, reply);
    return reply;
}

// Before a body is read: an unknown route, a wrong control token and wrong
// credentials are answered at once. A fault injected for the call comes
// first, as with the whole request.
bool KVServerApplication::refusesHead(const KVLoopbackRequest& head, KVLoopbackReply& refusal)
{
    // True means that refusal is filled in and final; false lets the request go on to its body.
    QRegularExpressionMatch match;
    const KVServerCallTable::Row* row = m_calls.find(head.method, head.path, &match);
    const int functionType = head.headers.value("requestfunctionidentifier", "-1").toInt();
    // Used for this check only; answerRestCall authenticates again and fills the account the
    // handler sees. The chain below reaches authenticate just for a ForAccount row with no fault
    // waiting, and a failure there has already set the refusal.
    KVServerStore::Account account;
    if (!row)
        refusal = KVLoopbackReply::status(404);
    else if (row->access == KVServerCallTable::Control && !isControlToken(head))
        refusal = KVLoopbackReply::status(403);
    else if (row->access != KVServerCallTable::ForAccount || m_faults.contains(functionType)
             || authenticate(head, &account, &refusal))
        return false;
    // A call refused here does not pass through answer, so its log entry has to be made here, from
    // the head.
    if (row && row->access == KVServerCallTable::ForAccount)
        m_requestLog.append(head, row->bodyCarriesPassword);
    writeLogLine(head, functionType, refusal);
    return true;
}

// Calls with credentials or the token are checked on their heads; any
// other caller holds no more than a small body of the budget all share.
qint64 KVServerApplication::bodyBound(const KVLoopbackRequest& head) const
{
    QRegularExpressionMatch match;
    const KVServerCallTable::Row* row = m_calls.find(head.method, head.path, &match);
    // Unknown paths and Unchecked, Portal and Public rows get the small bound of 65536 bytes. The
    // null test must come first, since find returns null for an unknown path.
    const bool checked = row && (row->access == KVServerCallTable::ForAccount || row->access == KVServerCallTable::Control);
    return checked ? KVLoopbackConnection::MaxBodySize : MaxUncheckedBodyBytes;
}

bool KVServerApplication::isControlToken(const KVLoopbackRequest& request) const
{
    // The time the comparison takes does not tell how much of a guessed token was right. A missing
    // header compares as empty and fails.
    return KVServerPasswords::equalInConstantTime(request.headers.value(ControlTokenHeader), m_token.toLatin1());
}

KVLoopbackReply KVServerApplication::answerRestCall(const KVLoopbackRequest& request, qint64 logNumber)
{
    const int functionType = request.headers.value("requestfunctionidentifier", "-1").toInt();
    // A copy, because the next lines may remove the entry. With no fault waiting it is a default
    // one, whose empty kind matches none of the tests here or in applyFaultAfterAnswer.
    const Fault fault = m_faults.value(functionType);
    // Counts requests, even ones the checks below refuse. With times = 2 the first request leaves
    // 1, and the second reaches 0 and removes the entry, yet is still spoiled through the copy.
    if (m_faults.contains(functionType) && --m_faults[functionType].times <= 0)
        m_faults.remove(functionType);
    // These kinds take the place of the answer: the handler does not run and changes nothing in
    // the store. The other kinds need a finished reply and wait until the end.
    if (fault.kind == QLatin1String("status") || fault.kind == QLatin1String("error")
        || fault.kind == QLatin1String("drop") || fault.kind == QLatin1String("silent"))
        return faultReply(fault);

    QRegularExpressionMatch match;
    // Not null here: answer found a row for the same request, and rows are added only in the
    // constructor.
    const KVServerCallTable::Row* row = m_calls.find(request.method, request.path, &match);
    KVServerCall call{request, match, functionType, {}, request.body, now()};
    KVLoopbackReply refusal;
    // Unchecked rows pass through this as well; they skip only the credentials.
    if (!checkHeaders(request, functionType, &refusal))
        return refusal;
    if (row->access == KVServerCallTable::ForAccount && !authenticate(request, &call.account, &refusal))
        return refusal;
    if (!decryptBody(call, &refusal))
        return refusal;
    // The entry was made with the body as it came. A body sent in plain text arrives here
    // unchanged.
    m_requestLog.setDecryptedBody(logNumber, call.body);

    KVLoopbackReply reply = row->handler(call);
    if (row->encryptedReply)
        encryptReply(request, reply);
    // After the encryption, so that a cut or stalled reply breaks off within the bytes the client
    // would really get, and the undecryptable body is not itself encrypted.
    applyFaultAfterAnswer(fault, reply);
    return reply;
}

bool KVServerApplication::checkHeaders(const KVLoopbackRequest& request, int functionType, KVLoopbackReply* refusal)
{
    // An empty hardware id counts as missing.
    if (functionType != LegalDocumentsFunctionType && request.headers.value("hardwareid").isEmpty()) {
        *refusal = KVServerErrors::reply(QStringLiteral("HARDWARE_ID_MISSING"));
        return false;
    }
    // Compared as exact text, not as a number: "1.10" does not match "1.1".
    if (QString::fromUtf8(request.headers.value("db_version")) != m_options.databaseVersion) {
        *refusal = KVServerErrors::reply(QStringLiteral("DB_VERSION_INCOMPATIBLE"));
        return false;
    }
    return true;
}

// Basic credentials, decoded as Latin-1 as servers do. The program's
// single-sign-on placeholder password counts only with a portal session of the
// same account.
bool KVServerApplication::authenticate(const KVLoopbackRequest& request, KVServerStore::Account* account,
                                       KVLoopbackReply* refusal)
{
    const QByteArray authorization = request.headers.value("authorization");
    // Another scheme, or no header at all, leaves the text empty. No colon is then found, the
    // account stays invalid and the answer is BAD_CREDENTIALS.
    const QString credentials = authorization.startsWith("Basic ")
                                    ? QString::fromLatin1(QByteArray::fromBase64(authorization.mid(6)))
                                    : QString();
    // The first colon ends the e-mail, so a password may contain colons: "a@b:c:d" gives "a@b" and
    // "c:d".
    const int colon = credentials.indexOf(QLatin1Char(':'));
    *account = colon > 0 ? m_store.accountByEmail(credentials.left(colon)) : KVServerStore::Account();
    const QString password = credentials.mid(colon + 1);
    // An empty placeholder switches this way off. A password equal to the placeholder is judged by
    // the session alone and is not compared with the account's own password.
    const bool viaPortal = !m_options.singleSignOnPassword.isEmpty() && password == m_options.singleSignOnPassword;
    const bool accepted = account->isValid() && (viaPortal ? sessionAccount(request) == account->id
                                                           : m_store.passwordMatches(*account, password));
    // An unknown e-mail and a wrong password get the same error. That an account is locked or
    // deactivated is told only after its credentials were accepted, and locked goes first when
    // both hold.
    if (!accepted) {
        *refusal = KVServerErrors::reply(QStringLiteral("BAD_CREDENTIALS"));
        return false;
    }
    if (account->locked || account->deactivated) {
        *refusal = KVServerErrors::reply(account->locked ? QStringLiteral("ACCOUNT_LOCKED")
                                                         : QStringLiteral("USER_DEACIVATED"));
        return false;
    }
    return true;
}

bool KVServerApplication::decryptBody(KVServerCall& call, KVLoopbackReply* refusal)
{
    // Without this exact value the body stays as it came, which is a success.
    if (call.request.headers.value("kvencryptiontype") != "message-body")
        return true;
    // Both headers go into the key. Without a registration id the cipher is invalid, so decrypt
    // reports failure and the call ends with ENCRYPTION_FAILED.
    const KVServerCipher cipher(QString::fromUtf8(call.request.headers.value("hardwareid")),
                                QString::fromUtf8(call.request.headers.value("registration_id")));
    bool ok = false;
    call.body = cipher.decrypt(call.request.body, &ok);
    if (!ok)
        *refusal = KVServerErrors::reply(QStringLiteral("ENCRYPTION_FAILED"));
    return ok;
}

void KVServerApplication::encryptReply(const KVLoopbackRequest& request, KVLoopbackReply& reply)
{
    // Error replies stay readable. Only the body in memory is looked at, so a reply streamed from
    // a file or device with no such body goes out as it is.
    if (reply.statusCode < 200 || reply.statusCode > 299 || reply.body.isEmpty())
        return;
    const KVServerCipher cipher(QString::fromUtf8(request.headers.value("hardwareid")),
                                QString::fromUtf8(request.headers.value("registration_id")));
    // Without a registration id there is no key: the reply stays plain and carries no encryption
    // header.
    if (!cipher.isValid())
        return;
    reply.body = cipher.encrypt(reply.body);
    reply.addHeader("KVEncryptionType", "message-body");
}

// Called for four kinds only, so what is left at the end is "status". With status 503 and withBody
// false it gives a 503 with an empty body.
KVLoopbackReply KVServerApplication::faultReply(const Fault& fault)
{
    if (fault.kind == QLatin1String("drop") || fault.kind == QLatin1String("silent")) {
        KVLoopbackReply reply;
        reply.delivery = fault.kind == QLatin1String("drop") ? KVLoopbackReply::Dropped : KVLoopbackReply::Silent;
        return reply;
    }
    if (fault.kind == QLatin1String("error"))
        return KVServerErrors::reply(fault.errorName);
    return KVLoopbackReply::status(fault.status, fault.withBody ? QByteArray("fault") : QByteArray());
}

// A kind not named here, the empty one included, leaves the reply untouched.
void KVServerApplication::applyFaultAfterAnswer(const Fault& fault, KVLoopbackReply& reply)
{
    if (fault.kind == QLatin1String("cut") || fault.kind == QLatin1String("stall")) {
        // Half of a streamed file too, such as a cloud export.
        takeBodyIntoMemory(reply);
        reply.delivery = fault.kind == QLatin1String("cut") ? KVLoopbackReply::Truncated : KVLoopbackReply::Stalled;
    } else if (fault.kind == QLatin1String("stallAfterHeaders") || fault.kind == QLatin1String("trickle")) {
        takeBodyIntoMemory(reply);
        // An empty body would be complete with the head alone.
        if (reply.body.isEmpty())
            reply.body = QByteArray("{}");
        // Only the way of delivery is marked here; the HTTP layer carries it out.
        reply.delivery =
            fault.kind == QLatin1String("trickle") ? KVLoopbackReply::Trickled : KVLoopbackReply::HeadOnly;
    } else if (fault.kind == QLatin1String("endless")) {
        takeBodyIntoMemory(reply);
        // A body without an end has no length to announce, hence the chunked delivery.
        reply.bodyDevice = std::make_shared<KVServerEndlessBody>(reply.body);
        reply.delivery = KVLoopbackReply::Chunked;
    } else if (fault.kind == QLatin1String("undecryptable")) {
        // Not a whole number of cipher blocks: it can never decrypt.
        reply.body = QByteArray(17, '\x5a');
        // Marks the 17 bytes as an encrypted body, so that the client tries to decrypt them.
        reply.addHeader("KVEncryptionType", "message-body");
    }
}

// The pieces of a file or device body are timed only from memory; fault replies are small.
void KVServerApplication::takeBodyIntoMemory(KVLoopbackReply& reply)
{
    // A device goes before a file path when both are set.
    std::shared_ptr<QIODevice> device = reply.bodyDevice;
    if (!device && !reply.bodyFilePath.isEmpty())
        device = std::make_shared<QFile>(reply.bodyFilePath);
    // If nothing can be opened, the body stays what it was.
    if (device && (device->isOpen() || device->open(QIODevice::ReadOnly)))
        reply.body = device->readAll();
    // Leaves the bytes in memory as the reply's only body.
    reply.bodyDevice.reset();
    reply.bodyFilePath.clear();
}

// Method, path, function type, status and sizes: never credentials, key inputs or bodies.
void KVServerApplication::writeLogLine(const KVLoopbackRequest& request, int functionType,
                                       const KVLoopbackReply& reply)
{
    // The in size is that of the body as received, before decryption. The out size counts only the
    // body in memory, so a streamed file shows as 0.
    const QString line = QStringLiteral("%1 %2 %3 function=%4 status=%5 in=%6 out=%7\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                  clipped(request.method, LoggedMethodBytes), clipped(request.path, LoggedPathBytes))
                             .arg(functionType)
                             .arg(reply.statusCode)
                             .arg(request.body.size())
                             .arg(reply.body.size());
    m_logFile.write(line.toUtf8());
}

// The start of a long text and how much was left out.
QString KVServerApplication::clipped(const QByteArray& text, int maxBytes)
{
    // The limit counts bytes: a path of 600 bytes with a limit of 512 keeps the first 512 and ends
    // in "...[88 more bytes]". A character split by the cut shows as a replacement character.
    if (text.size() <= maxBytes)
        return QString::fromUtf8(text);
    return QString::fromUtf8(text.left(maxBytes)) + QStringLiteral("...[%1 more bytes]").arg(text.size() - maxBytes);
}
