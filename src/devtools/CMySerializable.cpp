/*
 * Turns typed values into bytes at the end of a buffer and back, with two small layers of helpers
 * below the public methods. Writers go through requireRoom() and then appendRaw(), directly or by
 * way of appendNumber() and appendCounted(); readers test the range with check() before they touch
 * the bytes. Fields of variable length carry a 32-bit byte count in front. Only the version
 * numbers are object state; the field methods are static and work on the caller's buffer alone.
 */
#include "CMySerializable.h"

#ifdef KV_DEVELOPER_BUILD

#include <cstdint>

#include <QtEndian>

#include "KVSerializationException.h"

namespace {
using Bytes = std::vector<unsigned char>;

// Each exception thrown here carries this one code, so the cases differ only in their text.
constexpr KVSerializationException::ErrorCodeSerialization SerializationFailed = 0;
// Offsets and counts are 32-bit on the wire, so a buffer must stay below 4 GiB.
constexpr std::uint64_t BufferLimit = std::uint64_t(1) << 32;
// Width of the count in front of a variable field; it has to equal the size of the quint32 that
// appendCounted() writes and deSerializeUInt() reads.
constexpr unsigned int CountBytes = 4;

// deSerializeLInt() casts a qint64 to long, which would cut off the upper half where long has 32
// bits, as on 64-bit Windows.
static_assert(sizeof(long) == 8, "the LInt field holds a 64-bit long");

// The cast is exact only below BufferLimit. The writers keep to that limit; for a buffer filled
// elsewhere the readers rely on the caller.
unsigned int sizeOf(const Bytes& buffer)
{
    return static_cast<unsigned int>(buffer.size());
}

// The offset is where the failed read began, and the size is that of the whole buffer, not the
// length of the field.
[[noreturn]] void throwOutside(const char* reader, unsigned int offset, unsigned int size)
{
    const std::string detail = std::string("CLTDeserializationException caught at ") + reader + "(). "
        + "\r\n\tOffset: " + std::to_string(offset) + "\r\n\tVector: " + std::to_string(size) + "\r\n\tDump:   ";
    throw KVSerializationException(QString::fromStdString(detail), SerializationFailed);
}

// With 8 bytes in the buffer, 4 bytes at offset 6 are refused, since only 2 are left, and the text
// names offset 6 and size 8.
void requireInside(const char* reader, const Bytes& buffer, unsigned int offset, unsigned int length)
{
    if (!CMySerializable::check(sizeOf(buffer), offset, length))
        throwOutside(reader, offset, sizeOf(buffer));
}

// Checked before anything is appended, so a refused field leaves the buffer as it was.
void requireRoom(const Bytes& buffer, std::uint64_t length)
{
    // The sum is formed in 64 bits and cannot wrap. Reaching the limit is already refused, so the
    // size still fits 32 bits: 4294967290 bytes take 5 more, but not 6.
    if (buffer.size() + length >= BufferLimit)
        throw KVSerializationException(QStringLiteral("The buffer would reach 4 GiB."), SerializationFailed);
}

// The data must not lie inside the buffer, because insert() may move the storage. The append
// methods take their containers by value, so even a buffer appended to itself arrives here as a
// copy. Null data is fine with length 0.
void appendRaw(Bytes& buffer, const void* data, std::size_t length)
{
    requireRoom(buffer, length);
    const auto* bytes = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), bytes, bytes + length);
}

// The type argument fixes the width on the wire, which is why callers name it or cast to it. As
// quint32, 0x01020304 becomes the bytes 04 03 02 01.
template<typename Number>
void appendNumber(Bytes& buffer, Number value)
{
    unsigned char bytes[sizeof(Number)];
    qToLittleEndian(value, bytes);
    appendRaw(buffer, bytes, sizeof(Number));
}

// Returns the number of bytes taken. On a throw the value is not touched, and the offset needs no
// alignment.
template<typename Number>
unsigned int readNumber(const char* reader, const Bytes& buffer, unsigned int offset, Number& value)
{
    requireInside(reader, buffer, offset, sizeof(Number));
    value = qFromLittleEndian<Number>(buffer.data() + offset);
    return sizeof(Number);
}

