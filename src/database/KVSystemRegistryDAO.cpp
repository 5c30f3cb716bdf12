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

// A settings object keeps the first error of its life in status(), so the
// stores' own would call every later save failed. One made for this save
// shares their unsaved values (Qt keeps one image of the file per process)
// and tells whether this write reached the file.
bool KVSystemRegistryDAO::save()
{
    QSettings thisSave(m_settings.fileName(), m_settings.format());
    thisSave.sync();
    if (thisSave.status() == QSettings::NoError)
        return true;
    KVLogger::instance()->logError(QStringLiteral("KVSystemRegistryDAO::save: The settings could not be written to ")
                                   + thisSave.fileName());
    return false;
}

void KVSystemRegistryDAO::saveUnlessGrouped()
{
    if (!KVRegistryWriteGroup::isOpen())
        m_settings.sync();
}
