/*
 * Shows the sign-in window and runs the sign-in attempts behind it. An attempt takes the user's
 * name from the web portal or the stored settings, signs in locally, settles the legal documents
 * and the server account, and then announces the user by signals. A failed local sign-in arrives
 * as a KVException, whose code picks one of the server steps; when that step finishes, its signal
 * starts a nested sign-in from inside the step. m_signInDepth, m_stepsOfAttempt and
 * m_attemptSignedIn tie these nested calls into one attempt, and m_stepAnswers tells whether a
 * step has already spoken to the user.
 */
#include "KVLoginMainView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QCommonStyle>
#include <QCompleter>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QEventLoop>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>

#include "KVAboutDialog.h"
#include "KVApplicationName.h"
#include "KVCommunicationUserService.h"
#include "KVDialogPresenter.h"
#include "KVDiskFull.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVInputDialog.h"
#include "KVLegalsChangedDialog.h"
#include "KVLegalsNotConfirmedController.h"
#include "KVLogger.h"
#include "KVLoginUtilsController.h"
#include "KVMyLessonsGuiState.h"
#include "KVPngIcon.h"
#include "KVLanguageText.h"
#include "KVProcessEnd.h"
#include "KVProgramLanguagesModel.h"
#include "KVRegisterForm.h"
#include "KVRegistryDAOAccessor.h"
#include "KVResendPasswordRequestDialog.h"
#include "KVRestfulCommunicationService.h"
#include "KVSSOController.h"
#include "KvSSOLoginWebEngineView.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVSetUpProxy.h"
#include "KVSystemInformation.h"
#include "KVSyncService.h"
#include "KVSystemRegistryDAO.h"
#include "KVSystemRegistryService.h"
#include "KVTranslucentMenu.h"
#include "KVTrayIcon.h"
#include "KVUpdaterUi.h"
#include "KVUserController.h"
#include "KVUserNotConfirmedController.h"
#include "KVUserNotFoundController.h"
#include "KVUserSettingsService.h"
#include "KVWrongPasswordController.h"
#include "texts/account-login.h"
#include "texts/widgets.h"
#include "ui_KVLoginMainView.h"

const QString KVLoginMainView::LoginMainViewWindowTitle = KVApplicationName + QStringLiteral(" - %1");
int KVLoginMainView::UserNameTimeout = 6000;
const QString KVLoginMainView::LinkColour = QStringLiteral("#6892c0");

namespace {
const QSize WindowSize(590, 460);
}

// The order of the calls matters. The single sign-on button must exist before initCompleter, which
// sets its text through retranslateUi, and the fixed size set there must be known before
// setViewGeometry centres the window.
KVLoginMainView::KVLoginMainView(QWidget* parent)
    : KVDialog(parent, Qt::black, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVLoginMainView)
{
    m_pUi->setupUi(centralWidget());
    setWindowIcon(KVPngIcon::fromResource(QStringLiteral(":/images/Kalvorin_Icon")));
    m_pUi->pushButtonProxyConfig->setIcon(KVPngIcon::fromResource(QStringLiteral(":/images/Zahnrad")));
    addSingleSignOnButton();
    m_firstTime = false;
    // A widget does not take ownership of the style it is given, so the combo box is made its
    // parent and both go together.
    auto* nativeLookFree = new QCommonStyle;
    nativeLookFree->setParent(m_pUi->comboBoxUserName);
    m_pUi->comboBoxUserName->setStyle(nativeLookFree);
    m_pUi->progressBarInfiniteProgress->hide();
    initLanguageBox();
    KVTranslucentMenu::getInstance()->apply(*this);
    loadStyleSheet();
    initLogo();
    initCompleter();
    setViewGeometry();
    m_pUi->startAtSystemBootCheck->hide();
    disableForbiddenControllsForSSO();
    initLoginController();
    update();
    // Connected only after the boxes were filled: otherwise initLanguageBox could store a language
    // and update() could run slotUserSelected while the window is still being built.
    initConnects();
    m_inputDisabled = false;
}

KVLoginMainView::~KVLoginMainView()
{
    // The controller goes first: its end may still reach the window's widgets.
    cleanupLoginController();
    // The form is created without a parent, so nothing else would delete it. The step controllers
    // are children of the window and go with it.
    delete m_pRegisterForm;
    delete m_pUi;
}

