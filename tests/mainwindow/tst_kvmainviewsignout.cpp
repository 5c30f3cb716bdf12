/*
 * Checks what the main window leaves behind when the user signs out or closes it. Before each test
 * init() builds a new database, a current user with autologin and a stored password, and a new
 * window; the test then calls slotSignoutUser() or sends a close event. The results are read from
 * process-wide objects such as the current user, the lesson selection, the settings and the cookie
 * jar. Because these outlive a test, init() sets the user up afresh and cleanup() resets the
 * selection and clears the user.
 */
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QTabWidget>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVLoopbackServerProcess.h"
#include "KVNewHomeview.h"
#include "KVServerUrlProvider.h"
#include "KVTestAccount.h"
#include "Ui_KVMainView.h"
#include "KVLanguageText.h"
#include "KVMainView.h"
#include "KVMyLessonsGuiState.h"
#include "KVNetworkSettingsService.h"
#include "KVRestfulCommunicationService.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVStatisticsView.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/mainwindow.h"

// kv-test: allow-warnings (the logout request goes to a server that is not there)

class TestKVMainViewSignOut : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signOutDropsCookiesAutologinAndSelection_data();
    void signOutDropsCookiesAutologinAndSelection();
    void signOutRunsInOrderAgainstTheServer();
    void closingStoresTheWindowSettings();
    void closingGoesOnWhenTheSettingsStoreFails();
    void signOutReturnsTheStatisticsPageToItsFirstTab();

private:
    // Gives the current user a category and makes it the selected one, so that a later check for
    // an empty state proves that something was removed.
    void selectCategoryWithSavedKeys();
    QUrl baseUrl() const;

    KVTestDatabase* m_pDatabase = nullptr;
    KVMainView* m_pWindow = nullptr;
};

void TestKVMainViewSignOut::init()
{
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    // The settings outlast a single test, so the user is added only if an earlier one has not done
    // it yet.
    if (!KVSettingsService::getUserNames().contains(QStringLiteral("anna@example.org")))
        KVSettingsService::addUser(QStringLiteral("anna@example.org"), QUuid::createUuid());
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->clear();
    user->setID(1);
    user->setName(QStringLiteral("anna@example.org"));
    // Autologin and password are filled in so that the sign-out has something to take away.
    KVSettingsService::setAutologin(true);
    KVSettingsService::setPasswordMd5(QStringLiteral("0123456789abcdef"));
    m_pWindow = new KVMainView(nullptr);
}

void TestKVMainViewSignOut::cleanup()
{
    // The window goes first, while the user and the database it works with are still there.
    delete m_pWindow;
    m_pWindow = nullptr;
    KVMyLessonsGuiState::getInstance()->reset();
    KVUserController::instance()->getCurrentUser()->clear();
    delete m_pDatabase;
    m_pDatabase = nullptr;
}

QUrl TestKVMainViewSignOut::baseUrl() const
{
    // Asks the service each time instead of keeping the address, because the test with the real
    // server process changes it.
    return QUrl(KVRestfulCommunicationService::instance()->getBaseUrl(), QUrl::TolerantMode);
}

void TestKVMainViewSignOut::selectCategoryWithSavedKeys()
{
    KVCategory* category = KVUserController::instance()->getCurrentUser()->createCategory(QStringLiteral("Sprachen"), 1);
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    // The 4 is the key that getSavedLesPK() gives back, which the order test looks for as "saved
    // lesson 4".
    state->setCurrentState(category->getID(), 4, 5);
    state->setCurrentCategory(category);
}

void TestKVMainViewSignOut::signOutDropsCookiesAutologinAndSelection_data()
{
    QTest::addColumn<bool>("settingsStoreFails");
    QTest::newRow("settings stored") << false;
    // A user without profile makes the settings store throw.
    QTest::newRow("settings store fails") << true;
}

