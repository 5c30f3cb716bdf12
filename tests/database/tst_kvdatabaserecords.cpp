/*
 * Exercises the record functions behind the database facade: users, legal texts, local events,
 * news, options, and the housekeeping that rewrites card texts. A test usually stores through the
 * facade, then either loads the record again or reads the raw table with scalar(), so that both
 * directions are covered separately. SQL triggers that raise an abort stand in for failing writes.
 * The housekeeping calls go through a conversion cycle shared by the whole test object, which
 * appends a mark per step instead of converting HTML. A new test database is created before each
 * test and deleted after it, so ids and row counts start from a known state.
 */
#include <QDateTime>
#include <QProgressDialog>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include "BDBSchema.h"
#include "KVConfig.h"
#include "KVDatabase.h"
#include "KVFixedPlatformIdentity.h"
#include "KVGenericDao.h"
#include "KVHousekeepingDAO.h"
#include "KVHtmlConversionCycle.h"
#include "KVLocalUserInformation.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVNews.h"
#include "KVOptionController.h"
#include "KVOptionDao.h"
#include "KVSystemInformation.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"

namespace {

// Marks each step, so that a text shows which steps it went through, in which order.
class KVMarkingConversionCycle : public KVHtmlConversionCycle
{
public:
    bool toServerForm(QString& html) override { return mark(html, "[s]"); }
    bool correctFontSize(QString& html) override { return mark(html, "[f]"); }
    bool toLocalForm(QString& html) override { return mark(html, "[l]"); }

    // A text that fails its font-size step.
    QString failing;

private:
    // Returning false happens before the append, so a text refused at the font-size step still
    // carries the mark of the step before it. A full pass turns "q1" into "q1[s][f][l]", and a
    // second pass adds the three marks again.
    bool mark(QString& html, const char* step)
    {
        // The isEmpty check is needed because every text starts with an empty string, which would
        // make each font-size step fail. The step names are wrapped in QLatin1String to compare
        // their characters rather than two pointers.
        if (!failing.isEmpty() && html.startsWith(failing) && QLatin1String(step) == QLatin1String("[f]"))
            return false;
        html += QLatin1String(step);
        return true;
    }
};

// The object has not been stored yet, so its id is still 0. With a null parent the caller owns it,
// which is why the tests hold it in a QScopedPointer.
KVUser* newUser(QObject* parent)
{
    auto* user = new KVUser(parent);
    user->setName("anna@example.org");
    user->setUuid(QUuid("{4a3e1b2c-0000-4000-8000-000000000001}"));
    // The explicit length 16 (4 escaped bytes plus 12 letters) is needed because the data begins
    // with a zero byte, where a plain C string would end. The literal is split after \xff since
    // the hex escape would otherwise swallow the letters that follow.
    user->setPasswordMd5(QString::fromLatin1("\x00\x7f\x80\xff" "abcdefghijkl", 16));
    user->setFirstAndLastName("Anna", "Berg");
    // This value does not fit in 32 bits, so a column or variable that narrows it would show up in
    // the round trip.
    user->setLastSyncTryMSecondsSince1970(1700000000000);
    return user;
}

// The cloud id is the length of the title, so a test can predict it without storing it: "day 7"
// gets 5. The body is the title in a paragraph.
KVNews newsItem(const QString& title, const QDateTime& created, const QString& language = "DE")
{
    KVNews item;
    item.setNewsTitle(title);
    item.setNewsBody("<p>" + title + "</p>");
    item.setCreationDate(created);
    item.setLanguageShort(language);
    item.setCloudID(title.size());
    return item;
}

}

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data
// supplies the rows for the slot of the same name, and init() and cleanup() run around each row,
// not just around each function.
class TestKVDatabaseRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newUserGetsItsIdAndKeepsIt();
    void userRowRoundTrip();
    void userStatusAndFlags_data();
    void userStatusAndFlags();
    void missingUserLeavesTheObjectAlone();
    void failedUserStoreLeavesObjectAndConnection();
    void userConfirmationAndServerId();
    void legalConfirmations();
    void legalDocuments();

    void reminderIsCreatedProcessedOnce();
    void processedEventCanBeReset();
    void eventsLoadAppendedWithTheirType();
    void eventProcessedDateIsWritten();

    void newsReplaceAll();
    void newsStoredBeforeAFailureStay();
    void newsAtMostFiveNewestFirst();
    void newsNotBeforeItsTime();
    void newsOfAnotherLanguage();

    void optionListIsAllOrNothing();
    void optionRecordReadAndFlag();
    void optionMergeKeepsTheNewer();
    void learningMethodFromTheOption_data();
    void learningMethodFromTheOption();

    void securityCheckMarksForgottenObjects_data();
    void securityCheckMarksForgottenObjects();

    void housekeepingRewritesTextsInBatches();
    void housekeepingSkipsGapsAndStartsCountingAgain();
    void housekeepingFailedWriteKeepsTheRow();
    void housekeepingFailedConversionKeepsTheRecord();
    void migrationFrom26RewritesTheCards();

