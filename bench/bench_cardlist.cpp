// The largest reply of a first synchronisation: the card list, one unpaged
// GET of every card, for a collection of N cards (second argument, default
// 1,000,000) with sides of CSV-import size ("short", the first argument's
// default) or rich sides of about 1.3 KB each, some 3.1 KB of JSON a card
// ("rich"). The body is the program's own JSON of such cards, encrypted as the
// server sends it, served whole with its length from a server thread. Ours:
// the direct client's GET, taken piece by piece as the GET accessor takes a
// reply read whole where no proxy is set, decrypted with the accessor's
// cipher in place of the body, read into cards by the JSON reader with the
// body still held (side conversion off: it has a benchmark of its own).
// Baseline: the same bytes read by a raw socket into one buffer, decrypted
// with raw EVP and parsed with QJsonDocument. Printed: the reply's size, each
// side's time and its peak resident memory above the start after each step,
// and the ratios.
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include "KVBenchRawCipher.h"
#include "KVBenchTiming.h"
#include "KVCardSideForm.h"
#include "KVCryptoService.h"
#include "KVDirectHttpClient.h"
#include "KVFileCard.h"
#include "KVJsonParser.h"
#include "KVLogger.h"
#include "KVOpenSslAes.h"
#include "KVPeakMemory.h"

namespace {

const QString RegistrationId = QStringLiteral("bench-registration");
const QString SystemId = QStringLiteral("bench-machine");
const qint64 FirstCloudId = 1000000000000;
const double MiB = 1024.0 * 1024.0;

QString richSide(const QString& word)
{
    QString side;
    while (side.size() < 1300)
        side += QStringLiteral("<p><span style=\"font-size:14pt\"><b>%1</b> sind die <i>Kraftwerke</i> der "
                               "Zelle.</span></p>")
                    .arg(word);
    return side;
}

// One card's JSON as the program uploads it and the server gives it back,
// with a cloud id of as many digits as every card's.
QByteArray cardTemplate(bool rich)
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeText);
    card.setFilecardCloudID(FirstCloudId);
    card.setLessonCloudID(77001);
    card.setOrderId(12345);
    card.setQuestion(rich ? richSide(QStringLiteral("Mitochondrien")) : QStringLiteral("das Haus"));
    card.setAnswer(rich ? richSide(QStringLiteral("Mitochondria")) : QStringLiteral("the house"));
    card.setLastModifiedFromMSecondsSince1970(1500000000000);
    return KVJsonParser::getInstance()->convertObjectToJson(&card, {QStringLiteral("objectName")});
}

QByteArray cardList(bool rich, int count)
{
    const QByteArray one = cardTemplate(rich);
    const QByteArray id = QByteArray::number(FirstCloudId);
    const int idAt = one.indexOf(id);
    QByteArray list;
    list.reserve(int(qint64(one.size() + 1) * count + 2));
    list += '[';
    for (int index = 0; index < count; ++index) {
        if (index > 0)
            list += ',';
        const int at = list.size() + idAt;
        list += one;
        const QByteArray ownId = QByteArray::number(FirstCloudId + index);
        memcpy(list.data() + at, ownId.constData(), size_t(ownId.size()));
    }
    list += ']';
    return list;
}

// Answers each of the given number of connections with the one reply.
class ReplyServer
{
public:
    ReplyServer(const QByteArray& body, int connections)
        : m_body(body)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 4);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i)
                serveOne();
        });
    }
    ~ReplyServer()
    {
        m_thread.join();
        close(m_listener);
    }
    int port() const { return m_port; }

