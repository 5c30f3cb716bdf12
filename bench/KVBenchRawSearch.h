#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QVector>
#include <sqlcipher/sqlite3.h>

#include "KVConnection.h"
#include "KVLanguageText.h"
#include "KVLikePattern.h"
#include "KVMainviewNamespace.h"
#include "texts/dao-cards.h"
#include "texts/dao-lessons.h"
#include "texts/database.h"

// The card search's statements in one lesson run straight through the
// SQLCipher C API, every column of every row read: the cards whose texts
// match, then (when answers are searched) those matching by an option, each
// found choice card's options, the lesson's cloud id, the found cards' user
// data and its notes. The baseline of the search figures.
namespace KVBenchRawSearch {

inline QString sys(qint64 textId)
{
    return KVLanguageText::sys(textId);
}

inline sqlite3_stmt* prepared(sqlite3* connection, const QString& text)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, text.toUtf8().constData(), -1, &statement, nullptr);
    return statement;
}

// Steps through the rows, reading every column; onRow sees each row.
inline void stepAll(sqlite3_stmt* statement, const std::function<void(sqlite3_stmt*)>& onRow = {})
{
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            sqlite3_column_text(statement, column);
        if (onRow)
            onRow(statement);
    }
    sqlite3_finalize(statement);
}

// The rows of a list statement for the ids, each bound.
inline void stepIdList(sqlite3* connection, qint64 textId, const QVector<qint64>& ids,
                       const std::function<void(sqlite3_stmt*)>& onRow = {})
{
    if (ids.isEmpty())
        return;
    QStringList marks;
    for (int index = 0; index < ids.size(); ++index)
        marks.append(QStringLiteral("?"));
    sqlite3_stmt* statement = prepared(connection, sys(textId).arg(marks.join(',')));
    for (int index = 0; index < ids.size(); ++index)
        sqlite3_bind_int64(statement, index + 1, ids.at(index));
    stepAll(statement, onRow);
}

// Whether the options or the lesson's cards are read first, as the program
// chooses from the lesson's card count.
inline QString optionJoin(sqlite3* connection, int lessonCards)
{
    sqlite3_stmt* count = prepared(connection, sys(KVTextId::SqlCountOptionsUpTo));
    sqlite3_bind_int(count, 1, lessonCards);
    const bool optionsLead = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) < lessonCards;
    sqlite3_finalize(count);
    return sys(optionsLead ? KVTextId::SqlSearchOptionsLeadJoin : KVTextId::SqlSearchCardsLeadJoin);
}

// Runs a stage bound to the lesson and the pattern, collecting the cards
// found that are not known yet, and the choice cards among them.
inline void stage(sqlite3* connection, const QString& sql, int lessonId, const QByteArray& pattern, int patterns,
                  QVector<qint64>& found, QVector<qint64>& choiceCards)
{
    sqlite3_stmt* statement = prepared(connection, sql);
    sqlite3_bind_int(statement, 1, lessonId);
    for (int index = 0; index < patterns; ++index)
        sqlite3_bind_text(statement, index + 2, pattern.constData(), pattern.size(), SQLITE_TRANSIENT);
    stepAll(statement, [&](sqlite3_stmt* row) {
        const qint64 id = sqlite3_column_int64(row, 0);
        if (found.contains(id))
            return;
        found.append(id);
        if (sqlite3_column_int(row, 2) == KVConnection::FilecardTypeMultipleChoice)
            choiceCards.append(id);
    });
}

// The ids of the cards found, in the order the search lists them; the
// lesson's card count as the program's lesson tree holds it.
inline QVector<qint64> run(sqlite3* connection, const QString& text, int lessonId, int lessonCards,
                           KVMainviewNamespace::SearchFilters filter)
{
    const QByteArray pattern = KVLikePattern::containing(text).toUtf8();
    QStringList comparisons;
    if (filter.testFlag(KVMainviewNamespace::SearchQuestion))
        comparisons.append(sys(KVTextId::SqlSearchPlainQuestion));
    if (filter.testFlag(KVMainviewNamespace::SearchAnswer))
        comparisons.append(sys(KVTextId::SqlSearchPlainAnswer));
    if (filter.testFlag(KVMainviewNamespace::SearchCrib))
        comparisons.append(sys(KVTextId::SqlSearchPlainCrib));
    QVector<qint64> found;
    QVector<qint64> choiceCards;
    stage(connection,
          sys(KVTextId::SqlSearchCardTexts)
              .arg(sys(KVTextId::SqlSearchLessonCondition), comparisons.join(QStringLiteral(" OR "))),
          lessonId, pattern, comparisons.size(), found, choiceCards);
    if (filter.testFlag(KVMainviewNamespace::SearchAnswer))
        stage(connection,
              sys(KVTextId::SqlSearchOptionTexts)
                  .arg(sys(KVTextId::SqlSearchCardLessonCondition), optionJoin(connection, lessonCards)),
              lessonId, pattern, 2, found, choiceCards);
    for (qint64 card : choiceCards) {
        sqlite3_stmt* options = prepared(connection, sys(KVTextId::SqlSelectOptionsOfCard));
        sqlite3_bind_int64(options, 1, card);
        stepAll(options);
    }
    sqlite3_stmt* lesson = prepared(connection, sys(KVTextId::SqlSelectCloudIdOfRow).arg(sys(KVTextId::LessonTableName)));
    sqlite3_bind_int(lesson, 1, lessonId);
    stepAll(lesson);
    QVector<qint64> userdataIds;
    stepIdList(connection, KVTextId::SqlSelectUserdataOfCards, found,
               [&](sqlite3_stmt* row) { userdataIds.append(sqlite3_column_int64(row, 0)); });
    stepIdList(connection, KVTextId::SqlSelectNotesOfUserdataList, userdataIds);
    return found;
}

}