private:
    void insertCards(int firstId, int lastId);
    QProgressDialog* newDialog();

    // Owned by the fixture: init() creates it and cleanup() deletes it, so it is valid only while
    // a test runs.
    KVTestDatabase* m_pDatabase = nullptr;
    // Lives as long as the test object because initTestCase() registers its address once for all
    // tests. Its failing text therefore carries over to later tests unless it is cleared.
    KVMarkingConversionCycle m_cycle;
};

void TestKVDatabaseRecords::initTestCase()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVHousekeepingDAO::setConversionCycle(&m_cycle);
}

void TestKVDatabaseRecords::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
}

void TestKVDatabaseRecords::cleanup()
{
    delete m_pDatabase;
}

// The first store inserts a row and writes the new id back into the object. The second finds an id
// already set and has to change that row, even though the user name is different by then.
void TestKVDatabaseRecords::newUserGetsItsIdAndKeepsIt()
{
    QScopedPointer<KVUser> user(newUser(nullptr));
    QVERIFY(KVTestDatabase::facade()->storeUser(user.data()));
    QCOMPARE(user->getID(), 1);
    user->setName("other@example.org");
    QVERIFY(KVTestDatabase::facade()->storeUser(user.data()));
    QCOMPARE(user->getID(), 1);
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM users").toInt(), 1);
    QCOMPARE(m_pDatabase->scalar("SELECT username FROM users").toString(), QStringLiteral("other@example.org"));
}

void TestKVDatabaseRecords::userRowRoundTrip()
{
    QScopedPointer<KVUser> stored(newUser(nullptr));
    stored->setUserCloudID("4711");
    stored->setConfirmed(true);
    QVERIFY(KVTestDatabase::facade()->storeUser(stored.data()));
    KVUser loaded;
    QVERIFY(KVTestDatabase::facade()->loadUser(1, loaded));
    QCOMPARE(loaded.getName(), stored->getName());
    QCOMPARE(loaded.getUuid(), stored->getUuid());
    QCOMPARE(loaded.getPasswordHash(), stored->getPasswordHash());
    // The comparison above would also pass if both objects had lost the same bytes. The length
    // catches that: cutting at the leading zero byte would leave nothing.
    QCOMPARE(loaded.getPasswordHash().size(), 16);
    QCOMPARE(loaded.getUserCloudID(), QStringLiteral("4711"));
    QVERIFY(loaded.isConfirmed());
    QString first;
    QString last;
    loaded.getFirstAndLastName(first, last);
    QCOMPARE(first + " " + last, QStringLiteral("Anna Berg"));
    QCOMPARE(loaded.getLastSyncTryMSecondsSince1970(), 1700000000000LL);
}

// The deleted column can only tell removed from not removed, so the status does not survive
// unchanged: Created is stored as 0 and comes back as Active, while Removed is stored as 1 and
// comes back as Removed.
void TestKVDatabaseRecords::userStatusAndFlags_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("storedDeleted");
    QTest::addColumn<int>("loadedStatus");
    QTest::newRow("created") << int(KVConnection::KVObjectStatusCreated) << false << 0
                             << int(KVConnection::KVObjectStatusActive);
    QTest::newRow("removed") << int(KVConnection::KVObjectStatusRemoved) << false << 1
                             << int(KVConnection::KVObjectStatusRemoved);
    QTest::newRow("active and modified") << int(KVConnection::KVObjectStatusActive) << true << 0
                                         << int(KVConnection::KVObjectStatusActive);
}

void TestKVDatabaseRecords::userStatusAndFlags()
{
    QFETCH(int, status);
    QFETCH(bool, modified);
    QFETCH(int, storedDeleted);
    QFETCH(int, loadedStatus);
    QScopedPointer<KVUser> user(newUser(nullptr));
    user->setStatus(KVConnection::KVObjectStatus(status));
    user->setModified(modified);
    // Set after the status and the modified flag, so that the expected time holds whatever those
    // setters do to the time stamp.
    user->setLastModifiedFromMSecondsSince1970(1600000000000);
    QVERIFY(KVTestDatabase::facade()->storeUser(user.data()));
    QCOMPARE(m_pDatabase->scalar("SELECT deleted FROM users").toInt(), storedDeleted);
    KVUser loaded;
    QVERIFY(KVTestDatabase::facade()->loadUser(1, loaded));
    QCOMPARE(int(loaded.getStatus()), loadedStatus);
    QCOMPARE(loaded.isModified(), modified);
    QCOMPARE(loaded.getLastModifiedMSecondsSince1970(), 1600000000000LL);
}

