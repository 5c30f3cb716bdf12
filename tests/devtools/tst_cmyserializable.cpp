/*
 * Pins down the byte format of CMySerializable from four sides: the exact bytes that writers
 * append, the length and value that readers return, the failure of reads outside the buffer, and
 * round trips of texts and seeded random records. Test rows carry whole operations as
 * std::function values, so one short slot can run many different calls. Buffers are written as hex
 * text and results are compared as strings, which makes a failed comparison readable. Readers
 * return the bytes they consumed, and the round trips add these lengths up to find the next
 * record.
 */
#include <functional>

#include <QRandomGenerator>
#include <QTest>

#include "CMySerializable.h"
#include "KVSerializationException.h"
#include "KVTestMain.h"

namespace {
using Bytes = std::vector<unsigned char>;
using Writer = std::function<void(Bytes&)>;
using Reader = std::function<QString(const Bytes&)>;
using FailingReader = std::function<QString(const Bytes&, QString& detail)>;
using RoundTrip = std::function<QString()>;

constexpr int SeededRecords = 1000;
// A fixed seed produces the same records in each run, so a reported record number can be looked up
// again.
constexpr quint32 Seed = 1211;

Bytes bytesOf(const char* hexText)
{
    // An empty text gives an empty vector, which the rows for missing data rely on.
    const QByteArray raw = QByteArray::fromHex(hexText);
    return Bytes(raw.begin(), raw.end());
}

QString hexOf(const void* data, std::size_t length)
{
    return QString::fromLatin1(QByteArray(static_cast<const char*>(data), int(length)).toHex());
}

template<typename Container>
QString hexOf(const Container& data)
{
    // The word keeps an emptied container apart from one that still holds its old bytes, for
    // instance "empty" against "09".
    return data.empty() ? QStringLiteral("empty") : hexOf(data.data(), data.size());
}

// Shows each UTF-16 unit as four hex digits, so U+FEFF followed by 'a' becomes "feff 0061".
// Printed as text, byte order marks and lone surrogates would be invisible or replaced.
QString codeUnitsOf(const QString& text)
{
    QStringList units;
    for (const QChar unit : text)
        units << QString::number(unit.unicode(), 16).rightJustified(4, QLatin1Char('0'));
    return units.join(QLatin1Char(' '));
}

// Builds the detail expected from a reader that was asked for bytes beyond the buffer. The offset
// is the one given to the reader named in the text, and the size is that of the whole buffer. The
// first failure row spells the same text out in full, so this helper is not the only source of the
// wording.
QString outside(const char* reader, quint32 offset, quint32 size)
{
    return QStringLiteral("CLTDeserializationException caught at %1(). \r\n\tOffset: %2\r\n\tVector: %3\r\n\tDump:   ")
        .arg(QLatin1String(reader))
        .arg(offset)
        .arg(size);
}

// The detail of the serialiser's failure, marked when the exception is not of code 0.
QString failureDetail(const std::function<void()>& read)
{
    // Only KVSerializationException is caught; an exception of another type leaves the helper and
    // fails the test. A read that returns normally yields "no failure", which matches no expected
    // detail.
    try {
        read();
    } catch (const KVSerializationException& failure) {
        const bool codeZero =
            QString::fromStdString(failure.what()).startsWith(KVSerializationException::getMessageForCode(0));
        return codeZero ? failure.getDetail() : QStringLiteral("not code 0: ") + failure.getDetail();
    }
    return QStringLiteral("no failure");
}

QString randomText(QRandomGenerator& random, bool anyCodeUnit)
{
    QString text;
    // The bound is exclusive: 0 to 11 units, so empty texts occur too.
    const int length = random.bounded(12);
    for (int i = 0; i < length; ++i) {
        // The narrow range ends at 0xD7FF, just below the surrogates. A lone surrogate has no
        // valid UTF-8 form and could not survive the trip through a std::string. The wide range
        // covers all 65536 units, including unpaired surrogates.
        const quint32 unit = anyCodeUnit ? random.bounded(0x10000) : random.bounded(0x20, 0xD800);
        text.append(QChar(ushort(unit)));
    }
    return text;
}

Bytes randomBytes(QRandomGenerator& random)
{
    // 0 to 19 bytes, so the records include empty ones.
    Bytes data(random.bounded(20));
    for (auto& byte : data)
        byte = static_cast<unsigned char>(random.bounded(256));
    return data;
}

// Writes SeededRecords values, then reads them back in order: returns the first difference.
template<typename Value>
QString roundTrip(const std::function<Value(QRandomGenerator&)>& make,
                  const std::function<void(Bytes&, const Value&)>& write,
                  const std::function<quint32(const Bytes&, quint32, Value&, const Value&)>& read)
{
    // Each call has its own generator, so a row gets the same values whether it runs alone or
    // after others.
    QRandomGenerator random(Seed);
    std::vector<Value> values;
    Bytes buffer;
    for (int i = 0; i < SeededRecords; ++i) {
        values.push_back(make(random));
        write(buffer, values.back());
    }
    quint32 offset = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A new value for each record is essential: several readers leave their output alone when
        // the count is 0. A reused variable would still hold the previous record and make a
        // correct empty one look different.
        Value value{};
        // The returned length alone leads to the next record, so a reader that reports a wrong
        // length is caught even if its value was right. The written value is passed along for
        // formats that store no size, whose readers must be told it.
        offset += read(buffer, offset, value, values[i]);
        if (!(value == values[i]))
            return QStringLiteral("record %1 differs").arg(i);
    }
    // An empty string means success. The sum of the lengths must also equal the buffer size, or a
    // wrong length on the last record would go unnoticed.
    return offset == buffer.size() ? QString() : QStringLiteral("%1 of %2 bytes read").arg(offset).arg(buffer.size());
}

