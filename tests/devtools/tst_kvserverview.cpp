/*
 * Drives a console window through its widgets, found by object name, and judges it by the requests
 * a loopback server recorded, the texts in its lists and labels, and the message boxes it raises.
 * A typical test seeds objects or types text, clicks a button, waits for the REST client to fall
 * idle and then reads the recorded requests by position. The client is one shared instance, so
 * init() puts its settings back and cleanup() waits for running requests before the next test
 * starts. Boxes are modal, so their answer has to be queued before the action that opens them.
 */
#include <functional>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QUuid>

#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVCommunicationUserService.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLogCapture.h"
#include "KVLogger.h"
#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVRestConsoleLauncher.h"
#include "KVRestfulCommunicationService.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerView.h"
#include "KVServerViewHandlers.h"
#include "KVSyncClient.h"
#include "KVSyncService.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/devtools-console.h"

using Typing = std::function<void(KVServerView&)>;
using Leave = std::function<void(std::unique_ptr<KVServerView>&)>;
using Show = std::function<void(KVServerViewHandlers&)>;
// The test tables store these function types in columns, which needs them as metatypes. The macro
// has to stand at global scope, so the aliases sit outside the unnamed namespace.
Q_DECLARE_METATYPE(Typing)
Q_DECLARE_METATYPE(Leave)
Q_DECLARE_METATYPE(Show)