// The only row has id 1, so loading id 2 must fail. The name set beforehand shows that the target
// is not cleared or half filled on the way to that failure.
void TestKVDatabaseRecords::missingUserLeavesTheObjectAlone()
{
    QScopedPointer<KVUser> user(newUser(nullptr));
    QVERIFY(KVTestDatabase::facade()->storeUser(user.data()));
    KVUser loaded;
    loaded.setName("unchanged");
    QVERIFY(!KVTestDatabase::facade()->loadUser(2, loaded));
    QCOMPARE(loaded.getName(), QStringLiteral("unchanged"));
    QCOMPARE(loaded.getID(), 0);
}

void TestKVDatabaseRecords::failedUserStoreLeavesObjectAndConnection()
{
    QVERIFY(m_pDatabase->execute("CREATE TRIGGER refuse BEFORE INSERT ON users "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QScopedPointer<KVUser> user(newUser(nullptr));
    QVERIFY(!KVTestDatabase::facade()->storeUser(user.data()));
    // The id must stay 0 when the insert is refused, or a later store would take the object for
    // one that already has a row.
    QCOMPARE(user->getID(), 0);
    QVERIFY(!user->isModified());
    // SQLite refuses to begin a transaction inside an open one, so success here proves that the
    // failed store did not leave one behind. The commit then closes the one begun here.
    QVERIFY(m_pDatabase->connection().transaction());
    QVERIFY(m_pDatabase->connection().commit());
}

void TestKVDatabaseRecords::userConfirmationAndServerId()
{
    QScopedPointer<KVUser> user(newUser(nullptr));
    QVERIFY(KVTestDatabase::facade()->storeUser(user.data()));
    QVERIFY(!KVTestDatabase::facade()->checkUserCloudIDExistence("4711"));
    // Neither this call nor setUserConfirmed() names a user by id. With a single row stored, both
    // changes must appear in user 1.
    QVERIFY(KVTestDatabase::facade()->updateCloudIDForUser("4711"));
    QVERIFY(KVTestDatabase::facade()->checkUserCloudIDExistence("4711"));
    QVERIFY(KVTestDatabase::facade()->setUserConfirmed(true));
    KVUser loaded;
    QVERIFY(KVTestDatabase::facade()->loadUser(1, loaded));
    QVERIFY(loaded.isConfirmed());
    QCOMPARE(loaded.getUserCloudID(), QStringLiteral("4711"));
}

void TestKVDatabaseRecords::legalConfirmations()
{
    int version = -7;
    // Without a user row there is nobody to confirm for: reading and writing both report false,
    // and no orphaned confirmation is inserted.
    QVERIFY(!KVTestDatabase::facade()->getConfirmedLegalVersion(version));
    QVERIFY(!KVTestDatabase::facade()->setUserHasLatestLegalsConfirmed(0, "", true));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM legal_confirmations").toInt(), 0);

    QScopedPointer<KVUser> user(newUser(nullptr));
    QVERIFY(KVTestDatabase::facade()->storeUser(user.data()));
    QVERIFY(KVTestDatabase::facade()->setUserHasLatestLegalsConfirmed(0, "", true));
    // A confirmation is added as a row of its own and does not replace the earlier one. Versions 0
    // and 3 both remain, which gives the count of 2 under the user's uuid, and the version read
    // back is 3.
    QVERIFY(KVTestDatabase::facade()->setUserHasLatestLegalsConfirmed(3, user->getUuid().toString(), true));
    QVERIFY(KVTestDatabase::facade()->getConfirmedLegalVersion(version));
    QCOMPARE(version, 3);
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM legal_confirmations WHERE userUuid = "
                                 "'{4a3e1b2c-0000-4000-8000-000000000001}' AND accepted = 1")
                 .toInt(),
             2);
}

// Documents are looked up by language and type. The German text must not be returned for English,
// and the failed lookup leaves the output string as it was.
void TestKVDatabaseRecords::legalDocuments()
{
    QString text = "the terms";
    QVERIFY(KVTestDatabase::facade()->insertLatestLegalDocumentation(
        KVConnection::KVLanguageGerman, KVConnection::KVLegalDocumentTypeTermsAndConditions, text));
    QString read = "unchanged";
    QVERIFY(!KVTestDatabase::facade()->getLatestLegalDocumentation(
        KVConnection::KVLanguageEnglish, KVConnection::KVLegalDocumentTypeTermsAndConditions, read));
    QCOMPARE(read, QStringLiteral("unchanged"));
    QVERIFY(KVTestDatabase::facade()->getLatestLegalDocumentation(
        KVConnection::KVLanguageGerman, KVConnection::KVLegalDocumentTypeTermsAndConditions, read));
    QCOMPARE(read, text);
    QVERIFY(KVTestDatabase::facade()->clearLegalDocumentation());
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM legal_documents").toInt(), 0);
}

