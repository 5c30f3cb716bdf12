#pragma once

#include <QDateTime>
#include <QString>

#include "KVGenericDao.h"

// The user's learning options, one row per key.
class KVOptionDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVOptionDao(QString connectionName, QObject* parent);
    ~KVOptionDao() override;

    // Replaces the row of the key, keeping its id; a new key gets a new row.
    bool storeOption(QString option, QString value, const QDateTime& time, bool changed, bool useTransaction = true);
    // False, value unchanged, when the key is not stored.
    bool loadOption(QString optionkey, QString& value);
};
