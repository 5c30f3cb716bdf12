/*
 * Accepts the autorun wish without storing it, and always answers false when asked.
 */
#include "KVSystemRegistryService.h"

KVSystemRegistryService* KVSystemRegistryService::instance()
{
    static KVSystemRegistryService service;
    return &service;
}

void KVSystemRegistryService::setAutorun(bool autorun)
{
    Q_UNUSED(autorun)
}

bool KVSystemRegistryService::getAutorun() const
{
    return false;
}
