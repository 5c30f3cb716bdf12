#include "KVOptionDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "texts/database.h"

KVOptionDao::KVOptionDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVOptionDao::~KVOptionDao() = default;

bool KVOptionDao::storeOption(QString option, QString value, const QDateTime& time, bool changed,
                              bool useTransaction)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlStoreOption));
    query.bindValue(QStringLiteral(":key"), option);
    query.bindValue(QStringLiteral(":value"), value);
    query.bindValue(QStringLiteral(":lastModified"), time.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":changed"), changed ? 1 : 0);
    if (useTransaction)
        return executeInOwnTransaction(query);
    if (query.exec())
        return true;
    printQueryError(query);
    return false;
}

bool KVOptionDao::loadOption(QString optionkey, QString& value)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectOptionValue));
    query.addBindValue(optionkey);
    if (!query.exec()) {
        printQueryError(query);
        return false;
    }
    if (!query.first())
        return false;
    value = query.value(0).toString();
    return true;
}
