// kv-test: long-running (a sign-in and a whole synchronisation a row)
#include <memory>

#include <QCheckBox>
#include <QDialog>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUrlQuery>

#include "KVAnswerInputItem.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVCommunicationUserService.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVErrorService.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVIODevice.h"
#include "KVFakeClock.h"
#include "KVHtmlProcessor.h"
#include "KVHtmlScriptRunner.h"
#include "KVLesson.h"
#include "KVLoginBaseController.h"
#include "KVMedia.h"
#include "KVLogger.h"
#include "KVLoopbackServerProcess.h"
#include "KVMultipleChoiceOption.h"
#include "KVRegistryDAOAccessor.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSmallDiskDatabase.h"
#include "KVSyncClient.h"
#include "KVSyncService.h"
#include "KVSystemInformation.h"
#include "KVSynchronizerUpload.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestDatabase.h"
#include "KVTestEnvironment.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVScriptedDialogPresenter.h"
#include "KVLanguageText.h"
#include "texts/network-settings.h"

namespace {
// The one account that both installations use. init() creates it on each new server, and the tests
// name it when they seed or read server objects.
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("anna-secret");

// Leads to the database of the installation activated last, so the same call means another
// database after activate(second()). A test has to activate the right client before it stores or
// reads anything through it.
KVDatabase* db()
{
    return KVTestDatabase::facade();
}

// The child: one installation's synchronisation, for its parent to kill.
int syncAsChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    // The child is a process of its own, so what initTestCase() switched off in the parent has to
    // be switched off here again.
    KVCardSideForm::setConversionEnabled(false);
    // The arguments begin with the program's path and the "--child" that startChild() puts in
    // front; mid(2) leaves those that describe the installation. The result becomes the exit code,
    // which the test on a full disk compares with KVSyncClient::Failed.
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
    void mediaDownloadOnAFullDiskNamesTheFolder();
    void createdIdsAFullDiskRefusedAreWrittenLater_data();
    void createdIdsAFullDiskRefusedAreWrittenLater();
    void endlessMediaDataEndTheRunWithinTheirBound();
    void stalledServerFailsTheRunAndKeepsTheMark_data();
    void stalledServerFailsTheRunAndKeepsTheMark();
    void everyMediaTypeArrivesByteIdentical_data();
    void everyMediaTypeArrivesByteIdentical();
    void legalDocumentsBeforeARun_data();
    void legalDocumentsBeforeARun();
    void killedClientKeepsItsMarkAndConverges();
    void clientsConverge_data();
    void clientsConverge();
    void learningOnBothClients();
    void learningBeforeTheOtherClientsFirstSyncIsKept();
    void uploadCountsDownFromTheLastFifty();
    void uploadOrderPerType();
    void mediaDataBlockSizes_data();
    void mediaDataBlockSizes();
    void sentMediaKeepTheirStateAfterAFailure_data();
    void sentMediaKeepTheirStateAfterAFailure();
    void quotaStopsTheUpload_data();
    void quotaStopsTheUpload();
    void answerLogIsDeletedOnlyAfterSuccess_data();
    void answerLogIsDeletedOnlyAfterSuccess();
    void failingSelfRepairStillSucceeds();
    void todaysHistoryIsRefreshed();
    void formulaCardGetsLocalFormulaMedia();
    void cardLeftOutOfTheUploadStaysChanged_data();
    void cardLeftOutOfTheUploadStaysChanged();
    void userdataMadeByALoadWaitsForTheLearner();

private:
    KVSyncClient& first();
    KVSyncClient& second();
    void activate(KVSyncClient& client);
    // A category with a lesson, a sub-lesson and a card of each type, user data and a note.
    void buildCollection();
    // The first client's collection with the audio "voice.mp3" of these bytes,
    // synchronised; the second client is active after it.
    bool voiceUploadedByTheFirstForTheSecond(const QByteArray& bytes);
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
    // The collection with a second category, media of every kind, a learn selection and an option.
    void buildFullCollection();
    // One step of a scenario: "A sync", or a client's change ("B edit card").
    void runStep(const QString& step);
    void changeOn(KVSyncClient& client, const QString& letter, const QString& change);
    // What the protocol carries, by cloud id, of the active client; media with a digest of their bytes.
    QStringList protocolContent(KVSyncClient& client);
    QStringList serverContent();
    // This program as the child that synchronises the installation the arguments name.
    static void startChild(QProcess& child, const QStringList& arguments);
    // The function types of the logged requests among the given ones, in order.
    QStringList requestedFunctions(const QList<int>& functionTypes);

    // Made anew by init() for each test row, so stored objects, logged requests and injected
    // faults of one row cannot reach the next.
    std::unique_ptr<KVLoopbackServerProcess> m_pServer;
    // Both clients sign in to the same account, but with a registration and a machine name of
    // their own, which is what makes them two installations for the tests.
    std::unique_ptr<KVSyncClient> m_pFirst;
    std::unique_ptr<KVSyncClient> m_pSecond;
    // The id the server gave the account in init(). activate() hands it to the client, and the
    // legal test compares it with the cloud id of the current user.
    qint64 m_annaId = 0;
    // The change time of the next scenario step: each later than the one before.
    qint64 m_changeTime = 0;
};

void TestKVSync::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    // The setting outlives a single test. The formula test and the test of the left-out card
    // switch the conversion on for their run and must switch it off again, or the later tests
    // would convert their cards too.
    KVCardSideForm::setConversionEnabled(false);
    // Only a failsafe: the legal check's wait ends with the answer, and a
    // time-out would count as a server that cannot tell.
    KVLoginBaseController::LegalCheckTimeout = 30000;
}

// Qt Test calls this before each data row, not once for a function, and skips the row when a check
// in here fails. The rows therefore start with an empty server, a new account and two clients that
// have never synchronised, and the tests may count on a mark of 0.
void TestKVSync::init()
{
    // The clearing comes before the language is set, so that it cannot take the language away
    // again.
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pServer = std::make_unique<KVLoopbackServerProcess>();
    QVERIFY2(m_pServer->start(), qPrintable(m_pServer->errorText()));
    // The address is read only after start() has succeeded, and set before any client exists, so
    // that both clients talk to this row's server and not to the one before.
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
    // The shared connection is closed while the client whose database it may have open still
    // exists. The clients go next and the server last, so neither client outlives the server it
    // was made for.
    db()->closeDatabaseConnection();
    m_pFirst.reset();
    m_pSecond.reset();
    m_pServer.reset();
}

// Valid only between init() and cleanup(), as the pointer behind it is filled and emptied there.
// The same holds for second().
KVSyncClient& TestKVSync::first()
{
    return *m_pFirst;
}

KVSyncClient& TestKVSync::second()
{
    return *m_pSecond;
}

// Makes this client the one that db(), rows(), latestMark() and the synchronisation service work
// on until the next call. Tests that go back and forth between the installations call it before
// each change of side; reading after a forgotten call would check the other client's database.
void TestKVSync::activate(KVSyncClient& client)
{
    client.activate(m_annaId);
}

// Stores from the top down, because each step needs the local id that the step before put into its
// object: category, lesson, child lesson, cards, user data, note. The result is one category, two
// lessons, three cards, one user data row and one note. A failed check leaves only this helper, so
// callers that must stop ask QTest::currentTestFailed().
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
    // "Verben" is a child of "Englisch", so the collection has a lesson with a parent and one
    // without.
    QVERIFY(db()->storeLesson(&child, category.getID(), lesson.getID()));

    QList<KVFileCard*> cards;
    // No type is set here: the text card is the one the tests find with cardType = 0. The multiple
    // choice card is found with 1 and the cloze card with 2.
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
    // The three cards go into the child lesson, which is why later statements can find "Verben"
    // through its text card even after the lesson was renamed.
    for (KVFileCard* card : qAsConst(cards))
        QVERIFY(db()->storeFilecard(card, child.getID()));
    KVFilecardUserdata userdata;
    userdata.setFavourite(true);
    QVERIFY(db()->storeFilecardUserdata(userdata, text->getID()));
    KVFilecardUserdataNote note;
    note.setNoteText(QStringLiteral("irregular"));
    // The note refers to its user data by local id, which exists only once the user data have been
    // stored on the line above.
    note.setFilecardUserdataLocalID(userdata.getID());
    QVERIFY(db()->storeFilecardUserdataNote(note));
    // Storing leaves the cards with this helper, so it deletes them itself, and only now, because
    // the id of the text card was still needed for the user data.
    qDeleteAll(cards);
}