namespace {
const QString Password = QStringLiteral("console-pass");
const QString RegistrationId = QStringLiteral("registration-console");

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

// Looks through the view's children at all depths by type and object name. A wrong name ends the
// whole run through qFatal, so callers use the result without a null check.
template <typename Widget> Widget* part(const KVServerView& view, const char* name)
{
    auto* widget = view.findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("The console has no widget %s", name);
    return widget;
}

void type(KVServerView& view, const char* lineEdit, const QString& text)
{
    // setText replaces the whole text without key events: textChanged is emitted, but textEdited
    // is not, and a validator would not hold the text back. That is how letters can reach the id
    // fields.
    part<QLineEdit>(view, lineEdit)->setText(text);
}

void typePlain(KVServerView& view, const char* edit, const QString& text)
{
    part<QPlainTextEdit>(view, edit)->setPlainText(text);
}

void click(const KVServerView& view, const char* button)
{
    // The press and release pass through the button's own event handling, so a checkable button
    // toggles, and directly connected slots have run by the time this returns.
    QTest::mouseClick(part<QPushButton>(view, button), Qt::LeftButton);
}

QStringList rowsOf(const KVServerView& view, const char* list)
{
    QStringList rows;
    const QListWidget* widget = part<QListWidget>(view, list);
    for (int row = 0; row < widget->count(); ++row)
        rows << widget->item(row)->text();
    return rows;
}

void doubleClickRow(const KVServerView& view, const char* list, int row)
{
    QListWidget* widget = part<QListWidget>(view, list);
    // visualItemRect gives viewport coordinates, so both clicks go to the viewport and not to the
    // list widget itself. The row has to exist already.
    const QRect rect = widget->visualItemRect(widget->item(row));
    // The view takes a double click only on the row that the first click pressed.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QJsonObject headersOf(const QJsonObject& request)
{
    return request.value(QStringLiteral("headers")).toObject();
}

// The recorded requests carry bodies as Base64 text. "body" holds the bytes as they were sent,
// while "decryptedBody" holds what the server read from them, so a check on encryption has to use
// the former. An absent name gives an empty array.
QByteArray bodyOf(const QJsonObject& request, const char* name)
{
    return QByteArray::fromBase64(request.value(QLatin1String(name)).toString().toLatin1());
}

// The one record of an update list as the server read it.
QJsonObject updatedRecord(const QJsonObject& request)
{
    const QJsonDocument list = QJsonDocument::fromJson(bodyOf(request, "decryptedBody"));
    const QJsonObject entry = list.array().first().toObject();
    // A list entry is an object with a single wrapper member, as in [{"category": {"title":
    // "Zellen"}}], and the inner object is returned whatever the wrapper is called. The begin/end
    // comparison keeps an empty or unparsable list from being dereferenced; the caller then gets
    // an empty record and its field checks fail.
    return entry.begin() == entry.end() ? QJsonObject() : entry.begin().value().toObject();
}

// The medium's id in a media data address ".../Media/<id>/data".
QString mediaIdInPath(const QJsonObject& request)
{
    const QStringList parts = QUrl(request.value(QStringLiteral("target")).toString()).path().split(QLatin1Char('/'));
    const int media = parts.lastIndexOf(QStringLiteral("Media"));
    // For a path ending in /Media/4711/data the split puts "4711" right after "Media". When the
    // segment or its successor is absent, the returned text cannot match an id and shows up in the
    // failed comparison.
    return media >= 0 && media + 1 < parts.size() ? parts.at(media + 1) : QStringLiteral("no media address");
}

// What the modal box of the console showed.
struct ShownBox
{
    QString title;
    QString text;
    // Starts as AutoText so that a test expecting PlainText fails when no box was ever shown.
    Qt::TextFormat format = Qt::AutoText;
};
}

// Stands in for the login window's sign-in.
class KVSignInSource : public QObject
{
    Q_OBJECT

signals:
    void signalUserSignedIn();
};

// The REST test console against the loopback server: what its buttons send,
// what its overview shows, and that encryption is never left off.
class TestKVServerView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void creationSendsTheTypedRecord_data();
    void creationSendsTheTypedRecord();
    void downloadButtonAsksForTheTypedId_data();
    void downloadButtonAsksForTheTypedId();
    void overviewListsTheServersCategoriesLessonsAndCards();
    void refreshIsRefusedWhileASynchronisationRuns();
    void encryptionOffSendsTheNextUpdateListPlain();
    void leavingTheConsoleSwitchesEncryptionOn_data();
    void leavingTheConsoleSwitchesEncryptionOn();
    void mediaUpdatesNeedAHeldRecord();
    void mediaBoxesShowPlainText_data();
    void mediaBoxesShowPlainText();
    void tabsLookRight();
    void everySignInShowsTheOneConsole();

private:
    std::unique_ptr<KVServerView> newConsole();
    QJsonArray requestsAfterIdle();
    // Answers the next box with OK and keeps what it showed.
    void answerBox(ShownBox* shown);
    qint64 seed(const QString& type, const QString& wrapper, QJsonObject members);

    // One process serves all tests of the class. They are kept apart by a new account and an
    // emptied request log in init(), not by a restart.
    KVLoopbackServerProcess m_server;
    // Account of the running test; seed() stores its objects under it.
    QString m_email;
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<KVScriptedDialogPresenter> m_pPresenter;
};

