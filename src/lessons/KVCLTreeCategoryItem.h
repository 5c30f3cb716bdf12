#pragma once

#include "KVCLTreeItem.h"

class KVCategory;

// A category row; builds the category's whole lesson tree below itself.
class KVCLTreeCategoryItem : public KVCLTreeItem
{
    Q_OBJECT

public:
    KVCLTreeCategoryItem(KVCategory* category, KVCLTreeItem* parent);

    QString title() const override;
    KVBusinessLogicObject* businessLogicObject() override;

private:
    KVCategory* m_pCategory;
};