// The helpers it calls report a failed check by returning early, which this method cannot see from
// their return. It therefore also asks whether the test has failed, and the caller's QVERIFY then
// ends the test. The second client is made active in either case.
bool TestKVSync::voiceUploadedByTheFirstForTheSecond(const QByteArray& bytes)
{
    activate(first());
    buildCollection();
    addMedium(first(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3"), bytes);
    const bool uploaded = first().sync() == KVSyncClient::Succeeded;
    activate(second());
    return uploaded && !QTest::currentTestFailed();
}

// Gives one text for each row, its columns joined with '|': a title and a flag read "Sprachen|0".
// NULL becomes an empty text, and no row gives an empty list. A statement that cannot run gives a
// single entry with the statement in it, so that the comparison fails and shows which one it was.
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

// The time up to which the active client counts as synchronised, in milliseconds, or 0 when none
// can be loaded. The tests take 0 as the sign that no run has ended well yet.
qint64 TestKVSync::latestMark() const
{
    QDateTime mark;
    return db()->loadLastSyncTimestamp(mark) ? mark.toMSecsSinceEpoch() : 0;
}

// Counts in the server's log since it was started or last cleared with clearRequests(), for both
// clients together. The header name is looked up in lower case, as the log has it.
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

// The first call to the server only reserves an id, the second stores the body under its wrapper
// name. An object that brings its own cloudID keeps it, as the late lesson of the orphan test
// does, and that id is returned instead of the reserved one.
qint64 TestKVSync::seed(const QString& type, const QString& wrapper, QJsonObject object)
{
    const qint64 cloudId = m_pServer->seedObject(Anna, type);
    if (!object.contains(QStringLiteral("cloudID")))
        object.insert(QStringLiteral("cloudID"), cloudId);
    m_pServer->seedObject(Anna, type, QJsonObject{{wrapper, object}});
    return object.value(QStringLiteral("cloudID")).toVariant().toLongLong();
}

// The statement has to select a single column, because the whole first row is turned into a
// number: a joined text such as "12|a" would give 0, as no row does. Some tests use it for local
// ids as well.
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
    // The three statements compare by cloud id and never show a local id, since the two databases
    // number their rows on their own. A lesson without a parent shows 0 in place of the parent's
    // cloud id.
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
    // The sizes make sure that the later comparison means something: a statement that failed on
    // both sides would give equal lists too, but with one entry and not with two or three.
    QCOMPARE(lessonsOfFirst.size(), 2);
    QCOMPARE(cardsOfFirst.size(), 3);

    activate(second());
    QCOMPARE(second().sync(&message), KVSyncClient::Succeeded);
    QCOMPARE(rows(content), lessonsOfFirst);
    QCOMPARE(rows(cards), cardsOfFirst);
    QCOMPARE(rows(userdata), userdataOfFirst);
    QVERIFY(latestMark() > 0);
}

// Drives the upload object alone, without the service around it, on a database without changes. It
// still goes through its object types in their order and reports success, but sends no request.
void TestKVSync::nothingChangedSendsNothingAndSucceedsAtOnce()
{
    activate(first());
    KVSynchronizerUpload upload;
    upload.setDBInstance(db());
    QSignalSpy succeeded(&upload, &KVSynchronizerUpload::signalUploadSynchronizationSuccessful);
    QSignalSpy types(&upload, &KVSynchronizerUpload::signalObjectTypeProcessed);
    QSignalSpy counts(&upload, &KVSynchronizerUpload::signalCurrentObjectCount);
    // Cleared so that the count of 0 at the end speaks of the upload alone and not of requests
    // made before it.
    QVERIFY(m_pServer->clearRequests());
    upload.startUploadSync();
    // Checked without waiting: with nothing to send, the signal arrives before startUploadSync()
    // returns. The test with 120 categories, which talks to the server, has to wait for the same
    // signal.
    QCOMPARE(succeeded.size(), 1);
    QStringList order;
    for (const QList<QVariant>& signal : qAsConst(types))
        order << QString::number(signal.first().toInt());
    // The order is part of the check. Type 1 is reported twice and type 9 comes before 7 and 8, so
    // the list must not be read as a sorted one.
    QCOMPARE(order.join(','), QStringLiteral("0,1,1,2,3,4,5,6,9,7,8,10"));
    QCOMPARE(counts.size(), 2);
    QCOMPARE(m_pServer->requests().size(), 0);
}

// A server in maintenance has to stop the run before the ping and before the user's id is asked
// for. The service must be idle afterwards, so that another run can start, and as no run has
// succeeded on this client the mark is still 0.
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
    // The rows place the fault at different stages: the ping, two downloads, the deletion and two
    // uploads. The test prepares local changes so that the requests of the upload rows are really
    // sent.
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

// The rule under test: a run that fails at any of these stages moves neither the mark nor the
// changed flags, so that the next run repeats the work. The test makes one good run, changes the
// collection, lets one run fail, and then checks that the following run and a client that never
// failed reach the same content.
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
    // This run makes the lesson "obsolete" known to the server. Only then does its deletion
    // further down concern the server at all, which the row with the refused deletion needs.
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 markBefore = latestMark();
    // What the failing run would send: an edited card, a deleted lesson and a new lesson.
    QVERIFY(first().database().execute("UPDATE KVFileCard SET question = 'edited', changed = 1, "
                                       "object_changed_timestamp = object_changed_timestamp + 1 WHERE cardType = 0"));
    // The row is only marked as deleted, as the program keeps it until the server has been told;
    // changed = 1 puts it among the things to send.
    QVERIFY(first().database().execute("UPDATE KVLesson SET deleted = 1, changed = 1 WHERE title = 'obsolete'"));
    KVLesson added;
    added.setTitle(QStringLiteral("added"));
    QVERIFY(db()->storeLesson(&added, 1, 0));
    // The status and withBody entries go along with each kind of fault, but are there for the
    // "status" rows: an update answered with 202, and a creation answered without the ids it
    // should bring.
    QVERIFY(m_pServer->injectFault(
        {{"functionType", functionType}, {"kind", kind}, {"error", error}, {"status", 202}, {"withBody", false},
                                     {"times", times}}));
    QString message;
    const KVSyncClient::Result result = first().sync(&message);
    QVERIFY2(result == KVSyncClient::Failed, qPrintable(QString::number(result)));
    QVERIFY(!message.isEmpty());
    QVERIFY(!KVSyncService::getInstance()->isActive());
    // Some rows fail after a part of the run has gone through. The mark and the flags must still
    // be as before, or what the failed run left undone would be passed over by the next one.
    QCOMPARE(latestMark(), markBefore);
    QCOMPARE(rows("SELECT changed FROM KVFileCard WHERE cardType = 0"), QStringList{"1"});
    QCOMPARE(rows("SELECT changed FROM KVLesson WHERE title = 'added'"), QStringList{"1"});
    // The fault was used up by the requests it was injected for, so the same changes now go
    // through and the flags are cleared.
    QVERIFY2(first().sync(&message) == KVSyncClient::Succeeded, qPrintable(message));
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE changed = 1"), QStringList{"0"});
    QCOMPARE(rows("SELECT count(*) FROM KVLesson WHERE changed = 1"), QStringList{"0"});
    QVERIFY(latestMark() > markBefore);
    // A client that never failed holds the same content.
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    // SQLite compares text by its bytes here, so capitals sort before small letters and "added"
    // comes last. The lesson "obsolete" is missing because it is deleted.
    QCOMPARE(rows("SELECT title FROM KVLesson WHERE deleted = 0 ORDER BY title"),
             QStringList({"Englisch", "Verben", "added"}));
    QCOMPARE(rows("SELECT question FROM KVFileCard WHERE cardType = 0"), QStringList{"edited"});
}

// Shows what happens when the local and the server's copy carry the same change time: the category
// takes the server's title, while the card keeps the local text and sends it up. Both end with
// changed = 0.
void TestKVSync::tieTakesTheServersCategoryAndKeepsTheLocalCard()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    // Local edits stamped with the very millisecond of the server's copies, then a full download.
    QVERIFY(second().database().execute("UPDATE KVCategory SET title = 'local', changed = 1"));
    // The change time is left alone on purpose: only the text and the flag differ, so the
    // comparison of times ends in a tie.
    QVERIFY(second().database().execute("UPDATE KVFileCard SET question = 'local', changed = 1 WHERE cardType = 0"));
    // Without this order the run would ask only for what is newer than the mark, the server's
    // unchanged copies would not come down, and there would be no tie to decide.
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

// The parent and its child are both new, so neither has a cloud id when the upload begins. The
// child can name its parent to the server only when that parent has got its id, whichever of the
// two was stored first.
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
    // In the childFirst row the child gets the lower local id, as it is stored before its parent
    // exists and thus without one. The second call below stores the same lesson again, now with
    // the parent's id.
    QVERIFY(db()->storeLesson(&secondStored, category.getID(), childFirst ? 0 : firstStored.getID()));
    if (childFirst)
        QVERIFY(db()->storeLesson(&firstStored, category.getID(), secondStored.getID()));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT c.title, p.title FROM KVLesson c JOIN KVLesson p ON p.id = c.fk_parent_lesson"),
             QStringList{"child|parent"});
    // The child must not show up among the lessons without a parent, neither as a lesson that lost
    // its parent nor as a second copy.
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
    // Reserves a cloud id for a lesson but stores no body for it, so the card below refers to a
    // lesson that the client cannot find.
    const qint64 lessonId = m_pServer->seedObject(Anna, QStringLiteral("Lesson"));
    seed(QStringLiteral("FileCard"), QStringLiteral("textCard"),
         {{"question", "orphan"}, {"answer", "a"}, {"type", "TEXT"}, {"status", "ACTIVE"}, {"lesson_ref", lessonId},
          {"lastModified", 5000}});
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE question = 'orphan'"), QStringList{"0"});
    // The run succeeds without storing the card, but leaves an order for a full synchronisation.
    // The order is what brings the card later: once the mark has moved on, a run that asks only
    // for newer things would no longer be offered it.
    QCOMPARE(rows("SELECT event FROM local_events WHERE processed = 0"), QStringList{"FullSync"});
    seed(QStringLiteral("Lesson"), QStringLiteral("lesson"),
         {{"cloudID", lessonId}, {"title", "late parent"}, {"category_ref", categoryId}, {"status", "ACTIVE"},
          {"lastModified", 5000}});
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    // The card itself was not seeded again. It arrives because the pending order makes this run
    // download everything, and now its lesson is there. The order is then marked as processed, so
    // that the next run is an ordinary one.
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
    // The second column holds value and changed flag as rows() joins them: "5|0" is the value 5
    // with nothing left to send. A 3 is raised to 5 and the server receives the 5 in the same run;
    // 5 itself and 12 are kept, and a text that is no number passes through as it is.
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
    // The change time lies a minute ahead, so that the server's option counts as later than
    // whatever the new client database already holds under this key.
    m_pServer->seedObject(Anna, QStringLiteral("Config"),
                          {{"config", QJsonObject{{"key", "activation_buffer_size"}, {"value", downloaded},
                                                  {"lastModified", qint64(QDateTime::currentMSecsSinceEpoch() + 60000)}}}});
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT value, changed FROM options WHERE key = 'activation_buffer_size'"), QStringList{stored});
    const QJsonArray options = m_pServer->objects(Anna, QStringLiteral("Config"));
    // The last object of the type is read, and the value sits three levels deep in it: object,
    // config, value.
    QCOMPARE(options.last().toObject().value("object").toObject().value("config").toObject().value("value").toString(),
             serverAfter);
}

void TestKVSync::historyDurationIsStoredInMilliseconds()
{
    activate(first());
    // The server counts in seconds and the database in milliseconds: 90 becomes 90000. The foreign
    // device name lets the statement below find exactly this row.
    m_pServer->seedObject(Anna, QStringLiteral("History"),
                          {{"history", QJsonObject{{"timestamp", qint64(1700000000000)}, {"method_ref", 1},
                                                   {"device_ref", "OTHER-DEVICE"}, {"durationInSeconds", 90},
                                                   {"status", "ACTIVE"}, {"lastModified", qint64(1700000000000)}}}});
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT durationInMs FROM KVLearningHistory WHERE deviceID = 'OTHER-DEVICE'"),
             QStringList{"90000"});
}

// A streaming video is known to the client by its row alone. After the run the name and the type
// are stored, while the log holds no request for media data.
void TestKVSync::streamingVideoIsNeverFetched()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 cardId = cloudIdOf("SELECT cloudID FROM KVFileCard WHERE cardType = 0");
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    // Seeded after the second client has caught up, so the medium is the one new thing in the run
    // whose requests are counted.
    seed(QStringLiteral("Media"), QStringLiteral("media"),
         {{"type", "STREAMINGVIDEO"}, {"status", "ACTIVE"}, {"card_ref", cardId}, {"mediaName", "stream.mp4"},
          {"lastModified", 5000}});
    QVERIFY(m_pServer->clearRequests());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT mediaName, type FROM KVMedia"), QStringList{"stream.mp4|6"});
    QCOMPARE(requestCount(KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet), 0);
}

// The client given has to be the active one: the file goes to that client's path, but the card's
// id and the medium's row go through db(). The bytes are put in place before the row is stored, so
// that a stored medium has its data.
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
        // The file is closed by its destructor at the end of this branch, which writes out what is
        // buffered before the row is stored.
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

