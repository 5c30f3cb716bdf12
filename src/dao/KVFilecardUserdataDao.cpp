/*
 * Loads and stores the user data row of a card, for one card or many, and can make the row when a
 * card has none. A record id of 0 stands for no row: the store then inserts one, and no notes are
 * fetched. The bulk loads gather new records in a local hash, hand them over only on success and
 * delete them on failure. Notes come through the DAO given to setUserdataNoteDao; without it,
 * records load without notes.
 */
#include "KVFilecardUserdataDao.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVFilecardUserdataNote.h"
#include "KVFilecardUserdataNoteDao.h"
#include "KVBoundIdList.h"
#include "KVTransactionScope.h"
#include "KVQueryRow.h"
#include "KVRowState.h"
#include "texts/dao-cards.h"
#include "texts/database.h"

KVFilecardUserdataDao::KVFilecardUserdataDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVFilecardUserdataDao::~KVFilecardUserdataDao() = default;

void KVFilecardUserdataDao::setUserdataNoteDao(KVFilecardUserdataNoteDao* noteDao)
{
    // Not owned: the destructor leaves it alone, so it has to outlive the loads that use it.
    m_pNoteDao = noteDao;
}

bool KVFilecardUserdataDao::loadFilecardUserdata(qint64 pi_filecardKey, KVFilecardUserdata& pio_result,
                                                 bool storeMissingRow)
{
    return loadUserdata(pi_filecardKey, pio_result, storeMissingRow, [this](QSqlQuery& query) {
        return getCloudIDForLocalID(query.value(6).toInt(), statement(KVTextId::TableFileCard));
    });
}

bool KVFilecardUserdataDao::loadFilecardUserdataOfCard(qint64 filecardKey, qint64 filecardCloudId,
                                                       KVFilecardUserdata& result, bool storeMissingRow)
{
    return loadUserdata(filecardKey, result, storeMissingRow, [filecardCloudId](QSqlQuery&) { return filecardCloudId; });
}

// A card without its row has no notes either: they hang on the row.
bool KVFilecardUserdataDao::loadUserdata(qint64 filecardKey, KVFilecardUserdata& result, bool storeMissingRow,
                                         const std::function<qint64(QSqlQuery&)>& cardCloudIdOfRow)
{
    // Returns true with the id still 0 when the card has no row and storeMissingRow is false, so a
    // caller tells that case by the id, not by the result.
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return false;
    const bool read = withKeptQuery(connection, KVTextId::SqlSelectUserdataOfCard, [&](QSqlQuery& query) {
        query.addBindValue(filecardKey);
        if (!executeLogged(query))
            return false;
        result.setFilecardLocalID(filecardKey);
        if (query.first()) {
            readUserdataRow(result, query);
            result.setFilecardCloudID(cardCloudIdOfRow(query));
            return true;
        }
        // No first row can mean an empty result or a failed read. Only the empty one may lead to a
        // new row, or a read error could give the card a second one.
        return !endedOnError(query) && (!storeMissingRow || storeMissingUserdata(result, filecardKey));
    });
    if (!read)
        return false;
    QList<KVFilecardUserdataNote*> notes;
    if (result.getID() != 0 && m_pNoteDao != nullptr && m_pNoteDao->loadFilecardUserdataNotes(&result, notes, false))
        result.setFilecardUserdataNotes(notes);
    return true;
}

bool KVFilecardUserdataDao::loadFilecardUserdataForFileCards(const QList<QPair<int, qint64>>& cards,
                                                             QHash<int, KVFilecardUserdata*>& result)
{
    if (!databaseIsValid())
        return false;
    // The hash drops repeated cards, so each key is asked for once; for a card given twice the
    // later cloud id counts.
    QHash<int, qint64> cloudIds;
    for (const QPair<int, qint64>& card : cards)
        cloudIds.insert(card.first, card.second);
    QHash<int, KVFilecardUserdata*> found;
    const bool read = KVBoundIdList::forEachRow(
        *this, database(), statement(KVTextId::SqlSelectUserdataOfCards), cloudIds.keys(), [&](QSqlQuery& query) {
            const int cardKey = query.value(6).toInt();
            // The single load takes the row with the lowest id.
            if (found.contains(cardKey))
                return;
            auto* data = new KVFilecardUserdata;
            readUserdataRow(*data, query);
            data->setFilecardCloudID(cloudIds.value(cardKey));
            found.insert(cardKey, data);
        });
    if (!read) {
        qDeleteAll(found);
        return false;
    }
    QList<int> cardKeys;
    for (const QPair<int, qint64>& card : cards)
        cardKeys.append(card.first);
    // Missing rows come first: byIdOf keys the records by row id, and records without a row would
    // all fall on 0. Either failure drops the whole batch, while loadUserdataRowsOfCards goes on
    // without the cards it could not write.
    const bool complete = createMissingUserdata(cardKeys, found)
                          && (m_pNoteDao == nullptr || m_pNoteDao->loadFilecardUserdataNotes(byIdOf(found)));
    if (!complete) {
        qDeleteAll(found);
        return false;
    }
    result.unite(found);
    return true;
}

