#pragma once

#include <memory>

#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>

#include "KVLearningMethod.h"

class KVAnswerStatistics;
class KVFileCard;
class KVLearnEngine;
class KVLearningHistoryManager;

// Runs one learning session: hands out the engine's cards, logs each answer
// and lets the engine move the card, and keeps the learning history running.
class KVLearnController : public QObject
{
    Q_OBJECT

public:
    // Throws what the engine factory throws.
    KVLearnController(const KVLearningMethod& method, const QList<int>& lessonIds, QObject* parent = nullptr);
    ~KVLearnController() override;

    void startLearning();
    void drawNextFileCardFromLearnEngine();
    // False when the answer could not be stored: the card stays drawn, and
    // the counts show only what is stored.
    bool currentFileCardTrue();
    bool currentFileCardFalse();
    void stopLearning();

    KVFileCard* getCurrentFileCard();
    int getFilecardCount();
    // The cards of the learn selection the engine loaded, due or not.
    int getSelectionCardCount() const;
    QList<int> getFilecardCountPerBox();
    int getWrongAnswerdFilecardCount();
    // 0 outside a started session.
    qint64 getPassedSecondsSinceLearningStarted();
    QMap<QString, long long> getLearnsessionStatistic();
    KVAnswerStatistics* getAnswerStatistics();

    // With the random method a card comes back only after this many others,
    // as long as the engine can offer another.
    static constexpr int RecentCardCount = 10;

signals:
    void signalFileCardDrawn(KVFileCard* card);

private:
    void drawAvoidingRecentCards();
    void handOut(KVFileCard* card);
    void rememberRecent(unsigned int cardId);
    bool answer(bool right);
    // The stores of one answer; false when the engine refused or failed it.
    bool recordAnswer(bool right);
    void createStatistics();
    bool storeStatistics();

    KVFileCard* m_pCurrentCard = nullptr;
    std::unique_ptr<KVLearnEngine> m_pEngine;
    std::unique_ptr<KVAnswerStatistics> m_pAnswerStatistic;
    std::unique_ptr<KVLearningHistoryManager> m_pHistoryManager;
    QMap<QString, long long> m_sessionStatistic;
    QQueue<unsigned int> m_recentCardIds;
};
