/*
 * Drives the openssl tool to make an authority, a server key and a certificate signed for it in a
 * temporary folder, then loads them into Qt objects. The constructor does it all in one chain, and
 * a failing tool run or write leaves its reason in the error text. The normal and the expired
 * certificate are signed from the same request and authority files, which therefore stay in the
 * folder. Trust is switched in Qt's default TLS configuration, which the whole process shares.
 */
#include "KVTestCertificateAuthority.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSslConfiguration>

const char* const KVTestCertificateAuthority::UnresolvableHostName = "kv-server.invalid";

KVTestCertificateAuthority::KVTestCertificateAuthority()
{
    // Leaves both keys unencrypted (-nodes): the tool would otherwise ask for a passphrase, and
    // load() passes none to QSslKey.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: signing reads server.ext, ca.pem, ca.key and server.csr, so it comes
    // last. The && chain skips all later steps once one fails, which keeps the first error text
    // from being overwritten.
    const bool made =
        m_folder.isValid() && writeExtensions()
        && run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
               + QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"),
                             path(QStringLiteral("ca.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=Loopback Test Authority"),
                             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                             QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && run(QStringList{QStringLiteral("req")} + ecKey
               + QStringList{QStringLiteral("-keyout"), path(QStringLiteral("server.key")), QStringLiteral("-out"),
                             path(QStringLiteral("server.csr")), QStringLiteral("-subj"),
                             QStringLiteral("/CN=127.0.0.1")})
        && signServerRequest(2, path(QStringLiteral("server.pem")));
    if (made)
        load();
}

bool KVTestCertificateAuthority::isValid() const
{
    // The key is null until load() has read it, so it is checked beside the error text. The text
    // is not cleared once set, so a later failure to sign the expired certificate also makes this
    // false.
    return m_errorText.isEmpty() && !m_serverKey.isNull();
}

QString KVTestCertificateAuthority::errorText() const
{
    return m_errorText;
}

QSslCertificate KVTestCertificateAuthority::caCertificate() const
{
    return m_caCertificate;
}

QSslCertificate KVTestCertificateAuthority::serverCertificate() const
{
    return m_serverCertificate;
}

QSslKey KVTestCertificateAuthority::serverKey() const
{
    return m_serverKey;
}

QString KVTestCertificateAuthority::serverCertificatePath() const
{
    // The file goes away with the temporary folder, so this object must outlive any server that
    // still has to read it.
    return path(QStringLiteral("server.pem"));
}

QString KVTestCertificateAuthority::serverKeyPath() const
{
    return path(QStringLiteral("server.key"));
}

void KVTestCertificateAuthority::trust() const
{
    // This is a copy; nothing changes until it is set back as the default. Connections that took
    // their configuration earlier keep it.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_caCertificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void KVTestCertificateAuthority::distrust() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = configuration.caCertificates();
    // Compares certificates by value, so it removes each copy even if trust() was called more than
    // once.
    authorities.removeAll(m_caCertificate);
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Valid for no time at all: it has expired a second after it was made.
QSslCertificate KVTestCertificateAuthority::expiredServerCertificate()
{
    // Gets a file of its own, so that server.pem stays valid for a server that reads it later.
    const QString expired = path(QStringLiteral("expired.pem"));
    if (!signServerRequest(0, expired))
        return QSslCertificate();
    const QList<QSslCertificate> made = QSslCertificate::fromPath(expired);
    return made.isEmpty() ? QSslCertificate() : made.first();
}

bool KVTestCertificateAuthority::signServerRequest(int days, const QString& certificatePath)
{
    // The extensions come from server.ext because the request carries no alternative names. The
    // first signing creates the authority's serial number file and a later one uses it again.
    return run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path(QStringLiteral("server.csr")),
                QStringLiteral("-CA"), path(QStringLiteral("ca.pem")), QStringLiteral("-CAkey"),
                path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                QString::number(days), QStringLiteral("-extfile"), path(QStringLiteral("server.ext")),
                QStringLiteral("-out"), certificatePath});
}

bool KVTestCertificateAuthority::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is false both when the tool cannot be started and when it runs longer than
    // 60 seconds. A crash is caught by the exit status, since the exit code means nothing then.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        // Names the subcommand, "req" or "x509". Both values go into one arg() call, so a percent
        // sign in the tool's output is not taken for a placeholder.
        m_errorText = QStringLiteral("openssl %1 failed: %2")
                          .arg(arguments.first(), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

bool KVTestCertificateAuthority::writeExtensions()
{
    QSaveFile extensions(path(QStringLiteral("server.ext")));
    const QByteArray text = "subjectAltName=IP:127.0.0.1,DNS:" + QByteArray(UnresolvableHostName)
                            + "\nextendedKeyUsage=serverAuth\n";
    // QSaveFile puts the file in place only at commit(), so a short write leaves no partial
    // server.ext for the signing step.
    if (extensions.open(QIODevice::WriteOnly) && extensions.write(text) == text.size() && extensions.commit())
        return true;
    m_errorText = QStringLiteral("cannot write the certificate extensions");
    return false;
}

QString KVTestCertificateAuthority::path(const QString& name) const
{
    return m_folder.filePath(name);
}

bool KVTestCertificateAuthority::load()
{
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(path(QStringLiteral("ca.pem")));
    const QList<QSslCertificate> server = QSslCertificate::fromPath(path(QStringLiteral("server.pem")));
    QFile key(path(QStringLiteral("server.key")));
    if (authority.isEmpty() || server.isEmpty() || !key.open(QIODevice::ReadOnly)) {
        m_errorText = QStringLiteral("cannot read the made certificates");
        return false;
    }
    m_caCertificate = authority.first();
    m_serverCertificate = server.first();
    // The type must match the "ec" key the constructor asks for. A key that cannot be decoded
    // comes out null, which isValid() sees, as the constructor ignores this result.
    m_serverKey = QSslKey(&key, QSsl::Ec);
    return !m_serverKey.isNull();
}
