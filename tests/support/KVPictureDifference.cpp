/*
 * Compares two pictures pixel by pixel and keeps the largest deviation of a single channel, so one
 * bad pixel decides the result however many others match.
 */
#include "KVPictureDifference.h"

#include <cstdlib>

#include <QImage>

int KVPictureDifference::largestChannel(const QImage& one, const QImage& other)
{
    if (one.size() != other.size())
        return -1;
    // One common 32-bit format lets the scan lines below be read as QRgb, whatever format came in.
    const QImage a = one.convertToFormat(QImage::Format_ARGB32);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = lineA[x];
            const QRgb q = lineB[x];
            // Red 0x10 against 0x12 with equal other channels gives 2.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}
