#include <memory>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "KVAnswerInputItem.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVCommunicationUserService.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVIODevice.h"
#include "KVFakeClock.h"
#include "KVLesson.h"
#include "KVLoginBaseController.h"
#include "KVMedia.h"
#include "KVLogger.h"
#include "KVLoopbackServerProcess.h"
#include "KVMultipleChoiceOption.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSyncClient.h"
#include "KVSyncService.h"
#include "KVSynchronizerUpload.h"
#include "KVTestDatabase.h"
#include "KVTestEnvironment.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVScriptedDialogPresenter.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("anna-secret");

KVDatabase* db()
{
    return KVTestDatabase::facade();
}

// The child: one installation's synchronisation, for its parent to kill.
int syncAsChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    KVCardSideForm::setConversionEnabled(false);
    return int(KVSyncClient::syncAsChild(application.arguments().mid(2)));
}
}

// Synchronisation runs of two installations of one account through the
// loopback server program.
class TestKVSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstSyncBringsTheCollectionToTheOtherClient();
    void nothingChangedSendsNothingAndSucceedsAtOnce();
    void maintenanceEndsTheRunBeforeAnyMark();
    void failedStepKeepsTheMarkAndTheFlags_data();
    void failedStepKeepsTheMarkAndTheFlags();
    void tieTakesTheServersCategoryAndKeepsTheLocalCard();
    void newChildLessonFindsItsNewParent_data();
    void newChildLessonFindsItsNewParent();
    void orphanComesWithTheNextFullSync();
    void activationBufferSize_data();
    void activationBufferSize();
    void historyDurationIsStoredInMilliseconds();
    void streamingVideoIsNeverFetched();
    void askRule_data();
    void askRule();
    void badCredentialsAskOnlyForReauthentication();
    void lessonSyncOrderDownloadsOnlyTheLessonsWhole();
    void unconfirmedMediumKeepsItsChangedFlag();
    void droppedMediaDownloadKeepsTheOldFile();
    void everyMediaTypeArrivesByteIdentical_data();
    void everyMediaTypeArrivesByteIdentical();
    void legalDocumentsBeforeARun_data();
    void legalDocumentsBeforeARun();
    void killedClientKeepsItsMarkAndConverges();

private:
    KVSyncClient& first();
    KVSyncClient& second();
    void activate(KVSyncClient& client);
    // A category with a lesson, a sub-lesson and a card of each type, user data and a note.
    void buildCollection();
    QStringList rows(const QString& statement) const;
    qint64 latestMark() const;
    int requestCount(int functionType);
    // Stores a server object as uploaded now, with a reserved cloud id of its own in its body.
    qint64 seed(const QString& type, const QString& wrapper, QJsonObject object);
    qint64 cloudIdOf(const QString& statement) const;
    // A medium of the first text card: an image in the database, audio and video in the
    // encrypted media store, an attachment as a plain file of the media folder.
    void addMedium(KVSyncClient& client, KVConnection::KVMediaType type, const QString& name,
                   const QByteArray& bytes);
    QByteArray mediumBytes(KVSyncClient& client, KVConnection::KVMediaType type, const QString& name) const;

    std::unique_ptr<KVLoopbackServerProcess> m_pServer;
    std::unique_ptr<KVSyncClient> m_pFirst;
    std::unique_ptr<KVSyncClient> m_pSecond;
    qint64 m_annaId = 0;
};

void TestKVSync::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVCardSideForm::setConversionEnabled(false);
    // Only a failsafe: the legal check's wait ends with the answer, and a
    // time-out would count as a server that cannot tell.
    KVLoginBaseController::LegalCheckTimeout = 30000;
}

