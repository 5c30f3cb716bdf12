/*
 * Builds a separate tree for the learn selection from a lesson node, copying title and visibility
 * while sharing the lesson object. Later changes to either tree's titles or visibility do not
 * reach the other.
 */
#include "KVCLTreeItemLearnSelection.h"

#include "KVCLTreeLessonItem.h"
#include "KVLesson.h"

KVCLTreeItemLearnSelection::KVCLTreeItemLearnSelection(KVCLTreeLessonItem* source, KVCLTreeItem* parent)
    : KVCLTreeItem(parent)
{
    // Without a source the node has no object and no children, and its key is 0.
    if (!source)
        return;
    m_pObject = source->businessLogicObject();
    m_bVisible = source->isVisible();
    m_title = source->title();
    for (KVCLTreeItem* child : source->children()) {
        auto* lessonChild = qobject_cast<KVCLTreeLessonItem*>(child);
        // A child left out here takes its whole subtree with it.
        if (lessonChild && lessonChild->getLesson() && !lessonChild->getLesson()->isMultimediaLesson())
            appendChild(new KVCLTreeItemLearnSelection(lessonChild, this));
    }
}

QString KVCLTreeItemLearnSelection::title() const
{
    return m_title;
}

int KVCLTreeItemLearnSelection::getPrimaryKey() const
{
    return m_pObject ? m_pObject->getID() : 0;
}

void KVCLTreeItemLearnSelection::setVisible(bool visible)
{
    m_bVisible = visible;
}

bool KVCLTreeItemLearnSelection::isVisible() const
{
    return m_bVisible;
}

void KVCLTreeItemLearnSelection::setTitle(const QString& title)
{
    m_title = title;
}

void KVCLTreeItemLearnSelection::removeChildren(KVCLTreeItemLearnSelection* item)
{
    // Removal shifts the list, so the next child is always at index 0.
    while (item->childCount() > 0) {
        auto* child = static_cast<KVCLTreeItemLearnSelection*>(item->child(0));
        removeChildren(child);
        item->removeChild(child);
    }
}
