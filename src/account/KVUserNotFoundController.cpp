/*
 * Creates the local account for an address whose credentials the server has confirmed. Settling
 * copies the server's account data, removes a local account of the same address, creates the new
 * one and then stores the user as confirmed. A failed creation ends the step with a message to the
 * user.
 */
#include "KVUserNotFoundController.h"

#include "KVCommunicationUserService.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVSettingsService.h"
#include "KVUserService.h"
#include "texts/account-signin.h"

namespace {
const char* const ErrorSlot = SLOT(slotHandleError(ErrorObject*));
}

KVUserNotFoundController::KVUserNotFoundController(QObject* parent)
    : KVAccountIntroductionController(parent)
{
}

// The account's database is created with the key of the server's
// registration id; nothing is left when that fails.
bool KVUserNotFoundController::settleLocalAccount()
{
    const KVServerAccountData account = KVCommunicationUserService::getInstance()->getAccountData();
    // The removal comes first, so that an account already listed under this address does not stand
    // in the way of the new one.
    removeLocalAccount(account.getEmail());
    return createLocalAccount(account) && storeUserConfirmed();
}

void KVUserNotFoundController::prepareDevice(KVDeviceEntity& device)
{
    fillDevice(device, m_accountData.getEmail());
}

void KVUserNotFoundController::removeLocalAccount(const QString& email)
{
    // The comparison is case-sensitive: with "Ann" listed, "ann" counts as absent and nothing is
    // deleted.
    if (!KVSettingsService::getUserNames().contains(email, Qt::CaseSensitive))
        return;
    try {
        KVSettingsService::deleteUser(email);
    } catch (const KVException&) {
        // A failed deletion is only logged; the creation is still tried, and its result decides
        // the step.
        logError(QStringLiteral("KVUserNotFoundController: Could not delete user with email ") + email);
    }
}

bool KVUserNotFoundController::createLocalAccount(const KVServerAccountData& account)
{
    try {
        KVUserService::createUser(account.getEmail(), account.getPassword(), account.getUserCloudID(),
                                  account.getRegistrationID());
        return true;
    } catch (const KVException& exception) {
        const QString cause = exception.reason();
        logError(QStringLiteral("KVUserNotFoundController: Could not create the local account: ") + cause);
        sendLocalSetupMessage(KVTextId::SignInAccountNotCreatedBody, cause);
        return false;
    }
}

void KVUserNotFoundController::slotHandleError(ErrorObject* error_obj)
{
    takeError(error_obj, ErrorSlot);
    KVErrorService* errors = KVErrorService::getInstance();
    // The first match wins, so the particular server errors and denied access come before the
    // general network error, and whatever remains counts as unhandled.
    if (errors->isKnownServerError(KVErrorService::DB_VERSION_INCOMPATIBLE))
        emit signalDatabaseVersionInvalid();
    else if (errors->isKnownServerError(KVErrorService::ACCOUNT_LOCKED))
        reactToAccountLocked();
    else if (isBadCredentials())
        reactToBadCredentials();
    else if (errors->isKnownServerError(KVErrorService::DEFAULT_MASKED_ERROR_MESSAGE)
             || errors->isKnownNetworkError(QNetworkReply::ContentAccessDenied))
        reactToAccessDenied(*error_obj);
    else if (error_obj->isNetworkError())
        reactToNetworkError(*error_obj);
    else
        reactToUnhandledError(*error_obj);
}
