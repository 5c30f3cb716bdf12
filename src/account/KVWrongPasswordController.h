#pragma once

#include "KVLoginBaseController.h"

// Settles a sign-in whose password does not match the local one: when the
// server accepts the entered credentials, they become the local password.
class KVWrongPasswordController : public KVLoginBaseController
{
    Q_OBJECT

public:
    explicit KVWrongPasswordController(QObject* parent = nullptr);

    bool execute() override;
    void initController() override;
    void cleanupController() override;

public slots:
    void slotHandleError(ErrorObject* error_obj);
};
