#pragma once

#include <QString>

#include "KVGenericDao.h"

// Records the hardware id of the computer the local account was set up on.
class KVDeviceDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVDeviceDao(QString connectionName, QObject* parent);
    ~KVDeviceDao() override;

    // A hardware id already recorded stays one row.
    bool storeHardwareID(const QString& hardware_id);
};