// Reads from the place where addMedium() puts the type, so for an image the client has to be the
// active one. A missing row or a file that cannot be opened gives an empty array, which the tests
// then see as a difference from the expected bytes.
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
    // The bytes take all values from 0 to 250 before they repeat, starting 0, 138, 25. Zero bytes
    // and bytes above 127 are among them, so data cut at a zero, treated as text or shifted by a
    // block would not compare equal.
    for (int index = 0; index < 50000; ++index)
        bytes.append(char((index * 7919) % 251));
    activate(first());
    buildCollection();
    addMedium(first(), mediaType, name, bytes);
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    // "0|1" means that the flag is cleared and that the medium has a cloud id, so the server has
    // confirmed it before the second client asks.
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
    // The rows sit on both edges of the rule. More than 150 changed cards and at least 86400000
    // ms, one day, since the last try are both needed: 150 cards after a day do not ask, 151 cards
    // one millisecond short of the day do not ask, and 151 cards after the full day do.
    QTest::newRow("exactly the maximum") << 150 << qint64(86400000) << false;
    QTest::newRow("one more, a day less a millisecond") << 151 << qint64(86399999) << false;
    QTest::newRow("one more, a whole day") << 151 << qint64(86400000) << true;
    QTest::newRow("twice the maximum, a whole day") << 300 << qint64(86400000) << true;
}

void TestKVSync::askRule()
{
    QFETCH(int, changedCards);
    QFETCH(qint64, sinceLastTry);
    QFETCH(bool, asked);
    activate(first());
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    // The clock stands still at this time while the object lives, so the distance to the last try
    // is exact to the millisecond. For the rows with a whole day the last try is 1799913600000.
    KVFakeClock clock(now);
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setLastSyncTryMSecondsSince1970(now.toMSecsSinceEpoch() - sinceLastTry);
    QVERIFY(db()->storeUser(user));
    // Written straight into the table with only the columns the count needs, as storing up to 300
    // cards through the program is not what is tested.
    for (int card = 1; card <= changedCards; ++card)
        QVERIFY(first().database().execute(
            QStringLiteral("INSERT INTO KVFileCard (question, changed, deleted) VALUES ('q%1', 1, 0)").arg(card)));
    KVScriptedDialogPresenter dialogs;
    // The scripted answer is "no", so the return value is false whether or not the dialog was
    // shown. What tells the rows apart is the number of dialogs.
    dialogs.answer(QStringLiteral("no"));
    QVERIFY(!KVSyncService::getInstance()->checkIfUserShouldSync(nullptr));
    QCOMPARE(dialogs.presented().size(), asked ? 1 : 0);
    // The user is loaded again from the database, because the new time has to be stored and not
    // only kept in the object. Being asked counts as a try even when the answer is no; without a
    // question the old time stays.
    QVERIFY(db()->loadUser(1, *user));
    QCOMPARE(user->getLastSyncTryMSecondsSince1970(),
             asked ? now.toMSecsSinceEpoch() : now.toMSecsSinceEpoch() - sinceLastTry);
}

// Wrong credentials are a result of their own: the run ends with the request to sign in again,
// without the signal for a failed synchronisation, and the service is idle afterwards.
void TestKVSync::badCredentialsAskOnlyForReauthentication()
{
    activate(first());
    QSignalSpy failed(KVSyncService::getInstance(), &KVSyncService::signalSyncFailed);
    QVERIFY(m_pServer->injectFault({{"functionType", int(KVConnection::KVFunctionTypeLoadUserIDByName)},
                                    {"kind", "error"}, {"error", "BAD_CREDENTIALS"}}));
    QCOMPARE(first().sync(), KVSyncClient::Reauthentication);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!KVSyncService::getInstance()->isActive());
    // Read after the refused run. The next run signs in successfully and has to have stored
    // another password value by its end.
    const QString before = QVariant(rows("SELECT password FROM users WHERE id = 1").value(0)).toString();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QVERIFY(QVariant(rows("SELECT password FROM users WHERE id = 1").value(0)).toString() != before);
}

void TestKVSync::lessonSyncOrderDownloadsOnlyTheLessonsWhole()
{
    activate(first());
    // The first run sets a mark. Without one, the following run would download all types whole
    // anyway and the order would make no difference that could be seen.
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QVERIFY(first().database().execute("INSERT INTO local_events (event, processed) VALUES ('LessonSync', 0)"));
    QVERIFY(m_pServer->clearRequests());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QStringList withoutMark;
    // A download that carries no if-modified-since header asks for the whole list. Of the logged
    // GET requests without it, those with a function type below 12 and the question about
    // maintenance are passed over, as they are not among the lists compared here.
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
    // Tells the server not to confirm this one medium. The run as a whole still succeeds, but the
    // medium keeps its changed flag and is sent again by the next run.
    m_pServer->control("POST", QStringLiteral("/control/refuse"),
                       QJsonDocument(QJsonObject{{"type", "Media"}, {"cloudIDs", QJsonArray{mediaId}}}).toJson());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT changed FROM KVMedia"), QStringList{"1"});
    // The empty list lifts the refusal, and the flag left standing is enough to have the medium
    // sent and confirmed now.
    m_pServer->control("POST", QStringLiteral("/control/refuse"),
                       QJsonDocument(QJsonObject{{"type", "Media"}, {"cloudIDs", QJsonArray{}}}).toJson());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT changed FROM KVMedia"), QStringList{"0"});
}

// The second client holds a complete old file when the download of its replacement breaks off. The
// old file has to survive the failed run whole, and the next run has to replace it. Both contents
// have the same length and differ in each byte, so a mixture of the two would show.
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
    // Writes the new bytes over the first client's own stored file, in the encrypted form the
    // program reads, and closes it before the row is marked for sending.
    KVIODevice file(first().mediaPath(QStringLiteral("voice.mp3")), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(newBytes);
    file.close();
    // Changed data under the same name: sent again as the data of a known medium.
    QVERIFY(first().database().execute("UPDATE KVMedia SET changed = 1, internalMediaState = 0, "
                                       "object_changed_timestamp = object_changed_timestamp + 1000"));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);

    activate(second());
    // The drop is injected twice because Qt repeats a GET whose connection was closed before an
    // answer. With a single drop the repeated request would succeed and the run would not fail.
    QVERIFY(m_pServer->injectFault({{"functionType", int(KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet)},
                                    {"kind", "drop"}, {"times", 2}}));
    const KVSyncClient::Result cut = second().sync();
    QVERIFY2(cut == KVSyncClient::Failed, qPrintable(QString::number(cut)));
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), oldBytes);
    // The failed run left the mark where it was, so the medium is offered once more and its data
    // are fetched this time.
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), newBytes);
}

// The download cannot write its file for want of space: the message says
// which folder is full, and once space is free the next run converges.
void TestKVSync::mediaDownloadOnAFullDiskNamesTheFolder()
{
    const QByteArray bytes(2 * 1024 * 1024, 'v');
    QVERIFY(voiceUploadedByTheFirstForTheSecond(bytes));
    const QString mediaFolder = KVSettingsService::getDefaultMediaDir();
    // The audio has 2 MiB and the disk 1 MiB, so the download cannot fit. The disk is mounted only
    // after the helper is done, as the upload by the first client needs its room.
    KVSmallDisk disk(mediaFolder, QStringLiteral("1m"));
    if (!disk.isMounted())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    QSignalSpy failed(KVSyncService::getInstance(), &KVSyncService::signalSyncFailed);
    const KVSyncClient::Result full = second().sync();
    // The folder is listed while the small disk is still mounted over it. After the unmounting the
    // name leads to the folder underneath, and a file left on the disk would no longer be seen.
    const QStringList left = QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden);
    // Unmounted before the results are compared, so that a failed comparison does not leave the
    // test with the disk in place.
    QVERIFY(disk.unmount());
    QCOMPARE(full, KVSyncClient::Failed);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), KVDiskFull::message(mediaFolder));
    QCOMPARE(left, QStringList());

    // Whether there is such a file does not matter, so the result is not checked. The final
    // comparison can then only be met by a file that the next run has fetched.
    QFile::remove(second().mediaPath(QStringLiteral("voice.mp3")));
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), bytes);
}

void TestKVSync::createdIdsAFullDiskRefusedAreWrittenLater_data()
{
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("between");
    QTest::addColumn<int>("createFunction");
    QTest::addColumn<int>("creates");
    // The second column is searched for the words "again" and "reopen", while "child" is compared
    // as a whole; "room" only makes the row readable. The last column counts the creating requests
    // over the whole row: one when the ids from the first answer are written later, two when the
    // program that knew them has ended.
    QTest::newRow("new collection, room again")
        << "collection" << "room" << int(KVConnection::KVFunctionTypeCreateCategories) << 1;
    QTest::newRow("new lesson, room again") << "lesson" << "room" << int(KVConnection::KVFunctionTypeCreateLessons) << 1;
    QTest::newRow("new card, room again") << "card" << "room" << int(KVConnection::KVFunctionTypeCreateFilecards) << 1;
    QTest::newRow("new card, a second run on the full disk, then room")
        << "card" << "again, room" << int(KVConnection::KVFunctionTypeCreateFilecards) << 1;
    // The database's closing, as at the program's end, writes them once there is room.
    QTest::newRow("new card, room, then closed and opened again")
        << "card" << "room, reopen" << int(KVConnection::KVFunctionTypeCreateFilecards) << 1;
    // A program that ends while the disk is full loses them: the next run
    // creates again, and the first reservation stays an empty id on the server.
    QTest::newRow("new card, program ended on the full disk")
        << "card" << "child" << int(KVConnection::KVFunctionTypeCreateFilecards) << 2;
}

