#pragma once

#include <QByteArray>
#include <QString>

// A sound named .mp3 that holds no MP3 data: zeros, in holes so that they
// cost no disk, with a tag at its start or its end, sound or damaged.
class KVTaggedZeros
{
public:
    enum Tag { Id3v1, Ape, LargeId3v2, Id3v2PastTheEnd, ApePastTheStart, ApeSmallerThanItself };

    static const qint64 FileBytes;

    // Rows, one for each tag and one more whose copy the user cancels, with
    // the columns "tag", "audioBytes" (the bytes left once the tag is left
    // out, -1 where the tag is damaged) and "cancel".
    static void addRows();
    static bool write(const QString& path, Tag tag);
    // Frames of MPEG-1 layer III at 128 kbit/s and 44.1 kHz, 417 bytes each:
    // enough of an MP3 for TagLib to write its tags to.
    static QByteArray mpegFrames(int count);

private:
    static QByteArray taglibTail(Tag tag);
    static QByteArray id3v2Header(qint64 bodyBytes);
    static QByteArray apeFooter(quint32 claimedBytes);
};
