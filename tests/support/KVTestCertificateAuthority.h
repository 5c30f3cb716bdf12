#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A throw-away certificate authority and a server certificate it signed for
// 127.0.0.1 and for a name that resolves nowhere, made with the openssl
// command-line tool, for TLS tests against the loopback server, directly or
// through a proxy (only a proxy reaches the name).
class KVTestCertificateAuthority
{
public:
    static const char* const UnresolvableHostName;

    KVTestCertificateAuthority();

    // False when the tool failed; errorText() says why.
    bool isValid() const;
    QString errorText() const;
    QSslCertificate caCertificate() const;
    QSslCertificate serverCertificate() const;
    QSslKey serverKey() const;
    // The server's key certified by the authority for no time: already expired.
    QSslCertificate expiredServerCertificate();
    // The PEM files, for a server in another process.
    QString serverCertificatePath() const;
    QString serverKeyPath() const;

    // Adds the authority to, or removes it from, the default TLS configuration.
    void trust() const;
    void distrust() const;

private:
    bool run(const QStringList& arguments);
    bool signServerRequest(int days, const QString& certificatePath);
    bool writeExtensions();
    QString path(const QString& name) const;
    bool load();

    QTemporaryDir m_folder;
    QString m_errorText;
    QSslCertificate m_caCertificate;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
};