void TestKVMainViewSignOut::signOutDropsCookiesAutologinAndSelection()
{
    QFETCH(bool, settingsStoreFails);
    // The name is changed only after init() has built the window, so the failure comes from
    // storing the settings during the sign-out.
    if (settingsStoreFails)
        KVUserController::instance()->getCurrentUser()->setName(QStringLiteral("nobody@example.org"));
    KVScriptedDialogPresenter presenter;
    QNetworkCookieJar* jar = KVNetworkSettingsService::instance()->getAccessManager().cookieJar();
    QNetworkCookie session("session", "secret");
    // Domain and path have to fit the base address, or the jar would not return the cookie for it.
    // The check after insertCookie() guards this: with no cookie there, the later check for none
    // would pass by itself.
    session.setDomain(baseUrl().host());
    session.setPath(QStringLiteral("/"));
    jar->insertCookie(session);
    QVERIFY(!jar->cookiesForUrl(baseUrl()).isEmpty());
    selectCategoryWithSavedKeys();
    QSignalSpy signedOut(m_pWindow, SIGNAL(signalUserSignedOut()));

    m_pWindow->slotSignoutUser();

    // From here to the selection both rows expect the same: a failing settings store must not keep
    // the sign-out from clearing anything or from sending its signal once.
    QVERIFY(jar->cookiesForUrl(baseUrl()).isEmpty());
    QCOMPARE(signedOut.count(), 1);
    QCOMPARE(KVSettingsService::getAutologin(), false);
    QVERIFY(KVSettingsService::getPasswordMd5().isEmpty());
    QVERIFY(KVUserController::instance()->getCurrentUser()->getCategorys().isEmpty());
    QVERIFY(KVMyLessonsGuiState::getInstance()->isCurrentCategoryNull());
    // The failure costs the user exactly one message, and a sign-out that goes well shows none.
    QCOMPARE(presenter.presented().size(), settingsStoreFails ? 1 : 0);
    if (settingsStoreFails)
        QCOMPARE(presenter.presented().first().text, KVLanguageText::ui(KVTextId::MainSignOutSettingsFailed));
    else
        QVERIFY(!KVUserSettingsService::getWindowGeometry(QStringLiteral("anna@example.org")).isEmpty());
}

// What the window has done when it tells the login window that the user left.
void TestKVMainViewSignOut::signOutRunsInOrderAgainstTheServer()
{
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    // The address provider is shared by the whole process, so the old address is kept and put back
    // at the end.
    const QString previousBaseUrl = KVRestfulCommunicationService::instance()->getBaseUrl();
    KVServerUrlProvider::instance()->setBaseUrl(server.baseUrl());
    const qint64 id = server.createAccount(QStringLiteral("anna@example.org"), QStringLiteral("geheim"),
                                           QStringLiteral("registration-anna"));
    KVTestAccount::signIn(QStringLiteral("anna@example.org"), QStringLiteral("geheim"),
                          QStringLiteral("registration-anna"), QString::number(id));
    QNetworkCookie session("KVSSO", "session");
    session.setDomain(QStringLiteral("127.0.0.1"));
    session.setPath(QStringLiteral("/"));
    KVNetworkSettingsService::instance()->getAccessManager().cookieJar()->insertCookie(session);
    KVNewHomeview* home = m_pWindow->form()->homeView;
    // Both timers are running before the sign-out, so "timers 0 0" can only mean that it stopped
    // them.
    home->startTimerValidateUser();
    home->newsTimer()->start();
    selectCategoryWithSavedKeys();
    QStringList atSignal;
    // Runs inside slotSignoutUser() at the moment the signal is sent, so the texts record what was
    // already done by then and not the state at the end. arg() writes a bool as 0 or 1.
    connect(m_pWindow, &KVMainView::signalUserSignedOut, this, [&] {
        QNetworkCookieJar* jar = KVNetworkSettingsService::instance()->getAccessManager().cookieJar();
        atSignal << QStringLiteral("cookies %1").arg(jar->cookiesForUrl(QUrl(server.baseUrl())).size())
                 << QStringLiteral("autologin %1").arg(KVSettingsService::getAutologin())
                 << QStringLiteral("password %1").arg(KVSettingsService::getPasswordMd5())
                 << QStringLiteral("timers %1 %2").arg(home->newsTimer()->isActive()).arg(
                        home->validationTimer()->isActive())
                 << QStringLiteral("saved lesson %1").arg(KVMyLessonsGuiState::getInstance()->getSavedLesPK());
    });
    m_pWindow->slotSignoutUser();
    // Five texts are added per signal, so this also proves that it came once. The saved lesson is
    // still 4 here and -1 in the next check: the selection is reset only after the signal.
    QCOMPARE(atSignal, (QStringList{"cookies 0", "autologin 0", "password ", "timers 0 0", "saved lesson 4"}));
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getSavedLesPK(), -1);
    // The logout request leaves after the slot has returned, so the server's list is polled for up
    // to 10 seconds until its last entry is the logout.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QJsonArray requests = server.requests();
            return !requests.isEmpty()
                   && requests.last().toObject().value(QStringLiteral("target")).toString().startsWith(
                       QStringLiteral("/logout"));
        },
        10000));
    // Waits until the service has no request object left, so the address is not changed back while
    // the logout is still under way.
    QTRY_COMPARE(KVRestfulCommunicationService::instance()->getSizeOfAccessoren(), 0);
    KVServerUrlProvider::instance()->setBaseUrl(previousBaseUrl);
}

