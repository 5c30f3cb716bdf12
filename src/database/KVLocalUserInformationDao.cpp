/*
 * Stores, flags and reads the rows of local events on the connection that the base class manages.
 * A record is stored in a transaction of its own, while the flag updates of existing rows run
 * without one. Setting flags by name falls back to storing a record when the name has no row yet.
 * Both list loads share one reader, which differs only in the statement it is given.
 */
#include "KVLocalUserInformationDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "KVLocalUserInformation.h"
#include "KVMapping.h"
#include "texts/database.h"

KVLocalUserInformationDao::KVLocalUserInformationDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVLocalUserInformationDao::~KVLocalUserInformationDao() = default;

bool KVLocalUserInformationDao::storeLocalUserInformation(KVLocalUserInformation& information)
{
    if (!databaseIsValid())
        return false;
    if (!prepareDatabaseTransaction()) {
        // Also ends a transaction that is still open on the connection.
        rollbackDatabaseTransaction();
        return false;
    }
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlStoreLocalEvent));
    // Id 0 marks a record that is not stored yet: its first placeholder stays unbound, and the
    // other values keep their positions 1 to 3.
    if (information.getID() != 0)
        query.bindValue(0, uint(information.getID()));
    query.bindValue(1, information.getEventString());
    query.bindValue(2, information.getProcessedDate());
    query.bindValue(3, information.eventIsProcessed() ? 1 : 0);
    if (!query.exec()) {
        printQueryError(query);
        rollbackDatabaseTransaction();
        return false;
    }
    if (!commitDatabaseTransaction())
        return false;
    // The id is taken over only after the commit, so a store that failed leaves the record at id 0
    // and a second try counts as new again. A record that came with an id keeps it.
    qlonglong id = 0;
    if (information.getID() == 0 && readLastInsertId(query, id))
        information.setID(int(id));
    return true;
}

// Prepares the lookup and the update once and runs them for each name in the map. The result tells
// only whether the database was usable; true does not mean that each flag was written.
bool KVLocalUserInformationDao::setLocalUserInformationEventsProcessed(
    QMap<KVConnection::KVInternalEventType, QString>& events, bool processed)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery select(database());
    select.prepare(statement(KVTextId::SqlSelectLocalEventByName));
    QSqlQuery update(database());
    update.prepare(statement(KVTextId::SqlSetLocalEventProcessedFlag));
    for (auto event = events.cbegin(); event != events.cend(); ++event)
        setEventProcessed(select, update, event.key(), event.value(), processed);
    return true;
}

// Failures of single events are not reported: the other events still get their flag.
void KVLocalUserInformationDao::setEventProcessed(QSqlQuery& select, QSqlQuery& update,
                                                  KVConnection::KVInternalEventType type, const QString& name,
                                                  bool processed)
{
    select.bindValue(0, name);
    select.exec();
    if (select.first()) {
        // A row that already has the wanted flag is left alone, which saves a write for each event
        // that does not change.
        if (select.value(3).toBool() == processed)
            return;
        update.bindValue(0, processed ? 1 : 0);
        update.bindValue(1, select.value(0));
        update.bindValue(2, name);
        update.exec();
        return;
    }
    // A name without a row becomes a new record dated now in UTC. It goes through
    // storeLocalUserInformation and so through a transaction for this one event; a caller must not
    // wrap this in a transaction of its own.
    KVLocalUserInformation information(name, type, QDateTime::currentDateTimeUtc(), processed);
    storeLocalUserInformation(information);
}

bool KVLocalUserInformationDao::setUserInformationEventsProcessed(KVLocalUserInformation& event)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    // The table name is put into the text with arg(), since SQL takes no placeholder for a name.
    // The values are bound by position, so the order date, flag, id has to match the statement.
    query.prepare(statement(KVTextId::SqlSetLocalEventProcessed).arg(statement(KVTextId::TableLocalEvents)));
    query.addBindValue(event.getProcessedDate());
    query.addBindValue(event.eventIsProcessed() ? 1 : 0);
    query.addBindValue(uint(event.getID()));
    return executeLogged(query);
}

bool KVLocalUserInformationDao::loadLocalUserInformation(QList<KVLocalUserInformation>& events)
{
    return loadEvents(KVTextId::SqlSelectLocalEvents, events);
}

bool KVLocalUserInformationDao::loadAllNonProcessedUserInformationEvents(QList<KVLocalUserInformation>& events)
{
    return loadEvents(KVTextId::SqlSelectUnprocessedLocalEvents, events);
}

bool KVLocalUserInformationDao::loadEvents(qint64 statementId, QList<KVLocalUserInformation>& events)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(statementId).arg(statement(KVTextId::TableLocalEvents)));
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        const QString name = query.value(1).toString();
        // The type is not read from the row: it is looked up from the stored name, so the mapping
        // has to know each name that is written.
        KVLocalUserInformation information(name, KVConnection::KVMapping::instance()->getInternalEventTypeAsEnum(name),
                                           query.value(2).toDateTime(), query.value(3).toBool());
        information.setID(query.value(0).toInt());
        events.append(information);
        return true;
    });
}

// A failed query, a name without a row and a flag that is not set all give false; the caller
// cannot tell them apart.
bool KVLocalUserInformationDao::isLocalUserInformationEventProcessed(const QString& eventName)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectLocalEventProcessed));
    query.addBindValue(eventName);
    return executeLogged(query) && query.first() && query.value(0).toBool();
}
