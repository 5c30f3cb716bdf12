#pragma once

#include "KVLoginBaseController.h"

class KVDeviceEntity;

// Settles a sign-in for an e-mail address without a usable local account:
// the server confirms the credentials, this computer becomes a device of the
// account, and the local account is created with its own database under the
// key of the account's registration id.
class KVUserNotFoundController : public KVLoginBaseController
{
    Q_OBJECT

public:
    explicit KVUserNotFoundController(QObject* parent = nullptr);

    bool execute() override;
    void initController() override;
    void cleanupController() override;
    void prepareDevice(KVDeviceEntity& device);

public slots:
    void slotHandleError(ErrorObject* error_obj);

private:
    static void removeLocalAccount(const QString& email);
    bool createLocalAccount(const KVServerAccountData& account);
};
