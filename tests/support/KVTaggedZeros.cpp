/*
 * Writes 64 MiB files of zeros that carry an audio tag at the start or the end, some with a size
 * field that does not fit the file. addRows() supplies the test rows with the number of bytes
 * outside the tag, and write() makes the file for a row's tag. Well-formed end tags come from
 * TagLib itself, while the other headers and footers are put together byte by byte.
 */
#include "KVTaggedZeros.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

const qint64 KVTaggedZeros::FileBytes = 64 * 1024 * 1024;

namespace {

const qint64 LargeTagBodyBytes = 20 * 1024 * 1024;
const qint64 PastTheEndBodyBytes = 200 * 1024 * 1024;

// Lowest byte first: 2000 is 0x07D0 and becomes D0 07 00 00.
QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes;
    for (int index = 0; index < 4; ++index)
        bytes.append(char((value >> (8 * index)) & 0xFF));
    return bytes;
}

}

void KVTaggedZeros::addRows()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<qint64>("audioBytes");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("zeros with an ID3v1 tag") << int(Id3v1) << FileBytes - 128 << false;
    QTest::newRow("zeros with an APE tag") << int(Ape) << FileBytes - taglibTail(Ape).size() << false;
    // The tag takes its 10-byte header and a body of 20,971,520 bytes, which leaves 46,137,334 of
    // the 67,108,864.
    QTest::newRow("ID3v2 tag claiming more than 16 MiB") << int(LargeId3v2) << FileBytes - 10 - LargeTagBodyBytes
                                                         << false;
    QTest::newRow("ID3v2 tag claiming more than the file") << int(Id3v2PastTheEnd) << qint64(-1) << false;
    QTest::newRow("APE footer claiming more than the file") << int(ApePastTheStart) << qint64(-1) << false;
    QTest::newRow("APE footer claiming less than itself") << int(ApeSmallerThanItself) << qint64(-1) << false;
    QTest::newRow("cancelled copy of zeros with an ID3v1 tag") << int(Id3v1) << FileBytes - 128 << true;
}

bool KVTaggedZeros::write(const QString& path, Tag tag)
{
    const QByteArray head = tag == LargeId3v2        ? id3v2Header(LargeTagBodyBytes)
                          : tag == Id3v2PastTheEnd ? id3v2Header(PastTheEndBodyBytes)
                                                   : QByteArray();
    const QByteArray tail = tag == Id3v1 || tag == Ape ? taglibTail(tag)
                          : tag == ApePastTheStart     ? apeFooter(0xFFFFFF00u)
                          : tag == ApeSmallerThanItself ? apeFooter(8)
                                                        : QByteArray();
    // Resizing first gives the zeros and the final length; head and tail then overwrite the two
    // ends, so the length stays the same. An empty head or tail writes nothing and passes the
    // check.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(FileBytes) && file.write(head) == head.size()
        && file.seek(FileBytes - tail.size()) && file.write(tail) == tail.size();
}

QByteArray KVTaggedZeros::mpegFrames(int count)
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    return frame.repeated(count);
}

// The ID3v1 or APE tag TagLib writes to the end of a short MP3, with a title.
QByteArray KVTaggedZeros::taglibTail(Tag tag)
{
    // The temporary file stays on disk while it is closed, so TagLib can open it by name and it
    // can be read again afterwards.
    QTemporaryFile sample(QDir::tempPath() + QStringLiteral("/XXXXXX.mp3"));
    const QByteArray frames = mpegFrames(4);
    if (!sample.open() || sample.write(frames) != frames.size())
        return QByteArray();
    sample.close();
    {
        // TagLib's own writes reach the file when it is closed.
        TagLib::MPEG::File file(QFile::encodeName(sample.fileName()).constData());
        TagLib::Tag* written = tag == Id3v1 ? static_cast<TagLib::Tag*>(file.ID3v1Tag(true)) : file.APETag(true);
        written->setTitle("Title of the song");
        // StripOthers leaves the requested kind as the one tag in the sample, so what follows the
        // audio is that tag alone.
        if (!file.save(tag == Id3v1 ? TagLib::MPEG::File::ID3v1 : TagLib::MPEG::File::APE, TagLib::File::StripOthers))
            return QByteArray();
    }
    // Cuts off the four frames written at the start, 4 times 417 or 1,668 bytes, and keeps what
    // TagLib appended.
    return sample.open() ? sample.readAll().mid(frames.size()) : QByteArray();
}

QByteArray KVTaggedZeros::id3v2Header(qint64 bodyBytes)
{
    // The explicit length keeps the zero bytes, at which the literal would otherwise end.
    QByteArray header("ID3\x04\x00\x00", 6);
    // ID3v2 stores sizes with 7 bits per byte, highest first, and does not count the header. 20
    // MiB is 10 times 2 to the power of 21, so the bytes are 0A 00 00 00; the largest size that
    // fits is just below 256 MiB.
    for (int shift = 21; shift >= 0; shift -= 7)
        header.append(char((bodyBytes >> shift) & 0x7F));
    return header;
}

QByteArray KVTaggedZeros::apeFooter(quint32 claimedBytes)
{
    // The footer is 32 bytes long, and an APE size field counts the footer too. A claim of 8 is
    // thus smaller than the footer itself, and 0xFFFFFF00 reaches far beyond the start of a 64 MiB
    // file.
    return QByteArray("APETAGEX") + littleEndian32(2000) + littleEndian32(claimedBytes) + littleEndian32(1)
         + littleEndian32(0) + QByteArray(8, '\0');
}
