/*
 * Drives the password dialog against a loopback server process, in its two variants: requesting a
 * forgotten password and changing a known one. One server and one account serve the whole run,
 * while local user, settings, cookies and the recorder of message dialogs are set up again before
 * each test. A test fills the fields, clicks a button, then checks which page is shown, which
 * messages were presented and what the server or the local user data now hold. Failures are
 * provoked by telling the server to answer a chosen function with status 500.
 */
#include <memory>

#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkCookieJar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVRegistryDAOAccessor.h"
#include "KVResendPasswordRequestDialog.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserService.h"
#include "KVUserSettingsService.h"
#include "texts/account-login.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
// Used for the server account, the local user and the communication service alike. The three must
// agree, or the change requests would not authenticate.
const QString OldPassword = QStringLiteral("Alt-Pass-1");
const QString RegistrationId = QStringLiteral("reg-anna");
// Values of functionType with which injectFault() selects the request that is to fail.
const int UpdatePasswordFunction = 8;
const int ResendPasswordFunction = 9;

// Searches all descendants, not just direct children, and yields null if no widget has both this
// type and this object name. Callers dereference the result at once, so names here must follow the
// dialog's object names.
template <typename Widget>
Widget* child(QWidget& dialog, const char* name)
{
    return dialog.findChild<Widget*>(QLatin1String(name));
}
}

// Qt Test runs the private slots in the order of their declaration, so moving one changes what
// state the server is in when it runs. A slot ending in _data supplies the rows for the slot of
// the same name. The helpers stand under plain private so that they are not run as tests.
class TestKVPasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void variantShowsItsTabAtItsSize_data();
    void variantShowsItsTabAtItsSize();
    void changeChecksInOrder_data();
    void changeChecksInOrder();
    void failedChangeReturnsToTheInput();
    // Last of the requests that authenticate: the server then holds the new password.
    void successfulChangeSetsTheNewPasswordEverywhere();
    void forgotRequestSendsTheGivenAddressAndFinishes();
    void failedForgotRequestClosesTheDialog();
    void screenshots();

private:
    void fillChange(KVResendPasswordRequestDialog& dialog, const QString& oldPassword, const QString& newPassword,
                    const QString& repetition);
    static int page(KVResendPasswordRequestDialog& dialog, const char* stack);
    void pressEscape(KVResendPasswordRequestDialog& dialog);

    KVLoopbackServerProcess m_server;
    // Set once by initTestCase(), which accepts only a positive id; init() hands it to the
    // communication service as text.
    qint64 m_annaId = 0;
    // Owned here and alive only from init() to cleanup(), so the count of presented messages
    // starts afresh for each test.
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
};

void TestKVPasswordDialog::initTestCase()
{
    KVTestAccount::installFixedMachine();
    // A failed check in initTestCase() makes Qt Test skip all the tests, so none runs without a
    // server and account.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    m_annaId = m_server.createAccount(Anna, OldPassword, RegistrationId);
    QVERIFY(m_annaId > 0);
}

void TestKVPasswordDialog::init()
{
    // The services used here are process-wide singletons, so whatever the previous test left in
    // them has to be replaced before the next dialog is built.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QSettings().clear();
    KVRegistryDAOAccessor::instance()->reloadSysId();
    // The access manager takes ownership of the new jar, and session cookies of an earlier test
    // are no longer sent.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    KVUserService::createUser(Anna, OldPassword);
    QVERIFY(KVDAOService::getDatabase()->setUserConfirmed(true));
    QString name = Anna;
    QString password = OldPassword;
    bool autologin = false;
    KVUserController::instance()->loginUser(name, password, autologin);
    KVUserSettingsService::setRegId(Anna, RegistrationId);
    KVCommunicationUserService::getInstance()->clear();
    KVCommunicationUserService::getInstance()->setAccountData(Anna, OldPassword);
    KVCommunicationUserService::getInstance()->setUserCloudID(QString::number(m_annaId));
    m_pPresenter = new KVScriptedDialogPresenter;
    // A static of the dialog class, so it holds for every dialog built from here on.
    KVResendPasswordRequestDialog::FinishDelay = 50;
}

