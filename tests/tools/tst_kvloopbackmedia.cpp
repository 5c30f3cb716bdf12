/*
 * Starts the loopback server once with one account and checks which form media bytes take on their
 * way into it and out of it. Before each test function call init() signs the account in again and
 * makes a new client, which cleanup() deletes. A test seeds a medium of some type, moves bytes
 * through the client and compares the result with bytes it builds itself through KVIODevice or
 * KVCryptoService. The server's control routes reach the stored content without going through the
 * client, so they serve both to prepare a test and to check it.
 */
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "KVCryptoService.h"
#include "KVIODevice.h"
#include "KVLoopbackServerProcess.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVTestRestClient.h"
#include "KVUser.h"
#include "KVUserController.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("annas-secret");
const QString AnnaRegistrationId = QStringLiteral("registration-anna");
const qint64 PlainBlock = 16384;

// Not a whole number of blocks, so the short last block is covered too.
QByteArray mediaBytes()
{
    // The loop ends at 100004 bytes: six blocks of 16384 and a last one of 1700, or a hundred
    // pieces of 1000 and one of 4. The growing numbers keep the blocks different from each other,
    // so a swapped or repeated block shows in a comparison.
    QByteArray data;
    for (int i = 0; data.size() < 100000; ++i)
        data += QByteArray::number(i * 7919) + ',';
    return data;
}

QString signedInUser()
{
    return KVUserController::instance()->getCurrentUser()->getName();
}

// Each piece of the plain bytes as one message under the signed-in user's key.
QByteArray messagesOf(const QByteArray& plain, qint64 pieceSize)
{
    // The cuts have to match the server's, because a message is encrypted as a whole: 100004 bytes
    // in pieces of 1000 give 101 messages, the last holding 4 bytes. pieceSize must be above zero,
    // or the offset would not advance. An account must be signed in, since its name goes into the
    // encryption.
    QByteArray cipherText;
    for (qint64 offset = 0; offset < plain.size(); offset += pieceSize)
        cipherText += KVCryptoService::instance()->encryptHTTPMessageBody(plain.mid(offset, pieceSize), signedInUser());
    return cipherText;
}
}

// The media data routes of the loopback program against the program's own
// reader and writer of each form: the store's encrypted blocks, the message
// body cipher and plain files.
class TestKVLoopbackMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void uploadIsStoredPlain_data();
    void uploadIsStoredPlain();
    void downloadTakesTheFormOfItsKind_data();
    void downloadTakesTheFormOfItsKind();
    void undecryptableStreamStoresNothing();
    void streamingAddressServesThePlainFile();

private:
    qint64 seedMedium(const QString& type);
    QByteArray storedOnServer(qint64 mediaId);
    QHash<QString, QString> mediaParams(qint64 mediaId, const QString& blockSize = QString());
    // The plain bytes written through the program's media store; the stored file's path.
    QString storedFile(const QByteArray& plain);
    QByteArray receivedBytes() const;

    KVLoopbackServerProcess m_server;
    KVTestRestClient* m_pClient = nullptr;
    QTemporaryDir m_files;
    qint64 m_annaId = 0;
};

void TestKVLoopbackMedia::initTestCase()
{
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    m_annaId = m_server.createAccount(Anna, AnnaPassword, AnnaRegistrationId);
    QVERIFY(m_annaId > 0);
}

void TestKVLoopbackMedia::init()
{
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVTestAccount::signIn(Anna, AnnaPassword, AnnaRegistrationId, QString::number(m_annaId));
    m_pClient = new KVTestRestClient;
}

void TestKVLoopbackMedia::cleanup()
{
    // The client goes first, and with it the QFile that a plain upload made its child. An accessor
    // still counted after that has been left behind and fails the test.
    delete m_pClient;
    m_pClient = nullptr;
    QCOMPARE(KVServiceAccessor::liveAccessorCount(), 0);
}

qint64 TestKVLoopbackMedia::seedMedium(const QString& type)
{
    return m_server.seedObject(Anna, QStringLiteral("Media"),
                               QJsonObject{{QStringLiteral("media"),
                                            QJsonObject{{QStringLiteral("type"), type},
                                                        {QStringLiteral("mediaName"), QStringLiteral("m.bin")}}}});
}