void TestKVSync::init()
{
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pServer = std::make_unique<KVLoopbackServerProcess>();
    QVERIFY2(m_pServer->start(), qPrintable(m_pServer->errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_pServer->baseUrl());
    m_annaId = m_pServer->createAccount(Anna, AnnaPassword, QStringLiteral("registration-a"));
    QVERIFY(m_annaId > 0);
    m_pFirst = std::make_unique<KVSyncClient>(Anna, AnnaPassword, QStringLiteral("registration-a"),
                                              QStringLiteral("MACHINE-A"));
    m_pSecond = std::make_unique<KVSyncClient>(Anna, AnnaPassword, QStringLiteral("registration-b"),
                                               QStringLiteral("MACHINE-B"));
}

void TestKVSync::cleanup()
{
    db()->closeDatabaseConnection();
    m_pFirst.reset();
    m_pSecond.reset();
    m_pServer.reset();
}

KVSyncClient& TestKVSync::first()
{
    return *m_pFirst;
}

KVSyncClient& TestKVSync::second()
{
    return *m_pSecond;
}

void TestKVSync::activate(KVSyncClient& client)
{
    client.activate(m_annaId);
}

void TestKVSync::buildCollection()
{
    KVCategory category;
    category.setTitle(QStringLiteral("Sprachen"));
    category.setUserCloudID(QString::number(m_annaId));
    QVERIFY(db()->storeCategory(&category, 1));
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("Englisch"));
    QVERIFY(db()->storeLesson(&lesson, category.getID(), 0));
    KVLesson child;
    child.setTitle(QStringLiteral("Verben"));
    QVERIFY(db()->storeLesson(&child, category.getID(), lesson.getID()));

    QList<KVFileCard*> cards;
    auto* text = new KVFileCard;
    text->setQuestion(QStringLiteral("to go"));
    text->setAnswer(QStringLiteral("gehen"));
    auto* choice = new KVFileCard;
    choice->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    choice->setQuestion(QStringLiteral("Which is a verb?"));
    for (const QString& answer : {QStringLiteral("run"), QStringLiteral("table")}) {
        auto* option = new KVMultipleChoiceOption(choice);
        option->setAnswer(answer);
        choice->addOption(option);
    }
    auto* cloze = new KVFileCard;
    cloze->setFilecardType(KVConnection::FilecardTypeCloze);
    cloze->setQuestion(QStringLiteral("I ___ home"));
    auto* gap = new KVAnswerInputItem(cloze);
    gap->setAnswer(QStringLiteral("go"));
    gap->setUuid(QStringLiteral("gap-1"));
    cloze->addItem(gap);
    cards << text << choice << cloze;
    for (KVFileCard* card : qAsConst(cards))
        QVERIFY(db()->storeFilecard(card, child.getID()));
    KVFilecardUserdata userdata;
    userdata.setFavourite(true);
    QVERIFY(db()->storeFilecardUserdata(userdata, text->getID()));
    KVFilecardUserdataNote note;
    note.setNoteText(QStringLiteral("irregular"));
    note.setFilecardUserdataLocalID(userdata.getID());
    QVERIFY(db()->storeFilecardUserdataNote(note));
    qDeleteAll(cards);
}

QStringList TestKVSync::rows(const QString& statement) const
{
    QSqlQuery query(QSqlDatabase::database(db()->connectionName()));
    QStringList result;
    if (!query.exec(statement))
        return {QStringLiteral("failed: ") + statement};
    while (query.next()) {
        QStringList values;
        for (int column = 0; column < query.record().count(); ++column)
            values << query.value(column).toString();
        result << values.join('|');
    }
    return result;
}

qint64 TestKVSync::latestMark() const
{
    QDateTime mark;
    return db()->loadLastSyncTimestamp(mark) ? mark.toMSecsSinceEpoch() : 0;
}

int TestKVSync::requestCount(int functionType)
{
    int count = 0;
    for (const QJsonValue& entry : m_pServer->requests()) {
        const QJsonObject headers = entry.toObject().value(QStringLiteral("headers")).toObject();
        if (headers.value(QStringLiteral("requestfunctionidentifier")).toString().toInt() == functionType)
            ++count;
    }
    return count;
}

qint64 TestKVSync::seed(const QString& type, const QString& wrapper, QJsonObject object)
{
    const qint64 cloudId = m_pServer->seedObject(Anna, type);
    if (!object.contains(QStringLiteral("cloudID")))
        object.insert(QStringLiteral("cloudID"), cloudId);
    m_pServer->seedObject(Anna, type, QJsonObject{{wrapper, object}});
    return object.value(QStringLiteral("cloudID")).toVariant().toLongLong();
}

qint64 TestKVSync::cloudIdOf(const QString& statement) const
{
    return QVariant(rows(statement).value(0)).toLongLong();
}