void TestKVPasswordDialog::cleanup()
{
    delete m_pPresenter;
    // init() can return at its QVERIFY before it makes a new presenter. A cleanup after that
    // deletes null, which does nothing, instead of the old pointer a second time.
    m_pPresenter = nullptr;
}

void TestKVPasswordDialog::fillChange(KVResendPasswordRequestDialog& dialog, const QString& oldPassword,
                                      const QString& newPassword, const QString& repetition)
{
    child<QLineEdit>(dialog, "lineEditOldPass")->setText(oldPassword);
    child<QLineEdit>(dialog, "lineEditNewPass")->setText(newPassword);
    child<QLineEdit>(dialog, "lineEditNewPassRetype")->setText(repetition);
}

int TestKVPasswordDialog::page(KVResendPasswordRequestDialog& dialog, const char* stack)
{
    return child<QStackedWidget>(dialog, stack)->currentIndex();
}

// Sends the key to the dialog itself, whatever field has the focus. The tests use it to find out
// on which pages the dialog lets itself be closed.
void TestKVPasswordDialog::pressEscape(KVResendPasswordRequestDialog& dialog)
{
    QTest::keyClick(&dialog, Qt::Key_Escape);
}

void TestKVPasswordDialog::variantShowsItsTabAtItsSize_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("tab");
    QTest::newRow("forgot password") << false << QSize(480, 520) << "tabForgotPass";
    QTest::newRow("change password") << true << QSize(600, 580) << "tabChangePass";
}

void TestKVPasswordDialog::variantShowsItsTabAtItsSize()
{
    QFETCH(bool, change);
    QFETCH(QSize, size);
    QFETCH(QString, tab);
    // The constructor picks the variant: with an old password argument, even an empty one, it is
    // the change dialog, without it the forgot dialog.
    auto dialog = change ? std::make_unique<KVResendPasswordRequestDialog>(Anna, QStringLiteral("vorab"), nullptr)
                         : std::make_unique<KVResendPasswordRequestDialog>(Anna, nullptr);
    auto* tabs = child<QTabWidget>(*dialog, "tabWidget");
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->widget(0)->objectName(), tab);
    // Compared before show(), so the size must already be set by the constructor.
    QCOMPARE(dialog->size(), size);
    // Both stacks are looked up in both variants: only one tab is shown, but the widgets of the
    // other must remain descendants of the dialog.
    QCOMPARE(page(*dialog, "stackedWidget"), 0);
    QCOMPARE(page(*dialog, "stackedWidgetChangePassword"), 0);
    QVERIFY(!child<QLineEdit>(*dialog, "lineEditAffectedMail")->isEnabled());
    QCOMPARE(child<QLineEdit>(*dialog, "lineEditAffectedEmail1")->text(), Anna);
    QCOMPARE(child<QLineEdit>(*dialog, "lineEditOldPass")->text(), change ? QStringLiteral("vorab") : QString());
    dialog->show();
    pressEscape(*dialog);
    QVERIFY(!dialog->isVisible());
}

void TestKVPasswordDialog::changeChecksInOrder_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repetition");
    QTest::addColumn<qint64>("textId");
    QTest::addColumn<QStringList>("fieldsAfter");
    // All three entries are bad: the old password is wrong, the new one has 5 characters and the
    // repetition differs. Just the message for the first is expected, and only the old password
    // field is emptied.
    QTest::newRow("wrong old password hides the others")
        << "falsch" << "12345" << "abc" << qint64(KVTextId::PasswordOldWrong) << QStringList{"", "12345", "abc"};
    QTest::newRow("5 characters are too short")
        << OldPassword << "12345" << "12345" << qint64(KVTextId::PasswordRuleBroken)
        << QStringList{OldPassword, "12345", "12345"};
    // The server's credentials carry Latin-1 only.
    const QString omega = QStringLiteral("geheim\u03A9");
    // Has 7 characters, as many as the accepted "Neues-1", so it is the omega, U+03A9 and thus
    // above U+00FF, that breaks the rule and not the length.
    QTest::newRow("a character beyond Latin-1")
        << OldPassword << omega << omega << qint64(KVTextId::PasswordRuleBroken)
        << QStringList{OldPassword, omega, omega};
    // Old password and rule both pass here, so the comparison of the repetition is reached; only
    // the repetition is emptied.
    QTest::newRow("repetition differs in letter case")
        << OldPassword << "Neues-1" << "neues-1" << qint64(KVTextId::PasswordRepetitionDiffers)
        << QStringList{OldPassword, "Neues-1", ""};
}

