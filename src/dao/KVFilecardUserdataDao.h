#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QPair>
#include <QMap>

#include "KVGenericDao.h"

class QSqlQuery;
class KVFilecardUserdata;
class KVFilecardUserdataNoteDao;

// The learner's own data of a card: the favourite flag and the notes.
class KVFilecardUserdataDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVFilecardUserdataDao(QString connectionName, QObject* parent);
    ~KVFilecardUserdataDao() override;

    void setUserdataNoteDao(KVFilecardUserdataNoteDao* noteDao);

    // Creates the card's row on the first load, so that it is uploaded; with
    // storeMissingRow false a missing row is left to the caller (its id stays 0).
    bool loadFilecardUserdata(qint64 pi_filecardKey, KVFilecardUserdata& pio_result, bool storeMissingRow = true);
    // The same for a card whose cloud id the caller holds, without looking it up.
    bool loadFilecardUserdataOfCard(qint64 filecardKey, qint64 filecardCloudId, KVFilecardUserdata& result,
                                    bool storeMissingRow);
    // The same for many cards, given as (card key, card cloud id) in card
    // order; the new records in the hash belong to the caller.
    bool loadFilecardUserdataForFileCards(const QList<QPair<int, qint64>>& cards,
                                          QHash<int, KVFilecardUserdata*>& result);
    // The user data of the cards, without notes, by card key: the first row
    // of each card found, a new record the caller owns. A card without a row
    // gets one stored (for all of them in one transaction), as a first load
    // of its user data; when that cannot be written, it is logged and the
    // card is left out.
    bool loadUserdataRowsOfCards(const QList<int>& fileCardKeys, QHash<int, KVFilecardUserdata*>& rows);
    // The notes of user data loaded without them; the rest of each stays.
    bool loadNotesInto(const QList<KVFilecardUserdata*>& userdata);
    // Opens no transaction.
    bool storeFilecardUserdata(KVFilecardUserdata& data, qint64 pi_filecardKey);
    bool storeFilecardUserdata(QList<KVFilecardUserdata*>& data);
    bool loadFilecardUserdataByFilecardIDs(QMap<qint64, qint64>& fkKeyToChangedTS,
                                           QMap<qint64, qint64>& fkKeyToLocalDataID);
    bool isCardFavourite(int filecardId);
    void evaluateFilecardUserdata(KVFilecardUserdata& data, QSqlQuery& query);

private:
    bool loadUserdata(qint64 filecardKey, KVFilecardUserdata& result, bool storeMissingRow,
                      const std::function<qint64(QSqlQuery&)>& cardCloudIdOfRow);
    static void readUserdataRow(KVFilecardUserdata& data, QSqlQuery& query);
    bool createMissingUserdata(const QList<int>& cardKeys, QHash<int, KVFilecardUserdata*>& found);
    bool storeMissingUserdata(KVFilecardUserdata& data, qint64 filecardKey);
    static QHash<int, KVFilecardUserdata*> byIdOf(const QHash<int, KVFilecardUserdata*>& userdata);
    KVFilecardUserdataNoteDao* m_pNoteDao = nullptr;
};
