#pragma once

#include <QDateTime>
#include <QString>

#include "KVBusinessLogicObject.h"
#include "KVConnection.h"

// An event kept for the local user: a pending full-synchronisation order or a
// one-time reminder that was shown.
class KVLocalUserInformation : public KVBusinessLogicObject
{
    Q_OBJECT

public:
    explicit KVLocalUserInformation(QObject* parent = nullptr);
    KVLocalUserInformation(const QString& eventString, KVConnection::KVInternalEventType eventType,
                           const QDateTime& processedDate, bool processed);
    KVLocalUserInformation(const KVLocalUserInformation& other);
    KVLocalUserInformation& operator=(const KVLocalUserInformation& other);
    ~KVLocalUserInformation() override;

    void copy(const KVLocalUserInformation& other);

    QString getEventString() const;
    void setEventString(const QString& eventString);
    KVConnection::KVInternalEventType getEventType() const;
    void setEventType(KVConnection::KVInternalEventType eventType);
    QDateTime getProcessedDate() const;
    void setProcessedDate(const QDateTime& processedDate);
    bool eventIsProcessed() const;
    void setEventIsProcessed(bool processed);

    void clear() override;

private:
    QString m_eventString;
    // Whoever makes a record sets these; the defaults only keep them defined.
    KVConnection::KVInternalEventType m_eventType = KVConnection::KVInternalEventTypeFullSync;
    QDateTime m_processedDate;
    bool m_processed = false;
};