void TestKVPasswordDialog::changeChecksInOrder()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, repetition);
    QFETCH(qint64, textId);
    QFETCH(QStringList, fieldsAfter);
    QVERIFY(m_server.clearRequests());
    KVResendPasswordRequestDialog dialog(Anna, QString(), nullptr);
    fillChange(dialog, oldPassword, newPassword, repetition);
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonBeginPasswordChange"), Qt::LeftButton);
    // No waiting: the checks run within the click, so the message has been presented when
    // mouseClick() returns.
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::PasswordChangeTitle));
    QCOMPARE(m_pPresenter->presented().first().text, KVLanguageText::ui(textId));
    QCOMPARE(page(dialog, "stackedWidgetChangePassword"), 0);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditOldPass")->text(), fieldsAfter.at(0));
    QCOMPARE(child<QLineEdit>(dialog, "lineEditNewPass")->text(), fieldsAfter.at(1));
    QCOMPARE(child<QLineEdit>(dialog, "lineEditNewPassRetype")->text(), fieldsAfter.at(2));
    // Gives a request sent by mistake time to reach the server; without the wait the empty list
    // would prove little.
    QTest::qWait(200);
    QVERIFY(m_server.requests().isEmpty());
}

void TestKVPasswordDialog::successfulChangeSetsTheNewPasswordEverywhere()
{
    // init() resets only the local side, so the password changed on the server here outlasts this
    // test.
    KVResendPasswordRequestDialog dialog(Anna, QString(), nullptr);
    dialog.show();
    fillChange(dialog, OldPassword, QStringLiteral("Neues-1"), QStringLiteral("Neues-1"));
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonBeginPasswordChange"), Qt::LeftButton);
    QCOMPARE(page(dialog, "stackedWidgetChangePassword"), 1);
    // While the request is running, on page 1, Escape must not close the dialog.
    pressEscape(dialog);
    QVERIFY(dialog.isVisible());
    QTRY_COMPARE(page(dialog, "stackedWidgetChangePassword"), 2);
    QVERIFY(!child<QPushButton>(dialog, "pushButtonCancel")->isVisible());
    // After success Escape is still refused; the logout button is what ends the dialog, with
    // Accepted.
    pressEscape(dialog);
    QVERIFY(dialog.isVisible());
    QCOMPARE(KVCommunicationUserService::getInstance()->getPassword(), QStringLiteral("Neues-1"));
    QVERIFY(KVUserController::instance()->getCurrentUser()->checkPasswordPlainText(QStringLiteral("Neues-1")));
    // Read back from the database, apart from the current user checked above, so that a change
    // made only in memory would be noticed.
    KVUser stored;
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, stored));
    QVERIFY(stored.checkPasswordPlainText(QStringLiteral("Neues-1")));
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonLogout"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(m_pPresenter->presented().isEmpty());
}

