#pragma once

#include <QDate>
#include <QMap>
#include <QPair>
#include <QObject>
#include <QtGlobal>

class QEvent;
class QTimer;
class KVFileCard;
class KVLearningHistory;
class KVSelectionStateCounts;

// Measures the learning time of one session while the user is active and
// keeps the day's learning-history row (and that of an exam card) up to date.
class KVLearningHistoryManager : public QObject
{
    Q_OBJECT

public:
    explicit KVLearningHistoryManager(int learningMethodId, QObject* parent = nullptr);
    // The session start counts only the cards outside the lessons whose
    // states the learn engine's load counted, while those counts still hold.
    KVLearningHistoryManager(int learningMethodId, const KVSelectionStateCounts& selection,
                             QObject* parent = nullptr);
    // Stores the open records.
    ~KVLearningHistoryManager() override;

    // The day's box counts of the whole collection and its count of cards
    // learned today are counted afresh only when the database may have
    // changed since the last count other than by this session's answers,
    // stored options and history rows (a move to another box, a
    // synchronisation, an import, another program) or the day has changed:
    // counting takes a look at every card, or at every card of the day. So an
    // answer first says it begins, before any of its stores, with the card it
    // is for, then which boxes its card went between (-1: it had no state for
    // the method), then that it was answered, or that it was rolled back.
    void answerBegins(int cardId);
    void filecardMovedBetweenBoxes(int fromBox, int toBox);
    // Its stores join the transaction the caller has open for the answer.
    void filecardAnswered(bool right);
    void answerRolledBack();
    bool eventFilter(QObject* watched, QEvent* event) override;
    qint64 getPassedSecondsSinceLearningStarted();

    static constexpr int IdleLimitSeconds = 180;
    // A tick later than this after the previous one means the computer slept.
    static constexpr qint64 LateTickMSecs = 60000;

public slots:
    void slotControllerDrewFileCard(KVFileCard* card);
    void timerTick();

signals:
    void learningHistoryTimerStarted();
    void learningHistoryTimerTick(int seconds);
    void learningHistoryTimerStopped();

private:
    KVLearningHistory* currentLearningHistoryObjectReference();
    bool historyObjectMustBeReplaced() const;
    void takeUpDayRecord();
    void countAtSessionStart(const KVSelectionStateCounts& selection);
    bool countFromSelection(const KVSelectionStateCounts& selection);
    bool countBoxes();
    bool countLearnedOnDay(const QDateTime& current);
    bool boxCountsStillHold() const;
    void takeSnapshotFromLearningStatusObjects(KVLearningHistory& record);
    void countFilecardsInBoxesToday(KVLearningHistory& record);
    // Moves the day's count on by what the answer changed of its card's
    // states counted on that day; false when the count has to be taken afresh.
    bool followAnsweredCard(const QDate& dayUtc);
    void increaseLearngroupHistoryTime();
    void finishLearngroupHistory();
    void startLearningHistoryTimer();
    void stopLearningHistoryTimer();
    // Stops the count after a late tick or at the idle limit and stores the day.
    void pauseCounting(qint64 logTextId, qint64 failureTextId);
    bool storeRecord(KVLearningHistory& record, const QString& deviceId);
    QString methodName() const;
    static qint64 now();
    static QString deviceId();
    static void log(const QString& text);

    int m_learningMethodId;
    KVLearningHistory* m_pDayRecord = nullptr;
    int m_idleLimit = IdleLimitSeconds;
    QTimer* m_pTimer = nullptr;
    qint64 m_countStart = 0;
    qint64 m_lastInput = 0;
    qint64 m_lastTick = 0;
    qint64 m_learngroupMark = 0;
    KVLearningHistory* m_pLearngroupRecord = nullptr;
    qint64 m_baseSeconds = 0;
    // While an answer is recorded the stores join the caller's transaction.
    bool m_joinTransaction = false;
    QMap<int, int> m_boxCounts;
    bool m_boxCountsKnown = false;
    // The learning states' change mark when the counts were last right.
    QPair<qint64, qint64> m_countedMark;
    bool m_unchangedSinceCount = false;
    // The count of cards learned on a UTC day (invalid: not known) and, while
    // an answer is recorded, how many of its card's states that count held
    // before its stores (-1: not known).
    int m_learnedOnDay = 0;
    QDate m_learnedOnDayDate;
    int m_answeredCardId = 0;
    int m_answeredCardCountedBefore = -1;
};
