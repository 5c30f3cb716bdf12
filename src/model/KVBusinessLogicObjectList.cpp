/*
 * Keeps records in the order they were added, hands each one its Qt parent and deletes whatever is
 * still listed when the list goes.
 */
#include "KVBusinessLogicObjectList.h"

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLesson.h"

template <typename T>
KVBusinessLogicObjectList<T>::KVBusinessLogicObjectList(QObject* owner)
    : m_pOwner(owner)
{
}

template <typename T>
void KVBusinessLogicObjectList<T>::deleteAll()
{
    // Taken out before deletion, so that a destructor that looks at this list
    // never meets its own element again.
    while (!this->isEmpty())
        delete this->takeFirst();
}

template <typename T>
KVBusinessLogicObjectList<T>::~KVBusinessLogicObjectList()
{
    deleteAll();
}

template <typename T>
T* KVBusinessLogicObjectList<T>::add(T* object)
{
    object->setParent(m_pOwner);
    this->append(object);
    return object;
}

// Only takes the pointer out: the record lives on and keeps its Qt parent.
template <typename T>
bool KVBusinessLogicObjectList<T>::remove(T* object)
{
    return this->removeOne(object);
}

template <typename T>
int KVBusinessLogicObjectList<T>::find(const uint& id) const
{
    for (int index = 0; index < this->size(); ++index) {
        // The first match wins when ids repeat.
        if (uint(this->at(index)->getID()) == id)
            return index;
    }
    return -1;
}

template <typename T>
T* KVBusinessLogicObjectList<T>::getById(const uint& id) const
{
    const int index = find(id);
    return index < 0 ? nullptr : this->at(index);
}

// The templates are defined in this .cpp, so a further record type needs its own instantiation
// here or it fails to link.
template class KVBusinessLogicObjectList<KVCategory>;
template class KVBusinessLogicObjectList<KVLesson>;
template class KVBusinessLogicObjectList<KVFileCard>;