// Room for count and data is checked together first; otherwise the count could be written and the
// data then refused, leaving half a field. The check also makes the cast to 32 bits exact. The
// bytes 61 62 63 become 03 00 00 00 61 62 63.
void appendCounted(Bytes& buffer, const void* data, std::size_t length)
{
    requireRoom(buffer, CountBytes + std::uint64_t(length));
    appendNumber(buffer, static_cast<quint32>(length));
    appendRaw(buffer, data, length);
}

// Does no range check of its own, so the caller has to make it first. Element must be one byte
// wide, since the length counts both bytes and elements. Earlier contents of the vector are
// replaced.
template<typename Element>
void copyOut(const Bytes& buffer, unsigned int offset, unsigned int length, std::vector<Element>& out)
{
    const auto* start = reinterpret_cast<const Element*>(buffer.data() + offset);
    out.assign(start, start + length);
}
}

CMySerializable::CMySerializable()
    : CMySerializable(160)
{
}

CMySerializable::CMySerializable(unsigned int version)
    : m_version(version)
{
}

CMySerializable::~CMySerializable() = default;

void CMySerializable::serialize(std::vector<unsigned char>& buffer)
{
    appendUIntBytes(buffer, m_version);
}

// Keeps the number apart from m_version, so reading older data does not change the version that
// serialize() writes.
unsigned int CMySerializable::deSerialize(std::vector<unsigned char>& buffer, unsigned int offset)
{
    return deSerializeUInt(buffer, offset, m_readVersion);
}

unsigned int CMySerializable::version() const
{
    return m_version;
}

unsigned int CMySerializable::readVersion() const
{
    return m_readVersion;
}

// Compares with the bytes left instead of adding offset and length, as that sum could wrap: with
// size 10, offset 8 and length 4294967295 it would be 7 and look valid, while 10 - 8 = 2 refuses
// it. The offset is tested first so that the subtraction cannot wrap either. Length 0 at the very
// end passes.
bool CMySerializable::check(unsigned int size, unsigned int offset, unsigned int length)
{
    return offset <= size && length <= size - offset;
}

void CMySerializable::appendUIntBytes(std::vector<unsigned char>& buffer, unsigned int value)
{
    appendNumber<quint32>(buffer, value);
}

void CMySerializable::appendIntBytes(std::vector<unsigned char>& buffer, int value)
{
    appendNumber<qint32>(buffer, value);
}

void CMySerializable::appendLIntBytes(std::vector<unsigned char>& buffer, long value)
{
    appendNumber<qint64>(buffer, value);
}

void CMySerializable::appendUShortBytes(std::vector<unsigned char>& buffer, unsigned short value)
{
    appendNumber<quint16>(buffer, value);
}

void CMySerializable::appendBoolBytes(std::vector<unsigned char>& buffer, bool value)
{
    appendNumber<quint8>(buffer, value ? 1 : 0);
}

void CMySerializable::appendCharBytes(std::vector<unsigned char>& buffer, char value)
{
    appendRaw(buffer, &value, 1);
}

void CMySerializable::appendUCVectorFixSizeBytes(std::vector<unsigned char>& buffer, std::vector<unsigned char> data)
{
    appendRaw(buffer, data.data(), data.size());
}

void CMySerializable::appendCharVectorFixSizeBytes(std::vector<unsigned char>& buffer, std::vector<char> data,
                                                   unsigned int size)
{
    // A size below the vector's length writes only the first bytes: 3 of 5, for example. A larger
    // one is refused before it could read past the data.
    if (size > data.size())
        throw KVSerializationException(QStringLiteral("Size %1 exceeds the vector of %2 bytes.").arg(size).arg(data.size()),
                                       SerializationFailed);
    appendRaw(buffer, data.data(), size);
}

void CMySerializable::appendUCVectorBytes(std::vector<unsigned char>& buffer, std::vector<unsigned char> data)
{
    appendCounted(buffer, data.data(), data.size());
}

void CMySerializable::appendCharVectorBytes(std::vector<unsigned char>& buffer, std::vector<char> data)
{
    appendCounted(buffer, data.data(), data.size());
}

void CMySerializable::appendStringBytes(std::vector<unsigned char>& buffer, std::string text)
{
    appendCounted(buffer, text.data(), text.size());
}

