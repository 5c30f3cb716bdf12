/*
 * Runs statements over many ids and hands each row to a callback, either in chunks of bound ids or
 * with a sub-select for a lesson. Both walks end in runAndRead, which logs a failed run through
 * the DAO.
 */
#include "KVBoundIdList.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVGenericDao.h"
#include "KVLanguageText.h"
#include "texts/dao-cards.h"

namespace {

// The callback has no result, so it cannot stop the walk.
bool runAndRead(const KVGenericDao& dao, QSqlQuery& query, const std::function<void(QSqlQuery&)>& readRow)
{
    if (!query.exec()) {
        dao.printQueryError(query);
        return false;
    }
    return dao.readRows(query, [&]() {
        readRow(query);
        return true;
    });
}

}

QString KVBoundIdList::placeholders(int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int index = 0; index < count; ++index)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

void KVBoundIdList::bindValues(QSqlQuery& query, const QVariantList& values)
{
    for (const QVariant& value : values)
        query.addBindValue(value);
}

bool KVBoundIdList::forEachRowOfLesson(const KVGenericDao& dao, const QSqlDatabase& database,
                                       const QString& statement, int lessonId,
                                       const std::function<void(QSqlQuery&)>& readRow,
                                       const QVariantList& valuesAfterIds)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // The sub-select replaces %1 and brings the placeholder for the lesson id, which is therefore
    // bound before valuesAfterIds.
    query.prepare(statement.arg(KVLanguageText::sys(KVTextId::SqlCardIdsOfLesson)));
    query.addBindValue(lessonId);
    bindValues(query, valuesAfterIds);
    return runAndRead(dao, query, readRow);
}

bool KVBoundIdList::forEachRow(const KVGenericDao& dao, const QSqlDatabase& database, const QString& statement,
                               const QList<int>& ids, const std::function<void(QSqlQuery&)>& readRow,
                               const QVariantList& valuesAfterIds)
{
    // 1200 ids give runs of 500, 500 and 200; no ids give no run and true. Rows of earlier chunks
    // have already reached readRow when a later one fails, and a statement's sorting holds only
    // within a chunk.
    for (const QList<int>& chunk : chunks(ids)) {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        query.prepare(statement.arg(placeholders(chunk.size())));
        bindIds(query, chunk);
        bindValues(query, valuesAfterIds);
        if (!runAndRead(dao, query, readRow))
            return false;
    }
    return true;
}
