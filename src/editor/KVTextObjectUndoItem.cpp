/*
 * Carries out undo and redo for objects that are inserted, removed or resized in an editor.
 * Undoing an insert and redoing a remove both hide the objects; the opposite steps show them.
 * Building an item changes nothing by itself, and a resize item needs both sizes set before it is
 * used.
 */
#include "KVTextObjectUndoItem.h"

#include "KVMedia.h"
#include "KVTextEdit.h"
#include "KVTextObject.h"

KVTextObjectUndoItem::KVTextObjectUndoItem(KVTextEdit* editor, KVCommand command)
    : m_pEditor(editor)
    , m_command(command)
{
}

KVTextObjectUndoItem::KVTextObjectUndoItem(KVTextObject* object, KVTextEdit* editor, KVCommand command)
    : KVTextObjectUndoItem(editor, command)
{
    m_objects.append(object);
}

KVTextObjectUndoItem::~KVTextObjectUndoItem()
{
    // Dropping an insert item ends the life of its objects; remove and resize items leave theirs
    // alone. The editor must still exist here.
    if (m_command != insert)
        return;
    for (KVTextObject* object : qAsConst(m_objects)) {
        m_pEditor->m_ownedObjects.removeAll(object);
        m_pEditor->releaseTextObject(object);
    }
}

void KVTextObjectUndoItem::append(KVTextObject* object)
{
    m_objects.append(object);
}

bool KVTextObjectUndoItem::hasObjs() const
{
    return !m_objects.isEmpty();
}

void KVTextObjectUndoItem::setNewSize(const QSize& size)
{
    m_newSize = size;
}

void KVTextObjectUndoItem::setOldSize(const QSize& size)
{
    m_oldSize = size;
}

void KVTextObjectUndoItem::undo()
{
    switch (m_command) {
    case insert:
        hideObjects();
        break;
    case remove:
        showObjects();
        break;
    case resize:
        // A resize concerns the first object only; an empty item does nothing.
        if (!m_objects.isEmpty())
            m_objects.first()->setSize(m_oldSize);
        break;
    }
}

void KVTextObjectUndoItem::redo()
{
    switch (m_command) {
    case insert:
        showObjects();
        break;
    case remove:
        hideObjects();
        break;
    case resize:
        if (!m_objects.isEmpty())
            m_objects.first()->setSize(m_newSize);
        break;
    }
}

void KVTextObjectUndoItem::hideObjects()
{
    m_pEditor->m_objectsChangedByUndo = true;
    for (KVTextObject* object : qAsConst(m_objects)) {
        m_pEditor->detachDeletedObject(object);
        if (KVMedia* media = object->media()) {
            // Marked as changed so that the new status is stored with the card's next save.
            m_pEditor->markMediaChanged(media);
            media->setStatus(KVConnection::KVObjectStatusRemoved);
        }
        m_pEditor->m_liveObjects.removeAll(object);
    }
}

void KVTextObjectUndoItem::showObjects()
{
    m_pEditor->m_objectsChangedByUndo = true;
    for (KVTextObject* object : qAsConst(m_objects)) {
        m_pEditor->attachTextObject(object);
        if (KVMedia* media = object->media()) {
            // Each showing takes one reference on the medium, before it is marked active again.
            media->incrementRef();
            m_pEditor->markMediaChanged(media);
            media->setStatus(KVConnection::KVObjectStatusActive);
        }
        m_pEditor->m_liveObjects.append(object);
    }
}