// The count is in bytes, not characters: "Hi" becomes 04 00 00 00 48 00 69 00. A character outside
// the basic plane takes two code units and so 4 bytes.
void CMySerializable::appendQStringBytes(std::vector<unsigned char>& buffer, QString text)
{
    const std::uint64_t byteCount = 2 * std::uint64_t(text.size());
    requireRoom(buffer, CountBytes + byteCount);
    appendNumber(buffer, static_cast<quint32>(byteCount));
    // The old end has to be noted before resize() moves it, because the code units are converted
    // straight into the new space.
    const std::size_t start = buffer.size();
    buffer.resize(start + byteCount);
    qToLittleEndian<quint16>(text.utf16(), text.size(), buffer.data() + start);
}

void CMySerializable::appendQByteArrayBytes(std::vector<unsigned char>& buffer, QByteArray data)
{
    appendCounted(buffer, data.constData(), std::size_t(data.size()));
}

void CMySerializable::appendMediaBytes(std::vector<unsigned char>& buffer, std::vector<unsigned char> data)
{
    // Empty data is written as a single 0 byte, so a reader cannot tell empty media from no media.
    if (data.empty()) {
        appendBoolBytes(buffer, false);
        return;
    }
    // Counts the flag, the count and the data together, so that a refusal cannot leave a lone flag
    // behind. The bytes AA BB take 1 + 4 + 2 = 7 bytes.
    requireRoom(buffer, 1 + CountBytes + std::uint64_t(data.size()));
    appendBoolBytes(buffer, true);
    appendUCVectorBytes(buffer, std::move(data));
}

unsigned int CMySerializable::deSerializeUInt(const std::vector<unsigned char>& buffer, unsigned int offset,
                                              unsigned int& value)
{
    // The local has the exact wire type, and the caller's variable is assigned only after the read
    // has succeeded. The other number readers work the same way.
    quint32 number = 0;
    const unsigned int length = readNumber("deSerializeUInt", buffer, offset, number);
    value = number;
    return length;
}

unsigned int CMySerializable::deSerializeInt(const std::vector<unsigned char>& buffer, unsigned int offset, int& value)
{
    qint32 number = 0;
    const unsigned int length = readNumber("deSerializeInt", buffer, offset, number);
    value = number;
    return length;
}

unsigned int CMySerializable::deSerializeLInt(const std::vector<unsigned char>& buffer, unsigned int offset,
                                              long& value)
{
    qint64 number = 0;
    const unsigned int length = readNumber("deSerializeLInt", buffer, offset, number);
    value = static_cast<long>(number);
    return length;
}

unsigned int CMySerializable::deSerializeUShort(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                unsigned short& value)
{
    quint16 number = 0;
    const unsigned int length = readNumber("deSerializeUShort", buffer, offset, number);
    value = number;
    return length;
}

unsigned int CMySerializable::deSerializeBool(const std::vector<unsigned char>& buffer, unsigned int offset,
                                              bool& value)
{
    quint8 number = 0;
    const unsigned int length = readNumber("deSerializeBool", buffer, offset, number);
    // Only the lowest bit counts: 1 and 3 read as true, 0 and 2 as false. appendBoolBytes() writes
    // just 0 or 1.
    value = (number & 1) != 0;
    return length;
}

unsigned int CMySerializable::deSerializeChar(const std::vector<unsigned char>& buffer, unsigned int offset,
                                              char& value)
{
    requireInside("deSerializeChar", buffer, offset, 1);
    value = static_cast<char>(buffer[offset]);
    return 1;
}

unsigned int CMySerializable::deSerializeUCVectorFixSize(const std::vector<unsigned char>& buffer,
                                                         unsigned int offset, std::vector<unsigned char>& out,
                                                         unsigned int size)
{
    // Size 0 is checked too, so an offset beyond the end throws even then; at a valid offset the
    // vector keeps its contents.
    requireInside("deSerializeUCVectorFixSize", buffer, offset, size);
    if (size > 0)
        copyOut(buffer, offset, size, out);
    return size;
}

unsigned int CMySerializable::deSerializeCharVectorFixSize(const std::vector<unsigned char>& buffer,
                                                           unsigned int offset, std::vector<char>& out,
                                                           unsigned int size)
{
    // Returns before the range check, so size 0 is accepted at any offset, unlike in
    // deSerializeUCVectorFixSize().
    if (size == 0)
        return 0;
    requireInside("deSerializeCharVectorFixSize", buffer, offset, size);
    copyOut(buffer, offset, size, out);
    return size;
}