private:
    void serveOne()
    {
        const int connection = accept(m_listener, nullptr, nullptr);
        QByteArray request;
        char piece[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t count = read(connection, piece, sizeof piece);
            if (count <= 0)
                break;
            request.append(piece, int(count));
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nKVEncryptionType: message-body\r\n"
                                "Connection: close\r\nContent-Length: "
                                + QByteArray::number(m_body.size()) + "\r\n\r\n";
        writeAll(connection, head.constData(), head.size());
        writeAll(connection, m_body.constData(), m_body.size());
        close(connection);
    }
    static void writeAll(int connection, const char* data, qint64 size)
    {
        while (size > 0) {
            const ssize_t count = write(connection, data, size_t(qMin<qint64>(size, 1 << 20)));
            if (count <= 0)
                return;
            data += count;
            size -= count;
        }
    }

    QByteArray m_body;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

struct Steps
{
    double milliseconds = 0;
    qint64 readPeak = 0;
    qint64 decryptPeak = 0;
    qint64 parsePeak = 0;
    int cards = 0;
};

Steps ours(int port)
{
    Steps steps;
    KVPeakMemory peak;
    malloc_trim(0);
    peak.start();
    steps.milliseconds = kvBenchMilliseconds([&] {
        QNetworkAccessManager manager;
        KVDirectHttpClient client(&manager);
        QNetworkReply* reply =
            client.send("GET", QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))), QByteArray());
        QByteArray body;
        QObject::connect(reply, &QNetworkReply::readyRead, [&body, reply] { body += reply->readAll(); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        body += reply->readAll();
        delete reply;
        steps.readPeak = peak.growth();
        KVCryptoService* crypto = KVCryptoService::instance();
        const QByteArray keyText = crypto->getEncryptionKey(RegistrationId, SystemId);
        KVOpenSslAes cipher(crypto->calculateThirtyTwoByteKeyData(keyText), crypto->calculateEightByteSaltData(keyText));
        body = cipher.decryptBytes(body);
        steps.decryptPeak = peak.growth();
        const QList<KVFileCard*> cards = KVJsonParser::getInstance()->parseFilecardList(body);
        steps.parsePeak = peak.growth();
        steps.cards = cards.size();
        qDeleteAll(cards);
    });
    return steps;
}

Steps baseline(int port, const KVBenchRawCipher::Key& key)
{
    Steps steps;
    KVPeakMemory peak;
    malloc_trim(0);
    peak.start();
    steps.milliseconds = kvBenchMilliseconds([&] {
        const int connection = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port));
        ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        (void)write(connection, request.constData(), size_t(request.size()));
        QByteArray head;
        char byte = 0;
        while (!head.endsWith("\r\n\r\n") && read(connection, &byte, 1) == 1)
            head.append(byte);
        const int field = head.indexOf("Content-Length: ");
        const qint64 length = head.mid(field + 16).split('\r').first().toLongLong();
        QByteArray body(int(length), Qt::Uninitialized);
        qint64 done = 0;
        while (done < length) {
            const ssize_t count = read(connection, body.data() + done, size_t(length - done));
            if (count <= 0)
                break;
            done += count;
        }
        close(connection);
        steps.readPeak = peak.growth();
        body = KVBenchRawCipher::run(key, body, false);
        steps.decryptPeak = peak.growth();
        const QJsonDocument document = QJsonDocument::fromJson(body);
        steps.parsePeak = peak.growth();
        steps.cards = document.array().size();
    });
    return steps;
}

void print(const char* name, const Steps& steps)
{
    std::printf("%-9s %9.0f ms, %d cards; peak above start: read %7.0f MiB, decrypted %7.0f MiB, parsed %7.0f MiB\n",
                name, steps.milliseconds, steps.cards, steps.readPeak / MiB, steps.decryptPeak / MiB,
                steps.parsePeak / MiB);
}

} // namespace

int main(int argc, char* argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    KVCardSideForm::setConversionEnabled(false);
    KVLogger::instance()->setLogLevel(KVLogger::Warning);
    const bool rich = argc > 1 && QByteArray(argv[1]) == "rich";
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 1000000;

    const KVBenchRawCipher::Key key =
        KVBenchRawCipher::requesterKey(SystemId.toLatin1(), RegistrationId.toLatin1());
    QByteArray encrypted;
    qint64 plainSize = 0;
    {
        const QByteArray plain = cardList(rich, count);
        plainSize = plain.size();
        encrypted = KVBenchRawCipher::run(key, plain, true);
    }
    std::printf("%s sides, %d cards: the card list is %.1f MiB of JSON (%.0f bytes a card), %.1f MiB encrypted\n",
                rich ? "rich" : "short", count, plainSize / MiB, double(plainSize) / count, encrypted.size() / MiB);
    ReplyServer server(encrypted, 2);
    const Steps ourSteps = ours(server.port());
    const Steps rawSteps = baseline(server.port(), key);
    print("ours", ourSteps);
    print("baseline", rawSteps);
    std::printf("ratio: time %.2f, peak memory %.2f\n", ourSteps.milliseconds / rawSteps.milliseconds,
                double(ourSteps.parsePeak) / double(rawSteps.parsePeak));
    return 0;
}
