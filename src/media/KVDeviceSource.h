#pragma once

#include <QIODevice>
#include <QUrl>

// Lets the media engine read a device the way it reads a file: each read
// seeks the device to the offset the demuxer asks for and reads it at once.
// The engine's own device path answers a seek later than it hands out the
// next bytes, so a seek far into a large video fed it bytes from the old
// place and playback broke off or jumped to the end.
class KVDeviceSource
{
public:
    // The address under which the engine reads the open, random-access
    // device until release(); the caller keeps owning the device.
    static QUrl attach(QIODevice* device);
    static void release(QIODevice* device);
};