void TestKVDatabaseRecords::reminderIsCreatedProcessedOnce()
{
    const QString name = "UserRemindedAboutSpecialFilecardFilterLessonTree";
    QMap<KVConnection::KVInternalEventType, QString> events{
        {KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLessonTree, name}};
    QVERIFY(!KVTestDatabase::facade()->isLocalUserInformationEventProcessed(name));
    // Lower bound for the date that the next call writes, taken one millisecond early.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QVERIFY(KVTestDatabase::facade()->setLocalUserInformationEventsProcessed(events, true));
    QVERIFY(KVTestDatabase::facade()->isLocalUserInformationEventProcessed(name));
    const QString firstDate = m_pDatabase->scalar("SELECT processedDate FROM local_events").toString();
    QVERIFY(QDateTime::fromString(firstDate, Qt::ISODateWithMs) >= before);
    // Marking an event that is already processed succeeds but changes nothing: no second row
    // appears, and processedDate keeps the moment of the first call.
    QVERIFY(KVTestDatabase::facade()->setLocalUserInformationEventsProcessed(events, true));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM local_events").toInt(), 1);
    QCOMPARE(m_pDatabase->scalar("SELECT processedDate FROM local_events").toString(), firstDate);
}

void TestKVDatabaseRecords::processedEventCanBeReset()
{
    KVLocalUserInformation event("FilecardSync", KVConnection::KVInternalEventTypeFilecardSync, QDateTime(), true);
    QVERIFY(KVTestDatabase::facade()->storeLocalUserInformation(event));
    QVERIFY(event.getID() > 0);
    QMap<KVConnection::KVInternalEventType, QString> events{{KVConnection::KVInternalEventTypeFilecardSync,
                                                             "FilecardSync"}};
    QVERIFY(KVTestDatabase::facade()->setLocalUserInformationEventsProcessed(events, false));
    // Row count and flag are joined into one string, so "1/0" shows at once that the existing row
    // was reset and no second one was added beside it.
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) || '/' || max(processed) FROM local_events").toString(),
             QStringLiteral("1/0"));
}

void TestKVDatabaseRecords::eventsLoadAppendedWithTheirType()
{
    // Two of the three events are unprocessed, and one of those has a name that matches no event
    // type.
    QVERIFY(m_pDatabase->execute("INSERT INTO local_events (event, processed) VALUES ('LessonSync', 0), "
                                 "('NoSuchEvent', 0), ('OptionSync', 1)"));
    QList<KVLocalUserInformation> events;
    events.append(KVLocalUserInformation("kept", KVConnection::KVInternalEventTypeMediaSync, QDateTime(), false));
    QVERIFY(KVTestDatabase::facade()->loadAllNonProcessedUserInformationEvents(events));
    // Loading appends to the list: the entry already there plus the two unprocessed rows make 3.
    // The unknown name is not dropped but falls back to the full sync type.
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0).getEventString(), QStringLiteral("kept"));
    QCOMPARE(events.at(1).getEventType(), KVConnection::KVInternalEventTypeLessonSync);
    QCOMPARE(events.at(2).getEventType(), KVConnection::KVInternalEventTypeFullSync);
    QVERIFY(!events.at(2).eventIsProcessed());
    QList<KVLocalUserInformation> all;
    // This loader ignores the processed flag, so all three rows arrive, the processed OptionSync
    // last.
    QVERIFY(KVTestDatabase::facade()->loadLocalUserInformation(all));
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(2).getEventType(), KVConnection::KVInternalEventTypeOptionSync);
    QVERIFY(all.at(2).eventIsProcessed());
}

void TestKVDatabaseRecords::eventProcessedDateIsWritten()
{
    KVLocalUserInformation event("FullSync", KVConnection::KVInternalEventTypeFullSync, QDateTime(), false);
    QVERIFY(KVTestDatabase::facade()->storeLocalUserInformation(event));
    // The 123 milliseconds are there to show that the stored date is not cut to whole seconds.
    // Here the date comes from the event itself, whereas setLocalUserInformationEventsProcessed()
    // is given no date.
    const QDateTime processed = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    event.setProcessedDate(processed);
    event.setEventIsProcessed(true);
    QVERIFY(KVTestDatabase::facade()->setUserInformationEventsProcessed(event));
    QList<KVLocalUserInformation> events;
    QVERIFY(KVTestDatabase::facade()->loadLocalUserInformation(events));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().getProcessedDate(), processed);
    QVERIFY(events.first().eventIsProcessed());
    QList<KVLocalUserInformation> waiting;
    // Having nothing left to process counts as success with an empty list, unlike
    // loadAllNewsItems(), which returns false when no item matches.
    QVERIFY(KVTestDatabase::facade()->loadAllNonProcessedUserInformationEvents(waiting));
    QVERIFY(waiting.isEmpty());
}

