/*
 * Fetches the account ids that the server holds and stores them for the local user. The two update
 * methods are the entry points: each opens the step with initController, sends a request through
 * the REST service and waits in awaitAnswer for its signal. The answers are then read from the
 * communication user service, not from the request itself. Errors that arrive meanwhile go to
 * slotHandleError.
 */
#include "KVLoginUtilsController.h"

#include "KVApplicationName.h"
#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorService.h"
#include "KVLanguageText.h"
#include "KVRestfulCommunicationService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/account-signin.h"
#include "texts/app-users.h"

namespace {
const char* const ErrorSlot = SLOT(slotHandleError(ErrorObject*));
}

KVLoginUtilsController::KVLoginUtilsController(QObject* parent)
    : KVLoginBaseController(parent)
{
}

QString KVLoginUtilsController::DefaultRegistrationID()
{
    return KVLanguageText::sys(KVTextId::UserPlaceholderRegId);
}

// Has no work of its own; the update methods do it and return their own results.
bool KVLoginUtilsController::execute()
{
    return true;
}

void KVLoginUtilsController::initController()
{
    beginStep(ErrorSlot);
}

void KVLoginUtilsController::cleanupController()
{
    endStep(ErrorSlot);
}

bool KVLoginUtilsController::updateCloudID(const QString& loginName)
{
    // An id already stored ends the call before initController, so no request is sent and nothing
    // has to be undone.
    if (!KVDAOService::getDatabase()->getUserCloudIDForLocalID(1).isEmpty())
        return true;
    initController();
    if (!downloadCloudID(loginName))
        return false;
    cleanupController();
    return true;
}

bool KVLoginUtilsController::updateCloudIDAndRegID(const QString& loginName)
{
    initController();
    // The maintenance check comes first: if it fails, neither id is requested.
    if (!passMaintenanceCheck() || !downloadCloudID(loginName))
        return false;
    if (!awaitAnswer(KVRestfulCommunicationService::instance()->downloadUserRegistrationID(),
                     SIGNAL(signalUserRegistrationIDDownloaded()), ServerAnswerTimeout))
        return false;
    const bool current = registrationIdIsCurrent();
    cleanupController();
    return current;
}

// The id is stored in the database at once, so that a later failure keeps it.
bool KVLoginUtilsController::downloadCloudID(const QString& loginName)
{
    if (!awaitAnswer(KVRestfulCommunicationService::instance()->loadUserIDByName(loginName),
                     SIGNAL(signalUserIDDownloaded()), ServerAnswerTimeout))
        return false;
    KVDAOService::getDatabase()->updateCloudIDForUser(KVCommunicationUserService::getInstance()->getUserCloudID());
    return true;
}

// Read and written under the signed-in user's name, whatever name was passed in.
bool KVLoginUtilsController::registrationIdIsCurrent()
{
    const QString serverId = KVCommunicationUserService::getInstance()->getRegistrationID();
    const QString userName = KVUserController::instance()->getCurrentUser()->getName();
    const QString storedId = KVUserSettingsService::getRegId(userName);
    if (storedId == serverId)
        return true;
    // The order of the operands matters: adoption must be tried even for a new account that still
    // holds the placeholder, and only the message is left out for it. The result is false even
    // when the adoption succeeds.
    if (adoptRegistrationId(userName, serverId) && storedId != DefaultRegistrationID())
        sendMessage(KVLanguageText::ui(KVTextId::SignInRegistrationIdChangedTitle),
                    KVLanguageText::ui(KVTextId::SignInRegistrationIdChangedBody).arg(KVApplicationName));
    return false;
}

void KVLoginUtilsController::slotHandleError(ErrorObject* error_obj)
{
    takeError(error_obj, ErrorSlot);
    if (isBadCredentials())
        reactToBadCredentials();
    else if (error_obj->isNetworkError())
        reactToNetworkError(*error_obj);
    else
        logUnhandledError();
}
