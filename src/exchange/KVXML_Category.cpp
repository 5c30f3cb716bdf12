/*
 * Deep-copies a category's lessons into wrappers and passes them through a QVariant list property;
 * reading and appending work on the same lesson list.
 */
#include "KVXML_Category.h"

#include "KVXML_Lesson.h"

KVXML_Category::KVXML_Category()
    : KVCategory(nullptr)
{
}

KVXML_Category::KVXML_Category(const KVCategory& category)
    : KVCategory(nullptr)
{
    copyProperties(category);
    for (KVLesson* lesson : category.getLessonsConst())
        getLessons().append(new KVXML_Lesson(*lesson));
}

QVariantList KVXML_Category::getXMLLessons() const
{
    QVariantList lessons;
    // A plain KVLesson in the list would be cast to null here.
    for (KVLesson* lesson : getLessonsConst())
        lessons.append(QVariant::fromValue(qobject_cast<KVXML_Lesson*>(lesson)));
    return lessons;
}

void KVXML_Category::addXMLLessons(const QVariantList& lessons)
{
    for (const QVariant& item : lessons) {
        if (auto* lesson = item.value<KVXML_Lesson*>())
            getLessons().append(lesson);
    }
}
