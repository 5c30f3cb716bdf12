#pragma once

#include <QString>

#include "KVPlatformIdentity.h"

// A machine identity with given values, each of which may also be missing or unreadable.
class KVFixedPlatformIdentity : public KVPlatformIdentity
{
public:
    KVFixedPlatformIdentity(const QString& uuid, const QString& serialNumber,
                            ReadResult uuidResult = ReadResult::Read,
                            ReadResult serialNumberResult = ReadResult::Read);

    ReadResult readPlatformUuid(QString* value) override;
    ReadResult readPlatformSerialNumber(QString* value) override;

private:
    static ReadResult report(const QString& fixedValue, ReadResult result, QString* value);

    QString m_uuid;
    QString m_serialNumber;
    ReadResult m_uuidResult;
    ReadResult m_serialNumberResult;
};