// The layout takes over the two spacers and the central widget owns the button, so the destructor
// need not delete them. Both spacers expand and so share the free height above and below the
// button.
void KVLoginMainView::addSingleSignOnButton()
{
    pushButtonSSOLogin = new QPushButton(centralWidget());
    pushButtonSSOLogin->setObjectName(QStringLiteral("pushButtonSSOLogin"));
    pushButtonSSOLogin->setMinimumSize(0, 30);
    pushButtonSSOLogin->setAutoDefault(true);
    pushButtonSSOLogin->setFlat(true);
    m_pSpacerAboveSSOButton = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pSpacerBelowSSOButton = new QSpacerItem(20, 80, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pUi->verticalLayoutLoginInformation->addItem(m_pSpacerAboveSSOButton);
    m_pUi->verticalLayoutLoginInformation->addWidget(pushButtonSSOLogin);
    m_pUi->verticalLayoutLoginInformation->addItem(m_pSpacerBelowSSOButton);
    connect(pushButtonSSOLogin, SIGNAL(clicked()), this, SLOT(slotButtonSSOLoginClicked()));
}

void KVLoginMainView::initLanguageBox()
{
    auto* languages = new KVProgramLanguagesModel(m_pUi->comboBoxUILanguage);
    m_pUi->comboBoxUILanguage->setModel(languages);
    // A language that the model does not list gives index -1 and leaves the box without a
    // selection.
    m_pUi->comboBoxUILanguage->setCurrentIndex(languages->stringList().indexOf(KVSettingsService::getProgramLanguage()));
    m_pUi->comboBoxUILanguage->setEnabled(false);
}

void KVLoginMainView::initLogo()
{
    m_pUi->labelIcon->setPixmap(KVAboutDialog::scaledLogo());
}

// Does more than set up the completer: it also gives the window its first texts and its fixed
// size. The completer is null when the combo box is not editable.
void KVLoginMainView::initCompleter()
{
    if (QCompleter* completer = m_pUi->comboBoxUserName->completer())
        completer->setCaseSensitivity(Qt::CaseInsensitive);
    retranslateUi();
    setFixedSize(WindowSize);
}

// A file that cannot be opened results in an empty style sheet, so the window still comes up, in
// the plain look.
void KVLoginMainView::loadStyleSheet()
{
    QFile file(KVLanguageText::sys(KVTextId::LoginStylesheet));
    setStyleSheet(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
}

void KVLoginMainView::initConnects()
{
    connect(m_pUi->pushButtonNewUser, SIGNAL(clicked()), this, SLOT(slotAddNewUser()));
    connect(m_pUi->labelIForgotMyPassword, SIGNAL(linkActivated(QString)), this, SLOT(slotRequestNewPasswordForm()));
    connect(m_pUi->startAtSystemBootCheck, SIGNAL(clicked()), this, SLOT(slotOnStartAtSystemBootChecked()));
    connect(m_pUi->comboBoxUserName, SIGNAL(currentIndexChanged(QString)), this, SLOT(slotUserSelected(QString)));
    connect(m_pUi->close, SIGNAL(released()), this, SLOT(slotClosebuttonClicked()));
    // There may be no tray icon; the window then simply has no tray menu.
    if (QSystemTrayIcon* trayIcon = KVTrayIcon::instance()->kalvorinTrayIcon())
        connect(trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
                SLOT(slotIconActivated(QSystemTrayIcon::ActivationReason)));
    connect(m_pUi->pushButtonProxyConfig, SIGNAL(clicked()), this, SLOT(slotShowProxyConfig()));
    connect(m_pUi->comboBoxUILanguage, SIGNAL(currentIndexChanged(QString)), this, SLOT(retranslateUi(QString)));
}

void KVLoginMainView::setDefaultProfileLanguage()
{
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(KVSettingsService::getProgramLanguage());
}

// For an automatic sign-in the window stays hidden. messageParent() then returns null, and
// messages open without a parent.
void KVLoginMainView::startSSO(bool autoLogin)
{
    if (!autoLogin)
        show();
    startSSOController(autoLogin);
}

// The web profile is touched only here: it starts the web engine, which takes
// long, and a shown window need not wait for it.
void KVLoginMainView::startSSOController(bool autoLogin)
{
    // One controller at a time: a second start is ignored, along with its autoLogin value, until
    // cleanupLoginController has reset the pointer.
    if (m_pSSOController)
        return;
    if (!m_profileLanguageSet) {
        setDefaultProfileLanguage();
        m_profileLanguageSet = true;
    }
    m_pSSOController = new KVSSOController(this);
    m_pSSOController->setAutoLogin(autoLogin);
    // The signals are connected before initController() and execute(), so that a change of the
    // button made during these calls is not missed.
    connect(m_pSSOController, SIGNAL(signalEnableButtonSSOLogin()), this, SLOT(slotEnableButtonSSOLogin()),
            Qt::DirectConnection);
    connect(m_pSSOController, SIGNAL(signalDisableButtonSSOLogin()), this, SLOT(slotDisableButtonSSOLogin()),
            Qt::DirectConnection);
    m_pSSOController->initController();
    m_pSSOController->execute();
}

// Resetting the pointer lets startSSOController build a new controller, and it makes a second
// cleanup harmless, for instance when the window is closed and then destroyed.
void KVLoginMainView::cleanupLoginController()
{
    delete m_pSSOController;
    m_pSSOController = nullptr;
}

void KVLoginMainView::doLoginFromSSOController()
{
    emit signalDoLoginFromSSOController();
}

void KVLoginMainView::startSyncFromSSOController()
{
    emit signalStartSyncFromSSOController();
}

void KVLoginMainView::doAutoLoginFromSSOController()
{
    doAutologin();
}

void KVLoginMainView::initLoginController()
{
    m_firstTime = false;
    m_pUserNotFoundController = new KVUserNotFoundController(this);
    connectStep(m_pUserNotFoundController, SLOT(slotUserNotFoundCtrlFinished()),
                SLOT(slotUserNotFoundCtrlFailed(QString, QString, QString, KVErrorObj)));
    m_pUserNotConfirmedController = new KVUserNotConfirmedController(this);
    // Shares its finished slot with the user-not-found step, as both end in the same retry with
    // the name and password held by the window.
    connectStep(m_pUserNotConfirmedController, SLOT(slotUserNotFoundCtrlFinished()),
                SLOT(slotUserNotConfirmedCtrlFailed(QString, QString, QString, KVErrorObj)));
    m_pWrongPasswordController = new KVWrongPasswordController(this);
    connectStep(m_pWrongPasswordController, SLOT(slotWrongPasswordCtrlFinished()),
                SLOT(slotWrongPasswordCtrlFailed(QString, QString, QString, KVErrorObj)));
    m_pLegalsNotConfirmedController = new KVLegalsNotConfirmedController(this);
    connectStep(m_pLegalsNotConfirmedController, SLOT(slotLegalsNotConfirmedCtrlFinished()),
                SLOT(slotLegalsNotConfirmedCtrlFailed(QString, QString, QString, KVErrorObj)));
    m_pLoginUtilsController = new KVLoginUtilsController(this);
    connectStep(m_pLoginUtilsController, SLOT(slotLoginUtilsCtrlFinished()),
                SLOT(slotLoginUtilsCtrlFailed(QString, QString, QString, KVErrorObj)));
    // Only these three steps are listened to for an invalid database version. Another step that
    // emits the signal has to be added to the list, or nobody hears it.
    for (KVLoginBaseController* step :
         QList<KVLoginBaseController*>{m_pUserNotFoundController, m_pUserNotConfirmedController,
                                       m_pWrongPasswordController})
        connect(step, SIGNAL(signalDatabaseVersionInvalid()), this, SLOT(slotDatabaseVersionInvalid()));
}

// The slots come as strings and are matched only at run time. A misspelt one compiles and merely
// prints a warning, and the step's result would then go unnoticed.
void KVLoginMainView::connectStep(KVLoginBaseController* step, const char* finishedSlot, const char* failedSlot)
{
    connect(step, SIGNAL(signalLoginControllerFinished()), this, finishedSlot);
    connect(step, SIGNAL(signalLoginControllerFailed(QString, QString, QString, KVErrorObj)), this, failedSlot);
}

QString KVLoginMainView::singleSignOnPassword()
{
    return KVRegistryDAOAccessor::instance()
        ->getSystemRegistryDAO(PUBLIC_REGISTRY)
        ->readFromSystemRegistry(KVLanguageText::sys(KVTextId::LoginSingleSignOnPasswordKey),
                                 KVLanguageText::sys(KVTextId::LoginSingleSignOnPasswordDefault))
        .toString();
}

// The start with the system is written only when this call itself signed the user in; a failed
// attempt leaves the setting untouched.
void KVLoginMainView::slotOnPushButtonLoginClicked()
{
    if (loginUser(m_pUi->comboBoxUserName->currentText().toLower(), m_pUi->lineEditPassword->text(),
                  m_pUi->autologinCheck->isChecked()))
        KVSystemRegistryService::instance()->setAutorun(m_pUi->startAtSystemBootCheck->isChecked());
}

// Passing true has effects beyond this call: the steps and settleServerAccount then read the
// password from the private registry instead of using the one handed on.
void KVLoginMainView::doAutologin()
{
    KVLogger::instance()->logNotice(QStringLiteral("KVLoginMainView::doAutologin: signing in automatically"));
    loginUser(KVSettingsService::getLastUser(), KVSettingsService::getPasswordMd5(), true);
}

bool KVLoginMainView::loginUser(const QString& name, const QString& password)
{
    return loginUser(name, password, false);
}

// A step's finished signal starts a nested sign-in from inside the step; the
// outermost call opens the attempt that bounds the steps.
bool KVLoginMainView::loginUser(QString name, QString password, bool autoLogin)
{
    // Only the outermost call resets the attempt. If it fails with an unknown user, the step runs
    // and its retry enters at depth 1, so the set still holds the step; should the retry fail in
    // the same way, runStep refuses a second round instead of looping for ever.
    if (m_signInDepth == 0) {
        m_stepsOfAttempt.clear();
        m_autoLoginOfAttempt = autoLogin;
        m_attemptSignedIn = false;
    }
    ++m_signInDepth;
    const bool signedIn = signIn(name, password, autoLogin);
    --m_signInDepth;
    return signedIn;
}

// Returns true only when this very call went through. After a failure a nested retry may have
// signed the user in, yet the outer call still returns false; m_attemptSignedIn keeps that
// success.
bool KVLoginMainView::signIn(QString name, QString password, bool autoLogin)
{
    KVSystemInformation::instance()->overrideUniqueSystemIdentifier(QString());
    KVRegistryDAOAccessor::instance()->reloadSysId();
    disableInputComponents(false, false);
    try {
        // The stored setting decides here, not the autoLogin argument. With it off, the name
        // passed in is replaced by the portal's, which also holds for a retry, since
        // handleSignInFailure switches the setting off.
        if (!KVSettingsService::getAutologin()) {
            KVErrorObj failure;
            name = userNameFromPortal(failure);
            if (name.isEmpty()) {
                // Leaves without endFailedSignIn, because reportMissingPortalName has just opened
                // the portal's window again and endFailedSignIn would hide it.
                reportMissingPortalName(failure);
                return false;
            }
            m_pUi->comboBoxUserName->setCurrentText(name);
        }
        // The password passed in no longer counts from here on. It is put into the field only
        // after the name, since a new selection in the name box clears the field.
        password = singleSignOnPassword();
        m_pUi->lineEditPassword->setText(password);
        m_pUserNotFoundController->setServerAccountData(name, password, autoLogin);
        // Throws a KVException when the local sign-in fails, so everything below can rely on a
        // signed-in local user.
        KVUserController::instance()->loginUser(name, password, autoLogin);
        // Set on this step only after the local sign-in, because setServerAccountData takes the
        // cloud id from the database as it stands at that moment.
        m_pLoginUtilsController->setServerAccountData(name, password, autoLogin);
        m_pLoginUtilsController->updateCloudID(name);
        if (!settleLegalDocuments())
            return endFailedSignIn();
        KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
        if (!settleServerAccount(name, password, autoLogin))
            return endFailedSignIn();
        disableInputComponents(false, false);
        completeSignIn();
        return true;
    } catch (const KVException& exception) {
        // May run a complete nested sign-in before it returns, so whether the attempt as a whole
        // has failed is judged afterwards, in endFailedSignIn.
        handleSignInFailure(exception, name, password, autoLogin);
        return endFailedSignIn();
    }
}

// An attempt that failed as a whole leaves the window ready for the next:
// the portal starts afresh, so that signing in there again reaches us.
bool KVLoginMainView::endFailedSignIn()
{
    disableInputComponents(false, false);
    // The outermost call has depth 1 and a retry depth 2 or more, so a retry leaves the reset to
    // the outermost call. That call also gets here after its retry succeeded; m_attemptSignedIn
    // then keeps the portal from being reset under a signed-in user.
    if (m_signInDepth > 1 || m_attemptSignedIn)
        return false;
    if (m_pSSOController)
        m_pSSOController->hideSSOWindow();
    slotEnableButtonSSOLogin();
    return false;
}

// The held address is cleared first: a late or failed answer must not sign
// in the account that asked before. An error ends the wait at once; a
// request the wait gave up on is aborted, so its late answer reaches nobody.
QString KVLoginMainView::userNameFromPortal(KVErrorObj& failure)
{
    KVCommunicationUserService* account = KVCommunicationUserService::getInstance();
    account->setEmail(QString());
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool failed = false;
    connect(rest, &KVRestfulCommunicationService::signalUserNameDownloaded, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection ends with it and the lambda cannot touch
    // the local variables after the return.
    connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, &loop,
            [&loop, &failed, &failure](ErrorObject* error) {
                // Copied, because the caller words its message from it after the signal is over.
                // On a time-out it keeps the state the caller gave it.
                failure = *error;
                failed = true;
                error->setHandledBy(QStringLiteral("KVLoginMainView"), QStringLiteral("userNameFromPortal"), true);
                loop.quit();
            });
    const QPointer<KVServiceAccessor> request = rest->loadUserNameByCookie();
    timer.start(UserNameTimeout);
    loop.exec();
    // An inactive timer means that it has fired. After an answer or an error it is still running,
    // and there is nothing to abort.
    if (!timer.isActive() && request)
        request->abort();
    return failed ? QString() : account->getEmail();
}

// Takes the portal's window away while the message is open and brings it back afterwards, so that
// the user can sign in there again.
void KVLoginMainView::reportMissingPortalName(const KVErrorObj& failure)
{
    const QString text = missingPortalNameText(failure);
    if (m_pSSOController)
        m_pSSOController->hideSSOWindow();
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::LoginSingleSignOnTitle), text,
                               KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
    if (m_pSSOController)
        m_pSSOController->showSSOWindow();
}

// A reply that could not be read says so. A web profile whose disk is full
// cannot keep the portal's session, so the server knows no user for it:
// then the disk is named. Otherwise the portal's own message.
QString KVLoginMainView::missingPortalNameText(const KVErrorObj& failure)
{
    const QString readError = failure.getErrorUserMessage();
    if (!readError.isEmpty())
        return readError;
    const QString cookieFolder = KvSSOLoginWebEngineView::cookieFolder();
    if (!KVDiskFull::hasNoRoom(cookieFolder))
        return KVLanguageText::ui(KVTextId::LoginSingleSignOnFailed);
    KVLogger::instance()->logWarning(
        QStringLiteral("KVLoginMainView: The portal's session could not be kept: the disk of %1 is full.")
            .arg(cookieFolder));
    return KVDiskFull::message(cookieFolder);
}

// Documents the user leaves unconfirmed end the sign-in; a server that cannot
// tell lets it go on.
bool KVLoginMainView::settleLegalDocuments()
{
    // execute() has to come first, as serverAnswered() describes its last run. Confirmed documents
    // and a server without an answer both go on; only a clear "not confirmed" asks the user, and
    // declining there also clears the account data.
    if (m_pLegalsNotConfirmedController->execute() || !m_pLegalsNotConfirmedController->serverAnswered())
        return true;
    return m_pLegalsNotConfirmedController->confirmUserForLatestLegals(KVLegalsChangedDialog::askUser(messageParent()));
}

bool KVLoginMainView::settleServerAccount(const QString& name, const QString& password, bool autoLogin)
{
    KVCommunicationUserService* account = KVCommunicationUserService::getInstance();
    // An empty cloud id means that this user has not yet been linked to a server account here. The
    // link is made first, and only then is the first synchronisation prepared and announced.
    if (KVUserController::instance()->getCurrentUser()->getUserCloudID().isEmpty()) {
        // Counted from here, so that a message sent earlier by the legal step does not pass for an
        // answer of this one.
        const int answersBefore = m_stepAnswers;
        if (!m_pLoginUtilsController->updateCloudIDAndRegID(name)) {
            reportIfSilent(*m_pLoginUtilsController, answersBefore);
            return false;
        }
        KVInputDialog::showMessage(messageParent(), KVLanguageText::ui(KVTextId::LoginFirstSignInTitle),
                                   KVLanguageText::ui(KVTextId::LoginFirstSignInText).arg(KVApplicationName),
                                   KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
        KVSyncService::getInstance()->prepareForFirsttimeSync();
        // completeSignIn sends this signal again once this method has returned true, so its
        // receivers get it twice on a first sign-in.
        emit signalUserSignedIn();
        // The same choice as in setServerAccountData: the password stored in the private registry
        // for an automatic sign-in, otherwise the one of this attempt.
        emit signalDoFirstimeSync();
    } else if (autoLogin) {
        const QVariant loginMask = KVRegistryDAOAccessor::instance()
                                       ->getSystemRegistryDAO(PRIVATE_REGISTRY)
                                       ->readFromSystemRegistry(KVUserController::TagLoginMask, QByteArray());
        account->setPassword(QString::fromUtf8(loginMask.toByteArray()));
    } else {
        account->setPassword(password);
    }
    return true;
}

void KVLoginMainView::completeSignIn()
{
    // Set before the signals go out, since their receivers may do lengthy work and the outer calls
    // rely on the flag to leave the portal alone.
    m_attemptSignedIn = true;
    const QString userName = KVUserController::instance()->getCurrentUser()->getName();
    m_firstTime = KVUserSettingsService::getIsFirsttime(userName);
    emit signalUserSignedIn();
    if (!m_firstTime)
        return;
    // The flag is kept per user name and is cleared before the synchronisation is announced, so
    // this user's next sign-in sends signalUserSignedIn alone.
    KVUserSettingsService::setIsFirsttime(userName, false);
    KVSyncService::getInstance()->prepareForFirsttimeSync();
    emit signalDoFirstimeSync();
}

void KVLoginMainView::handleSignInFailure(const KVException& exception, const QString& name, const QString& password,
                                          bool autoLogin)
{
    // An addition, not a way out: after this message the exception is still handled by its code
    // below.
    if (m_pUi->comboBoxUserName->currentText().isEmpty())
        KVInputDialog::showMessage(messageParent(), KVLanguageText::ui(KVTextId::LoginSignInTitle),
                                   KVLanguageText::ui(KVTextId::LoginMissingUserName),
                                   KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
    // Must come before the steps. A retry inside a step may turn the automatic sign-in on again,
    // and clearing it afterwards would undo that.
    KVSettingsService::setAutologin(false);
    const QString detail = QString::fromUtf8(exception.what());
    KVLogger* logger = KVLogger::instance();
    switch (exception.getErrorCode()) {
    case KVException::WrongPassword:
        runStep(m_pWrongPasswordController, name, password, autoLogin);
        break;
    // An unknown user and a missing database of a known user take the same way, through the step
    // that asks the server about the account.
    case KVException::UserNotFound:
    case KVException::UserDatabaseMissing:
        runStep(m_pUserNotFoundController, name, password, autoLogin);
        break;
    case KVException::UserNotConfirmed:
        runStep(m_pUserNotConfirmedController, name, password, autoLogin);
        break;
    case KVException::DatabaseQueryFailed:
        logger->logError(QStringLiteral("I18N DB Query Failed: ") + detail);
        showError(KVTextId::LoginErrorTitle, KVLanguageText::ui(KVTextId::LoginGeneralError));
        break;
    case KVException::DatabaseConnectionFailed:
        // The log keeps the exception's text; the user reads its sentences.
        logger->logError(QStringLiteral("I18N A general error during login has happened: ") + detail);
        showError(KVTextId::LoginErrorTitle, exception.reason());
        break;
    case KVException::DatabaseUpdateFailed:
        showError(KVTextId::LoginErrorTitle, KVLanguageText::ui(KVTextId::LoginDatabaseUpdateFailed).arg(detail));
        break;
    case KVException::LocalDBGreaterThanAllowed:
        logger->logError(QStringLiteral("KVException::LocalDBGreaterThanAllowed ----- CLOSING APPLICATION"));
        showError(KVTextId::LoginErrorTitle, KVLanguageText::ui(KVTextId::LoginDatabaseTooNew).arg(KVApplicationName));
        // The process ends here. No break follows; were the call to return, control would reach
        // the next case, which does nothing but leave the switch.
        KVProcessEnd::now(1);
    // Ends the attempt without a message or a log line, in contrast to the codes that fall under
    // default.
    case KVException::SignInStoppedSilently:
        break;
    case KVException::ServerTimeout:
        logger->logError(QStringLiteral("KVException::ServerTimeout"));
        showError(KVTextId::LoginSignInTitle, KVLanguageText::ui(KVTextId::LoginServerTimeout));
        break;
    default:
        logger->logError(QStringLiteral("I18N A general error during login has happened: ") + detail);
        showError(KVTextId::LoginErrorTitle, KVLanguageText::ui(KVTextId::LoginGeneralError));
        break;
    }
}

void KVLoginMainView::runStep(KVLoginBaseController* step, const QString& name, const QString& password,
                              bool autoLogin)
{
    if (m_stepsOfAttempt.contains(step)) {
        KVLogger::instance()->logError(QStringLiteral("KVLoginMainView: the sign-in needed the step %1 twice; it ends.")
                                           .arg(QString::fromLatin1(step->metaObject()->className())));
        showError(KVTextId::LoginErrorTitle, KVLanguageText::ui(KVTextId::LoginGeneralError));
        return;
    }
    // Entered before execute(), because the step's finished signal starts the nested sign-in while
    // execute() is still running, and that sign-in must already find the step listed.
    m_stepsOfAttempt.insert(step);
    disableInputComponents(true, true);
    step->setServerAccountData(name, password, autoLogin);
    // A counter rather than a flag, so that nested steps are covered too. If it stands at 4 and
    // the step's failure message raises it to 5, the step has spoken; if it still stands at 4
    // after a time-out, reportIfSilent provides the message.
    const int answersBefore = m_stepAnswers;
    if (!step->execute())
        reportIfSilent(*step, answersBefore);
}

// A step that gives up without a word of its own (a time-out, a failure it
// does not name) still ends in a message.
void KVLoginMainView::reportIfSilent(const KVLoginBaseController& step, int answersBefore)
{
    if (m_stepAnswers != answersBefore)
        return;
    // Can still be asked after the step has ended, because endStep leaves this flag alone.
    const bool timedOut = step.serverUnavailable();
    // reportStepFailure raises the counter as well, so an outer step that fails as a consequence
    // does not add a second message.
    reportStepFailure(KVLanguageText::ui(timedOut ? KVTextId::LoginSignInTitle : KVTextId::LoginErrorTitle),
                      KVLanguageText::ui(timedOut ? KVTextId::LoginServerTimeout : KVTextId::LoginGeneralError),
                      KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
}

// Messages belong to the window the user sees, so that they open above it;
// while it is hidden (an automatic sign-in) to none.
QWidget* KVLoginMainView::messageParent()
{
    return isVisible() ? this : nullptr;
}

void KVLoginMainView::showError(qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(messageParent(), KVLanguageText::ui(titleId), text, KVLanguageText::ui(KVTextId::DialogOkText),
                               KVErrorObj());
}

// The failed local sign-in cleared the automatic sign-in; the retry asks
// for it again as the attempt did, so a retry that succeeds keeps it.
void KVLoginMainView::slotUserNotFoundCtrlFinished()
{
    // Raised before the retry: the step has done its part, and if the retry fails, the nested call
    // reports that itself.
    ++m_stepAnswers;
    loginUser(m_pUi->comboBoxUserName->currentText().toLower(), m_pUi->lineEditPassword->text(),
              m_autoLoginOfAttempt);
}

void KVLoginMainView::slotUserNotConfirmedCtrlFinished()
{
    slotUserNotFoundCtrlFinished();
}

// Retries with the account data that the communication service holds after the step, not with the
// window's fields, and without automatic sign-in. The data are copied first because the nested
// sign-in overwrites the service's own.
void KVLoginMainView::slotWrongPasswordCtrlFinished()
{
    ++m_stepAnswers;
    const KVServerAccountData account = KVCommunicationUserService::getInstance()->getAccountData();
    loginUser(account.getEmail(), account.getPassword());
}

// Nothing to do: settleLegalDocuments goes by the step's return value, and the slot exists because
// connectStep takes one for each step.
void KVLoginMainView::slotLegalsNotConfirmedCtrlFinished()
{
}

void KVLoginMainView::slotLoginUtilsCtrlFinished()
{
}

// The one way for steps to report a failure to the user. The counter goes up before the message
// opens; the password field is emptied and the inputs return once it has been closed.
void KVLoginMainView::reportStepFailure(const QString& title, const QString& text, const QString& buttonText,
                                        const KVErrorObj& error)
{
    ++m_stepAnswers;
    KVInputDialog::showMessage(messageParent(), title, text, buttonText, error);
    m_pUi->lineEditPassword->clear();
    disableInputComponents(false, false);
}

void KVLoginMainView::slotUserNotFoundCtrlFailed(QString title, QString text, QString buttonText, KVErrorObj error)
{
    reportStepFailure(title, text, buttonText, error);
}

void KVLoginMainView::slotUserNotConfirmedCtrlFailed(QString title, QString text, QString buttonText,
                                                     KVErrorObj error)
{
    reportStepFailure(title, text, buttonText, error);
}

void KVLoginMainView::slotWrongPasswordCtrlFailed(QString title, QString text, QString buttonText, KVErrorObj error)
{
    reportStepFailure(title, text, buttonText, error);
}

void KVLoginMainView::slotLegalsNotConfirmedCtrlFailed(QString title, QString text, QString buttonText,
                                                       KVErrorObj error)
{
    reportStepFailure(title, text, buttonText, error);
}

void KVLoginMainView::slotLoginUtilsCtrlFailed(QString title, QString text, QString buttonText, KVErrorObj error)
{
    reportStepFailure(title, text, buttonText, error);
}

void KVLoginMainView::slotDatabaseVersionInvalid()
{
    // The question below counts as the step's answer, so that no general error message follows it.
    ++m_stepAnswers;
    const int answer = KVInputDialog::showMessageWithThreeChoices(
        this, KVLanguageText::ui(KVTextId::LoginVersionTitle),
        KVLanguageText::ui(KVTextId::LoginVersionQuestion)
            .arg(KVApplicationName, LinkColour, KVLanguageText::sys(KVTextId::LoginDownloadAddress)),
        KVLanguageText::ui(KVTextId::LoginVersionUpdate), KVLanguageText::ui(KVTextId::LoginVersionDownload),
        KVLanguageText::ui(KVTextId::DialogCancelText));
    // Yes stands for the updater and No for the download page in the browser; after cancel neither
    // is opened. In all three cases the window becomes usable again.
    if (answer == QMessageBox::Yes) {
        updaterUi().show();
        updaterUi().slotStartLoaderLater();
    } else if (answer == QMessageBox::No) {
        QDesktopServices::openUrl(QUrl(KVLanguageText::sys(KVTextId::LoginDownloadAddress), QUrl::TolerantMode));
    }
    m_pUi->lineEditPassword->clear();
    disableInputComponents(false, false);
}

// Built on first use and then kept. It has no parent, so its window does not depend on this one
// being visible, and m_pUpdaterUi owns it.
KVUpdaterUi& KVLoginMainView::updaterUi()
{
    if (!m_pUpdaterUi)
        m_pUpdaterUi = std::make_unique<KVUpdaterUi>(nullptr);
    return *m_pUpdaterUi;
}

// The signals are connected only when the form is created, so opening it repeatedly does not add
// connections and slotShowLogin runs once for each signal.
KVRegisterForm& KVLoginMainView::registerForm()
{
    if (!m_pRegisterForm) {
        m_pRegisterForm = new KVRegisterForm(nullptr);
        connect(m_pRegisterForm, SIGNAL(signalUserCreated()), this, SLOT(slotShowLogin()));
        connect(m_pRegisterForm, SIGNAL(signalBackButtonPressed()), this, SLOT(slotShowLogin()));
    }
    return *m_pRegisterForm;
}

void KVLoginMainView::disableInputComponents(bool disabled, bool showProgress)
{
    m_pUi->progressBarInfiniteProgress->setVisible(showProgress);
    // Kept beside the widgets' own state because key presses still reach the window while its
    // inputs are disabled; keyPressEvent asks this flag.
    m_inputDisabled = disabled;
    // The single sign-on button is missing here, as it follows the portal's controller and is
    // switched by slots of its own.
    const QList<QWidget*> inputs{m_pUi->close, m_pUi->comboBoxUserName, m_pUi->lineEditPassword,
                                 m_pUi->pushButtonLogin, m_pUi->pushButtonNewUser, m_pUi->pushButtonProxyConfig,
                                 m_pUi->autologinCheck, m_pUi->startAtSystemBootCheck,
                                 m_pUi->labelIForgotMyPassword};
    for (QWidget* input : inputs)
        input->setEnabled(!disabled);
}

// The widgets are hidden but still in use: the retries read the name and the password from them,
// and signIn writes both back, so they cannot simply be removed from the form.
void KVLoginMainView::disableForbiddenControllsForSSO()
{
    const QList<QWidget*> unused{m_pUi->labelPassWord, m_pUi->labelUserName, m_pUi->comboBoxUserName,
                                 m_pUi->lineEditPassword, m_pUi->labelIForgotMyPassword, m_pUi->pushButtonNewUser,
                                 m_pUi->pushButtonLogin};
    for (QWidget* widget : unused)
        widget->hide();
}

// The check boxes come last: the list changes untick them.
void KVLoginMainView::update()
{
    clear();
    m_pUi->comboBoxUserName->addItems(KVSettingsService::getUserNames());
    // A last user who is no longer in the list gives -1, which leaves nothing selected.
    m_pUi->comboBoxUserName->setCurrentIndex(
        m_pUi->comboBoxUserName->findText(KVSettingsService::getLastUser(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pUi->autologinCheck->setChecked(KVSettingsService::getAutologin());
    m_pUi->startAtSystemBootCheck->setChecked(KVSystemRegistryService::instance()->getAutorun());
}

void KVLoginMainView::clear()
{
    m_pUi->comboBoxUserName->clear();
    m_pUi->lineEditPassword->clear();
}

// Every showing refills the fields from the settings and so drops a typed password.
// QWidget::show() is not virtual, so a call through a QWidget pointer skips this.
void KVLoginMainView::show()
{
    setViewGeometry();
    KVDialog::show();
    update();
}

void KVLoginMainView::hide()
{
    KVDialog::hide();
}

// The screen's own origin is not added: the window centres on the primary
// screen's size.
void KVLoginMainView::setViewGeometry()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The list of siblings contains the screen itself, so fewer than two means a single screen,
    // where the window system places the window.
    if (!screen || screen->virtualSiblings().size() < 2)
        return;
    const QRect geometry = screen->geometry();
    // On a primary screen of 1920 by 1080 the window of 590 by 460 goes to 960 - 295 = 665 and 540
    // - 230 = 310.
    move(geometry.width() / 2 - width() / 2, geometry.height() / 2 - height() / 2);
}

void KVLoginMainView::slotClosebuttonClicked()
{
    close();
}

void KVLoginMainView::slotShowProxyConfig()
{
    KVSetUpProxy proxyDialog(this);
    KVDialogPresenter::active()->present(proxyDialog);
    retranslateUi();
}

void KVLoginMainView::closeEvent(QCloseEvent* event)
{
    // Closing also ends the portal's controller, so a later startSSO begins with a new one.
    cleanupLoginController();
    KVDialog::closeEvent(event);
    // Accepted after the base class has had its turn, so the window closes even if that ignored
    // the event.
    event->accept();
}

// The dialog's own key handling is skipped: Escape must not close the window
// and Return must not press a default button.
void KVLoginMainView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return && !m_inputDisabled)
        loginUser(m_pUi->comboBoxUserName->currentText().toLower(), m_pUi->lineEditPassword->text(),
                  m_pUi->autologinCheck->isChecked());
    event->accept();
}

void KVLoginMainView::slotUserSelected(const QString& name)
{
    m_pUi->lineEditPassword->clear();
    // Normally the chosen entry is already current, so setting it again emits nothing and the slot
    // does not call itself without end.
    m_pUi->comboBoxUserName->setCurrentIndex(
        m_pUi->comboBoxUserName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pUi->autologinCheck->setChecked(false);
    m_pUi->startAtSystemBootCheck->setChecked(false);
}

// A new password is asked for only when the server is not in maintenance.
void KVLoginMainView::slotRequestNewPasswordForm()
{
    // The inputs stay disabled until slotServerMaintenanceReceived or slotHandleError runs;
    // whichever comes first enables them, unless the program ends, and removes both connections.
    disableInputComponents(true, true);
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    connect(rest, SIGNAL(signalMaintenanceModeReceived(bool)), this, SLOT(slotServerMaintenanceReceived(bool)));
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)), Qt::UniqueConnection);
    rest->isServerInMaintenanceMode();
}

// Both connections have to go with the first answer. The sign-in steps check for maintenance
// through the same signal of the same service, and a connection left behind would open the
// password dialog in the middle of a sign-in.
void KVLoginMainView::disconnectPasswordRequest()
{
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalMaintenanceModeReceived(bool)), this,
               SLOT(slotServerMaintenanceReceived(bool)));
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
}

