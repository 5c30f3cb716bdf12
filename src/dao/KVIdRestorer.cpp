/*
 * Holds plain pointers, so each remembered object must still exist when restore writes its values
 * back; restore then empties the list for reuse.
 */
#include "KVIdRestorer.h"

#include "KVBusinessLogicObject.h"

void KVIdRestorer::remember(KVBusinessLogicObject& object)
{
    m_saved.append({&object, object.getID(), object.isModified(), object.getLastModified()});
}

void KVIdRestorer::restore()
{
    for (const Saved& saved : qAsConst(m_saved)) {
        saved.object->setID(saved.id);
        saved.object->setModified(saved.modified);
        saved.object->setLastModified(saved.lastModified);
    }
    m_saved.clear();
}
