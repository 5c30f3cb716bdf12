/*
 * Answers both identity reads from values and results set at construction. Each read goes through
 * report, which pairs a value with its result.
 */
#include "KVFixedPlatformIdentity.h"

KVFixedPlatformIdentity::KVFixedPlatformIdentity(const QString& uuid, const QString& serialNumber,
                                                 ReadResult uuidResult, ReadResult serialNumberResult)
    : m_uuid(uuid)
    , m_serialNumber(serialNumber)
    , m_uuidResult(uuidResult)
    , m_serialNumberResult(serialNumberResult)
{
}

KVPlatformIdentity::ReadResult KVFixedPlatformIdentity::readPlatformUuid(QString* value)
{
    return report(m_uuid, m_uuidResult, value);
}

KVPlatformIdentity::ReadResult KVFixedPlatformIdentity::readPlatformSerialNumber(QString* value)
{
    return report(m_serialNumber, m_serialNumberResult, value);
}

KVPlatformIdentity::ReadResult KVFixedPlatformIdentity::report(const QString& fixedValue, ReadResult result,
                                                               QString* value)
{
    // With any other result, *value keeps what the caller had in it, even when a fixed value was
    // given.
    if (result == ReadResult::Read)
        *value = fixedValue;
    return result;
}
