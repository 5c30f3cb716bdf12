/*
 * Tests the login window by the object names of its widgets: the form's properties, the edition
 * with single sign-on, the switch to the registration form, the stored users and language, and the
 * tray menu. The tests share the application's stored settings, so init() empties them first, and
 * a test that needs users or a language stores them itself. The order of storing, constructing and
 * showing matters, because the window reads the users again when it is shown.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "KVAboutDialog.h"
#include "KVLanguageText.h"
#include "KVLoginMainView.h"
#include "KVRegisterForm.h"
#include "KVScreenshot.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "texts/account-login.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString Bert = QStringLiteral("bert@example.org");

// Gives null if no child has both this name and this type. Most callers use the result at once, so
// the names here must follow the form.
template <typename Widget>
Widget* child(QWidget& window, const char* name)
{
    return window.findChild<Widget*>(QLatin1String(name));
}

QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << action->text();
    return texts;
}
}

class TestKVLoginMainView : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void formContract();
    void picturesOfTheWindow();
    void registrationFormComesAndGoes();
    void singleSignOnEditionShowsOnlyItsControls();
    void buildAndVersionLines();
    void disableInputComponentsLeavesButtonAndLanguageBox_data();
    void disableInputComponentsLeavesButtonAndLanguageBox();
    void keysDoNothing_data();
    void keysDoNothing();
    void showReadsTheUsersAndSelectsTheLastOne();
    void selectingAUserUnticksTheBoxes();
    void unknownLanguageNameStoresAnEmptyCode();
    void trayMenu_data();
    void trayMenu();
    void screenshot();
};

// QTest runs this before each test function and each data row, so no users or language remain from
// the one before.
void TestKVLoginMainView::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

void TestKVLoginMainView::formContract()
{
    KVLoginMainView window;
    QWidget* root = window.centralWidget();
    QCOMPARE(root->objectName(), QStringLiteral("widgetCentral"));
    auto* login = child<QPushButton>(window, "pushButtonLogin");
    QVERIFY(login->isDefault());
    // Return must have a single target, so no other button may be a default button.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button != login)
            QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
    }
    QCOMPARE(child<QLineEdit>(window, "lineEditPassword")->echoMode(), QLineEdit::Password);
    auto* busy = child<QProgressBar>(window, "progressBarInfiniteProgress");
    // Minimum and maximum both 0 turn a QProgressBar into a busy indicator without a percentage.
    QCOMPARE(busy->minimum(), 0);
    QCOMPARE(busy->maximum(), 0);
    QVERIFY(!busy->isTextVisible());
    QVERIFY(child<QComboBox>(window, "comboBoxUserName")->isEditable());
    auto* language = child<QComboBox>(window, "comboBoxUILanguage");
    QVERIFY(!language->isEditable());
    QCOMPARE(language->maxVisibleItems(), 5);
    // The settings were just cleared, so this is the language shown when none is stored.
    QCOMPARE(language->currentText(), QStringLiteral("Deutsch"));
    auto* close = child<QPushButton>(window, "close");
    // Equal minimum and maximum sizes keep a layout from stretching the button.
    QCOMPARE(close->minimumSize(), QSize(20, 20));
    QCOMPARE(close->maximumSize(), QSize(20, 20));
    QCOMPARE(close->iconSize(), QSize(16, 16));
    QCOMPARE(window.size(), QSize(590, 460));
}

void TestKVLoginMainView::picturesOfTheWindow()
{
    KVLoginMainView window;
    QVERIFY(!window.windowIcon().isNull());
    const QIcon gear = child<QPushButton>(window, "pushButtonProxyConfig")->icon();
    // A list with exactly this size shows that the picture was loaded and that no second size was
    // added.
    QCOMPARE(gear.availableSizes(), QList<QSize>{QSize(50, 50)});
    const QPixmap logo = child<QLabel>(window, "labelIcon")->pixmap(Qt::ReturnByValue);
    QCOMPARE(logo.size(), QSize(181, 116));
    QVERIFY(!logo.toImage().isNull());
}

// The registration form is made when the legal documents first arrive.
void TestKVLoginMainView::registrationFormComesAndGoes()
{
    KVLoginMainView window;
    window.show();
    // Searches the application's top-level widgets, because the form is a window of its own.
    // Hidden forms are found as well.
    const auto forms = [] {
        QList<KVRegisterForm*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<KVRegisterForm*>(widget))
                found << form;
        }
        return found;
    };
    QVERIFY(forms().isEmpty());
    // The second round shows that loading the documents again doesn't leave a second form behind.
    for (int round = 0; round < 2; ++round) {
        // Calls the slot by name, which works whatever its access; the result is false if no such
        // slot exists.
        QVERIFY(QMetaObject::invokeMethod(&window, "slotLegalDocumentsLoaded"));
        QCOMPARE(forms().size(), 1);
        KVRegisterForm* form = forms().first();
        QVERIFY(form->isVisible());
        QVERIFY(!window.isVisible());
        // Cancelling has to bring the login window back; the next round then starts from the same
        // state as the first.
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QVERIFY(window.isVisible());
    }
}

void TestKVLoginMainView::singleSignOnEditionShowsOnlyItsControls()
{
    KVLoginMainView window;
    window.show();
    // isVisible() is false for any child of a hidden window, so the window is shown first;
    // otherwise this list would pass without proving anything.
    for (const char* hidden : {"labelServerURL", "startAtSystemBootCheck", "labelUserName", "comboBoxUserName",
                               "labelPassWord", "lineEditPassword", "labelIForgotMyPassword", "pushButtonNewUser",
                               "pushButtonLogin", "progressBarInfiniteProgress"})
        QVERIFY2(!child<QWidget>(window, hidden)->isVisible(), hidden);
    for (const char* shown : {"labelIcon", "pushButtonSSOLogin", "autologinCheck", "comboBoxUILanguage",
                              "pushButtonProxyConfig", "labelVersionNumberProgram", "labelVersionNumber", "close"})
        QVERIFY2(child<QWidget>(window, shown)->isVisible(), shown);
    // The language box can be seen but not used in this edition.
    QVERIFY(!child<QComboBox>(window, "comboBoxUILanguage")->isEnabled());
    QCOMPARE(child<QPushButton>(window, "pushButtonSSOLogin")->text(), KVLanguageText::ui(KVTextId::LoginButton));
    QCOMPARE(window.windowTitle(),
             QStringLiteral("Oskerra-Raduzereri - ") + KVLanguageText::ui(KVTextId::LoginWindowTitle));
}

void TestKVLoginMainView::buildAndVersionLines()
{
    KVLoginMainView window;
    KVSystemInformation* information = KVSystemInformation::instance();
    // The expected line is label, colon, internal number, space and build text, put together from
    // the same sources the program offers.
    QCOMPARE(child<QLabel>(window, "labelVersionNumber")->text(),
             KVLanguageText::ui(KVTextId::LoginBuildLabel) + QStringLiteral(": ")
                 + QString::number(information->getInternalVersionNumber()) + QStringLiteral(" ")
                 + KVAboutDialog::buildText());
    QCOMPARE(child<QLabel>(window, "labelVersionNumberProgram")->text(),
             KVLanguageText::ui(KVTextId::LoginVersionLabel) + QStringLiteral(": ")
                 + information->getProgramVersionString());
}

void TestKVLoginMainView::disableInputComponentsLeavesButtonAndLanguageBox_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("showProgress");
    // The two rows go opposite ways in both arguments, so a call that did nothing would fail at
    // least one of them.
    QTest::newRow("disabled, busy") << true << true;
    QTest::newRow("enabled, idle") << false << false;
}

void TestKVLoginMainView::disableInputComponentsLeavesButtonAndLanguageBox()
{
    QFETCH(bool, disabled);
    QFETCH(bool, showProgress);
    KVLoginMainView window;
    window.show();
    window.disableInputComponents(disabled, showProgress);
    QCOMPARE(child<QProgressBar>(window, "progressBarInfiniteProgress")->isVisible(), showProgress);
    // Several of these are hidden in this edition, but isEnabled() can be read on hidden widgets
    // too.
    for (const char* input : {"close", "comboBoxUserName", "lineEditPassword", "pushButtonLogin", "pushButtonNewUser",
                              "pushButtonProxyConfig", "autologinCheck", "startAtSystemBootCheck",
                              "labelIForgotMyPassword"})
        QVERIFY2(child<QWidget>(window, input)->isEnabled() == !disabled, input);
    // These two checks are the same in both rows: the sign-on button stays enabled and the
    // language box stays disabled, whatever is passed.
    QVERIFY(child<QPushButton>(window, "pushButtonSSOLogin")->isEnabled());
    QVERIFY(!child<QComboBox>(window, "comboBoxUILanguage")->isEnabled());
}

void TestKVLoginMainView::keysDoNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("escape") << int(Qt::Key_Escape);
    // Qt::Key_Enter is the key on the keypad; the main Return key is Qt::Key_Return and isn't
    // tested here.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
}

void TestKVLoginMainView::keysDoNothing()
{
    QFETCH(int, key);
    KVLoginMainView window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A spy counts from its creation, so it has to be there before the key is pressed.
    QSignalSpy signedIn(&window, SIGNAL(signalUserSignedIn()));
    QTest::keyClick(&window, Qt::Key(key));
    QVERIFY(window.isVisible());
    QCOMPARE(signedIn.count(), 0);
}

void TestKVLoginMainView::showReadsTheUsersAndSelectsTheLastOne()
{
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVSettingsService::setLastUser(Anna);
    KVSettingsService::setAutologin(true);
    KVLoginMainView window;
    // Bert is stored after the window was built, so he can only appear if showing it reads the
    // users again. A list read just once would hold one user, Anna.
    KVSettingsService::addUser(Bert, QUuid::createUuid());
    KVSettingsService::setLastUser(Bert);
    window.show();
    auto* users = child<QComboBox>(window, "comboBoxUserName");
    QCOMPARE(users->count(), 2);
    QCOMPARE(users->currentText(), Bert);
    QVERIFY(child<QCheckBox>(window, "autologinCheck")->isChecked());
}

void TestKVLoginMainView::selectingAUserUnticksTheBoxes()
{
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVSettingsService::addUser(Bert, QUuid::createUuid());
    KVSettingsService::setLastUser(Anna);
    // Autologin is stored as on, so that the unticked box below is not simply the stored value.
    KVSettingsService::setAutologin(true);
    KVLoginMainView window;
    child<QLineEdit>(window, "lineEditPassword")->setText(QStringLiteral("secret"));
    auto* users = child<QComboBox>(window, "comboBoxUserName");
    // Picks whichever user isn't selected now. Setting the current index again would emit no
    // change signal, and nothing would be cleared.
    users->setCurrentIndex(users->findText(users->currentText() == Anna ? Bert : Anna));
    QVERIFY(!child<QCheckBox>(window, "autologinCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(window, "startAtSystemBootCheck")->isChecked());
    QVERIFY(child<QLineEdit>(window, "lineEditPassword")->text().isEmpty());
}

void TestKVLoginMainView::unknownLanguageNameStoresAnEmptyCode()
{
    KVLoginMainView window;
    window.retranslateUi(QStringLiteral("Klingonisch"));
    QSettings settings;
    // A missing key reads as an empty string too, so this accepts either an empty code or none.
    QCOMPARE(settings.value(KVSettingsService::TagProgramLanguage).toString(), QString());
    window.retranslateUi(QStringLiteral("English"));
    // The object created earlier sees the new value, because QSettings objects for the same store
    // share their data within a process.
    QCOMPARE(settings.value(KVSettingsService::TagProgramLanguage).toString(), QStringLiteral("EN"));
}

void TestKVLoginMainView::trayMenu_data()
{
    QTest::addColumn<bool>("loginVisible");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("signalOfSecondEntry");
    // An empty signal name marks the row whose second entry acts on the login window itself. The
    // first two entries change places between the rows, so the second is Minimize here and
    // Maximize in the other.
    QTest::newRow("login window visible") << true << QStringList{"Maximize", "Minimize", "Restore", "Quit"}
                                          << QByteArray();
    QTest::newRow("main window in use") << false << QStringList{"Minimize", "Maximize", "Restore", "Quit"}
                                        << QByteArray(SIGNAL(signalMaximize()));
}

void TestKVLoginMainView::trayMenu()
{
    QFETCH(bool, loginVisible);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, signalOfSecondEntry);
    KVLoginMainView window;
    if (loginVisible)
        window.show();
    // Without a tray in this session the menu is built all the same.
    window.slotIconActivated(QSystemTrayIcon::Context);
    // The context click leaves no menu as a direct child of the window, the trigger click leaves
    // one. Searching direct children keeps the menus of nested widgets out of the count.
    QCOMPARE(window.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    window.slotIconActivated(QSystemTrayIcon::Trigger);
    const QList<QMenu*> menus = window.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(menus.size(), 1);
    QCOMPARE(actionTexts(*menus.first()), entries);
    if (signalOfSecondEntry.isEmpty()) {
        menus.first()->actions().at(1)->trigger();
        // windowState() is a set of flags, so the minimized bit is tested rather than the whole
        // value.
        QVERIFY(window.windowState() & Qt::WindowMinimized);
        return;
    }
    // The column holds the text made by SIGNAL(), the form QSignalSpy expects; a bare method name
    // would not connect.
    QSignalSpy spy(&window, signalOfSecondEntry.constData());
    menus.first()->actions().at(1)->trigger();
    QCOMPARE(spy.count(), 1);
}

void TestKVLoginMainView::screenshot()
{
    KVLoginMainView window;
    window.show();
    // The picture is taken once the window is exposed, so that it has been painted; the test
    // itself compares nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    KVScreenshot::save(window, QStringLiteral("login-window"));
}

KV_TEST_MAIN(TestKVLoginMainView)
#include "tst_kvloginmainview.moc"
