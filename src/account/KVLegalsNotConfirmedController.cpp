#include "KVLegalsNotConfirmedController.h"

#include <QUuid>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLogger.h"
#include "KVRestfulCommunicationService.h"
#include "KVUser.h"
#include "KVUserController.h"

namespace {
const char* const ConfirmedSignal = SIGNAL(signalLegalsSuccessfullyConfirmed(int));
const char* const ConfirmedSlot = SLOT(slotUserSucessfullyOnlineConfirmed(int));
}

KVLegalsNotConfirmedController::KVLegalsNotConfirmedController(QObject* parent)
    : KVLoginBaseController(parent)
{
}

// Errors of the legal check are nobody's here: its wait runs to the time-out,
// which leaves the server-unavailable flag for the callers.
bool KVLegalsNotConfirmedController::execute()
{
    m_serverAnswered = false;
    initController();
    if (!passMaintenanceCheck()) {
        // A server that refused even the maintenance check said nothing about
        // the documents: asking the user would show stale ones.
        m_serverUnavailable = true;
        return false;
    }
    int confirmedVersion = 0;
    KVDAOService::getDatabase()->getConfirmedLegalVersion(confirmedVersion);
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    m_serverAnswered = waitForRequest(rest->checkCurrentLegalConfirmation(confirmedVersion),
                                      SIGNAL(signalUserHasConfirmedLatestLegalVersion(bool,int)), LegalCheckTimeout,
                                      this, SLOT(slotTimertimeout()), {});
    const bool confirmed = rest->getCurrentLegalVersionConfirmed();
    const int currentVersion = rest->getCurrentLegalVersion();
    rest->setCurrentLegalVersionConfirmed(false);
    if (confirmed)
        recordConfirmation(currentVersion);
    cleanupController();
    return confirmed;
}

bool KVLegalsNotConfirmedController::serverAnswered() const
{
    return m_serverAnswered;
}

void KVLegalsNotConfirmedController::initController()
{
    beginStep(nullptr);
}

void KVLegalsNotConfirmedController::cleanupController()
{
    endStep(nullptr);
}

bool KVLegalsNotConfirmedController::confirmUserForLatestLegals(bool confirmed)
{
    if (!confirmed) {
        KVLogger::instance()->logNotice(QStringLiteral("User did not confirm the latest legal version."));
        clearServerAccountData();
        return false;
    }
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    connect(rest, ConfirmedSignal, this, ConfirmedSlot, Qt::UniqueConnection);
    rest->confirmUserForLegals();
    // The synchronisation after a sign-in checks the documents at once: it
    // must find them confirmed, or the user would be asked a second time.
    waitForSignal(rest, ConfirmedSignal, LegalCheckTimeout);
    return true;
}

void KVLegalsNotConfirmedController::clearServerAccountData()
{
    KVLoginBaseController::clearServerAccountData();
    KVUserController::instance()->getCurrentUser()->clear();
}

void KVLegalsNotConfirmedController::slotUserSucessfullyOnlineConfirmed(int latestLegalVersion)
{
    disconnect(KVRestfulCommunicationService::instance(), ConfirmedSignal, this, ConfirmedSlot);
    recordConfirmation(latestLegalVersion);
}

void KVLegalsNotConfirmedController::recordConfirmation(int version)
{
    const QString userUuid = KVUserController::instance()->getCurrentUser()->getUuid().toString();
    if (!KVDAOService::getDatabase()->setUserHasLatestLegalsConfirmed(version, userUuid, true))
        KVLogger::instance()->logError(
            QStringLiteral("KVLegalsNotConfirmedController: The confirmed legal version could not be recorded."));
}
