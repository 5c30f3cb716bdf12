/*
 * Gives the sign-in steps their shared machinery: it turns signal-driven server requests into
 * blocking calls, keeps the state of the step and maps failures to messages. A step opens with
 * beginStep, passes passMaintenanceCheck, sends its requests through awaitAnswer and closes with
 * endStep. While a nested event loop runs, answers, errors and time-outs reach slots that set
 * m_stepState, which is read once the loop has ended. The state goes back to idle when the step
 * ends, whereas m_serverUnavailable stays until the next beginStep, so that the caller can still
 * ask for it.
 */
#include "KVLoginBaseController.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QVariant>

#include "KVApplicationName.h"
#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDeviceEntity.h"
#include "KVErrorService.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRestfulCommunicationService.h"
#include "KVServiceAccessor.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVUserController.h"
#include "KVUserService.h"
#include "texts/account-signin.h"

// These bound each wait on its own, not a step as a whole: introduceComputerToAccount makes three
// calls in a row, so with 6000 ms for each it can block for up to 18 seconds.
int KVLoginBaseController::ServerAnswerTimeout = 6000;
int KVLoginBaseController::LogOutTimeout = 3500;
int KVLoginBaseController::LegalCheckTimeout = 2500;
int KVLoginBaseController::PortalTimeout = 1000;

namespace {
// Kept as text because the waits take signals of different senders as strings and use them as keys
// of the quit-signal map. That map compares the pointers, not the characters, which is enough for
// a map that is only filled, walked and cleared.
const char* const ErrorSignal = SIGNAL(signalErrorOccured(ErrorObject*));
const char* const MaintenanceSignal = SIGNAL(signalMaintenanceModeReceived(bool));
const QString DeviceNamePrefix = QStringLiteral("Kalvorin von ");

struct MessageTexts
{
    qint64 title;
    qint64 body;
    // Set for bodies with a placeholder for the application's name. The others go out without
    // arg(), which warns when a text has no placeholder to fill.
    bool withApplicationName;
};

MessageTexts textsOf(KVLoginBaseController::StepMessage message)
{
    // There is no default case, so a compiler can warn about a new message without texts. The
    // offline texts after the switch serve OfflineMessage and would also catch a value that is not
    // listed.
    switch (message) {
    case KVLoginBaseController::MaintenanceMessage:
        return {KVTextId::SignInMaintenanceTitle, KVTextId::SignInMaintenanceBody, true};
    case KVLoginBaseController::BadCredentialsMessage:
        return {KVTextId::SignInRefusedTitle, KVTextId::SignInBadCredentialsBody, false};
    case KVLoginBaseController::AccountLockedMessage:
        return {KVTextId::SignInAccountLockedTitle, KVTextId::SignInAccountLockedBody, false};
    case KVLoginBaseController::AccessDeniedMessage:
        return {KVTextId::SignInRefusedTitle, KVTextId::SignInAccessDeniedBody, false};
    case KVLoginBaseController::NetworkWithoutServerIdMessage:
        return {KVTextId::SignInNoServerIdNetworkTitle, KVTextId::SignInNoServerIdNetworkBody, true};
    case KVLoginBaseController::OfflineMessage:
        break;
    }
    return {KVTextId::SignInOfflineTitle, KVTextId::SignInOfflineBody, false};
}

KVRestfulCommunicationService* rest()
{
    return KVRestfulCommunicationService::instance();
}
}

KVLoginBaseController::KVLoginBaseController(QObject* parent)
    : QObject(parent)
    , m_accountData(nullptr)
{
}

KVLoginBaseController::~KVLoginBaseController() = default;

QString KVLoginBaseController::messageTitle(StepMessage message)
{
    return KVLanguageText::ui(textsOf(message).title);
}

QString KVLoginBaseController::messageBody(StepMessage message)
{
    const MessageTexts texts = textsOf(message);
    const QString body = KVLanguageText::ui(texts.body);
    return texts.withApplicationName ? body.arg(KVApplicationName) : body;
}

