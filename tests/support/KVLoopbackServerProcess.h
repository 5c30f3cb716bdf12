#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The loopback server program for a test: started on a free port with a
// temporary data folder, its port and control token read from its first two
// lines of output, its control interface at hand, stopped when the fixture ends.
class KVLoopbackServerProcess
{
public:
    KVLoopbackServerProcess();
    ~KVLoopbackServerProcess();

    // HTTPS when a certificate and key are given; the authority is added to
    // the fixture's own control requests.
    void useTls(const QString& certificatePath, const QString& keyPath, const QSslCertificate& authority);
    bool start(const QStringList& extraArguments = {});
    // Stops and starts again on the same data folder.
    bool restart();
    void stop();
    QString errorText() const;

    quint16 port() const;
    QString token() const;
    QString dataFolder() const;
    qint64 processId() const;
    // "http://127.0.0.1:<port>/" (or https), the program's server base URL.
    QString baseUrl() const;

    // One control call; the status goes to *status when given.
    QByteArray control(const QByteArray& method, const QString& path, const QByteArray& body = QByteArray(),
                       int* status = nullptr);
    qint64 createAccount(const QString& email, const QString& password, const QString& registrationId);
    bool setAccountState(const QString& email, bool locked, bool deactivated);
    bool setMaintenance(bool on);
    // The account has confirmed the current legal documents (version 1 unless others were published).
    bool confirmLegalDocuments(const QString& email, int version = 1);
    // Replaces the server's news items.
    bool setNews(const QJsonArray& news);
    bool injectFault(const QJsonObject& fault);
    bool clearFaults();
    qint64 seedObject(const QString& email, const QString& type, const QJsonObject& object = QJsonObject());
    QJsonArray objects(const QString& email, const QString& type);
    // The members of one entry of objects(), without its wrapper.
    static QJsonObject members(const QJsonValue& entry);
    QJsonArray requests();
    bool clearRequests();

    static QString programPath();

private:
    bool readStartLines();

    QTemporaryDir m_folder;
    QProcess m_process;
    QStringList m_extraArguments;
    QString m_certificatePath;
    QString m_keyPath;
    QSslCertificate m_authority;
    QString m_errorText;
    quint16 m_port = 0;
    QString m_token;
};
