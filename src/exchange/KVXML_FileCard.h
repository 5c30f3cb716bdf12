#pragma once

#include <QVariantList>

#include "KVFileCard.h"

// A card as the exchange file sees it: options as "mcanswer", cloze gaps as
// "inputitems". Built from a stored card it holds what the file carries of
// it: its attributes, its texts as they are stored (the writer converts
// them as it writes them) and wrapper copies of its options and gaps, which
// it owns as any card owns its own.
class KVXML_FileCard : public KVFileCard
{
    Q_OBJECT
    Q_PROPERTY(QVariantList mcanswer READ getXMLOptions WRITE addXMLOpitons)
    Q_PROPERTY(QVariantList inputitems READ getXMLInputItems WRITE addXMLInputItems)

public:
    KVXML_FileCard();
    explicit KVXML_FileCard(const KVFileCard& card);

    QVariantList getXMLOptions() const;
    void addXMLOpitons(const QVariantList& options);
    QVariantList getXMLInputItems() const;
    void addXMLInputItems(const QVariantList& items);
};
