#pragma once

#include "KVAccountIntroductionController.h"

// Settles a sign-in of a local account that is not confirmed yet: the server
// confirms the credentials, this computer becomes a device of the account,
// and the open database takes the key of the account's registration id.
class KVUserNotConfirmedController : public KVAccountIntroductionController
{
    Q_OBJECT

public:
    explicit KVUserNotConfirmedController(QObject* parent = nullptr);

    void prepareDevice(KVDeviceEntity& device) override;

public slots:
    void slotHandleError(ErrorObject* error_obj) override;

protected:
    bool settleLocalAccount() override;
};
