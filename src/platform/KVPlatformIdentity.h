#pragma once

#include <QString>

// Where the machine's identity comes from: the platform UUID and serial number that
// name this computer. Tests install a fixed one instead of the machine's own.
class KVPlatformIdentity
{
public:
    enum class ReadResult { Read, Missing, Unreadable };

    virtual ~KVPlatformIdentity();

    virtual ReadResult readPlatformUuid(QString* value) = 0;
    virtual ReadResult readPlatformSerialNumber(QString* value) = 0;
};
