#include "KVSystemRegistryDAO.h"

KVSystemRegistryDAO::KVSystemRegistryDAO(QObject* parent)
    : QObject(parent)
{
}

KVSystemRegistryDAO::~KVSystemRegistryDAO() = default;

// Each write locks the settings file and syncs it to disk, which every start
// would pay for the values it stores back unchanged.
bool KVSystemRegistryDAO::writeToSystemRegistry(const QString& key, const QVariant& value)
{
    const QVariant stored = m_settings.value(key);
    if (stored.userType() == value.userType() && stored == value)
        return true;
    m_settings.setValue(key, value);
    m_settings.sync();
    return true;
}

QVariant KVSystemRegistryDAO::readFromSystemRegistry(const QString& key, QVariant defaultValue)
{
    return m_settings.value(key, defaultValue);
}

void KVSystemRegistryDAO::removeKey(const QString& key)
{
    m_settings.remove(key);
    m_settings.sync();
}

QStringList KVSystemRegistryDAO::childGroupsOf(const QString& group)
{
    m_settings.beginGroup(group);
    const QStringList groups = m_settings.childGroups();
    m_settings.endGroup();
    return groups;
}
