/*
 * Asks the server whether the entered credentials are valid and, if so, makes their password the
 * local one so that the local sign-in can resume. The step logs out, hands the entered data to the
 * communication user service, requests the user id, overrides the local password and signals its
 * end. Errors go to slotHandleError, which picks the message for the user.
 */
#include "KVWrongPasswordController.h"

#include "KVCommunicationUserService.h"
#include "KVErrorService.h"
#include "KVLogger.h"
#include "KVRestfulCommunicationService.h"
#include "KVUserController.h"

namespace {
const char* const ErrorSlot = SLOT(slotHandleError(ErrorObject*));
}

KVWrongPasswordController::KVWrongPasswordController(QObject* parent)
    : KVLoginBaseController(parent)
{
}

bool KVWrongPasswordController::execute()
{
    initController();
    if (!passMaintenanceCheck())
        return false;
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    // A log-out without answer does not stop the step.
    waitForRequest(rest->logOut(), SIGNAL(signalUserLoggedOut()), LogOutTimeout, nullptr, nullptr, {});
    // An unanswered log-out is tolerated, but an error state ends the step here, before the
    // entered data replaces the account data in the shared service.
    if (reachedErrorState()) {
        cleanupController();
        return false;
    }
    KVCommunicationUserService::getInstance()->setAccountData(m_accountData);
    if (!awaitAnswer(rest->loadUserIDByName(m_accountData.getEmail()), SIGNAL(signalUserIDDownloaded()),
                     ServerAnswerTimeout))
        return false;
    KVLogger::instance()->logNotice(QStringLiteral(
        "I18N Password for Cloud Account seems to be correct. Attempting to override Local DB Login PW."));
    // Read only after the server has answered the user id request, so a refused password never
    // reaches the local database.
    const QString password = KVCommunicationUserService::getInstance()->getAccountData().getPassword();
    // Returns false when the stored user can be neither loaded nor saved back; on success it also
    // renews the stored forms for automatic login if that is on.
    if (!KVUserController::instance()->overrideLocalLoginPasswordPlainText(password)) {
        logError(QStringLiteral("I18N Could not change the database's passwort locally."));
        sendMessage(QStringLiteral("Password could not be changed"),
                    QStringLiteral("The password, which has been changed on server, could not be stored into local "
                                   "Database. <br /><br />Please contact support for help."));
        cleanupController();
        return false;
    }
    KVLogger::instance()->logInformation(QStringLiteral("I18N New password set, resuming local login process."));
    // The step ends before the signal goes out, because a directly connected receiver runs inside
    // the emit and may start the next step there.
    cleanupController();
    emit signalLoginControllerFinished();
    return true;
}

void KVWrongPasswordController::initController()
{
    beginStep(ErrorSlot);
}

void KVWrongPasswordController::cleanupController()
{
    endStep(ErrorSlot);
}

void KVWrongPasswordController::slotHandleError(ErrorObject* error_obj)
{
    takeError(error_obj, ErrorSlot);
    KVErrorService* errors = KVErrorService::getInstance();
    if (isBadCredentials()) {
        reactToBadCredentials();
    } else if (errors->isKnownServerError(KVErrorService::DB_VERSION_INCOMPATIBLE)) {
        emit signalDatabaseVersionInvalid();
    } else if (errors->isKnownServerError(KVErrorService::ACCOUNT_LOCKED)) {
        reactToAccountLocked();
    } else if (error_obj->isNetworkError()) {
        sendMessage(OfflineMessage, *error_obj);
    } else {
        // An unrecognised error looks like bad credentials to the user; only the log tells the two
        // apart.
        logUnhandledError(QStringLiteral(" - show bad credentials"));
        sendMessage(BadCredentialsMessage);
    }
}
