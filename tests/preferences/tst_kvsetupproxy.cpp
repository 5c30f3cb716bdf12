/*
 * Checks the proxy dialog against the settings it reads and writes. init() puts the store back to
 * "no proxy" before each test and data row; a test then prepares a stored state through the
 * network settings service, builds the dialog, operates its widgets and compares either the
 * widgets or what storedProxy() reads back. The order matters: the dialog takes over the stored
 * values when it is constructed, so the store has to be prepared first. The last tests cover the
 * texts, the way in from the login window and a screenshot.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "KVLanguageText.h"
#include "KVLoginMainView.h"
#include "KVNetworkSettingsService.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSetUpProxy.h"
#include "KVTestMain.h"
#include "texts/account-login.h"
#include "texts/account-signin.h"

namespace {
// What the service gives back on loading, gathered for comparison. The type is a plain int so that
// it can be compared with the numbers in the data rows.
struct StoredProxy
{
    int type = 0;
    QString host;
    int port = 0;
    bool authentication = false;
    QString user;
    QString password;
};

// Reads through the service and not from the dialog, so a test sees what was really stored. The
// service fills the fields by reference; the enum needs a local variable of its own and is
// converted afterwards.
StoredProxy storedProxy()
{
    StoredProxy stored;
    auto type = KVNetworkSettingsService::NoProxy;
    KVNetworkSettingsService::instance()->loadProxyConfigFromSettings(type, stored.host, stored.port,
                                                                      stored.authentication, stored.user,
                                                                      stored.password);
    stored.type = type;
    return stored;
}

// Finds a child by type and object name. If either does not match, the result is null, and the
// tests use it without a check, so a renamed widget ends in a crash and not in a failed
// comparison. With QWidget as the type the name alone decides.
template <typename Widget>
Widget* child(QWidget& dialog, const char* name)
{
    return dialog.findChild<Widget*>(QLatin1String(name));
}
}

class TestKVSetUpProxy : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void opensWithTheStoredChoice_data();
    void opensWithTheStoredChoice();
    void confirmStoresTheChoice_data();
    void confirmStoresTheChoice();
    void cancelLeavesTheStoreUntouched();
    void onePageAndItsTexts();
    void loginWindowOpensItAndKeepsItsTexts();
    void screenshot();
};

void TestKVSetUpProxy::init()
{
    QSettings().clear();
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(KVNetworkSettingsService::NoProxy);
}

// The type -1 stands for an empty store and 7 for a number outside the known choices; both must
// open as "no proxy". In the manual rows host, port and user are stored first and then expected in
// the fields, while in the others they are only the expected values, such as an empty host and
// port 8080.
void TestKVSetUpProxy::opensWithTheStoredChoice_data()
{
    QTest::addColumn<int>("storedType");
    QTest::addColumn<bool>("authentication");
    QTest::addColumn<QString>("checkedButton");
    QTest::addColumn<bool>("manualEnabled");
    QTest::addColumn<bool>("authenticationEnabled");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::newRow("nothing stored") << -1 << false << "radioButtonNoProxy" << false << false << "" << 8080 << "";
    QTest::newRow("system proxy") << 1 << false << "radioButtonSysProxy" << false << false << "" << 8080 << "";
    QTest::newRow("manual with authentication")
        << 2 << true << "radioButtonUserProxy" << true << true << "proxy.example.org" << 3128 << "anna";
    QTest::newRow("manual without authentication")
        << 2 << false << "radioButtonUserProxy" << true << false << "proxy.example.org" << 3128 << "";
    QTest::newRow("type out of range") << 7 << false << "radioButtonNoProxy" << false << false << "" << 8080 << "";
}

void TestKVSetUpProxy::opensWithTheStoredChoice()
{
    QFETCH(int, storedType);
    QFETCH(bool, authentication);
    QFETCH(QString, checkedButton);
    QFETCH(bool, manualEnabled);
    QFETCH(bool, authenticationEnabled);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    KVNetworkSettingsService* settings = KVNetworkSettingsService::instance();
    // The type 7 is written straight to the settings under the service's key, past the function
    // that saves a proper choice. For -1 the settings are cleared once more, because init() has
    // saved "no proxy" there.
    if (storedType == 2)
        settings->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, host, port, authentication, user,
                                            authentication ? QStringLiteral("geheim") : QString());
    else if (storedType == 7)
        QSettings().setValue(KVNetworkSettingsService::TagProxyType, 7);
    else if (storedType >= 0)
        settings->saveProxyConfigToSettings(KVNetworkSettingsService::ProxyType(storedType));
    else
        QSettings().clear();
    KVSetUpProxy dialog(nullptr);
    // qPrintable() points into a temporary that lives until the end of the statement, which is
    // long enough for the lookup.
    QVERIFY(child<QRadioButton>(dialog, qPrintable(checkedButton))->isChecked());
    QCOMPARE(child<QWidget>(dialog, "widgetManualProxySettings")->isEnabled(), manualEnabled);
    // isEnabledTo() also counts disabled parents between the widget and the dialog, so it tells
    // whether the fields can really be used.
    QCOMPARE(child<QWidget>(dialog, "widgetProxyAuthSettings")->isEnabledTo(&dialog), authenticationEnabled);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditHttpProxy")->text(), host);
    QCOMPARE(child<QSpinBox>(dialog, "spinBoxProxyPort")->value(), port);
    QCOMPARE(child<QCheckBox>(dialog, "checkBoxAuthRequired")->isChecked(), authentication);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditUser")->text(), user);
    auto* password = child<QLineEdit>(dialog, "lineEditPass");
    QCOMPARE(password->text(), authentication ? QStringLiteral("geheim") : QString());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

// Each row is entered with the same host, port, user and password; only the choice and the tick
// vary. The last columns hold what may remain in the store after OK.
void TestKVSetUpProxy::confirmStoresTheChoice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("authentication");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("system proxy removes the manual one") << "radioButtonSysProxy" << false << 1 << "" << "" << "";
    QTest::newRow("manual without authentication drops the user")
        << "radioButtonUserProxy" << false << 2 << "proxy.example.org" << "" << "";
    QTest::newRow("manual with authentication") << "radioButtonUserProxy" << true << 2 << "proxy.example.org"
                                                << "bert" << "neu";
    QTest::newRow("authentication ticked without a manual proxy") << "radioButtonNoProxy" << true << 0 << ""
                                                                  << "" << "";
}

void TestKVSetUpProxy::confirmStoresTheChoice()
{
    QFETCH(QString, choice);
    QFETCH(bool, authentication);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // Starts from a complete manual proxy whose values all differ from those entered below.
    // Anything left over from it, such as port 81 or the user "anna", would fail a comparison.
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(
        KVNetworkSettingsService::ManualProxy, QStringLiteral("old.example.org"), 81, true, QStringLiteral("anna"),
        QStringLiteral("alt"));
    KVSetUpProxy dialog(nullptr);
    child<QRadioButton>(dialog, qPrintable(choice))->setChecked(true);
    // Filled in for every choice, even where the fields are disabled, since setText() and
    // setValue() work there too. This shows that OK drops entries which do not belong to the
    // choice.
    child<QLineEdit>(dialog, "lineEditHttpProxy")->setText(QStringLiteral("proxy.example.org"));
    child<QSpinBox>(dialog, "spinBoxProxyPort")->setValue(3128);
    child<QLineEdit>(dialog, "lineEditUser")->setText(QStringLiteral("bert"));
    child<QLineEdit>(dialog, "lineEditPass")->setText(QStringLiteral("neu"));
    child<QCheckBox>(dialog, "checkBoxAuthRequired")->setChecked(authentication);
    // The tick alone is not enough: without a manual proxy the user field stays disabled.
    if (choice == QLatin1String("radioButtonNoProxy"))
        QVERIFY(!child<QLineEdit>(dialog, "lineEditUser")->isEnabledTo(&dialog));
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const StoredProxy stored = storedProxy();
    QCOMPARE(stored.type, type);
    QCOMPARE(stored.host, host);
    // The entered 3128 is kept only for the manual type; the others read back the default port.
    QCOMPARE(stored.port, type == 2 ? 3128 : KVNetworkSettingsService::DefaultProxyPort);
    // The expectation follows the user column and not the tick. In the last row the box is ticked
    // but no user may be stored, so authentication must read back as false.
    QCOMPARE(stored.authentication, !user.isEmpty());
    QCOMPARE(stored.user, user);
    QCOMPARE(stored.password, password);
    QVERIFY(!QSettings().allKeys().join(' ').contains(QStringLiteral("neu")));
}

// The stored system proxy, type 1, differs from both the default and the choice made in the
// dialog, so neither a reset nor an unwanted save would go unnoticed.
void TestKVSetUpProxy::cancelLeavesTheStoreUntouched()
{
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(KVNetworkSettingsService::SystemProxy);
    KVSetUpProxy dialog(nullptr);
    child<QRadioButton>(dialog, "radioButtonUserProxy")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonCancel"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(storedProxy().type, 1);
}

void TestKVSetUpProxy::onePageAndItsTexts()
{
    KVSetUpProxy dialog(nullptr);
    auto* tabs = child<QTabWidget>(dialog, "tabWidget");
    QCOMPARE(tabs->count(), 1);
    const QString title = KVLanguageText::ui(KVTextId::ProxyTitle);
    QCOMPARE(tabs->tabText(0), QStringLiteral("   ") + title + QStringLiteral("   "));
    // Translating again must set the texts anew without adding a second page, hence the repeated
    // count.
    dialog.retranslateUi();
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(dialog.windowTitle(), title);
    auto* port = child<QSpinBox>(dialog, "spinBoxProxyPort");
    // The label is part of the spin box itself, as a prefix with a space before the number.
    QCOMPARE(port->prefix(), KVLanguageText::ui(KVTextId::ProxyPortLabel) + QLatin1Char(' '));
    QCOMPARE(port->minimum(), 1);
    QCOMPARE(port->maximum(), 65535);
    QVERIFY(child<QPushButton>(dialog, "pushButtonOK")->isDefault());
    QCOMPARE(child<QPushButton>(dialog, "pushButtonOK")->text(), KVLanguageText::ui(KVTextId::SignInMessageButton));
    QCOMPARE(child<QPushButton>(dialog, "pushButtonCancel")->text(), KVLanguageText::ui(KVTextId::ProxyCancel));
    QCOMPARE(dialog.size(), QSize(515, 425));
}

void TestKVSetUpProxy::loginWindowOpensItAndKeepsItsTexts()
{
    // Created before the click, so that the dialog opened by the window is recorded here and the
    // test can go on without anyone closing it.
    KVScriptedDialogPresenter presenter;
    KVLoginMainView window;
    const QString title = window.windowTitle();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("pushButtonProxyConfig")), Qt::LeftButton);
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().className, QStringLiteral("KVSetUpProxy"));
    QCOMPARE(window.windowTitle(), title);
    // The window must not keep the dialog as a child once it is done, or each click would add
    // another one.
    QVERIFY(window.findChildren<KVSetUpProxy*>().isEmpty());
}

void TestKVSetUpProxy::screenshot()
{
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(
        KVNetworkSettingsService::ManualProxy, QStringLiteral("proxy.example.org"), 3128, true, QStringLiteral("anna"),
        QStringLiteral("geheim"));
    KVSetUpProxy dialog(nullptr);
    // Shown with show() and not exec(), which would block the test. The image is taken only once
    // the window is exposed.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    KVScreenshot::save(dialog, QStringLiteral("proxy-dialog"));
}

KV_TEST_MAIN(TestKVSetUpProxy)
#include "tst_kvsetupproxy.moc"
