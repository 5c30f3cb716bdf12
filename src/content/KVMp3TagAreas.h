#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The tag areas of an MP3 file, read alone: the ID3v2 tag at its start, the
// APE and ID3v1 tags at its end. The audio between them is never read, so a
// large file, one that is no MP3 at all, or one that another program still
// writes costs no more than its tags.
class KVMp3TagAreas
{
public:
    // Tag areas larger than this are not read: their file counts as tagged.
    static constexpr qint64 MaximumAreaBytes = 16 * 1024 * 1024;

    // Whether the file at path carries a tag that says something (a title, an
    // artist, ...), as TagLib reads it from the tag areas.
    static bool holdTags(const QString& path);

private:
    enum class Excerpt { Read, Untagged, Oversized, Failed };

    // The start and end areas laid end to end, so that the tags keep their
    // places relative to the start and the end.
    static Excerpt readExcerpt(QFile& file, QByteArray& excerpt);
    static qint64 headBytes(const QByteArray& header);
    static qint64 tailBytes(const QByteArray& end);
    static bool tagsSaySomething(const QByteArray& excerpt);
};
