#pragma once

#include <QDateTime>

// The light record of a card that a learn engine keeps in its boxes: the
// state of the card under the one learning method it was loaded for.
class KVFilecardRepresentation
{
public:
    KVFilecardRepresentation();
    KVFilecardRepresentation(unsigned int cardId, int box, int lessonId, QDateTime lastLearned, bool active);

    unsigned int getFileCardId();
    unsigned int getFileCardIdConst() const;
    int getBoxNr() const;
    void setBoxNr(int box);
    int getLectionId() const;
    QDateTime getLastLearnedAsDatetime();
    bool getActive() const;
    void setActive(bool active);

private:
    unsigned int m_cardId = 0;
    int m_box = 0;
    int m_lessonId = 0;
    QDateTime m_lastLearned;
    bool m_active = false;
};

// Records move as bytes: a card leaving a box shifts the records after it in
// one block copy, and a session start's growing vector need not copy each one.
Q_DECLARE_TYPEINFO(KVFilecardRepresentation, Q_MOVABLE_TYPE);