void TestKVDatabaseRecords::newsReplaceAll()
{
    QList<KVNews> items{newsItem("one", QDateTime::currentDateTime().addDays(-1))};
    QVERIFY(KVTestDatabase::facade()->updateAllNewsItems(items));
    QList<KVNews> none;
    // An empty list is a valid new state: it removes the old items and succeeds instead of being
    // ignored.
    QVERIFY(KVTestDatabase::facade()->updateAllNewsItems(none));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM news").toInt(), 0);
}

void TestKVDatabaseRecords::newsStoredBeforeAFailureStay()
{
    QVERIFY(m_pDatabase->execute("CREATE TRIGGER refuse BEFORE INSERT ON news WHEN NEW.title = 'three' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    QList<KVNews> items{newsItem("one", past), newsItem("two", past), newsItem("three", past), newsItem("four", past)};
    QVERIFY(!KVTestDatabase::facade()->updateAllNewsItems(items));
    // The items are stored one by one and not rolled back as a group. The refused third item ends
    // the loop, so "one" and "two" stay and "four" is not tried. Options behave differently, see
    // optionListIsAllOrNothing().
    QCOMPARE(m_pDatabase->scalar("SELECT group_concat(title) FROM news").toString(), QStringLiteral("one,two"));
}

void TestKVDatabaseRecords::newsAtMostFiveNewestFirst()
{
    QList<KVNews> items;
    // Day 1 lies nine days back and day 7 three days back, so all seven are already due and only
    // the limit of five decides which are left out.
    for (int day = 1; day <= 7; ++day)
        items.append(newsItem(QString("day %1").arg(day), QDateTime::currentDateTime().addDays(-10 + day)));
    QVERIFY(KVTestDatabase::facade()->updateAllNewsItems(items));
    QList<KVNews> loaded{newsItem("kept", QDateTime())};
    QVERIFY(KVTestDatabase::facade()->loadAllNewsItems(loaded, "DE"));
    QStringList titles;
    for (const KVNews& item : loaded)
        titles.append(item.getNewsTitle());
    // The loaded items follow the entry that was already in the list. Newest first, five of seven
    // gives days 7 to 3.
    QCOMPARE(titles, (QStringList{"kept", "day 7", "day 6", "day 5", "day 4", "day 3"}));
    QCOMPARE(loaded.at(1).getNewsBody(), QStringLiteral("<p>day 7</p>"));
    QCOMPARE(loaded.at(1).getCloudID(), qint64(5));
    QCOMPARE(loaded.at(1).getCreationDate(), items.at(6).getCreationDate());
}

void TestKVDatabaseRecords::newsNotBeforeItsTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The item two minutes ahead needs a comparison by time, since one by calendar day would
    // usually let it through. Two minutes also leave room for a slow run before the item would
    // become due.
    QList<KVNews> items{newsItem("later today", now.addSecs(120)), newsItem("tomorrow", now.addDays(1)),
                        newsItem("a minute ago", now.addSecs(-60))};
    QVERIFY(KVTestDatabase::facade()->updateAllNewsItems(items));
    QList<KVNews> loaded;
    QVERIFY(KVTestDatabase::facade()->loadAllNewsItems(loaded, "DE"));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().getNewsTitle(), QStringLiteral("a minute ago"));
}

void TestKVDatabaseRecords::newsOfAnotherLanguage()
{
    QList<KVNews> items{newsItem("english", QDateTime::currentDateTime().addDays(-1), "EN")};
    QVERIFY(KVTestDatabase::facade()->updateAllNewsItems(items));
    QList<KVNews> loaded;
    QVERIFY(!KVTestDatabase::facade()->loadAllNewsItems(loaded, "DE"));
    QVERIFY(loaded.isEmpty());
    // Pasted into the SQL text, this argument would close the quote and match the English item as
    // well. The call must fail because the whole string is compared as one language value.
    QVERIFY(!KVTestDatabase::facade()->loadAllNewsItems(loaded, "DE' OR '1' = '1"));
}

void TestKVDatabaseRecords::optionListIsAllOrNothing()
{
    QVERIFY(m_pDatabase->execute("CREATE TRIGGER refuse BEFORE INSERT ON options WHEN NEW.key = 'second' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    KVConfig first;
    first.setKey("first");
    KVConfig second;
    second.setKey("second");
    KVConfig third;
    third.setKey("third");
    // The list is stored in one transaction: when "second" is refused, "first" is taken back too
    // and "third" does not appear.
    QVERIFY(!KVTestDatabase::facade()->storeOption(QList<KVConfig*>{&first, &second, &third}));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM options WHERE key IN ('first', 'second', 'third')").toInt(),
             0);
    QVERIFY(m_pDatabase->execute("DROP TRIGGER refuse"));
    // The same three objects are stored again, so the rolled back attempt must not have left them
    // in a state that keeps them from being inserted.
    QVERIFY(KVTestDatabase::facade()->storeOption(QList<KVConfig*>{&first, &second, &third}));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM options WHERE key IN ('first', 'second', 'third')").toInt(),
             3);
}

