/*
 * Supplies the machine id as the platform's UUID. The paths are tried in order until one file
 * holds a valid id, which is then kept in m_machineId for later calls.
 */
#include "KVLinuxPlatformIdentity.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// A machine id is 32 hexadecimal digits; anything else (an empty file, "uninitialized"
// during early boot) would give many machines the same identity.
bool isMachineId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return pattern.match(text).hasMatch();
}
}

KVLinuxPlatformIdentity::KVLinuxPlatformIdentity(const QStringList& machineIdPaths)
    : m_machineIdPaths(machineIdPaths)
{
}

QStringList KVLinuxPlatformIdentity::defaultMachineIdPaths()
{
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

KVPlatformIdentity::ReadResult KVLinuxPlatformIdentity::readPlatformUuid(QString* value)
{
    // Only a success is cached; after a failure the next call reads the files again, and *value
    // stays untouched.
    const ReadResult result = m_machineId.isEmpty() ? readFirstValidMachineId() : ReadResult::Read;
    if (result == ReadResult::Read)
        *value = m_machineId;
    return result;
}

KVPlatformIdentity::ReadResult KVLinuxPlatformIdentity::readPlatformSerialNumber(QString* value)
{
    // Reports success with an empty string, so callers must expect an empty serial number.
    value->clear();
    return ReadResult::Read;
}

KVPlatformIdentity::ReadResult KVLinuxPlatformIdentity::readFirstValidMachineId()
{
    // Missing survives only if no file exists: one unreadable file followed by a missing one gives
    // Unreadable.
    ReadResult result = ReadResult::Missing;
    for (const QString& path : m_machineIdPaths) {
        const ReadResult fileResult = readMachineIdFile(path, &m_machineId);
        if (fileResult == ReadResult::Read)
            return fileResult;
        if (fileResult == ReadResult::Unreadable)
            result = fileResult;
    }
    return result;
}

KVPlatformIdentity::ReadResult KVLinuxPlatformIdentity::readMachineIdFile(const QString& path, QString* value)
{
    QFile file(path);
    if (!file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unreadable;
    // A usual file has 32 digits and a newline, 33 bytes, trimmed to 32; the limit keeps a huge
    // file from being loaded.
    const QString text = QString::fromLatin1(file.read(128)).trimmed();
    // A file with invalid content counts as Unreadable, and the search goes on.
    if (!isMachineId(text))
        return ReadResult::Unreadable;
    *value = text;
    return ReadResult::Read;
}
