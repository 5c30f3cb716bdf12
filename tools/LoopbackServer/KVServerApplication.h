#pragma once

#include <memory>
#include <vector>

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include "KVLoopbackServer.h"
#include "KVServerCallTable.h"
#include "KVServerLogFile.h"
#include "KVServerRequestLog.h"
#include "KVServerStore.h"

class KVServerModule;

// The loopback server: the HTTP layer on 127.0.0.1, the store in the data
// folder, the checks every REST call passes (faults, hardware id, database
// version, credentials, body encryption) and the modules that answer.
class KVServerApplication : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString dataFolder;
        quint16 port = 0;
        QString certificatePath;
        QString keyPath;
        QString databaseVersion;
        QString singleSignOnPassword;
        bool logWholeBodies = false;
        // The request logs keep credentials and cookies as they came.
        bool logCredentials = false;
        // server.log moves aside to server.log.1 at this size.
        qint64 maxLogBytes = KVServerLogFile::DefaultMaxBytes;
        KVLoopbackServer::Limits limits;
    };

    // A fault injected into the next request of a function type.
    struct Fault
    {
        QString kind;
        int status = 500;
        QString errorName;
        bool withBody = true;
        // The requests it spoils at most: a client may retry a dropped connection.
        int times = 1;
    };

    explicit KVServerApplication(const Options& options, QObject* parent = nullptr);
    ~KVServerApplication() override;

    // False with errorText() when the store or the port cannot be opened.
    bool start();
    QString errorText() const;
    quint16 port() const;
    QString controlToken() const;
    bool isTls() const;

    KVServerStore& store();
    QString singleSignOnPassword() const;
    bool isMaintenance();
    void setMaintenance(bool on);
    // The database version that requests must name, as a newer server would.
    void setDatabaseVersion(const QString& version);
    void injectFault(int functionType, const Fault& fault);
    // Faults a client did not use up, so that they spoil no later request.
    void clearFaults();
    QJsonArray requestLog() const;
    void clearRequestLog();
    // The portal's requests, target and headers, apart from the REST calls.
    QJsonArray portalRequestLog() const;
    void clearPortalRequestLog();
    // The account whose portal session the request's cookie names; 0 when none.
    qint64 sessionAccount(const KVLoopbackRequest& request);
    static QString cookie(const KVLoopbackRequest& request, const QString& name);
    static qint64 now();

    static const QString SessionCookieName;

private:
    KVLoopbackReply answer(const KVLoopbackRequest& request);
    bool refusesHead(const KVLoopbackRequest& head, KVLoopbackReply& refusal);
    qint64 bodyBound(const KVLoopbackRequest& head) const;
    bool isControlToken(const KVLoopbackRequest& request) const;
    KVLoopbackReply answerRestCall(const KVLoopbackRequest& request, qint64 logNumber);
    bool checkHeaders(const KVLoopbackRequest& request, int functionType, KVLoopbackReply* refusal);
    bool authenticate(const KVLoopbackRequest& request, KVServerStore::Account* account, KVLoopbackReply* refusal);
    bool decryptBody(KVServerCall& call, KVLoopbackReply* refusal);
    void encryptReply(const KVLoopbackRequest& request, KVLoopbackReply& reply);
    void applyFaultAfterAnswer(const Fault& fault, KVLoopbackReply& reply);
    KVLoopbackReply faultReply(const Fault& fault);
    static void takeBodyIntoMemory(KVLoopbackReply& reply);
    void writeLogLine(const KVLoopbackRequest& request, int functionType, const KVLoopbackReply& reply);
    static QString clipped(const QByteArray& text, int maxBytes);

    Options m_options;
    QString m_token;
    QString m_errorText;
    KVLoopbackServer m_http;
    KVServerStore m_store;
    KVServerCallTable m_calls;
    std::vector<std::unique_ptr<KVServerModule>> m_modules;
    QHash<int, Fault> m_faults;
    KVServerRequestLog m_requestLog;
    KVServerRequestLog m_portalRequestLog;
    KVServerLogFile m_logFile;
};
