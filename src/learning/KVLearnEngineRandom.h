#pragma once

#include <QMap>
#include <QVector>

#include "KVFileCard.h"
#include "KVFilecardRepresentation.h"
#include "KVLearnBoxes.h"
#include "KVLearnEngine.h"
#include "KVRandomSource.h"

// The random method: a box is drawn by its chance, then a card of it; of the
// new cards in box 1 only an activation buffer is in play.
class KVLearnEngineRandom : public KVLearnEngine
{
    Q_OBJECT

public:
    // Throws KVException LearnEngineNotCreated when the chances do not add up to 100.
    KVLearnEngineRandom(QVector<int> probabilities, int activationBufferSize);
    ~KVLearnEngineRandom() override;

    KVFileCard* getNextFileCard() override;
    KVFileCard* getNextFileCardAvoiding(const QList<unsigned int>& recentCardIds) override;
    bool loadFileCardFromDataBase(int cardId, KVFileCard& card) override;
    bool initLearnSelection(const QList<int>& lessonIds) override;
    int getLearnNumberOfCards() override;
    QList<int> getNumberOfCardsPerBox() override;
    KVLearningMethod getLearningMethodType() const override;
    void postProcessCurrentFileCard() override;
    void resetLearnEngine() override;

    int getRandomNr(int min, int max);
    int generateRandomBoxNr();

protected:
    // An answer without a draw since the last one is taken for the card's
    // record in the boxes; a card that is in none of them is refused.
    bool acceptsAnswer(const KVFileCard& card, bool right) override;
    void answerRefused(const KVFileCard& card, bool right, qint64 reasonTextId) override;
    int newBox(const KVFileCard& card, bool right, int box) const override;
    // The card's first answer turns its stored active flag on.
    void prepareStore(KVFileCard& card) override;
    void answerStored(const KVFileCard& card, bool right, int fromBox, int toBox) override;

    KVLearnBoxes& boxes();
    KVFileCard& cardObject();
    // Empties the card object and loads the record's card into it; false when
    // the store cannot load it.
    bool loadRecord(const KVFilecardRepresentation& record);
    void rememberDraw(int box, int index);
    void forgetDraw();
    int drawnBox() const;
    int drawnIndex() const;

private:
    KVRandomSource m_random;
    KVLearnBoxes m_boxes;
    int m_currentBox = -1;
    int m_targetBox = -1;
    int m_currentIndex = -1;
    KVFileCard m_card;
    unsigned int m_lastCardId = 0;
};
