#pragma once

#include "KVLoginBaseController.h"

class KVDeviceEntity;

// The common run of the steps that introduce this computer to a server
// account whose local side is missing or unconfirmed: the server confirms
// the credentials and registers the device, then the step's local work
// settles the account, which is new on this computer afterwards.
class KVAccountIntroductionController : public KVLoginBaseController
{
    Q_OBJECT

public:
    explicit KVAccountIntroductionController(QObject* parent = nullptr);

    bool execute() override;
    void initController() override;
    void cleanupController() override;
    virtual void prepareDevice(KVDeviceEntity& device) = 0;

public slots:
    virtual void slotHandleError(ErrorObject* error_obj) = 0;

protected:
    // After the server calls; false (after its message) ends the step.
    virtual bool settleLocalAccount() = 0;

private:
    bool storeLocalAccount();
};
