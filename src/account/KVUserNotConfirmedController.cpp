/*
 * Supplies what is particular to introducing an account that already exists locally: taking over
 * the server's registration id, naming the device's e-mail address and reacting to errors. Address
 * and id come from the shared communication user service, which must hold the account data by
 * then.
 */
#include "KVUserNotConfirmedController.h"

#include "KVCommunicationUserService.h"
#include "KVErrorService.h"

namespace {
const char* const ErrorSlot = SLOT(slotHandleError(ErrorObject*));
}

KVUserNotConfirmedController::KVUserNotConfirmedController(QObject* parent)
    : KVAccountIntroductionController(parent)
{
}

bool KVUserNotConfirmedController::settleLocalAccount()
{
    const KVCommunicationUserService* account = KVCommunicationUserService::getInstance();
    // The short circuit keeps the order: the user is stored as confirmed only after the
    // registration id was adopted.
    return adoptRegistrationId(account->getEmail(), account->getRegistrationID()) && storeUserConfirmed();
}

void KVUserNotConfirmedController::prepareDevice(KVDeviceEntity& device)
{
    fillDevice(device, KVCommunicationUserService::getInstance()->getEmail());
}

void KVUserNotConfirmedController::slotHandleError(ErrorObject* error_obj)
{
    takeError(error_obj, ErrorSlot);
    KVErrorService* errors = KVErrorService::getInstance();
    // The first match wins, so denied access is tested before the general network error.
    if (errors->isKnownServerError(KVErrorService::ACCOUNT_LOCKED))
        reactToAccountLocked();
    else if (errors->isKnownServerError(KVErrorService::DB_VERSION_INCOMPATIBLE))
        emit signalDatabaseVersionInvalid();
    else if (isBadCredentials())
        // Unlike the other steps this one keeps the account data.
        sendMessage(BadCredentialsMessage);
    else if (errors->isKnownNetworkError(QNetworkReply::ContentAccessDenied))
        reactToAccessDenied(*error_obj);
    else if (error_obj->isNetworkError())
        reactToNetworkError(*error_obj);
    else
        reactToUnhandledError(*error_obj);
}