// Adapts a plain writer and reader pair to roundTrip. Naming Number explicitly at the call fixes
// both function signatures, and the two pointers are captured by value because the returned
// function runs after this one has ended.
template<typename Number>
RoundTrip numberRoundTrip(void (*write)(Bytes&, Number), quint32 (*read)(const Bytes&, quint32, Number&))
{
    return [=] {
        // The cast keeps the low bits of 64 random ones, so negative values and large magnitudes
        // turn up for the signed types.
        return roundTrip<Number>(
            [](QRandomGenerator& random) { return static_cast<Number>(random.generate64()); },
            [=](Bytes& buffer, const Number& value) { write(buffer, value); },
            [=](const Bytes& buffer, quint32 offset, Number& value, const Number&) { return read(buffer, offset, value); });
    };
}
}

// QTest columns and QFETCH need a registered metatype. The macro specialises a Qt template and
// therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(FailingReader)
Q_DECLARE_METATYPE(RoundTrip)

class TestCMySerializable : public QObject
{
    Q_OBJECT

private slots:
    void writersAppendTheirBytes_data();
    void writersAppendTheirBytes();
    void readersReturnTheirLengthAndValue_data();
    void readersReturnTheirLengthAndValue();
    void readersFailOutsideTheBuffer_data();
    void readersFailOutsideTheBuffer();
    void fixSizeWriterRefusesASizeBeyondItsVector();
    void textsRoundTripUnit_data();
    void textsRoundTripUnit();
    void seededRecordsRoundTrip_data();
    void seededRecordsRoundTrip();
};

