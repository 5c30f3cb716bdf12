#pragma once

#include <QByteArray>
#include <QImage>

// A picture of random pixels, the same on every run: no format compresses
// it, so a few of them make a file far larger than a small disk's room.
class KVNoisyPicture
{
public:
    static QImage image(int side);
    static QByteArray png(int side);
};