void KVLoginMainView::slotServerMaintenanceReceived(bool inMaintenance)
{
    disableInputComponents(false, false);
    const QString name = m_pUi->comboBoxUserName->currentText().toLower();
    // Disconnected before any dialog opens, since other answers can arrive while the dialog is on
    // the screen.
    disconnectPasswordRequest();
    const QString ok = KVLanguageText::ui(KVTextId::DialogOkText);
    if (inMaintenance) {
        KVInputDialog::showMessage(messageParent(), KVLanguageText::ui(KVTextId::LoginMaintenanceTitle),
                                   KVLanguageText::ui(KVTextId::LoginMaintenance).arg(KVApplicationName), ok,
                                   KVErrorObj());
    } else if (name.isEmpty()) {
        KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::LoginPasswordRequestTitle),
                                   KVLanguageText::ui(KVTextId::LoginPasswordRequestNeedsEmail), ok, KVErrorObj());
    } else {
        KVResendPasswordRequestDialog dialog(name, this);
        KVDialogPresenter::active()->present(dialog);
    }
}

// An error of no listed kind would otherwise leave the inputs disabled and
// the busy bar running.
void KVLoginMainView::slotHandleError(ErrorObject* error_obj)
{
    error_obj->setHandledBy(QStringLiteral("KVLoginMainView"), QStringLiteral("slotHandleError"), true);
    disconnectPasswordRequest();
    KVErrorService* errors = KVErrorService::getInstance();
    // The order of the tests counts. A masked server error only releases the inputs, without a
    // message. A failed TLS handshake is a network error too and has to be caught before the
    // general network message, because it ends the program.
    if (errors->isKnownServerError(KVErrorService::DEFAULT_MASKED_ERROR_MESSAGE)) {
        disableInputComponents(false, false);
        return;
    }
    if (errors->isKnownNetworkError(QNetworkReply::SslHandshakeFailedError)) {
        endAfterSecureConnectionFailed(*error_obj);
        return;
    }
    disableInputComponents(false, false);
    if (error_obj->isNetworkError()) {
        showNetworkError();
        return;
    }
    KVInputDialog::showMessage(messageParent(), KVLanguageText::ui(KVTextId::LoginErrorTitle),
                               KVLanguageText::ui(KVTextId::LoginUnknownErrorDetails).arg(error_obj->getMessage()),
                               KVLanguageText::ui(KVTextId::DialogOkText), *error_obj);
}