void TestCMySerializable::writersAppendTheirBytes_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QByteArray>("expected");
    using S = CMySerializable;
    // A default object writes 160, which is 0xa0, as four bytes with the lowest first.
    QTest::newRow("default root 160") << Writer([](Bytes& b) { S().serialize(b); }) << QByteArray("a0000000");
    QTest::newRow("root 7") << Writer([](Bytes& b) { S(7).serialize(b); }) << QByteArray("07000000");
    // Four different bytes make the order visible: 0x01020304 is stored as 04 03 02 01.
    QTest::newRow("uint") << Writer([](Bytes& b) { S::appendUIntBytes(b, 0x01020304u); }) << QByteArray("04030201");
    QTest::newRow("int -2") << Writer([](Bytes& b) { S::appendIntBytes(b, -2); }) << QByteArray("feffffff");
    QTest::newRow("ushort 258") << Writer([](Bytes& b) { S::appendUShortBytes(b, 258); }) << QByteArray("0201");
    QTest::newRow("lint 1") << Writer([](Bytes& b) { S::appendLIntBytes(b, 1); }) << QByteArray("0100000000000000");
    QTest::newRow("lint -2") << Writer([](Bytes& b) { S::appendLIntBytes(b, -2); }) << QByteArray("feffffffffffffff");
    QTest::newRow("bool true") << Writer([](Bytes& b) { S::appendBoolBytes(b, true); }) << QByteArray("01");
    QTest::newRow("bool false") << Writer([](Bytes& b) { S::appendBoolBytes(b, false); }) << QByteArray("00");
    QTest::newRow("char") << Writer([](Bytes& b) { S::appendCharBytes(b, 'A'); }) << QByteArray("41");
    // The fixed-size writers store the bytes alone. A reader has to know the size from elsewhere,
    // unlike with the counted vectors further down.
    QTest::newRow("uc vector fix size")
        << Writer([](Bytes& b) { S::appendUCVectorFixSizeBytes(b, {1, 2, 3}); }) << QByteArray("010203");
    // Only the first two of the three elements are written.
    QTest::newRow("char vector first two")
        << Writer([](Bytes& b) { S::appendCharVectorFixSizeBytes(b, {'a', 'b', 'c'}, 2); }) << QByteArray("6162");
    QTest::newRow("char vector size 0")
        << Writer([](Bytes& b) { S::appendCharVectorFixSizeBytes(b, {'a'}, 0); }) << QByteArray("");
    QTest::newRow("uc vector") << Writer([](Bytes& b) { S::appendUCVectorBytes(b, {9, 8}); })
                               << QByteArray("020000000908");
    QTest::newRow("char vector") << Writer([](Bytes& b) { S::appendCharVectorBytes(b, {'A', 'B'}); })
                                 << QByteArray("020000004142");
    // The explicit length 3 keeps the zero byte; without it the std::string would end after 'a'.
    QTest::newRow("string with zero byte")
        << Writer([](Bytes& b) { S::appendStringBytes(b, std::string("a\0b", 3)); }) << QByteArray("03000000610062");
    // The count is in bytes, not characters: three UTF-16 units give 6, followed by the units with
    // their low byte first.
    QTest::newRow("qstring abc") << Writer([](Bytes& b) { S::appendQStringBytes(b, QStringLiteral("abc")); })
                                 << QByteArray("06000000610062006300");
    QTest::newRow("empty qstring") << Writer([](Bytes& b) { S::appendQStringBytes(b, QString()); })
                                   << QByteArray("00000000");
    // A leading U+FEFF is stored like any other unit, as ff fe. The count of 4 covers it and the
    // 'a', and no byte order mark is added.
    QTest::newRow("qstring leading feff")
        << Writer([](Bytes& b) { S::appendQStringBytes(b, QString(QChar(0xFEFF)) + QLatin1Char('a')); })
        << QByteArray("04000000fffe6100");
    QTest::newRow("qbytearray") << Writer([](Bytes& b) { S::appendQByteArrayBytes(b, QByteArray("\x01\x00\x02", 3)); })
                                << QByteArray("03000000010002");
    // Empty media is a single 00 flag without a count. Otherwise the flag 01 is followed by a
    // counted vector, as in the next row.
    QTest::newRow("empty media") << Writer([](Bytes& b) { S::appendMediaBytes(b, {}); }) << QByteArray("00");
    QTest::newRow("media") << Writer([](Bytes& b) { S::appendMediaBytes(b, {0xaa, 0xbb}); })
                           << QByteArray("0102000000aabb");
}

void TestCMySerializable::writersAppendTheirBytes()
{
    QFETCH(Writer, write);
    QFETCH(QByteArray, expected);
    // The byte already present must still lead the result, which shows that writers append and do
    // not overwrite or clear.
    Bytes buffer{0xee};
    write(buffer);
    QCOMPARE(hexOf(buffer.data(), buffer.size()), QStringLiteral("ee") + QString::fromLatin1(expected));
}

