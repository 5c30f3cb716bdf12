#pragma once

#include <QVariantList>

#include "KVCategory.h"

// A category as the exchange file sees it: its lessons as the list property
// "lesson". Built from a stored category it holds lesson wrappers of its own.
class KVXML_Category : public KVCategory
{
    Q_OBJECT
    Q_PROPERTY(QVariantList lesson READ getXMLLessons WRITE addXMLLessons)

public:
    KVXML_Category();
    explicit KVXML_Category(const KVCategory& category);

    QVariantList getXMLLessons() const;
    // Appends; a reader adds one lesson at a time.
    void addXMLLessons(const QVariantList& lessons);
};
