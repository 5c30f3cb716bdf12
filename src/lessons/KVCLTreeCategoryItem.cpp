/*
 * Turns a category into a tree node with one child per lesson, reading its title from the category
 * on each call, so the category must outlive the node.
 */
#include "KVCLTreeCategoryItem.h"

#include "KVCLTreeLessonItem.h"
#include "KVCategory.h"
#include "KVLesson.h"

KVCLTreeCategoryItem::KVCLTreeCategoryItem(KVCategory* category, KVCLTreeItem* parent)
    : KVCLTreeItem(parent)
    , m_pCategory(category)
{
    for (KVLesson* lesson : category->getLessons())
        appendChild(new KVCLTreeLessonItem(lesson, this, false));
}

QString KVCLTreeCategoryItem::title() const
{
    return m_pCategory->getTitle();
}

KVBusinessLogicObject* KVCLTreeCategoryItem::businessLogicObject()
{
    // The base class would return m_pObject, which stays null here.
    return m_pCategory;
}