unsigned int CMySerializable::deSerializeUCVector(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                  std::vector<unsigned char>& out)
{
    unsigned int count = 0;
    deSerializeUInt(buffer, offset, count);
    // The offset sum cannot wrap, because the count has just been read from those 4 bytes.
    // Checking here, before the fixed-size reader does, makes the error name this method and the
    // offset of the count. A count of 0 leaves the vector as it was.
    if (!check(sizeOf(buffer), offset + CountBytes, count))
        throwOutside("deSerializeUCVector", offset, sizeOf(buffer));
    return CountBytes + deSerializeUCVectorFixSize(buffer, offset + CountBytes, out, count);
}

unsigned int CMySerializable::deSerializeCharVector(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                    std::vector<char>& out)
{
    unsigned int count = 0;
    deSerializeUInt(buffer, offset, count);
    // Cleared once the count is known, so a count of 0 gives an empty vector, and a failed range
    // check below leaves it empty as well.
    out.clear();
    if (count > 0) {
        if (!check(sizeOf(buffer), offset + CountBytes, count))
            throwOutside("deSerializeCharVector", offset, sizeOf(buffer));
        copyOut(buffer, offset + CountBytes, count, out);
    }
    return CountBytes + count;
}

unsigned int CMySerializable::deSerializeString(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                std::string& out)
{
    unsigned int count = 0;
    deSerializeUInt(buffer, offset, count);
    // A count of 0 does not touch the string, so a caller that reuses one has to clear it
    // beforehand.
    if (count > 0) {
        if (!check(sizeOf(buffer), offset + CountBytes, count))
            throwOutside("deSerializeString", offset, sizeOf(buffer));
        out.assign(reinterpret_cast<const char*>(buffer.data() + offset + CountBytes), count);
    }
    return CountBytes + count;
}

unsigned int CMySerializable::deSerializeString(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                QString& out)
{
    // Counterpart of appendStringBytes(), not of appendQStringBytes(): the bytes are taken as
    // UTF-8. As the local string starts empty, a count of 0 does empty the result here.
    std::string bytes;
    const unsigned int length = deSerializeString(buffer, offset, bytes);
    out = QString::fromStdString(bytes);
    return length;
}

unsigned int CMySerializable::deSerializeQString(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                 QString& out)
{
    unsigned int count = 0;
    deSerializeUInt(buffer, offset, count);
    if (!check(sizeOf(buffer), offset + CountBytes, count))
        throw KVSerializationException(QStringLiteral("Check failed."), SerializationFailed);
    // The count is in bytes, two for each code unit. An odd last byte is skipped in the text but
    // counted in the return value: 5 gives 2 units and returns 9. A count of 0 leaves the text as
    // it was.
    if (count > 0) {
        // The code units are copied as they stand: a leading U+FEFF or U+FFFE is text, not a byte-order mark.
        const int units = int(count / 2);
        QString text(units, Qt::Uninitialized);
        qFromLittleEndian<quint16>(buffer.data() + offset + CountBytes, units, text.data());
        out = text;
    }
    return CountBytes + count;
}

unsigned int CMySerializable::deSerializeQByteArray(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                    QByteArray& out)
{
    unsigned int count = 0;
    deSerializeUInt(buffer, offset, count);
    if (count == 0)
        return CountBytes;
    const unsigned int start = offset + CountBytes;
    // Cannot wrap, since reading the count has shown that start lies within the buffer. With a
    // count of 10 and 3 bytes left, the caller gets those 3 bytes and then the exception, whose
    // offset is the end of the buffer.
    const unsigned int available = sizeOf(buffer) - start;
    const auto* data = reinterpret_cast<const char*>(buffer.data() + start);
    // A short field keeps the bytes that are there and fails at the first missing one.
    if (count > available) {
        out = QByteArray(data, int(available));
        throwOutside("deSerializeChar", sizeOf(buffer), sizeOf(buffer));
    }
    out = QByteArray(data, int(count));
    return CountBytes + count;
}

unsigned int CMySerializable::deSerializeMediaBytes(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                    bool& present, std::vector<unsigned char>& data)
{
    const unsigned int flagLength = deSerializeBool(buffer, offset, present);
    if (!present)
        return flagLength;
    // The data begins behind the flag, so both lengths are added: 1 + 4 + 2 = 7 for two bytes of
    // media. Without media the vector is not touched.
    return flagLength + deSerializeUCVector(buffer, offset + flagLength, data);
}

#endif
