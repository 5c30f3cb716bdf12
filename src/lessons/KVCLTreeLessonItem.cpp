/*
 * Wraps a lesson in a tree row and mirrors its sub-lessons as child rows, each built by the same
 * constructor until a lesson has none; the lesson pointer itself sits in the inherited m_pObject.
 */
#include "KVCLTreeLessonItem.h"

#include "KVLanguageText.h"
#include "KVLesson.h"
#include "texts/lessons-views.h"

KVCLTreeLessonItem::KVCLTreeLessonItem(KVLesson* lesson, KVCLTreeItem* parent, bool visible)
    : KVCLTreeItem(parent)
    , m_bVisible(visible)
{
    m_pObject = lesson;
    if (!lesson)
        return;
    // Only this item takes the caller's visible flag; the rows below it start with false.
    for (KVLesson* subLesson : lesson->getSubLessons())
        appendChild(new KVCLTreeLessonItem(subLesson, this, false));
}

QString KVCLTreeLessonItem::title() const
{
    if (const KVLesson* lesson = getLesson())
        return lesson->getDisplayTitle();
    return KVLanguageText::ui(KVTextId::TreeLessonWithoutLesson);
}

KVLesson* KVCLTreeLessonItem::getLesson() const
{
    return static_cast<KVLesson*>(m_pObject);
}

void KVCLTreeLessonItem::setLesson(KVLesson* lesson)
{
    m_pObject = lesson;
}

void KVCLTreeLessonItem::setVisible(bool visible)
{
    m_bVisible = visible;
}

bool KVCLTreeLessonItem::visible() const
{
    return m_bVisible;
}

bool KVCLTreeLessonItem::isVisible() const
{
    return visible();
}
