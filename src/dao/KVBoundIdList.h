#pragma once

#include <functional>

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class KVGenericDao;

// Id lists are bound, not written into statements, in chunks that stay well
// below SQLite's limit of 999 parameters per statement.
class KVBoundIdList
{
public:
    static constexpr int ChunkSize = 500;

    template <typename T>
    static QList<QList<T>> chunks(const QList<T>& ids)
    {
        QList<QList<T>> result;
        for (int start = 0; start < ids.size(); start += ChunkSize)
            result.append(ids.mid(start, ChunkSize));
        return result;
    }

    // "?, ?, ?" for count values.
    static QString placeholders(int count);

    // Bound behind the query's values bound so far, in their order.
    template <typename T>
    static void bindIds(QSqlQuery& query, const QList<T>& ids)
    {
        for (T id : ids)
            query.addBindValue(id);
    }
    static void bindValues(QSqlQuery& query, const QVariantList& values);

    // Runs the statement once per chunk, its %1 filled with the chunk's
    // placeholders, and hands every row to readRow. A failed chunk is logged
    // through dao and ends the walk with false. The values of the statement's
    // placeholders after %1 are bound behind the ids.
    static bool forEachRow(const KVGenericDao& dao, const QSqlDatabase& database, const QString& statement,
                           const QList<int>& ids, const std::function<void(QSqlQuery&)>& readRow,
                           const QVariantList& valuesAfterIds = QVariantList());
    // As forEachRow for the ids of a lesson's cards, selected by the
    // statement itself: one run however many cards the lesson holds.
    static bool forEachRowOfLesson(const KVGenericDao& dao, const QSqlDatabase& database, const QString& statement,
                                   int lessonId, const std::function<void(QSqlQuery&)>& readRow,
                                   const QVariantList& valuesAfterIds = QVariantList());
};
