#pragma once

#include <QObject>

#include "KVSystemRegistryType.h"

class KVPrivateSystemRegistryDAO;
class KVPublicSystemRegistryDAO;
class KVSystemRegistryDAO;

// Hands out the public and the private settings store. Callers ask for a store
// on every use: a sign-in may replace the private one.
class KVRegistryDAOAccessor : public QObject
{
    Q_OBJECT

public:
    static KVRegistryDAOAccessor* instance();

    // Never null. While no usable private store exists, the private store
    // reads empty and refuses writes.
    KVSystemRegistryDAO* getSystemRegistryDAO(KVSystemRegistryType type);
    // Builds the private store anew from the current system identifier; on
    // failure the previous one stays in use.
    void reloadSysId();
    // Writes what the stores hold unsaved to the settings file; false when that failed.
    bool saveStores();

private:
    KVRegistryDAOAccessor();
    ~KVRegistryDAOAccessor() override;

    static void setApplicationIdentity();
    KVPrivateSystemRegistryDAO* createPrivateRegistry();

    KVPublicSystemRegistryDAO* m_pPublicSystemRegistry;
    KVPrivateSystemRegistryDAO* m_pPrivateSystemRegistry = nullptr;
};
