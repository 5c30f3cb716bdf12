/*
 * Walks categories, lessons and cards depth first and stops at the first id that turns up twice.
 * Each visit method hands its object's own id to take() before it descends, and a false result
 * passes straight up to messageFor(), which returns the text take() stored. The three id sets
 * belong to the search object, so ids are compared across the whole list, while gap uuids are
 * compared within one card.
 */
#include "KVXMLDuplicateIds.h"

#include "KVAnswerInputItem.h"
#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "texts/exchange-xml.h"

QString KVXMLDuplicateIds::messageFor(const QList<KVBusinessLogicObject*>& objects)
{
    KVXMLDuplicateIds search;
    for (const KVBusinessLogicObject* object : objects) {
        bool unique = true;
        if (auto* category = qobject_cast<const KVCategory*>(object))
            unique = search.visitCategory(*category);
        else if (auto* lesson = qobject_cast<const KVLesson*>(object))
            unique = search.visitLesson(*lesson);
        else if (auto* card = qobject_cast<const KVFileCard*>(object))
            unique = search.visitCard(*card);
        // Stopping here keeps the message of the first duplicate from being replaced by a later
        // one.
        if (!unique)
            break;
    }
    return search.m_message;
}

bool KVXMLDuplicateIds::visitCategory(const KVCategory& category)
{
    if (!take(m_categoryIds, category.getUserCategoryID(), KVTextId::XmlImportDuplicateCategoryId))
        return false;
    for (const KVLesson* lesson : category.getLessonsConst()) {
        if (!visitLesson(*lesson))
            return false;
    }
    return true;
}

bool KVXMLDuplicateIds::visitLesson(const KVLesson& lesson)
{
    if (!take(m_lessonIds, lesson.getUserLessonID(), KVTextId::XmlImportDuplicateLessonId))
        return false;
    for (const KVLesson* subLesson : lesson.getSubLessons_const()) {
        if (!visitLesson(*subLesson))
            return false;
    }
    for (const KVFileCard* card : lesson.getFileCards_const()) {
        if (!visitCard(*card))
            return false;
    }
    return true;
}

bool KVXMLDuplicateIds::visitCard(const KVFileCard& card)
{
    if (!take(m_cardIds, card.getUserCardID(), KVTextId::XmlImportDuplicateCardId))
        return false;
    if (card.getFilecardType() != KVConnection::FilecardTypeCloze)
        return true;
    // A fresh set for each card: the same uuid in two different cards is no duplicate.
    QSet<QString> gaps;
    for (const KVAnswerInputItem* gap : card.getItems_const()) {
        if (!take(gaps, gap->getUuid(), KVTextId::XmlImportDuplicateGapUuid))
            return false;
    }
    return true;
}

// An empty id matches nothing, so it may stand any number of times.
bool KVXMLDuplicateIds::take(QSet<QString>& seen, const QString& id, qint64 textId)
{
    if (id.isEmpty())
        return true;
    // With the ids "A", "", "" and "A", the two empty ones pass and the fourth call fails, naming
    // "A".
    if (seen.contains(id)) {
        m_message = KVLanguageText::ui(textId).arg(id);
        return false;
    }
    seen.insert(id);
    return true;
}
