#pragma once

#include <memory>

#include <QSet>
#include <QSystemTrayIcon>

#include "KVConnection.h"
#include "KVDialog.h"
#include "KVErrorObj.h"

class QMenu;
class QPushButton;
class QSpacerItem;
class Ui_KVLoginMainView;
class KVException;
class KVLegalsNotConfirmedController;
class KVLoginBaseController;
class KVLoginUtilsController;
class KVRegisterForm;
class KVSSOController;
class KVUpdaterUi;
class KVUserNotConfirmedController;
class KVUserNotFoundController;
class KVWrongPasswordController;

// The login window. Sign-in goes through the single-sign-on portal: the
// window shows its single-sign-on button and hides the name and password
// fields, which it fills itself.
class KVLoginMainView : public KVDialog
{
    Q_OBJECT

public:
    explicit KVLoginMainView(QWidget* parent = nullptr);
    ~KVLoginMainView() override;

    void startSSO(bool autoLogin);
    // The single-sign-on flow without showing the window.
    void startSSOController(bool autoLogin);

    // Called by the single-sign-on controller through its Qt parent.
    void doLoginFromSSOController();
    void startSyncFromSSOController();
    void doAutoLoginFromSSOController();

    // True when the user is signed in.
    bool loginUser(QString name, QString password, bool autoLogin);
    bool loginUser(const QString& name, const QString& password);
    void disableInputComponents(bool disabled, bool showProgress);
    void disableForbiddenControllsForSSO();
    void setViewGeometry();

    // The single-sign-on placeholder password that every sign-in uses.
    static QString singleSignOnPassword();