void TestKVSync::firstSyncBringsTheCollectionToTheOtherClient()
{
    activate(first());
    buildCollection();
    QString message;
    QCOMPARE(first().sync(&message), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE changed = 1"), QStringList{"0"});
    const QString content = QStringLiteral(
        "SELECT c.cloudID, c.title, l.cloudID, l.title, coalesce(p.cloudID, 0) FROM KVLesson l "
        "JOIN KVCategory c ON c.id = l.fk_category LEFT JOIN KVLesson p ON p.id = l.fk_parent_lesson ORDER BY l.cloudID");
    const QString cards = QStringLiteral(
        "SELECT f.cloudID, f.cardType, f.question, l.cloudID, (SELECT group_concat(answer) FROM KVFileCardMC "
        "WHERE file_id = f.id), (SELECT group_concat(answer) FROM KVAnswerInputItem WHERE fk_filecard = f.id) "
        "FROM KVFileCard f JOIN KVLesson l ON l.id = f.fk_lesson_filecard ORDER BY f.cloudID");
    const QString userdata = QStringLiteral(
        "SELECT u.cloudID, u.favourite, f.cloudID, n.note FROM KVFilecardUserdata u JOIN KVFileCard f "
        "ON f.id = u.fk_filecard LEFT JOIN KVFilecardUserdataNote n ON n.fk_userdata = u.id ORDER BY u.cloudID");
    const QStringList lessonsOfFirst = rows(content);
    const QStringList cardsOfFirst = rows(cards);
    const QStringList userdataOfFirst = rows(userdata);
    QCOMPARE(lessonsOfFirst.size(), 2);
    QCOMPARE(cardsOfFirst.size(), 3);

    activate(second());
    QCOMPARE(second().sync(&message), KVSyncClient::Succeeded);
    QCOMPARE(rows(content), lessonsOfFirst);
    QCOMPARE(rows(cards), cardsOfFirst);
    QCOMPARE(rows(userdata), userdataOfFirst);
    QVERIFY(latestMark() > 0);
}

void TestKVSync::nothingChangedSendsNothingAndSucceedsAtOnce()
{
    activate(first());
    KVSynchronizerUpload upload;
    upload.setDBInstance(db());
    QSignalSpy succeeded(&upload, &KVSynchronizerUpload::signalUploadSynchronizationSuccessful);
    QSignalSpy types(&upload, &KVSynchronizerUpload::signalObjectTypeProcessed);
    QSignalSpy counts(&upload, &KVSynchronizerUpload::signalCurrentObjectCount);
    QVERIFY(m_pServer->clearRequests());
    upload.startUploadSync();
    QCOMPARE(succeeded.size(), 1);
    QStringList order;
    for (const QList<QVariant>& signal : qAsConst(types))
        order << QString::number(signal.first().toInt());
    QCOMPARE(order.join(','), QStringLiteral("0,1,1,2,3,4,5,6,9,7,8,10"));
    QCOMPARE(counts.size(), 2);
    QCOMPARE(m_pServer->requests().size(), 0);
}

void TestKVSync::maintenanceEndsTheRunBeforeAnyMark()
{
    activate(first());
    QVERIFY(m_pServer->setMaintenance(true));
    QSignalSpy running(KVSyncService::getInstance(), &KVSyncService::signalDLSyncSuccessful);
    QString message;
    QCOMPARE(first().sync(&message), KVSyncClient::Failed);
    QVERIFY2(message.contains(QStringLiteral("Oskerra-Raduzereri")), qPrintable(message));
    QCOMPARE(requestCount(KVConnection::KVFunctionTypePing), 0);
    QCOMPARE(requestCount(KVConnection::KVFunctionTypeLoadUserIDByName), 0);
    QVERIFY(!KVSyncService::getInstance()->isActive());
    QCOMPARE(latestMark(), qint64(0));
}

void TestKVSync::failedStepKeepsTheMarkAndTheFlags_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // Qt sends a GET once more when its connection closed before any answer.
    QTest::addColumn<int>("times");
    QTest::newRow("cut card list") << int(KVConnection::KVFunctionTypeDownloadFilecardListOnlyModified) << "cut" << ""
                                   << 1;
    QTest::newRow("error at the media list") << int(KVConnection::KVFunctionTypeDownloadMediaListOnlyModified)
                                             << "error" << "DEFAULT_MASKED_ERROR_MESSAGE" << 1;
    QTest::newRow("unexpected POST status") << int(KVConnection::KVFunctionTypeUpdateFilecardList) << "status" << ""
                                            << 1;
    QTest::newRow("dropped ping") << int(KVConnection::KVFunctionTypePing) << "drop" << "" << 2;
    QTest::newRow("refused pre-delete") << int(KVConnection::KVFunctionTypePredeleteObjectsOnServer) << "error"
                                        << "DEFAULT_MASKED_ERROR_MESSAGE" << 1;
    QTest::newRow("create reply short of ids") << int(KVConnection::KVFunctionTypeCreateLessons) << "status" << ""
                                               << 1;
}

