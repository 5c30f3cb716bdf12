#pragma once

#include <QMap>
#include <QVector>

#include "KVFilecardRepresentation.h"
#include "KVLearnBoxRecords.h"
#include "KVRandomSource.h"

// The six boxes of a random-method session: which box and card come next and
// where a card moves after an answer. It knows no database, so a session's
// draws can be replayed from a seed.
class KVLearnBoxes
{
public:
    // Throws KVException LearnEngineNotCreated when the chances do not add up to 100.
    KVLearnBoxes(QVector<int> probabilities, int activationBufferSize, KVRandomSource* random);

    void add(const KVFilecardRepresentation& record);
    void clear();
    // A copy of every box's records.
    QMap<int, QVector<KVFilecardRepresentation>> getData() const;
    int sizeOfBox(int box) const;
    int getLearnNumberOfCards() const;
    QList<int> getNumberOfCardsPerBox() const;

    // Throws KVException InvalidRandomRange for a negative bound.
    int getRandomNr(int min, int max);
    int generateRandomBoxNr();
    // Fills the active set of box 1 up to the buffer with inactive records
    // chosen at random and hands back the positions of all active ones; one
    // pass over the box, whatever its size.
    QVector<int> activateFilecardsBox1();
    // 0, 1 or 2, where 2 stands for two or more.
    int getActiveCardsInBoxOne() const;

    // Picks a box and a card in it; false when every box is empty.
    bool pick(int& box, int& index);
    // As pick, but none of the recent cards (oldest first) while another card
    // is in play; when every other card is recent, the longest run of the
    // newest recent cards that still leaves one is avoided, so the card handed
    // out last comes again only when it is the only card in play.
    bool pickAvoiding(const QList<unsigned int>& recentCardIds, int& box, int& index);
    KVFilecardRepresentation record(int box, int index) const;
    bool has(int box, int index) const;
    // Removes the record at box/index and hands it back.
    KVFilecardRepresentation take(int box, int index);
    // The last match in box order; false when the card is in no box.
    bool locate(unsigned int cardId, int& box, int& index) const;
    // Moves the record at box/index to the end of newBox.
    void move(int box, int index, int newBox);

    static int boxOfNumber(const QVector<int>& probabilities, int number);
    // The random method's rule: a new card answered right jumps to box 3, a
    // card of box 6 answered wrong falls back to it, else the common rule;
    // everActivated is the card's stored active flag.
    static int newBoxAfterAnswer(bool right, int box, bool everActivated);

    static constexpr int BoxCount = 6;
    // Weighted draws tried before a card outside the recent ones is taken
    // from all that are in play.
    static constexpr int MaximumRepeatRedraws = 100;

private:
    int firstFilledBox() const;
    // Ascending.
    QVector<int> activePositionsInBoxOne() const;
    // The position of the index-th inactive record of box 1, counted from 0.
    static int nthInactivePosition(const QVector<int>& activePositions, int index);
    bool pickOutside(const QList<unsigned int>& avoided, int& box, int& index);
    bool pickAnyInPlayOutside(const QList<unsigned int>& avoided, int& box, int& index);

    void forgetActivePosition(int index);

    const KVLearnBoxRecords& recordsOf(int box) const;

    QMap<int, KVLearnBoxRecords> m_boxes;
    // The positions of box 1's active records, ascending, kept with every
    // change of the box: a draw need not pass over the whole box.
    QVector<int> m_activeInBoxOne;
    QVector<int> m_probabilities;
    int m_activationBufferSize;
    KVRandomSource* m_pRandom;
};
