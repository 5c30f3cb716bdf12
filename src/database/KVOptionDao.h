#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "KVGenericDao.h"

class KVConfig;

// The user's learning options, one row per key.
class KVOptionDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVOptionDao(QString connectionName, QObject* parent);
    ~KVOptionDao() override;

    // Replaces the row of the key, keeping its id; a new key gets a new row.
    bool storeOption(QString option, QString value, const QDateTime& time, bool changed, bool useTransaction = true);
    // All options in one transaction: none is stored when one fails.
    bool storeOption(QList<KVConfig*> config);
    // False, value unchanged, when the key is not stored.
    bool loadOption(QString optionkey, QString& value);
    // Every stored option, key to value, in one statement.
    bool loadAllOptionValues(QHash<QString, QString>& values);
    // The stored ones of six keys, key to value, in one statement.
    bool loadSixOptionValues(const QStringList& keys, QHash<QString, QString>& values);
    // Leaves the option's change flag as it is.
    bool loadOption(KVConfig* option, QString optionKey);
    // Fills the option from the current row of a query over whole option rows.
    void evaluateOption(KVConfig& option, QSqlQuery& query);
};
