/*
 * Declares a learning summary whose Q_PROPERTY list forms its record: code that walks the Qt
 * meta-object can read and write each field by the name given there. The creation time goes as
 * milliseconds and the method as its id. Box 6 has two names, cardsInBox6 and learner_ref, whose
 * setters work together through m_boxSixReadFromRecord. Code that sets box 6 outside a record uses
 * setCardsInBoxSix, which leaves that flag alone.
 */
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include "KVBusinessLogicObject.h"
#include "KVLearningMethod.h"

// The summary of learning with one learn method: time, answers, box counts.
class KVLearningHistory : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(qint64 timestamp READ getCreationDateTimestamp WRITE setCreationDateTimestamp)
    Q_PROPERTY(int method_ref READ getLearningMethodInt WRITE setLearningMethodInt)
    Q_PROPERTY(QString device_ref READ getDeviceIDString WRITE setDeviceIDString)
    Q_PROPERTY(int durationInSeconds READ getDurationInSeconds WRITE setDurationInSeconds)
    Q_PROPERTY(int rightAnswerCount READ getRightAnswerCount WRITE setRightAnswerCount)
    Q_PROPERTY(int wrongAnswerCount READ getWrongAnswerCount WRITE setWrongAnswerCount)
    Q_PROPERTY(int numberOfFilecardAnswered READ getNumberOfFileCardsAnswered WRITE setNumberOfFileCardsAnswered)
    Q_PROPERTY(float factorOfSuccess READ getFactorOfSuccess WRITE setFactorOfSuccess)
    Q_PROPERTY(int cardsInBox1 READ getCardsInBoxOne WRITE setCardsInBoxOne)
    Q_PROPERTY(int cardsInBox2 READ getCardsInBoxTwo WRITE setCardsInBoxTwo)
    Q_PROPERTY(int cardsInBox3 READ getCardsInBoxThree WRITE setCardsInBoxThree)
    Q_PROPERTY(int cardsInBox4 READ getCardsInBoxFour WRITE setCardsInBoxFour)
    Q_PROPERTY(int cardsInBox5 READ getCardsInBoxFive WRITE setCardsInBoxFive)
    Q_PROPERTY(int cardsInBox6 READ getCardsInBoxSix WRITE setCardsInBoxSixFromRecord)
    // Sent as the count of box 6; read back only where a record carries no box 6.
    Q_PROPERTY(int learner_ref READ getCardsInBoxSix WRITE setLearnerRef)
    Q_PROPERTY(qint64 exam_ref READ getExam WRITE setExam)
    Q_PROPERTY(qint64 durationInMs READ getDurationInMs WRITE setDurationInMs)

public:
    // Starts with the current UTC time as creation time, unlike clear(), which leaves the epoch.
    explicit KVLearningHistory(QObject* parent = nullptr);
    // QObject has no copy, so histories are passed by pointer or reference.
    KVLearningHistory(const KVLearningHistory&) = delete;
    KVLearningHistory& operator=(const KVLearningHistory&) = delete;
    ~KVLearningHistory() override;

    int getDurationInSeconds() const;
    void setDurationInSeconds(int seconds);
    int getRightAnswerCount() const;
    void setRightAnswerCount(int count);
    int increaseRightAnswerCount();
    int getWrongAnswerCount() const;
    void setWrongAnswerCount(int count);
    int increaseWrongAnswerCount();
    int getNumberOfFileCardsAnswered() const;
    void setNumberOfFileCardsAnswered(int count);
    float getFactorOfSuccess() const;
    void setFactorOfSuccess(float factor);
    const KVLearningMethod& getLearningMethod() const;
    void setLearningMethod(const KVLearningMethod& method);
    int getLearningMethodInt() const;
    void setLearningMethodInt(int methodId);
    // Not among the properties above, so it does not travel with them.
    qint64 getLearningHistoryCloudID() const;
    void setLearningHistoryCloudID(qint64 cloudID);
    QDateTime getCreationDateTime() const;
    void setCreationDateTime(const QDateTime& creationDateTime);
    qint64 getCreationDateTimestamp() const;
    void setCreationDateTimestamp(qint64 milliseconds);
    QString getDeviceIDString() const;
    void setDeviceIDString(const QString& deviceId);
    qint64 getExam() const;
    void setExam(qint64 exam);
    qint64 getDurationInMs() const;
    // Kept apart from the seconds: setting one does not change the other.
    void setDurationInMs(qint64 milliseconds);

    // Boxes 1 to 6; other box numbers are ignored and read as 0.
    int getCardsInBox(int box) const;
    void setCardsInBox(int box, int count);
    // The reference is good as long as this object lives, and clear() writes to the same map.
    QMap<int, int>& getCardsInBoxMapRef();
    int getCardsInBoxOne() const;
    void setCardsInBoxOne(int count);
    int getCardsInBoxTwo() const;
    void setCardsInBoxTwo(int count);
    int getCardsInBoxThree() const;
    void setCardsInBoxThree(int count);
    int getCardsInBoxFour() const;
    void setCardsInBoxFour(int count);
    int getCardsInBoxFive() const;
    void setCardsInBoxFive(int count);
    int getCardsInBoxSix() const;
    void setCardsInBoxSix(int count);
    // Setter of the property cardsInBox6: beside storing the count it closes box 6 to
    // setLearnerRef until clear().
    void setCardsInBoxSixFromRecord(int count);
    void setLearnerRef(int count);

    // Resets the fields of this class; its body does not touch the id, status or modified state of
    // the base.
    void clear() override;

    static constexpr int FirstBox = 1;
    // The last box number counts as a box: loops over the boxes run up to and including it.
    static constexpr int LastBox = 6;

private:
    int m_durationInSeconds = 0;
    int m_rightAnswerCount = 0;
    int m_wrongAnswerCount = 0;
    int m_numberOfFileCardsAnswered = 0;
    // Box number to card count, for keys 1 to 6; a key that is absent reads as 0.
    QMap<int, int> m_cardsInBox;
    float m_factorOfSuccess = 0;
    KVLearningMethod m_learningMethod;
    qint64 m_learningHistoryCloudID = 0;
    // Kept in UTC by the constructor, clear() and the timestamp setter; setCreationDateTime stores
    // the time as given.
    QDateTime m_creationDateTime;
    QString m_deviceIDString;
    qint64 m_exam = 0;
    qint64 m_durationInMs = 0;
    // The server answers "learner_ref" with its own learner id, which must not
    // replace a box 6 count read from the same record.
    bool m_boxSixReadFromRecord = false;
};