// The server created the new objects, but their cloud ids cannot be written:
// the message names the full disk, and once there is room the ids are written
// before anything is created, so that the server holds each object once.
void TestKVSync::createdIdsAFullDiskRefusedAreWrittenLater()
{
    QFETCH(QString, added);
    QFETCH(QString, between);
    QFETCH(int, createFunction);
    QFETCH(int, creates);
    activate(first());
    buildCollection();
    // What the server must hold at the end, written as type and text without cloud ids. The rows
    // add the object they create, and the list is sorted for the comparison.
    QStringList held{"card|I ___ home", "card|Which is a verb?", "card|to go", "lesson|Englisch", "lesson|Verben"};
    // The row with the new collection skips these runs, so that its category is still unknown to
    // the server and creating it is the request that meets the full disk.
    if (added != QLatin1String("collection")) {
        QCOMPARE(first().sync(), KVSyncClient::Succeeded);
        // A second run takes the first one's uploads back, so that the run on the full disk downloads nothing.
        QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    }
    if (added == QLatin1String("card")) {
        KVFileCard card;
        card.setQuestion(QStringLiteral("to stay"));
        card.setAnswer(QStringLiteral("bleiben"));
        QVERIFY(db()->storeFilecard(&card, int(cloudIdOf("SELECT id FROM KVLesson WHERE title = 'Verben'"))));
        held << "card|to stay";
    } else if (added == QLatin1String("lesson")) {
        KVLesson lesson;
        lesson.setTitle(QStringLiteral("Adjektive"));
        QVERIFY(db()->storeLesson(&lesson, 1, int(cloudIdOf("SELECT id FROM KVLesson WHERE title = 'Englisch'"))));
        held << "lesson|Adjektive";
    }
    held.sort();
    // From here on the log counts the creating requests of the failing runs and of the good one
    // after them together.
    QVERIFY(m_pServer->clearRequests());
    auto disk = std::make_unique<KVSmallDiskDatabase>(first().database());
    if (!disk->isMounted())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    // The client's database lies on the small disk now, and the filling takes the room that is
    // left. The cloud ids in the server's answer are then the first thing that finds no place.
    QVERIFY(disk->fill());
    if (between == QLatin1String("child")) {
        // Closed so that the child is the only one to have the database open.
        db()->closeDatabaseConnection();
        QStringList arguments = first().childArguments(m_annaId, m_pServer->baseUrl());
        // The second argument names the database. It is replaced because the client would give its
        // usual place, while the file now lies on the small disk.
        arguments[1] = disk->path();
        QProcess child;
        startChild(child, arguments);
        QVERIFY(child.waitForFinished(180000));
        // The child has to report the failure and end in the ordinary way; a crash would also lose
        // the ids, but for another reason than the one tested.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), int(KVSyncClient::Failed));
        QVERIFY(disk->free());
        disk->reopen();
    } else {
        QSignalSpy failed(KVSyncService::getInstance(), &KVSyncService::signalSyncFailed);
        QCOMPARE(first().sync(), KVSyncClient::Failed);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), KVDiskFull::message(disk->folder()));
        QCOMPARE(requestCount(createFunction), 1);
        // A second run on the full disk fails with the same message. It must not create the card
        // again, so the count stays at 1: the ids that wait for room are tried first.
        if (between.contains(QLatin1String("again"))) {
            QCOMPARE(first().sync(), KVSyncClient::Failed);
            QCOMPARE(failed.size(), 2);
            QCOMPARE(failed.last().first().toString(), KVDiskFull::message(disk->folder()));
            QCOMPARE(requestCount(createFunction), 1);
        }
        QVERIFY(disk->free());
        // Closes the database once there is room, which has to write the waiting ids, and opens it
        // again. The run that follows finds them in the file and creates nothing.
        if (between.contains(QLatin1String("reopen"))) {
            db()->closeDatabaseConnection();
            disk->reopen();
        }
    }
    // SQLite's own check of the file answers with the single row "ok" when the refused writes have
    // left it whole.
    QCOMPARE(rows("PRAGMA integrity_check"), QStringList{"ok"});
    QString message;
    QVERIFY2(first().sync(&message) == KVSyncClient::Succeeded, qPrintable(message));
    QCOMPARE(requestCount(createFunction), creates);
    // The two counts are added up, so a single 0 says that no card and no lesson is without a
    // cloud id or still marked as changed.
    QCOMPARE(rows("SELECT (SELECT count(*) FROM KVFileCard WHERE cloudID = 0 OR changed = 1) + (SELECT count(*) FROM "
                  "KVLesson WHERE cloudID = 0 OR changed = 1)"),
             QStringList{"0"});
    // Read before the disk is given up in the next line, because the database that is read lies on
    // it.
    const QStringList firstContent = protocolContent(first());
    disk.reset();

    QStringList onServer;
    // Takes the cloud id out of the server's lines: "card|17|to go" becomes "card|to go". An
    // object created twice would then appear as two equal lines and make the list longer than the
    // expected one.
    for (const QString& object : serverContent())
        onServer << object.section('|', 0, 0) + '|' + object.section('|', 2);
    onServer.sort();
    QCOMPARE(onServer, held);
    QCOMPARE(m_pServer->objects(Anna, QStringLiteral("Category")).size(), 1);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(protocolContent(second()), firstContent);
}

// The medium's data come in chunks without an end, the bound scaled down to
// 256 KiB: the run fails with the bound's error and leaves no file of them.
// The media folder is a small disk of its own, which a run without a bound
// would fill instead.
void TestKVSync::endlessMediaDataEndTheRunWithinTheirBound()
{
    const QByteArray bytes(40000, 'v');
    QVERIFY(voiceUploadedByTheFirstForTheSecond(bytes));
    const QString mediaFolder = KVSettingsService::getDefaultMediaDir();
    // The disk is 64 times as large as the bound, so a run that respects the bound ends long
    // before the disk is full, and the error tells which of the two limits was met.
    KVSmallDisk disk(mediaFolder, QStringLiteral("16m"));
    if (!disk.isMounted())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    const qint64 bound = 256 * 1024;
    KVServiceAccessor::setMediaDataReplyBound(bound);
    // The bound is a setting for the whole process. The guard puts back 512 MiB when the test is
    // left, also when a check fails on the way.
    const auto programBound = qScopeGuard([] { KVServiceAccessor::setMediaDataReplyBound(512LL << 20); });
    QVERIFY(m_pServer->injectFault({{"functionType", int(KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet)},
                                    {"kind", "endless"}}));
    QStringList errors;
    // Stands as the context of the connection below. It is destroyed before the list of errors,
    // which was declared earlier, so the lambda cannot be called with a list that is gone.
    QObject observer;
    connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, &observer,
            [&errors](ErrorObject* error) { errors.append(error->getMessage()); });
    QSignalSpy failed(KVSyncService::getInstance(), &KVSyncService::signalSyncFailed);
    const KVSyncClient::Result endless = second().sync();
    const QStringList left = QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(disk.unmount());
    QCOMPARE(endless, KVSyncClient::Failed);
    QCOMPARE(failed.size(), 1);
    // Comparing the whole list also says that this is the only error reported; a full disk or a
    // second message would change it.
    QCOMPARE(errors, QStringList{QStringLiteral("The server's reply is larger than %1 bytes").arg(bound)});
    QCOMPARE(left, QStringList());

    // The lowered bound is still in force here, but the 40000 bytes of the real medium lie well
    // below 262144, so the same download now ends normally.
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    QCOMPARE(mediumBytes(second(), KVConnection::KVMediaTypeAudio, QStringLiteral("voice.mp3")), bytes);
}

void TestKVSync::stalledServerFailsTheRunAndKeepsTheMark_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("fault");
    // In the first row the server takes the request and stays silent; in the second it answers
    // with the head and then stops. Both leave the client waiting on an open connection, which
    // only a time-out can end.
    QTest::newRow("category download never answered")
        << int(KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified) << "silent";
    QTest::newRow("media upload stalled after the head")
        << int(KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet) << "stallAfterHeaders";
}

void TestKVSync::stalledServerFailsTheRunAndKeepsTheMark()
{
    QFETCH(int, functionType);
    QFETCH(QString, fault);
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 markBefore = latestMark();
    // Stored after the good run, so the failing one has a medium to send. The second row needs it
    // to reach its fault, and both rows use its flag to show that nothing was taken as sent.
    addMedium(first(), KVConnection::KVMediaTypeImage, QStringLiteral("late.png"), QByteArray(3000, 'l'));
    // A low transfer time-out, so that the stalled request is given up soon. It is written after
    // the first run, which therefore still worked with the usual value.
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->writeToSystemRegistry(
        KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), 1000);
    QVERIFY(m_pServer->injectFault({{"functionType", functionType}, {"kind", fault}}));
    QSignalSpy failed(KVSyncService::getInstance(), &KVSyncService::signalSyncFailed);
    QCOMPARE(first().sync(), KVSyncClient::Failed);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!KVSyncService::getInstance()->isActive());
    QCOMPARE(latestMark(), markBefore);
    QCOMPARE(rows("SELECT changed FROM KVMedia WHERE medianame = 'late.png'"), QStringList{"1"});
}

void TestKVSync::legalDocumentsBeforeARun_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<int>("dialogs");
    // The dialog appears only when the server can say that the documents are not confirmed. A
    // server that cannot be reached does not hold the run back and shows no dialog; declining does
    // hold it back.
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
    // The function given with the answer ticks the check boxes of the dialog before the answer is
    // applied. It does so for "cancel" too, so it is the answer and not an empty box that decides.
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
    // The confirmed version is of interest only where the dialog was shown; the other two
    // situations end here.
    if (situation != QLatin1String("changed"))
        return;
    int version = 0;
    if (runs) {
        // Tried repeatedly, as the confirmed version may reach the database only after
        // checkLegalVersion() has returned.
        QTRY_VERIFY(db()->getConfirmedLegalVersion(version));
        QCOMPARE(version, 1);
        QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    } else {
        QVERIFY(!db()->getConfirmedLegalVersion(version));
    }
    // The server holds what the user answered: asked again only after declining.
    QCOMPARE(KVSyncService::getInstance()->checkLegalVersion(), runs);
    // The number counts both checks. After a confirmation the second check shows nothing, so it
    // stays at 1; after declining the dialog comes again, is declined again, and makes it 2.
    QCOMPARE(presenter.presented().size(), runs ? 1 : 2);
}

// A client is killed in the middle of a run, after a part of the download has been stored. Its
// database must be intact, its mark must be the old one, and the next run must bring it to the
// full content, the audio included. The mark is noted on the second client before the first one
// makes the changes that the killed run will fetch.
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
    // The parent lets go of the installation, so that the child works on its database alone.
    second().deactivate();
    QVERIFY(m_pServer->injectFault(
        {{"functionType", int(KVConnection::KVFunctionTypeDownloadMediaListOnlyModified)}, {"kind", "stall"}}));
    QVERIFY(m_pServer->clearRequests());
    QProcess child;
    startChild(child, second().childArguments(m_annaId, m_pServer->baseUrl()));
    QVERIFY(child.waitForStarted());
    // Waits until the server has logged the request at which it stalls. The child is then known to
    // stand at the media list, and the kill does not depend on how fast the machine is.
    QVERIFY(QTest::qWaitFor(
        [this] { return requestCount(KVConnection::KVFunctionTypeDownloadMediaListOnlyModified) > 0; }, 60000));
    child.kill();
    QVERIFY(child.waitForFinished());
    // QProcess reports a killed process as a crash. A normal exit would mean that the child had
    // ended on its own and the kill had tested nothing.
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

namespace {
// Joins lesson title and question in SQL, "Verben|to go" before any change, so that a scenario can
// check the place and the text of the card at once.
const QString TextCardLesson = QStringLiteral(
    "SELECT l.title || '|' || f.question FROM KVFileCard f JOIN KVLesson l ON l.id = f.fk_lesson_filecard "
    "WHERE f.cardType = 0");
// Finds the lesson through the text card and not by its title, because the scenarios rename it.
// The parent is an empty text for a lesson at the top.
const QString PlaceOfVerbs = QStringLiteral(
    "SELECT l.title, coalesce(p.title, ''), c.title FROM KVLesson l JOIN KVCategory c ON c.id = l.fk_category "
    "LEFT JOIN KVLesson p ON p.id = l.fk_parent_lesson WHERE l.id = (SELECT fk_lesson_filecard FROM KVFileCard "
    "WHERE cardType = 0)");
// Counts the lesson "Verben" and the cards that are not deleted: "1|3" for the collection as
// built, "0|0" after its deletion.
const QString ActiveVerbsAndCards = QStringLiteral(
    "SELECT (SELECT count(*) FROM KVLesson WHERE deleted = 0 AND title = 'Verben') || '|' || "
    "(SELECT count(*) FROM KVFileCard WHERE deleted = 0)");
// Not a statement but a marker. clientsConverge() recognises it and compares the digest of the
// audio's bytes in place of a query's rows.
const QString SoundBytes = QStringLiteral("bytes of sound.mp3");

// As long as the first "sound.mp3", 30000 bytes, but filled with the client's letter. The size
// gives no hint of the change, so only the bytes tell the two apart.
QByteArray replacedSound(const QString& letter)
{
    return QByteArray(30000, letter.at(0).toLatin1());
}

QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
}

