#include "KVWriteHold.h"

#include <QSqlDatabase>

#include "KVSqlCipherDriver.h"

KVWriteHold::KVWriteHold(const QSqlDatabase& database)
    : m_pDriver(qobject_cast<KVSqlCipherDriver*>(database.driver()))
{
    hold(true);
}

KVWriteHold::~KVWriteHold()
{
    hold(false);
}

bool KVWriteHold::step(const std::function<bool()>& work)
{
    struct Open
    {
        KVWriteHold& owner;
        explicit Open(KVWriteHold& hold)
            : owner(hold)
        {
            owner.hold(false);
        }
        ~Open() { owner.hold(true); }
    } open(*this);
    return work();
}

void KVWriteHold::hold(bool held)
{
    if (m_pDriver)
        m_pDriver->setWritesHeld(held);
}