QByteArray TestKVLoopbackMedia::storedOnServer(qint64 mediaId)
{
    int status = 0;
    // A status other than 200 becomes text such as "status 404", so that a comparison with the
    // expected bytes fails and shows why.
    const QByteArray data = m_server.control("GET", QStringLiteral("/control/media/%1").arg(mediaId), {}, &status);
    return status == 200 ? data : QByteArray("status ") + QByteArray::number(status);
}

QHash<QString, QString> TestKVLoopbackMedia::mediaParams(qint64 mediaId, const QString& blockSize)
{
    QHash<QString, QString> params{{QStringLiteral("mediaID"), QString::number(mediaId)}};
    // Without a block size the parameter is left out altogether, and the download test then
    // expects no block events.
    if (!blockSize.isEmpty())
        params.insert(QStringLiteral("blocksize"), blockSize);
    m_pClient->setUserID(params);
    return params;
}

QString TestKVLoopbackMedia::storedFile(const QByteArray& plain)
{
    // One file name serves all calls, so a later call replaces the result of an earlier one. An
    // empty path reports a failed open or a short write; callers notice it by checking it or by
    // failing to open it.
    const QString path = m_files.filePath(QStringLiteral("stored.bin"));
    QFile::remove(path);
    KVIODevice device(path, nullptr, KVIODevice::EncryptedMode);
    if (!device.open(QIODevice::WriteOnly) || device.write(plain) != plain.size())
        return QString();
    device.close();
    return path;
}

QByteArray TestKVLoopbackMedia::receivedBytes() const
{
    // A blockwise download leaves an entry for the blocks as well as the final one, so the bodies
    // are joined in order of arrival.
    QByteArray received;
    for (const KVTestRestClient::Completion& completion : qAsConst(m_pClient->completions))
        received += completion.body;
    return received;
}

void TestKVLoopbackMedia::uploadIsStoredPlain_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("31 bytes of an image, one message") << "message";
    QTest::newRow("31 stored blocks of an audio file") << "blocks";
    QTest::newRow("32 plain attachment file") << "plain";
}