void TestKVDatabaseRecords::optionRecordReadAndFlag()
{
    KVConfig stored;
    stored.setKey("printCrib");
    stored.setValue("1");
    stored.setModified(true);
    stored.setLastModifiedFromMSecondsSince1970(1650000000000);
    QVERIFY(KVTestDatabase::facade()->storeOption(&stored));
    // Storing does not reset the modified flag. Whoever has synchronised the option must clear it.
    QVERIFY(stored.isModified());

    KVConfig loaded;
    // Cleared beforehand to show that loadOption() does not take over the changed column: the row
    // holds 1, yet the object stays unmodified. evaluateOption() below does take it over.
    loaded.setModified(false);
    QVERIFY(KVTestDatabase::facade()->loadOption(&loaded, "printCrib"));
    QVERIFY(!loaded.isModified());
    QCOMPARE(loaded.getValue(), QStringLiteral("1"));
    QCOMPARE(loaded.getLastModifiedMSecondsSince1970(), 1650000000000LL);
    QVERIFY(loaded.getID() > 0);
    KVConfig missing;
    QVERIFY(!KVTestDatabase::facade()->loadOption(&missing, "no_such_option"));

    QSqlQuery query(m_pDatabase->connection());
    QVERIFY(query.exec("SELECT id, key, value, lastModified, changed FROM options WHERE key = 'printCrib'"));
    // evaluateOption() reads the record the query stands on, so the query has to be moved to a row
    // first.
    QVERIFY(query.next());
    KVConfig evaluated;
    evaluated.setModified(false);
    KVOptionDao(KVTestDatabase::facade()->connectionName(), nullptr).evaluateOption(evaluated, query);
    QVERIFY(evaluated.isModified());
    QCOMPARE(evaluated.getKey(), QStringLiteral("printCrib"));
    QCOMPARE(evaluated.getLastModifiedMSecondsSince1970(), 1650000000000LL);
}

// The synchroniser's rule: a server option replaces a local one that is older.
void TestKVDatabaseRecords::optionMergeKeepsTheNewer()
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1650000000000, Qt::UTC);
    QVERIFY(KVTestDatabase::facade()->storeOption("box_1_prob", "60", local, true));
    QVERIFY(KVTestDatabase::facade()->storeOption("box_2_prob", "20", local, true));
    KVConfig newer;
    newer.setKey("box_1_prob");
    newer.setValue("70");
    newer.setLastModified(local.addSecs(1));
    KVConfig older;
    older.setKey("box_2_prob");
    older.setValue("10");
    older.setLastModified(local.addSecs(-1));
    QList<KVConfig*> accepted;
    for (KVConfig* fromServer : {&newer, &older}) {
        KVConfig stored;
        // An option unknown locally is accepted, otherwise the server copy must be strictly newer.
        // For box_1_prob the local time is one second earlier, so 70 is accepted; for box_2_prob
        // it is one second later, so the local 20 stays.
        if (!KVTestDatabase::facade()->loadOption(&stored, fromServer->getKey())
            || stored.getLastModified() < fromServer->getLastModified()) {
            // The accepted value equals the one on the server, so it is stored with changed = 0,
            // although the local row it replaces was marked as changed.
            fromServer->setModified(false);
            accepted.append(fromServer);
        }
    }
    QVERIFY(KVTestDatabase::facade()->storeOption(accepted));
    QString value;
    QVERIFY(KVTestDatabase::facade()->loadOption("box_1_prob", value));
    QCOMPARE(value, QStringLiteral("70"));
    QVERIFY(KVTestDatabase::facade()->loadOption("box_2_prob", value));
    QCOMPARE(value, QStringLiteral("20"));
    QCOMPARE(m_pDatabase->scalar("SELECT changed FROM options WHERE key = 'box_1_prob'").toInt(), 0);
}

// A valid number selects the method with that id, while a number out of range and a missing option
// both fall back to method 0.
void TestKVDatabaseRecords::learningMethodFromTheOption_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("method");
    QTest::newRow("sequence") << "2" << 2;
    QTest::newRow("out of range") << "5" << 0;
    QTest::newRow("missing") << "" << 0;
}

void TestKVDatabaseRecords::learningMethodFromTheOption()
{
    QFETCH(QString, stored);
    QFETCH(int, method);
    // An empty value in the data row means that the option itself is deleted. QVERIFY expands to a
    // single statement, which is why it can stand before the else without braces.
    if (stored.isEmpty())
        QVERIFY(m_pDatabase->execute("DELETE FROM options WHERE key = 'current_learnengine'"));
    else
        KVOptionController::setLearnEngineMode(stored.toInt());
    QCOMPARE(KVOptionController::getLearningMethod().getID(), method);
}

