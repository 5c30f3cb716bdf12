// Two first synchronisations of one account through the loopback server
// program: client A uploads a new collection (10,000 cards of four types in
// 100 lessons with notes, favourites and learning states, and 100 MB of
// images, audio and video; half the lessons' sides in the card editor's form,
// half fragments and plain option texts), client B then downloads all of it.
// Both convert the card sides between the editor's form and the server form,
// as the program does. Each run has its own baseline in the same program:
// the same work done with the raw libraries against the same server routes,
// through one plain QNetworkAccessManager, so that both pay the same
// transport. No raw library makes the server form or the editor's form of a
// side (the hidden page is what the conversion gives the same result as, at
// about 30 ms a side), so the baselines do no conversion: the upload's sends
// the bodies ours made, the download's stores the sides as received, and the
// ratios hold ours with its conversion against raw work without one.
// - The upload's baseline reads the same changed rows with the SQLCipher C
//   API from a copy of A's database taken before the run, reads the stored
//   audio and video files, encrypts the bodies A encrypted with raw EVP, sends
//   the requests A sent with the same bodies, whole, parses the replies with
//   QJsonDocument and stores the new cloud ids, the media states and the
//   cleared changed flags with prepared statements in one transaction. Each
//   request with a body goes on a connection of its own: on a kept
//   connection Qt's HTTP client would hold every body for the server's
//   delayed acknowledgement, a wait our upload does not have.
// - The download's baseline sends the requests B sent, decrypts the replies
//   B decrypted with raw EVP, parses them with QJsonDocument, inserts the same
//   rows (categories, lessons, cards, options, gaps, user data, notes,
//   learning states, statistics, options, media records, and the default
//   learning states and statistics of the cards that came without them) with
//   prepared statements in one transaction into a fresh database, and writes the audio
//   and video files as they arrive, one fsync each. The server already sends
//   those files in the stored encrypted form, so ours and the baseline write
//   them as received.
// Printed: each run, its baseline, the ratio, the phases and the peak memory
// growth of each. Then the card-side HTML conversion's share of B: the card
// pages B received, fetched again and decrypted, read by the program's card
// reader with the conversion on and off (the difference is the conversion's
// share, nothing else differs), beside a QTextDocument setHtml/toHtml round
// trip of the same distinct sides of each page. Last, the clearing of the
// cards' changed flags against one raw UPDATE in one transaction.
//
// Usage: bench_sync [scale], scale 1.0 (default) is the full collection.
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVariant>

#include "KVAnswerInputItem.h"
#include "KVBenchRawCipher.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchRequestReplay.h"
#include "KVBenchSetUp.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVIODevice.h"
#include "KVJsonParser.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVPeakMemory.h"
#include "KVServerUrlProvider.h"
#include "KVSqlCipherDriver.h"
#include "KVSyncClient.h"
#include "KVSyncService.h"
#include "KVSystemInformation.h"
#include "KVTestDatabase.h"
#include "KVTestEnvironment.h"
#include "ParameterizedMultiMap.h"

using KVBenchRequestReplay::LoggedRequest;

