#pragma once

#include <QString>
#include <QStringList>

#include "KVPlatformIdentity.h"

// The machine id of the system stands for the platform UUID. The serial number is always
// empty: the hardware serial is readable by root only and would give every other user of
// the same computer other keys. The machine id is read once and kept.
class KVLinuxPlatformIdentity : public KVPlatformIdentity
{
public:
    explicit KVLinuxPlatformIdentity(const QStringList& machineIdPaths = defaultMachineIdPaths());

    ReadResult readPlatformUuid(QString* value) override;
    ReadResult readPlatformSerialNumber(QString* value) override;

    static QStringList defaultMachineIdPaths();

private:
    ReadResult readFirstValidMachineId();
    static ReadResult readMachineIdFile(const QString& path, QString* value);

    QStringList m_machineIdPaths;
    QString m_machineId;
};
