/*
 * Makes noise images and their PNG bytes in memory.
 */
#include "KVNoisyPicture.h"

#include <QBuffer>
#include <QRandomGenerator>

QImage KVNoisyPicture::image(int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    // Seeded with the side length, so equal sizes give equal pictures.
    QRandomGenerator random(side);
    for (int y = 0; y < side; ++y) {
        // Forces the alpha byte: 0x00123456 becomes 0xff123456.
        for (int x = 0; x < side; ++x)
            picture.setPixel(x, y, random.generate() | 0xff000000u);
    }
    return picture;
}

QByteArray KVNoisyPicture::png(int side)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image(side).save(&buffer, "PNG");
    return bytes;
}