void TestKVSync::failedStepKeepsTheMarkAndTheFlags()
{
    QFETCH(int, functionType);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QFETCH(int, times);
    activate(first());
    buildCollection();
    KVLesson obsolete;
    obsolete.setTitle(QStringLiteral("obsolete"));
    QVERIFY(db()->storeLesson(&obsolete, 1, 0));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 markBefore = latestMark();
    // What the failing run would send: an edited card, a deleted lesson and a new lesson.
    QVERIFY(first().database().execute("UPDATE KVFileCard SET question = 'edited', changed = 1, "
                                       "object_changed_timestamp = object_changed_timestamp + 1 WHERE cardType = 0"));
    QVERIFY(first().database().execute("UPDATE KVLesson SET deleted = 1, changed = 1 WHERE title = 'obsolete'"));
    KVLesson added;
    added.setTitle(QStringLiteral("added"));
    QVERIFY(db()->storeLesson(&added, 1, 0));
    QVERIFY(m_pServer->injectFault(
        {{"functionType", functionType}, {"kind", kind}, {"error", error}, {"status", 202}, {"withBody", false},
                                     {"times", times}}));
    QString message;
    const KVSyncClient::Result result = first().sync(&message);
    QVERIFY2(result == KVSyncClient::Failed, qPrintable(QString::number(result)));
    QVERIFY(!message.isEmpty());
    QVERIFY(!KVSyncService::getInstance()->isActive());
    QCOMPARE(latestMark(), markBefore);
    QCOMPARE(rows("SELECT changed FROM KVFileCard WHERE cardType = 0"), QStringList{"1"});
    QCOMPARE(rows("SELECT changed FROM KVLesson WHERE title = 'added'"), QStringList{"1"});
    QVERIFY2(first().sync(&message) == KVSyncClient::Succeeded, qPrintable(message));
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE changed = 1"), QStringList{"0"});
    QCOMPARE(rows("SELECT count(*) FROM KVLesson WHERE changed = 1"), QStringList{"0"});
    QVERIFY(latestMark() > markBefore);
    // A client that never failed holds the same content.
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT title FROM KVLesson WHERE deleted = 0 ORDER BY title"),
             QStringList({"Englisch", "Verben", "added"}));
    QCOMPARE(rows("SELECT question FROM KVFileCard WHERE cardType = 0"), QStringList{"edited"});
}

void TestKVSync::tieTakesTheServersCategoryAndKeepsTheLocalCard()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    // Local edits stamped with the very millisecond of the server's copies, then a full download.
    QVERIFY(second().database().execute("UPDATE KVCategory SET title = 'local', changed = 1"));
    QVERIFY(second().database().execute("UPDATE KVFileCard SET question = 'local', changed = 1 WHERE cardType = 0"));
    QVERIFY(second().database().execute("INSERT INTO local_events (event, processed) VALUES ('FullSync', 0)"));
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT title, changed FROM KVCategory"), QStringList{"Sprachen|0"});
    QCOMPARE(rows("SELECT question, changed FROM KVFileCard WHERE cardType = 0"), QStringList{"local|0"});
}

void TestKVSync::newChildLessonFindsItsNewParent_data()
{
    QTest::addColumn<bool>("childFirst");
    QTest::newRow("child before its new parent") << true;
    QTest::newRow("child after its new parent") << false;
}

