/*
 * Reads and writes option rows, either as plain key and value strings or as KVConfig objects. The
 * single store does the writing for both forms; the list form calls it in a loop inside one
 * transaction. The loads differ in how much they fetch: one value, six values, all values or a
 * whole row.
 */
#include "KVOptionDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "KVConfig.h"
#include "KVTransactionScope.h"
#include "texts/database.h"

KVOptionDao::KVOptionDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVOptionDao::~KVOptionDao() = default;

// Pass false for useTransaction only when the caller has already opened a transaction, as the list
// form does; the statement then becomes part of that one.
bool KVOptionDao::storeOption(QString option, QString value, const QDateTime& time, bool changed,
                              bool useTransaction)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlStoreOption));
    query.bindValue(QStringLiteral(":key"), option);
    query.bindValue(QStringLiteral(":value"), value);
    // Stored as milliseconds since 1970 in UTC, so the value does not depend on the time zone of
    // the computer; the loads hand the same number to the option.
    query.bindValue(QStringLiteral(":lastModified"), time.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":changed"), changed ? 1 : 0);
    // Options hold no learning state: a session's kept box counts stay right.
    return writeSetAside([&] { return useTransaction ? executeInOwnTransaction(query) : executeLogged(query); });
}

bool KVOptionDao::loadOption(QString optionkey, QString& value)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectOptionValue));
    query.addBindValue(optionkey);
    if (!executeLogged(query) || !query.first())
        return false;
    value = query.value(0).toString();
    return true;
}

// Adds to the hash without clearing it: an entry of the caller with a stored key is overwritten,
// the others stay.
bool KVOptionDao::loadAllOptionValues(QHash<QString, QString>& values)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectAllOptionValues));
    if (!executeLogged(query))
        return false;
    while (query.next())
        values.insert(query.value(0).toString(), query.value(1).toString());
    return true;
}

bool KVOptionDao::loadSixOptionValues(const QStringList& keys, QHash<QString, QString>& values)
{
    // Each key fills one placeholder by position, so any other number of keys is refused before a
    // query is built.
    if (!databaseIsValid() || keys.size() != 6)
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectSixOptionValues));
    for (const QString& key : keys)
        query.addBindValue(key);
    if (!executeLogged(query))
        return false;
    // A key that is not stored yields no entry, so the caller has to supply its own default for
    // it.
    while (query.next())
        values.insert(query.value(0).toString(), query.value(1).toString());
    return true;
}

bool KVOptionDao::storeOption(QList<KVConfig*> config)
{
    return storeInTransaction(true, [&](KVTransactionScope&) {
        for (const KVConfig* option : config) {
            // The last argument is false because the transaction around the loop is already open.
            // The first option that fails ends the loop, and returning false keeps the earlier
            // ones from being committed.
            if (!storeOption(option->getKey(), option->getValue(), option->getLastModified(),
                             option->isModified(), false))
                return false;
        }
        return true;
    });
}

// The option is touched only once a row has been found, so it keeps its old content on failure.
// The key comes from the argument, not from the row.
bool KVOptionDao::loadOption(KVConfig* option, QString optionKey)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectOptionRow));
    query.addBindValue(optionKey);
    if (!executeLogged(query) || !query.first())
        return false;
    option->setID(query.value(0).toInt());
    option->setKey(optionKey);
    option->setValue(query.value(2).toString());
    option->setLastModifiedFromMSecondsSince1970(query.value(3).toLongLong());
    return true;
}

// The stored time is set after the change flag, because setting the flag stamps the time.
void KVOptionDao::evaluateOption(KVConfig& option, QSqlQuery& query)
{
    // The columns of a whole row are 0 id, 1 key, 2 value, 3 time in milliseconds and 4 change
    // flag.
    option.setID(query.value(0).toInt());
    option.setKey(query.value(1).toString());
    option.setValue(query.value(2).toString());
    option.setModified(query.value(4).toInt() == 1);
    option.setLastModifiedFromMSecondsSince1970(query.value(3).toLongLong());
}