// Works on the first client, which has to be active. "Mathe" with its lesson "Algebra" is there as
// the place that "move lesson" moves to. The media hang on the text card, one for each way of
// keeping their bytes. The option is stored as changed, so that it goes up with the first run.
void TestKVSync::buildFullCollection()
{
    buildCollection();
    KVCategory category;
    category.setTitle(QStringLiteral("Mathe"));
    QVERIFY(db()->storeCategory(&category, 1));
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("Algebra"));
    QVERIFY(db()->storeLesson(&lesson, category.getID(), 0));
    addMedium(first(), KVConnection::KVMediaTypeImage, QStringLiteral("picture.png"), QByteArray(2000, 'i'));
    addMedium(first(), KVConnection::KVMediaTypeAudio, QStringLiteral("sound.mp3"), QByteArray(30000, 's'));
    addMedium(first(), KVConnection::KVMediaTypeVideo, QStringLiteral("film.mp4"), QByteArray(50000, 'f'));
    addMedium(first(), KVConnection::KVMediaTypeAttachment, QStringLiteral("notes.pdf"), QByteArray(20000, 'n'));
    int selection = 0;
    QVERIFY(db()->createEmptyLearnSelection(selection, 1, 1));
    QVERIFY(db()->addLessonToLearnSelection(selection, 1));
    QVERIFY(db()->storeOption(QStringLiteral("activation_buffer_size"), QStringLiteral("7"),
                              QDateTime::currentDateTimeUtc(), true));
}

// Splits "B edit card" at the first space into the client "B" and the action "edit card"; any
// letter other than A means the second client. A failed check ends only this step, so a caller
// with a list of steps has to ask QTest::currentTestFailed() after it.
void TestKVSync::runStep(const QString& step)
{
    const QString letter = step.section(' ', 0, 0);
    const QString action = step.section(' ', 1);
    KVSyncClient& client = letter == QLatin1String("A") ? first() : second();
    activate(client);
    if (action == QLatin1String("sync")) {
        QString message;
        QVERIFY2(client.sync(&message) == KVSyncClient::Succeeded, qPrintable(step + ": " + message));
        return;
    }
    // Later than every change before, the stores' own included.
    m_changeTime = qMax(m_changeTime, QDateTime::currentMSecsSinceEpoch()) + 1000;
    changeOn(client, letter, action);
}

// Makes the change by statements on the active client's database, as a user's edit would leave it:
// the new value, the changed flag and the time of m_changeTime. The statements are collected first
// and run at the end, so an unknown change runs none.
void TestKVSync::changeOn(KVSyncClient& client, const QString& letter, const QString& change)
{
    // Begins with a comma and ends with a space, so that it fits between the last assignment of an
    // UPDATE and its WHERE.
    const QString stamp = QStringLiteral(", changed = 1, object_changed_timestamp = %1 ").arg(m_changeTime);
    const QString verbs = QStringLiteral("(SELECT fk_lesson_filecard FROM KVFileCard WHERE cardType = 0)");
    QStringList statements;
    if (change == QLatin1String("edit card")) {
        statements << "UPDATE KVFileCard SET question = '" + letter + " edit'" + stamp + "WHERE cardType = 0";
    } else if (change == QLatin1String("rename lesson")) {
        statements << "UPDATE KVLesson SET title = '" + letter + " renamed'" + stamp + "WHERE id = " + verbs;
    } else if (change == QLatin1String("move card")) {
        statements << "UPDATE KVFileCard SET fk_lesson_filecard = (SELECT id FROM KVLesson WHERE title = 'Englisch')"
                          + stamp + "WHERE cardType = 0";
    } else if (change == QLatin1String("move lesson")) {
        // Parent and category change in one statement, because the new parent "Algebra" belongs to
        // the other category, and a child should not be in another category than its parent.
        statements << "UPDATE KVLesson SET fk_parent_lesson = (SELECT id FROM KVLesson WHERE title = 'Algebra'), "
                      "fk_category = (SELECT id FROM KVCategory WHERE title = 'Mathe')"
                          + stamp + "WHERE id = " + verbs;
    } else if (change == QLatin1String("delete lesson")) {
        // The rows are only marked, from the media through the cards to the lesson. As nothing is
        // removed, the later statements can still find the lesson by its title.
        statements << "UPDATE KVMedia SET deleted = 1" + stamp
                          + "WHERE fk_filecard IN (SELECT f.id FROM KVFileCard f JOIN KVLesson l ON l.id = "
                            "f.fk_lesson_filecard WHERE l.title = 'Verben')"
                   << "UPDATE KVFileCard SET deleted = 1" + stamp
                          + "WHERE fk_lesson_filecard = (SELECT id FROM KVLesson WHERE title = 'Verben')"
                   << "UPDATE KVLesson SET deleted = 1" + stamp + "WHERE title = 'Verben'";
    } else if (change == QLatin1String("replace medium")) {
        KVIODevice file(client.mediaPath(QStringLiteral("sound.mp3")), nullptr, KVIODevice::EncryptedMode);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(replacedSound(letter));
        file.close();
        // The state of 0 marks the data as not yet sent. The changed flag alone would send the
        // medium's description, but not the new bytes under the old name.
        statements << "UPDATE KVMedia SET internalMediaState = 0" + stamp + "WHERE mediaName = 'sound.mp3'";
    } else if (change.startsWith(QLatin1String("learn "))) {
        // "learn 3 2": the text card goes to box 3 after two right answers of this device.
        const QString box = change.section(' ', 1, 1);
        // In "learn 3 2" section 1 is the box, "3", and section 2 the number of right answers,
        // "2". The box is set, while the right answers are added to the count that the device
        // already has.
        const QString rightAnswers = change.section(' ', 2, 2);
        const QString device = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
        const QString card = QStringLiteral("(SELECT id FROM KVFileCard WHERE cardType = 0)");
        statements << "UPDATE KVFilecardLearningMethod SET currentBox = " + box + stamp
                          + "WHERE fk_learning_method_id = 1 AND fk_filecard = " + card
                   << "UPDATE KVFilecardStatistics SET rightCount = rightCount + " + rightAnswers + stamp
                          + "WHERE fk_filecard = " + card
                   << QStringLiteral("INSERT INTO KVLearningHistory (fk_user, rightAnswers, dateTimestamp, "
                                     "fk_learning_method_id, deviceID, exam, durationInMs, changed, "
                                     "object_changed_timestamp) VALUES (1, %1, %2, 1, '%3', 0, 60000, 1, %2)")
                          .arg(rightAnswers).arg(m_changeTime).arg(device);
    } else {
        QFAIL(qPrintable("no such change: " + change));
    }
    for (const QString& statement : qAsConst(statements))
        QVERIFY2(client.database().execute(statement), qPrintable(statement));
}

// Describes the active client in lines that two installations can compare: each begins with its
// kind, and objects are named and sorted by cloud id, never by local id. Deleted objects are left
// out. Statistics and histories are not part of it, since they belong to the device that learned;
// learningOnBothClients() checks them.
QStringList TestKVSync::protocolContent(KVSyncClient& client)
{
    QStringList content;
    const QList<QPair<QString, QString>> sections{
        {"category", "SELECT cloudID, title FROM KVCategory WHERE deleted = 0 ORDER BY cloudID"},
        {"lesson", "SELECT l.cloudID, l.title, c.cloudID, coalesce(p.cloudID, 0) FROM KVLesson l JOIN KVCategory c "
                   "ON c.id = l.fk_category LEFT JOIN KVLesson p ON p.id = l.fk_parent_lesson WHERE l.deleted = 0 "
                   "ORDER BY l.cloudID"},
        {"card", "SELECT f.cloudID, f.cardType, f.question, f.answer, l.cloudID, (SELECT group_concat(answer) FROM "
                 "KVFileCardMC WHERE file_id = f.id), (SELECT group_concat(answer) FROM KVAnswerInputItem WHERE "
                 "fk_filecard = f.id) FROM KVFileCard f JOIN KVLesson l ON l.id = f.fk_lesson_filecard "
                 "WHERE f.deleted = 0 ORDER BY f.cloudID"},
        {"userdata", "SELECT u.cloudID, u.favourite, f.cloudID, n.note FROM KVFilecardUserdata u JOIN KVFileCard f "
                     "ON f.id = u.fk_filecard LEFT JOIN KVFilecardUserdataNote n ON n.fk_userdata = u.id "
                     "WHERE u.deleted = 0 ORDER BY u.cloudID"},
        {"selection", "SELECT s.cloudID, s.fk_learning_method, c.cloudID FROM KVLearnSelection s JOIN KVCategory c "
                      "ON c.id = s.fk_category WHERE s.deleted = 0 ORDER BY s.cloudID"},
        {"state", "SELECT f.cloudID, m.fk_learning_method_id, m.currentBox FROM KVFilecardLearningMethod m JOIN "
                  "KVFileCard f ON f.id = m.fk_filecard WHERE f.deleted = 0 ORDER BY f.cloudID, "
                  "m.fk_learning_method_id"},
        {"option", "SELECT key, value FROM options WHERE key = 'activation_buffer_size'"}};
    for (const auto& section : sections) {
        for (const QString& row : rows(section.second))
            content << section.first + '|' + row;
    }
    for (const QString& medium : rows("SELECT m.cloudID, m.mediaName, m.type, f.cloudID FROM KVMedia m JOIN "
                                      "KVFileCard f ON f.id = m.fk_filecard WHERE m.deleted = 0 ORDER BY m.cloudID")) {
        // A row reads cloud id, name, type, card, so section 2 is the type and section 1 the name,
        // which mediumBytes() needs to find the data. The digest stands for the bytes and keeps a
        // failed comparison readable.
        const QByteArray bytes = mediumBytes(client, KVConnection::KVMediaType(medium.section('|', 2, 2).toInt()),
                                             medium.section('|', 1, 1));
        content << QStringLiteral("medium|") + medium + '|' + digest(bytes);
    }
    return content;
}

// The server's active lessons and cards, as the protocol carries their titles and questions.
QStringList TestKVSync::serverContent()
{
    QStringList content;
    for (const auto& type : {qMakePair(QStringLiteral("Lesson"), QStringLiteral("lesson|%1|%2")),
                             qMakePair(QStringLiteral("FileCard"), QStringLiteral("card|%1|%2"))}) {
        const QString field = type.first == QLatin1String("Lesson") ? QStringLiteral("title") : QStringLiteral("question");
        for (const QJsonValue& entry : m_pServer->objects(Anna, type.first)) {
            // Takes the object out of its wrapper, which has another name for each type of card.
            // Objects with the status REMOVED stay on the server but do not count as content. The
            // lines are sorted as text, so a list compared with them has to be sorted in the same
            // way.
            const QJsonObject object = KVLoopbackServerProcess::members(entry);
            if (object.value(QStringLiteral("status")).toString() != QLatin1String("REMOVED"))
                content << type.second.arg(object.value(QStringLiteral("cloudID")).toVariant().toLongLong())
                               .arg(object.value(field).toString());
        }
    }
    content.sort();
    return content;
}

