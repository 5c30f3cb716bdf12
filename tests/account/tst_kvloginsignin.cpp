#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLoginBaseController.h"
#include "KVLoginMainView.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVUserController.h"
#include "KVUserService.h"
#include "KVUserSettingsService.h"
#include "texts/account-login.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("Anna-Pass-1");
const QString Placeholder = QStringLiteral("fixed-pwd");
const int UserNameFunction = 59;
const int MaintenanceFunction = 51;
}

// The login window's sign-in against the loopback server: the portal's
// cookie in the shared jar, as the single-sign-on controller leaves it.
class TestKVLoginSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstSignInOnThisComputerThenAgain();
    void localFailuresGoThroughTheirStep_data();
    void localFailuresGoThroughTheirStep();
    void placeholderReplacesAnyPassword();
    void lateNameAnswerShowsOneMessage();
    void returnSignsInOnlyWhileInputsAreEnabled();
    void newPasswordRequest_data();
    void newPasswordRequest();

private:
    void signInOnThePortal(const QString& email, const QString& password);
    void confirmLegalDocuments(const QString& email);
    void checkInputsEnabled();

    KVLoopbackServerProcess m_server;
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
    KVLoginMainView* m_pWindow = nullptr;
};

void TestKVLoginSignIn::initTestCase()
{
    qRegisterMetaType<KVErrorObj>("KVErrorObj");
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    QVERIFY(m_server.createAccount(Anna, AnnaPassword, QStringLiteral("reg-anna")) > 0);
    confirmLegalDocuments(Anna);
}

void TestKVLoginSignIn::init()
{
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QSettings().clear();
    QDir(KVSettingsService::getDefaultProfilesDir()).removeRecursively();
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVCommunicationUserService::getInstance()->clear();
    KVUserController::instance()->getCurrentUser()->clear();
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    QVERIFY(m_server.clearRequests());
    m_pPresenter = new KVScriptedDialogPresenter;
    m_pWindow = new KVLoginMainView(nullptr);
    m_pWindow->show();
    signInOnThePortal(Anna, AnnaPassword);
}

void TestKVLoginSignIn::cleanup()
{
    delete m_pWindow;
    m_pWindow = nullptr;
    delete m_pPresenter;
    m_pPresenter = nullptr;
    KVLoginMainView::UserNameTimeout = 6000;
}

void TestKVLoginSignIn::signInOnThePortal(const QString& email, const QString& password)
{
    QNetworkAccessManager portal;
    QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("portal/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), email);
    form.addQueryItem(QStringLiteral("password"), password);
    QNetworkReply* reply = portal.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QList<QNetworkCookie> cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    reply->deleteLater();
    QCOMPARE(cookies.size(), 1);
    QNetworkCookie session(cookies.first().name(), cookies.first().value());
    const QUrl rest(m_server.baseUrl());
    session.setDomain(rest.host());
    session.setPath(rest.path());
    QVERIFY(KVNetworkSettingsService::instance()->getAccessManager().cookieJar()->insertCookie(session));
}

void TestKVLoginSignIn::confirmLegalDocuments(const QString& email)
{
    int status = 0;
    m_server.control("POST", QStringLiteral("/control/legal"),
                     QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("confirmedVersion"), 1}})
                         .toJson(),
                     &status);
    QCOMPARE(status, 200);
}

void TestKVLoginSignIn::checkInputsEnabled()
{
    QVERIFY(!m_pWindow->findChild<QProgressBar*>(QStringLiteral("progressBarInfiniteProgress"))->isVisible());
    QVERIFY(m_pWindow->findChild<QPushButton*>(QStringLiteral("pushButtonProxyConfig"))->isEnabled());
}

void TestKVLoginSignIn::firstSignInOnThisComputerThenAgain()
{
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QSignalSpy firstSync(m_pWindow, SIGNAL(signalDoFirstimeSync()));
    m_pWindow->slotOnPushButtonLoginClicked();
    QVERIFY(signedIn.count() >= 1);
    QCOMPARE(firstSync.count(), 1);
    QCOMPARE(KVUserController::instance()->getCurrentUser()->getName(), Anna);
    QVERIFY(!KVUserSettingsService::getIsFirsttime(Anna));
    checkInputsEnabled();

    signedIn.clear();
    firstSync.clear();
    KVSettingsService::setAutologin(false);
    QVERIFY(m_pWindow->loginUser(QString(), QString(), false));
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(firstSync.count(), 0);
    checkInputsEnabled();
}

void TestKVLoginSignIn::localFailuresGoThroughTheirStep_data()
{
    QTest::addColumn<QString>("localState");
    QTest::newRow("15 no local profile") << "none";
    QTest::newRow("2 database file missing") << "file missing";
    QTest::newRow("17 not confirmed") << "unconfirmed";
    QTest::newRow("30 another local password") << "other password";
}

