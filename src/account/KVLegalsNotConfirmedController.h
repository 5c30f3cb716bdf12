#pragma once

#include "KVLoginBaseController.h"

// Asks the server whether the signed-in user confirmed the current legal
// documents, records a confirmed version in the user's database and carries
// the user's confirmation of changed documents to the server. Asking the user
// is the caller's work.
class KVLegalsNotConfirmedController : public KVLoginBaseController
{
    Q_OBJECT

public:
    explicit KVLegalsNotConfirmedController(QObject* parent = nullptr);

    bool execute() override;
    void initController() override;
    void cleanupController() override;
    // True when the confirmation was sent (its acknowledgement awaited for the
    // legal check's time-out), false when the user declined.
    bool confirmUserForLatestLegals(bool confirmed);
    // Also unloads the current user's content.
    void clearServerAccountData();
    // Whether the last execute() had the server's answer; a refused or
    // unanswered question says nothing about the documents.
    bool serverAnswered() const;

public slots:
    void slotUserSucessfullyOnlineConfirmed(int latestLegalVersion);

private:
    static void recordConfirmation(int version);

    bool m_serverAnswered = false;
};
