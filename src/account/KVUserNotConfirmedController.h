#pragma once

#include "KVLoginBaseController.h"

class KVDeviceEntity;

// Settles a sign-in of a local account that is not confirmed yet: the server
// confirms the credentials, this computer becomes a device of the account,
// and the open database takes the key of the account's registration id.
class KVUserNotConfirmedController : public KVLoginBaseController
{
    Q_OBJECT

public:
    explicit KVUserNotConfirmedController(QObject* parent = nullptr);

    bool execute() override;
    void initController() override;
    void cleanupController() override;
    void prepareDevice(KVDeviceEntity& device);

public slots:
    void slotHandleError(ErrorObject* error_obj);
};
