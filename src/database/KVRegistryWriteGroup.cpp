/*
 * Counts the open groups in one static counter without a lock; the destructor that brings it to
 * zero saves the stores.
 */
#include "KVRegistryWriteGroup.h"

#include "KVRegistryDAOAccessor.h"

int KVRegistryWriteGroup::s_openGroups = 0;

KVRegistryWriteGroup::KVRegistryWriteGroup()
{
    ++s_openGroups;
}

KVRegistryWriteGroup::~KVRegistryWriteGroup()
{
    if (--s_openGroups == 0)
        KVRegistryDAOAccessor::instance()->saveStores();
}

bool KVRegistryWriteGroup::isOpen()
{
    return s_openGroups > 0;
}
