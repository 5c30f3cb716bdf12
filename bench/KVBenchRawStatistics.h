#pragma once

#include <algorithm>
#include <cstring>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>
#include <sqlcipher/sqlite3.h>

#include "KVLanguageText.h"
#include "KVLocalDates.h"
#include "texts/learning.h"

// The statistics' counts done raw as the program does them: the program's
// statements through the SQLCipher C API, the states matched with the cards
// in memory.
namespace KVBenchRawStatistics {

inline sqlite3_stmt* prepared(sqlite3* connection, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &statement, nullptr);
    return statement;
}

inline QVector<qint64> cardIds(sqlite3* connection, const QString& lessons)
{
    QVector<qint64> ids;
    sqlite3_stmt* statement = prepared(connection, KVLanguageText::sys(KVTextId::SqlCardsOfLessons).arg(lessons));
    while (sqlite3_step(statement) == SQLITE_ROW)
        ids.append(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The states of the method whose card is among cards, counted by their
// learned time's bytes, its column type and their box; a run of equal ones
// (they come ordered so from their index) counted before it is looked up.
inline QHash<QPair<QByteArray, QPair<int, int>>, int> sharedStates(sqlite3* connection, const QVector<qint64>& cards,
                                                                   int method)
{
    sqlite3_stmt* statement = prepared(connection, KVLanguageText::sys(KVTextId::SqlDueStatesOfMethod));
    sqlite3_bind_int(statement, 1, method);
    QHash<QPair<QByteArray, QPair<int, int>>, int> shared;
    QPair<QByteArray, QPair<int, int>> run;
    int runLength = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL
            || !std::binary_search(cards.cbegin(), cards.cend(), sqlite3_column_int64(statement, 0)))
            continue;
        const QPair<int, int> kind(sqlite3_column_type(statement, 1), sqlite3_column_int(statement, 2));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const int length = sqlite3_column_bytes(statement, 1);
        if (runLength > 0 && kind == run.second && length == run.first.size()
            && (length == 0 || std::memcmp(text, run.first.constData(), size_t(length)) == 0)) {
            ++runLength;
            continue;
        }
        if (runLength > 0)
            shared[run] += runLength;
        run = {QByteArray(text, length), kind};
        runLength = 1;
    }
    if (runLength > 0)
        shared[run] += runLength;
    sqlite3_finalize(statement);
    return shared;
}

// No learned time, an empty one, or one not after the epoch: an ISO time
// read by Qt, any other by SQLite's julianday.
inline bool neverSeen(sqlite3* connection, const QByteArray& learned, int type)
{
    if (type == SQLITE_NULL || (type == SQLITE_TEXT && learned.isEmpty()))
        return true;
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(learned), Qt::ISODateWithMs);
    if (type == SQLITE_TEXT && time.isValid())
        return time.toMSecsSinceEpoch() <= 0;
    sqlite3_stmt* statement = prepared(connection, KVLanguageText::sys(KVTextId::SqlLearnedTimeNotAfter));
    sqlite3_bind_text(statement, 1, learned.constData(), learned.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, "1970-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
    const bool notAfter = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) != 0;
    sqlite3_finalize(statement);
    return notAfter;
}

// The cards of the lessons (ids separated by commas) per box, and those never seen.
inline QMap<int, int> cardsInBoxesAndNeverSeen(sqlite3* connection, const QString& lessons, int method, int& neverSeen)
{
    const QHash<QPair<QByteArray, QPair<int, int>>, int> shared =
        sharedStates(connection, cardIds(connection, lessons), method);
    QMap<int, int> boxes;
    neverSeen = 0;
    for (auto group = shared.cbegin(); group != shared.cend(); ++group) {
        boxes[group.key().second.second] += group.value();
        if (KVBenchRawStatistics::neverSeen(connection, group.key().first, group.key().second.first))
            neverSeen += group.value();
    }
    return boxes;
}

// The home view's week: the long-time states of the cards not deleted, those
// that share a learned time and a box given one due time (learned plus the
// box's interval in whole UTC seconds, or now when that has passed), each
// due time's local date counted.
inline QMap<QDate, int> homeviewDue(sqlite3* connection)
{
    QVector<qint64> cards;
    sqlite3_stmt* ids = prepared(connection, KVLanguageText::sys(KVTextId::SqlCardsNotDeleted));
    while (sqlite3_step(ids) == SQLITE_ROW)
        cards.append(sqlite3_column_int64(ids, 0));
    sqlite3_finalize(ids);
    std::sort(cards.begin(), cards.end());
    sqlite3_stmt* statement = prepared(connection, KVLanguageText::sys(KVTextId::SqlDueStatesOfMethod));
    sqlite3_bind_int(statement, 1, 1);
    QHash<QPair<QByteArray, int>, int> shared;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL
            || !std::binary_search(cards.cbegin(), cards.cend(), sqlite3_column_int64(statement, 0)))
            continue;
        const int box = sqlite3_column_int(statement, 2);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const int length = sqlite3_column_bytes(statement, 1);
        auto group = shared.find({QByteArray::fromRawData(text, length), box});
        if (group == shared.end())
            shared.insert({QByteArray(text, length), box}, 1);
        else
            ++group.value();
    }
    sqlite3_finalize(statement);
    QHash<int, qint64> intervals;
    sqlite3_stmt* interval = prepared(connection, KVLanguageText::sys(KVTextId::SqlBoxIntervalDays));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString nowText = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
    KVLocalDates localDates;
    QMap<QDate, int> due;
    for (auto group = shared.cbegin(); group != shared.cend(); ++group) {
        const int box = group.key().second;
        if (!intervals.contains(box)) {
            sqlite3_bind_int(interval, 1, box);
            intervals.insert(box, sqlite3_step(interval) == SQLITE_ROW ? sqlite3_column_int64(interval, 0) : 0);
            sqlite3_reset(interval);
        }
        const QByteArray& learned = group.key().first;
        QString dueText = nowText;
        if (learned.size() >= 19) {
            const QDateTime learnedTime = QDateTime::fromString(QString::fromLatin1(learned.left(19)), Qt::ISODate);
            const QDateTime dueTime = QDateTime(learnedTime.date(), learnedTime.time(), Qt::UTC).addDays(intervals.value(box));
            if (dueTime > now)
                dueText = dueTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
        }
        due[localDates.ofUtcText(dueText)] += group.value();
    }
    sqlite3_finalize(interval);
    return due;
}

// The cards of the lessons falling due on the map's dates, by the boxes'
// intervals: the states that share a learned time and a box get one date.
inline void cardsDue(sqlite3* connection, const QString& lessons, int method, const int intervals[6],
                     QMap<QDate, int>& due)
{
    const QHash<QPair<QByteArray, QPair<int, int>>, int> shared =
        sharedStates(connection, cardIds(connection, lessons), method);
    const QDate today = QDate::currentDate();
    const QDate epoch = QDateTime::fromMSecsSinceEpoch(0).date();
    KVLocalDates localDates;
    for (auto group = shared.cbegin(); group != shared.cend(); ++group) {
        const int box = group.key().second.second;
        if (box < 1 || box > 6)
            continue;
        const QDate learned =
            group.key().second.first == SQLITE_NULL ? epoch : localDates.ofUtcText(QString::fromUtf8(group.key().first));
        const int interval = intervals[box - 1];
        const QDate date = !learned.isValid()                          ? today
                           : learned.addDays(interval) > today         ? learned.addDays(interval)
                           : learned.year() == epoch.year() && box > 1 ? today.addDays(interval)
                                                                       : today;
        if (due.contains(date))
            due[date] += group.value();
    }
}

}