void TestKVSync::startChild(QProcess& child, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With this variable set, Qt ends a program at its first warning. The child is meant to meet a
    // full disk or a stalled server, and a warning about it must not turn its result into a crash.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    child.setProcessEnvironment(environment);
    // The child's error output appears in the test's own, so that its messages can be read when a
    // row fails.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
}

void TestKVSync::clientsConverge_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first sync of a full collection")
        << QStringList() << ActiveVerbsAndCards << QStringList{"1|3"};
    // The steps stand between "A sync, B sync" and a closing "A sync, B sync, A sync" that
    // clientsConverge() adds. The last column is what both clients must then show.
    QTest::newRow("card edited on both, synced in between")
        << QStringList{"A edit card", "A sync", "B sync", "B edit card", "B sync", "A sync"} << TextCardLesson
        << QStringList{"Verben|B edit"};
    QTest::newRow("card edited on both before either syncs, earlier first")
        << QStringList{"A edit card", "B edit card", "A sync", "B sync"} << TextCardLesson
        << QStringList{"Verben|B edit"};
    // The same changes as in the row before, sent up in the other order. The result is the same,
    // since the change time decides and not the time of the synchronisation: B changed the card
    // last.
    QTest::newRow("card edited on both before either syncs, later first")
        << QStringList{"A edit card", "B edit card", "B sync", "A sync"} << TextCardLesson
        << QStringList{"Verben|B edit"};
    // The lesson and the card are two objects, so the two changes do not compete and both are
    // kept.
    QTest::newRow("lesson renamed while its card is edited")
        << QStringList{"A rename lesson", "B edit card", "A sync", "B sync"} << TextCardLesson
        << QStringList{"A renamed|B edit"};
    // A card is taken whole. A's later move brings A's text along, "to go", and B's earlier edit
    // is lost with the old version of the card.
    QTest::newRow("card moved after the other client edited it")
        << QStringList{"B edit card", "A move card", "B sync", "A sync"} << TextCardLesson
        << QStringList{"Englisch|to go"};
    // The opposite case: B's later edit wins and brings B's lesson along, so the card is back in
    // "Verben".
    QTest::newRow("card edited after the other client moved it")
        << QStringList{"A move card", "B edit card", "A sync", "B sync"} << TextCardLesson
        << QStringList{"Verben|B edit"};
    QTest::newRow("lesson moved to another parent and category after a rename")
        << QStringList{"B rename lesson", "A move lesson", "B sync", "A sync"} << PlaceOfVerbs
        << QStringList{"Verben|Algebra|Mathe"};
    // B's later version of the lesson holds the old parent and category besides the new title, so
    // the move by A is undone.
    QTest::newRow("lesson renamed after the other client moved it")
        << QStringList{"A move lesson", "B rename lesson", "A sync", "B sync"} << PlaceOfVerbs
        << QStringList{"B renamed|Englisch|Sprachen"};
    QTest::newRow("lesson with cards deleted, untouched on the other")
        << QStringList{"A delete lesson", "A sync", "B sync"} << ActiveVerbsAndCards << QStringList{"0|0"};
    // A deletion wins over an edit even though the edit was made later: neither the lesson nor the
    // card comes back.
    QTest::newRow("lesson with cards deleted, its card edited on the other")
        << QStringList{"A delete lesson", "B edit card", "A sync", "B sync"} << ActiveVerbsAndCards
        << QStringList{"0|0"};
    QTest::newRow("medium replaced under the same name")
        << QStringList{"A replace medium", "A sync", "B sync"} << SoundBytes
        << QStringList{digest(replacedSound(QStringLiteral("A")))};
}

// Builds the full collection on the first client, brings it to both, runs the steps of the row and
// lets both clients settle. After that the row's check must hold on both, both must have the same
// content, and the server must hold the same lessons and cards.
void TestKVSync::clientsConverge()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, check);
    QFETCH(QStringList, expected);
    // Qt Test runs all rows on one object, so the time reached by the row before has to be
    // dropped.
    m_changeTime = 0;
    activate(first());
    buildFullCollection();
    // The last three runs are needed for changes on both sides: A sends its changes, B fetches
    // them and sends its own, and A fetches those.
    for (const QString& step : QStringList{"A sync", "B sync"} + steps + QStringList{"A sync", "B sync", "A sync"}) {
        runStep(step);
        if (QTest::currentTestFailed())
            return;
    }
    QStringList contents;
    for (KVSyncClient* client : {&first(), &second()}) {
        activate(*client);
        const QStringList content = protocolContent(*client);
        // Two empty contents would be equal as well; the lower limit rules that out.
        QVERIFY(content.size() > 5);
        contents << content.join('\n');
        if (check == SoundBytes)
            QCOMPARE(QStringList{digest(mediumBytes(*client, KVConnection::KVMediaTypeAudio, "sound.mp3"))}, expected);
        else
            QCOMPARE(rows(check), expected);
    }
    QCOMPARE(contents.at(1), contents.at(0));
    // Cuts the client's lines down to what serverContent() gives. A lesson keeps its kind, cloud
    // id and title; a card leaves out the type in section 2 and takes its question from section 3.
    QStringList clientView;
    for (const QString& line : contents.at(0).split('\n')) {
        if (line.startsWith(QLatin1String("lesson|")))
            clientView << line.section('|', 0, 2);
        else if (line.startsWith(QLatin1String("card|")))
            clientView << line.section('|', 0, 1) + '|' + line.section('|', 3, 3);
    }
    clientView.sort();
    QCOMPARE(serverContent(), clientView);
}

// Boxes follow the later answer; statistics and histories stay with the device that learned.
void TestKVSync::learningOnBothClients()
{
    m_changeTime = 0;
    activate(first());
    buildCollection();
    // B learns after A, so B's box 2 wins on both clients over A's box 3.
    const QStringList steps{"A sync", "B sync", "A learn 3 2", "B learn 2 1", "A sync", "B sync", "A sync"};
    for (const QString& step : steps) {
        runStep(step);
        if (QTest::currentTestFailed())
            return;
    }
    // Each device's own statistics row and history, with its right answers.
    QStringList learned;
    // The device's identifier is read while its client is active, as it differs from one
    // installation to the other. The numbers 2 and 1 are the right answers that the steps above
    // give to A and B.
    for (const auto& client : {qMakePair(&first(), 2), qMakePair(&second(), 1)}) {
        activate(*client.first);
        learned << KVSystemInformation::instance()->getUniqueSystemIdentifierAsString() + '|'
                       + QString::number(client.second);
    }
    const QString textCard = QStringLiteral("(SELECT id FROM KVFileCard WHERE cardType = 0)");
    QStringList histories = learned;
    histories.sort();
    for (int index = 0; index < 2; ++index) {
        activate(index == 0 ? first() : second());
        QCOMPARE(rows("SELECT currentBox FROM KVFilecardLearningMethod WHERE fk_learning_method_id = 1 AND "
                      "fk_filecard = " + textCard),
                 QStringList{"2"});
        QCOMPARE(rows("SELECT deviceID, rightAnswers FROM KVLearningHistory WHERE deleted = 0 ORDER BY deviceID"),
                 histories);
        // One row is expected, that of the device itself: the other device's count must neither be
        // added to it nor appear beside it, while the histories above are there from both.
        QCOMPARE(rows("SELECT hardwareID, rightCount FROM KVFilecardStatistics WHERE fk_filecard = " + textCard),
                 QStringList{learned.at(index)});
    }
}

// Keeps the order of the log and also the repetitions, so a type sent in several requests appears
// several times. Callers that want only the order of the types have to reduce the list.
QStringList TestKVSync::requestedFunctions(const QList<int>& functionTypes)
{
    QStringList sequence;
    for (const QJsonValue& entry : m_pServer->requests()) {
        const QJsonObject headers = entry.toObject().value(QStringLiteral("headers")).toObject();
        const int functionType = headers.value(QStringLiteral("requestfunctionidentifier")).toString().toInt();
        if (functionTypes.contains(functionType))
            sequence << QString::number(functionType);
    }
    return sequence;
}

// The learning states and statistics a first download makes for its new cards yield to the server's.
void TestKVSync::learningBeforeTheOtherClientsFirstSyncIsKept()
{
    activate(first());
    buildCollection();
    runStep(QStringLiteral("A sync"));
    // A minute ago, before the other client's first synchronisation.
    m_changeTime = QDateTime::currentMSecsSinceEpoch() - 60000;
    // Called directly and not through runStep(), which would set the time to one after now. The
    // learning has to lie before the states that the second client makes for itself during its
    // first run.
    changeOn(first(), QStringLiteral("A"), QStringLiteral("learn 3 2"));
    for (const QString& step : QStringList{"A sync", "B sync", "A sync"}) {
        runStep(step);
        if (QTest::currentTestFailed())
            return;
    }
    for (KVSyncClient* client : {&first(), &second()}) {
        activate(*client);
        // The states made by the download are newer than A's learning, and by time alone they
        // would win and reset the card. Box 3 on both clients shows that they give way.
        QCOMPARE(rows("SELECT currentBox FROM KVFilecardLearningMethod WHERE fk_learning_method_id = 1 AND "
                      "fk_filecard = (SELECT id FROM KVFileCard WHERE cardType = 0)"),
                 QStringList{"3"});
    }
    // The second client is still active here. A state left marked as changed would go up with its
    // next run and could replace what was learned.
    QCOMPARE(rows("SELECT count(*) FROM KVFilecardLearningMethod WHERE changed = 1"), QStringList{"0"});
}

void TestKVSync::uploadCountsDownFromTheLastFifty()
{
    activate(first());
    for (int index = 1; index <= 120; ++index) {
        KVCategory category;
        category.setTitle(QStringLiteral("C%1").arg(index));
        QVERIFY(db()->storeCategory(&category, 1));
    }
    KVSynchronizerUpload upload;
    upload.setDBInstance(db());
    QSignalSpy succeeded(&upload, &KVSynchronizerUpload::signalUploadSynchronizationSuccessful);
    QSignalSpy counts(&upload, &KVSynchronizerUpload::signalCurrentObjectCount);
    upload.startUploadSync();
    // The upload goes on in the event loop after startUploadSync() has returned, so the signal is
    // waited for, with a limit of one minute.
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 60000);
    QStringList categoryCounts;
    for (const QList<QVariant>& count : qAsConst(counts)) {
        if (count.at(0).toInt() == KVConnection::KVObjectTypeCategory)
            categoryCounts << count.at(1).toString();
    }
    // For 120 categories the reported numbers are 100 once and then 50, 49 and so on down to 1,
    // which makes 51 values.
    QStringList expected{"100"};
    for (int left = 50; left >= 1; --left)
        expected << QString::number(left);
    QCOMPARE(categoryCounts, expected);
    QCOMPARE(rows("SELECT count(*) FROM KVCategory WHERE changed = 0 AND cloudID > 0"), QStringList{"120"});
}