bool KVFilecardUserdataDao::loadUserdataRowsOfCards(const QList<int>& fileCardKeys,
                                                    QHash<int, KVFilecardUserdata*>& rows)
{
    if (!databaseIsValid())
        return false;
    QHash<int, KVFilecardUserdata*> found;
    const bool read = KVBoundIdList::forEachRow(
        *this, database(), statement(KVTextId::SqlSelectUserdataOfCards), fileCardKeys, [&](QSqlQuery& query) {
            const int cardKey = KVQueryRow(query).toInt(6);
            // The rows come by card key, then id: a card's first row is its user data.
            if (found.contains(cardKey))
                return;
            auto* data = new KVFilecardUserdata;
            readUserdataRow(*data, query);
            found.insert(cardKey, data);
        });
    if (!read) {
        qDeleteAll(found);
        return false;
    }
    // Under an import's hold or on a full disk the cards still open; a later
    // load makes their rows.
    if (!createMissingUserdata(fileCardKeys, found))
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogUserdataOfCardsNotWritten)
                                           .arg(fileCardKeys.size() - found.size()));
    // A failed createMissingUserdata leaves found as it was, so the rows read above are still
    // good. With 10 distinct keys and 7 rows read, the log counts 3 cards and these 7 are handed
    // over.
    rows.unite(found);
    return true;
}

bool KVFilecardUserdataDao::loadNotesInto(const QList<KVFilecardUserdata*>& userdata)
{
    // Records with id 0 have no row to hang notes on. Of two records with the same id only the
    // later one gets notes.
    QHash<int, KVFilecardUserdata*> stored;
    for (KVFilecardUserdata* data : userdata) {
        if (data->getID() != 0)
            stored.insert(data->getID(), data);
    }
    return m_pNoteDao == nullptr || stored.isEmpty() || m_pNoteDao->loadFilecardUserdataNotes(stored);
}

QHash<int, KVFilecardUserdata*> KVFilecardUserdataDao::byIdOf(const QHash<int, KVFilecardUserdata*>& userdata)
{
    QHash<int, KVFilecardUserdata*> byId;
    for (KVFilecardUserdata* data : userdata)
        byId.insert(data->getID(), data);
    return byId;
}

// The rows a first load creates go into one transaction, not one each; when
// it fails, found keeps none of them.
bool KVFilecardUserdataDao::createMissingUserdata(const QList<int>& cardKeys, QHash<int, KVFilecardUserdata*>& found)
{
    // The seen set keeps a card listed twice from getting two rows. With keys 5, 7, 5 and a row
    // found for 7, missing holds 5 once.
    QList<int> missing;
    QSet<int> seen;
    for (int cardKey : cardKeys) {
        if (!found.contains(cardKey) && !seen.contains(cardKey)) {
            seen.insert(cardKey);
            missing.append(cardKey);
        }
    }
    if (missing.isEmpty())
        return true;
    QHash<int, KVFilecardUserdata*> made;
    const bool stored = storeInTransaction(true, [&](KVTransactionScope&) {
        for (int filecardKey : qAsConst(missing)) {
            auto* data = new KVFilecardUserdata;
            // Entered before the store, so that the record is also deleted when its own store
            // fails.
            made.insert(filecardKey, data);
            if (!storeMissingUserdata(*data, filecardKey))
                return false;
        }
        return true;
    });
    if (!stored) {
        qDeleteAll(made);
        return false;
    }
    // Only now, with the transaction through, do the records pass to found, whose owner then has
    // to delete them.
    for (auto row = made.cbegin(); row != made.cend(); ++row)
        found.insert(row.key(), row.value());
    return true;
}

