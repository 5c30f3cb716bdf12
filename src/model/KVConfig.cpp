/*
 * Carries a key and value pair on top of the base record's id, change flag, time and status.
 */
#include "KVConfig.h"

KVConfig::KVConfig(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

KVConfig::KVConfig(const KVConfig& other)
    : KVBusinessLogicObject(nullptr)
    , m_key(other.m_key)
    , m_value(other.m_value)
{
    setID(other.getID());
    setModified(other.isModified());
    setLastModified(other.getLastModified());
    setStatus(other.getStatus());
}

KVConfig::~KVConfig() = default;

QString KVConfig::getKey() const
{
    return m_key;
}

void KVConfig::setKey(const QString& key)
{
    m_key = key;
}

QString KVConfig::getValue() const
{
    return m_value;
}

void KVConfig::setValue(const QString& value)
{
    m_value = value;
}

void KVConfig::clear()
{
    m_key.clear();
    m_value.clear();
    // Emptying does not mark the entry as changed; its id and status stay as they are.
    setModified(false);
}