// Known categories and cards are updated before new ones are made; new lessons come before known ones.
void TestKVSync::uploadOrderPerType()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    // Later than the server's copies, so that the download keeps them.
    const QString edited = QStringLiteral(" SET title = 'edited', changed = 1, object_changed_timestamp = %1 ")
                               .arg(QDateTime::currentMSecsSinceEpoch() + 60000);
    QVERIFY(first().database().execute("UPDATE KVCategory" + edited));
    QVERIFY(first().database().execute("UPDATE KVLesson" + edited + "WHERE title = 'Verben'"));
    // Uses the same assignment for the card, whose text is in the column question; the replacement
    // exchanges the one column name that does not fit.
    QVERIFY(first().database().execute(QString("UPDATE KVFileCard" + edited + "WHERE cardType = 0")
                                           .replace(QLatin1String("title ="), QLatin1String("question ="))));
    KVCategory category;
    category.setTitle(QStringLiteral("new"));
    QVERIFY(db()->storeCategory(&category, 1));
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("new"));
    // The new lesson belongs to the new category and the new card to the new lesson, so each type
    // has something to create besides something to update.
    QVERIFY(db()->storeLesson(&lesson, category.getID(), 0));
    KVFileCard card;
    card.setQuestion(QStringLiteral("new"));
    QVERIFY(db()->storeFilecard(&card, lesson.getID()));
    QVERIFY(m_pServer->clearRequests());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    using C = KVConnection;
    const QStringList sequence =
        requestedFunctions({C::KVFunctionTypeUpdateCategoryList, C::KVFunctionTypeCreateCategories,
                            C::KVFunctionTypeUpdateLessonList, C::KVFunctionTypeCreateLessons,
                            C::KVFunctionTypeUpdateFilecardList, C::KVFunctionTypeCreateFilecards});
    // Keeps the first appearance of each type, since a type may need more than one request.
    QStringList firstOfEach;
    for (const QString& functionType : sequence) {
        if (!firstOfEach.contains(functionType))
            firstOfEach << functionType;
    }
    // The pairs are categories, lessons and cards. In the middle pair 17 comes before 16, which is
    // the creation of new lessons ahead of the update of known ones.
    QCOMPARE(firstOfEach, QStringList({"13", "14", "17", "16", "19", "20"}));
}

void TestKVSync::mediaDataBlockSizes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("blockSize");
    // An image is sent without a block size, while audio and video, which lie encrypted in the
    // media store, name the size of their blocks to the server.
    QTest::newRow("image in one piece") << int(KVConnection::KVMediaTypeImage) << "picture.png" << "";
    QTest::newRow("audio in stored blocks") << int(KVConnection::KVMediaTypeAudio) << "sound.mp3" << "16400";
    QTest::newRow("video in stored blocks") << int(KVConnection::KVMediaTypeVideo) << "film.mp4" << "16400";
}

void TestKVSync::mediaDataBlockSizes()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, blockSize);
    activate(first());
    buildCollection();
    addMedium(first(), KVConnection::KVMediaType(type), name, QByteArray(40000, 'm'));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QStringList sizes;
    for (const QJsonValue& entry : m_pServer->requests()) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("requestfunctionidentifier"))
                .toString().toInt() == KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet)
            sizes << QUrlQuery(QUrl(request.value(QStringLiteral("target")).toString()).query())
                         .queryItemValue(QStringLiteral("readblocksize"));
    }
    // The list has one entry, so the comparison also says that the 40000 bytes went up in a single
    // request. A target without the parameter gives an empty text.
    QCOMPARE(sizes, QStringList{blockSize});
}

void TestKVSync::sentMediaKeepTheirStateAfterAFailure_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QStringList>("statesAfterFailure");
    QTest::addColumn<int>("dataSentAgain");
    const QString created = QString::number(KVMedia::MediaStateCreated);
    const QString uploaded = QString::number(KVMedia::MediaStateUploaded);
    // The states are listed in the order in which the test stores the media, the image first and
    // the attachment second. The last column is the number of data uploads the next run still has
    // to make: two, one or none.
    QTest::newRow("refused first data upload") << int(KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet)
                                               << QStringList({created, created}) << 2;
    // The attachment goes up unencrypted, after the image.
    QTest::newRow("refused second data upload")
        << int(KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted) << QStringList({uploaded, created})
        << 1;
    QTest::newRow("refused answer log after the media")
        << int(KVConnection::KVFunctionTypeUpdateAllAnswerStatisticsList) << QStringList({uploaded, uploaded}) << 0;
}

// The states of sent media are stored together: a failed run must neither
// lose them (the data would go up once more) nor claim data the server lacks.
void TestKVSync::sentMediaKeepTheirStateAfterAFailure()
{
    QFETCH(int, functionType);
    QFETCH(QStringList, statesAfterFailure);
    QFETCH(int, dataSentAgain);
    activate(first());
    buildCollection();
    addMedium(first(), KVConnection::KVMediaTypeImage, QStringLiteral("picture.png"), QByteArray(40000, 'p'));
    addMedium(first(), KVConnection::KVMediaTypeAttachment, QStringLiteral("notes.pdf"), QByteArray(40000, 'a'));
    // The answer log goes up last, after the media.
    QVERIFY(first().database().execute(
        "INSERT INTO KVAnswerStatistics (uuid, fk_filecard, rightAnswered, learningMethodId, currentBox, hardwareID, "
        "startTime, answerTime) SELECT '6f2a1c3e-0b1d-4e55-9a0e-333333333333', id, 1, 1, 2, 'MACHINE-A', "
        "1700000000000, 1700000005000 FROM KVFileCard WHERE cardType = 0"));
    QVERIFY(m_pServer->injectFault({{"functionType", functionType}, {"kind", "status"}, {"withBody", false}}));
    QCOMPARE(first().sync(), KVSyncClient::Failed);
    const QString states = QStringLiteral("SELECT internalMediaState FROM KVMedia ORDER BY id");
    QCOMPARE(rows(states), statesAfterFailure);
    QVERIFY(m_pServer->clearRequests());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    // The attachment's data go up under a function type of their own, so the two counts are added
    // to get the data uploads of the second run.
    QCOMPARE(requestCount(KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet)
                 + requestCount(KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted),
             dataSentAgain);
    const QString uploaded = QString::number(KVMedia::MediaStateUploaded);
    QCOMPARE(rows(states), QStringList({uploaded, uploaded}));
}

void TestKVSync::quotaStopsTheUpload_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("quotaType");
    QTest::addColumn<bool>("changeTimesAdvanced");
    // Both errors stop the upload and are reported with their own type. Only after the one about
    // stored data have the cards been given new change times.
    QTest::newRow("stored data") << "QUOTA_EXCEEDED" << int(KVSynchronizerUpload::KVQuotaExceedTypeData) << true;
    QTest::newRow("number of cards") << "FILECARDS_EXCEEDED" << int(KVSynchronizerUpload::KVQuotaExceedTypeFilecards)
                                     << false;
}

void TestKVSync::quotaStopsTheUpload()
{
    QFETCH(QString, error);
    QFETCH(int, quotaType);
    QFETCH(bool, changeTimesAdvanced);
    activate(first());
    buildCollection();
    const QString changeTimes = QStringLiteral("SELECT object_changed_timestamp FROM KVFileCard ORDER BY id");
    // Read before the run, so that the comparison after it can tell whether the run touched the
    // times.
    const QStringList before = rows(changeTimes);
    QVERIFY(m_pServer->injectFault(
        {{"functionType", int(KVConnection::KVFunctionTypeCreateFilecards)}, {"kind", "error"}, {"error", error}}));
    QSignalSpy quota(KVSyncService::getInstance(), &KVSyncService::signalQuotaExceeded);
    QCOMPARE(first().sync(), KVSyncClient::QuotaExceeded);
    QCOMPARE(quota.size(), 1);
    QCOMPARE(quota.first().at(1).toInt(), quotaType);
    // The creation was refused, so the three cards still count as changed, and as this was the
    // client's first run there is no mark. The next run, which meets no fault, can then send them.
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE changed = 1"), QStringList{"3"});
    QCOMPARE(latestMark(), qint64(0));
    QCOMPARE(rows(changeTimes) != before, changeTimesAdvanced);
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE changed = 1 OR cloudID = 0"), QStringList{"0"});
}

void TestKVSync::answerLogIsDeletedOnlyAfterSuccess_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("taken by the server") << false;
    QTest::newRow("refused by the server") << true;
}

void TestKVSync::answerLogIsDeletedOnlyAfterSuccess()
{
    QFETCH(bool, refused);
    activate(first());
    buildCollection();
    // Two entries with different ids, each an answer to the text card, so that the counts further
    // down can tell "all kept" from "all deleted".
    for (const char* uuid : {"6f2a1c3e-0b1d-4e55-9a0e-111111111111", "6f2a1c3e-0b1d-4e55-9a0e-222222222222"})
        QVERIFY(first().database().execute(
            QStringLiteral("INSERT INTO KVAnswerStatistics (uuid, fk_filecard, rightAnswered, learningMethodId, "
                           "currentBox, hardwareID, startTime, answerTime) SELECT '%1', id, 1, 1, 2, 'MACHINE-A', "
                           "1700000000000, 1700000005000 FROM KVFileCard WHERE cardType = 0")
                .arg(QLatin1String(uuid))));
    if (refused)
        QVERIFY(m_pServer->injectFault(
            {{"functionType", int(KVConnection::KVFunctionTypeUpdateAllAnswerStatisticsList)}, {"kind", "status"}}));
    QCOMPARE(first().sync(), refused ? KVSyncClient::Failed : KVSyncClient::Succeeded);
    // The log is deleted on the client only when the server has it. For the refused run the two
    // numbers are 2 here and 0 there, for the good one 0 here and 2 there, so no entry is lost or
    // kept twice.
    QCOMPARE(rows("SELECT count(*) FROM KVAnswerStatistics"), QStringList{refused ? "2" : "0"});
    QCOMPARE(m_pServer->objects(Anna, QStringLiteral("AnswerStatistic")).size(), refused ? 0 : 2);
    // The log goes last: everything before it was taken, yet no flag is cleared by a failed run.
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE changed = 1"), QStringList{refused ? "3" : "0"});
}

