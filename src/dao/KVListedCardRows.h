#pragma once

#include <QList>

#include "KVLearningStateValues.h"
#include "KVLocalLearnedTimes.h"

class KVFileCard;
class KVLesson;
class KVQueryRow;
class QSqlQuery;

// The card table's rows of a lesson built from the rows of one statement in
// table order: card id and order id, then the id and favourite flag of its
// user data and the id, box, last learned time and active flag of its state
// under the shown method, each of them null when the card has none. A card
// with several user data or states comes in adjacent rows and shows the one
// of the lowest id, as its whole user data and states do. A card without
// user data is no favourite; its row is made when its user data is loaded.
class KVListedCardRows
{
public:
    KVListedCardRows(KVLesson* lesson, int shownMethodId);
    ~KVListedCardRows();
    KVListedCardRows(const KVListedCardRows&) = delete;
    KVListedCardRows& operator=(const KVListedCardRows&) = delete;

    void read(const QSqlQuery& query);
    // The cards read, which the caller owns from then on.
    QList<KVFileCard*> take();

private:
    void startCard(const KVQueryRow& row);
    void readUserdata(const KVQueryRow& row);
    void readState(const KVQueryRow& row);
    void finishCard();

    KVLesson* m_pLesson;
    const int m_shownMethodId;
    KVLocalLearnedTimes m_localTimes;
    QList<KVFileCard*> m_cards;
    KVFileCard* m_pCard = nullptr;
    // Of the card being read; id 0: none.
    int m_userdataId = 0;
    bool m_favourite = false;
    KVLearningStateValues m_state;
};
