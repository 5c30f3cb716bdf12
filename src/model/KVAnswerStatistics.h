/*
 * Declares a record whose properties form its outside view: their names and simple types are what
 * code working through Qt's meta-object system sees. The JSON accessors serve as adapters between
 * those types and the QUuid and QDateTime fields. The local card id and the device are no
 * properties, so the base class's copyProperties() does not carry them over, whereas copying by
 * value does.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "KVBusinessLogicObject.h"
#include "KVDeviceEntity.h"

// One answer given to one card; held by value in lists.
class KVAnswerStatistics : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(QString uuID READ getUuIdForJSON WRITE setUuIdForJSON)
    Q_PROPERTY(qint64 card_ref READ getFilecardCloudID WRITE setFilecardCloudID)
    Q_PROPERTY(bool rightAnswer READ getRightAnswered WRITE setRightAnswered)
    Q_PROPERTY(int method_ref READ getLearningMethodeId WRITE setLearningMethodId)
    Q_PROPERTY(int currentBox READ getCurrentBox WRITE setCurrentBox)
    Q_PROPERTY(qint64 startTime READ getStartTimeForJSON WRITE setStartTimeForJSON)
    Q_PROPERTY(qint64 answerTime READ getAnswerTimeForJSON WRITE setAnswerTimeForJSON)

public:
    explicit KVAnswerStatistics(QObject* parent = nullptr);
    // For a record whose UUID is already known; the constructor above makes up a new one.
    KVAnswerStatistics(const QUuid& uuid, QObject* parent = nullptr);
    // The copy gets the source's Qt parent and the base fields of a new record.
    KVAnswerStatistics(const KVAnswerStatistics& other);
    // Written by hand because QObject's own assignment is deleted, and lists of values need one.
    KVAnswerStatistics& operator=(const KVAnswerStatistics& other);
    ~KVAnswerStatistics() override;

    // Compares the answer's fields and the devices' names only.
    bool operator==(const KVAnswerStatistics& other) const;
    bool operator!=(const KVAnswerStatistics& other) const;

    QUuid getUuId() const;
    void setUuId(const QUuid& uuid);
    QString getUuIdForJSON() const;
    void setUuIdForJSON(const QString& uuidText);
    // The card's local id, separate from the cloud id, which is the one published as card_ref.
    int getFilecardId() const;
    void setFilecardId(int cardId);
    bool getRightAnswered() const;
    void setRightAnswered(bool right);
    const KVDeviceEntity& getDevice() const;
    void setDevice(const KVDeviceEntity& device);
    qint64 getFilecardCloudID() const;
    void setFilecardCloudID(qint64 cloudID);
    // The property method_ref names this getter, so a rename has to be made in both places.
    int getLearningMethodeId() const;
    void setLearningMethodId(int methodId);
    int getCurrentBox() const;
    void setCurrentBox(int box);
    QDateTime getStartTime() const;
    void setStartTime(const QDateTime& startTime);
    qint64 getStartTimeForJSON() const;
    void setStartTimeForJSON(qint64 milliseconds);
    QDateTime getAnswerTime() const;
    void setAnswerTime(const QDateTime& answerTime);
    qint64 getAnswerTimeForJSON() const;
    void setAnswerTimeForJSON(qint64 milliseconds);

    void clear() override;

private:
    void copyAnswer(const KVAnswerStatistics& other);

    // Set by every constructor, so it needs no default here.
    QUuid m_uuid;
    // Set by the creator; zero until then.
    int m_filecardId = 0;
    bool m_rightAnswered = false;
    KVDeviceEntity m_device;
    qint64 m_filecardCloudID = 0;
    int m_learningMethodId = 0;
    int m_currentBox = 0;
    // Both times are invalid until they are set, as a QDateTime built without arguments is.
    QDateTime m_startTime;
    QDateTime m_answerTime;
};
