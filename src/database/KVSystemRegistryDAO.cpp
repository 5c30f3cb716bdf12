#include "KVSystemRegistryDAO.h"

#include "KVLogger.h"
#include "KVRegistryWriteGroup.h"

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
    saveUnlessGrouped();
    return true;
}

QVariant KVSystemRegistryDAO::readFromSystemRegistry(const QString& key, QVariant defaultValue)
{
    return m_settings.value(key, defaultValue);
}

void KVSystemRegistryDAO::removeKey(const QString& key)
{
    m_settings.remove(key);
    saveUnlessGrouped();
}

QStringList KVSystemRegistryDAO::childGroupsOf(const QString& group)
{
    m_settings.beginGroup(group);
    const QStringList groups = m_settings.childGroups();
    m_settings.endGroup();
    return groups;
}

bool KVSystemRegistryDAO::save()
{
    m_settings.sync();
    if (m_settings.status() == QSettings::NoError)
        return true;
    KVLogger::instance()->logError(QStringLiteral("KVSystemRegistryDAO::save: The settings could not be written to ")
                                   + m_settings.fileName());
    return false;
}

void KVSystemRegistryDAO::saveUnlessGrouped()
{
    if (!KVRegistryWriteGroup::isOpen())
        m_settings.sync();
}
