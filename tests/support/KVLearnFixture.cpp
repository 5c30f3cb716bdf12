/*
 * Fills a test database with lessons, cards and learning states through plain SQL and reads values
 * back for checks. Writes go through execute, which reports a failed statement to Qt Test.
 * addCards gives each card a learning state for the methods 0 to 2 and one statistics row;
 * setState and the getters then address these by card id and, for states, by method.
 */
#include "KVLearnFixture.h"

#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include "KVSystemInformation.h"

namespace {

// Text in UTC with milliseconds: a time of 12:00 at UTC+2 ends in 10:00:00.000Z. An invalid time
// gives an empty text.
QString storedTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

}

KVLearnFixture::KVLearnFixture()
{
    m_database.create();
}

KVTestDatabase& KVLearnFixture::database()
{
    return m_database;
}

void KVLearnFixture::execute(const QString& statement) const
{
    // qFail records the failure and returns, so the statements after it still run.
    if (!m_database.execute(statement))
        QTest::qFail(qPrintable("fixture statement failed: " + statement), __FILE__, __LINE__);
}

// The id also serves as orderID and in the title: lesson 7 is titled L7.
void KVLearnFixture::addLesson(int lessonId, qint64 exam)
{
    execute(QString("INSERT INTO KVLesson (id, orderID, title, fk_category, learngroupexam) VALUES (%1, %1, 'L%1', 1, %2)")
                .arg(lessonId)
                .arg(exam));
}

// Ids run on from firstId: firstId 10 and count 3 give the cards 10, 11 and 12, all with the same
// box, time and active flag.
void KVLearnFixture::addCards(int lessonId, int firstId, int count, int box, const QDateTime& lastLearned,
                              bool active)
{
    const QString device = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    for (int cardId = firstId; cardId < firstId + count; ++cardId) {
        execute(QString("INSERT INTO KVFileCard (id, orderID, cardType, title, question, answer, crib, fk_lesson_filecard, "
                        "deleted, changed, object_changed_timestamp) VALUES (%1, %1, 0, 't', 'q%1', 'a', '', %2, 0, 0, 1)")
                    .arg(cardId)
                    .arg(lessonId));
        for (int method = 0; method < 3; ++method)
            execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                            "fk_learning_method_id, active, deleted, changed, object_changed_timestamp) "
                            "VALUES (%1, %2, '%3', %4, %5, 0, 0, 1)")
                        .arg(cardId)
                        .arg(box)
                        .arg(storedTime(lastLearned))
                        .arg(method)
                        .arg(active ? 1 : 0));
        execute(QString("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, hardwareID, deleted, "
                        "changed, object_changed_timestamp) VALUES (%1, 0, 0, '%2', 0, 0, 1)")
                    .arg(cardId)
                    .arg(device));
    }
}

// Changes an existing row only; for a card or method without one, the UPDATE succeeds and changes
// nothing.
void KVLearnFixture::setState(int cardId, int method, int box, const QDateTime& lastLearned, bool active)
{
    execute(QString("UPDATE KVFilecardLearningMethod SET currentBox = %1, lastLearned = '%2', active = %3 "
                    "WHERE fk_filecard = %4 AND fk_learning_method_id = %5")
                .arg(box)
                .arg(storedTime(lastLearned))
                .arg(active ? 1 : 0)
                .arg(cardId)
                .arg(method));
}

// The statement names the KVFileCard row alone, not the card's learning states or statistics.
void KVLearnFixture::removeCardRow(int cardId)
{
    execute(QString("DELETE FROM KVFileCard WHERE id = %1").arg(cardId));
}

// statement needs a %1 for the card id. A NULL converts to 0, so a 0 here does not prove that the
// row exists.
int KVLearnFixture::scalarOfCard(const QString& statement, int cardId) const
{
    return m_database.scalar(statement.arg(cardId)).toInt();
}

// column goes into the statement as text, since SQL cannot bind a column name.
QVariant KVLearnFixture::stateColumn(const QString& column, int cardId, int method) const
{
    return m_database.scalar(QString("SELECT %1 FROM KVFilecardLearningMethod WHERE fk_filecard = %2 "
                                     "AND fk_learning_method_id = %3")
                                 .arg(column)
                                 .arg(cardId)
                                 .arg(method));
}

int KVLearnFixture::boxOf(int cardId, int method) const
{
    return stateColumn("currentBox", cardId, method).toInt();
}

bool KVLearnFixture::activeOf(int cardId, int method) const
{
    return stateColumn("active", cardId, method).toInt() != 0;
}

int KVLearnFixture::rightCountOf(int cardId) const
{
    return scalarOfCard("SELECT rightCount FROM KVFilecardStatistics WHERE fk_filecard = %1", cardId);
}

int KVLearnFixture::wrongCountOf(int cardId) const
{
    return scalarOfCard("SELECT wrongCount FROM KVFilecardStatistics WHERE fk_filecard = %1", cardId);
}

// Counts the rows of all cards for the method, inactive ones too. Boxes 1, 1 and 3 give {1: 2, 3:
// 1}; box 2 has no entry.
QMap<int, int> KVLearnFixture::boxDistribution(int method) const
{
    QMap<int, int> distribution;
    QSqlQuery query(m_database.connection());
    query.exec(QString("SELECT currentBox, COUNT(*) FROM KVFilecardLearningMethod WHERE fk_learning_method_id = %1 "
                       "GROUP BY currentBox")
                   .arg(method));
    while (query.next())
        distribution.insert(query.value(0).toInt(), query.value(1).toInt());
    return distribution;
}

// Counts rows marked as deleted too, as there is no filter.
int KVLearnFixture::count(const QString& table) const
{
    return m_database.scalar("SELECT COUNT(*) FROM " + table).toInt();
}
