/*
 * Declares the answer counts as a QObject with properties for both counts, the status, the time
 * stamp and the card's cloud ID. The device has no property in this class, so code that goes
 * through the properties has to fetch it with getDevice().
 */
#pragma once

#include <QDateTime>

#include "KVBusinessLogicObject.h"
#include "KVDeviceEntity.h"

// How often one card was answered right and wrong on one device.
class KVFilecardStatistics : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(qint64 card_ref READ getFilecardCloudID WRITE setFilecardCloudID)
    Q_PROPERTY(int rightAnswerCount READ getRightAnswerCount WRITE setRightAnswerCount)
    Q_PROPERTY(int wrongAnswerCount READ getWrongAnswerCount WRITE setWrongAnswerCount)

public:
    explicit KVFilecardStatistics(QObject* parent = nullptr);
    // Leaves the device at its default and the card's cloud ID at 0; both need their setters.
    KVFilecardStatistics(int right, int wrong, const QDateTime& lastModified, QObject* parent = nullptr);
    // The copy becomes a child of the source's Qt parent.
    KVFilecardStatistics(const KVFilecardStatistics& other);
    KVFilecardStatistics& operator=(const KVFilecardStatistics& other);
    ~KVFilecardStatistics() override;

    int getRightAnswerCount() const;
    void setRightAnswerCount(int count);
    int getWrongAnswerCount() const;
    void setWrongAnswerCount(int count);
    // Refers to the member, so it is valid as long as this object lives.
    const KVDeviceEntity& getDevice() const;
    void setDevice(const KVDeviceEntity& device);
    qint64 getFilecardCloudID() const;
    void setFilecardCloudID(qint64 cloudID);

    void clear() override;

private:
    // Private, as outside code copies through the constructor or operator=.
    void copy(const KVFilecardStatistics& other);

    int m_rightAnswerCount = 0;
    int m_wrongAnswerCount = 0;
    KVDeviceEntity m_device;
    qint64 m_filecardCloudID = 0;
};
