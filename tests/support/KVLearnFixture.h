#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include "KVTestDatabase.h"

// A fresh encrypted user database with lessons and cards whose learning
// states and statistics of this computer are set straight in the tables.
class KVLearnFixture
{
public:
    KVLearnFixture();

    void addLesson(int lessonId, qint64 exam = 0);
    // count cards from firstId on, in lessonId, each in box under every method.
    void addCards(int lessonId, int firstId, int count, int box,
                  const QDateTime& lastLearned = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), bool active = false);
    void setState(int cardId, int method, int box, const QDateTime& lastLearned, bool active = false);
    void removeCardRow(int cardId);

    int boxOf(int cardId, int method) const;
    bool activeOf(int cardId, int method) const;
    int rightCountOf(int cardId) const;
    int wrongCountOf(int cardId) const;
    // Box -> number of cards of the method.
    QMap<int, int> boxDistribution(int method) const;
    int count(const QString& table) const;

    KVTestDatabase& database();

private:
    QVariant stateColumn(const QString& column, int cardId, int method) const;
    int scalarOfCard(const QString& statement, int cardId) const;
    void execute(const QString& statement) const;

    KVTestDatabase m_database;
};