void TestKVServerView::initTestCase()
{
    KVTestAccount::installFixedMachine();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVCardSideForm::setConversionEnabled(false);
    // A failure here keeps Qt Test from running any test function, and the server's own error text
    // becomes the message.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

void TestKVServerView::init()
{
    // A new account for each test keeps objects seeded earlier out of the lists, which are
    // compared row by row.
    m_email = KVTestAccount::signInNewAccount(m_server, Password, RegistrationId);
    QVERIFY(!m_email.isEmpty());
    // Needs the sign-in above, which supplies the cloud id. The category test later expects this
    // same id as "user_ref".
    KVUserController::instance()->getCurrentUser()->setUserCloudID(
        KVCommunicationUserService::getInstance()->getUserCloudID());
    client()->setBaseUrl(m_server.baseUrl());
    // Tests switch encryption off on the shared client, and one that fails midway might leave it
    // so.
    client()->setSecurityEnabled(true);
    client()->clearAllLists();
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    m_pPresenter = std::make_unique<KVScriptedDialogPresenter>();
    // Comes last because tests address requests by position: anything logged during the set-up
    // would shift the indexes.
    QVERIFY(m_server.clearRequests());
}

void TestKVServerView::cleanup()
{
    // Waits until no request is running, so that a late reply cannot reach a test whose presenter
    // and database are already gone.
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    m_pPresenter.reset();
    m_pDatabase.reset();
}

std::unique_ptr<KVServerView> TestKVServerView::newConsole()
{
    auto console = std::make_unique<KVServerView>();
    // Sized before its window exists: the offscreen platform warns about size hints given to a shown one.
    console->layout()->activate();
    // The window has to be visible for the simulated mouse events, and for the tests that check
    // that leaving hides it.
    console->show();
    return console;
}

QJsonArray TestKVServerView::requestsAfterIdle()
{
    // The condition is tested at once, so a request must already be counted as running when this
    // is called. After 15 seconds the result is a single string entry; toObject() turns it into an
    // empty object, and the callers' field checks fail.
    if (!QTest::qWaitFor([] { return client()->getSizeOfAccessoren() == 0; }, 15000))
        return {QStringLiteral("requests still running")};
    return m_server.requests();
}

void TestKVServerView::answerBox(ShownBox* shown)
{
    // Only queues the answer, so call it before the action that opens the box. The lambda writes
    // through the pointer when the box appears, perhaps much later, so the ShownBox has to live
    // until then.
    m_pPresenter->answer(QStringLiteral("ok"), [shown](QDialog& dialog) {
        // The presenter hands over a plain QDialog. The unchecked cast holds only while the next
        // dialog is a QMessageBox.
        auto& box = static_cast<QMessageBox&>(dialog);
        shown->title = box.windowTitle();
        shown->text = box.text();
        shown->format = box.textFormat();
    });
}

// Returns the cloud id so that later objects can refer to it, as a lesson does to its category
// through "category_ref".
qint64 TestKVServerView::seed(const QString& type, const QString& wrapper, QJsonObject members)
{
    // Two steps are needed because the record contains its own id: the first call obtains the id,
    // the second stores the record with it. "members" is a copy, so the insertions do not touch
    // the caller's object.
    const qint64 cloudId = m_server.seedObject(m_email, type);
    members.insert(QStringLiteral("cloudID"), cloudId);
    members.insert(QStringLiteral("status"), QStringLiteral("ACTIVE"));
    m_server.seedObject(m_email, type, QJsonObject{{wrapper, members}});
    return cloudId;
}

void TestKVServerView::creationSendsTheTypedRecord_data()
{
    QTest::addColumn<Typing>("typing");
    QTest::addColumn<QByteArray>("button");
    // Lists only the fields a row wants checked; other fields of the sent record are ignored.
    QTest::addColumn<QJsonObject>("sent");

    // The comma in the title must survive as part of it. Qt Test builds this table before init()
    // signs in, so the user's id is not known here; "signed-in user" is a marker that the test
    // swaps for the real id.
    QTest::newRow("category") << Typing([](KVServerView& v) { type(v, "lineEditCategoryTitle", "Biologie, Chemie"); })
                              << QByteArray("pushButtonCreateCatOnline")
                              << QJsonObject{{"title", "Biologie, Chemie"}, {"user_ref", "signed-in user"}};
    QTest::newRow("lesson") << Typing([](KVServerView& v) {
        type(v, "lineEditLessonName", "Zellen");
        type(v, "lineEditLessonParent", "12");
    }) << QByteArray("pushButtonCreateLessonInCat") << QJsonObject{{"title", "Zellen"}, {"category_ref", 12}};
    // Text that is no number still leads to a sent record, with 0 as its reference.
    QTest::newRow("lesson, letters as category id") << Typing([](KVServerView& v) {
        type(v, "lineEditLessonName", "Zellen");
        type(v, "lineEditLessonParent", "zwölf");
    }) << QByteArray("pushButtonCreateLessonInCat") << QJsonObject{{"category_ref", 0}};
    QTest::newRow("card") << Typing([](KVServerView& v) {
        type(v, "lineEditFileCardTitle", "Mitose");
        typePlain(v, "plainTextEditFileCardQuestion", "Was teilt sich?");
        typePlain(v, "plainTextEditFileCardAnswer", "Die Zelle");
        type(v, "lineEditLessonCloudId", "34");
    }) << QByteArray("pushButtonCreateFileCardOnline")
       << QJsonObject{{"question", "Was teilt sich?"}, {"answer", "Die Zelle"}, {"lesson_ref", 34}};
    // The whole text has to be a number: "34a" gives 0, not the leading 34.
    QTest::newRow("card, letters as lesson id") << Typing([](KVServerView& v) {
        typePlain(v, "plainTextEditFileCardQuestion", "Q");
        type(v, "lineEditLessonCloudId", "34a");
    }) << QByteArray("pushButtonCreateFileCardOnline") << QJsonObject{{"lesson_ref", 0}};
    QTest::newRow("media") << Typing([](KVServerView& v) {
        typePlain(v, "plainTextEditPlainData", "Daten");
        type(v, "lineEditFCRef", "56");
    }) << QByteArray("pushButtonUploadFCMedia") << QJsonObject{{"card_ref", 56}};
    // Card id 0 is no card: the record goes without "card_ref".
    QTest::newRow("media, letters as card id") << Typing([](KVServerView& v) { type(v, "lineEditFCRef", "x56"); })
                                               << QByteArray("pushButtonUploadFCMedia")
                                               << QJsonObject{{"card_ref", QJsonValue()}};
}

// Each creation asks for one new id, then sends the record with it as an update list.
void TestKVServerView::creationSendsTheTypedRecord()
{
    QFETCH(Typing, typing);
    QFETCH(QByteArray, button);
    QFETCH(QJsonObject, sent);
    const auto console = newConsole();
    typing(*console);
    click(*console, button.constData());

    // Waits for the count first, because the second request follows from the reply to the first.
    // Between the two the client could look idle, and the idle check alone might return too early.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 2, 15000);
    const QJsonArray requests = requestsAfterIdle();
    const QJsonObject create = requests.at(0).toObject();
    QCOMPARE(create.value("method").toString(), QStringLiteral("POST"));
    // The first request only asks for ids: "number" is how many, here 1, and the body stays empty.
    QCOMPARE(QUrlQuery(QUrl(create.value("target").toString())).queryItemValue("number"), QStringLiteral("1"));
    QVERIFY(bodyOf(create, "body").isEmpty());
    const QJsonObject record = updatedRecord(requests.at(1).toObject());
    // A positive id shows that the one just obtained was written into the record before it was
    // sent.
    QVERIFY2(record.value("cloudID").toVariant().toLongLong() > 0, QJsonDocument(record).toJson());
    const QString userId = KVCommunicationUserService::getInstance()->getUserCloudID();
    for (auto field = sent.begin(); field != sent.end(); ++field) {
        // Both sides are compared as text, so the number 12 becomes "12" whatever its JSON type. A
        // null value and a missing field both become "", which is how the media row checks that
        // "card_ref" is absent.
        const QString expected = field.value().toString() == QLatin1String("signed-in user")
                                     ? userId
                                     : field.value().toVariant().toString();
        QVERIFY2(record.value(field.key()).toVariant().toString() == expected,
                 qPrintable(field.key() + QStringLiteral(" in ") + QString::fromUtf8(QJsonDocument(record).toJson())));
    }
}

void TestKVServerView::downloadButtonAsksForTheTypedId_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mediaId");
    QTest::newRow("number") << "4711" << "4711";
    // Letters do not stop the download: the request goes out with 0 in the address.
    QTest::newRow("letters") << "abc" << "0";
}

