#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "KVConnection.h"
#include "KVGenericDao.h"

class KVLocalUserInformation;

// The user's local events: one-time reminders that were shown and orders for
// a full synchronisation, each processed or waiting.
class KVLocalUserInformationDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVLocalUserInformationDao(QString connectionName, QObject* parent);
    ~KVLocalUserInformationDao() override;

    // Gives a new record (id 0) the id the database assigns.
    bool storeLocalUserInformation(KVLocalUserInformation& information);
    // Creates the rows of names not stored yet; the map goes from type to name.
    bool setLocalUserInformationEventsProcessed(QMap<KVConnection::KVInternalEventType, QString>& events,
                                                bool processed);
    bool setUserInformationEventsProcessed(KVLocalUserInformation& event);
    // Both append to the list.
    bool loadLocalUserInformation(QList<KVLocalUserInformation>& events);
    bool loadAllNonProcessedUserInformationEvents(QList<KVLocalUserInformation>& events);
    bool isLocalUserInformationEventProcessed(const QString& eventName);

private:
    bool loadEvents(qint64 statementId, QList<KVLocalUserInformation>& events);
    void setEventProcessed(QSqlQuery& select, QSqlQuery& update, KVConnection::KVInternalEventType type,
                           const QString& name, bool processed);
};
