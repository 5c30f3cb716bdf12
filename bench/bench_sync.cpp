// Two first synchronisations of one account through the loopback server
// program: client A uploads a new collection (10,000 cards of three types in
// 100 lessons with notes, favourites and learning states, and 100 MB of
// images, audio and video), client B then downloads all of it. Beside each
// run, in the same program, the same bodies go through one plain
// QNetworkAccessManager against the server's raw routes, body for body, and
// the ratio is printed, and the share of each run spent in database
// statements (stores and the reads around them). A third client downloads
// once more with the card-side HTML conversion on: the difference is the
// conversion's share. Last, the clearing of the cards' changed flags
// against one raw UPDATE in one transaction.
//
// Usage: bench_sync [scale], scale 1.0 (default) is the full collection.
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlQuery>

#include "KVAnswerInputItem.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVIODevice.h"
#include "KVLesson.h"
#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVServerUrlProvider.h"
#include "KVSqlCipherDriver.h"
#include "KVSyncService.h"
#include "KVSyncClient.h"
#include "KVTestDatabase.h"
#include "KVTestEnvironment.h"
#include "ParameterizedMultiMap.h"

namespace {
const QString Email = QStringLiteral("bench@loopback.test");
const QString Password = QStringLiteral("bench-password");

KVDatabase* db()
{
    return KVTestDatabase::facade();
}

KVFileCard* newCard(int index)
{
    auto* card = new KVFileCard;
    card->setQuestion(QStringLiteral("<p>Question %1 with some text to learn</p>").arg(index));
    card->setAnswer(QStringLiteral("<p>Answer %1</p>").arg(index));
    if (index % 3 == 1) {
        card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
        for (int option = 0; option < 3; ++option) {
            auto* choice = new KVMultipleChoiceOption(card);
            choice->setAnswer(QStringLiteral("option %1").arg(option));
            card->addOption(choice);
        }
    } else if (index % 3 == 2) {
        card->setFilecardType(KVConnection::FilecardTypeCloze);
        auto* gap = new KVAnswerInputItem(card);
        gap->setAnswer(QStringLiteral("gap"));
        gap->setUuid(QStringLiteral("gap-%1").arg(index));
        card->addItem(gap);
    }
    return card;
}

void addCards(int lessonKey, int firstIndex, int count)
{
    for (int index = firstIndex; index < firstIndex + count; ++index) {
        std::unique_ptr<KVFileCard> card(newCard(index));
        db()->storeFilecard(card.get(), lessonKey);
        if (index % 10 != 0)
            continue;
        KVFilecardUserdata userdata;
        userdata.setFavourite(true);
        db()->storeFilecardUserdata(userdata, card->getID());
        KVFilecardUserdataNote note;
        note.setNoteText(QStringLiteral("note %1").arg(index));
        note.setFilecardUserdataLocalID(userdata.getID());
        db()->storeFilecardUserdataNote(note);
    }
}

QByteArray mediaBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        bytes[index] = char((index * 31 + seed * 7) % 253);
    return bytes;
}

void addMedium(KVSyncClient& client, KVConnection::KVMediaType type, int index, int size, int cardKey)
{
    KVMedia media;
    media.setType(type);
    media.setMedianame(QStringLiteral("bench-%1.bin").arg(index));
    media.setFKFilecard(cardKey);
    const QByteArray bytes = mediaBytes(size, index);
    if (type == KVConnection::KVMediaTypeImage) {
        media.setData(bytes);
    } else {
        KVIODevice file(client.mediaPath(media.getMediaName()), nullptr, KVIODevice::EncryptedMode);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
    }
    db()->storeMedia(media);
}

void buildCollection(KVSyncClient& client, qint64 userCloudId, double scale)
{
    KVCategory category;
    category.setTitle(QStringLiteral("Benchmark"));
    category.setUserCloudID(QString::number(userCloudId));
    db()->storeCategory(&category, 1);
    const int lessons = qMax(1, int(100 * scale));
    db()->beginTransaction();
    for (int lessonIndex = 0; lessonIndex < lessons; ++lessonIndex) {
        KVLesson lesson;
        lesson.setTitle(QStringLiteral("Lesson %1").arg(lessonIndex));
        db()->storeLesson(&lesson, category.getID(), 0);
        addCards(lesson.getID(), lessonIndex * 100, 100);
    }
    db()->commitTransaction();
    const int media = qMax(3, int(130 * scale));
    for (int index = 0; index < media; ++index) {
        const int kind = index % 13;
        // 40 images of 250 KB, 45 audio files and 45 videos of 1 MB at full scale.
        const auto type = kind < 4 ? KVConnection::KVMediaTypeImage
                                   : (kind < 8 || kind == 12 ? KVConnection::KVMediaTypeAudio : KVConnection::KVMediaTypeVideo);
        addMedium(client, type, index, type == KVConnection::KVMediaTypeImage ? 250000 : 1000000, index + 1);
    }
}

