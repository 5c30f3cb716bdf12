/*
 * Exposes a device's fields as Qt properties, so that generic code can read and write them by
 * name. Type and times go through the ForJSON accessors, because these properties carry text and
 * numbers rather than enums and date-times.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "KVConnection.h"

// A device of the account, known by its hardware id (the system identifier).
class KVDeviceEntity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString type READ getDeviceTypeForJSON WRITE setDeviceTypeForJSON)
    Q_PROPERTY(int id READ getID WRITE setID)
    Q_PROPERTY(QString hardwareID READ getHardwareID WRITE setHardwareID)
    Q_PROPERTY(QString name READ getName WRITE setName)
    Q_PROPERTY(bool enabled READ getEnabled WRITE setEnabled)
    Q_PROPERTY(qint64 lastUsed READ getLastUsedForJSON WRITE setLastUsedForJSON)
    Q_PROPERTY(qint64 lastDeactivated READ getLastDeactivatedForJSON WRITE setLastDeactivatedForJSON)

public:
    explicit KVDeviceEntity(QObject* parent = nullptr);
    // The copy gets the source's Qt parent.
    KVDeviceEntity(const KVDeviceEntity& other);
    // Keeps this entity's Qt parent, unlike the copy constructor.
    KVDeviceEntity& operator=(const KVDeviceEntity& other);
    ~KVDeviceEntity() override;

    int getID() const;
    void setID(int id);
    KVConnection::KVDeviceType getDeviceType() const;
    void setDeviceType(KVConnection::KVDeviceType type);
    QString getDeviceTypeForJSON() const;
    void setDeviceTypeForJSON(const QString& typeName);
    QString getHardwareID() const;
    void setHardwareID(const QString& hardwareID);
    QString getName() const;
    void setName(const QString& name);
    bool getEnabled() const;
    void setEnabled(bool enabled);
    QDateTime getLastUsed() const;
    void setLastUsed(const QDateTime& lastUsed);
    qint64 getLastUsedForJSON() const;
    void setLastUsedForJSON(qint64 milliseconds);
    QDateTime getLastDeactivated() const;
    void setLastDeactivated(const QDateTime& lastDeactivated);
    qint64 getLastDeactivatedForJSON() const;
    void setLastDeactivatedForJSON(qint64 milliseconds);

private:
    int m_id = 0;
    KVConnection::KVDeviceType m_deviceType = KVConnection::KVDeviceTypeUnknown;
    // KVFileCard matches statistics to a device by this id, not by m_id.
    QString m_hardwareID;
    QString m_name;
    bool m_enabled = false;
    // The constructor sets both times to the epoch, so neither is null by default.
    QDateTime m_lastUsed;
    QDateTime m_lastDeactivated;
};

// Lets QVariant hold an entity by value, which needs the public default constructor, copy
// constructor and destructor.
Q_DECLARE_METATYPE(KVDeviceEntity)