void TestKVServerView::downloadButtonAsksForTheTypedId()
{
    QFETCH(QString, typed);
    const auto console = newConsole();
    type(*console, "lineEditMediaEntityId", typed);
    click(*console, "pushButtonDLFCMedia");
    // Only the request matters here. The idle wait also proves that a single click starts no
    // further one.
    const QJsonArray requests = requestsAfterIdle();
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
    QTEST(mediaIdInPath(request), "mediaId");
}

void TestKVServerView::overviewListsTheServersCategoriesLessonsAndCards()
{
    const qint64 biology = seed("Category", "category", {{"title", "Biologie"}});
    const qint64 languages = seed("Category", "category", {{"title", "Sprachen, alte"}});
    const qint64 cells = seed("Lesson", "lesson", {{"title", "Zellen"}, {"category_ref", biology}});
    seed("Lesson", "lesson", {{"title", "Latein"}, {"category_ref", languages}});
    // The texts hold escaped markup inside real paragraph tags. The expected output has the
    // escapes resolved exactly once, so &lt;b&gt; reads as a literal <b>.
    const qint64 card = seed("FileCard", "textCard",
                             {{"question", "<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; Kern</p>"},
                              {"answer", "<p>&lt;b&gt;fett&lt;/b&gt;</p>"}, {"type", "TEXT"}, {"lesson_ref", cells}});
    // Belongs to a different lesson id, so "fremd" must not turn up among the cards of the opened
    // lesson.
    seed("FileCard", "textCard", {{"question", "<p>fremd</p>"}, {"answer", "<p>x</p>"}, {"type", "TEXT"},
                                  {"lesson_ref", cells + 1000}});
    const auto console = newConsole();

    click(*console, "pushButtonRefreshCats");
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*console, "listWidgetCategories").size(), 2, 15000);
    // A row is "id,0,title". The second title has a comma of its own, so anything splitting a row
    // must leave the rest of the text together.
    QCOMPARE(rowsOf(*console, "listWidgetCategories"),
             (QStringList{QStringLiteral("%1,0,Biologie").arg(biology),
                          QStringLiteral("%1,0,Sprachen, alte").arg(languages)}));
    // Fixes the cost of a refresh at two requests in total.
    QCOMPARE(requestsAfterIdle().size(), 2);

    // There is no wait after the double click: the lessons have to be listed from what the refresh
    // already fetched, and only those of the clicked category.
    doubleClickRow(*console, "listWidgetCategories", 0);
    QCOMPARE(rowsOf(*console, "listWidgetLessons"), QStringList{QStringLiteral("%1,Zellen").arg(cells)});

    doubleClickRow(*console, "listWidgetLessons", 0);
    const QTextBrowser* cards = part<QTextBrowser>(*console, "textBrowserAllFileCards");
    // Unlike the lessons, the cards may arrive after the click, hence the wait for some text
    // before the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(!cards->toPlainText().isEmpty(), 15000);
    // Markup in card texts is shown as text, never rendered.
    QCOMPARE(cards->toPlainText(),
             QStringLiteral("{%1}\nQ: <script>alert(1)</script> & Kern\nA: <b>fett</b>").arg(card));
}

