/*
 * Loads the learning states of many cards under one method and hands them out card by card. load()
 * picks between one query over an id range and queries over id lists; both feed keepRow(), which
 * drops rows of cards not asked for. The states end up in m_states in ascending card order, on
 * which the search in ofCard() relies.
 */
#include "KVMethodStatesOfCards.h"

#include <algorithm>

#include <QSqlQuery>

#include "KVBoundIdList.h"
#include "KVGenericDao.h"
#include "KVLanguageText.h"
#include "KVQueryRow.h"
#include "KVRowState.h"
#include "KVSelectionStateCounts.h"
#include "texts/dao-cards.h"

namespace {

bool cardBefore(const KVMethodStatesOfCards::State& state, int cardId)
{
    return state.cardId < cardId;
}

}

bool KVMethodStatesOfCards::load(const KVGenericDao& dao, const QSqlDatabase& database, QVector<int> cardIds,
                                 int methodId, KVSelectionStateCounts* stateCounts)
{
    m_states.clear();
    m_nextState = 0;
    // A lesson's cards come in order of their order ids, which mostly follow their ids.
    if (!std::is_sorted(cardIds.cbegin(), cardIds.cend()))
        std::sort(cardIds.begin(), cardIds.end());
    // Needs the sorted order. Duplicates would also inflate the card count that the span is
    // compared with below.
    cardIds.erase(std::unique(cardIds.begin(), cardIds.end()), cardIds.end());
    if (cardIds.isEmpty())
        return true;
    m_states.reserve(cardIds.size());
    m_pStateCounts = stateCounts;
    // Widened before subtracting, so that ids far apart cannot overflow an int. Ids 10, 11 and 14
    // span 5; a small span per card favours the range query, a wide one the lists.
    const qint64 span = qint64(cardIds.last()) - cardIds.first() + 1;
    const bool loaded = span <= qint64(RangeIdsPerCard) * cardIds.size() ? loadRange(dao, database, cardIds, methodId)
                                                                         : loadLists(dao, database, cardIds, methodId);
    m_pStateCounts = nullptr;
    return loaded;
}

// Tries the place after the last answer first, so asking in ascending order mostly avoids the
// search. With states of cards 3, 3 and 7, card 3 gets two states, card 5 an empty range after a
// search, and card 7 is met directly. The range points into m_states and ends with the next
// load().
KVMethodStatesOfCards::Range KVMethodStatesOfCards::ofCard(int cardId)
{
    const State* end = m_states.cend();
    const State* first = m_states.cbegin() + m_nextState;
    if (first == end || first->cardId != cardId)
        first = std::lower_bound(m_states.cbegin(), end, cardId, cardBefore);
    const State* last = first;
    while (last != end && last->cardId == cardId)
        ++last;
    m_nextState = int(last - m_states.cbegin());
    return Range(first, last);
}

bool KVMethodStatesOfCards::loadRange(const KVGenericDao& dao, const QSqlDatabase& database,
                                      const QVector<int>& cardIds, int methodId)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    query.prepare(KVLanguageText::sys(KVTextId::SqlSelectMethodStatesInCardRange));
    query.addBindValue(methodId);
    query.addBindValue(cardIds.first());
    query.addBindValue(cardIds.last());
    if (!query.exec()) {
        dao.printQueryError(query);
        return false;
    }
    int nextCard = 0;
    // Built once before the loop; it reads whichever row the query stands on.
    const KVQueryRow row(query);
    while (query.next())
        keepRow(row, cardIds, nextCard);
    return !dao.endedOnError(query);
}

bool KVMethodStatesOfCards::loadLists(const KVGenericDao& dao, const QSqlDatabase& database,
                                      const QVector<int>& cardIds, int methodId)
{
    // Shared by all lists, so rows must ascend by card id across them too.
    int nextCard = 0;
    return KVBoundIdList::forEachRow(
        dao, database, KVLanguageText::sys(KVTextId::SqlSelectMethodStatesOfCards), cardIds.toList(),
        [&](QSqlQuery& query) { keepRow(KVQueryRow(query), cardIds, nextCard); }, {methodId});
}

// Walks rows and sorted ids side by side. nextCard stays put on a match, so further states of the
// same card are kept as well.
void KVMethodStatesOfCards::keepRow(const KVQueryRow& row, const QVector<int>& cardIds, int& nextCard)
{
    const int cardId = row.toInt(0);
    while (nextCard < cardIds.size() && cardIds.at(nextCard) < cardId)
        ++nextCard;
    if (nextCard < cardIds.size() && cardIds.at(nextCard) == cardId)
        keepState(row, cardId);
}

void KVMethodStatesOfCards::keepState(const KVQueryRow& row, int cardId)
{
    State state;
    state.cardId = cardId;
    const QVariant box = row.value(1);
    state.box = box.toInt();
    // Has to run before addState(), which receives the m_learnedText set here.
    readLearned(row, state);
    state.active = row.toBool(3);
    m_states.append(state);
    if (m_pStateCounts != nullptr)
        m_pStateCounts->addState(box, m_learnedText);
}

void KVMethodStatesOfCards::readLearned(const KVQueryRow& row, State& state)
{
    const std::string_view bytes = row.textBytes(2);
    const bool isText = bytes.data() != nullptr;
    // Equal text in consecutive rows reuses the parsed time. A value that is not text is read anew
    // each time.
    if (!isText || !m_learnedIsText || bytes != m_learnedBytes) {
        m_learnedText = row.value(2);
        m_learned = KVRowState::learnedTimeFromText(m_learnedText);
        m_learnedIsText = isText;
        if (isText)
            m_learnedBytes.assign(bytes.data(), bytes.size());
    }
    state.learned = m_learned;
}
