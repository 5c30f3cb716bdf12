/*
 * A plain value holding a card's id, box, lesson, last learning time and active flag. Only the box
 * and the flag can change after construction. A default record has id 0, box 0 and is inactive.
 */
#include "KVFilecardRepresentation.h"

#include <utility>

KVFilecardRepresentation::KVFilecardRepresentation() = default;

KVFilecardRepresentation::KVFilecardRepresentation(unsigned int cardId, int box, int lessonId,
                                                   QDateTime lastLearned, bool active)
    : m_cardId(cardId)
    , m_box(box)
    , m_lessonId(lessonId)
    , m_lastLearned(std::move(lastLearned))
    , m_active(active)
{
}

unsigned int KVFilecardRepresentation::getFileCardId()
{
    return m_cardId;
}

unsigned int KVFilecardRepresentation::getFileCardIdConst() const
{
    return m_cardId;
}

int KVFilecardRepresentation::getBoxNr() const
{
    return m_box;
}

void KVFilecardRepresentation::setBoxNr(int box)
{
    // Changes the number only; moving the record to another box's list is the caller's task.
    m_box = box;
}

int KVFilecardRepresentation::getLectionId() const
{
    return m_lessonId;
}

QDateTime KVFilecardRepresentation::getLastLearnedAsDatetime()
{
    return m_lastLearned;
}

bool KVFilecardRepresentation::getActive() const
{
    return m_active;
}

void KVFilecardRepresentation::setActive(bool active)
{
    m_active = active;
}