void TestKVServerView::refreshIsRefusedWhileASynchronisationRuns()
{
    seed("Category", "category", {{"title", "Biologie"}});
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setID(0);
    user->setName(m_email);
    user->setUuid(QUuid::createUuid());
    QVERIFY(KVTestDatabase::facade()->storeUser(user));
    const auto console = newConsole();
    QString response;
    // The lambda captures locals by reference and clicks while runSync() is still at work. The
    // console as context object ends the connection if it is destroyed first.
    const QMetaObject::Connection duringSync = connect(
        KVSyncService::getInstance(), &KVSyncService::signalObjectTypeProcessed, console.get(), [&] {
            // The signal can come several times in one run. A null response marks the first, so
            // the button is clicked once and the label read right after it.
            if (!response.isNull())
                return;
            click(*console, "pushButtonRefreshCats");
            response = part<QLabel>(*console, "labelResponse")->text();
        });
    QString message;
    QCOMPARE(KVSyncClient::runSync(nullptr, &message), KVSyncClient::Succeeded);
    // Ends the connection before the later refresh, so no further signal can click the button
    // again.
    disconnect(duringSync);
    QCOMPARE(response, KVLanguageText::ui(KVTextId::ConsoleRefreshRefusedDuringSync));
    // The synchronisation's own category list never reached the console.
    QVERIFY(rowsOf(*console, "listWidgetCategories").isEmpty());

    // The refusal holds only during the run: the same click succeeds afterwards.
    click(*console, "pushButtonRefreshCats");
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*console, "listWidgetCategories").size(), 1, 15000);
}