// Kept as the program has always done it: the program ends with status 0.
void KVLoginMainView::endAfterSecureConnectionFailed(const KVErrorObj& error)
{
    KVInputDialog::showMessage(messageParent(), KVLanguageText::ui(KVTextId::LoginSecureConnectionTitle),
                               KVLanguageText::ui(KVTextId::LoginSecureConnectionFailed),
                               KVLanguageText::ui(KVTextId::DialogOkText), error);
    KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LoginSecureConnectionLog));
    // Only tells the main event loop to leave and then returns, so the fields are still emptied
    // and the callers run to their end before the program stops.
    QCoreApplication::exit(0);
    clear();
}

void KVLoginMainView::showNetworkError()
{
    KVInputDialog::showMessage(messageParent(), KVLanguageText::ui(KVTextId::LoginNetworkErrorTitle),
                               KVLanguageText::ui(KVTextId::LoginNetworkError),
                               KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
}

// The arguments carry no error object, so the message takes the last one that the error service
// recorded.
void KVLoginMainView::slotSSLError(KVConnection::KVServiceAccessCode code, QString text)
{
    Q_UNUSED(code)
    Q_UNUSED(text)
    endAfterSecureConnectionFailed(KVErrorService::getInstance()->getLastError());
}

void KVLoginMainView::slotNetworkErrorOccured(KVConnection::KVServiceAccessCode code, QString text)
{
    Q_UNUSED(code)
    Q_UNUSED(text)
    disableInputComponents(false, false);
    disconnectPasswordRequest();
    showNetworkError();
}

void KVLoginMainView::slotUnknownErrorOccured(KVConnection::KVServiceAccessCode code, QString text)
{
    Q_UNUSED(code)
    Q_UNUSED(text)
    disableInputComponents(false, false);
}

// Registration needs the current legal documents first: its links open them.
void KVLoginMainView::slotAddNewUser()
{
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    connect(rest, SIGNAL(signalLatestLegalDocumentsLoaded()), this, SLOT(slotLegalDocumentsLoaded()));
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotLoadingLegalDocumentsFailed(ErrorObject*)), Qt::UniqueConnection);
    // Disabled while the documents load, so a second click cannot start another request. One of
    // the two slots connected above enables the inputs again and removes both connections.
    disableInputComponents(true, true);
    rest->getLatestLegalDocuments();
}