void TestCMySerializable::readersReturnTheirLengthAndValue_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QString>("expected");
    using S = CMySerializable;
    // The buffer stays hex text until the test slot decodes it. The expected text is read as UTF-8
    // because one row contains an umlaut.
    const auto row = [](const char* name, const char* buffer, Reader read, const char* expected) {
        QTest::newRow(name) << QByteArray(buffer) << read << QString::fromUtf8(expected);
    };
    // Reading changes readVersion from 0 to the stored 160 and leaves the object's own version at
    // 7. The cast is needed because deSerialize takes a non-const vector.
    row("root into a version-7 object", "a0000000", [](const Bytes& b) {
        S object(7);
        const quint32 before = object.readVersion();
        const quint32 length = object.deSerialize(const_cast<Bytes&>(b), 0);
        return QStringLiteral("%1 before %2 read %3 version %4").arg(length).arg(before).arg(object.readVersion()).arg(object.version());
    }, "4 before 0 read 160 version 7");
    // 6 + 4 = 10 is exactly the buffer size, so this is the last offset at which a uint still
    // fits.
    row("uint at offset 6 of 10", "00000000000001020304", [](const Bytes& b) {
        quint32 value = 0;
        const quint32 length = S::deSerializeUInt(b, 6, value);
        return QStringLiteral("%1 %2").arg(length).arg(value, 0, 16);
    }, "4 4030201");
    row("int -2", "feffffff", [](const Bytes& b) {
        int value = 0;
        const quint32 length = S::deSerializeInt(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value);
    }, "4 -2");
    row("lint -2", "feffffffffffffff", [](const Bytes& b) {
        long value = 0;
        const quint32 length = S::deSerializeLInt(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value);
    }, "8 -2");
    row("ushort 258", "0201", [](const Bytes& b) {
        unsigned short value = 0;
        const quint32 length = S::deSerializeUShort(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value);
    }, "2 258");
    const Reader readBool = [](const Bytes& b) {
        bool value = false;
        const quint32 length = S::deSerializeBool(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value ? "true" : "false");
    };
    // Only bit 0 decides: 3 reads as true, but 2 as false although it is not zero.
    row("bool lowest bit set", "03", readBool, "1 true");
    row("bool lowest bit clear", "02", readBool, "1 false");
    row("char", "41", [](const Bytes& b) {
        char value = 0;
        const quint32 length = S::deSerializeChar(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(QLatin1Char(value));
    }, "1 A");
    row("qstring abc", "06000000610062006300", [](const Bytes& b) {
        QString value;
        const quint32 length = S::deSerializeQString(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value);
    }, "10 abc");
    // An odd count of 5 holds two whole units, and the fifth byte is dropped from the text. The
    // length still includes it, 4 + 5 = 9, so a following record would be found at the right
    // place.
    row("qstring count 5", "050000006100620063", [](const Bytes& b) {
        QString value;
        const quint32 length = S::deSerializeQString(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value);
    }, "9 ab");
    const Reader readCodeUnits = [](const Bytes& b) {
        QString value;
        const quint32 length = S::deSerializeQString(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(codeUnitsOf(value));
    };
    // Neither mark is interpreted here: feff stays in the text, and a leading fffe does not swap
    // the bytes of the units after it.
    row("qstring leading feff", "04000000fffe6100", readCodeUnits, "8 feff 0061");
    row("qstring leading fffe", "04000000feff6100", readCodeUnits, "8 fffe 0061");
    row("string keeps zero bytes", "03000000610062", [](const Bytes& b) {
        std::string value;
        const quint32 length = S::deSerializeString(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "7 610062");
    // The overload that fills a QString decodes UTF-8: c3 a4 is one character, yet the length
    // counts bytes, 4 + 2 = 6.
    row("string into qstring as utf-8", "02000000c3a4", [](const Bytes& b) {
        QString value = QStringLiteral("keep");
        const quint32 length = S::deSerializeString(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value);
    }, "6 ä");
    row("char vector", "020000004142", [](const Bytes& b) {
        std::vector<char> value;
        const quint32 length = S::deSerializeCharVector(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "6 4142");
    row("uc vector", "020000004142", [](const Bytes& b) {
        Bytes value;
        const quint32 length = S::deSerializeUCVector(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "6 4142");
    row("qbytearray", "03000000010203", [](const Bytes& b) {
        QByteArray value;
        const quint32 length = S::deSerializeQByteArray(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(QString::fromLatin1(value.toHex()));
    }, "7 010203");
    // Count 0 is not treated alike by all readers. The char vector is emptied, while the string,
    // uc vector, qstring and qbytearray of the next rows keep what they held. A caller that reuses
    // a variable must allow for this.
    row("count 0 empties a char vector", "00000000", [](const Bytes& b) {
        std::vector<char> value{'x'};
        const quint32 length = S::deSerializeCharVector(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "4 empty");
    row("count 0 keeps a string", "00000000", [](const Bytes& b) {
        std::string value("keep");
        const quint32 length = S::deSerializeString(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(QString::fromStdString(value));
    }, "4 keep");
    row("count 0 keeps a uc vector", "00000000", [](const Bytes& b) {
        Bytes value{9};
        const quint32 length = S::deSerializeUCVector(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "4 09");
    row("count 0 keeps a qstring", "00000000", [](const Bytes& b) {
        QString value = QStringLiteral("keep");
        const quint32 length = S::deSerializeQString(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(value);
    }, "4 keep");
    row("count 0 keeps a qbytearray", "00000000", [](const Bytes& b) {
        QByteArray value("keep");
        const quint32 length = S::deSerializeQByteArray(b, 0, value);
        return QStringLiteral("%1 %2").arg(length).arg(QString::fromLatin1(value));
    }, "4 keep");
    // A flag of 00 sets present to false and consumes one byte; the old data stays, so present has
    // to be checked before data is used.
    row("empty media", "00", [](const Bytes& b) {
        bool present = true;
        Bytes data{9};
        const quint32 length = S::deSerializeMediaBytes(b, 0, present, data);
        return QStringLiteral("%1 %2 %3").arg(length).arg(present ? "true" : "false").arg(hexOf(data));
    }, "1 false 09");
    // One flag byte, four count bytes and two data bytes make 7.
    row("media", "0102000000aabb", [](const Bytes& b) {
        bool present = false;
        Bytes data;
        const quint32 length = S::deSerializeMediaBytes(b, 0, present, data);
        return QStringLiteral("%1 %2 %3").arg(length).arg(present ? "true" : "false").arg(hexOf(data));
    }, "7 true aabb");
    row("uc fix size", "010203", [](const Bytes& b) {
        Bytes value;
        const quint32 length = S::deSerializeUCVectorFixSize(b, 1, value, 2);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "2 0203");
    // An offset equal to the buffer size is accepted when nothing is to be read, and the old value
    // remains.
    row("uc fix size 0 at the end", "0102", [](const Bytes& b) {
        Bytes value{9};
        const quint32 length = S::deSerializeUCVectorFixSize(b, 2, value, 0);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "0 09");
    // With size 0 the char reader accepts even offset 9 in a 2-byte buffer. The uc reader differs:
    // among the failure rows it rejects offset 11 of 10 with the same size.
    row("char fix size 0 past the end", "0102", [](const Bytes& b) {
        std::vector<char> value{'x'};
        const quint32 length = S::deSerializeCharVectorFixSize(b, 9, value, 0);
        return QStringLiteral("%1 %2").arg(length).arg(hexOf(value));
    }, "0 78");
}

void TestCMySerializable::readersReturnTheirLengthAndValue()
{
    QFETCH(QByteArray, buffer);
    QFETCH(Reader, read);
    QFETCH(QString, expected);
    const Bytes bytes = bytesOf(buffer.constData());
    QCOMPARE(read(bytes), expected);
}

void TestCMySerializable::readersFailOutsideTheBuffer_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<FailingReader>("read");
    QTest::addColumn<QString>("expectedDetail");
    QTest::addColumn<QString>("outputAfter");
    using S = CMySerializable;
    // Each reader function returns its output variable as text after the failure, so a row fixes
    // both the message and what the caller is left with.
    const auto row = [](const char* name, const char* buffer, FailingReader read, const QString& detail,
                        const char* outputAfter) {
        QTest::newRow(name) << QByteArray(buffer) << read << detail << QString::fromLatin1(outputAfter);
    };
    // 7 + 4 = 11 is one byte more than the buffer has. The value 5 set beforehand must survive.
    row("uint at offset 7 of 10", "00000000000001020304", [](const Bytes& b, QString& detail) {
        quint32 value = 5;
        detail = failureDetail([&] { S::deSerializeUInt(b, 7, value); });
        return QString::number(value);
    }, QStringLiteral("CLTDeserializationException caught at deSerializeUInt(). \r\n\tOffset: 7\r\n\tVector: 10\r\n\tDump:   "), "5");
    // In 32 bits 0xFFFFFFFE + 4 wraps round to 2, which a plain comparison with the size 10 would
    // let through.
    row("uint offset near 4 GiB does not wrap", "00000000000001020304", [](const Bytes& b, QString& detail) {
        quint32 value = 5;
        detail = failureDetail([&] { S::deSerializeUInt(b, 0xFFFFFFFEu, value); });
        return QString::number(value);
    }, outside("deSerializeUInt", 0xFFFFFFFEu, 10), "5");
    row("int short", "010203", [](const Bytes& b, QString& detail) {
        int value = 5;
        detail = failureDetail([&] { S::deSerializeInt(b, 0, value); });
        return QString::number(value);
    }, outside("deSerializeInt", 0, 3), "5");
    row("lint short", "01020304050607", [](const Bytes& b, QString& detail) {
        long value = 5;
        detail = failureDetail([&] { S::deSerializeLInt(b, 0, value); });
        return QString::number(value);
    }, outside("deSerializeLInt", 0, 7), "5");
    row("ushort short", "01", [](const Bytes& b, QString& detail) {
        unsigned short value = 5;
        detail = failureDetail([&] { S::deSerializeUShort(b, 0, value); });
        return QString::number(value);
    }, outside("deSerializeUShort", 0, 1), "5");
    row("bool past the end", "01", [](const Bytes& b, QString& detail) {
        bool value = false;
        detail = failureDetail([&] { S::deSerializeBool(b, 1, value); });
        return QString::number(value);
    }, outside("deSerializeBool", 1, 1), "0");
    row("char in empty buffer", "", [](const Bytes& b, QString& detail) {
        char value = 'x';
        detail = failureDetail([&] { S::deSerializeChar(b, 0, value); });
        return QString(QLatin1Char(value));
    }, outside("deSerializeChar", 0, 0), "x");
    // The message names deSerializeUInt because the root reads its number through it. readVersion
    // stays 0 after the failure.
    row("root in 2 bytes", "a000", [](const Bytes& b, QString& detail) {
        S object;
        detail = failureDetail([&] { object.deSerialize(const_cast<Bytes&>(b), 0); });
        return QString::number(object.readVersion());
    }, outside("deSerializeUInt", 0, 2), "0");
    // Three bytes cannot hold the count, so the failure comes from the count's reader and the
    // vector is not touched yet.
    row("3-byte buffer as char vector", "010000", [](const Bytes& b, QString& detail) {
        std::vector<char> value{'x'};
        detail = failureDetail([&] { S::deSerializeCharVector(b, 0, value); });
        return hexOf(value);
    }, outside("deSerializeUInt", 0, 3), "78");
    // Once the count has been read, the char vector is already empty when the data check fails.
    // The uc vector in the next row keeps its content. Both report offset 0, where the record
    // starts, not 4, where the data would start.
    row("char vector count all bits", "ffffffff4142", [](const Bytes& b, QString& detail) {
        std::vector<char> value{'x'};
        detail = failureDetail([&] { S::deSerializeCharVector(b, 0, value); });
        return hexOf(value);
    }, outside("deSerializeCharVector", 0, 6), "empty");
    row("uc vector count all bits", "ffffffff4142", [](const Bytes& b, QString& detail) {
        Bytes value{9};
        detail = failureDetail([&] { S::deSerializeUCVector(b, 0, value); });
        return hexOf(value);
    }, outside("deSerializeUCVector", 0, 6), "09");
    // Starting at offset 1 shows that the reported offset is the start of the record and not a
    // constant 0.
    row("string count all bits", "00ffffffff4142", [](const Bytes& b, QString& detail) {
        std::string value("keep");
        detail = failureDetail([&] { S::deSerializeString(b, 1, value); });
        return QString::fromStdString(value);
    }, outside("deSerializeString", 1, 7), "keep");
    row("string into qstring short", "050000006162", [](const Bytes& b, QString& detail) {
        QString value = QStringLiteral("keep");
        detail = failureDetail([&] { S::deSerializeString(b, 0, value); });
        return value;
    }, outside("deSerializeString", 0, 6), "keep");
    // The qstring reader fails with a detail of its own, without offset or size.
    row("qstring count all bits", "ffffffff6100", [](const Bytes& b, QString& detail) {
        QString value = QStringLiteral("keep");
        detail = failureDetail([&] { S::deSerializeQString(b, 0, value); });
        return value;
    }, QStringLiteral("Check failed."), "keep");
    // The bytes are fetched one at a time through deSerializeChar. Two of the promised five
    // arrive, then the read at 4 + 2 = 6 fails. The output has lost "keep" and holds the partial
    // 41 42.
    row("qbytearray short", "050000004142", [](const Bytes& b, QString& detail) {
        QByteArray value("keep");
        detail = failureDetail([&] { S::deSerializeQByteArray(b, 0, value); });
        return QString::fromLatin1(value.toHex());
    }, outside("deSerializeChar", 6, 6), "4142");
    // No data follows the count, so the first byte at offset 4 already fails, and the old content
    // is gone by then.
    row("qbytearray count all bits", "ffffffff", [](const Bytes& b, QString& detail) {
        QByteArray value("keep");
        detail = failureDetail([&] { S::deSerializeQByteArray(b, 0, value); });
        return QString::fromLatin1(value.toHex());
    }, outside("deSerializeChar", 4, 4), "");
    row("uc fix size 0 past the end", "00000000000000000000", [](const Bytes& b, QString& detail) {
        Bytes value{9};
        detail = failureDetail([&] { S::deSerializeUCVectorFixSize(b, 11, value, 0); });
        return hexOf(value);
    }, outside("deSerializeUCVectorFixSize", 11, 10), "09");
    row("char fix size beyond the end", "4142", [](const Bytes& b, QString& detail) {
        std::vector<char> value{'x'};
        detail = failureDetail([&] { S::deSerializeCharVectorFixSize(b, 0, value, 3); });
        return hexOf(value);
    }, outside("deSerializeCharVectorFixSize", 0, 2), "78");
    // The flag at 0 is read first, then the vector reader starts at 1, hence the offset in the
    // message. The record would need 1 + 4 + 5 = 10 bytes but has 6.
    row("media data truncated", "0105000000aa", [](const Bytes& b, QString& detail) {
        bool present = false;
        Bytes data{9};
        detail = failureDetail([&] { S::deSerializeMediaBytes(b, 0, present, data); });
        return hexOf(data);
    }, outside("deSerializeUCVector", 1, 6), "09");
    row("media flag missing", "", [](const Bytes& b, QString& detail) {
        bool present = false;
        Bytes data{9};
        detail = failureDetail([&] { S::deSerializeMediaBytes(b, 0, present, data); });
        return hexOf(data);
    }, outside("deSerializeBool", 0, 0), "09");
}

void TestCMySerializable::readersFailOutsideTheBuffer()
{
    QFETCH(QByteArray, buffer);
    QFETCH(FailingReader, read);
    QFETCH(QString, expectedDetail);
    QFETCH(QString, outputAfter);
    const Bytes bytes = bytesOf(buffer.constData());
    QString detail;
    // The read has to come first, since it is what fills detail.
    QCOMPARE(read(bytes, detail), outputAfter);
    QCOMPARE(detail, expectedDetail);
    // A failed read must leave the buffer as it was. The root row hands it over as non-const, so
    // the type alone does not ensure this.
    QCOMPARE(bytes, bytesOf(buffer.constData()));
}

void TestCMySerializable::fixSizeWriterRefusesASizeBeyondItsVector()
{
    Bytes buffer{0xee};
    // Size 3 is more than the two elements given. The untouched ee afterwards shows that the
    // refusal comes before anything is appended.
    const QString detail = failureDetail([&] { CMySerializable::appendCharVectorFixSizeBytes(buffer, {'a', 'b'}, 3); });
    QVERIFY2(detail.startsWith(QStringLiteral("Size 3")), qPrintable(detail));
    QCOMPARE(buffer, Bytes{0xee});
}

void TestCMySerializable::textsRoundTripUnit_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("abc");
    // Decoding with byte order detection would swallow a leading feff and swap the bytes after a
    // leading fffe, so both must come back as ordinary units.
    QTest::newRow("leading feff") << QString(QChar(0xFEFF)) + QStringLiteral("abc");
    QTest::newRow("leading fffe") << QString(QChar(0xFFFE)) + QStringLiteral("abc");
    QTest::newRow("only feff") << QString(QChar(0xFEFF));
    // A conversion that validates UTF-16 would replace an unpaired surrogate; raw units carry it
    // through.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QLatin1Char('x');
    // The last character takes a surrogate pair, so the text has 1 + 1 + 2 = 4 units, or 8 bytes
    // after the count.
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("ä€\xF0\x9F\x98\x80");
}

void TestCMySerializable::textsRoundTripUnit()
{
    QFETCH(QString, text);
    Bytes buffer;
    CMySerializable::appendQStringBytes(buffer, text);
    QString back;
    // The reader must consume the whole buffer, count included. The texts are then compared by
    // unit, so that a difference shows up in the output.
    QCOMPARE(CMySerializable::deSerializeQString(buffer, 0, back), quint32(buffer.size()));
    QCOMPARE(codeUnitsOf(back), codeUnitsOf(text));
}

void TestCMySerializable::seededRecordsRoundTrip_data()
{
    QTest::addColumn<RoundTrip>("check");
    using S = CMySerializable;
    QTest::newRow("uint") << numberRoundTrip<unsigned int>(S::appendUIntBytes, S::deSerializeUInt);
    QTest::newRow("int") << numberRoundTrip<int>(S::appendIntBytes, S::deSerializeInt);
    QTest::newRow("lint") << numberRoundTrip<long>(S::appendLIntBytes, S::deSerializeLInt);
    QTest::newRow("ushort") << numberRoundTrip<unsigned short>(S::appendUShortBytes, S::deSerializeUShort);
    QTest::newRow("char") << numberRoundTrip<char>(S::appendCharBytes, S::deSerializeChar);
    // Not done through numberRoundTrip: 64 random bits cast to bool would almost never be false.
    // Drawing from two values gives both cases.
    QTest::newRow("bool") << RoundTrip([] {
        return roundTrip<bool>([](QRandomGenerator& r) { return r.bounded(2) == 1; },
                               [](Bytes& b, const bool& v) { S::appendBoolBytes(b, v); },
                               [](const Bytes& b, quint32 o, bool& v, const bool&) { return S::deSerializeBool(b, o, v); });
    });
    QTest::newRow("root") << RoundTrip([] {
        return roundTrip<unsigned int>([](QRandomGenerator& r) { return r.generate(); },
                                       [](Bytes& b, const unsigned int& v) { S(v).serialize(b); },
                                       [](const Bytes& b, quint32 o, unsigned int& v, const unsigned int&) {
                                           // The random number goes in through the constructor and
                                           // comes back through readVersion of a second, default
                                           // object.
                                           S object;
                                           const quint32 length = object.deSerialize(const_cast<Bytes&>(b), o);
                                           v = object.readVersion();
                                           return length;
                                       });
    });
    QTest::newRow("uc vector fix size") << RoundTrip([] {
        return roundTrip<Bytes>(randomBytes, [](Bytes& b, const Bytes& v) { S::appendUCVectorFixSizeBytes(b, v); },
                                [](const Bytes& b, quint32 o, Bytes& v, const Bytes& expected) {
                                    // The buffer contains no size, so it is taken from the value
                                    // that was written. With size 0 the reader leaves v in its
                                    // initial empty state, which equals the empty record.
                                    return S::deSerializeUCVectorFixSize(b, o, v, quint32(expected.size()));
                                });
    });
    QTest::newRow("char vector fix size") << RoundTrip([] {
        using Chars = std::vector<char>;
        // Random bytes are copied into chars, so values above 127 are covered as well.
        return roundTrip<Chars>(
            [](QRandomGenerator& r) { const Bytes raw = randomBytes(r); return Chars(raw.begin(), raw.end()); },
            [](Bytes& b, const Chars& v) { S::appendCharVectorFixSizeBytes(b, v, quint32(v.size())); },
            [](const Bytes& b, quint32 o, Chars& v, const Chars& expected) {
                return S::deSerializeCharVectorFixSize(b, o, v, quint32(expected.size()));
            });
    });
    QTest::newRow("uc vector") << RoundTrip([] {
        return roundTrip<Bytes>(randomBytes, [](Bytes& b, const Bytes& v) { S::appendUCVectorBytes(b, v); },
                                [](const Bytes& b, quint32 o, Bytes& v, const Bytes&) { return S::deSerializeUCVector(b, o, v); });
    });
    QTest::newRow("char vector") << RoundTrip([] {
        using Chars = std::vector<char>;
        return roundTrip<Chars>(
            [](QRandomGenerator& r) { const Bytes raw = randomBytes(r); return Chars(raw.begin(), raw.end()); },
            [](Bytes& b, const Chars& v) { S::appendCharVectorBytes(b, v); },
            [](const Bytes& b, quint32 o, Chars& v, const Chars&) { return S::deSerializeCharVector(b, o, v); });
    });
    QTest::newRow("string") << RoundTrip([] {
        // Building the string from a range keeps zero bytes, which a conversion from a C string
        // would cut off.
        return roundTrip<std::string>(
            [](QRandomGenerator& r) { const Bytes raw = randomBytes(r); return std::string(raw.begin(), raw.end()); },
            [](Bytes& b, const std::string& v) { S::appendStringBytes(b, v); },
            [](const Bytes& b, quint32 o, std::string& v, const std::string&) { return S::deSerializeString(b, o, v); });
    });
    QTest::newRow("string as utf-8 text") << RoundTrip([] {
        // Uses the narrow range of randomText because the text passes through UTF-8 in both
        // directions: toStdString encodes it and the QString overload decodes it.
        return roundTrip<QString>([](QRandomGenerator& r) { return randomText(r, false); },
                                  [](Bytes& b, const QString& v) { S::appendStringBytes(b, v.toStdString()); },
                                  [](const Bytes& b, quint32 o, QString& v, const QString&) { return S::deSerializeString(b, o, v); });
    });
    QTest::newRow("qstring any code unit") << RoundTrip([] {
        // The wide range is possible here since units are stored as they are, without any
        // conversion that could reject one.
        return roundTrip<QString>([](QRandomGenerator& r) { return randomText(r, true); },
                                  [](Bytes& b, const QString& v) { S::appendQStringBytes(b, v); },
                                  [](const Bytes& b, quint32 o, QString& v, const QString&) { return S::deSerializeQString(b, o, v); });
    });
    QTest::newRow("qbytearray") << RoundTrip([] {
        return roundTrip<QByteArray>(
            [](QRandomGenerator& r) { const Bytes raw = randomBytes(r); return QByteArray(reinterpret_cast<const char*>(raw.data()), int(raw.size())); },
            [](Bytes& b, const QByteArray& v) { S::appendQByteArrayBytes(b, v); },
            [](const Bytes& b, quint32 o, QByteArray& v, const QByteArray&) { return S::deSerializeQByteArray(b, o, v); });
    });
    QTest::newRow("media") << RoundTrip([] {
        using Media = std::pair<bool, Bytes>;
        // The flag is not passed to the writer, which gets only the bytes. It is set from whether
        // there is data, as the format does, so the pair read back must match in both parts.
        return roundTrip<Media>(
            [](QRandomGenerator& r) { const Bytes data = randomBytes(r); return Media(!data.empty(), data); },
            [](Bytes& b, const Media& v) { S::appendMediaBytes(b, v.second); },
            [](const Bytes& b, quint32 o, Media& v, const Media&) { return S::deSerializeMediaBytes(b, o, v.first, v.second); });
    });
}

void TestCMySerializable::seededRecordsRoundTrip()
{
    QFETCH(RoundTrip, check);
    // The result is empty on success. Otherwise the comparison prints which record differs or how
    // many bytes were read.
    QCOMPARE(check(), QString());
}

KV_TEST_MAIN(TestCMySerializable)
#include "tst_cmyserializable.moc"
