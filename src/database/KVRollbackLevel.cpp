/*
 * Collects what a rollback has to give back in two lists and replays each from its end, so that of
 * several entries for one object the oldest is applied last and wins.
 */
#include "KVRollbackLevel.h"

#include "KVBusinessLogicObject.h"

void KVRollbackLevel::onRollback(std::function<void()> restore)
{
    m_restorers.append(std::move(restore));
}

void KVRollbackLevel::remember(KVBusinessLogicObject& object)
{
    // Only the pointer is kept: the object has to live until the level is restored, cleared or
    // dropped.
    m_objects.append({&object, object.getLastModified(), object.getID(), object.isModified()});
}

void KVRollbackLevel::takeOver(KVRollbackLevel& committed)
{
    moveOnto(m_restorers, committed.m_restorers);
    moveOnto(m_objects, committed.m_objects);
}

void KVRollbackLevel::restore() const
{
    for (auto restore = m_restorers.crbegin(); restore != m_restorers.crend(); ++restore)
        (*restore)();
    for (auto saved = m_objects.crbegin(); saved != m_objects.crend(); ++saved) {
        saved->object->setID(saved->id);
        saved->object->setModified(saved->modified);
        // The time goes last, so it holds even if the setters before it touch it.
        saved->object->setLastModified(saved->lastModified);
    }
}

void KVRollbackLevel::clear()
{
    m_restorers.clear();
    m_objects.clear();
}

// Moved, not copied: a large import's part would be held twice.
template <typename Item>
void KVRollbackLevel::moveOnto(QVector<Item>& target, QVector<Item>& source)
{
    // An empty target takes the source's buffer whole, without moving one item.
    if (target.isEmpty()) {
        target.swap(source);
        return;
    }
    target.reserve(target.size() + source.size());
    for (Item& item : source)
        target.append(std::move(item));
    source.clear();
}
