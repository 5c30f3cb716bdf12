/*
 * Folds joined rows into cards. read() opens a card when the card id changes and gathers its
 * favourite flag and learning state in members; finishCard() hands these to the card once its last
 * row is past. take() must follow the last read(), since no further row closes the last card.
 */
#include "KVListedCardRows.h"

#include <QSqlQuery>
#include <QVariant>

#include "KVFileCard.h"
#include "KVFilecardLearningMethodDao.h"
#include "KVLesson.h"
#include "KVQueryRow.h"

namespace {
enum Column { CardId, OrderId, UserdataId, Favourite, StateId };
}

KVListedCardRows::KVListedCardRows(KVLesson* lesson, int shownMethodId)
    : m_pLesson(lesson)
    , m_shownMethodId(shownMethodId)
{
}

KVListedCardRows::~KVListedCardRows()
{
    // Only cards never taken are left here, as take() swaps the list for an empty one.
    qDeleteAll(m_cards);
}

void KVListedCardRows::read(const QSqlQuery& query)
{
    const KVQueryRow row(query);
    // Compares with the previous row only, so rows of one card must be adjacent; a returning id
    // would start a second card.
    if (!m_pCard || m_pCard->getID() != row.toInt(CardId)) {
        finishCard();
        startCard(row);
    }
    readUserdata(row);
    readState(row);
}

QList<KVFileCard*> KVListedCardRows::take()
{
    finishCard();
    QList<KVFileCard*> cards;
    cards.swap(m_cards);
    return cards;
}

void KVListedCardRows::startCard(const KVQueryRow& row)
{
    m_pCard = new KVFileCard(m_pLesson, KVFileCard::NoLearningState);
    m_pCard->setSidesLoaded(false);
    m_pCard->setID(row.toInt(CardId));
    m_pCard->setOrderId(row.toInt(OrderId));
    m_pCard->setStoredOrderId(m_pCard->getOrderId());
    m_pCard->setLessonForeignKey(m_pLesson->getID());
    m_cards.append(m_pCard);
    m_userdataId = 0;
    m_favourite = false;
    m_state = KVLearningStateValues();
}

void KVListedCardRows::readUserdata(const KVQueryRow& row)
{
    const int id = row.toInt(UserdataId);
    // The strict comparison makes repeated rows of the same user data harmless.
    if (id != 0 && (m_userdataId == 0 || id < m_userdataId)) {
        m_userdataId = id;
        m_favourite = row.toBool(Favourite);
    }
}

void KVListedCardRows::readState(const KVQueryRow& row)
{
    if (row.toInt(StateId) == 0)
        return;
    const KVLearningStateValues state =
        KVFilecardLearningMethodDao::listedValues(row, StateId, m_shownMethodId, m_localTimes);
    if (m_state.id == 0 || state.id < m_state.id)
        m_state = state;
}

void KVListedCardRows::finishCard()
{
    if (!m_pCard)
        return;
    m_pCard->setListedFavourite(m_favourite);
    m_pCard->setListedLearningState(m_shownMethodId, m_state.id == 0 ? nullptr : &m_state);
    m_pCard = nullptr;
}