// The same bodies through one plain access manager against the raw routes.
class RawBaseline
{
public:
    explicit RawBaseline(KVLoopbackServerProcess& server)
        : m_server(server)
    {
    }

    qint64 send(const QByteArray& method, const QByteArray& body)
    {
        QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("raw/bytes")));
        request.setRawHeader("X-Control-Token", m_server.token().toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        QNetworkReply* reply = m_manager.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 received = reply->readAll().size();
        delete reply;
        return received;
    }

private:
    KVLoopbackServerProcess& m_server;
    QNetworkAccessManager m_manager;
};

QList<QPair<QByteArray, QByteArray>> loggedBodies(KVLoopbackServerProcess& server)
{
    QList<QPair<QByteArray, QByteArray>> bodies;
    for (const QJsonValue& entry : server.requests()) {
        const QJsonObject request = entry.toObject();
        bodies.append({request.value(QStringLiteral("method")).toString().toLatin1(),
                       QByteArray::fromBase64(request.value(QStringLiteral("body")).toString().toLatin1())});
    }
    return bodies;
}

qint64 uploadBaseline(KVLoopbackServerProcess& server, const QList<QPair<QByteArray, QByteArray>>& bodies)
{
    RawBaseline raw(server);
    QElapsedTimer timer;
    timer.start();
    for (const auto& body : bodies)
        raw.send(body.first == "GET" ? QByteArray("POST") : body.first, body.second);
    return timer.elapsed();
}

// Each body the uploader sent is fetched once, as the downloading client fetches it.
qint64 downloadBaseline(KVLoopbackServerProcess& server, const QList<QPair<QByteArray, QByteArray>>& bodies)
{
    RawBaseline raw(server);
    qint64 elapsed = 0;
    for (const auto& body : bodies) {
        raw.send("PUT", body.second);
        QElapsedTimer timer;
        timer.start();
        raw.send("GET", QByteArray());
        elapsed += timer.elapsed();
    }
    return elapsed;
}

// Sums the time SQLite reports for every statement of the active client's connection.
class StatementClock
{
public:
    StatementClock()
    {
        sqlite3_trace_v2(connection(), SQLITE_TRACE_PROFILE, &StatementClock::profiled, this);
    }

    ~StatementClock()
    {
        sqlite3_trace_v2(connection(), 0, nullptr, nullptr);
    }

    qint64 milliseconds() const
    {
        return m_nanoseconds / 1000000;
    }

private:
    static sqlite3* connection()
    {
        return static_cast<KVSqlCipherDriver*>(QSqlDatabase::database(db()->connectionName()).driver())->connection();
    }

    static int profiled(unsigned, void* context, void*, void* nanoseconds)
    {
        static_cast<StatementClock*>(context)->m_nanoseconds += *static_cast<sqlite3_int64*>(nanoseconds);
        return 0;
    }

    qint64 m_nanoseconds = 0;
};

struct TimedRun
{
    bool succeeded = false;
    qint64 milliseconds = 0;
    qint64 statementMilliseconds = 0;
    // Each object type's step and the milliseconds from the start of the run to its beginning.
    QList<QPair<int, qint64>> steps;
};

TimedRun timedSync(KVSyncClient& client)
{
    TimedRun run;
    StatementClock statements;
    QElapsedTimer timer;
    timer.start();
    const QMetaObject::Connection stepEnds = QObject::connect(
        KVSyncService::getInstance(), &KVSyncService::signalObjectTypeProcessed,
        [&run, &timer](KVConnection::KVObjectType type) { run.steps.append({int(type), timer.elapsed()}); });
    run.succeeded = client.sync() == KVSyncClient::Succeeded;
    run.milliseconds = timer.elapsed();
    QObject::disconnect(stepEnds);
    run.statementMilliseconds = statements.milliseconds();
    return run;
}

double share(qint64 part, qint64 whole)
{
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0.0;
}

void printRun(const char* name, qint64 run, qint64 baseline)
{
    std::printf("%-34s %8lld ms   plain transfer %8lld ms   ratio %.2f\n", name, static_cast<long long>(run),
                static_cast<long long>(baseline), baseline > 0 ? double(run) / double(baseline) : 0.0);
}

