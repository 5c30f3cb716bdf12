#pragma once

#include "KVCLTreeItem.h"

class KVLesson;

// A lesson row; builds the items of the lesson's sub-lessons to any depth.
class KVCLTreeLessonItem : public KVCLTreeItem
{
    Q_OBJECT

public:
    KVCLTreeLessonItem(KVLesson* lesson, KVCLTreeItem* parent, bool visible);

    QString title() const override;
    KVLesson* getLesson() const;
    // Replaces the pointer only; the child items stay.
    void setLesson(KVLesson* lesson);

    virtual void setVisible(bool visible);
    virtual bool visible() const;
    virtual bool isVisible() const;

private:
    bool m_bVisible;
};
