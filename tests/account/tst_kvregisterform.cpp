/*
 * Drives the registration form as a user would, by filling its fields and clicking its sign-up
 * button, against a loopback server process started once for the run. Before each test the
 * settings, the local profiles, the communication account, the cookies and the server's request
 * log are reset, so messages and requests can be counted from zero. A scripted presenter catches
 * the form's dialogs, and its record of titles and texts tells a test when a sign-up has ended and
 * how. From there the tests follow the result into the form's widgets, the local database and the
 * server's log.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkCookieJar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include "KVApplicationName.h"
#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVExceptionCode.h"
#include "KVLanguageText.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVRegisterForm.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVTestRestClient.h"
#include "KVUser.h"
#include "KVUserService.h"
#include "KVUserSettingsService.h"
#include "texts/account-login.h"

namespace {
// No test creates an account for this address, so a row that uses it is stopped by the rule or
// fault under test and not by an existing account.
const QString Anna = QStringLiteral("anna@example.org");
// Has an account on the server but none on this computer. The form's local check therefore lets it
// pass, and the refusal comes from the server.
const QString Known = QStringLiteral("known@example.org");
const int RegisterFunction = 1;

// Both acceptances default to true, so a brace list of four strings stands for a form with the two
// boxes ticked. Rows about the boxes give all six values.
struct Entry
{
    QString email;
    QString emailRepetition;
    QString password;
    QString passwordRepetition;
    bool terms = true;
    bool privacy = true;
};
}
// addColumn<Entry>() and QFETCH carry the struct in a QVariant, which needs this declaration. It
// has to stand at global scope, outside the namespace.
Q_DECLARE_METATYPE(Entry)

class TestKVRegisterForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, with
    // init() and cleanup() around each row.
    void localChecksComeFirstAndSendNothing_data();
    void localChecksComeFirstAndSendNothing();
    void successCreatesAnUnconfirmedLocalUser();
    void latin1PasswordAuthenticatesAfterRegistration();
    void serverRefusals_data();
    void serverRefusals();
    void failingLocalAccountShowsTheErrorAndNoSuccess();
    void deviceChainAfterTheAddressWasConfirmed();
    void repetitionMarksAndCancel();
    void returnSignsUpKeypadEnterDoesNot();
    void screenshot();

private:
    void fill(const Entry& entry);
    void signUp();
    QString lastMessageTitle() const;
    QStringList registrationRequests();

    // Runs for the whole test program. init() resets its maintenance mode and its request log but
    // deletes no account, so each test that registers successfully uses an address of its own.
    KVLoopbackServerProcess m_server;
    // Made before the form and deleted after it, so that a message raised at any time in the
    // form's life finds a presenter.
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
    KVRegisterForm* m_pForm = nullptr;
};

void TestKVRegisterForm::initTestCase()
{
    KVTestAccount::installFixedMachine();
    // One row compares the credentials the server received.
    QVERIFY2(m_server.start({QStringLiteral("--log-credentials")}), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    // A positive id means that the server took the account. The empty last argument is the
    // registration id, which the refusal test does not need.
    QVERIFY(m_server.createAccount(Known, QStringLiteral("Known-Pass-1"), QString()) > 0);
}

void TestKVRegisterForm::init()
{
    // The connection is closed before the profiles folder goes, so that no open database file is
    // deleted under the service.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QSettings().clear();
    QDir(KVSettingsService::getDefaultProfilesDir()).removeRecursively();
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVCommunicationUserService::getInstance()->clear();
    // The access manager takes ownership of the new jar and deletes its former one, so cookies
    // from an earlier test are gone and nothing has to be freed here.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    // deviceChainAfterTheAddressWasConfirmed() turns maintenance on. If it stops at a failed check
    // before turning it off, this keeps the next test from being refused.
    QVERIFY(m_server.setMaintenance(false));
    QVERIFY(m_server.clearRequests());
    m_pPresenter = new KVScriptedDialogPresenter;
    m_pForm = new KVRegisterForm(nullptr);
    m_pForm->show();
}

// If init() stops at one of its checks, both pointers are still null and the deletes do nothing.
void TestKVRegisterForm::cleanup()
{
    delete m_pForm;
    m_pForm = nullptr;
    delete m_pPresenter;
    m_pPresenter = nullptr;
}

// The widgets are found by object name and used without a null check, so a name changed in the
// form has to be changed here too.
void TestKVRegisterForm::fill(const Entry& entry)
{
    m_pForm->findChild<QLineEdit*>(QStringLiteral("lineEditEmail"))->setText(entry.email);
    m_pForm->findChild<QLineEdit*>(QStringLiteral("lineEditEmailConfirm"))->setText(entry.emailRepetition);
    m_pForm->findChild<QLineEdit*>(QStringLiteral("lineEditPass"))->setText(entry.password);
    m_pForm->findChild<QLineEdit*>(QStringLiteral("lineEditPass2"))->setText(entry.passwordRepetition);
    m_pForm->findChild<QCheckBox*>(QStringLiteral("checkboxGeneralTermsAndConditions"))->setChecked(entry.terms);
    m_pForm->findChild<QCheckBox*>(QStringLiteral("checkboxPrivacyPolicy"))->setChecked(entry.privacy);
}

// The click is delivered before mouseClick() returns, so the message of a failed local check is
// already recorded then. An answer of the server needs the event loop, so callers wait for it with
// the QTRY macros.
void TestKVRegisterForm::signUp()
{
    QTest::mouseClick(m_pForm->findChild<QPushButton*>(QStringLiteral("pushButtonSignUp")), Qt::LeftButton);
}

// Gives an empty string while nothing has been presented. A QTRY comparison can therefore poll it
// from the start without asking an empty list for its last entry.
QString TestKVRegisterForm::lastMessageTitle() const
{
    const auto presented = m_pPresenter->presented();
    return presented.isEmpty() ? QString() : presented.last().title;
}

QStringList TestKVRegisterForm::registrationRequests()
{
    QStringList found;
    for (const QJsonValue& request : m_server.requests()) {
        const QJsonObject entry = request.toObject();
        const QString target = entry.value(QStringLiteral("target")).toString();
        // The path has to match in full, while a query is ignored: "/User/?a=1" counts as a
        // registration, "/User/username" does not.
        if (entry.value(QStringLiteral("method")).toString() == QLatin1String("POST")
            && QUrl(target).path() == QLatin1String("/User/"))
            found << target;
    }
    return found;
}

void TestKVRegisterForm::localChecksComeFirstAndSendNothing_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<qint64>("titleId");
    QTest::addColumn<QString>("text");
    const QString input = KVLanguageText::ui(KVTextId::RegisterInputTitle);
    // Breaks every rule at once: no address, a different repetition, one-character passwords that
    // differ, and neither box ticked. Only the first message in the order may appear.
    Entry empty{QString(), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y"), false, false};
    QTest::newRow("empty e-mail before everything") << empty << qint64(KVTextId::RegisterInputTitle)
                                                    << KVLanguageText::ui(KVTextId::RegisterMissingEmail);
    // Three blanks are not an empty address, so this takes the message for an invalid address and
    // not the one for a missing address.
    Entry blanks{QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("Geheim-1"), QStringLiteral("Geheim-1")};
    QTest::newRow("blanks are an invalid address (31)") << blanks << qint64(KVTextId::RegisterInputTitle)
                                                        << KVLanguageText::ui(KVTextId::RegisterInvalidEmail);
    Entry differs{Anna, QStringLiteral("bert@example.org"), QStringLiteral("Geheim-1"), QStringLiteral("Geheim-1")};
    QTest::newRow("repetition differs (31)") << differs << qint64(KVTextId::RegisterInputTitle)
                                             << KVLanguageText::ui(KVTextId::RegisterInvalidEmail);
    // The two spellings differ only in case, and sign-up treats them as equal: the row gets past
    // the repetition check to the local account. Typing such a pair still marks the field as an
    // error, as repetitionMarksAndCancel() shows.
    Entry existing{QStringLiteral("Local@Example.org"), QStringLiteral("local@example.org"),
                   QStringLiteral("Geheim-1"), QStringLiteral("Geheim-1")};
    QTest::newRow("account on this computer, lower-cased (28)")
        << existing << qint64(KVTextId::RegisterInputTitle)
        << KVLanguageText::ui(KVTextId::RegisterExistingAccount).arg(QStringLiteral("local@example.org"));
    Entry passwords{Anna, Anna, QStringLiteral("Geheim-1"), QStringLiteral("Geheim-2")};
    QTest::newRow("passwords differ (32)") << passwords << qint64(KVTextId::RegisterInputTitle)
                                           << KVLanguageText::ui(KVTextId::RegisterPasswordMismatch);
    // Five characters are refused here and six pass in the two rows on acceptances below, so the
    // limit lies between them. Both boxes are off to show that the password rule comes first.
    Entry shortPassword{Anna, Anna, QStringLiteral("12345"), QStringLiteral("12345"), false, false};
    QTest::newRow("short password before both acceptances (9)")
        << shortPassword << qint64(KVTextId::RegisterPasswordRuleTitle)
        << KVLanguageText::ui(KVTextId::RegisterPasswordRuleText);
    // The server's credentials carry Latin-1 only.
    for (const QString& password : {QStringLiteral("geheim\u03A9"), QStringLiteral("geheim\u20AC"),
                                    QStringLiteral("geheim\U0001F642")}) {
        // "geheim" alone has six characters and meets the length rule, so the refusal is due to
        // the character after it. mid(6) puts that character into the row's name.
        QTest::addRow("password with %s (9)", qPrintable(password.mid(6)))
            << Entry{Anna, Anna, password, password} << qint64(KVTextId::RegisterPasswordRuleTitle)
            << KVLanguageText::ui(KVTextId::RegisterPasswordRuleText);
    }
    // Both acceptances are missing and only the one for privacy is reported. The next row grants
    // privacy, which brings the terms to the front.
    Entry noPrivacy{Anna, Anna, QStringLiteral("123456"), QStringLiteral("123456"), false, false};
    QTest::newRow("privacy before terms (16)") << noPrivacy << qint64(KVTextId::RegisterPrivacyTitle)
                                               << KVLanguageText::ui(KVTextId::RegisterPrivacyRequired)
                                                      .arg(KVApplicationName);
    Entry noTerms{Anna, Anna, QStringLiteral("123456"), QStringLiteral("123456"), false, true};
    QTest::newRow("terms (17)") << noTerms << qint64(KVTextId::RegisterTermsTitle)
                                << KVLanguageText::ui(KVTextId::RegisterTermsRequired).arg(KVApplicationName);
}

void TestKVRegisterForm::localChecksComeFirstAndSendNothing()
{
    QFETCH(Entry, entry);
    QFETCH(qint64, titleId);
    QFETCH(QString, text);
    // Present in each row, though only the row for an account on this computer needs it. The other
    // rows thereby also show that a foreign local account does not disturb them.
    KVSettingsService::addUser(QStringLiteral("local@example.org"), QUuid::createUuid());
    fill(entry);
    signUp();
    // Exactly one message: the first failed check ends the sign-up, and the later ones must stay
    // silent.
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(titleId));
    QCOMPARE(m_pPresenter->presented().first().text, text);
    // A request sent by mistake would travel asynchronously. The pause gives it time to reach the
    // server's log before that is found empty.
    QTest::qWait(200);
    QVERIFY(m_server.requests().isEmpty());
}

void TestKVRegisterForm::successCreatesAnUnconfirmedLocalUser()
{
    QSignalSpy created(m_pForm, SIGNAL(signalUserCreated()));
    // Typed in mixed case and repeated in lower case. The checks below expect the lower-case form
    // as the name of the local account.
    fill({QStringLiteral("Neu@Example.org"), QStringLiteral("neu@example.org"), QStringLiteral("Neu-Pass-1"),
          QStringLiteral("Neu-Pass-1")});
    signUp();
    QTRY_COMPARE(lastMessageTitle(), KVLanguageText::ui(KVTextId::RegisterSuccessTitle));
    // Compared without a further wait: the signal has to be out by the time the success message is
    // seen.
    QCOMPARE(created.count(), 1);
    QCOMPARE(registrationRequests().size(), 1);
    const QString email = QStringLiteral("neu@example.org");
    QVERIFY(KVSettingsService::getUserNames().contains(email));
    KVDatabase* database = KVDAOService::getDatabase();
    KVUser user;
    // init() removed the profiles, so the account just created is the first one in its database
    // and has the local id 1.
    QVERIFY(database->loadUser(1, user));
    QCOMPARE(user.getName(), email);
    QVERIFY(!user.isConfirmed());
    QVERIFY(!database->getUserCloudIDForLocalID(1).isEmpty());
    // Starts at -1 so that the 0 expected below can only come from the call and not from the
    // initial value.
    int legalVersion = -1;
    QVERIFY(database->getConfirmedLegalVersion(legalVersion));
    QCOMPARE(legalVersion, 0);
    // After a success the form is emptied, passwords included. serverRefusals() shows the opposite
    // case, where the address stays for another try.
    for (QLineEdit* field : m_pForm->findChildren<QLineEdit*>())
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QVERIFY(!m_pForm->findChild<QCheckBox*>(QStringLiteral("checkboxPrivacyPolicy"))->isChecked());
    QVERIFY(!m_pForm->findChild<QProgressBar*>(QStringLiteral("progressBar"))->isVisible());
}

// The header carries the Latin-1 bytes, which the server decodes so.
void TestKVRegisterForm::latin1PasswordAuthenticatesAfterRegistration()
{
    const QString email = QStringLiteral("jose@example.org");
    // The last character is the single byte F6 in Latin-1 but the two bytes C3 B6 in UTF-8, so a
    // wrong encoding would change the Base64 text compared at the end.
    const QString password = QStringLiteral("geheim\u00F6");
    fill({email, email, password, password});
    signUp();
    QTRY_COMPARE(lastMessageTitle(), KVLanguageText::ui(KVTextId::RegisterSuccessTitle));
    QCOMPARE(registrationRequests().size(), 1);

    KVCommunicationUserService::getInstance()->setAccountData(email, password);
    QVERIFY(!KVCommunicationUserService::getInstance()->getUserCloudID().isEmpty());
    // Drops the registration from the log, so that the last request read below belongs to the
    // client's own call.
    QVERIFY(m_server.clearRequests());
    KVTestRestClient client;
    QVERIFY(client.sendUserRequest(KVConnection::KVRequestMethodGet,
                                   KVConnection::KVFunctionTypeDownloadUserRegistrationID));
    // The list has to hold this one event and nothing else, so an error reported beside the
    // completion would fail the test too.
    QCOMPARE(client.events, QStringList{"completion"});
    const QJsonObject headers =
        m_server.requests().last().toObject().value(QStringLiteral("headers")).toObject();
    // The expected value is built from raw bytes, with \xF6 for the last character, and so does
    // not depend on the conversion under test.
    QCOMPARE(headers.value(QStringLiteral("authorization")).toString().toLatin1(),
             "Basic " + QByteArray("jose@example.org:geheim\xF6").toBase64());
}

void TestKVRegisterForm::serverRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("faultName");
    QTest::addColumn<qint64>("titleId");
    QTest::addColumn<QString>("text");
    // Needs no injected fault, since initTestCase() created this account. The text equals that of
    // a local account, but the title is the one for a failed registration, not for wrong input.
    QTest::newRow("409 user already exists")
        << Known << QString() << qint64(KVTextId::RegisterFailedTitle)
        << KVLanguageText::ui(KVTextId::RegisterExistingAccount).arg(Known);
    QTest::newRow("error of no listed kind") << Anna << QStringLiteral("CREATION_OF_OBJECTS_FAILED")
                                             << qint64(KVTextId::RegisterFailedTitle)
                                             << KVLanguageText::ui(KVTextId::RegisterFailedText);
}

void TestKVRegisterForm::serverRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, faultName);
    QFETCH(qint64, titleId);
    QFETCH(QString, text);
    // An empty fault name leaves the server to answer by its own rules. Otherwise the next
    // registration is to be answered with the named error.
    if (!faultName.isEmpty())
        QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), RegisterFunction},
                                      {QStringLiteral("kind"), QStringLiteral("error")},
                                      {QStringLiteral("error"), faultName}}));
    QSignalSpy created(m_pForm, SIGNAL(signalUserCreated()));
    fill({email, email, QStringLiteral("Geheim-1"), QStringLiteral("Geheim-1")});
    signUp();
    QTRY_COMPARE(lastMessageTitle(), KVLanguageText::ui(titleId));
    // Only the start is compared, so the message may carry further details after the fixed text.
    QVERIFY2(m_pPresenter->presented().last().text.startsWith(text), qPrintable(m_pPresenter->presented().last().text));
    QCOMPARE(created.count(), 0);
    QCOMPARE(m_pForm->findChild<QLineEdit*>(QStringLiteral("lineEditEmail"))->text(), email);
    QVERIFY(m_pForm->findChild<QPushButton*>(QStringLiteral("pushButtonSignUp"))->isEnabled());
    QVERIFY(!m_pForm->findChild<QProgressBar*>(QStringLiteral("progressBar"))->isVisible());
    // The local account may only follow the server's consent, so a refusal must leave no name
    // behind.
    QVERIFY(!KVSettingsService::getUserNames().contains(email));
}

void TestKVRegisterForm::failingLocalAccountShowsTheErrorAndNoSuccess()
{
    // A file where the profiles folder belongs: the local database cannot be made.
    const QString profiles = KVSettingsService::getDefaultProfilesDir();
    // The folder has to go first, because a file cannot be created under a name that a folder
    // holds.
    QDir(profiles).removeRecursively();
    QFile blocker(profiles);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy created(m_pForm, SIGNAL(signalUserCreated()));
    fill({QStringLiteral("lokal@example.org"), QStringLiteral("lokal@example.org"), QStringLiteral("Geheim-1"),
          QStringLiteral("Geheim-1")});
    signUp();
    // Waits for any message and not for the expected title, so that a wrong one fails at the
    // comparison below with its text shown.
    QTRY_VERIFY(!m_pPresenter->presented().isEmpty());
    // Done before the comparisons: a failed one returns at once and would leave the file in the
    // way of the next test's profiles folder.
    QFile::remove(profiles);
    QCOMPARE(lastMessageTitle(), KVLanguageText::ui(KVTextId::RegisterFailedTitle));
    QCOMPARE(created.count(), 0);
    for (const auto& message : m_pPresenter->presented())
        QVERIFY(message.title != KVLanguageText::ui(KVTextId::RegisterSuccessTitle));
    // The server did get the registration, so the failure lies in the local half of the sign-up.
    QCOMPARE(registrationRequests().size(), 1);
}

// The chain that a confirmed e-mail address would start: nothing in the
// program starts it, so the test does, with an account the server knows.
void TestKVRegisterForm::deviceChainAfterTheAddressWasConfirmed()
{
    const QString bert = QStringLiteral("bert@example.org");
    const QString password = QStringLiteral("Bert-Pass-1");
    // Maintenance turns the sign-up away, so the server has no account for the address yet.
    // createAccount() can then make one whose id and registration id the test knows.
    QVERIFY(m_server.setMaintenance(true));
    fill({bert, bert, password, password});
    signUp();
    QTRY_COMPARE(lastMessageTitle(), KVLanguageText::ui(KVTextId::LoginMaintenanceTitle));
    QVERIFY(m_server.setMaintenance(false));
    const qint64 bertId = m_server.createAccount(bert, password, QStringLiteral("reg-bert"));
    QVERIFY(bertId > 0);
    // The refused sign-up brought no id, so the test supplies the one that the following chain
    // needs.
    KVCommunicationUserService::getInstance()->setUserCloudID(QString::number(bertId));

    QSignalSpy created(m_pForm, SIGNAL(signalUserCreated()));
    // The slot is called by name, and the result is false if the form has no such method.
    QVERIFY(QMetaObject::invokeMethod(m_pForm, "slotEmailVerificationComplete"));
    QTRY_COMPARE(created.count(), 1);
    const QJsonArray devices = m_server.objects(bert, QStringLiteral("Device"));
    // One device, not two: the chain registers this computer a single time.
    QCOMPARE(devices.size(), 1);
    QCOMPARE(KVLoopbackServerProcess::members(devices.first()).value(QStringLiteral("name")).toString(),
             QStringLiteral("Kalvorin von ") + bert);
    QCOMPARE(KVUserSettingsService::getRegId(bert), QStringLiteral("reg-bert"));
    QCOMPARE(KVDAOService::getDatabase()->getUserCloudIDForLocalID(1), QString::number(bertId));
    // The chain ends with the communication account cleared, so no credentials of the new user
    // stay behind in it.
    QVERIFY(KVCommunicationUserService::getInstance()->getEmail().isEmpty());
    // The database opens under the key of the stored id: the sign-in gets as
    // far as the account's confirmation.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    KVUser user;
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, bert, password); }), 17);
}

void TestKVRegisterForm::repetitionMarksAndCancel()
{
    auto* email = m_pForm->findChild<QLineEdit*>(QStringLiteral("lineEditEmail"));
    auto* repetition = m_pForm->findChild<QLineEdit*>(QStringLiteral("lineEditEmailConfirm"));
    email->setText(QStringLiteral("Anna@Example.org"));
    // Real key presses, with the last state differing from the address in case only. That is
    // enough for the error mark, which compares more strictly than the sign-up does.
    QTest::keyClicks(repetition, QStringLiteral("anna@example.org"));
    QCOMPARE(repetition->property("mode").toString(), QStringLiteral("error"));
    // Setting the text from code updates the mark as well, so it does not depend on key presses.
    repetition->setText(email->text());
    QCOMPARE(repetition->property("mode").toString(), QStringLiteral("normal"));
    // Ticked so that the check after the cancel has something to see undone.
    m_pForm->findChild<QCheckBox*>(QStringLiteral("checkboxPrivacyPolicy"))->setChecked(true);
    QSignalSpy back(m_pForm, SIGNAL(signalBackButtonPressed()));
    QTest::mouseClick(m_pForm->findChild<QPushButton*>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QVERIFY(email->text().isEmpty());
    QVERIFY(!m_pForm->findChild<QCheckBox*>(QStringLiteral("checkboxPrivacyPolicy"))->isChecked());
}

void TestKVRegisterForm::returnSignsUpKeypadEnterDoesNot()
{
    // Sent first, while the message count is still zero, so that a message caused by this key
    // cannot be mistaken for one caused by Return.
    QTest::keyClick(m_pForm, Qt::Key_Enter);
    QCOMPARE(m_pPresenter->presented().size(), 0);
    QTest::keyClick(m_pForm, Qt::Key_Return);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    // The form is empty, so this text proves that Return ran the normal sign-up with its first
    // check.
    QCOMPARE(m_pPresenter->presented().first().text, KVLanguageText::ui(KVTextId::RegisterMissingEmail));
}

void TestKVRegisterForm::screenshot()
{
    // The addresses differ in their endings, .org and .com, so the picture shows the form with a
    // repetition that does not match.
    fill({Anna, QStringLiteral("anna@example.com"), QStringLiteral("Geheim-1"), QStringLiteral("Geheim-1")});
    // A picture taken before the window is exposed could show a form that has not been laid out
    // and painted.
    QVERIFY(QTest::qWaitForWindowExposed(m_pForm));
    KVScreenshot::save(*m_pForm, QStringLiteral("registration-form"));
}

// The .moc include after it is needed because the class with Q_OBJECT is declared in a source file
// and not in a header.
KV_TEST_MAIN(TestKVRegisterForm)
#include "tst_kvregisterform.moc"