namespace {
const QString Email = QStringLiteral("bench@loopback.test");
const QString Password = QStringLiteral("bench-password");

KVDatabase* db()
{
    return KVTestDatabase::facade();
}

// ---- The collection ----

// A side as the card editor writes it: the rich-text document of one
// paragraph, made once and filled with each side's text.
QString editorForm(const QString& text)
{
    static const QString placeholder = QStringLiteral("KVBENCHTEXT");
    static const QString document = [] {
        QTextDocument editor;
        editor.setHtml(QStringLiteral("<p>") + placeholder + QStringLiteral("</p>"));
        return editor.toHtml();
    }();
    return QString(document).replace(placeholder, text);
}

// Cards of the even lessons hold their sides in the editor's form, those of
// the odd ones fragments as exchange files bring them, and plain option texts.
KVFileCard* newCard(int index)
{
    const bool fromEditor = index / 100 % 2 == 0;
    const auto side = [fromEditor](const QString& text) {
        return fromEditor ? editorForm(text) : QStringLiteral("<p>") + text + QStringLiteral("</p>");
    };
    auto* card = new KVFileCard;
    card->setQuestion(side(QStringLiteral("Question %1 with some text to learn").arg(index)));
    card->setAnswer(side(QStringLiteral("Answer %1").arg(index)));
    if (index % 4 == 1) {
        card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
        for (int option = 0; option < 3; ++option) {
            auto* choice = new KVMultipleChoiceOption(card);
            const QString text = QStringLiteral("option %1").arg(option);
            choice->setAnswer(fromEditor ? editorForm(text) : text);
            card->addOption(choice);
        }
    } else if (index % 4 == 3) {
        card->setFilecardType(KVConnection::FilecardTypeVocabulary);
    } else if (index % 4 == 2) {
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
        kvBenchRequire(db()->storeFilecard(card.get(), lessonKey), "storeFilecard");
        if (index % 10 != 0)
            continue;
        KVFilecardUserdata userdata;
        userdata.setFavourite(true);
        kvBenchRequire(db()->storeFilecardUserdata(userdata, card->getID()), "storeFilecardUserdata");
        KVFilecardUserdataNote note;
        note.setNoteText(QStringLiteral("note %1").arg(index));
        note.setFilecardUserdataLocalID(userdata.getID());
        kvBenchRequire(db()->storeFilecardUserdataNote(note), "storeFilecardUserdataNote");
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
    kvBenchRequire(db()->storeMedia(media), "storeMedia");
}

void buildCollection(KVSyncClient& client, qint64 userCloudId, double scale)
{
    KVCategory category;
    category.setTitle(QStringLiteral("Benchmark"));
    category.setUserCloudID(QString::number(userCloudId));
    kvBenchRequire(db()->storeCategory(&category, 1), "storeCategory");
    const int lessons = qMax(1, int(100 * scale));
    db()->beginTransaction();
    for (int lessonIndex = 0; lessonIndex < lessons; ++lessonIndex) {
        KVLesson lesson;
        lesson.setTitle(QStringLiteral("Lesson %1").arg(lessonIndex));
        kvBenchRequire(db()->storeLesson(&lesson, category.getID(), 0), "storeLesson");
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

// ---- What is printed ----

// Milliseconds of each part of a baseline; the transfer is what is left of the run.
struct Phases
{
    double read = 0;
    double cipher = 0;
    double parse = 0;
    double store = 0;
    double files = 0;

    double work() const
    {
        return read + cipher + parse + store + files;
    }
};

struct Figure
{
    bool succeeded = false;
    double milliseconds = 0;
    qint64 peakGrowth = 0;
    Phases phases;
    // Our runs: the share in database statements and each object type's step with its milliseconds.
    double statementMilliseconds = 0;
    QList<QPair<int, qint64>> steps;
    // The baselines' checks: bodies that differ from what our run sent, rows not stored.
    int differingBodies = 0;
    int skippedElements = 0;
};

// The heap's free pages go back first, so that the growth counts what this run touches.
void startMemory(KVPeakMemory& memory)
{
    malloc_trim(0);
    memory.start();
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

void printRun(const char* name, const Figure& ours)
{
    QString steps;
    for (int index = 0; index < ours.steps.size(); ++index) {
        const qint64 end = index + 1 < ours.steps.size() ? ours.steps.at(index + 1).second : qint64(ours.milliseconds);
        steps += QStringLiteral(" %1:%2").arg(ours.steps.at(index).first).arg(end - ours.steps.at(index).second);
    }
    std::printf("%-34s %8.0f ms, peak +%6.1f MB%s\n", name, ours.milliseconds, megabytes(ours.peakGrowth),
                ours.succeeded ? "" : "   (FAILED)");
    std::printf("    database statements %.0f ms (%.1f %%); steps, download then upload (object type:ms)%s\n",
                ours.statementMilliseconds, 100.0 * ours.statementMilliseconds / qMax(1.0, ours.milliseconds),
                qPrintable(steps));
}

void printBaseline(const char* name, const Figure& ours, const Figure& baseline)
{
    std::printf("  %-32s %8.0f ms, peak +%6.1f MB   ratio %.2f%s\n", name, baseline.milliseconds,
                megabytes(baseline.peakGrowth), baseline.milliseconds > 0 ? ours.milliseconds / baseline.milliseconds : 0.0,
                baseline.succeeded ? "" : "   (FAILED)");
    const Phases& phases = baseline.phases;
    std::printf("    transfer %.0f, read %.0f, cipher %.0f, parse %.0f, store %.0f, files %.0f ms\n",
                baseline.milliseconds - phases.work(), phases.read, phases.cipher, phases.parse, phases.store,
                phases.files);
    if (baseline.differingBodies > 0 || baseline.skippedElements > 0)
        std::printf("    CHECK: %d bodies differ from ours, %d objects not stored\n", baseline.differingBodies,
                    baseline.skippedElements);
}

// Adds the milliseconds of a piece of work to one phase.
class PhaseClock
{
public:
    explicit PhaseClock(double& phase)
        : m_phase(phase)
    {
        m_timer.start();
    }

    ~PhaseClock()
    {
        m_phase += double(m_timer.nsecsElapsed()) / 1e6;
    }

private:
    double& m_phase;
    QElapsedTimer m_timer;
};

// ---- Our runs ----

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

    double milliseconds() const
    {
        return double(m_nanoseconds) / 1e6;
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

Figure timedSync(KVSyncClient& client)
{
    Figure run;
    KVPeakMemory memory;
    startMemory(memory);
    StatementClock statements;
    QElapsedTimer timer;
    timer.start();
    const QMetaObject::Connection stepEnds = QObject::connect(
        KVSyncService::getInstance(), &KVSyncService::signalObjectTypeProcessed,
        [&run, &timer](KVConnection::KVObjectType type) { run.steps.append({int(type), timer.elapsed()}); });
    run.succeeded = client.sync() == KVSyncClient::Succeeded;
    run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(stepEnds);
    run.statementMilliseconds = statements.milliseconds();
    run.peakGrowth = memory.growth();
    return run;
}

// ---- The raw side ----

// One prepared statement of a baseline, bound by position and run again and again.
class RawStatement
{
public:
    RawStatement(sqlite3* connection, const char* sql)
    {
        if (sqlite3_prepare_v2(connection, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "baseline statement refused: %s (%s)\n", sql, sqlite3_errmsg(connection));
    }

    ~RawStatement()
    {
        sqlite3_finalize(m_statement);
    }

    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    bool run(std::initializer_list<QVariant> values)
    {
        int position = 1;
        for (const QVariant& value : values)
            bind(position++, value);
        const int result = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }

    qint64 lastRowId() const
    {
        return sqlite3_last_insert_rowid(sqlite3_db_handle(m_statement));
    }

private:
    void bind(int position, const QVariant& value)
    {
        switch (value.type()) {
        case QVariant::String: {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(m_statement, position, text.constData(), text.size(), SQLITE_TRANSIENT);
            break;
        }
        case QVariant::ByteArray: {
            const QByteArray bytes = value.toByteArray();
            sqlite3_bind_blob(m_statement, position, bytes.constData(), bytes.size(), SQLITE_STATIC);
            break;
        }
        case QVariant::Invalid:
            sqlite3_bind_null(m_statement, position);
            break;
        default:
            sqlite3_bind_int64(m_statement, position, value.toLongLong());
            break;
        }
    }

    sqlite3_stmt* m_statement = nullptr;
};

void execute(sqlite3* connection, const char* sql)
{
    if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "baseline statement failed: %s (%s)\n", sql, sqlite3_errmsg(connection));
}

// A success, or the server's answer that nothing changed since the given time.
bool answered(const LoggedRequest& request, int status)
{
    const bool ok = (status >= 200 && status < 300) || status == 412;
    if (!ok)
        std::fprintf(stderr, "baseline request failed: %s %s, status %d\n", request.method.constData(),
                     qPrintable(request.url.path()), status);
    return ok;
}

bool isEncryptedMessage(const QByteArray& value)
{
    return value.compare("message-body", Qt::CaseInsensitive) == 0;
}

// The requester keys of the requests, derived once each as the client derives its own once.
class RequesterKeys
{
public:
    const KVBenchRawCipher::Key& of(const LoggedRequest& request)
    {
        const QByteArray id = request.header("hardwareid") + '\n' + request.header("registration_id");
        auto key = m_keys.find(id);
        if (key == m_keys.end())
            key = m_keys.insert(id, KVBenchRawCipher::requesterKey(request.header("hardwareid"),
                                                                    request.header("registration_id")));
        return *key;
    }

private:
    QHash<QByteArray, KVBenchRawCipher::Key> m_keys;
};

// The media data of one medium, "/User/<id>/Media/<cloud id>/data"; 0 for every other request.
qint64 mediaDataCloudId(const LoggedRequest& request)
{
    static const QRegularExpression route(QStringLiteral("/Media/(\\d+)/data$"));
    const QRegularExpressionMatch match = route.match(request.url.path());
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

int mediaTypeNumber(const QString& type)
{
    static const QHash<QString, int> numbers{{QStringLiteral("IMAGE"), 1},         {QStringLiteral("VIDEO"), 2},
                                             {QStringLiteral("AUDIO"), 3},         {QStringLiteral("FONT"), 5},
                                             {QStringLiteral("STREAMINGVIDEO"), 6}, {QStringLiteral("EPUB"), 7},
                                             {QStringLiteral("ATTACHMENT"), 8}};
    return numbers.value(type, 0);
}

qint64 deletedValue(const QJsonObject& fields)
{
    return fields.value(QStringLiteral("status")).toString() == QLatin1String("REMOVED") ? 1 : 0;
}

qint64 integer(const QJsonObject& fields, const char* name)
{
    return qint64(fields.value(QLatin1String(name)).toDouble());
}

QString text(const QJsonObject& fields, const char* name)
{
    return fields.value(QLatin1String(name)).toString();
}

// The download's work with the raw libraries, into a fresh database.
class DownloadBaseline
{
public:
    DownloadBaseline(sqlite3* connection, const QString& mediaFolder)
        : m_connection(connection)
        , m_mediaFolder(mediaFolder)
        , m_hardwareId(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString())
        , m_category(connection, "INSERT INTO KVCategory (title, fk_user, cloudID, object_changed_timestamp, "
                                 "deleted, changed) VALUES (?, 1, ?, ?, ?, 0)")
        , m_lesson(connection, "INSERT INTO KVLesson (orderID, title, fk_category, fk_parent_lesson, cloudID, "
                               "object_changed_timestamp, deleted, changed) VALUES (?, ?, ?, ?, ?, ?, ?, 0)")
        , m_card(connection, "INSERT INTO KVFileCard (orderID, cardType, title, question, answer, crib, "
                             "fk_lesson_filecard, timestamp, plain_question, plain_answer, plain_crib, cloudID, "
                             "object_changed_timestamp, deleted, changed, shared, isShareable, userCardID, "
                             "maxAllowedMCAnswer, displayType, pretendPossibleAnswers, casesensitive) "
                             "VALUES (?, ?, '', ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 0, ?, ?)")
        , m_option(connection, "INSERT INTO KVFileCardMC (file_id, checkbox, answer, explanation, plain_answer, "
                               "plain_explanation) VALUES (?, ?, ?, ?, ?, ?)")
        , m_gap(connection,
                "INSERT INTO KVAnswerInputItem (answer, belongsTo, uuid, orderID, fk_filecard) VALUES (?, ?, ?, ?, ?)")
        , m_userdata(connection, "INSERT INTO KVFilecardUserdata (cloudID, object_changed_timestamp, deleted, "
                                 "changed, favourite, fk_filecard) VALUES (?, ?, ?, 0, ?, ?)")
        , m_note(connection, "INSERT INTO KVFilecardUserdataNote (cloudID, object_changed_timestamp, deleted, "
                             "changed, note, orderID, fk_userdata) VALUES (?, ?, ?, 0, ?, ?, ?)")
        , m_learningState(connection, "INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, "
                                      "lastLearned, fk_learning_method_id, active, cloudID, "
                                      "object_changed_timestamp, deleted, changed) VALUES (?, ?, ?, ?, ?, 0, ?, ?, 0)")
        , m_statistics(connection, "INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, "
                                   "hardwareID, filecardCloudID, object_changed_timestamp, deleted, changed) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 0)")
        , m_config(connection, "INSERT OR REPLACE INTO options (key, value, lastModified, changed) VALUES (?, ?, ?, 0)")
        , m_media(connection, "INSERT INTO KVMedia (data, type, cloudID, object_changed_timestamp, deleted, changed, "
                              "mediaName, fk_filecard, originalMediaName, fk_lesson, internalMediaState, "
                              "latexFormula, webFormula) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 3, ?, 0)")
    {
    }

    Figure run(const QList<LoggedRequest>& requests)
    {
        Figure figure;
        KVPeakMemory memory;
        startMemory(memory);
        QElapsedTimer timer;
        timer.start();
        {
            PhaseClock clock(m_phases.store);
            execute(m_connection, "BEGIN");
        }
        bool allAnswered = true;
        for (const LoggedRequest& request : requests) {
            const qint64 mediaCloudId = request.method == "GET" ? mediaDataCloudId(request) : 0;
            allAnswered = (mediaCloudId != 0 ? fetchMediaData(request, mediaCloudId) : fetchReply(request))
                          && allAnswered;
        }
        {
            PhaseClock clock(m_phases.store);
            storeDefaultRows();
            execute(m_connection, "COMMIT");
        }
        figure.milliseconds = double(timer.nsecsElapsed()) / 1e6;
        figure.peakGrowth = memory.growth();
        figure.succeeded = allAnswered;
        figure.phases = m_phases;
        figure.skippedElements = m_skipped;
        return figure;
    }

private:
    struct MediaRecord
    {
        QJsonObject fields;
        int type = 0;
    };

    QByteArray fetch(const LoggedRequest& request, bool* ok, bool* encrypted)
    {
        QByteArray reply;
        *ok = answered(request, KVBenchRequestReplay::stream(
                                    m_manager, request, request.body,
                                    [&reply, encrypted](QNetworkReply& source, const QByteArray& piece) {
                                        *encrypted = isEncryptedMessage(source.rawHeader("KVEncryptionType"));
                                        reply.append(piece);
                                    }));
        return reply;
    }

    QByteArray plainReply(const LoggedRequest& request, bool* ok)
    {
        bool encrypted = false;
        const QByteArray reply = fetch(request, ok, &encrypted);
        if (!encrypted)
            return reply;
        PhaseClock clock(m_phases.cipher);
        return KVBenchRawCipher::run(m_keys.of(request), reply, false);
    }

    bool fetchReply(const LoggedRequest& request)
    {
        bool ok = false;
        const QByteArray reply = plainReply(request, &ok);
        QJsonDocument document;
        {
            PhaseClock clock(m_phases.parse);
            document = QJsonDocument::fromJson(reply);
        }
        if (document.isArray()) {
            PhaseClock clock(m_phases.store);
            for (const QJsonValue& element : document.array())
                storeElement(element.toObject());
        }
        return ok;
    }

    // Each element is one object under its wrapper's name.
    void storeElement(const QJsonObject& element)
    {
        if (element.isEmpty())
            return;
        const QString wrapper = element.constBegin().key();
        const QJsonObject fields = element.constBegin().value().toObject();
        if (wrapper == QLatin1String("textCard") || wrapper == QLatin1String("choiceCard")
            || wrapper == QLatin1String("inputItemFilecard"))
            storeCard(wrapper, fields);
        else if (wrapper == QLatin1String("methodInfo"))
            storeLearningState(fields);
        else if (wrapper == QLatin1String("statistics"))
            storeStatistics(fields);
        else if (wrapper == QLatin1String("media"))
            rememberMedium(fields);
        else if (wrapper == QLatin1String("filecarduserdata"))
            storeUserdata(fields);
        else if (wrapper == QLatin1String("filecarduserdatanote"))
            storeNote(fields);
        else if (wrapper == QLatin1String("lesson"))
            storeLesson(fields);
        else if (wrapper == QLatin1String("category"))
            storeCategory(fields);
        else if (wrapper == QLatin1String("config"))
            m_config.run({text(fields, "key"), text(fields, "value"), integer(fields, "lastModified")});
        else
            ++m_skipped;
    }

    // Every card has a learning state per learning method and statistics of this computer.
    void storeDefaultRows()
    {
        const QList<int> methods = KVLearningMethod::getAllLearningMethodIds();
        for (auto card = m_cards.cbegin(); card != m_cards.cend(); ++card) {
            for (int method : methods) {
                if (!m_storedStates.contains({card.key(), method}))
                    m_learningState.run({card.key(), 1, QVariant(), method, 0, 0, 0});
            }
            if (!m_storedStatistics.contains(card.key()))
                m_statistics.run({card.key(), 0, 0, m_hardwareId, card.value(), 0, 0});
        }
    }

    void remember(const QJsonObject& fields, const RawStatement& statement)
    {
        m_localIds.insert(integer(fields, "cloudID"), statement.lastRowId());
    }

    qint64 localId(const QJsonObject& fields, const char* reference) const
    {
        return m_localIds.value(integer(fields, reference), 0);
    }

    void storeCategory(const QJsonObject& fields)
    {
        m_category.run({text(fields, "title"), integer(fields, "cloudID"), integer(fields, "lastModified"),
                        deletedValue(fields)});
        remember(fields, m_category);
    }

    void storeLesson(const QJsonObject& fields)
    {
        m_lesson.run({integer(fields, "orderID"), text(fields, "title"), localId(fields, "category_ref"),
                      localId(fields, "parent_ref"), integer(fields, "cloudID"), integer(fields, "lastModified"),
                      deletedValue(fields)});
        remember(fields, m_lesson);
    }

    void storeCard(const QString& wrapper, const QJsonObject& fields)
    {
        const int type = wrapper == QLatin1String("choiceCard") ? 1 : wrapper == QLatin1String("inputItemFilecard") ? 4 : 0;
        const QString question = text(fields, "question");
        const QString answer = text(fields, "answer");
        const QString crib = text(fields, "crib");
        m_card.run({integer(fields, "orderID"), type, question, answer, crib, localId(fields, "lesson_ref"), question,
                    answer, crib, integer(fields, "cloudID"), integer(fields, "lastModified"), deletedValue(fields),
                    fields.value(QStringLiteral("shared")).toBool() ? 1 : 0,
                    fields.value(QStringLiteral("shareable")).toBool() ? 1 : 0, text(fields, "userCardID"),
                    integer(fields, "maxAllowedMCAnswer"),
                    fields.value(QStringLiteral("pretendPossibleAnswers")).toBool() ? 1 : 0,
                    fields.value(QStringLiteral("casesensitive")).toBool() ? 1 : 0});
        remember(fields, m_card);
        const qint64 cardKey = m_card.lastRowId();
        m_cards.insert(cardKey, integer(fields, "cloudID"));
        for (const QJsonValue& value : fields.value(QStringLiteral("answers")).toArray()) {
            const QJsonObject option = value.toObject();
            m_option.run({cardKey, option.value(QStringLiteral("state")).toBool() ? 1 : 0, text(option, "answer"),
                          text(option, "explanation"), text(option, "answer"), text(option, "explanation")});
        }
        for (const QJsonValue& value : fields.value(QStringLiteral("filecardAnswerInputItems")).toArray()) {
            const QJsonObject gap = value.toObject();
            m_gap.run({text(gap, "answer"), text(gap, "belongsTo"), text(gap, "uuid"), integer(gap, "orderID"),
                       cardKey});
        }
    }

    void storeUserdata(const QJsonObject& fields)
    {
        m_userdata.run({integer(fields, "cloudID"), integer(fields, "lastModified"), deletedValue(fields),
                        fields.value(QStringLiteral("is_favourite")).toBool() ? 1 : 0, localId(fields, "card_ref")});
        remember(fields, m_userdata);
    }

    void storeNote(const QJsonObject& fields)
    {
        m_note.run({integer(fields, "cloudID"), integer(fields, "lastModified"), deletedValue(fields),
                    text(fields, "text"), integer(fields, "orderID"), localId(fields, "userdata_ref")});
    }

    void storeLearningState(const QJsonObject& fields)
    {
        const QString lastLearned =
            QDateTime::fromMSecsSinceEpoch(integer(fields, "lastLearned"), Qt::UTC).toString(Qt::ISODateWithMs);
        const qint64 cardKey = localId(fields, "card_ref");
        const int method = int(integer(fields, "method_ref"));
        m_learningState.run({cardKey, integer(fields, "currentBox"), lastLearned, method,
                             fields.value(QStringLiteral("activated")).toBool() ? 1 : 0,
                             integer(fields, "lastModified"), deletedValue(fields)});
        m_storedStates.insert({cardKey, method});
    }

    void storeStatistics(const QJsonObject& fields)
    {
        const qint64 cardKey = localId(fields, "card_ref");
        m_statistics.run({cardKey, integer(fields, "rightAnswerCount"), integer(fields, "wrongAnswerCount"),
                          m_hardwareId, integer(fields, "card_ref"), integer(fields, "lastModified"),
                          deletedValue(fields)});
        m_storedStatistics.insert(cardKey);
    }

    void rememberMedium(const QJsonObject& fields)
    {
        m_records.insert(integer(fields, "cloudID"), {fields, mediaTypeNumber(text(fields, "type"))});
    }

    void storeMedium(const MediaRecord& record, const QByteArray& data)
    {
        PhaseClock clock(m_phases.store);
        const QJsonObject& fields = record.fields;
        m_media.run({data.isNull() ? QVariant() : QVariant(data), record.type, integer(fields, "cloudID"),
                     integer(fields, "lastModified"), deletedValue(fields), text(fields, "mediaName"),
                     localId(fields, "card_ref"), text(fields, "originalName"), localId(fields, "lesson_ref"),
                     text(fields, "latexFormula")});
    }

    // Images come whole into the record; audio and video go into their file as they arrive.
    bool fetchMediaData(const LoggedRequest& request, qint64 cloudId)
    {
        const MediaRecord record = m_records.value(cloudId);
        if (record.type == 1 || record.type == 5 || record.type == 7) {
            bool ok = false;
            const QByteArray data = plainReply(request, &ok);
            storeMedium(record, data);
            return ok;
        }
        const QString path = QDir(m_mediaFolder).filePath(text(record.fields, "mediaName"));
        const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".part"));
        int file = -1;
        {
            PhaseClock clock(m_phases.files);
            file = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        bool written = file >= 0;
        const bool ok = answered(
            request, KVBenchRequestReplay::stream(m_manager, request, request.body,
                                                  [this, file, &written](QNetworkReply&, const QByteArray& piece) {
                                                      PhaseClock clock(m_phases.files);
                                                      written = written
                                                                && ::write(file, piece.constData(), size_t(piece.size()))
                                                                       == piece.size();
                                                  }));
        {
            PhaseClock clock(m_phases.files);
            written = written && ::fsync(file) == 0;
            if (file >= 0)
                ::close(file);
            written = written && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
        }
        storeMedium(record, QByteArray());
        return ok && written;
    }

    sqlite3* m_connection;
    QString m_mediaFolder;
    QString m_hardwareId;
    QNetworkAccessManager m_manager;
    RequesterKeys m_keys;
    Phases m_phases;
    int m_skipped = 0;
    QHash<qint64, qint64> m_localIds;
    // Card local id to cloud id, and the rows the server sent for them.
    QHash<qint64, qint64> m_cards;
    QSet<QPair<qint64, int>> m_storedStates;
    QSet<qint64> m_storedStatistics;
    QHash<qint64, MediaRecord> m_records;
    RawStatement m_category;
    RawStatement m_lesson;
    RawStatement m_card;
    RawStatement m_option;
    RawStatement m_gap;
    RawStatement m_userdata;
    RawStatement m_note;
    RawStatement m_learningState;
    RawStatement m_statistics;
    RawStatement m_config;
    RawStatement m_media;
};

// The synced tables with their changed flag, in the order the upload reads them.
const char* const SyncedTables[] = {"KVCategory",         "KVLesson",         "KVFileCard",
                                    "KVFilecardUserdata", "KVFilecardUserdataNote", "KVMedia",
                                    "KVLearnSelection",   "KVFilecardLearningMethod", "KVLearningHistory",
                                    "KVFilecardStatistics", "options"};

// The table of the objects a create request names by its last path element.
QString createdTable(const LoggedRequest& request)
{
    static const QHash<QString, QString> tables{
        {QStringLiteral("Category"), QStringLiteral("KVCategory")},
        {QStringLiteral("Lesson"), QStringLiteral("KVLesson")},
        {QStringLiteral("Filecard"), QStringLiteral("KVFileCard")},
        {QStringLiteral("FilecardUserdata"), QStringLiteral("KVFilecardUserdata")},
        {QStringLiteral("FilecardUserdataNote"), QStringLiteral("KVFilecardUserdataNote")},
        {QStringLiteral("Media"), QStringLiteral("KVMedia")}};
    return tables.value(request.url.path().section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty));
}

// The upload's work with the raw libraries, on a copy of the uploading client's database.
class UploadBaseline
{
public:
    UploadBaseline(sqlite3* connection, const QString& mediaFolder)
        : m_connection(connection)
        , m_mediaFolder(mediaFolder)
    {
    }

    Figure run(const QList<LoggedRequest>& requests)
    {
        Figure figure;
        KVPeakMemory memory;
        startMemory(memory);
        QElapsedTimer timer;
        timer.start();
        readChangedRows();
        bool allAnswered = true;
        int storedFile = 0;
        for (const LoggedRequest& request : requests) {
            const QByteArray body = bodyOf(request, storedFile);
            if (body != request.body)
                ++m_differingBodies;
            allAnswered = send(request, body) && allAnswered;
        }
        storeResults();
        figure.milliseconds = double(timer.nsecsElapsed()) / 1e6;
        figure.peakGrowth = memory.growth();
        figure.succeeded = allAnswered;
        figure.phases = m_phases;
        figure.differingBodies = m_differingBodies;
        return figure;
    }

private:
    // Every column of every changed row, the options and gaps of the changed cards and the answer log.
    void readChangedRows()
    {
        PhaseClock clock(m_phases.read);
        for (const char* table : SyncedTables)
            readRows(table, QStringLiteral("SELECT * FROM %1 WHERE changed = 1 ORDER BY id").arg(QLatin1String(table)));
        readRows("KVFileCardMC",
                 QStringLiteral("SELECT * FROM KVFileCardMC WHERE file_id IN (SELECT id FROM KVFileCard WHERE changed = 1)"));
        readRows("KVAnswerInputItem", QStringLiteral("SELECT * FROM KVAnswerInputItem WHERE fk_filecard IN "
                                                     "(SELECT id FROM KVFileCard WHERE changed = 1)"));
        readRows("KVAnswerStatistics", QStringLiteral("SELECT * FROM KVAnswerStatistics"));
    }

    void readRows(const char* table, const QString& sql)
    {
        sqlite3_stmt* statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_connection, utf8.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "baseline read refused: %s (%s)\n", utf8.constData(), sqlite3_errmsg(m_connection));
            return;
        }
        const bool media = qstrcmp(table, "KVMedia") == 0;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int column = 0; column < columns; ++column)
                row.append(columnValue(statement, column));
            m_rows.append(row);
            rememberRow(table, statement, columns);
            if (media)
                rememberStoredFile(statement, columns);
        }
        sqlite3_finalize(statement);
    }

    static QVariant columnValue(sqlite3_stmt* statement, int column)
    {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(statement, column);
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                     sqlite3_column_bytes(statement, column));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                              sqlite3_column_bytes(statement, column));
        default:
            return QVariant();
        }
    }

    static int columnIndex(sqlite3_stmt* statement, int columns, const char* name)
    {
        for (int column = 0; column < columns; ++column) {
            if (qstrcmp(sqlite3_column_name(statement, column), name) == 0)
                return column;
        }
        return -1;
    }

    // The rows without a cloud id take the created ids in their order.
    void rememberRow(const char* table, sqlite3_stmt* statement, int columns)
    {
        const int cloudId = columnIndex(statement, columns, "cloudID");
        const int id = columnIndex(statement, columns, "id");
        if (cloudId >= 0 && id >= 0 && sqlite3_column_int64(statement, cloudId) == 0)
            m_rowsToCreate[QString::fromLatin1(table)].append(sqlite3_column_int64(statement, id));
    }

    void rememberStoredFile(sqlite3_stmt* statement, int columns)
    {
        const int type = int(sqlite3_column_int64(statement, columnIndex(statement, columns, "type")));
        const int id = columnIndex(statement, columns, "id");
        m_mediaIds.append(sqlite3_column_int64(statement, id));
        if (type == 2 || type == 3 || type == 8)
            m_storedFiles.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(
                statement, columnIndex(statement, columns, "mediaName")))));
    }

    // An encrypted body is encrypted here from what the server read; a stored
    // file's data are read from the media folder; every other body goes as logged.
    QByteArray bodyOf(const LoggedRequest& request, int& storedFile)
    {
        if (isEncryptedMessage(request.header("kvencryptiontype"))) {
            PhaseClock clock(m_phases.cipher);
            return KVBenchRawCipher::run(m_keys.of(request), request.plainBody, true);
        }
        if (request.method == "PUT" && mediaDataCloudId(request) != 0 && storedFile < m_storedFiles.size()) {
            PhaseClock clock(m_phases.files);
            QFile file(QDir(m_mediaFolder).filePath(m_storedFiles.at(storedFile++)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return request.body;
    }

    // On a kept connection Qt's HTTP client sends a body after its head and
    // waits for the delayed acknowledgement; a connection closed after the
    // request does not wait.
    bool send(LoggedRequest request, const QByteArray& body)
    {
        if (!body.isEmpty())
            request.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        QByteArray reply;
        const bool ok = answered(request, KVBenchRequestReplay::stream(m_manager, request, body,
                                                                       [&reply](QNetworkReply&, const QByteArray& piece) {
                                                                           reply.append(piece);
                                                                       }));
        QJsonDocument document;
        {
            PhaseClock clock(m_phases.parse);
            document = QJsonDocument::fromJson(reply);
        }
        const QString table = request.method == "POST" ? createdTable(request) : QString();
        if (!table.isEmpty() && document.isArray())
            takeCreatedIds(table, document.array());
        return ok;
    }

    void takeCreatedIds(const QString& table, const QJsonArray& created)
    {
        QList<qint64>& rows = m_rowsToCreate[table];
        for (const QJsonValue& value : created) {
            if (rows.isEmpty())
                return;
            const qint64 cloudId = value.isObject() ? qint64(value.toObject().constBegin()->toObject().value(
                                                                 QStringLiteral("cloudID")).toDouble())
                                                    : qint64(value.toDouble());
            m_createdIds.append({table, {rows.takeFirst(), cloudId}});
        }
    }

    // The cloud ids, the uploaded state of the media and the cleared flags, in one transaction.
    void storeResults()
    {
        PhaseClock clock(m_phases.store);
        execute(m_connection, "BEGIN");
        QHash<QString, std::shared_ptr<RawStatement>> updates;
        for (const auto& created : qAsConst(m_createdIds)) {
            std::shared_ptr<RawStatement>& update = updates[created.first];
            if (!update)
                update = std::make_shared<RawStatement>(
                    m_connection,
                    QStringLiteral("UPDATE %1 SET cloudID = ? WHERE id = ?").arg(created.first).toUtf8().constData());
            update->run({created.second.second, created.second.first});
        }
        RawStatement mediaState(m_connection, "UPDATE KVMedia SET internalMediaState = 1 WHERE id = ?");
        for (qint64 id : qAsConst(m_mediaIds))
            mediaState.run({id});
        for (const char* table : SyncedTables)
            execute(m_connection,
                    QStringLiteral("UPDATE %1 SET changed = 0 WHERE changed = 1").arg(QLatin1String(table)).toUtf8().constData());
        execute(m_connection, "DELETE FROM KVAnswerStatistics");
        execute(m_connection, "COMMIT");
    }

    sqlite3* m_connection;
    QString m_mediaFolder;
    QNetworkAccessManager m_manager;
    RequesterKeys m_keys;
    Phases m_phases;
    int m_differingBodies = 0;
    // Held until the run ends, as ours holds the objects it loaded.
    QList<QVariantList> m_rows;
    QHash<QString, QList<qint64>> m_rowsToCreate;
    QList<QPair<QString, QPair<qint64, qint64>>> m_createdIds;
    QList<qint64> m_mediaIds;
    QStringList m_storedFiles;
};

Figure downloadBaseline(KVSyncClient& freshClient, const QList<LoggedRequest>& requests)
{
    const QString path = freshClient.database().path();
    QTemporaryDir mediaFolder;
    sqlite3* connection = KVBenchRawDatabase::open(path, QString::fromLatin1(KVTestDatabase::Key));
    KVBenchRawDatabase::applySignedInSettings(connection);
    Figure figure;
    {
        DownloadBaseline baseline(connection, mediaFolder.path());
        figure = baseline.run(requests);
    }
    sqlite3_close(connection);
    return figure;
}

// Each run works on a copy of its own, as the rows were before our run.
Figure uploadBaseline(const QString& databaseCopy, const QString& mediaFolder, const QList<LoggedRequest>& requests)
{
    const QString path = databaseCopy + QStringLiteral(".run");
    QFile::remove(path);
    QFile::copy(databaseCopy, path);
    sqlite3* connection = KVBenchRawDatabase::open(path, QString::fromLatin1(KVTestDatabase::Key));
    KVBenchRawDatabase::applySignedInSettings(connection);
    Figure figure;
    {
        UploadBaseline baseline(connection, mediaFolder);
        figure = baseline.run(requests);
    }
    sqlite3_close(connection);
    return figure;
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

// ---- The card-side conversion's share ----

bool isCardPage(const QJsonDocument& page)
{
    if (!page.isArray() || page.array().isEmpty())
        return false;
    const QJsonObject element = page.array().first().toObject();
    return element.contains(QStringLiteral("textCard")) || element.contains(QStringLiteral("choiceCard"))
           || element.contains(QStringLiteral("inputItemFilecard"));
}

// The card pages of the download, fetched again and decrypted.
QList<QByteArray> cardPages(const QList<LoggedRequest>& requests)
{
    QNetworkAccessManager manager;
    RequesterKeys keys;
    QList<QByteArray> pages;
    for (const LoggedRequest& request : requests) {
        if (request.method != "GET" || mediaDataCloudId(request) != 0)
            continue;
        QByteArray reply;
        bool encrypted = false;
        KVBenchRequestReplay::stream(manager, request, request.body,
                                     [&reply, &encrypted](QNetworkReply& source, const QByteArray& piece) {
                                         encrypted = isEncryptedMessage(source.rawHeader("KVEncryptionType"));
                                         reply.append(piece);
                                     });
        if (encrypted)
            reply = KVBenchRawCipher::run(keys.of(request), reply, false);
        if (isCardPage(QJsonDocument::fromJson(reply)))
            pages.append(reply);
    }
    return pages;
}

// The pages read into cards by the program's card reader, the cards freed outside the time.
double readCardPages(const QList<QByteArray>& pages, bool converted)
{
    KVCardSideForm::setConversionEnabled(converted);
    double milliseconds = 0;
    for (const QByteArray& page : pages) {
        QElapsedTimer timer;
        timer.start();
        const QList<KVFileCard*> cards = KVJsonParser::getInstance()->parseFilecardList(page);
        milliseconds += double(timer.nsecsElapsed()) / 1e6;
        qDeleteAll(cards);
    }
    KVCardSideForm::setConversionEnabled(true);
    return milliseconds;
}

// The distinct rich-text sides of a page, as the card reader converts them:
// the card's three sides and each option's answer and explanation.
QSet<QPair<QString, bool>> sidesOfPage(const QJsonArray& cards)
{
    QSet<QPair<QString, bool>> sides;
    for (const QJsonValue& element : cards) {
        const QJsonObject wrappers = element.toObject();
        const QString wrapper = wrappers.constBegin().key();
        const QJsonObject fields = wrappers.constBegin().value().toObject();
        const bool vocabulary = wrapper == QLatin1String("textCard") && fields.value(QStringLiteral("vocabCard")).toVariant().toBool();
        for (const char* side : {"question", "crib", "answer"})
            sides.insert({text(fields, side), vocabulary});
        for (const QJsonValue& value : fields.value(QStringLiteral("answers")).toArray()) {
            const QJsonObject option = value.toObject();
            sides.insert({text(option, "answer"), false});
            sides.insert({text(option, "explanation"), false});
        }
    }
    return sides;
}

// A QTextDocument reads each distinct side of each page and writes its HTML.
double textDocumentRoundTrips(const QList<QByteArray>& pages, int* sideCount)
{
    QList<QSet<QPair<QString, bool>>> sides;
    for (const QByteArray& page : pages)
        sides.append(sidesOfPage(QJsonDocument::fromJson(page).array()));
    *sideCount = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QSet<QPair<QString, bool>>& pageSides : qAsConst(sides)) {
        for (const QPair<QString, bool>& side : pageSides) {
            if (side.first.isEmpty())
                continue;
            QTextDocument document;
            document.setHtml(side.first);
            document.toHtml();
            ++*sideCount;
        }
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

void benchConversionShare(const QList<LoggedRequest>& downloadRequests, const Figure& download)
{
    const QList<QByteArray> pages = cardPages(downloadRequests);
    const double converted = readCardPages(pages, true);
    const double unconverted = readCardPages(pages, false);
    int sides = 0;
    const double textDocument = textDocumentRoundTrips(pages, &sides);
    const double share = converted - unconverted;
    std::printf("%-34s %8.0f ms, %.1f %% of B (%d pages read: %.0f ms converted, %.0f ms not)\n",
                "card-side conversion's share of B", share, 100.0 * share / qMax(1.0, download.milliseconds),
                int(pages.size()), converted, unconverted);
    std::printf("  %-32s %8.0f ms   ratio %.2f   (%d distinct sides, one thread)\n", "QTextDocument round trips",
                textDocument, textDocument > 0 ? share / textDocument : 0.0, sides);
}

// The rows of each table the download fills, to check that the baseline stored the same rows as ours.
QMap<QString, qint64> rowCounts(const QString& path)
{
    QMap<QString, qint64> counts;
    sqlite3* connection = KVBenchRawDatabase::open(path, QString::fromLatin1(KVTestDatabase::Key));
    for (const char* table : {"KVCategory", "KVLesson", "KVFileCard", "KVFileCardMC", "KVAnswerInputItem",
                              "KVFilecardUserdata", "KVFilecardUserdataNote", "KVFilecardLearningMethod",
                              "KVFilecardStatistics", "KVMedia", "options"}) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        sqlite3_prepare_v2(connection, sql.constData(), -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            counts.insert(QString::fromLatin1(table), sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return counts;
}

void checkSameRows(const QString& oursPath, const QString& baselinePath)
{
    const QMap<QString, qint64> ours = rowCounts(oursPath);
    const QMap<QString, qint64> baseline = rowCounts(baselinePath);
    for (auto count = ours.cbegin(); count != ours.cend(); ++count) {
        if (baseline.value(count.key()) != count.value())
            std::printf("    CHECK: %s holds %lld rows in ours, %lld in the baseline\n", qPrintable(count.key()),
                        static_cast<long long>(count.value()), static_cast<long long>(baseline.value(count.key())));
    }
}

int bodyRequests(const QList<LoggedRequest>& requests)
{
    return int(std::count_if(requests.cbegin(), requests.cend(),
                             [](const LoggedRequest& request) { return !request.body.isEmpty(); }));
}

QString requestCounts(const QList<LoggedRequest>& requests)
{
    QMap<QByteArray, int> counts;
    qint64 bytes = 0;
    for (const LoggedRequest& request : requests) {
        ++counts[request.method];
        bytes += request.body.size();
    }
    QStringList parts;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        parts << QStringLiteral("%1 %2").arg(count.value()).arg(QString::fromLatin1(count.key()));
    return QStringLiteral("%1 requests (%2), %3 MB of bodies")
        .arg(requests.size())
        .arg(parts.join(QStringLiteral(", ")))
        .arg(megabytes(bytes), 0, 'f', 1);
}
}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    const double scale = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;
    // As a signed-in user's database runs, the card sides converted
    // between the editor's form and the server form.
    db()->setOptimizationsEnabled(true);
    KVLoopbackServerProcess server;
    // The baselines send the logged requests again, so the log keeps bodies whole and credentials.
    if (!server.start({QStringLiteral("--log-whole-bodies"), QStringLiteral("--log-credentials")})) {
        std::fprintf(stderr, "the loopback server did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    KVServerUrlProvider::instance()->setBaseUrl(server.baseUrl());
    const qint64 userCloudId = server.createAccount(Email, Password, QStringLiteral("bench-registration-a"));
    KVSyncClient uploader(Email, Password, QStringLiteral("bench-registration-a"), QStringLiteral("BENCH-MACHINE-A"));
    KVSyncClient downloader(Email, Password, QStringLiteral("bench-registration-b"), QStringLiteral("BENCH-MACHINE-B"));

    uploader.activate(userCloudId);
    buildCollection(uploader, userCloudId, scale);
    const QString uploaderMedia = QFileInfo(uploader.mediaPath(QStringLiteral("x"))).path();
    // The upload's baseline reads the rows as they were before the run.
    QTemporaryDir copies;
    const QString uploaderCopy = copies.filePath(QStringLiteral("uploader.bdb"));
    uploader.deactivate();
    QFile::copy(uploader.database().path(), uploaderCopy);
    uploader.activate(userCloudId);
    server.clearRequests();
    const Figure upload = timedSync(uploader);
    const QList<LoggedRequest> uploadRequests = KVBenchRequestReplay::loggedRequests(server);

    downloader.activate(userCloudId);
    server.clearRequests();
    const Figure download = timedSync(downloader);
    const QList<LoggedRequest> downloadRequests = KVBenchRequestReplay::loggedRequests(server);

    KVSyncClient fresh(Email, Password, QStringLiteral("bench-registration-b"), QStringLiteral("BENCH-MACHINE-B"));
    fresh.activate(userCloudId);
    fresh.deactivate();
    const Figure downloadRaw = downloadBaseline(fresh, downloadRequests);

    // Last: its creates put another copy of the collection on the server.
    const Figure uploadRaw = uploadBaseline(uploaderCopy, uploaderMedia, uploadRequests);

    std::printf("bench_sync, scale %.2f\n", scale);
    std::printf("upload: %s\n", qPrintable(requestCounts(uploadRequests)));
    std::printf("download: %s\n", qPrintable(requestCounts(downloadRequests)));
    printRun("first sync, client A uploads", upload);
    printBaseline("baseline, bodies without waiting", upload, uploadRaw);
    std::printf("    (%d requests with a body, each on a connection of its own)\n", bodyRequests(uploadRequests));
    printRun("first sync, client B downloads", download);
    printBaseline("baseline", download, downloadRaw);
    checkSameRows(downloader.database().path(), fresh.database().path());
    downloader.activate(userCloudId);
    benchConversionShare(downloadRequests, download);
    benchFlagClearing(downloader);
    downloader.deactivate();
    return upload.succeeded && download.succeeded && uploadRaw.succeeded
                   && downloadRaw.succeeded
               ? 0
               : 1;
}