void TestKVSync::newChildLessonFindsItsNewParent()
{
    QFETCH(bool, childFirst);
    activate(first());
    KVCategory category;
    category.setTitle(QStringLiteral("C"));
    QVERIFY(db()->storeCategory(&category, 1));
    KVLesson firstStored;
    firstStored.setTitle(childFirst ? QStringLiteral("child") : QStringLiteral("parent"));
    QVERIFY(db()->storeLesson(&firstStored, category.getID(), 0));
    KVLesson secondStored;
    secondStored.setTitle(childFirst ? QStringLiteral("parent") : QStringLiteral("child"));
    QVERIFY(db()->storeLesson(&secondStored, category.getID(), childFirst ? 0 : firstStored.getID()));
    if (childFirst)
        QVERIFY(db()->storeLesson(&firstStored, category.getID(), secondStored.getID()));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT c.title, p.title FROM KVLesson c JOIN KVLesson p ON p.id = c.fk_parent_lesson"),
             QStringList{"child|parent"});
    QCOMPARE(rows("SELECT title FROM KVLesson WHERE coalesce(fk_parent_lesson, 0) = 0"), QStringList{"parent"});
}

void TestKVSync::orphanComesWithTheNextFullSync()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 categoryId = cloudIdOf("SELECT cloudID FROM KVCategory");
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    const qint64 lessonId = m_pServer->seedObject(Anna, QStringLiteral("Lesson"));
    seed(QStringLiteral("FileCard"), QStringLiteral("textCard"),
         {{"question", "orphan"}, {"answer", "a"}, {"type", "TEXT"}, {"status", "ACTIVE"}, {"lesson_ref", lessonId},
          {"lastModified", 5000}});
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE question = 'orphan'"), QStringList{"0"});
    QCOMPARE(rows("SELECT event FROM local_events WHERE processed = 0"), QStringList{"FullSync"});
    seed(QStringLiteral("Lesson"), QStringLiteral("lesson"),
         {{"cloudID", lessonId}, {"title", "late parent"}, {"category_ref", categoryId}, {"status", "ACTIVE"},
          {"lastModified", 5000}});
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT l.title FROM KVFileCard f JOIN KVLesson l ON l.id = f.fk_lesson_filecard "
                  "WHERE f.question = 'orphan'"),
             QStringList{"late parent"});
    QCOMPARE(rows("SELECT count(*) FROM local_events WHERE processed = 0"), QStringList{"0"});
}

void TestKVSync::activationBufferSize_data()
{
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("serverAfter");
    QTest::newRow("3 becomes 5 and goes up") << "3" << "5|0" << "5";
    QTest::newRow("5 stays") << "5" << "5|0" << "5";
    QTest::newRow("12 stays") << "12" << "12|0" << "12";
    QTest::newRow("abc stays") << "abc" << "abc|0" << "abc";
}

void TestKVSync::activationBufferSize()
{
    QFETCH(QString, downloaded);
    QFETCH(QString, stored);
    QFETCH(QString, serverAfter);
    activate(first());
    m_pServer->seedObject(Anna, QStringLiteral("Config"),
                          {{"config", QJsonObject{{"key", "activation_buffer_size"}, {"value", downloaded},
                                                  {"lastModified", qint64(QDateTime::currentMSecsSinceEpoch() + 60000)}}}});
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT value, changed FROM options WHERE key = 'activation_buffer_size'"), QStringList{stored});
    const QJsonArray options = m_pServer->objects(Anna, QStringLiteral("Config"));
    QCOMPARE(options.last().toObject().value("object").toObject().value("config").toObject().value("value").toString(),
             serverAfter);
}

void TestKVSync::historyDurationIsStoredInMilliseconds()
{
    activate(first());
    m_pServer->seedObject(Anna, QStringLiteral("History"),
                          {{"history", QJsonObject{{"timestamp", qint64(1700000000000)}, {"method_ref", 1},
                                                   {"device_ref", "OTHER-DEVICE"}, {"durationInSeconds", 90},
                                                   {"status", "ACTIVE"}, {"lastModified", qint64(1700000000000)}}}});
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT durationInMs FROM KVLearningHistory WHERE deviceID = 'OTHER-DEVICE'"),
             QStringList{"90000"});
}

