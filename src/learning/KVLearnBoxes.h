#pragma once

#include <QMap>
#include <QVector>

#include "KVFilecardRepresentation.h"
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
    QMap<int, QVector<KVFilecardRepresentation>> getData() const;
    QMap<int, QVector<KVFilecardRepresentation>>* getDataAsPointer();
    QVector<int> getProbabilityOfEachBox() const;
    int getLearnNumberOfCards() const;
    QList<int> getNumberOfCardsPerBox() const;

    // Throws KVException InvalidRandomRange for a negative bound.
    int getRandomNr(int min, int max);
    int generateRandomBoxNr();
    void activateFilecardsBox1();
    // 0, 1 or 2, where 2 stands for two or more.
    int getActiveCardsInBoxOne() const;

    // Picks a box and a card in it; false when every box is empty.
    bool pick(int& box, int& index);
    // As pick, but not the card drawn last while another one can be reached;
    // after a bounded number of tries the same card is handed out again.
    bool pickAvoiding(unsigned int lastCardId, int& box, int& index);
    KVFilecardRepresentation record(int box, int index) const;
    bool has(int box, int index) const;
    // Removes the record at box/index and hands it back.
    KVFilecardRepresentation take(int box, int index);
    // The last match in box order; false when the card is in no box.
    bool locate(unsigned int cardId, int& box, int& index) const;
    // Moves the record at box/index to the end of newBox.
    void move(int box, int index, int newBox);

    // The random method's rule; everActivated is the card's stored active flag.
    static int boxOfNumber(const QVector<int>& probabilities, int number);
    static int newBoxAfterAnswer(bool right, int box, bool everActivated);

    static const int BoxCount = 6;
    static const int MaximumRepeatRedraws = 1000;

private:
    int firstFilledBox() const;
    bool mayRepeat(int box) const;

    QMap<int, QVector<KVFilecardRepresentation>> m_boxes;
    QVector<int> m_probabilities;
    int m_activationBufferSize;
    KVRandomSource* m_pRandom;
};