void TestKVSync::failingSelfRepairStillSucceeds()
{
    activate(first());
    buildCollection();
    // A selection entry of a lesson that is gone, whose repair the database refuses.
    QVERIFY(first().database().execute("INSERT INTO KVLearnSelection_Lesson (fk_learn_selection, fk_lesson) "
                                       "VALUES (1, 999)"));
    // The trigger aborts the deletion by which the repair would remove the entry. The entry still
    // counted after the run shows that the repair did not get through, while the run ended well
    // all the same.
    QVERIFY(first().database().execute("CREATE TRIGGER refuse_repair BEFORE DELETE ON KVLearnSelection_Lesson "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QString message;
    QVERIFY2(first().sync(&message) == KVSyncClient::Succeeded, qPrintable(message));
    QCOMPARE(rows("SELECT count(*) FROM KVLearnSelection_Lesson WHERE fk_lesson = 999"), QStringList{"1"});
    QVERIFY(latestMark() > 0);
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE changed = 1"), QStringList{"0"});
}

// Today's history of this device takes the present box counts; a method without one gets none.
void TestKVSync::todaysHistoryIsRefreshed()
{
    activate(first());
    buildCollection();
    const QString device = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    // The row starts with a box count of 0 and as unchanged, so that both a new count and the
    // changed flag can only come from the run.
    QVERIFY(first().database().execute(
        QStringLiteral("INSERT INTO KVLearningHistory (fk_user, dateTimestamp, fk_learning_method_id, deviceID, "
                       "exam, cardsInBox1, changed, object_changed_timestamp) VALUES (1, %1, 1, '%2', 0, 0, 0, %1)")
            .arg(QDateTime::currentMSecsSinceEpoch())
            .arg(device)));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const QString boxes = QStringLiteral("SELECT count(*) FROM KVFilecardLearningMethod WHERE currentBox = 1 AND "
                                         "fk_learning_method_id = 1");
    // The one expected row is for method 1, with the number of cards in its first box and the flag
    // set. A second row would mean that the run had made a history for another method.
    QCOMPARE(rows("SELECT fk_learning_method_id, cardsInBox1, changed FROM KVLearningHistory WHERE deviceID = '"
                  + device + "'"),
             QStringList{"1|" + rows(boxes).value(0) + "|1"});
    // With no card in the first box the expected count would be 0, the value the row had from the
    // start, and the comparison above would prove nothing.
    QVERIFY(rows(boxes).value(0).toInt() > 0);
}

// The one row with the real renderer: a downloaded formula becomes a formula medium of the stored card.
void TestKVSync::formulaCardGetsLocalFormulaMedia()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 lessonId = cloudIdOf("SELECT cloudID FROM KVLesson WHERE title = 'Verben'");
    seed(QStringLiteral("FileCard"), QStringLiteral("textCard"),
         {{"question", "<div><p>Es gilt \\(x^2+1\\).</p></div>"}, {"answer", "<div><p>a</p></div>"},
          {"type", "TEXT"}, {"status", "ACTIVE"}, {"lesson_ref", lessonId}, {"lastModified", 5000}});
    // On only for this one run, and off again before the results are compared, because a failed
    // comparison leaves the function at once.
    KVCardSideForm::setConversionEnabled(true);
    const KVSyncClient::Result result = first().sync();
    KVCardSideForm::setConversionEnabled(false);
    // Its page goes before the web engine's profile at the end of the program.
    KVHtmlProcessor::destroy();
    QCOMPARE(result, KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT count(*) FROM KVFileCard WHERE question LIKE '%kvformula_%'"), QStringList{"1"});
    // The stored formula is the text between the delimiters, without them. The card's question
    // names the medium, and deleted media are not counted.
    QCOMPARE(rows("SELECT m.latexFormula FROM KVMedia m JOIN KVFileCard f ON f.id = m.fk_filecard "
                  "WHERE f.question LIKE '%kvformula_%' AND m.deleted = 0"),
             QStringList{"x^2+1"});
}

void TestKVSync::cardLeftOutOfTheUploadStaysChanged_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("failing");
    // The cards are on the server already, so they are updated, not created.
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("othersChanged");
    // The place of the failing card in the list varies, since the separators between the entries
    // depend on it: the list must be readable JSON with the first, a middle or the last card
    // missing, and not be sent at all when no other card is left.
    QTest::newRow("known, failed first") << 3 << 0 << true << true;
    QTest::newRow("known, failed in the middle") << 3 << 1 << true << true;
    QTest::newRow("known, failed last") << 3 << 2 << true << true;
    QTest::newRow("known, failed alone in its batch") << 3 << 1 << true << false;
    QTest::newRow("new, failed in the middle") << 3 << 1 << false << true;
    QTest::newRow("new, failed alone in its batch") << 1 << 0 << false << true;
}

// A card whose side could not be converted stays out of the card list and
// keeps its changed flag; the others go up in a list that reads as JSON.
void TestKVSync::cardLeftOutOfTheUploadStaysChanged()
{
    QFETCH(int, cards);
    QFETCH(int, failing);
    QFETCH(bool, known);
    QFETCH(bool, othersChanged);
    activate(first());
    KVCategory category;
    category.setTitle(QStringLiteral("Sprachen"));
    QVERIFY(db()->storeCategory(&category, 1));
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("Englisch"));
    QVERIFY(db()->storeLesson(&lesson, category.getID(), 0));
    QStringList ids;
    for (int index = 0; index < cards; ++index) {
        // Empty sides need no conversion.
        KVFileCard card;
        QVERIFY(db()->storeFilecard(&card, lesson.getID()));
        ids << QString::number(card.getID());
    }
    const QString failingId = ids.at(failing);
    if (known) {
        QCOMPARE(first().sync(), KVSyncClient::Succeeded);
        // Marks all the cards as changed or only the failing one. In the second case the batch
        // holds no other card, so no card list may go up.
        QVERIFY(first().database().execute(
            "UPDATE KVFileCard SET changed = 1, object_changed_timestamp = object_changed_timestamp + 1"
            + QString(othersChanged ? "" : " WHERE id = " + failingId)));
    }
    // Only the page converts a gap beside a preformatted text, and it gets no time.
    const QString gapInAFragment =
        QStringLiteral("<p>a <img src=\"input_3f2b8c1e-9a4d-4e7b-8c21-5d6e7f809a1b_b\" /></p><pre>c</pre>");
    QVERIFY(first().database().execute(QStringLiteral("UPDATE KVFileCard SET question = '%1', changed = 1 WHERE id = %2")
                                           .arg(gapInAFragment, failingId)));
    QVERIFY(m_pServer->clearRequests());
    KVCardSideForm::setConversionEnabled(true);
    // With no time to wait the page cannot deliver its answer, so the conversion of this card
    // fails on any machine.
    KVHtmlProcessor::instance()->setWaitTimeout(0);
    // Puts the time-out and the conversion back when the test is left, also through a failed
    // check, as both are settings of the whole process.
    const auto restoreConversion = qScopeGuard([] {
        KVHtmlProcessor::instance()->setWaitTimeout(KVHtmlScriptRunner::DefaultTimeout);
        KVCardSideForm::setConversionEnabled(false);
        // Its page goes before the web engine's profile at the end of the program.
        KVHtmlProcessor::destroy();
    });
    KVSynchronizerUpload upload;
    upload.setDBInstance(db());
    QSignalSpy succeeded(&upload, &KVSynchronizerUpload::signalUploadSynchronizationSuccessful);
    upload.startUploadSync();
    // The upload reports success although one card was left out: the card is passed over, and does
    // not make the run fail.
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 60000);

    QStringList sentCloudIds;
    int cardLists = 0;
    for (const QJsonValue& value : m_pServer->requests()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("requestfunctionidentifier"))
                .toString()
                .toInt()
            != KVConnection::KVFunctionTypeUpdateFilecardList)
            continue;
        ++cardLists;
        // Takes the decrypted form where the log has one, and the plain body otherwise. Both are
        // logged in Base64.
        const QString bodyKey =
            entry.contains(QStringLiteral("decryptedBody")) ? QStringLiteral("decryptedBody") : QStringLiteral("body");
        const QString logged = entry.value(bodyKey).toString();
        QJsonParseError error;
        const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromBase64(logged.toLatin1()), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        for (const QJsonValue& card : body.array())
            sentCloudIds << card[QStringLiteral("textCard")][QStringLiteral("cloudID")].toVariant().toString();
    }
    // Read after the upload, because new cards have no cloud id before it. With a single card the
    // query finds no other one, and the expected number of lists is 0, although the row's
    // othersChanged is true.
    const QStringList others = othersChanged
                                   ? rows("SELECT cloudID FROM KVFileCard WHERE id <> " + failingId + " ORDER BY id")
                                   : QStringList();
    QCOMPARE(cardLists, others.isEmpty() ? 0 : 1);
    QCOMPARE(sentCloudIds, others);
    // The expected rows have the flag 1 for the failing card alone, so it is sent again later,
    // while the others are done.
    QStringList flags;
    for (const QString& id : qAsConst(ids))
        flags << id + (id == failingId ? "|1" : "|0");
    QCOMPARE(rows("SELECT id, changed FROM KVFileCard ORDER BY id"), flags);
}

// The second computer's page loads the cards it was sent: their user data
// rows hold nothing of the learner's. They wait for no upload, a note still
// goes up with them, and the favourite set on the first computer meanwhile
// wins over them.
void TestKVSync::userdataMadeByALoadWaitsForTheLearner()
{
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    // Only the id is needed to load the cards of the lesson. The lesson's own title and category
    // are not read from this object.
    KVLesson verbs;
    verbs.setID(QVariant(rows("SELECT id FROM KVLesson WHERE title = 'Verben'").value(0)).toInt());
    QVERIFY(db()->loadAllFilecardsForLesson(&verbs, true, false));
    QCOMPARE(verbs.getFileCards().size(), 3);
    // Starts at a value that no count can have, so a 0 afterwards was really written by the call.
    int changed = -1;
    QVERIFY(db()->changedObjectsCount(changed));
    QCOMPARE(changed, 0);
    KVFilecardUserdataNote note;
    note.setNoteText(QStringLiteral("go, went, gone"));
    // The cloze card had no user data in the collection, so the row found here is the one made by
    // the loading. The note needs its local id.
    note.setFilecardUserdataLocalID(
        QVariant(rows("SELECT u.id FROM KVFilecardUserdata u JOIN KVFileCard f ON f.id = u.fk_filecard "
                      "WHERE f.cardType = 2").value(0)).toLongLong());
    QVERIFY(db()->storeFilecardUserdataNote(note));
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);

    activate(first());
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    QCOMPARE(rows("SELECT n.note FROM KVFilecardUserdataNote n JOIN KVFilecardUserdata u ON u.id = n.fk_userdata "
                  "JOIN KVFileCard f ON f.id = u.fk_filecard WHERE f.cardType = 2"),
             QStringList{"go, went, gone"});
    KVFilecardUserdata favourite;
    const int choiceId = QVariant(rows("SELECT id FROM KVFileCard WHERE cardType = 1").value(0)).toInt();
    QVERIFY(db()->loadFilecardUserdata(choiceId, favourite));
    // Marks the user data as edited by the learner, in contrast to the rows that a mere load
    // makes.
    favourite.setModified(true);
    favourite.setFavourite(true);
    QVERIFY(db()->storeFilecardUserdata(favourite, choiceId));
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);

    activate(second());
    QCOMPARE(second().sync(), KVSyncClient::Succeeded);
    // The favourite has arrived and the row is not marked as changed, so the second client's empty
    // row neither won nor waits to be sent.
    QCOMPARE(rows("SELECT u.favourite, u.changed FROM KVFilecardUserdata u JOIN KVFileCard f ON f.id = u.fk_filecard "
                  "WHERE f.cardType = 1"),
             QStringList{"1|0"});
}

// startChild() starts this same program again with "--child", and syncAsChild() then runs in place
// of the tests.
KV_TEST_MAIN_WITH_CHILD(TestKVSync, syncAsChild)
#include "tst_kvsync.moc"
