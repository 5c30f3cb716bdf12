// Sends POSTs of an encrypted function type (13) with bodies of 1 KB, 1 MB and
// 10 MB to the loopback server program through KVServiceAccessorPost, and
// beside them, in the same run, raw EVP encryption of the same body plus a
// plain QNetworkAccessManager POST of that ciphertext with the same headers to
// the same route, so that the server's work is equal on both sides. Prints the
// time per request of each and the ratio.
#include <cstdio>

#include <openssl/evp.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "KVCryptoService.h"
#include "KVLoopbackServerProcess.h"
#include "KVServerUrlProvider.h"
#include "KVSystemInformation.h"
#include "KVTestAccount.h"
#include "KVTestEnvironment.h"
#include "KVTestRestClient.h"

namespace {
const QString Email = QStringLiteral("bench@loopback.test");
const QString Password = QStringLiteral("bench-password");
const QString RegistrationId = QStringLiteral("bench-registration");

struct RawKey
{
    unsigned char key[32];
    unsigned char iv[16];
};

RawKey rawKey()
{
    const QByteArray keyText = KVCryptoService::instance()->getEncryptionKey(
        RegistrationId, KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    RawKey raw;
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), reinterpret_cast<const unsigned char*>(keyText.constData()),
                   reinterpret_cast<const unsigned char*>(keyText.constData() + 8), 32, 5, raw.key, raw.iv);
    return raw;
}

QByteArray rawEncrypt(const RawKey& raw, const QByteArray& plain)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    QByteArray output(plain.size() + 16, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int updateLength = 0;
    int finalLength = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, raw.key, raw.iv);
    EVP_EncryptUpdate(context, out, &updateLength, reinterpret_cast<const unsigned char*>(plain.constData()),
                      plain.size());
    EVP_EncryptFinal_ex(context, out + updateLength, &finalLength);
    EVP_CIPHER_CTX_free(context);
    output.resize(updateLength + finalLength);
    return output;
}

// One category of the given size, under a reserved cloud id.
QByteArray categoryBody(qint64 cloudId, int size)
{
    const QByteArray frame = QJsonDocument(QJsonArray{QJsonObject{
                                               {QStringLiteral("category"),
                                                QJsonObject{{QStringLiteral("cloudID"), cloudId},
                                                            {QStringLiteral("title"), QStringLiteral("@")}}}}})
                                 .toJson(QJsonDocument::Compact);
    QByteArray body = frame;
    body.replace("@", QByteArray(qMax(1, size - frame.size() + 1), 'x'));
    return body;
}

class Bench
{
public:
    bool setUp();
    void run(const char* label, int size, int repetitions);

private:
    double oursPerRequest(const QByteArray& body, int repetitions);
    double baselinePerRequest(const QByteArray& body, int repetitions);
    bool rawPost(const QByteArray& cipherText);

    KVLoopbackServerProcess m_server;
    KVTestRestClient m_client;
    QNetworkAccessManager m_plainManager;
    QUrl m_route;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    RawKey m_key{};
    qint64 m_cloudId = 0;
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
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    m_cloudId = m_server.seedObject(Email, QStringLiteral("Category"));
    m_key = rawKey();
    // The headers of the program's request, replayed by the baseline.
    m_server.clearRequests();
    if (!m_client.sendUserRequest(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateCategoryList,
                                  categoryBody(m_cloudId, 100))
        || m_client.completions.isEmpty())
        return false;
    const QJsonObject logged = m_server.requests().last().toObject();
    m_route = QUrl(m_server.baseUrl() + logged.value(QStringLiteral("target")).toString().mid(1));
    const QJsonObject headers = logged.value(QStringLiteral("headers")).toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header) {
        if (header.key() != QLatin1String("host") && header.key() != QLatin1String("content-length")
            && header.key() != QLatin1String("connection") && header.key() != QLatin1String("accept-encoding"))
            m_headers.append({header.key().toLatin1(), header.value().toString().toUtf8()});
    }
    return true;
}

double Bench::oursPerRequest(const QByteArray& body, int repetitions)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repetitions; ++i) {
        m_client.clear();
        m_client.sendUserRequest(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateCategoryList,
                                 body);
        if (m_client.completions.isEmpty())
            std::fprintf(stderr, "A request of the accessor failed.\n");
    }
    return timer.nsecsElapsed() / 1e6 / repetitions;
}

bool Bench::rawPost(const QByteArray& cipherText)
{
    QNetworkRequest request(m_route);
    for (const auto& header : qAsConst(m_headers))
        request.setRawHeader(header.first, header.second);
    QNetworkReply* reply = m_plainManager.post(request, cipherText);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    delete reply;
    return ok;
}

double Bench::baselinePerRequest(const QByteArray& body, int repetitions)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repetitions; ++i) {
        if (!rawPost(rawEncrypt(m_key, body)))
            std::fprintf(stderr, "A request of the baseline failed.\n");
    }
    return timer.nsecsElapsed() / 1e6 / repetitions;
}

void Bench::run(const char* label, int size, int repetitions)
{
    const QByteArray body = categoryBody(m_cloudId, size);
    oursPerRequest(body, 1);
    baselinePerRequest(body, 1);
    // Alternating rounds, the best of each, so that neither side gets the warmer machine.
    double ours = 1e12;
    double baseline = 1e12;
    for (int round = 0; round < 3; ++round) {
        ours = qMin(ours, oursPerRequest(body, repetitions));
        baseline = qMin(baseline, baselinePerRequest(body, repetitions));
    }
    std::printf("%-6s KVServiceAccessorPost %9.3f ms/request   raw EVP + QNetworkAccessManager %9.3f ms/request   "
                "ratio %.3f\n",
                label, ours, baseline, ours / baseline);
}
}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    // The interceptor's debug line per request is not part of the figures' output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Bench bench;
    if (!bench.setUp())
        return 1;
    bench.run("1 KB", 1024, 100);
    bench.run("1 MB", 1024 * 1024, 10);
    bench.run("10 MB", 10 * 1024 * 1024, 3);
    return 0;
}