void TestKVLoopbackMedia::uploadIsStoredPlain()
{
    QFETCH(QString, form);
    const QByteArray plain = mediaBytes();
    const qint64 mediaId = seedMedium(QStringLiteral("AUDIO"));
    if (form == QLatin1String("message")) {
        QHash<QString, QString> headers;
        m_pClient->setHardwareID(headers);
        QVERIFY(m_pClient->send(KVConnection::KVRequestMethodPut, KVConnection::KVRequestServiceTypeUser,
                                KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet, mediaParams(mediaId), headers,
                                plain));
    } else if (form == QLatin1String("blocks")) {
        const QString path = storedFile(plain);
        QVERIFY(!path.isEmpty());
        // PassThroughMode hands over the file as it lies on disk, in the encrypted form that
        // storedFile() wrote, with 16400 as its block size, where the downloads below pass 16384.
        QVERIFY(m_pClient->sendDevice(KVConnection::KVRequestMethodPut,
                                      KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet,
                                      mediaParams(mediaId, QStringLiteral("16400")),
                                      new KVIODevice(path, m_pClient, KVIODevice::PassThroughMode)));
    } else {
        QFile file(m_files.filePath(QStringLiteral("plain.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(plain) == plain.size());
        file.close();
        QVERIFY(m_pClient->sendDevice(KVConnection::KVRequestMethodPut,
                                      KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted,
                                      mediaParams(mediaId), new QFile(file.fileName(), m_pClient)));
    }
    QVERIFY(!m_pClient->events.contains(QStringLiteral("error")));
    QCOMPARE(m_pClient->events.last(), QStringLiteral("completion"));
    QCOMPARE(m_pClient->completions.last().status, 200);
    QCOMPARE(storedOnServer(mediaId), plain);
}

void TestKVLoopbackMedia::downloadTakesTheFormOfItsKind_data()
{
    // An empty block size means a download in one piece. The form column says how the expected
    // bytes are built: the store's own file, a run of messages, or the plain bytes where nothing
    // is left to decrypt after the client.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("blockSize");
    QTest::addColumn<QString>("form");
    QTest::newRow("audio in blocks: the store's file") << "AUDIO" << "16384" << "stored";
    QTest::newRow("video whole: the store's file") << "VIDEO" << QString() << "stored";
    QTest::newRow("attachment: one message per block") << "ATTACHMENT" << "16384" << "messages of 16384";
    QTest::newRow("attachment in other blocks") << "ATTACHMENT" << "1000" << "messages of 1000";
    QTest::newRow("image: one marked body, opened by the client") << "IMAGE" << QString() << "plain";
    QTest::newRow("font") << "FONT" << QString() << "plain";
    QTest::newRow("e-book") << "EPUB" << QString() << "plain";
    QTest::newRow("streaming video: plain") << "STREAMINGVIDEO" << "16384" << "plain";
}

void TestKVLoopbackMedia::downloadTakesTheFormOfItsKind()
{
    QFETCH(QString, type);
    QFETCH(QString, blockSize);
    QFETCH(QString, form);
    const QByteArray plain = mediaBytes();
    const qint64 mediaId = seedMedium(type);
    int status = 0;
    m_server.control("PUT", QStringLiteral("/control/media/%1").arg(mediaId), plain, &status);
    QCOMPARE(status, 200);

    QHash<QString, QString> headers;
    m_pClient->setHardwareID(headers);
    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet, mediaParams(mediaId, blockSize),
                            headers));
    QCOMPARE(m_pClient->events.last(), QStringLiteral("completion"));
    QCOMPARE(m_pClient->events.contains(QStringLiteral("block")), !blockSize.isEmpty());
    QByteArray expected = plain;
    if (form == QLatin1String("stored")) {
        QFile file(storedFile(plain));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stored form is compared byte for byte, which relies on the store writing the same
        // bytes whenever it gets the same plain content.
        expected = file.readAll();
    } else if (form.startsWith(QLatin1String("messages of "))) {
        // The prefix is 12 characters long, so "messages of 1000" yields 1000 here.
        expected = messagesOf(plain, form.mid(12).toLongLong());
    }
    // Sizes come first, since a differing length is printed as two numbers, while the check of the
    // content reports just true or false.
    QCOMPARE(receivedBytes().size(), expected.size());
    QVERIFY(receivedBytes() == expected);
}

void TestKVLoopbackMedia::undecryptableStreamStoresNothing()
{
    const qint64 mediaId = seedMedium(QStringLiteral("VIDEO"));
    int status = 0;
    m_server.control("PUT", QStringLiteral("/control/media/%1").arg(mediaId), "kept", &status);
    QFile file(m_files.filePath(QStringLiteral("garbage.bin")));
    // Two full blocks of the announced 16400 bytes, so the refusal is about the content and not
    // about an odd length.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(2 * 16400, 'x')) > 0);
    file.close();
    QVERIFY(m_pClient->sendDevice(KVConnection::KVRequestMethodPut,
                                  KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet,
                                  mediaParams(mediaId, QStringLiteral("16400")),
                                  new KVIODevice(file.fileName(), m_pClient, KVIODevice::PassThroughMode)));
    // The error has to be the sole event and the old content must survive: a server that replaced
    // the file before it had decrypted the blocks would have lost "kept".
    QCOMPARE(m_pClient->events, QStringList{"error"});
    QCOMPARE(m_pClient->errors.first().getMessage(), QStringLiteral("ENCRYPTION_FAILED"));
    QCOMPARE(storedOnServer(mediaId), QByteArray("kept"));
}

void TestKVLoopbackMedia::streamingAddressServesThePlainFile()
{
    const QByteArray plain = mediaBytes();
    const qint64 mediaId = seedMedium(QStringLiteral("STREAMINGVIDEO"));
    int status = 0;
    m_server.control("PUT", QStringLiteral("/control/media/%1").arg(mediaId), plain, &status);
    QHash<QString, QString> headers;
    m_pClient->setHardwareID(headers);
    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            KVConnection::KVFunctionTypeGetVideostreamingUrl, mediaParams(mediaId), headers));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    // The reply body is the address itself. Its path is fetched by a control call outside the
    // client, so no decryption in the client can hide an encrypted file.
    const QUrl address(QString::fromUtf8(m_pClient->completions.first().body));
    QVERIFY2(address.toString().startsWith(m_server.baseUrl()), qPrintable(address.toString()));
    QCOMPARE(m_server.control("GET", address.path(), {}, &status), plain);
    QCOMPARE(status, 200);
}

KV_TEST_MAIN(TestKVLoopbackMedia)
#include "tst_kvloopbackmedia.moc"
