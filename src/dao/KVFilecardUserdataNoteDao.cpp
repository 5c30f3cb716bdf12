/*
 * Stores, loads and deletes the notes that hang on a user data row. The loads read through
 * evaluateFilecardUserdataNote, which takes the columns in the order in which
 * storeFilecardUserdataNote binds them. Both list loads make each note a child of its user data
 * record, but the one for a single record returns the notes in a list, while the one for many sets
 * them on the records itself.
 */
#include "KVFilecardUserdataNoteDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVBoundIdList.h"
#include "KVTransactionScope.h"
#include "KVRowState.h"
#include "texts/dao-cards.h"

KVFilecardUserdataNoteDao::KVFilecardUserdataNoteDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVFilecardUserdataNoteDao::~KVFilecardUserdataNoteDao() = default;

bool KVFilecardUserdataNoteDao::storeFilecardUserdataNote(KVFilecardUserdataNote& note)
{
    if (!databaseIsValid())
        return false;
    // Before the note: should its row fail, the user data merely go up once more.
    if (note.isModified() && !markUnsentUserdataChanged(note.getFilecardUserdataLocalID()))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlStoreUserdataNote));
    // Id 0 means a new note: position 0 stays unbound and the id of the inserted row is read back
    // below.
    if (note.getID() != 0)
        query.bindValue(0, note.getID());
    query.bindValue(1, note.getCloudID());
    query.bindValue(2, note.getLastModifiedMSecondsSince1970());
    query.bindValue(3, KVRowState::deletedValue(note.getStatus()));
    query.bindValue(4, note.isModified() ? 1 : 0);
    query.bindValue(5, note.getNoteText());
    query.bindValue(6, note.getOrderID());
    query.bindValue(7, note.getFilecardUserdataLocalID());
    if (!executeLogged(query))
        return false;
    qlonglong id = 0;
    if (note.getID() == 0 && readLastInsertId(query, id))
        note.setID(int(id));
    // Changes the object alone; the row was written with the flag bound at position 4.
    note.setModified(false);
    return true;
}

bool KVFilecardUserdataNoteDao::markUnsentUserdataChanged(qint64 userdataKey)
{
    // Works on the row alone: a KVFilecardUserdata object already loaded for it keeps its old
    // change flag.
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlMarkUnsentUserdataOfNoteChanged));
    query.addBindValue(userdataKey);
    return executeLogged(query);
}

bool KVFilecardUserdataNoteDao::storeFilecardUserdataNote(KVFilecardUserdataNote* note)
{
    return note != nullptr && storeFilecardUserdataNote(*note);
}

bool KVFilecardUserdataNoteDao::storeFilecardUserdataNotes(QList<KVFilecardUserdataNote*>& notes)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        for (KVFilecardUserdataNote* note : notes) {
            // The store sets the id and clears the flag, so the old values have to be noted first.
            scope.remember(*note);
            if (!storeFilecardUserdataNote(*note))
                return false;
        }
        return true;
    });
}

bool KVFilecardUserdataNoteDao::loadFilecardUserdataNotes(KVFilecardUserdata* userdata,
                                                          QList<KVFilecardUserdataNote*>& notes, bool withoutDeleted)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return false;
    const qint64 textId = withoutDeleted ? KVTextId::SqlSelectActiveNotesOfUserdata : KVTextId::SqlSelectNotesOfUserdata;
    return withKeptQuery(connection, textId, [&](QSqlQuery& query) {
        // Has to be set before the query runs; the rows are then read once, front to back.
        query.setForwardOnly(true);
        query.addBindValue(userdata->getID());
        if (!executeLogged(query))
            return false;
        return readRows(query, [&]() {
            auto* note = new KVFilecardUserdataNote(userdata);
            evaluateFilecardUserdataNote(query, *note);
            notes.append(note);
            return true;
        });
    });
}

bool KVFilecardUserdataNoteDao::loadFilecardUserdataNotes(const QHash<int, KVFilecardUserdata*>& userdataById)
{
    if (!databaseIsValid())
        return false;
    // Collected apart and set on the records only after the whole read succeeded, so an error
    // leaves no record with half its list.
    QHash<int, QList<KVFilecardUserdataNote*>> notesById;
    const bool read = KVBoundIdList::forEachRow(
        *this, database(), statement(KVTextId::SqlSelectNotesOfUserdataList), userdataById.keys(),
        [&](QSqlQuery& query) {
            // Column 7 is the user data key, and the query asks only for keys of the hash, so the
            // lookup finds a record. Each key must equal the id of its record: notes are gathered
            // under getID() and fetched by key.
            KVFilecardUserdata* userdata = userdataById.value(query.value(7).toInt());
            auto* note = new KVFilecardUserdataNote(userdata);
            evaluateFilecardUserdataNote(query, *note);
            notesById[userdata->getID()].append(note);
        });
    if (!read)
        return false;
    // Runs over all records, not over the notes found: with ids 3 and 8 and two rows for 3, record
    // 3 gets two notes and record 8 an empty list.
    for (auto entry = userdataById.cbegin(); entry != userdataById.cend(); ++entry) {
        QList<KVFilecardUserdataNote*> notes = notesById.value(entry.key());
        entry.value()->setFilecardUserdataNotes(notes);
    }
    return true;
}

bool KVFilecardUserdataNoteDao::loadFilecardUserdataNote(qint64 notePrivateKey, KVFilecardUserdataNote& instance)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectNoteById));
    query.addBindValue(notePrivateKey);
    if (!executeLogged(query))
        return false;
    // A missing note counts as failure too, and instance stays untouched.
    if (!query.first())
        return false;
    evaluateFilecardUserdataNote(query, instance);
    return true;
}

bool KVFilecardUserdataNoteDao::loadFilecardUserdataNotesByFilecardUserdataIDs(
    QMap<qint64, qint64>& fkUserdataKeyToChangedTS, QMap<qint64, qint64>& fkUserdataKeyToLocalNoteID)
{
    return readSyncIndex(KVTextId::SqlSelectNoteIndex, fkUserdataKeyToChangedTS, fkUserdataKeyToLocalNoteID);
}

bool KVFilecardUserdataNoteDao::deleteFilecardUserdataNote(qint64 privateKey)
{
    return databaseIsValid() && executeDeleteOperation(statement(KVTextId::CardsTableUserdataNote), int(privateKey));
}

void KVFilecardUserdataNoteDao::evaluateFilecardUserdataNote(QSqlQuery& query, KVFilecardUserdataNote& note)
{
    note.setID(query.value(0).toInt());
    note.setCloudID(query.value(1).toLongLong());
    note.setStatus(KVRowState::statusOf(query.value(3)));
    note.setModified(KVRowState::isChanged(query.value(4)));
    note.setLastModified(KVRowState::utcFromMilliseconds(query.value(2)));
    note.setNoteText(query.value(5).toString());
    note.setOrderID(query.value(6).toInt());
    note.setFilecardUserdataLocalID(query.value(7).toInt());
    // The cloud id of the user data is not among the columns read; it is looked up by column 7 for
    // each note, in the load for many records too.
    note.setFilecardUserdataCloudID(getCloudIDForLocalID(query.value(7).toInt(),
                                                         statement(KVTextId::CardsTableUserdata)));
}
