#pragma once

#include <string>

#include <QDateTime>
#include <QPair>
#include <QSqlDatabase>
#include <QVariant>
#include <QVector>

class KVGenericDao;
class KVQueryRow;
class KVSelectionStateCounts;

// The learning states under one method of a set of cards, read in card order
// from the index of the session start's states and kept so: a session over
// a large lesson reads them in one range scan instead of looking each card
// up in the index, which costs more per card than reading its entry in
// passing. Cards whose ids lie far apart are looked up in bound id lists,
// since a range over them would mostly read other cards' states.
class KVMethodStatesOfCards
{
public:
    struct State
    {
        int cardId = 0;
        int box = 0;
        // Of the stored text; invalid for NULL or a text that is no time.
        QDateTime learned;
        bool active = false;
    };
    using Range = QPair<const State*, const State*>;

    // A range is read when it holds at most this many ids per card asked for.
    static constexpr int RangeIdsPerCard = 2;

    // The ids need be neither sorted nor distinct. Each state kept is counted
    // into stateCounts, when given. False when a statement failed.
    bool load(const KVGenericDao& dao, const QSqlDatabase& database, QVector<int> cardIds, int methodId,
              KVSelectionStateCounts* stateCounts);
    // The card's states in the order of the index; empty when it has none.
    // Cards asked for in id order are found without a search.
    Range ofCard(int cardId);

private:
    bool loadRange(const KVGenericDao& dao, const QSqlDatabase& database, const QVector<int>& cardIds, int methodId);
    bool loadLists(const KVGenericDao& dao, const QSqlDatabase& database, const QVector<int>& cardIds, int methodId);
    // Keeps the row when its card is one of cardIds; rows come in card order.
    void keepRow(const KVQueryRow& row, const QVector<int>& cardIds, int& nextCard);
    void keepState(const KVQueryRow& row, int cardId);
    // Most states share their learned text with the one before (every card
    // never learned carries the start of 1970): such a text is read and
    // converted once for the run.
    void readLearned(const KVQueryRow& row, State& state);

    QVector<State> m_states;
    // While a load runs.
    KVSelectionStateCounts* m_pStateCounts = nullptr;
    // The text of the states read last, when they had one.
    bool m_learnedIsText = false;
    std::string m_learnedBytes;
    QVariant m_learnedText;
    QDateTime m_learned;
    // Where the states of the card after the one asked for last would start.
    int m_nextState = 0;
};
