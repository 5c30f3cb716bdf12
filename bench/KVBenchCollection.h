#pragma once

#include <cstdio>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVSystemInformation.h"

// The collection the learning benchmarks run on, written straight into the
// open user database: one lesson of N cards with their learning states and
// statistics, as a long-used account holds them.
namespace KVBenchCollection {

inline void execute(const QString& statement)
{
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    QSqlQuery query(QSqlDatabase::database(database->connectionName()));
    if (!query.exec(statement))
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(statement));
}

// With choiceCards every tenth card is a multiple-choice card with two
// options and the sides are short HTML; without, every card is a plain text card.
inline void fill(int cards, bool choiceCards)
{
    const QString device = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    const QString cardRows = choiceCards ? QStringLiteral("CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END, 't', "
                                                         "'<p>Frage ' || i || '</p>', '<p>Antwort ' || i || '</p>'")
                                         : QStringLiteral("0, 't', 'q', 'a'");
    execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1)");
    execute(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVFileCard (id, orderID, cardType, title, question, answer, crib, fk_lesson_filecard, "
                    "deleted, changed, object_changed_timestamp) SELECT i, i, %2, '', 1, 0, 0, 1 FROM n")
                .arg(QString::number(cards), cardRows));
    for (int right = 0; choiceCards && right < 2; ++right)
        execute(QString("INSERT INTO KVFileCardMC (file_id, checkbox, answer, explanation, plain_answer, "
                        "plain_explanation) SELECT id, %1, '<p>Option %1</p>', '', 'Option %1', '' FROM KVFileCard "
                        "WHERE cardType = 1")
                    .arg(right));
    for (int method = 0; method < 3; ++method)
        execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                        "fk_learning_method_id, active, deleted, changed, object_changed_timestamp) "
                        "SELECT id, 1, '1970-01-01T00:00:00.000Z', %1, 0, 0, 0, 1 FROM KVFileCard")
                    .arg(method));
    execute("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, hardwareID, deleted, changed, "
            "object_changed_timestamp) SELECT id, 0, 0, '" + device + "', 0, 0, 1 FROM KVFileCard");
}

} // namespace KVBenchCollection
