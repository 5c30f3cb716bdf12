#pragma once

#include <QString>

#include "KVGenericDao.h"

// Keeps one server address, in row 1 of its table.
class KVServerURLDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVServerURLDao(QString connectionName, QObject* parent);
    ~KVServerURLDao() override;

    bool storeServerURL(const QString& url);
    // False, url unchanged, when no address is stored.
    bool loadServerURL(QString& url);

private:
    static const int AddressRow;
};