void TestKVMainViewSignOut::closingStoresTheWindowSettings()
{
    // Geometry and state are emptied first, so whatever is found after closing was stored by this
    // closing.
    KVUserSettingsService::setUserWindowOptions(QStringLiteral("anna@example.org"), QByteArray(), QByteArray());
    selectCategoryWithSavedKeys();
    QCloseEvent event;
    // sendEvent() returns only after the window has handled the event, so the results can be
    // checked at once. An accepted event means that the window agreed to close.
    QCoreApplication::sendEvent(m_pWindow, &event);
    QVERIFY(event.isAccepted());
    QVERIFY(!KVUserSettingsService::getWindowGeometry(QStringLiteral("anna@example.org")).isEmpty());
    QVERIFY(!KVUserSettingsService::getWindowState(QStringLiteral("anna@example.org")).isEmpty());
    QVERIFY(KVUserController::instance()->getCurrentUser()->getCategorys().isEmpty());
}

void TestKVMainViewSignOut::closingGoesOnWhenTheSettingsStoreFails()
{
    // This user has no profile, so storing the settings fails. The window must still accept the
    // event and empty the user's categories.
    KVUserController::instance()->getCurrentUser()->setName(QStringLiteral("nobody@example.org"));
    selectCategoryWithSavedKeys();
    QCloseEvent event;
    QCoreApplication::sendEvent(m_pWindow, &event);
    QVERIFY(event.isAccepted());
    QVERIFY(KVUserController::instance()->getCurrentUser()->getCategorys().isEmpty());
}

// The next user starts on the overview, and leaving computes nothing.
void TestKVMainViewSignOut::signOutReturnsTheStatisticsPageToItsFirstTab()
{
    KVCategory* category = KVUserController::instance()->getCurrentUser()->createCategory(QStringLiteral("Sprachen"), 1);
    QVERIFY(KVTestDatabase::facade()->storeCategory(category, 1));
    KVScriptedDialogPresenter presenter;
    m_pWindow->slotStatisticsView();
    KVStatisticsView* page = m_pWindow->form()->statisticsView;
    auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(2);
    // The spy is created after the switch to tab 2, so a computation caused by that switch is not
    // counted; only one caused by the sign-out going back to tab 0 would be.
    QSignalSpy computed(page, &KVStatisticsView::signalTabComputed);

    m_pWindow->slotSignoutUser();

    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(computed.count(), 0);
}

KV_TEST_MAIN(TestKVMainViewSignOut)
#include "tst_kvmainviewsignout.moc"
