#include "KVBoundIdList.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVGenericDao.h"

QString KVBoundIdList::placeholders(int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int index = 0; index < count; ++index)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

bool KVBoundIdList::forEachRow(const KVGenericDao& dao, const QSqlDatabase& database, const QString& statement,
                               const QList<int>& ids, const std::function<void(QSqlQuery&)>& readRow)
{
    for (const QList<int>& chunk : chunks(ids)) {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        query.prepare(statement.arg(placeholders(chunk.size())));
        for (int id : chunk)
            query.addBindValue(id);
        if (!query.exec()) {
            dao.printQueryError(query);
            return false;
        }
        if (!dao.readRows(query, [&]() {
                readRow(query);
                return true;
            }))
            return false;
    }
    return true;
}
