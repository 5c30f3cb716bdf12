#pragma once

#include <QHash>
#include <QList>
#include <QMap>

#include "KVGenericDao.h"

class QSqlQuery;
class KVFilecardUserdata;
class KVFilecardUserdataNote;

// The learner's notes on a card, under the card's user data.
class KVFilecardUserdataNoteDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVFilecardUserdataNoteDao(QString connectionName, QObject* parent);
    ~KVFilecardUserdataNoteDao() override;

    // Opens no transaction.
    bool storeFilecardUserdataNote(KVFilecardUserdataNote& note);
    bool storeFilecardUserdataNote(KVFilecardUserdataNote* note);
    bool storeFilecardUserdataNotes(QList<KVFilecardUserdataNote*>& notes);
    // The new notes are children of userdata.
    bool loadFilecardUserdataNotes(KVFilecardUserdata* userdata, QList<KVFilecardUserdataNote*>& notes,
                                   bool withoutDeleted);
    // Gives every record of the hash (keyed by its id) its notes, as the
    // single load does.
    bool loadFilecardUserdataNotes(const QHash<int, KVFilecardUserdata*>& userdataById);
    bool loadFilecardUserdataNote(qint64 notePrivateKey, KVFilecardUserdataNote& instance);
    bool loadFilecardUserdataNotesByFilecardUserdataIDs(QMap<qint64, qint64>& fkUserdataKeyToChangedTS,
                                                        QMap<qint64, qint64>& fkUserdataKeyToLocalNoteID);
    bool deleteFilecardUserdataNote(qint64 privateKey);
    void evaluateFilecardUserdataNote(QSqlQuery& query, KVFilecardUserdataNote& note);

private:
    bool markUnsentUserdataChanged(qint64 userdataKey);
};
