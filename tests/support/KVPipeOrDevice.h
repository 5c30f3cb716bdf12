#pragma once

#include <QString>
#include <QStringList>

// What no reader may open, as a test row names it: a FIFO, the device
// /dev/zero itself or a link to it. The tests run as root: nothing under
// /dev is ever made, written or removed here.
class KVPipeOrDevice
{
public:
    // "fifo", "/dev/zero" and "link to /dev/zero".
    static QStringList targets();
    // The path a test chooses for target: /dev/zero itself, or a FIFO, a link
    // to /dev/zero or (target "socket") a Unix socket made afresh at path,
    // whatever an earlier row left there. Targets "link to a fifo" and "link
    // to a device node" make what the link names beside path (the node one of
    // its own, never one under /dev). Empty when it could not be made, or
    // path lies under /dev.
    static QString make(const QString& target, const QString& path);
    // Removes what make() put at path; never the device.
    static void remove(const QString& path);

private:
    static bool liesUnderDevices(const QString& path);
    static bool makeFifo(const QString& path);
    static bool makeDeviceNode(const QString& path);
    static bool makeSocket(const QString& path);
};