void TestKVServerView::encryptionOffSendsTheNextUpdateListPlain()
{
    // Created before the console so that it also catches what opening the window logs.
    KVLogCapture log;
    const auto console = newConsole();
    QPushButton* security = part<QPushButton>(*console, "pushButtonKalvorinSecurity");
    QVERIFY(security->isChecked());
    QCOMPARE(security->text(), QStringLiteral("KVSec On"));
    // Opening the console changes nothing, so it logs nothing about encryption.
    QCOMPARE(log.count(KVLanguageText::sys(KVTextId::ConsoleEncryptionOnAgain)), 0);
    click(*console, "pushButtonKalvorinSecurity");
    QVERIFY(!client()->isSecurityEnabled());
    QCOMPARE(security->text(), QStringLiteral("KVSec Off"));
    QCOMPARE(log.count(KVLanguageText::sys(KVTextId::ConsoleEncryptionOffWarning)), 1);

    type(*console, "lineEditCategoryTitle", "offen");
    click(*console, "pushButtonCreateCatOnline");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 2, 15000);
    // Index 0 is the request for the new id, index 1 the update list that carries the title.
    const QJsonObject update = requestsAfterIdle().at(1).toObject();
    QVERIFY(!headersOf(update).contains("kvencryptiontype"));
    // Looks at the bytes as sent. The quoted title is readable in them only when the body was not
    // encrypted.
    QVERIFY(bodyOf(update, "body").contains("\"offen\""));
}

void TestKVServerView::leavingTheConsoleSwitchesEncryptionOn_data()
{
    // The first two ways leave the object alive but hidden, the third deletes it. The lambdas take
    // the unique_ptr by reference so that this last one can reset it.
    QTest::addColumn<Leave>("leave");
    QTest::newRow("Schließen") << Leave([](std::unique_ptr<KVServerView>& c) { click(*c, "pushButtonClose"); });
    QTest::newRow("window closed") << Leave([](std::unique_ptr<KVServerView>& c) { c->close(); });
    QTest::newRow("destroyed") << Leave([](std::unique_ptr<KVServerView>& c) { c.reset(); });
}

void TestKVServerView::leavingTheConsoleSwitchesEncryptionOn()
{
    QFETCH(Leave, leave);
    auto console = newConsole();
    click(*console, "pushButtonKalvorinSecurity");
    QVERIFY(!client()->isSecurityEnabled());
    // Starts after encryption was switched off, so the count covers only what leaving logs.
    // Exactly one message is expected even if closing passes through several handlers.
    KVLogCapture log;
    leave(console);
    QVERIFY(client()->isSecurityEnabled());
    QCOMPARE(log.count(KVLanguageText::sys(KVTextId::ConsoleEncryptionOnAgain)), 1);
    // Null after the "destroyed" row, where there is no window left to inspect.
    if (console) {
        QVERIFY(!console->isVisible());
        QCOMPARE(part<QPushButton>(*console, "pushButtonKalvorinSecurity")->text(), QStringLiteral("KVSec On"));
    }

    // The record goes straight through the client because the console may be gone. Its parent is
    // the test object, so it stays alive while the two requests run.
    auto* category = new KVCategory(this);
    category->setTitle(QStringLiteral("geschlossen"));
    client()->createCategories({category});
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 2, 15000);
    const QJsonObject update = requestsAfterIdle().at(1).toObject();
    QCOMPARE(headersOf(update).value("kvencryptiontype").toString(), QStringLiteral("message-body"));
    // The header alone would only claim encryption; this also checks that the title is not
    // readable in the sent bytes.
    QVERIFY(!bodyOf(update, "body").contains("geschlossen"));
}