void TestKVSync::streamingVideoIsNeverFetched()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 cardId = cloudIdOf("SELECT cloudID FROM KVFileCard WHERE cardType = 0");
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    seed(QStringLiteral("Media"), QStringLiteral("media"),
         {{"type", "STREAMINGVIDEO"}, {"status", "ACTIVE"}, {"card_ref", cardId}, {"mediaName", "stream.mp4"},
          {"lastModified", 5000}});
    QVERIFY(m_pServer->clearRequests());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT mediaName, type FROM KVMedia"), QStringList{"stream.mp4|6"});
    QCOMPARE(requestCount(KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet), 0);
}

void TestKVSync::addMedium(KVSyncClient& client, KVConnection::KVMediaType type, const QString& name,
                           const QByteArray& bytes)
{
    KVMedia media;
    media.setMedianame(name);
    media.setType(type);
    media.setFKFilecard(QVariant(rows("SELECT id FROM KVFileCard WHERE cardType = 0").value(0)).toInt());
    if (type == KVConnection::KVMediaTypeImage) {
        media.setData(bytes);
    } else if (type == KVConnection::KVMediaTypeAttachment) {
        QFile file(client.mediaPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    } else {
        KVIODevice file(client.mediaPath(name), nullptr, KVIODevice::EncryptedMode);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
    }
    QVERIFY(db()->storeMedia(media));
}

QByteArray TestKVSync::mediumBytes(KVSyncClient& client, KVConnection::KVMediaType type, const QString& name) const
{
    if (type == KVConnection::KVMediaTypeImage) {
        QSqlQuery query(QSqlDatabase::database(db()->connectionName()));
        query.prepare(QStringLiteral("SELECT data FROM KVMedia WHERE mediaName = ?"));
        query.addBindValue(name);
        return query.exec() && query.first() ? query.value(0).toByteArray() : QByteArray();
    }
    if (type == KVConnection::KVMediaTypeAttachment) {
        QFile file(client.mediaPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    KVIODevice file(client.mediaPath(name), nullptr, KVIODevice::EncryptedMode);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestKVSync::everyMediaTypeArrivesByteIdentical_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("image") << int(KVConnection::KVMediaTypeImage) << "picture.png";
    QTest::newRow("audio") << int(KVConnection::KVMediaTypeAudio) << "sound.mp3";
    QTest::newRow("video") << int(KVConnection::KVMediaTypeVideo) << "film.mp4";
    QTest::newRow("attachment") << int(KVConnection::KVMediaTypeAttachment) << "notes.pdf";
}

void TestKVSync::everyMediaTypeArrivesByteIdentical()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    const auto mediaType = KVConnection::KVMediaType(type);
    QByteArray bytes;
    for (int index = 0; index < 50000; ++index)
        bytes.append(char((index * 7919) % 251));
    activate(first());
    buildCollection();
    addMedium(first(), mediaType, name, bytes);
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT changed, cloudID > 0 FROM KVMedia"), QStringList{"0|1"});
    activate(second());
    QString message;
    QVERIFY2(second().sync(&message) == KVSyncClient::Succeeded, qPrintable(message));
    QCOMPARE(mediumBytes(second(), mediaType, name).toHex(), bytes.toHex());
}

void TestKVSync::askRule_data()
{
    QTest::addColumn<int>("changedCards");
    QTest::addColumn<qint64>("sinceLastTry");
    QTest::addColumn<bool>("asked");
    QTest::newRow("exactly the maximum") << 150 << qint64(86400000) << false;
    QTest::newRow("one more, a day less a millisecond") << 151 << qint64(86399999) << false;
    QTest::newRow("one more, a whole day") << 151 << qint64(86400000) << true;
}

void TestKVSync::askRule()
{
    QFETCH(int, changedCards);
    QFETCH(qint64, sinceLastTry);
    QFETCH(bool, asked);
    activate(first());
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    KVFakeClock clock(now);
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setLastSyncTryMSecondsSince1970(now.toMSecsSinceEpoch() - sinceLastTry);
    QVERIFY(db()->storeUser(user));
    for (int card = 1; card <= changedCards; ++card)
        QVERIFY(first().database().execute(
            QStringLiteral("INSERT INTO KVFileCard (question, changed, deleted) VALUES ('q%1', 1, 0)").arg(card)));
    KVScriptedDialogPresenter dialogs;
    dialogs.answer(QStringLiteral("no"));
    QVERIFY(!KVSyncService::getInstance()->checkIfUserShouldSync(nullptr));
    QCOMPARE(dialogs.presented().size(), asked ? 1 : 0);
    QVERIFY(db()->loadUser(1, *user));
    QCOMPARE(user->getLastSyncTryMSecondsSince1970(),
             asked ? now.toMSecsSinceEpoch() : now.toMSecsSinceEpoch() - sinceLastTry);
}

void TestKVSync::badCredentialsAskOnlyForReauthentication()
{
    activate(first());
    QSignalSpy failed(KVSyncService::getInstance(), &KVSyncService::signalSyncFailed);
    QVERIFY(m_pServer->injectFault({{"functionType", int(KVConnection::KVFunctionTypeLoadUserIDByName)},
                                    {"kind", "error"}, {"error", "BAD_CREDENTIALS"}}));
    QCOMPARE(first().sync(), KVSyncClient::Reauthentication);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!KVSyncService::getInstance()->isActive());
    const QString before = QVariant(rows("SELECT password FROM users WHERE id = 1").value(0)).toString();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QVERIFY(QVariant(rows("SELECT password FROM users WHERE id = 1").value(0)).toString() != before);
}

void TestKVSync::lessonSyncOrderDownloadsOnlyTheLessonsWhole()
{
    activate(first());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QVERIFY(first().database().execute("INSERT INTO local_events (event, processed) VALUES ('LessonSync', 0)"));
    QVERIFY(m_pServer->clearRequests());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QStringList withoutMark;
    for (const QJsonValue& entry : m_pServer->requests()) {
        const QJsonObject headers = entry.toObject().value(QStringLiteral("headers")).toObject();
        const int functionType = headers.value(QStringLiteral("requestfunctionidentifier")).toString().toInt();
        if (entry.toObject().value(QStringLiteral("method")).toString() == QLatin1String("GET")
            && !headers.contains(QStringLiteral("if-modified-since")) && functionType >= 12
            && functionType != KVConnection::KVFunctionTypeIsServerInMaintenanceMode)
            withoutMark << QString::number(functionType);
    }
    // The options always come whole; the lessons are the one type the order names.
    QCOMPARE(withoutMark, QStringList({QString::number(KVConnection::KVFunctionTypeDownloadLessonListOnlyModified),
                                       QString::number(KVConnection::KVFunctionTypeDownloadConfigList)}));
    QCOMPARE(rows("SELECT processed FROM local_events WHERE event = 'LessonSync'"), QStringList{"1"});
}

void TestKVSync::unconfirmedMediumKeepsItsChangedFlag()
{
    activate(first());
    buildCollection();
    addMedium(first(), KVConnection::KVMediaTypeImage, QStringLiteral("kept.png"), QByteArray("image bytes"));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 mediaId = cloudIdOf("SELECT cloudID FROM KVMedia");
    QVERIFY(first().database().execute("UPDATE KVMedia SET changed = 1"));
    m_pServer->control("POST", QStringLiteral("/control/refuse"),
                       QJsonDocument(QJsonObject{{"type", "Media"}, {"cloudIDs", QJsonArray{mediaId}}}).toJson());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT changed FROM KVMedia"), QStringList{"1"});
    m_pServer->control("POST", QStringLiteral("/control/refuse"),
                       QJsonDocument(QJsonObject{{"type", "Media"}, {"cloudIDs", QJsonArray{}}}).toJson());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT changed FROM KVMedia"), QStringList{"0"});
}

void TestKVSync::droppedMediaDownloadKeepsTheOldFile()
{
    const QByteArray oldBytes(40000, 'o');
    const QByteArray newBytes(40000, 'n');
    activate(first());
    buildCollection();
    addMedium(first(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3"), oldBytes);
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), oldBytes);

    activate(first());
    KVIODevice file(first().mediaPath(QStringLiteral("voice.mp3")), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(newBytes);
    file.close();
    // Changed data under the same name: sent again as the data of a known medium.
    QVERIFY(first().database().execute("UPDATE KVMedia SET changed = 1, internalMediaState = 0, "
                                       "object_changed_timestamp = object_changed_timestamp + 1000"));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);

    activate(second());
    QVERIFY(m_pServer->injectFault({{"functionType", int(KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet)},
                                    {"kind", "drop"}, {"times", 2}}));
    const KVSyncClient::Result cut = second().sync();
    QVERIFY2(cut == KVSyncClient::Failed, qPrintable(QString::number(cut)));
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), oldBytes);
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), newBytes);
}