void TestKVDatabaseRecords::securityCheckMarksForgottenObjects_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<qlonglong>("cloudID");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("marked");
    // Marking needs three things together: not modified, no cloud id, and not removed. Each
    // following row breaks just one of them. The 0LL suffix matters because the streamed type has
    // to match the qlonglong column.
    QTest::newRow("forgotten") << false << 0LL << int(KVConnection::KVObjectStatusActive) << true;
    QTest::newRow("modified") << true << 0LL << int(KVConnection::KVObjectStatusActive) << false;
    QTest::newRow("on the server") << false << 5LL << int(KVConnection::KVObjectStatusActive) << false;
    QTest::newRow("removed") << false << 0LL << int(KVConnection::KVObjectStatusRemoved) << false;
}

void TestKVDatabaseRecords::securityCheckMarksForgottenObjects()
{
    QFETCH(bool, modified);
    QFETCH(qlonglong, cloudID);
    QFETCH(int, status);
    QFETCH(bool, marked);
    KVConfig object;
    object.setModified(modified);
    object.setStatus(KVConnection::KVObjectStatus(status));
    // A tiny time stamp, so that any current time written by the check is greater and its absence
    // is just as visible.
    object.setLastModifiedFromMSecondsSince1970(5);
    KVLogMessages log;
    KVGenericDao(KVTestDatabase::facade()->connectionName(), nullptr)
        .businessLogicObjectSecurityCheck(object, cloudID, "Filecard");
    // The "modified" row starts out true and must stay so, although the check does not mark it.
    // The time stamp and the log message are what tell the two cases apart.
    QCOMPARE(object.isModified(), modified || marked);
    QCOMPARE(object.getLastModifiedMSecondsSince1970() > 5, marked);
    QCOMPARE(log.messages().filter("A businessobject of type Filecard with cloudID=0").size(), marked ? 1 : 0);
}

// Inserts one card per id from firstId to lastId inclusive, with every value derived from the id:
// card 7 gets type 3, title "t7", question "q7", and changed = 1. The spaces in "x % 4" and "x %
// 2" are needed, because arg() would read "%2" as a place marker. firstId must not exceed lastId,
// since the first row is inserted in any case.
void TestKVDatabaseRecords::insertCards(int firstId, int lastId)
{
    QVERIFY(m_pDatabase->execute(QString("WITH RECURSIVE n(x) AS (SELECT %1 UNION ALL SELECT x + 1 FROM n WHERE x < %2) "
                                         "INSERT INTO KVFileCard (id, cardType, title, question, answer, crib, "
                                         "fk_lesson_filecard, changed, object_changed_timestamp) "
                                         "SELECT x, x % 4, 't' || x, 'q' || x, 'a' || x, 'c' || x, 1, x % 2, x FROM n")
                                     .arg(firstId)
                                     .arg(lastId)));
}

// The dialog has no parent, so the caller must delete it. The maximum is left for the housekeeping
// to set.
QProgressDialog* TestKVDatabaseRecords::newDialog()
{
    auto* dialog = new QProgressDialog;
    dialog->setMinimum(0);
    return dialog;
}

void TestKVDatabaseRecords::housekeepingRewritesTextsInBatches()
{
    insertCards(1, 2500);
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFileCardMC (id, file_id, checkbox, answer, explanation) "
                                 "VALUES (1, 1, 1, 'right', 'because'), (2, 1, 0, 'wrong', NULL)"));
    // Joins the columns that housekeeping must leave alone into one string, to be compared before
    // and after. None of them may be NULL, since || would then give NULL and group_concat would
    // skip the card. The deleted column relies on its default, as insertCards() does not fill it.
    const QString untouched = "SELECT group_concat(id || cardType || title || fk_lesson_filecard || changed || "
                              "object_changed_timestamp || deleted) FROM KVFileCard";
    const QString before = m_pDatabase->scalar(untouched).toString();
    QScopedPointer<QProgressDialog> dialog(newDialog());
    QVERIFY(KVTestDatabase::facade()->startBugfixKVDESK_110(dialog.data()));
    // The maximum counts cards and answers together, 2500 + 2. The value is counted from zero and
    // so ends at 2501. Reaching the maximum would make a dialog with default settings reset itself
    // and lose the count.
    QCOMPARE(dialog->maximum(), 2502);
    QCOMPARE(dialog->value(), 2501);
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM KVFileCard WHERE question = 'q' || id || '[s][f][l]' "
                                 "AND answer = 'a' || id || '[s][f][l]' AND crib = 'c' || id || '[s][f][l]'")
                 .toInt(),
             2500);
    QCOMPARE(m_pDatabase->scalar(untouched).toString(), before);
    // The second answer has a NULL explanation. It is converted like an empty text and so ends up
    // holding just the three marks.
    QCOMPARE(m_pDatabase->scalar("SELECT group_concat(answer || '|' || explanation, ' ') FROM KVFileCardMC "
                                 "ORDER BY id").toString(),
             QStringLiteral("right[s][f][l]|because[s][f][l] wrong[s][f][l]|[s][f][l]"));
}

