// The offscreen platform warns when a window state changes.
// kv-test: allow-warnings
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QNetworkCookieJar>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>

#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLoginMainView.h"
#include "KVLoopbackServerProcess.h"
#include "KVMainView.h"
#include "KVNetworkSettingsService.h"
#include "KVPortalSession.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVStartup.h"
#include "KVSyncDialog.h"
#include "KVSyncService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVUserController.h"
#include "texts/account-login.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("Anna-Pass-1");
}

// The expected window state travels through a data column, which needs a registered meta type.
Q_DECLARE_METATYPE(Qt::WindowStates)

// The tray menu of the login window reaches the real main window through the
// login window's signals, as start-up wires the two windows: the user signs
// in through the portal, then works the tray menu while the main window is up.
class TestKVTrayChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs these in the order of declaration, and they depend on it: the first signs in,
    // the rows of the second need the main window up, and the last signs out again.
    void signInShowsTheMainWindowInsteadOfTheLoginWindow();
    void trayEntryChangesTheMainWindow_data();
    void trayEntryChangesTheMainWindow();
    void afterSignOutTheTrayMenuServesTheLoginWindow();

private:
    QAction* trayEntry(qint64 textId);

    KVLoopbackServerProcess m_server;
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
    KVLoginMainView* m_pLoginWindow = nullptr;
    KVMainView* m_pMainWindow = nullptr;
};

void TestKVTrayChain::initTestCase()
{
    // Registered under its name so that signals can carry it through queued connections.
    qRegisterMetaType<KVErrorObj>("KVErrorObj");
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // Set before either window is built, so that their requests go to the loopback server.
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    QVERIFY(m_server.createAccount(Anna, AnnaPassword, QStringLiteral("reg-anna")) > 0);
    QVERIFY(m_server.confirmLegalDocuments(Anna));
    // Settings and profiles of earlier runs are removed so that the coming sign-in counts as the
    // first on this computer. The first test depends on that when it expects a synchronisation to
    // start.
    QSettings().clear();
    QDir(KVSettingsService::getDefaultProfilesDir()).removeRecursively();
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    // The access manager takes ownership of the jar. An empty one makes sure that no earlier
    // session is carried along.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    m_pPresenter = new KVScriptedDialogPresenter;
    m_pLoginWindow = new KVLoginMainView(nullptr);
    m_pMainWindow = new KVMainView(nullptr);
    // Without this connection the windows know nothing of each other, so neither the sign-in nor a
    // tray entry would reach the main window.
    KVStartup::wireWindows(*m_pLoginWindow, *m_pMainWindow);
    m_pLoginWindow->show();
    QVERIFY(KVPortalSession::open(m_server, Anna, AnnaPassword));
}

void TestKVTrayChain::cleanupTestCase()
{
    // The windows have no parent and are deleted by hand, in reverse order of their creation. The
    // database connection closes last, when nothing here uses it any more.
    delete m_pMainWindow;
    delete m_pLoginWindow;
    delete m_pPresenter;
    KVSyncService::getInstance()->unprepareForFirsttimeSync();
    KVDAOService::getDatabase()->closeDatabaseConnection();
}

// The entry of a freshly built tray menu, as a click on the tray icon builds it.
QAction* TestKVTrayChain::trayEntry(qint64 textId)
{
    // Every activation builds another menu as a direct child of the login window. Earlier ones may
    // still be there, so the last child is the one just made.
    m_pLoginWindow->slotIconActivated(QSystemTrayIcon::Trigger);
    const QList<QMenu*> menus = m_pLoginWindow->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    if (menus.isEmpty())
        return nullptr;
    // Entries are matched by their translated text, in the language set by initTestCase(). Null
    // means that the menu does not offer the entry.
    const QString text = KVLanguageText::ui(textId);
    for (QAction* action : menus.last()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void TestKVTrayChain::signInShowsTheMainWindowInsteadOfTheLoginWindow()
{
    // The checks follow without waiting, so the change of windows has to be complete when the slot
    // returns.
    m_pLoginWindow->slotOnPushButtonLoginClicked();
    QVERIFY(m_pMainWindow->isVisible());
    QVERIFY(!m_pLoginWindow->isVisible());
    // The first sign-in on this computer starts the first synchronisation in the main window.
    KVSyncDialog* progress = m_pMainWindow->syncDialog();
    QVERIFY(progress->isVisible());
    // The synchronisation needs the event loop, which qWaitFor() keeps running for up to 30
    // seconds. The dialog is confirmed only afterwards, so it is out of the way for the tests that
    // follow.
    QVERIFY(QTest::qWaitFor([] { return !KVSyncService::getInstance()->isActive(); }, 30000));
    progress->confirmDialog();
    QVERIFY(progress->isHidden());
}

void TestKVTrayChain::trayEntryChangesTheMainWindow_data()
{
    QTest::addColumn<bool>("startMaximized");
    QTest::addColumn<qint64>("entry");
    QTest::addColumn<Qt::WindowStates>("state");
    // Each row starts in a state that differs from its target. Restoring begins maximised, because
    // from a normal window it would pass without doing anything.
    QTest::newRow("minimise") << false << qint64(KVTextId::LoginTrayMinimize) << Qt::WindowStates(Qt::WindowMinimized);
    QTest::newRow("maximise") << false << qint64(KVTextId::LoginTrayMaximize) << Qt::WindowStates(Qt::WindowMaximized);
    QTest::newRow("restore") << true << qint64(KVTextId::LoginTrayRestore) << Qt::WindowStates(Qt::WindowNoState);
}

void TestKVTrayChain::trayEntryChangesTheMainWindow()
{
    QFETCH(bool, startMaximized);
    QFETCH(qint64, entry);
    QFETCH(Qt::WindowStates, state);
    // This also undoes what the previous row left behind, such as the minimised window after the
    // first one.
    if (startMaximized)
        m_pMainWindow->showMaximized();
    else
        m_pMainWindow->showNormal();
    QAction* action = trayEntry(entry);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(m_pMainWindow->windowState(), state);
    QVERIFY(!m_pLoginWindow->isVisible());
    // The login window must stay hidden and unchanged. An entry that acted on the wrong window
    // would show up here.
    QCOMPARE(m_pLoginWindow->windowState(), Qt::WindowStates(Qt::WindowNoState));
}

void TestKVTrayChain::afterSignOutTheTrayMenuServesTheLoginWindow()
{
    // Puts the main window on the screen, so that its absence below is the effect of signing out.
    m_pMainWindow->showNormal();
    m_pMainWindow->slotSignoutUser();
    QVERIFY(!m_pMainWindow->isVisible());
    QVERIFY(m_pLoginWindow->isVisible());
    // The same entry as before the sign-out now acts on the login window, while the main window
    // stays hidden.
    QAction* maximize = trayEntry(KVTextId::LoginTrayMaximize);
    QVERIFY(maximize);
    maximize->trigger();
    QCOMPARE(m_pLoginWindow->windowState(), Qt::WindowStates(Qt::WindowMaximized));
    QVERIFY(!m_pMainWindow->isVisible());
}

KV_TEST_MAIN(TestKVTrayChain)
#include "tst_kvtraychain.moc"