void TestKVLoginSignIn::localFailuresGoThroughTheirStep()
{
    QFETCH(QString, localState);
    if (localState != QLatin1String("none")) {
        const QString localPassword = localState == QLatin1String("other password") ? QStringLiteral("alt") : Placeholder;
        KVUserService::createUser(Anna, localPassword);
        KVDatabase* database = KVDAOService::getDatabase();
        if (localState != QLatin1String("unconfirmed"))
            QVERIFY(database->setUserConfirmed(true));
        database->closeDatabaseConnection();
        if (localState == QLatin1String("file missing"))
            QVERIFY(QFile::remove(KVSettingsService::getUserPath(Anna)));
    }
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    m_pWindow->slotOnPushButtonLoginClicked();
    QVERIFY2(signedIn.count() >= 1, qPrintable(m_pPresenter->presented().isEmpty()
                                                   ? QString()
                                                   : m_pPresenter->presented().last().text));
    QCOMPARE(KVUserController::instance()->getCurrentUser()->getName(), Anna);
    checkInputsEnabled();
}

void TestKVLoginSignIn::placeholderReplacesAnyPassword()
{
    QSettings().setValue(KVLanguageText::sys(KVTextId::LoginSingleSignOnPasswordKey), QStringLiteral("other-pwd"));
    QCOMPARE(KVLoginMainView::singleSignOnPassword(), QStringLiteral("other-pwd"));
    QSettings().remove(KVLanguageText::sys(KVTextId::LoginSingleSignOnPasswordKey));
    QCOMPARE(KVLoginMainView::singleSignOnPassword(), Placeholder);
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QVERIFY(m_pWindow->loginUser(QStringLiteral("whoever"), QStringLiteral("typed"), false) || signedIn.count() > 0);
    QCOMPARE(m_pWindow->findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))->text(), Placeholder);
    QCOMPARE(m_pWindow->findChild<QComboBox*>(QStringLiteral("comboBoxUserName"))->currentText(), Anna);
}

void TestKVLoginSignIn::lateNameAnswerShowsOneMessage()
{
    KVLoginMainView::UserNameTimeout = 300;
    KVCommunicationUserService::getInstance()->setEmail(QStringLiteral("previous@example.org"));
    QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), UserNameFunction},
                                  {QStringLiteral("kind"), QStringLiteral("stall")}}));
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QVERIFY(!m_pWindow->loginUser(QString(), QString(), false));
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::LoginSingleSignOnTitle));
    QVERIFY(!KVSettingsService::getAutologin());
    QVERIFY(KVSettingsService::getUserNames().isEmpty());
}

void TestKVLoginSignIn::returnSignsInOnlyWhileInputsAreEnabled()
{
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    m_pWindow->disableInputComponents(true, true);
    QTest::keyClick(m_pWindow, Qt::Key_Return);
    QCOMPARE(signedIn.count(), 0);
    m_pWindow->disableInputComponents(false, false);
    QTest::keyClick(m_pWindow, Qt::Key_Return);
    QVERIFY(signedIn.count() >= 1);
}

void TestKVLoginSignIn::newPasswordRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("maintenance");
    QTest::addColumn<QString>("faultName");
    QTest::addColumn<QString>("presented");
    QTest::newRow("maintenance") << Anna << true << QString() << KVLanguageText::ui(KVTextId::LoginMaintenanceTitle);
    QTest::newRow("no address") << QString() << false << QString()
                                << KVLanguageText::ui(KVTextId::LoginPasswordRequestTitle);
    QTest::newRow("address") << Anna << false << QString() << QStringLiteral("KVResendPasswordRequestDialog");
    QTest::newRow("error of no listed kind") << Anna << false << QStringLiteral("ENTITY_NOT_VALID")
                                             << KVLanguageText::ui(KVTextId::LoginErrorTitle);
}

void TestKVLoginSignIn::newPasswordRequest()
{
    QFETCH(QString, name);
    QFETCH(bool, maintenance);
    QFETCH(QString, faultName);
    QFETCH(QString, presented);
    QVERIFY(m_server.setMaintenance(maintenance));
    if (!faultName.isEmpty())
        QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), MaintenanceFunction},
                                      {QStringLiteral("kind"), QStringLiteral("error")},
                                      {QStringLiteral("error"), faultName}}));
    m_pWindow->findChild<QComboBox*>(QStringLiteral("comboBoxUserName"))->setCurrentText(name);
    m_pWindow->slotRequestNewPasswordForm();
    QTRY_COMPARE(m_pPresenter->presented().size(), 1);
    QVERIFY(m_server.setMaintenance(false));
    const auto shown = m_pPresenter->presented().first();
    QVERIFY2(shown.title == presented || shown.className == presented, qPrintable(shown.className + shown.title));
    checkInputsEnabled();
}

KV_TEST_MAIN(TestKVLoginSignIn)
#include "tst_kvloginsignin.moc"
