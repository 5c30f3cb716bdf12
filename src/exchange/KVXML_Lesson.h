#pragma once

#include <QVariantList>

#include "KVLesson.h"

// A lesson as the exchange file sees it: sub-lessons as "lesson", cards as
// "cards". Built from a stored lesson it holds wrappers of its subtree.
class KVXML_Lesson : public KVLesson
{
    Q_OBJECT
    Q_PROPERTY(QVariantList lesson READ getXMLSublessons WRITE addXMLSublessons)
    Q_PROPERTY(QVariantList cards READ getXMLFilecards WRITE addXMLFilecards)

public:
    KVXML_Lesson();
    explicit KVXML_Lesson(const KVLesson& lesson);

    QVariantList getXMLSublessons() const;
    void addXMLSublessons(const QVariantList& lessons);
    QVariantList getXMLFilecards() const;
    void addXMLFilecards(const QVariantList& cards);
};