QString KVLoginBaseController::messageButton()
{
    return KVLanguageText::ui(KVTextId::SignInMessageButton);
}

// With useStoredPassword the password argument is ignored and the one kept in the private registry
// is taken. The communication service gets its copy last, when all fields are filled.
void KVLoginBaseController::setServerAccountData(const QString& email, const QString& password,
                                                 bool useStoredPassword)
{
    m_accountData.clear();
    if (useStoredPassword) {
        const QVariant stored = KVRegistryDAOAccessor::instance()
                                    ->getSystemRegistryDAO(PRIVATE_REGISTRY)
                                    ->readFromSystemRegistry(KVUserController::TagLoginMask, QString());
        m_accountData.setPassword(QString::fromUtf8(stored.toByteArray()));
    } else {
        m_accountData.setPassword(password);
    }
    m_accountData.setEmail(email);
    // The cloud id is read from the database that KVDAOService holds at this moment, so after a
    // change of database the account data have to be set again.
    m_accountData.setUserCloudID(KVDAOService::getDatabase()->getUserCloudIDForLocalID(1));
    KVCommunicationUserService::getInstance()->setAccountData(m_accountData);
}

// Not virtual: KVLegalsNotConfirmedController hides it with a version of its own, so a call
// through a base pointer runs this one and leaves the current user's content loaded.
void KVLoginBaseController::clearServerAccountData()
{
    m_accountData.clear();
    KVCommunicationUserService::getInstance()->clear();
}

// Reports through m_stepState: maintenance, error or unchanged. A time-out changes nothing, as no
// time-out slot is passed, so passMaintenanceCheck lets the step go on and its next request meets
// the silent server.
void KVLoginBaseController::checkMaintenanceMode()
{
    QMultiMap<const char*, QObject*> quitSignals;
    quitSignals.insert(ErrorSignal, KVErrorService::getInstance());
    connect(rest(), MaintenanceSignal, this, SLOT(slotMaintenanceModeReceived(bool)), Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), ErrorSignal, this, SLOT(slotBaseHandleError(ErrorObject*)));
    // An answer given up on never comes: nothing is left to wait for it.
    if (!waitForRequest(rest()->isServerInMaintenanceMode(), MaintenanceSignal, ServerAnswerTimeout, nullptr, nullptr,
                        quitSignals))
        disconnect(rest(), MaintenanceSignal, this, SLOT(slotMaintenanceModeReceived(bool)));
    // The handler must not outlive the check, or later errors would reach it beside the step's own
    // slot. When it has already removed itself, this second disconnect does nothing.
    disconnect(KVErrorService::getInstance(), ErrorSignal, this, SLOT(slotBaseHandleError(ErrorObject*)));
}

// True means only that something ended the wait in time, be it the awaited signal or a quit signal
// such as an error. With a timeout of 6000, an answer or an error after 800 ms finds the
// single-shot timer still active and gives true; once the timer has fired the result is false.
// Callers learn of errors from the step's state.
bool KVLoginBaseController::waitForSignal(QObject* sender, const char* signal, int timeout,
                                          QObject* timeoutReceiver, const char* timeoutSlot,
                                          QMultiMap<const char*, QObject*> quitSignals)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(timeout);
    connect(sender, signal, &loop, SLOT(quit()));
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Runs on the same time-out that ends the loop. As quit() only asks the loop to leave, the
    // slot has done its work before exec() returns.
    if (timeoutReceiver && timeoutSlot && *timeoutSlot)
        connect(&timer, SIGNAL(timeout()), timeoutReceiver, timeoutSlot);
    for (auto quit = quitSignals.cbegin(); quit != quitSignals.cend(); ++quit)
        connect(quit.value(), quit.key(), &loop, SLOT(quit()));
    timer.start();
    // The whole program's events are handled here, so user input and other slots can run before
    // the wait is over. A quit() ahead of exec() has no effect, so the answer has to arrive
    // through this loop.
    loop.exec();
    return timer.isActive();
}

