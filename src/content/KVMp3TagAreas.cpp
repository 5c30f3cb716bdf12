#include "KVMp3TagAreas.h"

#include <QFile>

#include "KVRegularFile.h"

namespace {

const qint64 Id3v2HeaderBytes = 10;
const qint64 Id3v2FooterBytes = 10;
const char Id3v2FooterFlag = 0x10;
const qint64 Id3v1Bytes = 128;
const qint64 ApeFooterBytes = 32;
const quint32 ApeHeaderFlag = 0x80000000u;
const QByteArray ApePreamble = QByteArrayLiteral("APETAGEX");

quint32 littleEndian32(const QByteArray& bytes, int at)
{
    quint32 value = 0;
    for (int index = 3; index >= 0; --index)
        value = (value << 8) | quint8(bytes.at(at + index));
    return value;
}

}

KVMp3TagAreas::KVMp3TagAreas(const QString& path)
    : m_finding(read(path))
{
}

KVMp3TagAreas::Finding KVMp3TagAreas::finding() const
{
    return m_finding;
}

qint64 KVMp3TagAreas::fileSize() const
{
    return m_size;
}

qint64 KVMp3TagAreas::audioStart() const
{
    return m_head;
}

qint64 KVMp3TagAreas::audioEnd() const
{
    return m_size - m_tail;
}

KVMp3TagAreas::Finding KVMp3TagAreas::read(const QString& path)
{
    QFile file(path);
    if (!KVRegularFile::open(file))
        return Finding::Untagged;
    // The size as opened: what the file gains meanwhile is not looked at.
    m_size = file.size();
    m_head = headBytes(file);
    m_tail = tailBytes(file);
    if (m_head == 0 && m_tail == 0)
        return Finding::Untagged;
    // Tags that overlap, or claim more than the file holds, tell nothing true of where the audio is.
    if (m_tail < 0 || m_head + m_tail > m_size)
        return Finding::Damaged;
    return Finding::Tagged;
}

// The whole ID3v2 tag, with its footer where one is; 0 without a tag.
qint64 KVMp3TagAreas::headBytes(QFile& file)
{
    const QByteArray header = bytesAt(file, 0, Id3v2HeaderBytes);
    if (header.size() < Id3v2HeaderBytes || !header.startsWith("ID3"))
        return 0;
    qint64 bodyBytes = 0;
    for (int index = 6; index < 10; ++index) {
        const quint8 byte = quint8(header.at(index));
        // Each size byte keeps its high bit clear, so that no false frame sync appears.
        if (byte & 0x80)
            return 0;
        bodyBytes = (bodyBytes << 7) | byte;
    }
    const qint64 tagBytes = Id3v2HeaderBytes + bodyBytes;
    // The flag alone would cut audio where a writer set it and wrote no footer.
    const bool withFooter = (header.at(5) & Id3v2FooterFlag) && bytesAt(file, tagBytes, 3) == "3DI";
    return tagBytes + (withFooter ? Id3v2FooterBytes : 0);
}

// The ID3v1 tag and an APE tag before it (or at the very end); 0 without
// either, below 0 for an APE footer that claims less than its own bytes.
qint64 KVMp3TagAreas::tailBytes(QFile& file) const
{
    const qint64 endBytes = qMin(m_size, ApeFooterBytes + Id3v1Bytes);
    const QByteArray end = bytesAt(file, m_size - endBytes, endBytes);
    const qint64 id3v1 = end.size() >= Id3v1Bytes && end.mid(end.size() - Id3v1Bytes, 3) == "TAG" ? Id3v1Bytes : 0;
    const int apeFooter = int(end.size() - id3v1 - ApeFooterBytes);
    if (apeFooter < 0 || end.mid(apeFooter, 8) != ApePreamble)
        return id3v1;
    // The size the footer gives holds the items and the footer, not the header.
    const qint64 apeBytes = littleEndian32(end, apeFooter + 12);
    if (apeBytes < ApeFooterBytes)
        return -1;
    // The flag alone would cut audio where a writer set it and wrote no header.
    const qint64 headerAt = m_size - id3v1 - apeBytes - ApeFooterBytes;
    const bool withHeader = (littleEndian32(end, apeFooter + 20) & ApeHeaderFlag)
                            && bytesAt(file, headerAt, ApePreamble.size()) == ApePreamble;
    return id3v1 + apeBytes + (withHeader ? ApeFooterBytes : 0);
}

// Empty where the file does not reach.
QByteArray KVMp3TagAreas::bytesAt(QFile& file, qint64 position, qint64 count)
{
    if (position < 0 || !file.seek(position))
        return QByteArray();
    return file.read(count);
}
