/*
 * Runs one timer for two phases. Entering a phase sets the timer to that phase's limit, and its
 * expiry goes back to Idle and emits the signal that belongs to the phase. The limits are read
 * from the registry at each entry, so a changed value counts from the next start.
 */
#include "KVCloudTransferClock.h"

#include <QVariant>

#include "KVLanguageText.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemRegistryDAO.h"
#include "texts/exchange-dialogs.h"

// Both defaults are milliseconds: one minute and ten minutes.
const int KVCloudTransferClock::DefaultStallLimit = 60 * 1000;
const int KVCloudTransferClock::DefaultServerWait = 10 * 60 * 1000;

KVCloudTransferClock::KVCloudTransferClock(QObject* parent)
    : QObject(parent)
{
    connect(&m_timeout, &KVClockedTimeout::signalExpired, this, &KVCloudTransferClock::slotTimeout);
}

void KVCloudTransferClock::bytesMoved()
{
    enter(BytesMoving, stallLimit());
}

void KVCloudTransferClock::waitForServer()
{
    enter(ServerWorking, serverWait());
}

void KVCloudTransferClock::stop()
{
    m_timeout.stop();
    m_phase = Idle;
}

KVCloudTransferClock::Phase KVCloudTransferClock::phase() const
{
    return m_phase;
}

int KVCloudTransferClock::stallLimit()
{
    return storedMilliseconds(KVTextId::CloudTransferStallSetting, DefaultStallLimit);
}

int KVCloudTransferClock::serverWait()
{
    return storedMilliseconds(KVTextId::CloudImportOutcomeWaitSetting, DefaultServerWait);
}

void KVCloudTransferClock::enter(Phase phase, int milliseconds)
{
    m_phase = phase;
    m_timeout.start(milliseconds);
}

void KVCloudTransferClock::slotTimeout()
{
    // The phase is reset before the signal goes out, so a connected slot may start a new phase
    // without having it overwritten here.
    const Phase ended = m_phase;
    m_phase = Idle;
    if (ended == BytesMoving)
        emit signalStalled();
    else if (ended == ServerWorking)
        emit signalServerWaitOver();
}

int KVCloudTransferClock::storedMilliseconds(qint64 keyId, int fallback)
{
    bool ok = false;
    const int stored = KVRegistryDAOAccessor::instance()
                           ->getSystemRegistryDAO(PUBLIC_REGISTRY)
                           ->readFromSystemRegistry(KVLanguageText::sys(keyId), fallback)
                           .toInt(&ok);
    // Text that is no number, zero and negative values all give the default.
    return ok && stored > 0 ? stored : fallback;
}
