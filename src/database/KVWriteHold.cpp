/*
 * Holds back writes on the connection's driver for the lifetime of the object and lifts the holds
 * around each step.
 */
#include "KVWriteHold.h"

#include <QSqlDatabase>

#include "KVSqlCipherDriver.h"

// The cast gives null for another driver; then nothing is held and step() just runs the work.
KVWriteHold::KVWriteHold(const QSqlDatabase& database)
    : m_pDriver(qobject_cast<KVSqlCipherDriver*>(database.driver()))
{
    if (m_pDriver)
        m_pDriver->holdWrites();
}

KVWriteHold::~KVWriteHold()
{
    if (m_pDriver)
        m_pDriver->releaseWrites();
}

bool KVWriteHold::step(const std::function<bool()>& work)
{
    if (!m_pDriver)
        return work();
    // The destructor restores the lifted holds even when work() throws.
    struct Open
    {
        KVSqlCipherDriver& driver;
        const int holds;
        explicit Open(KVSqlCipherDriver& owner)
            : driver(owner)
            , holds(owner.liftWriteHolds())
        {
        }
        ~Open() { driver.restoreWriteHolds(holds); }
    } open(*m_pDriver);
    return work();
}
