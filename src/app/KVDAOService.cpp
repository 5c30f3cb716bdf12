#include "KVDAOService.h"

#include "KVDatabaseFactory.h"

KVDatabase* KVDAOService::getDatabase()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}