void KVLoginMainView::disconnectLegalConnects()
{
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalLatestLegalDocumentsLoaded()), this,
               SLOT(slotLegalDocumentsLoaded()));
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotLoadingLegalDocumentsFailed(ErrorObject*)));
}

// The one-pixel resize makes the registration form lay itself out again.
void KVLoginMainView::slotLegalDocumentsLoaded()
{
    disconnectLegalConnects();
    disableInputComponents(false, false);
    KVRegisterForm& form = registerForm();
    // The form appears before this window is hidden, so one of the two is visible throughout.
    form.show();
    hide();
    const QSize size = form.size();
    form.resize(size.width() - 1, size.height());
    form.resize(size);
}

void KVLoginMainView::slotLoadingLegalDocumentsFailed(ErrorObject* error_obj)
{
    error_obj->setHandledBy(QStringLiteral("KVLoginMainView"), QStringLiteral("slotLoadingLegalDocumentsFailed"), true);
    disconnectLegalConnects();
    disableInputComponents(false, false);
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::LoginNetworkErrorTitle),
                               KVLanguageText::ui(KVTextId::LoginLegalDocumentsFailed),
                               KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
}

void KVLoginMainView::slotShowLogin()
{
    update();
    show();
    if (m_pRegisterForm)
        m_pRegisterForm->hide();
}