    static const QString LoginMainViewWindowTitle;
    // How long the portal's answer with the account name may take; tests shorten it.
    static int UserNameTimeout;
    // The link colour of the window's texts.
    static const QString LinkColour;

signals:
    void signalUserSignedIn();
    void signalDoFirstimeSync();
    void signalMinimize();
    void signalRestore();
    void signalMaximize();
    void signalStartSyncFromSSOController();
    void signalDoLoginFromSSOController();
    void signalDoAutoLoginFromSSOController();

public slots:
    void slotOnPushButtonLoginClicked();
    void slotOnStartAtSystemBootChecked();
    void slotAddNewUser();
    void slotShowLogin();
    void slotUserSelected(const QString& name);
    void slotIconActivated(QSystemTrayIcon::ActivationReason reason);
    void slotEmitMinimize();
    void slotEmitRestore();
    void slotEmitMaximize();
    void slotClosebuttonClicked();
    void slotShowProxyConfig();
    void slotRequestNewPasswordForm();
    void slotServerMaintenanceReceived(bool inMaintenance);
    void slotHandleError(ErrorObject* error_obj);
    void slotSSLError(KVConnection::KVServiceAccessCode code, QString text);
    void slotNetworkErrorOccured(KVConnection::KVServiceAccessCode code, QString text);
    void slotUnknownErrorOccured(KVConnection::KVServiceAccessCode code, QString text);
    void doAutologin();
    void slotLegalDocumentsLoaded();
    void slotLoadingLegalDocumentsFailed(ErrorObject* error_obj);
    void update();
    void clear();
    void show();
    void doLogout();
    void reauthSSO();
    void hide();
    void retranslateUi();
    void retranslateUi(const QString& languageName);
    void slotDatabaseVersionInvalid();
    void slotUserNotFoundCtrlFinished();
    void slotUserNotFoundCtrlFailed(QString title, QString text, QString buttonText = QString(),
                                    KVErrorObj error = KVErrorObj());
    void slotUserNotConfirmedCtrlFinished();
    void slotUserNotConfirmedCtrlFailed(QString title, QString text, QString buttonText = QString(),
                                        KVErrorObj error = KVErrorObj());
    void slotWrongPasswordCtrlFinished();
    void slotWrongPasswordCtrlFailed(QString title, QString text, QString buttonText = QString(),
                                     KVErrorObj error = KVErrorObj());
    void slotLegalsNotConfirmedCtrlFinished();
    void slotLegalsNotConfirmedCtrlFailed(QString title, QString text, QString buttonText = QString(),
                                          KVErrorObj error = KVErrorObj());
    void slotLoginUtilsCtrlFinished();
    void slotLoginUtilsCtrlFailed(QString title, QString text, QString buttonText = QString(),
                                  KVErrorObj error = KVErrorObj());
    void slotButtonSSOLoginClicked();
    void slotEnableButtonSSOLogin();
    void slotDisableButtonSSOLogin();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addSingleSignOnButton();
    void initLanguageBox();
    void initLogo();
    void initCompleter();
    void initConnects();
    void loadStyleSheet();
    void initLoginController();
    void cleanupLoginController();
    void connectStep(KVLoginBaseController* step, const char* finishedSlot, const char* failedSlot);
    bool signIn(QString name, QString password, bool autoLogin);
    // The account name that the server reports for the portal's cookie;
    // empty when no answer came in time or an error came instead (then in
    // the failure).
    QString userNameFromPortal(KVErrorObj& failure);
    void reportMissingPortalName(const KVErrorObj& failure);
    static QString missingPortalNameText(const KVErrorObj& failure);
    bool settleLegalDocuments();
    bool settleServerAccount(const QString& name, const QString& password, bool autoLogin);
    bool endFailedSignIn();
    void completeSignIn();
    void handleSignInFailure(const KVException& exception, const QString& name, const QString& password,
                             bool autoLogin);
    // Each step runs at most once per sign-in attempt: a step that reports
    // success while the sign-in still fails the same way would run forever.
    void runStep(KVLoginBaseController* step, const QString& name, const QString& password, bool autoLogin);
    void reportStepFailure(const QString& title, const QString& text, const QString& buttonText,
                           const KVErrorObj& error);
    // The message for a step that failed without one since answersBefore.
    void reportIfSilent(const KVLoginBaseController& step, int answersBefore);
    QWidget* messageParent();
    void showError(qint64 titleId, const QString& text);
    QMenu* trayIconContext();
    void disconnectLegalConnects();
    void disconnectPasswordRequest();
    void showNetworkError();
    // The secure connection failed: the message, a log line, and the event loop ends.
    void endAfterSecureConnectionFailed(const KVErrorObj& error);
    static void setDefaultProfileLanguage();
    // Made on first need: building it would hold up the window's first paint.
    KVUpdaterUi& updaterUi();
    KVRegisterForm& registerForm();

    std::unique_ptr<KVUpdaterUi> m_pUpdaterUi;
    QPushButton* pushButtonSSOLogin = nullptr;
    QSpacerItem* m_pSpacerAboveSSOButton = nullptr;
    QSpacerItem* m_pSpacerBelowSSOButton = nullptr;
    Ui_KVLoginMainView* m_pUi;
    KVUserNotFoundController* m_pUserNotFoundController = nullptr;
    KVUserNotConfirmedController* m_pUserNotConfirmedController = nullptr;
    KVWrongPasswordController* m_pWrongPasswordController = nullptr;
    KVLegalsNotConfirmedController* m_pLegalsNotConfirmedController = nullptr;
    KVLoginUtilsController* m_pLoginUtilsController = nullptr;
    KVSSOController* m_pSSOController = nullptr;
    KVRegisterForm* m_pRegisterForm = nullptr;
    int m_signInDepth = 0;
    QSet<KVLoginBaseController*> m_stepsOfAttempt;
    // The automatic sign-in the outermost sign-in of the attempt asked for.
    bool m_autoLoginOfAttempt = false;
    bool m_attemptSignedIn = false;
    // Messages and retries the steps answered with, so that a step that
    // fails silently is told apart.
    int m_stepAnswers = 0;
    bool m_inputDisabled = false;
    bool m_firstTime = false;
    bool m_profileLanguageSet = false;
};