void TestKVPasswordDialog::failedChangeReturnsToTheInput()
{
    QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), UpdatePasswordFunction},
                                  {QStringLiteral("kind"), QStringLiteral("status")},
                                  {QStringLiteral("status"), 500}}));
    KVResendPasswordRequestDialog dialog(Anna, QString(), nullptr);
    dialog.show();
    fillChange(dialog, OldPassword, QStringLiteral("Neues-1"), QStringLiteral("Neues-1"));
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonBeginPasswordChange"), Qt::LeftButton);
    QTRY_COMPARE(m_pPresenter->presented().size(), 1);
    // Only the beginning is compared, cut to the length of the expected text, so the message may
    // go on with details of the failure.
    QCOMPARE(m_pPresenter->presented().first().text.left(KVLanguageText::ui(KVTextId::PasswordChangeFailed).size()),
             KVLanguageText::ui(KVTextId::PasswordChangeFailed));
    QCOMPARE(page(dialog, "stackedWidgetChangePassword"), 0);
    // Back on the input page the old password is kept, while both new entries have to be typed
    // again.
    QCOMPARE(child<QLineEdit>(dialog, "lineEditOldPass")->text(), OldPassword);
    QVERIFY(child<QLineEdit>(dialog, "lineEditNewPass")->text().isEmpty());
    QVERIFY(child<QLineEdit>(dialog, "lineEditNewPassRetype")->text().isEmpty());
    QVERIFY(KVUserController::instance()->getCurrentUser()->checkPasswordPlainText(OldPassword));
    // With the request over, Escape closes the dialog again.
    pressEscape(dialog);
    QVERIFY(!dialog.isVisible());
}

void TestKVPasswordDialog::forgotRequestSendsTheGivenAddressAndFinishes()
{
    KVResendPasswordRequestDialog dialog(Anna, nullptr);
    dialog.show();
    // Overwrites the address in the field; the check of the target below still expects the one
    // given to the constructor.
    child<QLineEdit>(dialog, "lineEditAffectedEmail1")->setText(QStringLiteral("other@example.org"));
    QVERIFY(m_server.clearRequests());
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonNext"), Qt::LeftButton);
    QCOMPARE(page(dialog, "stackedWidget"), 1);
    pressEscape(dialog);
    QVERIFY(dialog.isVisible());
    QTRY_COMPARE(page(dialog, "stackedWidget"), 2);
    QVERIFY(!child<QPushButton>(dialog, "pushButtonCancel")->isVisible());
    const QString target = m_server.requests().last().toObject().value(QStringLiteral("target")).toString();
    // Accepts the address percent-encoded, with %40 for the @, or in plain form.
    QVERIFY2(target.contains(QStringLiteral("username=anna%40example.org")) || target.contains(Anna), qPrintable(target));
    // Unlike after a successful change, Escape does close the dialog on this last page.
    pressEscape(dialog);
    QVERIFY(!dialog.isVisible());
}

void TestKVPasswordDialog::failedForgotRequestClosesTheDialog()
{
    QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), ResendPasswordFunction},
                                  {QStringLiteral("kind"), QStringLiteral("status")},
                                  {QStringLiteral("status"), 500}}));
    KVResendPasswordRequestDialog dialog(Anna, nullptr);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonNext"), Qt::LeftButton);
    QTRY_COMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::PasswordRequestFailedTitle));
    // Rejected is also the result of a dialog that has not finished yet, so the visibility check
    // that follows is what shows it was closed.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestKVPasswordDialog::screenshots()
{
    KVResendPasswordRequestDialog forgot(Anna, nullptr);
    forgot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&forgot));
    KVScreenshot::save(forgot, QStringLiteral("password-forgot"));
    KVResendPasswordRequestDialog change(Anna, QString(), nullptr);
    change.show();
    QVERIFY(QTest::qWaitForWindowExposed(&change));
    KVScreenshot::save(change, QStringLiteral("password-change"));
    // Scripted before the click, because the message is already presented while the click is
    // handled. The callback shows the message to take its picture.
    m_pPresenter->answer(QStringLiteral("yes"), [](QDialog& message) {
        message.show();
        KVScreenshot::save(message, QStringLiteral("password-rule-message"));
    });
    // The euro sign, U+20AC, lies beyond Latin-1, so this takes the same path as the omega row
    // above and raises the rule message.
    fillChange(change, OldPassword, QStringLiteral("geheim\u20AC"), QStringLiteral("geheim\u20AC"));
    QTest::mouseClick(child<QPushButton>(change, "pushButtonBeginPasswordChange"), Qt::LeftButton);
    QCOMPARE(m_pPresenter->presented().size(), 1);
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a source
// file rather than a header.
KV_TEST_MAIN(TestKVPasswordDialog)
#include "tst_kvpassworddialog.moc"