void printShares(const TimedRun& run)
{
    std::printf("%-34s %8lld ms   database statements %5.1f%% of the run\n", "",
                static_cast<long long>(run.statementMilliseconds), share(run.statementMilliseconds, run.milliseconds));
    QString steps;
    for (int index = 0; index < run.steps.size(); ++index) {
        const qint64 end = index + 1 < run.steps.size() ? run.steps.at(index + 1).second : run.milliseconds;
        steps += QStringLiteral(" %1:%2").arg(run.steps.at(index).first).arg(end - run.steps.at(index).second);
    }
    std::printf("%-34s steps, download then upload (object type:ms)%s\n", "", qPrintable(steps));
}

void benchFlagClearing(KVSyncClient& client)
{
    QSqlQuery ids(QSqlDatabase::database(db()->connectionName()));
    ids.exec(QStringLiteral("SELECT id FROM KVFileCard"));
    ParameterizedMultiMap flags;
    while (ids.next())
        flags.insert(QStringLiteral("KVFileCard"), ids.value(0).toLongLong());
    client.database().execute(QStringLiteral("UPDATE KVFileCard SET changed = 1"));
    QElapsedTimer timer;
    timer.start();
    db()->disableChangedFlag(flags);
    const qint64 ours = timer.nsecsElapsed() / 1000;
    client.database().execute(QStringLiteral("UPDATE KVFileCard SET changed = 1"));
    timer.restart();
    client.database().execute(QStringLiteral("BEGIN"));
    client.database().execute(QStringLiteral("UPDATE KVFileCard SET changed = 0"));
    client.database().execute(QStringLiteral("COMMIT"));
    const qint64 raw = timer.nsecsElapsed() / 1000;
    std::printf("%-34s %8lld us   one raw UPDATE   %8lld us   ratio %.2f   (%d flags)\n", "clearing changed flags",
                static_cast<long long>(ours), static_cast<long long>(raw), raw > 0 ? double(ours) / double(raw) : 0.0,
                int(flags.size()));
}
}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    const double scale = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;
    KVCardSideForm::setConversionEnabled(false);
    // As a signed-in user's database runs.
    db()->setOptimizationsEnabled(true);
    KVLoopbackServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "the loopback server did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    KVServerUrlProvider::instance()->setBaseUrl(server.baseUrl());
    const qint64 userCloudId = server.createAccount(Email, Password, QStringLiteral("bench-registration-a"));
    KVSyncClient uploader(Email, Password, QStringLiteral("bench-registration-a"), QStringLiteral("BENCH-MACHINE-A"));
    KVSyncClient downloader(Email, Password, QStringLiteral("bench-registration-b"), QStringLiteral("BENCH-MACHINE-B"));

    uploader.activate(userCloudId);
    buildCollection(uploader, userCloudId, scale);
    server.clearRequests();
    const TimedRun upload = timedSync(uploader);
    const QList<QPair<QByteArray, QByteArray>> uploadBodies = loggedBodies(server);

    downloader.activate(userCloudId);
    const TimedRun download = timedSync(downloader);

    KVSyncClient converter(Email, Password, QStringLiteral("bench-registration-c"), QStringLiteral("BENCH-MACHINE-C"));
    converter.activate(userCloudId);
    KVCardSideForm::setConversionEnabled(true);
    const TimedRun converted = timedSync(converter);
    KVCardSideForm::setConversionEnabled(false);
    converter.deactivate();

    std::printf("bench_sync, scale %.2f: %d requests of the upload\n", scale, int(uploadBodies.size()));
    printRun(upload.succeeded ? "first sync, client A uploads" : "first sync, client A FAILED", upload.milliseconds,
             uploadBaseline(server, uploadBodies));
    printShares(upload);
    printRun(download.succeeded ? "first sync, client B downloads" : "first sync, client B FAILED",
             download.milliseconds, downloadBaseline(server, uploadBodies));
    printShares(download);
    std::printf("%-34s %8lld ms   with the card-side conversion: %lld ms, its share %.1f%%\n",
                converted.succeeded ? "first sync, client C converts" : "first sync, client C FAILED",
                static_cast<long long>(converted.milliseconds),
                static_cast<long long>(converted.milliseconds - download.milliseconds),
                share(converted.milliseconds - download.milliseconds, converted.milliseconds));
    downloader.activate(userCloudId);
    benchFlagClearing(downloader);
    downloader.deactivate();
    return upload.succeeded && download.succeeded && converted.succeeded ? 0 : 1;
}