bool KVLoginBaseController::waitForRequest(KVServiceAccessor* request, const char* signal, int timeout,
                                           QObject* timeoutReceiver, const char* timeoutSlot,
                                           const QMultiMap<const char*, QObject*>& quitSignals)
{
    // The answer is a signal of the shared service, so the request itself is needed only for the
    // abort. Should it be deleted while the loop runs, the guarded pointer turns null.
    const QPointer<KVServiceAccessor> pending(request);
    const bool answered = waitForSignal(rest(), signal, timeout, timeoutReceiver, timeoutSlot, quitSignals);
    if (!answered && pending)
        pending->abort();
    return answered;
}

bool KVLoginBaseController::waitForSignal(QObject* sender, const char* signal, int timeout)
{
    return waitForSignal(sender, signal, timeout, nullptr, nullptr, {});
}

// Serves events instead of sleeping, so network replies and timers still get through during the
// pause. One pass spends about 100 ms at most before the clock is looked at again.
void KVLoginBaseController::wait(int seconds)
{
    const QTime end = QTime::currentTime().addSecs(seconds);
    while (QTime::currentTime() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

bool KVLoginBaseController::reachedErrorState() const
{
    return m_stepState == StateError;
}

bool KVLoginBaseController::serverInMaintenanceMode() const
{
    return m_stepState == StateMaintenance;
}

bool KVLoginBaseController::serverUnavailable() const
{
    return m_serverUnavailable;
}

void KVLoginBaseController::slotTimertimeout()
{
    m_stepState = StateError;
    m_serverUnavailable = true;
}

// A server that is not in maintenance leaves the state at running, which is what lets
// passMaintenanceCheck return true.
void KVLoginBaseController::slotMaintenanceModeReceived(bool isInMaintenance)
{
    disconnectMaintenanceCall();
    if (isInMaintenance) {
        m_stepState = StateMaintenance;
        m_serverUnavailable = true;
    }
}

void KVLoginBaseController::slotMaintenanceCallFailed()
{
    disconnectMaintenanceCall();
    m_stepState = StateError;
}

void KVLoginBaseController::disconnectMaintenanceCall()
{
    disconnect(rest(), MaintenanceSignal, this, SLOT(slotMaintenanceModeReceived(bool)));
    disconnect(KVErrorService::getInstance(), ErrorSignal, this, SLOT(slotBaseHandleError(ErrorObject*)));
}

void KVLoginBaseController::slotBaseHandleError(ErrorObject* error_obj)
{
    m_stepState = StateError;
    disconnect(KVErrorService::getInstance(), ErrorSignal, this, SLOT(slotBaseHandleError(ErrorObject*)));
    error_obj->setHandledBy(QStringLiteral("KVLoginBaseController"), QStringLiteral("slotHandleError"), true);
    KVErrorService* errors = KVErrorService::getInstance();
    // Refused credentials are tested before the network case: AuthenticationRequiredError is
    // itself a network reply code and must not be taken for being offline.
    if (errors->isKnownServerError(KVErrorService::BAD_CREDENTIALS)
        || errors->isKnownNetworkError(QNetworkReply::AuthenticationRequiredError)) {
        logError(QStringLiteral("KVLoginBaseController::slotHandleError: Could not log in to cloud due to bad "
                                "credentials."));
        KVCommunicationUserService::getInstance()->clear();
        sendMessage(BadCredentialsMessage);
    } else if (error_obj->isNetworkError()) {
        // No message goes out here; the flag tells the caller, which words the failure itself.
        m_serverUnavailable = true;
        KVLogger::instance()->logDebug(
            QStringLiteral("KVLoginBaseController::slotHandleError: Network error - we are offline!"));
    } else {
        logError(QStringLiteral("KVLoginBaseController::slotHandleError: No Error Handling!"));
    }
}

void KVLoginBaseController::beginStep(const char* errorSlot)
{
    m_stepState = StateRunning;
    m_serverUnavailable = false;
    // Without an error slot no quit signal is entered either, so an error does not end awaitAnswer
    // early: it runs on to the answer or the time-out.
    if (!errorSlot)
        return;
    connect(KVErrorService::getInstance(), ErrorSignal, this, errorSlot);
    m_quitSignals.insert(ErrorSignal, KVErrorService::getInstance());
}

// Needs the same slot as beginStep, or that handler stays connected. Going idle wipes out the
// error and maintenance states, so they have to be read before.
void KVLoginBaseController::endStep(const char* errorSlot)
{
    m_stepState = StateIdle;
    m_quitSignals.clear();
    if (errorSlot)
        disconnect(KVErrorService::getInstance(), ErrorSignal, this, errorSlot);
}

bool KVLoginBaseController::passMaintenanceCheck()
{
    checkMaintenanceMode();
    if (serverInMaintenanceMode()) {
        // The step is closed before the message goes out, because directly connected receivers run
        // inside sendMessage and may start new work there.
        cleanupController();
        sendMessage(MaintenanceMessage);
        return false;
    }
    if (reachedErrorState()) {
        cleanupController();
        return false;
    }
    return true;
}

// The wait's own result is not needed: a time-out sets the error state through slotTimertimeout,
// an error through the step's slot. After false the step is already cleaned up and the caller has
// only to return; after true it is still open.
bool KVLoginBaseController::awaitAnswer(KVServiceAccessor* request, const char* signal, int timeout)
{
    waitForRequest(request, signal, timeout, this, SLOT(slotTimertimeout()), m_quitSignals);
    if (!reachedErrorState())
        return true;
    cleanupController();
    return false;
}

void KVLoginBaseController::sendMessage(StepMessage message, const KVErrorObj& error)
{
    emit signalLoginControllerFailed(messageTitle(message), messageBody(message), messageButton(), error);
}

void KVLoginBaseController::sendMessage(const QString& title, const QString& body)
{
    emit signalLoginControllerFailed(title, body, messageButton(), KVErrorObj());
}

void KVLoginBaseController::takeError(ErrorObject* error, const char* errorSlot)
{
    m_stepState = StateError;
    error->setHandledBy(className(), QStringLiteral("slotHandleError"), true);
    disconnect(KVErrorService::getInstance(), ErrorSignal, this, errorSlot);
}

bool KVLoginBaseController::isBadCredentials()
{
    KVErrorService* errors = KVErrorService::getInstance();
    return errors->isKnownServerError(KVErrorService::BAD_CREDENTIALS)
           || errors->isKnownNetworkError(QNetworkReply::AuthenticationRequiredError);
}

// Empties the communication service's account data only; the step's own m_accountData stays as it
// was.
void KVLoginBaseController::reactToBadCredentials()
{
    logError(className() + QStringLiteral("::slotAuthenticationError: Could not log in to cloud due to bad credentials."));
    KVCommunicationUserService::getInstance()->clear();
    sendMessage(BadCredentialsMessage);
}

void KVLoginBaseController::reactToAccountLocked()
{
    logError(className() + QStringLiteral("::slotHandleError: Could not log in to cloud due to account locked."));
    sendMessage(AccountLockedMessage);
}

void KVLoginBaseController::reactToAccessDenied(const KVErrorObj& error)
{
    logError(className() + QStringLiteral("::slotHandleError: The login to the cloud is forbidden."));
    KVCommunicationUserService::getInstance()->clear();
    rest()->logOut();
    sendMessage(AccessDeniedMessage, error);
}

void KVLoginBaseController::reactToNetworkError(const KVErrorObj& error)
{
    logError(className() + QStringLiteral("::slotNetworkError: I18N Network error."));
    const bool withoutServerId = KVCommunicationUserService::getInstance()->getUserCloudID().isEmpty();
    sendMessage(withoutServerId ? NetworkWithoutServerIdMessage : OfflineMessage, error);
}

void KVLoginBaseController::logUnhandledError(const QString& suffix)
{
    logError(className() + QStringLiteral("::slotHandleError - Error is not handled") + suffix + QLatin1Char('!'));
}

void KVLoginBaseController::reactToUnhandledError(const KVErrorObj& error)
{
    logUnhandledError();
    const QString detail = error.getErrorUserMessage();
    sendMessage(KVLanguageText::ui(KVTextId::SignInRefusedTitle),
                detail.isEmpty() ? KVLanguageText::ui(KVTextId::SignInUnexpectedAnswerBody) : detail);
}

// Unlike awaitAnswer, a failure here does not run cleanupController; closing the step is left to
// the caller. The same holds for adoptRegistrationId.
bool KVLoginBaseController::storeUserConfirmed()
{
    if (KVDAOService::getDatabase()->setUserConfirmed(true))
        return true;
    logError(className() + QStringLiteral(": The confirmed flag could not be stored."));
    sendLocalSetupMessage(KVTextId::SignInNotConfirmedLocallyBody);
    return false;
}

// metaObject() is virtual, so the log lines name the concrete step, provided that its class
// carries Q_OBJECT.
QString KVLoginBaseController::className() const
{
    return QString::fromLatin1(metaObject()->className());
}

// With an empty detail the body goes out as it is, so a text that contains %1 needs a detail, or
// the user sees the placeholder.
void KVLoginBaseController::sendLocalSetupMessage(qint64 bodyTextId, const QString& detail)
{
    const QString body = KVLanguageText::ui(bodyTextId);
    sendMessage(KVLanguageText::ui(KVTextId::SignInLocalSetupFailedTitle),
                detail.isEmpty() ? body : body.arg(detail));
}

void KVLoginBaseController::logError(const QString& line)
{
    KVLogger::instance()->logError(line);
}

void KVLoginBaseController::fillDevice(KVDeviceEntity& device, const QString& email)
{
    device.setHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    device.setDeviceType(KVConnection::KVDeviceTypeDesktopOsx);
    device.setName(DeviceNamePrefix + email);
    device.setEnabled(true);
}

// The calls run strictly one after the other, and the first failure ends the sequence with the
// step already cleaned up by awaitAnswer. A device record the server has accepted is not taken
// back when the last call fails.
bool KVLoginBaseController::introduceComputerToAccount(KVDeviceEntity& device)
{
    KVCommunicationUserService::getInstance()->setAccountData(m_accountData);
    if (!awaitAnswer(rest()->loadUserIDByName(m_accountData.getEmail()), SIGNAL(signalUserIDDownloaded()),
                     ServerAnswerTimeout))
        return false;
    if (!awaitAnswer(rest()->createOrUpdateDevice(device, QStringList{QStringLiteral("objectName")}),
                     SIGNAL(signalDeviceCreatedOrUpdated()), ServerAnswerTimeout))
        return false;
    return awaitAnswer(rest()->downloadUserRegistrationID(), SIGNAL(signalUserRegistrationIDDownloaded()),
                       ServerAnswerTimeout);
}

bool KVLoginBaseController::adoptRegistrationId(const QString& userName, const QString& registrationId)
{
    if (KVUserService::adoptRegistrationId(userName, registrationId))
        return true;
    logError(className() + QStringLiteral(": The registration id of the server was not taken over, the database "
                                          "keeps its key."));
    sendMessage(KVLanguageText::ui(KVTextId::SignInLocalSetupFailedTitle),
                KVUserService::registrationIdNotAdoptedText(userName));
    return false;
}
