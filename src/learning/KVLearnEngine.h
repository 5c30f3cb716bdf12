#pragma once

#include <QList>
#include <QObject>

#include "KVDeviceEntity.h"
#include "KVLearningMethod.h"

class KVFileCard;
class KVFilecardStatistics;

// Base of the learn engines: which card of a learn selection comes next and
// where a card moves after an answer. The engines share the bookkeeping of an
// answer (counts of this computer, new box, both stores), split in two steps
// so that each engine can update its own records in between.
class KVLearnEngine : public QObject
{
    Q_OBJECT

public:
    explicit KVLearnEngine(QObject* parent = nullptr);
    ~KVLearnEngine() override;

    // The card belongs to the engine and stays valid until the next draw.
    // Throws KVException NoNextFileCard when no card can be drawn.
    virtual KVFileCard* getNextFileCard() = 0;
    // As getNextFileCard, but none of the cards handed out lately (oldest
    // first) while the engine can offer another; the engines without a repeat
    // rule ignore them.
    virtual KVFileCard* getNextFileCardAvoiding(const QList<unsigned int>& recentCardIds);
    virtual bool loadFileCardFromDataBase(int cardId, KVFileCard& card) = 0;
    virtual bool initLearnSelection(const QList<int>& lessonIds) = 0;
    virtual bool answerWrong(KVFileCard& card) = 0;
    virtual bool answerRight(KVFileCard& card) = 0;
    virtual int getLearnNumberOfCards();
    virtual int getNumberOfWrongCards();
    virtual QList<int> getNumberOfCardsPerBox() = 0;
    virtual KVLearningMethod getLearningMethodType() const = 0;
    virtual void postProcessCurrentFileCard() = 0;
    virtual void resetLearnEngine() = 0;

protected:
    // Stamps the card as learned now under this engine's method and counts
    // the answer on this computer's statistics, which it hands back; false
    // when the card has no statistics for this computer.
    bool countAnswer(KVFileCard& card, bool right, KVFilecardStatistics*& statistics);
    // Puts the card into newBox and stores its state, then (only when that
    // worked) its statistics; the result is that of the last store made.
    // Both join the caller's transaction; the engine's own records change
    // only after they worked, so a rolled-back answer leaves them as they were.
    bool storeAnswer(KVFileCard& card, int newBox, KVFilecardStatistics& statistics);
    // The card's box under this engine's method, -1 when it has no state for it.
    int currentBox(const KVFileCard& card) const;

    KVDeviceEntity& device();

private:
    KVDeviceEntity m_device;
};
