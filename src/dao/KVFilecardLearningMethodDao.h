#pragma once

#include <QList>
#include <QVariantList>
#include <QMap>
#include <QHash>
#include <QVector>

#include <functional>

#include "KVGenericDao.h"
#include "KVLearningStateValues.h"
#include "KVLocalLearnedTimes.h"

class KVQueryRow;
class KVPreparedStatements;
class KVTransactionScope;
class QSqlQuery;
class KVFilecardLearningMethod;

// The learning state of a card under each learning method: box, last learned
// time and active flag.
class KVFilecardLearningMethodDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVFilecardLearningMethodDao(QString connectionName, QObject* parent);
    ~KVFilecardLearningMethodDao() override;

    // Written under fileCardKey, whatever card key the record carries.
    bool storeFilecardLearningMethod(KVFilecardLearningMethod& fclm, int fileCardKey, bool useTransaction);
    bool storeFilecardLearningMethod(KVFilecardLearningMethod* fclm, int fileCardKey, bool useTransaction);
    bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey, bool useTransaction);
    // The same in the caller's scope, with the statements of its store over many cards.
    bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey, KVPreparedStatements& statements,
                                     KVTransactionScope& scope);
    // Records that go once written: a rollback only takes their rows back.
    bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                     KVPreparedStatements& statements);
    // Each under its own card key, in one transaction.
    bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod*>& list);
    // Records that differ in their method alone, for each of many cards;
    // the records keep no id.
    bool storeRecordsOfCards(const QList<KVFilecardLearningMethod>& records, const QList<int>& fileCardKeys);

    // Last learned times come back in local time.
    bool loadLearningMethodListForFileCard(int fileCardKey, QList<KVFilecardLearningMethod>& list);
    // The same for many cards at once, by card key, as values.
    bool loadLearningStateValuesOfCards(const QList<int>& fileCardKeys,
                                        QHash<int, QVector<KVLearningStateValues>>& lists);
    // The same for the cards of a lesson, in one statement.
    bool loadLearningStateValuesOfLesson(int lessonId, QHash<int, QVector<KVLearningStateValues>>& lists);
    // The state under one method of each card, as the card table lists it:
    // card key, id, box, last learned time and active flag, from the index of
    // the session start's states alone. A card may have several.
    using ListedState = std::function<void(int fileCardKey, const KVLearningStateValues& state)>;
    bool loadListedStatesOfCards(const QList<int>& fileCardKeys, int methodId, const ListedState& listed);
    // A listed state from the columns id, box, last learned time and active
    // flag, from idColumn on.
    static KVLearningStateValues listedValues(const KVQueryRow& row, int idColumn, int methodId,
                                              KVLocalLearnedTimes& localTimes);
    void loadFCLMHashmaps(QMap<qint64, QList<QMap<int, int>>>& cardCloudIdToMethodRows,
                          QHash<qint64, qint64>& rowIdToTimestamp);
    // Last learned times keep the zone of the stored text.
    void evaluateFilecardLearningMethod(KVFilecardLearningMethod* fclm, QSqlQuery& query);

private:
    // Where the method's value stands among the column values.
    static constexpr int MethodColumnValue = 2;

    // Held in one block: every answer stores a row, and a list would allocate each value.
    static QVector<QVariant> columnValues(const KVFilecardLearningMethod& fclm);
    bool storeRow(KVFilecardLearningMethod& fclm, int fileCardKey, KVPreparedStatements& statements);
    bool storeRow(KVFilecardLearningMethod& fclm, int fileCardKey, QSqlQuery& query);
    KVLearningStateValues readValues(QSqlQuery& query) const;
    KVLearningStateValues readLocalValues(QSqlQuery& query, KVLocalLearnedTimes& localTimes) const;
    static std::function<void(QSqlQuery&)> listedRow(int methodId, const ListedState& listed,
                                                     KVLocalLearnedTimes& localTimes);
    std::function<void(QSqlQuery&)> valuesByCard(QHash<int, QVector<KVLearningStateValues>>& lists,
                                                 KVLocalLearnedTimes& localTimes) const;

    // The card-by-card loads of a learning session meet the same few texts.
    KVLocalLearnedTimes m_cardLearnedTimes;
};
