/*
 * Picks from the media loaded for an export those that belong to parts the file carries. of()
 * first walks the exported lessons and fills three sets with the lesson ids, card ids and media
 * names left out, then tests each medium against them, so the walk must be complete before the
 * first test. The result holds the same pointers as the given list.
 */
#include "KVXMLExportedMedia.h"

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVMedia.h"

QList<KVMedia*> KVXMLExportedMedia::of(const KVBusinessLogicObject& exported, const QList<KVMedia*>& media)
{
    KVXMLExportedMedia parts;
    if (auto* category = qobject_cast<const KVCategory*>(&exported)) {
        for (const KVLesson* lesson : category->getLessonsConst())
            parts.visitLesson(*lesson, false);
    } else if (auto* lesson = qobject_cast<const KVLesson*>(&exported)) {
        parts.visitLesson(*lesson, false);
    }
    QList<KVMedia*> kept;
    for (KVMedia* medium : media) {
        if (!parts.isLeftOut(*medium))
            kept.append(medium);
    }
    return kept;
}

void KVXMLExportedMedia::visitLesson(const KVLesson& lesson, bool leftOut)
{
    // Once true, the flag stays true for everything below this lesson.
    leftOut = leftOut || lesson.isMultimediaLesson();
    if (leftOut)
        leaveOutLesson(lesson);
    for (const KVLesson* subLesson : lesson.getSubLessons_const())
        visitLesson(*subLesson, leftOut);
    for (const KVFileCard* card : lesson.getFileCards_const()) {
        if (leftOut || card->getFilecardType() == KVConnection::FilecardTypeVocabulary)
            m_leftOutCards.insert(card->getID());
    }
}

void KVXMLExportedMedia::leaveOutLesson(const KVLesson& lesson)
{
    m_leftOutLessons.insert(lesson.getID());
    if (!lesson.getAccordingMediaName().isEmpty())
        m_leftOutNames.insert(lesson.getAccordingMediaName());
}

bool KVXMLExportedMedia::isLeftOut(const KVMedia& medium) const
{
    // One match is enough. A key of 0 is passed over, so it cannot match an object whose id is 0.
    return m_leftOutNames.contains(medium.getMediaName())
           || (medium.getFKFilecard() != 0 && m_leftOutCards.contains(medium.getFKFilecard()))
           || (medium.getFKLesson() != 0 && m_leftOutLessons.contains(medium.getFKLesson()));
}
