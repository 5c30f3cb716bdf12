#pragma once

class QImage;

// Drawing and smooth scaling differ by a level here and there between
// processors: a picture committed from one machine is compared with one made
// at run time within what no eye sees, never pixel for pixel.
class KVPictureDifference
{
public:
    static constexpr int Unseen = 2;

    // The largest difference of one channel, alpha included, over all pixels;
    // -1 when the sizes differ.
    static int largestChannel(const QImage& one, const QImage& other);
};
