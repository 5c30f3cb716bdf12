#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The tag areas of an MP3 file, read alone: the ID3v2 tag at its start, the
// APE and ID3v1 tags at its end. The audio between them is never read, so a
// large file, one that is no MP3 at all, or one that another program still
// writes costs no more than its tags. What they span is all a tag-free copy
// leaves out: nothing searches the audio for more.
class KVMp3TagAreas
{
public:
    // Tag areas larger than this are not read: their file counts as tagged.
    static constexpr qint64 MaximumAreaBytes = 16 * 1024 * 1024;

    enum class Finding {
        // No tag, or none that says something (a title, an artist, ...).
        Untagged,
        Tagged,
        // A tag claims more than the file holds, or an APE footer less than itself.
        Damaged
    };

    explicit KVMp3TagAreas(const QString& path);

    Finding finding() const;
    // The size of the file as its areas were read.
    qint64 fileSize() const;
    // The bytes between the tags: from audioStart() up to, not including, audioEnd().
    qint64 audioStart() const;
    qint64 audioEnd() const;

private:
    enum class Excerpt { Read, Untagged, Oversized, Damaged, Failed };

    Finding read(const QString& path);
    // The start and end areas laid end to end, so that the tags keep their
    // places relative to the start and the end.
    Excerpt readExcerpt(QFile& file, QByteArray& excerpt);
    static qint64 headBytes(const QByteArray& header);
    static qint64 tailBytes(const QByteArray& end);
    static bool tagsSaySomething(const QByteArray& excerpt);

    qint64 m_size = 0;
    qint64 m_head = 0;
    qint64 m_tail = 0;
    Finding m_finding = Finding::Untagged;
};
