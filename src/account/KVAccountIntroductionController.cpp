/*
 * Runs an account step in a fixed order: maintenance check, device preparation, introduction to
 * the server, local work. Subclasses supply the device details, the local work and the error slot.
 * The finished signal goes out only when all of it succeeded.
 */
#include "KVAccountIntroductionController.h"

#include "KVDeviceEntity.h"
#include "KVRegistryWriteGroup.h"
#include "KVUserSettingsService.h"

namespace {
const char* const ErrorSlot = SLOT(slotHandleError(ErrorObject*));
}

KVAccountIntroductionController::KVAccountIntroductionController(QObject* parent)
    : KVLoginBaseController(parent)
{
}

bool KVAccountIntroductionController::execute()
{
    initController();
    if (!passMaintenanceCheck())
        return false;
    KVDeviceEntity device;
    prepareDevice(device);
    if (!introduceComputerToAccount(device))
        return false;
    if (!storeLocalAccount()) {
        cleanupController();
        return false;
    }
    cleanupController();
    emit signalLoginControllerFinished();
    return true;
}

// The settings the step stores reach the settings file together, before the
// step reports its end.
bool KVAccountIntroductionController::storeLocalAccount()
{
    // Lives until this function returns, so the group ends before execute() emits its signal, also
    // when settling fails.
    KVRegistryWriteGroup settings;
    if (!settleLocalAccount())
        return false;
    KVUserSettingsService::setIsFirsttime(m_accountData.getEmail(), true);
    return true;
}

void KVAccountIntroductionController::initController()
{
    beginStep(ErrorSlot);
}

void KVAccountIntroductionController::cleanupController()
{
    endStep(ErrorSlot);
}
