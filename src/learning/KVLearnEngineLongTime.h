#pragma once

#include <QDateTime>
#include <QMap>
#include <QVector>

#include "KVLearnEngineRandom.h"

// The long-time method: a card is due when its box's interval in days has
// passed since it was last learned; a session asks each due card once.
class KVLearnEngineLongTime : public KVLearnEngineRandom
{
    Q_OBJECT

public:
    // Throws KVException LearnEngineNotCreated when the chances do not add up to 100.
    KVLearnEngineLongTime(QVector<int> probabilities, QVector<int> intervals);
    ~KVLearnEngineLongTime() override;

    KVFileCard* getNextFileCard() override;
    // Each due card is asked once a session: nothing to avoid.
    KVFileCard* getNextFileCardAvoiding(const QList<unsigned int>& recentCardIds) override;
    bool initLearnSelection(const QList<int>& lessonIds) override;
    int getLearnNumberOfCards() override;
    QList<int> getNumberOfCardsPerBox() override;
    KVLearningMethod getLearningMethodType() const override;
    void postProcessCurrentFileCard() override;
    void resetLearnEngine() override;

protected:
    // Only the card drawn last can be answered, and only once.
    bool acceptsAnswer(const KVFileCard& card, bool right) override;
    // The random method's log lines, box rule and active flag are not this
    // method's: the plain ones of every engine.
    void answerRefused(const KVFileCard& card, bool right, qint64 reasonTextId) override;
    int newBox(const KVFileCard& card, bool right, int box) const override;
    void prepareStore(KVFileCard& card) override;
    void answerStored(const KVFileCard& card, bool right, int fromBox, int toBox) override;

private:
    bool isDue(const KVFilecardRepresentation& record, const QDate& today) const;
    static int readDailyLimit(int loadedCount);

    QMap<int, QVector<KVFilecardRepresentation>> m_answered;
    QVector<int> m_intervals;
    QDateTime m_sessionStart;
};
