#pragma once

#include <QMainWindow>
#include <QTime>

#include "KVMainviewNamespace.h"
#include "KVUpdaterUi.h"

#include "KVConnection.h"
#include "KVSynchronizerUpload.h"

class KVLearnView;
class KVMainToolBar;
class KVSyncDialog;
class KVMenuStateHandler;
class KVOverlay;
class QAction;
class QLabel;
class QMenu;
class Ui_KVMainView;
class KVErrorObj;
typedef KVErrorObj ErrorObject;

// The main window of the signed-in user: the toolbar, the five pages with
// their sub-menu bars, the menus of the my-lessons page and the card search.
// It stays hidden until a user has signed in.
class KVMainView : public QMainWindow
{
    Q_OBJECT

public:
    explicit KVMainView(QWidget* parent = nullptr);
    ~KVMainView() override;

    QSize minimumSizeHint() const override;

    KVUpdaterUi& updaterUi();
    Ui_KVMainView* form() const;
    KVMainToolBar* toolBar() const;
    QMenu* logoMenu() const;
    QMenu* learningMethodMenu() const;
    QMenu* viewMenu() const;
    QMenu* learnSelectionContextMenu() const;
    KVMainviewNamespace::SearchFilters searchFilter() const;
    KVOverlay* overlay() const;
    KVSyncDialog* syncDialog() const;
    // The learn page, built on its first use.
    KVLearnView* learnPage();

    // Where a first sign-in places the window: the form's size on a single
    // screen, the middle 80 % of the primary screen on a desktop of several.
    static QRect firstSignInGeometry(const QRect& primaryScreen, bool virtualDesktop);
    static QString timerText(const QTime& time);

signals:
    void signalUserSignedOut();
    void signalReAuthSSO();

public slots:
    void slotControlsVisible(bool visible);
    void show();
    void slotShowSearchBar(const QString& text);
    void toggleMenuEntries();
    void slotLearnView();
    void slotEditView(bool askPermission = true);
    void slotStatisticsView();
    void slotOptionView();
    void slotHomeView();
    void slotKalvorinMenu();
    void retranslateUi();
    void slotLearnViewFileCardPath(QString categoryTitle, QString lessonPath);
    void slotShowOverlay(QWidget* content, KVConnection::KVOverlayType type = KVConnection::KVOverlayTypePlain);
    void slotShowOverlay(double opacity = 0.7, KVConnection::KVOverlayType type = KVConnection::KVOverlayTypePlain);
    void slotHideOverlay();
    void slotStartSync();
    void slotSyncFinishedSuccessful();
    void slotSyncFailed(QString text);
    void slotSyncFailedQuotaExceeded(QString text, KVSynchronizerUpload::KVQuotaExceedType type);
    void slotSyncRequiresReauthentication();
    void slotDatabaseVersionInvalid();
    void slotSyncdialogConfirmed();
    void slotTimerLableIsVisible(bool visible);
    void slotTimerLableSetTime(QTime time);
    void slotShowNotesButton(bool active);
    void slotEnableNoteButton(bool enabled);
    void slotFullscreen();
    void slotNormalscreen();
    void slotQuit();
    void slotSetPushButtonFilecardEnabled(bool enabled);
    void slotSetPushButtonLessonEnabledToMainView(bool enabled);
    void slotSearchFilecards(QString text);
    void slotShowAbout();
    void slotShowHelp();
    void slotPrint();
    void slotUpdateLearningMethodMenu();
    void slotSignoutUser();
    void slotUserLoggedOut();
    void slotLogoutError(ErrorObject* error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createLogoMenu();
    void createLearningMethodMenu();
    void createViewMenu();
    void registerMenuRules();
    void createLearnSelectionContextMenu();
    void connectToolBar();
    void connectHomeView();
    void connectForm();
    void connectOverlayRelay();
    void connectLearnPage(KVLearnView* learnView);
    void connectPlayers();
    // Card and lesson players alike fall silent before a sync and on closing.
    static void stopAllPlayers();
    void connectMyLessonsPage();
    void connectMyLessonsMenus();
    static bool selectionHasCards(const QList<int>& lessonIds);
    bool askToLeaveRunningTest();
    static void useListViewPopups(QWidget& root);
    void connectOptionsPage();
    void offerSynchronisation();
    void readStyleSheet();
    void restoreUserGeometry(const QString& userName);
    void showPage(int index);
    void updateMoveLessonSubmenu();
    bool hasPermissionToLeaveView();
    // Before the loaded cards are let go: a card edit whose store failed is
    // tried once more, and when it fails again the user decides.
    bool mayDropUnstoredCardChanges();
    void takeLearnPageChanges();
    void refusePageChange();
    // False when the page is shown already or the current page may not be left.
    bool mayChangeTo(int page);
    void repolish();
    QString currentUserName() const;
    void resetMainWindowAndChangeToLoginView();
    void reinitializeStatisticsPage();
    void dropServerCookies();
    void disconnectLogoutAnswers();
    void saveWindowSettings();
    static void forgetSelectionKeepingKeys();
    void showSignOutFailure(const QString& reason);
    void connectSyncService();
    // False when the start is refused; the action is then enabled again.
    bool mayStartSync();
    bool leaveLearnPageForSync();
    void refuseSync();
    void showSyncProgress();
    void centreSyncDialog();
    void connectSyncProgress();
    void disconnectSyncProgress();
    void reloadUserContent();
    void reinitializeViews();
    void cleanupAfterSyncFailure();
    void stampSyncAttempt();

    KVUpdaterUi m_updaterUi;
    Ui_KVMainView* m_pUi;
    KVMenuStateHandler* m_pMenuStateHandler = nullptr;
    QMenu* m_pLogoMenu = nullptr;
    QMenu* m_pLearnSelectionContextMenu = nullptr;
    QAction* m_pActionRemoveCurrentItem = nullptr;
    QAction* m_pActionRemoveAllItems = nullptr;
    QMenu* m_pLearningMethodMenu = nullptr;
    QAction* m_pActionLongTime = nullptr;
    QAction* m_pActionRandom = nullptr;
    QAction* m_pActionSequence = nullptr;
    KVMainToolBar* m_pToolBar = nullptr;
    QMenu* m_pViewMenu = nullptr;
    QAction* m_pActionViewComplete = nullptr;
    QAction* m_pActionViewWithoutSidebar = nullptr;
    QAction* m_pActionViewSingleCard = nullptr;
    KVMainviewNamespace::SearchFilters m_searchFilter;
    KVOverlay* m_pOverlay = nullptr;
    KVSyncDialog* m_pSyncDialog = nullptr;
    // Set between the learn page's leaving for a synchronisation and the repeated start.
    bool m_overlayAlreadyShown = false;
};
