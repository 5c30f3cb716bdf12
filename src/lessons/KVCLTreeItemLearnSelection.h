#pragma once

#include "KVCLTreeItem.h"

class KVCLTreeLessonItem;

// A learn-selection row: mirrors a lesson-tree item and its sub-tree, leaving
// out multimedia lessons and everything below them. The title is a copy made
// when the item is built.
class KVCLTreeItemLearnSelection : public KVCLTreeItem
{
    Q_OBJECT

public:
    KVCLTreeItemLearnSelection(KVCLTreeLessonItem* source, KVCLTreeItem* parent);

    QString title() const override;
    int getPrimaryKey() const;
    void setVisible(bool visible);
    bool isVisible() const;
    void setTitle(const QString& title);
    // Unlinks every item below item; deletes none.
    void removeChildren(KVCLTreeItemLearnSelection* item);

private:
    QString m_title;
    bool m_bVisible = false;
};