void TestKVServerView::mediaUpdatesNeedAHeldRecord()
{
    const qint64 mediaId = seed("Media", "media", {{"type", "IMAGE"}, {"mediaName", "bild.png"}});
    const auto console = newConsole();
    auto* handlers = console->findChild<KVServerViewHandlers*>();
    QVERIFY(handlers);
    // Expects the error box and no request at all. The QCOMPARE and QVERIFY inside return from the
    // lambda only, so after a failure here the test function still runs on.
    const auto refused = [&](const char* button) {
        ShownBox shown;
        answerBox(&shown);
        click(*console, button);
        QCOMPARE(shown.title, QStringLiteral("error"));
        QCOMPARE(shown.text,
                 QStringLiteral("you need to download a media object first before you can perform this action"));
        QCOMPARE(client()->getSizeOfAccessoren(), 0);
        QVERIFY(m_server.requests().isEmpty());
    };
    refused("pushButtonUpdateFCMediaOctet");
    refused("pushButtonUpdateFCMediaJSON");

    auto* media = new KVMedia(this);
    media->setType(KVConnection::KVMediaTypeImage);
    media->setMediaCloudID(mediaId);
    media->setData(QByteArray("PNG-Bytes"));
    ShownBox downloaded;
    answerBox(&downloaded);
    // Calls the slot directly in place of a download, which keeps the request log empty for the
    // checks below. The slot raises a box too, hence the answer queued before it.
    handlers->slotMediaDownloaded(media);
    // Compares pointers: the handlers hold this very object, not a copy.
    QCOMPARE(handlers->heldMedia(), media);
    ShownBox updated;
    // This box appears only once the server has replied, so its answer waits in the presenter and
    // the title doubles as the sign that the update is done.
    answerBox(&updated);
    typePlain(*console, "plainTextEditPlainData", "Daten \u20AC");
    click(*console, "pushButtonUpdateFCMediaOctet");
    QTRY_COMPARE_WITH_TIMEOUT(updated.title, QStringLiteral("Media Entity geupdated"), 15000);
    const QJsonArray requests = requestsAfterIdle();
    QCOMPARE(requests.size(), 1);
    const QJsonObject put = requests.first().toObject();
    QCOMPARE(put.value("method").toString(), QStringLiteral("PUT"));
    QCOMPARE(mediaIdInPath(put), QString::number(mediaId));
    QVERIFY(!put.value("target").toString().contains("blocksize"));
    // The record's own bytes go up; the typed data only become its variant form.
    QCOMPARE(bodyOf(put, "decryptedBody"), QByteArray("PNG-Bytes"));

    QVERIFY(m_server.clearRequests());
    click(*console, "pushButtonUpdateFCMediaJSON");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 1, 15000);
    // One request is enough here, in contrast to a creation: the held record already has its id,
    // so none is asked for.
    QCOMPARE(updatedRecord(requestsAfterIdle().first().toObject()).value("cloudID").toVariant().toLongLong(), mediaId);

    // A category list lets go of the held record.
    handlers->slotCategoriesDownloaded({});
    // refused() demands an empty request log, so the JSON update has to be cleared first.
    QVERIFY(m_server.clearRequests());
    refused("pushButtonUpdateFCMediaOctet");
}

