/*
 * Offers a base class that carries a version number, together with the static methods that write
 * and read single fields. Writers append at the end of the buffer. Readers take an offset and
 * return the number of bytes used, which the caller adds to reach the next field: after an
 * unsigned int at 0, a bool lies at 4 and the next field at 5. The buffer holds neither names nor
 * types of fields, so they have to be read in the order and with the types in which they were
 * written.
 */
#pragma once

#ifdef KV_DEVELOPER_BUILD

#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

// Writes typed fields one after another into a byte buffer and reads them back from a
// caller-held offset. Numbers are little-endian; readers throw KVSerializationException
// when a field does not lie inside the buffer, writers when the buffer would reach 4 GiB.
class CMySerializable
{
public:
    CMySerializable();
    // The version given here is the one serialize() writes; it stays fixed for the life of the
    // object.
    explicit CMySerializable(unsigned int version);
    virtual ~CMySerializable();

    // Appends only the 4-byte version; further fields are up to an override.
    virtual void serialize(std::vector<unsigned char>& buffer);
    // Reads what serialize() wrote and returns 4, the offset of the next field relative to the
    // given one.
    virtual unsigned int deSerialize(std::vector<unsigned char>& buffer, unsigned int offset);

    unsigned int version() const;
    // Stays 0 until deSerialize() has succeeded.
    unsigned int readVersion() const;

    // True when length bytes from offset on lie within size; it does not throw.
    static bool check(unsigned int size, unsigned int offset, unsigned int length);

    // Widths in the buffer: 4 bytes for UInt and Int, 8 for LInt, 2 for UShort, 1 for Bool and
    // Char.
    static void appendUIntBytes(std::vector<unsigned char>& buffer, unsigned int value);
    static void appendIntBytes(std::vector<unsigned char>& buffer, int value);
    static void appendLIntBytes(std::vector<unsigned char>& buffer, long value);
    static void appendUShortBytes(std::vector<unsigned char>& buffer, unsigned short value);
    static void appendBoolBytes(std::vector<unsigned char>& buffer, bool value);
    static void appendCharBytes(std::vector<unsigned char>& buffer, char value);
    // The fixed-size forms write no length, so the reader has to be told the same size.
    static void appendUCVectorFixSizeBytes(std::vector<unsigned char>& buffer, std::vector<unsigned char> data);
    static void appendCharVectorFixSizeBytes(std::vector<unsigned char>& buffer, std::vector<char> data,
                                             unsigned int size);
    // From here on the length goes in front as a 4-byte count, so the reader finds the end by
    // itself.
    static void appendUCVectorBytes(std::vector<unsigned char>& buffer, std::vector<unsigned char> data);
    static void appendCharVectorBytes(std::vector<unsigned char>& buffer, std::vector<char> data);
    static void appendStringBytes(std::vector<unsigned char>& buffer, std::string text);
    static void appendQStringBytes(std::vector<unsigned char>& buffer, QString text);
    static void appendQByteArrayBytes(std::vector<unsigned char>& buffer, QByteArray data);
    static void appendMediaBytes(std::vector<unsigned char>& buffer, std::vector<unsigned char> data);

    static unsigned int deSerializeUInt(const std::vector<unsigned char>& buffer, unsigned int offset,
                                        unsigned int& value);
    static unsigned int deSerializeInt(const std::vector<unsigned char>& buffer, unsigned int offset, int& value);
    static unsigned int deSerializeLInt(const std::vector<unsigned char>& buffer, unsigned int offset, long& value);
    static unsigned int deSerializeUShort(const std::vector<unsigned char>& buffer, unsigned int offset,
                                          unsigned short& value);
    static unsigned int deSerializeBool(const std::vector<unsigned char>& buffer, unsigned int offset, bool& value);
    static unsigned int deSerializeChar(const std::vector<unsigned char>& buffer, unsigned int offset, char& value);
    static unsigned int deSerializeUCVectorFixSize(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                   std::vector<unsigned char>& out, unsigned int size);
    static unsigned int deSerializeCharVectorFixSize(const std::vector<unsigned char>& buffer, unsigned int offset,
                                                     std::vector<char>& out, unsigned int size);
    static unsigned int deSerializeUCVector(const std::vector<unsigned char>& buffer, unsigned int offset,
                                            std::vector<unsigned char>& out);
    static unsigned int deSerializeCharVector(const std::vector<unsigned char>& buffer, unsigned int offset,
                                              std::vector<char>& out);
    // Both overloads read the same bytes; the QString one decodes them as UTF-8. Text written by
    // appendQStringBytes() is UTF-16 and needs deSerializeQString().
    static unsigned int deSerializeString(const std::vector<unsigned char>& buffer, unsigned int offset,
                                          std::string& out);
    static unsigned int deSerializeString(const std::vector<unsigned char>& buffer, unsigned int offset,
                                          QString& out);
    static unsigned int deSerializeQString(const std::vector<unsigned char>& buffer, unsigned int offset,
                                           QString& out);
    // The one reader that hands over part of a field that is cut short, before it throws.
    static unsigned int deSerializeQByteArray(const std::vector<unsigned char>& buffer, unsigned int offset,
                                              QByteArray& out);
    static unsigned int deSerializeMediaBytes(const std::vector<unsigned char>& buffer, unsigned int offset,
                                              bool& present, std::vector<unsigned char>& data);

private:
    // Written by serialize(), while m_readVersion takes the number found in a buffer, so the two
    // may differ.
    unsigned int m_version;
    unsigned int m_readVersion = 0;
};

#endif
