/*
 * Shares lessons from the my-lessons page by link, mail and Facebook against a loopback server
 * process, and checks what is requested, shown and opened. Before each test a new account is
 * signed in, a small lesson tree is stored and marked as synchronised, and then the page, the URL
 * recorder and the overlay spies are built. A page test changes rows or prepares the server where
 * needed, reloads, selects a lesson and shares it; where a request is expected, it waits for the
 * overlay to be hidden before looking at the results. The address tests at the end call
 * KVLessonSharing directly. Cleanup waits for the client to become idle before it destroys the
 * page.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "KVErrorService.h"
#include "KVLessonSharing.h"
#include "KVLogCapture.h"
#include "KVLoopbackServerProcess.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsView.h"
#include "KVRestfulCommunicationService.h"
#include "KVShareDialog.h"
#include "KVShopDialogHandler.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUrlRecorder.h"

namespace {
const QString Password = QStringLiteral("teilen-geheim");
const QString RegistrationId = QStringLiteral("registration-share");
// What the share-failure, refusal and error messages say in German.
const QString RefusalText = QStringLiteral("Diese Lektion kann noch nicht geteilt werden");
// This text and the three below are searched for anywhere in the last message, while the refusal
// text has to be its beginning.
const QString InvalidText = QStringLiteral("Der Server kennt diese Lektion nicht");
const QString DeletedText = QStringLiteral("auf dem Server gelöscht");
const QString GeneralText = QStringLiteral("Die Lektion konnte nicht geteilt werden.");
const QString NoTokenText = QStringLiteral("keinen Code zum Teilen erhalten");

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

// Hidden top-level widgets are counted too, so a closed dialog still counts until it is deleted.
// That is why the tests wait for zero with QTRY_COMPARE, which lets the event loop run.
int openShareDialogs()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<KVShareDialog*>(widget) ? 1 : 0;
    return count;
}
}

// Sharing a lesson from the my-lessons page against the loopback server: the
// share condition over the stored tree, the server's replies and failures,
// and the addresses handed to the mail program and the browser.
class TestKVMyLessonsSharing : public QObject
{
    Q_OBJECT

private slots:
    // If this fails, Qt Test runs none of the tests, so they can rely on a running server.
    void initTestCase();
    void init();
    void cleanup();

    void refusedWithoutARequest_data();
    void refusedWithoutARequest();
    void lessonWithoutCardsNeedsOnlyItsOwnServerId();
    void synchronisedTreeIsSharedAsLink();
    void refusingReply_data();
    void refusingReply();
    void failedRequest_data();
    void failedRequest();
    void mailAddressCarriesTheTitleWhole();
    void sharedOnFacebook();
    void facebookAddressLocale_data();
    void facebookAddressLocale();
    void titleIsFilledInOnce();

private:
    void synchroniseAll();
    // The way is the text of the action handed to the page: "Link", "Email" or "Facebook".
    void share(const QString& way);
    void waitForTheEnd();
    QString lastMessage() const;

    // One server process serves all tests; init() and cleanup() reset the requests, the set reply
    // and the faults between them.
    KVLoopbackServerProcess m_server;
    // Built in init() and released in the opposite order in cleanup(), so each test gets its own
    // data, page and recorders.
    std::unique_ptr<KVMyLessonsPageFixture> m_pData;
    std::unique_ptr<KVMyLessonsPageHarness> m_pHarness;
    std::unique_ptr<KVUrlRecorder> m_pUrls;
    // The two spies count the overlay being shown and hidden, which mark the beginning and the end
    // of a share.
    std::unique_ptr<QSignalSpy> m_pDimmed;
    std::unique_ptr<QSignalSpy> m_pRestored;
    QString m_email;
    // m_sub lies below m_lesson and m_subSub below m_sub. m_empty stands beside them and has no
    // cards.
    int m_lesson = 0;
    int m_sub = 0;
    int m_subSub = 0;
    int m_empty = 0;
};

void TestKVMyLessonsSharing::initTestCase()
{
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

void TestKVMyLessonsSharing::init()
{
    // The address is needed again in synchroniseAll(), which seeds a lesson for this account on
    // the server.
    m_email = KVTestAccount::signInNewAccount(m_server, Password, RegistrationId);
    QVERIFY(!m_email.isEmpty());
    client()->setBaseUrl(m_server.baseUrl());
    client()->setSecurityEnabled(true);
    m_pData = std::make_unique<KVMyLessonsPageFixture>();
    m_lesson = m_pData->addLesson(QStringLiteral("Verben"));
    m_sub = m_pData->addLesson(QStringLiteral("Unregelmäßig"), m_lesson);
    m_subSub = m_pData->addLesson(QStringLiteral("Starke Verben"), m_sub);
    m_empty = m_pData->addLesson(QStringLiteral("Leer"));
    // With two cards in the lesson, MIN(id) and MAX(id) in the refusal rows pick different ones.
    // The cards further down let a test break the condition below the shared lesson.
    m_pData->addCards(m_lesson, 2);
    m_pData->addCards(m_sub, 1);
    m_pData->addCards(m_subSub, 1);
    // Has to follow the last addLesson() and addCards(), since its updates reach only rows that
    // already exist.
    synchroniseAll();
    m_pHarness = std::make_unique<KVMyLessonsPageHarness>();
    m_pUrls = std::make_unique<KVUrlRecorder>(QStringList{QStringLiteral("mailto"), QStringLiteral("https")});
    // QOverload picks the signature of signalShowOverlay that takes an opacity-like double and an
    // overlay type.
    m_pDimmed = std::make_unique<QSignalSpy>(KVShopDialogHandler::getInstance(),
                                             QOverload<double, KVConnection::KVOverlayType>::of(
                                                 &KVShopDialogHandler::signalShowOverlay));
    m_pRestored = std::make_unique<QSignalSpy>(KVShopDialogHandler::getInstance(),
                                               &KVShopDialogHandler::signalHideOverlay);
    // Comes last, so that the tests count only their own requests and not what the setup sent.
    QVERIFY(m_server.clearRequests());
}

void TestKVMyLessonsSharing::cleanup()
{
    // Waits until the client has no requests open, so that no late reply arrives while the page is
    // being destroyed.
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    // Posts an object without a reply field where refusingReply() posts one, so that its reply
    // does not carry over into the next test.
    QVERIFY(m_server.control("POST", QStringLiteral("/control/sharing"), "{}").isEmpty());
    // A fault the network layer did not use up answers the next request as usual.
    QVERIFY(m_server.injectFault(QJsonObject{{QStringLiteral("functionType"), 57}, {QStringLiteral("kind"), "none"}}));
    m_pRestored.reset();
    m_pDimmed.reset();
    m_pUrls.reset();
    // The page goes before the fixture whose data it shows.
    m_pHarness.reset();
    m_pData.reset();
    QTRY_COMPARE(openShareDialogs(), 0);
}

// Every lesson on the server, every card with a server id, nothing changed
// since; the first lesson is the account's own on the server.
void TestKVMyLessonsSharing::synchroniseAll()
{
    // The server hands out this id, so a share request for m_lesson names an object that the
    // account really has there.
    const qint64 own = m_server.seedObject(m_email, QStringLiteral("Lesson"),
                                           QJsonObject{{QStringLiteral("lesson"), QJsonObject{}}});
    QVERIFY(own > 0);
    KVTestDatabase& database = m_pData->database();
    // Zero stands for "no server id" in these tests, so each row gets a number above it: lesson 3
    // becomes 9003, and card 5 becomes 7005 further down. The update for m_lesson has to follow
    // this one, or its seeded id would be overwritten.
    database.execute(QStringLiteral("UPDATE KVLesson SET cloudID = 9000 + id, changed = 0"));
    database.execute(QStringLiteral("UPDATE KVLesson SET cloudID = %1 WHERE id = %2").arg(own).arg(m_lesson));
    database.execute(QStringLiteral("UPDATE KVFileCard SET cloudID = 7000 + id, changed = 0"));
}

// The action lives on the stack and is gone once the slot has returned; only its text matters
// here.
void TestKVMyLessonsSharing::share(const QString& way)
{
    QAction action(way);
    m_pHarness->page().slotShareLesson(&action);
}

// Looks at the count since init(), so it suits one share per test: a second share would find the
// first one's signal already counted and not wait for its own.
void TestKVMyLessonsSharing::waitForTheEnd()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_pRestored->count() > 0, 15000);
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
}

// Gives an empty string when nothing was presented, so a failed check prints an empty message
// instead of reading from an empty list.
QString TestKVMyLessonsSharing::lastMessage() const
{
    const auto presented = m_pHarness->presenter().presented();
    return presented.isEmpty() ? QString() : presented.last().text;
}

void TestKVMyLessonsSharing::refusedWithoutARequest_data()
{
    // The SQL carries placeholders in braces, because this function runs before init() creates the
    // lessons whose ids are to be filled in.
    QTest::addColumn<QString>("change");

    QTest::newRow("lesson without server id") << "UPDATE KVLesson SET cloudID = 0 WHERE id = {lesson}";
    QTest::newRow("lesson changed") << "UPDATE KVLesson SET changed = 1 WHERE id = {lesson}";
    QTest::newRow("card without server id")
        << "UPDATE KVFileCard SET cloudID = 0 WHERE id = (SELECT MIN(id) FROM KVFileCard WHERE fk_lesson_filecard = "
           "{lesson})";
    QTest::newRow("card changed")
        << "UPDATE KVFileCard SET changed = 1 WHERE id = (SELECT MAX(id) FROM KVFileCard WHERE fk_lesson_filecard = "
           "{lesson})";
    // Marks the cards as deleted as well as changed: a deletion that is not yet on the server has
    // to block sharing too.
    QTest::newRow("deleted card changed")
        << "UPDATE KVFileCard SET deleted = 1, changed = 1 WHERE fk_lesson_filecard = {lesson}";
    QTest::newRow("sub-lesson without server id") << "UPDATE KVLesson SET cloudID = 0 WHERE id = {sub}";
    // The changed card belongs to m_subSub, so the condition must go through the whole tree and
    // not just the direct sub-lessons.
    QTest::newRow("card changed two levels below")
        << "UPDATE KVFileCard SET changed = 1 WHERE fk_lesson_filecard = {subSub}";
}

void TestKVMyLessonsSharing::refusedWithoutARequest()
{
    QFETCH(QString, change);
    // The closing brace keeps the placeholders apart: "{sub}" does not match inside "{subSub}", so
    // the order of the replacements does not matter.
    m_pData->database().execute(QString(change)
                                    .replace(QLatin1String("{lesson}"), QString::number(m_lesson))
                                    .replace(QLatin1String("{sub}"), QString::number(m_sub))
                                    .replace(QLatin1String("{subSub}"), QString::number(m_subSub)));
    // Reloads after the SQL, so that the page works with the changed rows.
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_lesson));
    share(QStringLiteral("Link"));
    QVERIFY2(lastMessage().startsWith(RefusalText), qPrintable(lastMessage()));
    // The refusal must come before any visible or remote step: no overlay, no share dialog, no
    // request.
    QCOMPARE(m_pDimmed->count(), 0);
    QCOMPARE(openShareDialogs(), 0);
    QCOMPARE(m_server.requests().size(), 0);
}

void TestKVMyLessonsSharing::lessonWithoutCardsNeedsOnlyItsOwnServerId()
{
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_empty));
    QVERIFY(KVLessonSharing::isAllowedToShare(m_pHarness->page().currentLesson()));
    m_pData->database().execute(QStringLiteral("UPDATE KVLesson SET cloudID = 0 WHERE id = %1").arg(m_empty));
    // The page is not reloaded after the update, so this expects the answer to follow the stored
    // row and not the state at loading time.
    QVERIFY(!KVLessonSharing::isAllowedToShare(m_pHarness->page().currentLesson()));
}

void TestKVMyLessonsSharing::synchronisedTreeIsSharedAsLink()
{
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_lesson));
    QString shownToken;
    // Registered before the share, because the dialog may appear as soon as the token arrives. The
    // callback reads the token from the dialog's line edit into the local variable, which outlives
    // the share.
    m_pHarness->presenter().answer(QStringLiteral("yes"), [&shownToken](QDialog& dialog) {
        shownToken = dialog.findChild<QLineEdit*>()->text();
    });
    share(QStringLiteral("Link"));
    // Checked straight after the call, before the reply is awaited: the overlay and the share
    // dialog are there at once.
    QCOMPARE(m_pDimmed->count(), 1);
    QCOMPARE(openShareDialogs(), 1);
    waitForTheEnd();
    // The token dialog may come after the overlay is hidden, hence the further wait.
    QTRY_VERIFY(!shownToken.isEmpty());
    QCOMPARE(shownToken.size(), 16);
    // The target has to be back at NoShare, so that a later token is not taken for this share.
    QCOMPARE(m_pHarness->page().sharing()->shareTarget(), int(KVLessonSharing::NoShare));
    QTRY_COMPARE(openShareDialogs(), 0);
    QVERIFY(m_pUrls->urls.isEmpty());
    const QJsonArray requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().toObject().value(QStringLiteral("target")).toString().startsWith(
        QStringLiteral("/Sharing/createLessonSharingToken/")));
}

void TestKVMyLessonsSharing::refusingReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");

    QTest::newRow("invalid lesson") << "INVALID_LESSON" << InvalidText;
    QTest::newRow("deleted lesson") << "DELETED_LESSON" << DeletedText;
    // With both markers in the reply, the invalid lesson wins although the deleted one is named
    // first.
    QTest::newRow("both markers") << "DELETED_LESSON INVALID_LESSON" << InvalidText;
    // An empty reply is no token, so it leads to the same general message as the two error
    // spellings below.
    QTest::newRow("empty") << "" << GeneralText;
    QTest::newRow("Error") << "Error" << GeneralText;
    QTest::newRow("ERROR") << "ERROR: no token" << GeneralText;
}

void TestKVMyLessonsSharing::refusingReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, message);
    // Set before sharing, so that the server has it ready when the token request arrives.
    m_server.control("POST", QStringLiteral("/control/sharing"),
                     QJsonDocument(QJsonObject{{QStringLiteral("reply"), reply}}).toJson());
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_lesson));
    share(QStringLiteral("Email"));
    waitForTheEnd();
    QTRY_VERIFY2(lastMessage().contains(message), qPrintable(lastMessage()));
    // No mail program may be opened when the server gave no token.
    QVERIFY(m_pUrls->urls.isEmpty());
    QTRY_COMPARE(openShareDialogs(), 0);
}

void TestKVMyLessonsSharing::failedRequest_data()
{
    QTest::addColumn<QString>("kind");
    // How many requests the fault has to hit before the client gives up.
    QTest::addColumn<int>("times");

    QTest::newRow("HTTP 500") << "status" << 1;
    // The network layer tries a GET once more on a connection that closed.
    QTest::newRow("dropped connection") << "drop" << 2;
}

// The failure reaches the page's first handler alone, and the next share
// starts with none of the failed one's connections.
void TestKVMyLessonsSharing::failedRequest()
{
    QFETCH(QString, kind);
    QFETCH(int, times);
    // The functionType is the number that cleanup() uses to take an unused fault back, so the two
    // must stay the same.
    QVERIFY(m_server.injectFault(QJsonObject{{QStringLiteral("functionType"), 57},
                                             {QStringLiteral("kind"), kind},
                                             {QStringLiteral("status"), 500},
                                             {QStringLiteral("times"), times}}));
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_lesson));
    // Created before the share, so that it catches the message logged when the request fails.
    KVLogCapture log;
    share(QStringLiteral("Email"));
    // Connected after the page's handlers, so it sees what they did.
    QStringList handledBy;
    QList<int> statuses;
    QObject observer;
    // The observer reads the handler and the status first and only then enters itself as the
    // handler; the other way round it would record its own name.
    connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, &observer,
            [&handledBy, &statuses](ErrorObject* error) {
                handledBy.append(error->getHandledBy());
                statuses.append(error->getErrorStatus());
                error->setHandledBy(QStringLiteral("test"), QStringLiteral("observer"), true);
            });
    waitForTheEnd();
    QTRY_COMPARE(handledBy.size(), 1);
    QCOMPARE(handledBy.first(), QStringLiteral("KVMyLessonsView::slotReceivingLessonTokenFailed"));
    QCOMPARE(statuses.first(), int(KVErrorObj::ErrorStatusHandledAndShown));
    QVERIFY2(lastMessage().contains(NoTokenText), qPrintable(lastMessage()));
    QCOMPARE(log.count(QStringLiteral("Didn't get the lesson token for sharing purposes.")), 1);
    QVERIFY(m_pUrls->urls.isEmpty());
    QTRY_COMPARE(openShareDialogs(), 0);

    // From here on the share is over. A token signal and a further error are sent by hand, and the
    // number of messages must stay the same, which shows that the page no longer listens to
    // either.
    const int messages = m_pHarness->presenter().presented().size();
    emit client()->signalReceivedLessonSharingCode(QStringLiteral("spaeter"));
    KVErrorService::getInstance()->handleError(new KVErrorObj(500, QStringLiteral("later"), 2, QString()));
    QCOMPARE(m_pHarness->presenter().presented().size(), messages);
    // The observer still gets the second error, so the unchanged message count is not due to the
    // error going missing.
    QCOMPARE(handledBy.size(), 2);
    QVERIFY(!handledBy.last().contains(QLatin1String("KVMyLessonsView")));
}

void TestKVMyLessonsSharing::mailAddressCarriesTheTitleWhole()
{
    // "&" and "=" separate fields and values in a query. Left unescaped, this title would cut the
    // body short and add a field, so the test expects exactly two fields, subject and body.
    m_pData->database().execute(
        QStringLiteral("UPDATE KVLesson SET title = 'Tom & Jerry = Freunde' WHERE id = %1").arg(m_lesson));
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_lesson));
    share(QStringLiteral("Email"));
    waitForTheEnd();
    QTRY_COMPARE(m_pUrls->urls.size(), 1);
    const QUrl address = m_pUrls->urls.first();
    QCOMPARE(address.scheme(), QStringLiteral("mailto"));
    const QString encoded = address.toString(QUrl::FullyEncoded);
    // Counts the line breaks of the body in its encoded form; a changed mail text with more or
    // fewer lines needs a new number here.
    QCOMPARE(encoded.count(QStringLiteral("%0A")), 5);
    const QUrlQuery query(address);
    QCOMPARE(query.queryItems().size(), 2);
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    QVERIFY2(body.contains(QStringLiteral("„Tom & Jerry = Freunde“")), qPrintable(body));
    QVERIFY(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).contains(QStringLiteral("Oskerra-Raduzereri")));
    QCOMPARE(m_pHarness->presenter().presented().size(), 0);
}

void TestKVMyLessonsSharing::sharedOnFacebook()
{
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_lesson));
    share(QStringLiteral("Facebook"));
    waitForTheEnd();
    QTRY_COMPARE(m_pUrls->urls.size(), 1);
    const QUrlQuery query(m_pUrls->urls.first());
    QCOMPARE(query.queryItemValue(QStringLiteral("locale")), QStringLiteral("de_DE"));
    QCOMPARE(query.queryItemValue(QStringLiteral("quote")), QStringLiteral("Verben"));
    // Compares only the length, since the token differs from run to run: the fixed share address
    // plus 16 characters, the token length the link test expects as well.
    QCOMPARE(query.queryItemValue(QStringLiteral("u")).size(), QStringLiteral("https://www.oskerra-raduzereri.com/share/").size() + 16);
}

void TestKVMyLessonsSharing::facebookAddressLocale_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("locale");

    QTest::newRow("DE") << "DE" << "de_DE";
    QTest::newRow("PT") << "PT" << "pt_BR";
    QTest::newRow("EN") << "EN" << "en_US";
    // A language without an entry gives an empty locale. queryItemValue() also returns an empty
    // string for a missing field, so either form passes.
    QTest::newRow("other") << "FR" << "";
}

void TestKVMyLessonsSharing::facebookAddressLocale()
{
    QFETCH(QString, language);
    QFETCH(QString, locale);
    const QUrlQuery query(KVLessonSharing::facebookAddress(QStringLiteral("abc"), QStringLiteral("Verben"), language));
    QCOMPARE(query.queryItemValue(QStringLiteral("locale")), locale);
}

// A "%2" in a title stays as it is, and a "&" adds no field.
void TestKVMyLessonsSharing::titleIsFilledInOnce()
{
    // Filling placeholders one after another would replace the "%2" of the title with the next
    // value. The three expected fields are the quote, the locale and the shared address; an
    // unescaped "&" would make a fourth.
    const QUrl address = KVLessonSharing::facebookAddress(QStringLiteral("abc"), QStringLiteral("50%2 & mehr"),
                                                          QStringLiteral("PT"));
    const QUrlQuery query(address);
    QCOMPARE(query.queryItems().size(), 3);
    QCOMPARE(query.queryItemValue(QStringLiteral("quote"), QUrl::FullyDecoded), QStringLiteral("50%2 & mehr"));
    QCOMPARE(query.queryItemValue(QStringLiteral("locale")), QStringLiteral("pt_BR"));
    QVERIFY(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded).endsWith(QStringLiteral("/share/abc")));
}

KV_TEST_MAIN(TestKVMyLessonsSharing)
#include "tst_kvmylessonssharing.moc"