// The row a load makes holds nothing the learner did: it waits for no upload,
// and its change time lies before anything the server may hold for the card,
// so a download takes the server's row over it.
bool KVFilecardUserdataDao::storeMissingUserdata(KVFilecardUserdata& data, qint64 filecardKey)
{
    data.setModified(false);
    data.setLastModifiedFromMSecondsSince1970(0);
    return storeFilecardUserdata(data, filecardKey);
}

bool KVFilecardUserdataDao::storeFilecardUserdata(KVFilecardUserdata& data, qint64 pi_filecardKey)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return false;
    data.setFilecardLocalID(pi_filecardKey);
    return withKeptQuery(connection, KVTextId::SqlStoreUserdata, [&](QSqlQuery& query) {
        // A new record leaves position 0 unbound and takes the id of the inserted row below; a
        // known id is bound so that the store concerns that row.
        if (data.getID() != 0)
            query.bindValue(0, data.getID());
        query.bindValue(1, data.getCloudID());
        query.bindValue(2, data.getLastModifiedMSecondsSince1970());
        query.bindValue(3, KVRowState::deletedValue(data.getStatus()));
        query.bindValue(4, data.isModified() ? 1 : 0);
        query.bindValue(5, data.isFavourite());
        query.bindValue(6, pi_filecardKey);
        if (!executeLogged(query))
            return false;
        qlonglong id = 0;
        if (data.getID() == 0 && readLastInsertId(query, id))
            data.setID(int(id));
        // Clears the flag in memory only. A record that came in changed has written 1 at position
        // 4, and this line does not alter the row.
        data.setModified(false);
        return true;
    });
}

bool KVFilecardUserdataDao::storeFilecardUserdata(QList<KVFilecardUserdata*>& data)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        for (KVFilecardUserdata* userdata : data) {
            // Remembered before the store, which sets the id and clears the flag. The card key
            // comes from the record itself, so it must be set beforehand.
            scope.remember(*userdata);
            if (!storeFilecardUserdata(*userdata, userdata->getFilecardLocalID()))
                return false;
        }
        return true;
    });
}

bool KVFilecardUserdataDao::loadFilecardUserdataByFilecardIDs(QMap<qint64, qint64>& fkKeyToChangedTS,
                                                              QMap<qint64, qint64>& fkKeyToLocalDataID)
{
    return readSyncIndex(KVTextId::SqlSelectUserdataIndex, fkKeyToChangedTS, fkKeyToLocalDataID);
}

bool KVFilecardUserdataDao::isCardFavourite(int filecardId)
{
    // A card without a row and a failed query both give false; unlike a load with storeMissingRow,
    // this makes no row.
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectUserdataOfCard));
    query.addBindValue(filecardId);
    if (!executeLogged(query))
        return false;
    return query.first() && query.value(5).toBool();
}

void KVFilecardUserdataDao::evaluateFilecardUserdata(KVFilecardUserdata& data, QSqlQuery& query)
{
    // Looks up the card's cloud id for the row at hand; the bulk loads call readUserdataRow
    // directly and so avoid a lookup per row.
    readUserdataRow(data, query);
    data.setFilecardCloudID(getCloudIDForLocalID(query.value(6).toInt(), statement(KVTextId::TableFileCard)));
}

void KVFilecardUserdataDao::readUserdataRow(KVFilecardUserdata& data, QSqlQuery& query)
{
    // Columns 0 to 6 are id, cloud id, change time in milliseconds, deleted state, changed flag,
    // favourite and card key. Everything is read by position, so the select statements have to
    // keep this order, which is also the bind order of storeFilecardUserdata.
    const KVQueryRow row(query);
    data.setID(row.toInt(0));
    data.setCloudID(row.toLongLong(1));
    data.setModified(KVRowState::isChanged(row.toInt(4)));
    data.setLastModified(KVRowState::utcFromMilliseconds(row.toLongLong(2)));
    data.setStatus(KVRowState::statusOf(row.toInt(3)));
    data.setFavourite(row.toBool(5));
    data.setFilecardLocalID(row.toLongLong(6));
}
