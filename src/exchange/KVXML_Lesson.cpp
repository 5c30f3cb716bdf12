/*
 * Builds a wrapper tree from a stored lesson by recursion and passes sub-lessons and cards through
 * as QVariant lists. Reading and appending work on the same two lists of the base class.
 */
#include "KVXML_Lesson.h"

#include "KVXML_FileCard.h"

KVXML_Lesson::KVXML_Lesson()
    : KVLesson(nullptr)
{
}

KVXML_Lesson::KVXML_Lesson(const KVLesson& lesson)
    : KVLesson(nullptr)
{
    copyProperties(lesson);
    // Each nested constructor copies its own subtree, so the recursion ends at lessons without
    // sub-lessons.
    for (KVLesson* subLesson : lesson.getSubLessons_const())
        getSubLessons().append(new KVXML_Lesson(*subLesson));
    for (KVFileCard* card : lesson.getFileCards_const())
        getFileCards().append(new KVXML_FileCard(*card));
}

QVariantList KVXML_Lesson::getXMLSublessons() const
{
    QVariantList lessons;
    for (KVLesson* lesson : getSubLessons_const())
        lessons.append(QVariant::fromValue(qobject_cast<KVXML_Lesson*>(lesson)));
    return lessons;
}

void KVXML_Lesson::addXMLSublessons(const QVariantList& lessons)
{
    for (const QVariant& item : lessons) {
        if (auto* lesson = item.value<KVXML_Lesson*>())
            getSubLessons().append(lesson);
    }
}

QVariantList KVXML_Lesson::getXMLFilecards() const
{
    QVariantList cards;
    for (KVFileCard* card : getFileCards_const())
        cards.append(QVariant::fromValue(qobject_cast<KVXML_FileCard*>(card)));
    return cards;
}

void KVXML_Lesson::addXMLFilecards(const QVariantList& cards)
{
    for (const QVariant& item : cards) {
        // An item of another type, or a null pointer, converts to null and is skipped.
        if (auto* card = item.value<KVXML_FileCard*>())
            getFileCards().append(card);
    }
}
