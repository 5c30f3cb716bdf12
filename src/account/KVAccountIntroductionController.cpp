#include "KVAccountIntroductionController.h"

#include "KVDeviceEntity.h"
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
    if (!settleLocalAccount()) {
        cleanupController();
        return false;
    }
    KVUserSettingsService::setIsFirsttime(m_accountData.getEmail(), true);
    cleanupController();
    emit signalLoginControllerFinished();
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