// Takes effect at once, whereas slotOnPushButtonLoginClicked writes the setting only after a
// successful sign-in.
void KVLoginMainView::slotOnStartAtSystemBootChecked()
{
    KVSystemRegistryService::instance()->setAutorun(m_pUi->startAtSystemBootCheck->isChecked());
}

void KVLoginMainView::slotIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the plain click on the icon. It only installs the menu, built afresh because its
    // entries depend on whether the window is visible now.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    QMenu* menu = trayIconContext();
    KVTranslucentMenu::getInstance()->apply(*menu);
    if (QSystemTrayIcon* trayIcon = KVTrayIcon::instance()->kalvorinTrayIcon())
        trayIcon->setContextMenu(menu);
}

// Each activation builds another menu; the window owns them all.
QMenu* KVLoginMainView::trayIconContext()
{
    auto* menu = new QMenu(this);
    const QString maximize = KVLanguageText::ui(KVTextId::LoginTrayMaximize);
    const QString minimize = KVLanguageText::ui(KVTextId::LoginTrayMinimize);
    const QString restore = KVLanguageText::ui(KVTextId::LoginTrayRestore);
    if (isVisible()) {
        menu->addAction(maximize, this, &QWidget::showMaximized);
        menu->addAction(minimize, this, &QWidget::showMinimized);
        menu->addAction(restore, this, &QWidget::showNormal);
    } else {
        // With the window hidden the entries act on nothing here; they emit signals and leave the
        // action to whoever is connected.
        menu->addAction(minimize, this, &KVLoginMainView::slotEmitMinimize);
        menu->addAction(maximize, this, &KVLoginMainView::slotEmitMaximize);
        menu->addAction(restore, this, &KVLoginMainView::slotEmitRestore);
    }
    menu->addAction(KVLanguageText::ui(KVTextId::LoginTrayQuit), qApp, &QCoreApplication::quit);
    return menu;
}

