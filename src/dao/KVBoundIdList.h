#pragma once

#include <QList>
#include <QString>

// Id lists are bound, not written into statements, in chunks that stay well
// below SQLite's limit of 999 parameters per statement.
class KVBoundIdList
{
public:
    static const int ChunkSize = 500;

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
};
