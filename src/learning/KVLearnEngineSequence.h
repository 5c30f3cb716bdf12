#pragma once

#include <QVector>

#include "KVFileCard.h"
#include "KVFilecardRepresentation.h"
#include "KVLearnEngine.h"

// The sequence method: every card of the selection once, in lesson order or
// shuffled; the cards answered wrong make up the next pass.
class KVLearnEngineSequence : public KVLearnEngine
{
    Q_OBJECT

public:
    KVLearnEngineSequence();
    ~KVLearnEngineSequence() override;

    // Throws KVException NoNextFileCard at the end of a pass.
    KVFileCard* getNextFileCard() override;
    bool loadFileCardFromDataBase(int cardId, KVFileCard& card) override;
    bool initLearnSelection(const QList<int>& lessonIds) override;
    int getLearnNumberOfCards() override;
    int getNumberOfWrongCards() override;
    QList<int> getNumberOfCardsPerBox() override;
    KVLearningMethod getLearningMethodType() const override;
    void postProcessCurrentFileCard() override;
    void resetLearnEngine() override;

protected:
    // Takes the card drawn last as the answered one; a second answer without
    // a new draw would count it twice and is refused.
    bool acceptsAnswer(const KVFileCard& card, bool right) override;
    void answerStored(const KVFileCard& card, bool right, int fromBox, int toBox) override;

private:
    bool loadPassInLessonOrder(const QList<int>& lessonIds);
    void dropRecordsOutsideTheBoxes();
    void countPassPerBox();
    void addToBoxCount(int box, int change);
    [[noreturn]] void endPass();

    QVector<KVFilecardRepresentation> m_pass;
    QVector<KVFilecardRepresentation> m_wrongCards;
    int m_position = 0;
    // The pass's cards per box, kept up to date: the view asks after every answer.
    QList<int> m_boxCounts;
    KVFileCard m_card;
    // Position in the pass of the card drawn and not yet answered; -1 when none.
    int m_drawnPosition = -1;
};
