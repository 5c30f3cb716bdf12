#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The tag areas of an MP3 file, read alone: the ID3v2 tag at its start, the
// APE and ID3v1 tags at its end. The audio between them is never read, so a
// large file, one that is no MP3 at all, or one that another program still
// writes costs no more than its tags. What they span is all a tag-free copy
// leaves out, whatever they hold (padding, a picture, private frames count
// as much as a title): nothing searches the audio for more. A flag that
// claims an ID3v2 footer or an APE header counts only where its bytes are.
class KVMp3TagAreas
{
public:
    enum class Finding {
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
    Finding read(const QString& path);
    static qint64 headBytes(QFile& file);
    qint64 tailBytes(QFile& file) const;
    static QByteArray bytesAt(QFile& file, qint64 position, qint64 count);

    qint64 m_size = 0;
    qint64 m_head = 0;
    qint64 m_tail = 0;
    Finding m_finding = Finding::Untagged;
};
