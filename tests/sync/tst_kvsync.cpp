#include <memory>

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "KVAnswerInputItem.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVLoopbackServerProcess.h"
#include "KVMultipleChoiceOption.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSyncClient.h"
#include "KVSyncService.h"
#include "KVSynchronizerUpload.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("anna-secret");

KVDatabase* db()
{
    return KVTestDatabase::facade();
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

private:
    KVSyncClient& first();
    KVSyncClient& second();
    void activate(KVSyncClient& client);
    // A category with a lesson, a sub-lesson and a card of each type, user data and a note.
    void buildCollection();
    QStringList rows(const QString& statement) const;
    qint64 latestMark() const;
    int requestCount(int functionType);

    std::unique_ptr<KVLoopbackServerProcess> m_pServer;
    std::unique_ptr<KVSyncClient> m_pFirst;
    std::unique_ptr<KVSyncClient> m_pSecond;
    qint64 m_annaId = 0;
};

void TestKVSync::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVCardSideForm::setConversionEnabled(false);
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
}

void TestKVSync::failedStepKeepsTheMarkAndTheFlags()
{
    QFETCH(int, functionType);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QFETCH(int, times);
    activate(first());
    buildCollection();
    QCOMPARE(first().sync(), KVSyncClient::Succeeded);
    const qint64 markBefore = latestMark();
    QVERIFY(first().database().execute("UPDATE KVFileCard SET question = 'edited', changed = 1, "
                                       "object_changed_timestamp = object_changed_timestamp + 1 WHERE cardType = 0"));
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
    QVERIFY2(first().sync(&message) == KVSyncClient::Succeeded, qPrintable(message));
    QCOMPARE(rows("SELECT changed FROM KVFileCard WHERE cardType = 0"), QStringList{"0"});
    QVERIFY(latestMark() > markBefore);
}

KV_TEST_MAIN(TestKVSync)
#include "tst_kvsync.moc"
