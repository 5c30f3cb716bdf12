#pragma once

#include <QList>
#include <QObject>

#include "KVDeviceEntity.h"
#include "KVLearningMethod.h"
#include "KVSelectionStateCounts.h"

class KVFileCard;
class KVFilecardLearningMethod;
class KVFilecardStatistics;

// Base of the learn engines: which card of a learn selection comes next and
// where a card moves after an answer. The engines share the bookkeeping of an
// answer (counts of this computer, new box, both stores); each one adds its
// own steps through the hooks below.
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
    // Both run the bookkeeping every engine shares (answerCard).
    virtual bool answerWrong(KVFileCard& card);
    virtual bool answerRight(KVFileCard& card);
    // The two halves of an answer for a caller that stores it inside its own
    // transaction: the stores, then, once that transaction is committed, the
    // engine's own records (boxes, counts, the draw). An answer that is not
    // followed leaves the records as they were and the card still drawn.
    bool storeAnswer(KVFileCard& card, bool right);
    void followStoredAnswer();
    void forgetStoredAnswer();
    virtual int getLearnNumberOfCards();
    // How many cards the learn selection brought, before the engine's own
    // rules (due dates, daily limit) left any out.
    int getSelectionNumberOfCards() const;
    // The states the last load of the selection read, counted for the
    // session's learning history.
    const KVSelectionStateCounts& getSelectionStateCounts() const;
    virtual int getNumberOfWrongCards();
    virtual QList<int> getNumberOfCardsPerBox() = 0;
    virtual KVLearningMethod getLearningMethodType() const = 0;
    virtual void postProcessCurrentFileCard() = 0;
    virtual void resetLearnEngine() = 0;

    // One box up, box 6 stays; one box down, box 1 stays.
    static int boxAfterAnswer(bool right, int box);

protected:
    // Stamps the card as learned now, counts the answer on this computer's
    // statistics, puts the card's state for this method into its new box and
    // stores both, and the card's user-data row when it has none yet (all
    // joining the caller's transaction), then lets the engine's records follow.
    bool answerCard(KVFileCard& card, bool right);

    // The engine's steps of an answer, in the order answerCard takes them.
    // Whether the card is the one the engine expects an answer for.
    virtual bool acceptsAnswer(const KVFileCard& card, bool right) = 0;
    // The card lacks its statistics of this computer or its state for the
    // method (the text says which); the answer fails.
    virtual void answerRefused(const KVFileCard& card, bool right, qint64 reasonTextId);
    virtual int newBox(const KVFileCard& card, bool right, int box) const;
    // Last changes to the card before its state is stored.
    virtual void prepareStore(KVFileCard& card);
    // The stores worked: the engine's records follow.
    virtual void answerStored(const KVFileCard& card, bool right, int fromBox, int toBox) = 0;

    void setSelectionNumberOfCards(int count);
    // Counting starts afresh with every load of the selection.
    KVSelectionStateCounts* countSelectionStates();

private:
    struct StoredAnswer
    {
        const KVFileCard* card = nullptr;
        bool right = false;
        int fromBox = 0;
        int toBox = 0;
    };

    KVDeviceEntity m_device;
    StoredAnswer m_storedAnswer;
    int m_selectionNumberOfCards = 0;
    KVSelectionStateCounts m_selectionStateCounts;
};
