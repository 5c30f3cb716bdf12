#pragma once

#include "KVAccountIntroductionController.h"

// Settles a sign-in for an e-mail address without a usable local account:
// the server confirms the credentials, this computer becomes a device of the
// account, and the local account is created with its own database under the
// key of the account's registration id.
class KVUserNotFoundController : public KVAccountIntroductionController
{
    Q_OBJECT

public:
    explicit KVUserNotFoundController(QObject* parent = nullptr);

    void prepareDevice(KVDeviceEntity& device) override;

public slots:
    void slotHandleError(ErrorObject* error_obj) override;

protected:
    bool settleLocalAccount() override;

private:
    static void removeLocalAccount(const QString& email);
    bool createLocalAccount(const KVServerAccountData& account);
};
