#pragma once

#include "KVLoginBaseController.h"

// Brings a signed-in local account in line with the server: fetches a
// missing server id, and checks the stored registration id against the
// server's, adopting the server's.
class KVLoginUtilsController : public KVLoginBaseController
{
    Q_OBJECT

public:
    explicit KVLoginUtilsController(QObject* parent = nullptr);

    // The placeholder that a new local account holds until the server's
    // registration id replaces it; the user service stores the same text.
    static QString DefaultRegistrationID();

    bool execute() override;
    void initController() override;
    void cleanupController() override;
    bool updateCloudID(const QString& loginName);
    bool updateCloudIDAndRegID(const QString& loginName);

public slots:
    void slotHandleError(ErrorObject* error_obj);

private:
    bool downloadCloudID(const QString& loginName);
    bool registrationIdIsCurrent();
};
