/*
 * Stores the data of one device and gives the type and both times a second form for JSON.
 * KVMapping turns the type to and from its name, and the times travel as milliseconds since 1970.
 * The entity has no change flag or last-modified time, unlike the records derived from
 * KVBusinessLogicObject.
 */
#include "KVDeviceEntity.h"

#include "KVMapping.h"

// Both times start at the epoch, a valid date, so a device never used or deactivated gives 0 in
// the JSON form.
KVDeviceEntity::KVDeviceEntity(QObject* parent)
    : QObject(parent)
    , m_lastUsed(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
    , m_lastDeactivated(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
}

// The fields are filled by the assignment, so a field added later has to be added there too, or
// copies lose it.
KVDeviceEntity::KVDeviceEntity(const KVDeviceEntity& other)
    : QObject(other.parent())
{
    *this = other;
}

// Leaves the Qt parent alone. Assigning an entity to itself needs no check, as each field just
// gets its own value.
KVDeviceEntity& KVDeviceEntity::operator=(const KVDeviceEntity& other)
{
    setID(other.getID());
    setDeviceType(other.getDeviceType());
    setHardwareID(other.getHardwareID());
    setName(other.getName());
    setEnabled(other.getEnabled());
    setLastUsed(other.getLastUsed());
    setLastDeactivated(other.getLastDeactivated());
    return *this;
}

KVDeviceEntity::~KVDeviceEntity() = default;

int KVDeviceEntity::getID() const
{
    return m_id;
}

void KVDeviceEntity::setID(int id)
{
    m_id = id;
}

KVConnection::KVDeviceType KVDeviceEntity::getDeviceType() const
{
    return m_deviceType;
}

void KVDeviceEntity::setDeviceType(KVConnection::KVDeviceType type)
{
    m_deviceType = type;
}

QString KVDeviceEntity::getDeviceTypeForJSON() const
{
    return KVConnection::KVMapping::instance()->getDeviceTypeForEnum(m_deviceType);
}

void KVDeviceEntity::setDeviceTypeForJSON(const QString& typeName)
{
    m_deviceType = KVConnection::KVMapping::instance()->getDeviceTypeForString(typeName);
}

QString KVDeviceEntity::getHardwareID() const
{
    return m_hardwareID;
}

void KVDeviceEntity::setHardwareID(const QString& hardwareID)
{
    m_hardwareID = hardwareID;
}

QString KVDeviceEntity::getName() const
{
    return m_name;
}

void KVDeviceEntity::setName(const QString& name)
{
    m_name = name;
}

bool KVDeviceEntity::getEnabled() const
{
    return m_enabled;
}

void KVDeviceEntity::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

QDateTime KVDeviceEntity::getLastUsed() const
{
    return m_lastUsed;
}

void KVDeviceEntity::setLastUsed(const QDateTime& lastUsed)
{
    m_lastUsed = lastUsed;
}

qint64 KVDeviceEntity::getLastUsedForJSON() const
{
    return m_lastUsed.toMSecsSinceEpoch();
}

void KVDeviceEntity::setLastUsedForJSON(qint64 milliseconds)
{
    // Read as UTC: 1000 becomes one second past midnight on 1 January 1970, whatever the local
    // zone.
    m_lastUsed = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

QDateTime KVDeviceEntity::getLastDeactivated() const
{
    return m_lastDeactivated;
}

void KVDeviceEntity::setLastDeactivated(const QDateTime& lastDeactivated)
{
    m_lastDeactivated = lastDeactivated;
}

qint64 KVDeviceEntity::getLastDeactivatedForJSON() const
{
    return m_lastDeactivated.toMSecsSinceEpoch();
}

void KVDeviceEntity::setLastDeactivatedForJSON(qint64 milliseconds)
{
    m_lastDeactivated = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}