void KVLoginMainView::slotEmitMinimize()
{
    emit signalMinimize();
}

void KVLoginMainView::slotEmitRestore()
{
    emit signalRestore();
}

void KVLoginMainView::slotEmitMaximize()
{
    emit signalMaximize();
}

// The next controller starts without automatic sign-in, so it deletes the
// portal's cookies.
void KVLoginMainView::doLogout()
{
    show();
    if (!m_pSSOController)
        return;
    slotEnableButtonSSOLogin();
    disableForbiddenControllsForSSO();
    m_pSSOController->doLogoutAndShowSSODialog();
    disconnect(m_pSSOController, nullptr, this, nullptr);
    cleanupLoginController();
    startSSO(false);
}

void KVLoginMainView::reauthSSO()
{
    if (m_pSSOController)
        m_pSSOController->reauthSSO();
}

void KVLoginMainView::retranslateUi()
{
    setWindowTitle(LoginMainViewWindowTitle.arg(KVLanguageText::ui(KVTextId::LoginWindowTitle)));
    m_pUi->labelPassWord->setText(KVLanguageText::ui(KVTextId::LoginPasswordLabel));
    m_pUi->labelUserName->setText(KVLanguageText::ui(KVTextId::LoginUserNameLabel));
    m_pUi->pushButtonLogin->setText(KVLanguageText::ui(KVTextId::LoginButton));
    // The link's target is not opened: the click arrives as linkActivated and starts the password
    // request. Both values are filled in by a single arg() call, so a percent sign in the
    // translated text is not taken for a placeholder.
    m_pUi->labelIForgotMyPassword->setText(
        QStringLiteral("<a href = \"signalRequestNewPassword\" style = \"color: %1;\">%2</a>")
            .arg(LinkColour, KVLanguageText::ui(KVTextId::LoginForgotPassword)));
    m_pUi->pushButtonNewUser->setText(KVLanguageText::ui(KVTextId::LoginNewUser));
    m_pUi->autologinCheck->setText(KVLanguageText::ui(KVTextId::LoginAutoSignIn).arg(KVApplicationName));
    m_pUi->startAtSystemBootCheck->setText(KVLanguageText::ui(KVTextId::LoginStartWithSystem).arg(KVApplicationName));
    pushButtonSSOLogin->setText(KVLanguageText::ui(KVTextId::LoginButton));
    KVSystemInformation* information = KVSystemInformation::instance();
    m_pUi->labelVersionNumber->setText(KVLanguageText::ui(KVTextId::LoginBuildLabel)
                                       + QStringLiteral(": %1 %2")
                                             .arg(information->getInternalVersionNumber())
                                             .arg(KVAboutDialog::buildText()));
    m_pUi->labelVersionNumberProgram->setText(KVLanguageText::ui(KVTextId::LoginVersionLabel)
                                              + QStringLiteral(": %1").arg(information->getProgramVersionString()));
    m_pUi->labelServerURL->hide();
}

// Looks up the code for the name shown in the box. The setting has to be stored before the two
// calls that follow it, as the web profile reads its language from there; a name that is not
// listed hands on an empty code.
void KVLoginMainView::retranslateUi(const QString& languageName)
{
    const auto languages = KVLanguageText::languages();
    QString code;
    for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
        if (language.value() == languageName)
            code = language.key();
    }
    KVSettingsService::setProgramLanguage(code);
    setDefaultProfileLanguage();
    retranslateUi();
}

void KVLoginMainView::slotButtonSSOLoginClicked()
{
    // Blocks a second click while the portal is open. The controller's signal, a failed attempt or
    // a logout enables the button again.
    pushButtonSSOLogin->setEnabled(false);
    if (m_pSSOController)
        m_pSSOController->showSSOWindow();
}

void KVLoginMainView::slotEnableButtonSSOLogin()
{
    pushButtonSSOLogin->setEnabled(true);
}

void KVLoginMainView::slotDisableButtonSSOLogin()
{
    pushButtonSSOLogin->setEnabled(false);
}