void TestKVServerView::mediaBoxesShowPlainText_data()
{
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The length 16 is given explicitly: 11 bytes of markup, the zero and 4 bytes of "Rest".
    // Without it QByteArray would stop at the zero itself and the test would prove nothing about
    // the slot.
    QTest::newRow("octet bytes up to the first zero")
        << Show([](KVServerViewHandlers& h) { h.slotMediaDownloadedAsOctet(QByteArray("<b>fett</b>\0Rest", 16)); })
        << "Media Entity als Bytestream gedownloaded"
        << "Der Inhalt der heruntergeladenen MediaEntity: \n\n<b>fett</b>";
    // A null medium has to end in an error box, not in a dereference.
    QTest::newRow("null download") << Show([](KVServerViewHandlers& h) { h.slotMediaDownloaded(nullptr); })
                                   << "fehler" << "mediaentity is null!";
    QTest::newRow("null update") << Show([](KVServerViewHandlers& h) { h.slotMediaUpdated(nullptr); }) << "fehler"
                                 << "mediaentity is null!";
}

void TestKVServerView::mediaBoxesShowPlainText()
{
    QFETCH(Show, show);
    const auto console = newConsole();
    ShownBox shown;
    answerBox(&shown);
    // The slot runs to its end here, box included, so the results can be compared without waiting.
    show(*console->findChild<KVServerViewHandlers*>());
    QTEST(shown.title, "title");
    QTEST(shown.text, "text");
    QCOMPARE(shown.format, Qt::PlainText);
    // Showing bytes or reporting a null medium must not leave a record held that an update could
    // use.
    QVERIFY(!console->findChild<KVServerViewHandlers*>()->heldMedia());
}

void TestKVServerView::tabsLookRight()
{
    const auto console = newConsole();
    // The setters fill the window directly, so its look does not depend on the server.
    console->setCategoryListItems({"12,0,Biologie", "13,0,Sprachen, alte"});
    console->setLessonListForSelectedCategory({"34,Zellen"});
    console->setFCHTML(QStringLiteral("<h1>{56}</h1><p><b>Q:&nbsp;</b>Was teilt sich?</p><p><b>A:&nbsp;</b>Die Zelle"));
    auto* tabs = part<QTabWidget>(*console, "tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    const QStringList names{"overview", "categories-lessons", "filecards"};
    QCOMPARE(tabs->count(), names.size());
    // A tab has to be current to appear in the picture. The names are matched to the tabs by
    // position, so their order must follow that of the tab widget.
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        KVScreenshot::save(*console, QStringLiteral("console-") + names.at(tab));
    }
    // A doubled ampersand shows as one "&"; a single one would be taken as a shortcut marker and
    // vanish from the label.
    QCOMPARE(tabs->tabText(1), QStringLiteral("Kategorien && Lektionen"));
}

void TestKVServerView::everySignInShowsTheOneConsole()
{
    KVSignInSource login;
    // QPointer becomes null by itself when the window is deleted, which makes the last check
    // possible without touching freed memory.
    QPointer<KVServerView> console;
    {
        KVRestConsoleLauncher launcher(&login);
        // The launcher creates no window up front; the first sign-in does.
        QVERIFY(!launcher.console());
        emit login.signalUserSignedIn();
        console = launcher.console();
        QVERIFY(console && console->isVisible());
        QVERIFY(console->isWindow());
        click(*console, "pushButtonClose");
        QVERIFY(!console->isVisible());
        emit login.signalUserSignedIn();
        // Closing only hid the window, so the second sign-in shows the same object again instead
        // of making another.
        QCOMPARE(launcher.console(), console.data());
        QVERIFY(console->isVisible());
    }
    // The launcher's scope has ended, and the console has to be gone with it.
    QVERIFY(!console);
}

KV_TEST_MAIN(TestKVServerView)
#include "tst_kvserverview.moc"