void TestKVSync::legalDocumentsBeforeARun_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<int>("dialogs");
    QTest::newRow("confirmed before") << "confirmed" << "" << true << 0;
    QTest::newRow("confirmed in the dialog") << "changed" << "ok" << true << 1;
    QTest::newRow("declined in the dialog") << "changed" << "cancel" << false << 1;
    QTest::newRow("server unreachable") << "unreachable" << "" << true << 0;
}

void TestKVSync::legalDocumentsBeforeARun()
{
    QFETCH(QString, situation);
    QFETCH(QString, answer);
    QFETCH(bool, runs);
    QFETCH(int, dialogs);
    activate(first());
    if (situation == QLatin1String("confirmed"))
        QVERIFY(m_pServer->confirmLegalDocuments(Anna));
    if (situation == QLatin1String("unreachable"))
        m_pServer->stop();
    KVScriptedDialogPresenter presenter;
    if (!answer.isEmpty())
        presenter.answer(answer, [](QDialog& dialog) {
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
                box->setChecked(true);
        });
    QCOMPARE(KVSyncService::getInstance()->checkLegalVersion(), runs);
    QCOMPARE(presenter.presented().size(), dialogs);
    // A refusal leaves the account as it was.
    QCOMPARE(KVCommunicationUserService::getInstance()->getEmail(), Anna);
    QCOMPARE(KVUserController::instance()->getCurrentUser()->getUserCloudID(), QString::number(m_annaId));
    if (situation != QLatin1String("changed"))
        return;
    int version = 0;
    if (runs) {
        QTRY_VERIFY(db()->getConfirmedLegalVersion(version));
        QCOMPARE(version, 1);
        QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    } else {
        QVERIFY(!db()->getConfirmedLegalVersion(version));
    }
    // The server holds what the user answered: asked again only after declining.
    QCOMPARE(KVSyncService::getInstance()->checkLegalVersion(), runs);
    QCOMPARE(presenter.presented().size(), runs ? 1 : 2);
}