void TestKVDatabaseRecords::housekeepingSkipsGapsAndStartsCountingAgain()
{
    insertCards(1, 10);
    // The ids 11 to 2994 are missing, so a stretch without cards must not be taken for the end of
    // the table.
    insertCards(2995, 3005);
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFileCardMC (id, file_id, answer) VALUES (1, 1, 'x')"));
    for (int run = 0; run < 2; ++run) {
        QScopedPointer<QProgressDialog> dialog(newDialog());
        QVERIFY(KVTestDatabase::facade()->startBugfixKVDESK_110(dialog.data()));
        // 10 + 11 cards and one answer make 22 records, so the last value is 21. The second run
        // must give 21 again, which fails if a counter is carried over from the first.
        QCOMPARE(dialog->value(), 21);
    }
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM KVFileCard WHERE crib LIKE '%[l][s][f][l]'").toInt(), 21);
    QCOMPARE(m_pDatabase->scalar("SELECT answer FROM KVFileCardMC").toString(), QStringLiteral("x[s][f][l][s][f][l]"));
}

void TestKVDatabaseRecords::housekeepingFailedWriteKeepsTheRow()
{
    insertCards(1, 1500);
    QVERIFY(m_pDatabase->execute("CREATE TRIGGER refuse BEFORE UPDATE ON KVFileCard WHEN OLD.id = 500 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QScopedPointer<QProgressDialog> dialog(newDialog());
    KVTestDatabase::facade()->startBugfixKVDESK_110(dialog.data());
    // Card 499 keeps its new text, so the failure does not undo earlier writes. Card 501 stays as
    // it was because the rest of its batch is given up, while 1001 is converted since a later
    // batch still runs.
    QCOMPARE(m_pDatabase->scalar("SELECT group_concat(question) FROM KVFileCard WHERE id IN (499, 500, 501, 1001) "
                                 "ORDER BY id").toString(),
             QStringLiteral("q499[s][f][l],q500,q501,q1001[s][f][l]"));
}

void TestKVDatabaseRecords::housekeepingFailedConversionKeepsTheRecord()
{
    insertCards(1, 3);
    // The match is made at the font-size step, when the answer of card 2 already carries its first
    // mark, hence "a2[s]" and not "a2".
    m_cycle.failing = QStringLiteral("a2[s]");
    QScopedPointer<QProgressDialog> dialog(newDialog());
    QVERIFY(KVTestDatabase::facade()->startBugfixKVDESK_110(dialog.data()));
    // Cleared before the comparison, because a failing QCOMPARE returns at once and the cycle is
    // shared with the tests that follow.
    m_cycle.failing.clear();
    // Card 2 is left alone as a whole: its question and crib could be converted, but are not
    // written without the answer. The cards around it are rewritten, and the run still reports
    // success.
    QCOMPARE(m_pDatabase->scalar("SELECT group_concat(question || ' ' || answer || ' ' || crib, ', ') FROM "
                                 "(SELECT * FROM KVFileCard ORDER BY id)").toString(),
             QStringLiteral("q1[s][f][l] a1[s][f][l] c1[s][f][l], q2 a2 c2, q3[s][f][l] a3[s][f][l] c3[s][f][l]"));
}

void TestKVDatabaseRecords::migrationFrom26RewritesTheCards()
{
    // The facade is reached through a static function, so the fixture's database is closed before
    // a second one is opened.
    m_pDatabase->close();
    KVTestDatabase database(QStringLiteral("at26.bdb"));
    database.open();
    BDBSchema schema(KVTestDatabase::facade()->connectionName());
    schema.createSchema();
    // Replays the scripts 1 to 26 in order and records each number in user_version. The file then
    // looks like a database last used at version 26, which is where updateDatabase() has to
    // continue.
    for (int script = 1; script <= 26; ++script) {
        QList<QString> statements = schema.loadSqlStatementsForVersion(script);
        statements.append(QStringLiteral("PRAGMA user_version = %1;").arg(script));
        schema.executeSQLStatements(statements);
    }
    // Inserted after the old scripts and before the update, so only the migration can have changed
    // its text.
    QVERIFY(database.execute("INSERT INTO KVFileCard (id, question) VALUES (1, 'q')"));
    KVTestDatabase::facade()->updateDatabase();
    // A single set of marks shows that the conversion ran once on the way to the current version,
    // not once per script.
    QCOMPARE(database.scalar("SELECT question FROM KVFileCard").toString(), QStringLiteral("q[s][f][l]"));
    QCOMPARE(database.scalar("PRAGMA user_version").toInt(),
             int(KVSystemInformation::instance()->getDatabaseUserVersion()));
}

// The moc file is included below because the Q_OBJECT class is declared in a source file rather
// than in a header.
KV_TEST_MAIN(TestKVDatabaseRecords)
#include "tst_kvdatabaserecords.moc"
