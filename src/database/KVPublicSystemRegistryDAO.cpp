/*
 * Hands reads and writes on to the base class with key, value and default unchanged, so what is
 * stored is what the base class makes of it.
 */
#include "KVPublicSystemRegistryDAO.h"

KVPublicSystemRegistryDAO::KVPublicSystemRegistryDAO(QObject* parent)
    : KVSystemRegistryDAO(parent)
{
}

bool KVPublicSystemRegistryDAO::writeToSystemRegistry(const QString& key, const QVariant& value)
{
    return KVSystemRegistryDAO::writeToSystemRegistry(key, value);
}

QVariant KVPublicSystemRegistryDAO::readFromSystemRegistry(const QString& key, QVariant defaultValue)
{
    return KVSystemRegistryDAO::readFromSystemRegistry(key, defaultValue);
}