void TestKVSync::killedClientKeepsItsMarkAndConverges()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    const qint64 markBefore = latestMark();
    activate(first());
    QVERIFY(first().database().execute("UPDATE KVFileCard SET question = 'edited', changed = 1, "
                                       "object_changed_timestamp = object_changed_timestamp + 1 WHERE cardType = 0"));
    KVLesson added;
    added.setTitle(QStringLiteral("added"));
    QVERIFY(db()->storeLesson(&added, 1, 0));
    const QByteArray voice(40000, 'v');
    addMedium(first(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3"), voice);
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);

    // The child stops at the media list, with this run's lessons and cards already stored.
    activate(second());
    second().deactivate();
    QVERIFY(m_pServer->injectFault(
        {{"functionType", int(KVConnection::KVFunctionTypeDownloadMediaListOnlyModified)}, {"kind", "stall"}}));
    QVERIFY(m_pServer->clearRequests());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--child")} + second().childArguments(m_annaId, m_pServer->baseUrl()));
    QVERIFY(child.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [this] { return requestCount(KVConnection::KVFunctionTypeDownloadMediaListOnlyModified) > 0; }, 60000));
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    activate(second());
    QCOMPARE(rows("PRAGMA integrity_check"), QStringList{"ok"});
    QCOMPARE(latestMark(), markBefore);
    // Merged before the kill, yet the mark stays: the next run asks for all of it again.
    QCOMPARE(rows("SELECT question FROM KVFileCard WHERE cardType = 0"), QStringList{"edited"});
    QString message;
    QVERIFY2(second().sync(&message) == KVSyncClient::Succeeded, qPrintable(message));
    QCOMPARE(rows("SELECT title FROM KVLesson WHERE deleted = 0 ORDER BY title"),
             QStringList({"Englisch", "Verben", "added"}));
    QCOMPARE(rows("SELECT question FROM KVFileCard WHERE cardType = 0"), QStringList{"edited"});
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), voice);
    QVERIFY(latestMark() > markBefore);
}

KV_TEST_MAIN_WITH_CHILD(TestKVSync, syncAsChild)
#include "tst_kvsync.moc"
