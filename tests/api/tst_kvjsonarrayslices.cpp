#include <any>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTest>

#include "KVJsonArraySlices.h"
#include "KVTestMain.h"

// Slices of eight bytes cut these short bodies at nearly every comma.
const int SmallSliceBytes = 8;

class TestKVJsonArraySlices : public QObject
{
    Q_OBJECT

private slots:
    void slicesReadAsTheWholeParser_data();
    void slicesReadAsTheWholeParser();
    void slicesEndAtTheFirstCommaAfterTheirBytes();
    void emptyArrayIsLeftToTheWholeParser();
    void sliceWorkComesWithItsSlice_data();
    void sliceWorkComesWithItsSlice();
};

namespace {

// Every slice's elements in turn; false when a slice does not read or there are none.
bool readAllSlices(KVJsonArraySlices& slices, QJsonArray& elements)
{
    if (!slices.hasSlices())
        return false;
    for (int slice = 0; slice < slices.sliceCount(); ++slice) {
        QJsonArray read;
        if (!slices.read(slice, read))
            return false;
        for (const QJsonValue& element : read)
            elements.append(element);
    }
    return true;
}

} // namespace

void TestKVJsonArraySlices::slicesReadAsTheWholeParser_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("numbers") << QByteArray("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]");
    QTest::newRow("brackets, commas and escaped quotes in strings")
        << QByteArray(R"(["a,b]","c}d","e\",f","\\",{"g":"]}"},[1,[2,"[3"]],"h\\\"i,"])");
    QTest::newRow("blanks everywhere") << QByteArray(" \n [ 1111 , 2222 ,\t{ \"a\" : [ 1 , 2 ] } , 3333 ] \r\n");
    QTest::newRow("objects of records")
        << QByteArray(R"([{"choiceCard":{"cloudID":1,"answers":[{"answer":"a"},{"answer":"b"}]}},)"
                      R"({"textCard":{"cloudID":2,"question":"<p>x, y</p>"}},{"textCard":{"cloudID":3}}])");
    QTest::newRow("cut in an element") << QByteArray(R"([{"a":1111},{"b":2222},{"c":)");
    QTest::newRow("cut in a string") << QByteArray(R"(["aaaaaaaaaa","bbbbbbbbbb)");
    QTest::newRow("text after the array") << QByteArray("[11111111,22222222,33333333] x");
    QTest::newRow("second array after the first") << QByteArray("[11111111,22222222][33333333]");
    QTest::newRow("empty element between slices") << QByteArray("[1111111111,,2222222222,3333333333]");
    QTest::newRow("comma after the last element") << QByteArray("[1111111111,2222222222,]");
    QTest::newRow("brackets that do not match") << QByteArray(R"([{"a":[1,2}],3333333333,4444444444])");
    QTest::newRow("closed more often than opened") << QByteArray("[1111111111,2222222222]]");
    QTest::newRow("bare word") << QByteArray("[1111111111,nonsense,2222222222,3333333333]");
    QTest::newRow("object body") << QByteArray(R"({"a":[1111111111,2222222222,3333333333]})");
    QTest::newRow("nested deeper than the parser nests")
        << QByteArray("[1111111111,") + QByteArray(2000, '[') + QByteArray(2000, ']') + "]";
}

// Whatever the whole parser reads, the slices read alike; whatever it
// refuses, they give nothing for, so that the whole parser's error stands.
void TestKVJsonArraySlices::slicesReadAsTheWholeParser()
{
    QFETCH(QByteArray, body);
    QJsonParseError error;
    const QJsonDocument whole = QJsonDocument::fromJson(body, &error);
    const bool wholeReads = error.error == QJsonParseError::NoError && whole.isArray();
    KVJsonArraySlices slices(body, SmallSliceBytes);
    QJsonArray elements;
    QCOMPARE(readAllSlices(slices, elements), wholeReads);
    if (wholeReads) {
        QCOMPARE(elements, whole.array());
        QCOMPARE(slices.elementCount(), elements.size());
    }
}

void TestKVJsonArraySlices::slicesEndAtTheFirstCommaAfterTheirBytes()
{
    KVJsonArraySlices slices(R"([1,"2,3",4444444444,5,{"6":[7,8]},9])", SmallSliceBytes);
    QCOMPARE(slices.sliceCount(), 3);
    const QList<QByteArray> expected{R"([1,"2,3",4444444444])", R"([5,{"6":[7,8]}])", "[9]"};
    for (int slice = 0; slice < slices.sliceCount(); ++slice) {
        QJsonArray elements;
        QVERIFY(slices.read(slice, elements));
        QCOMPARE(elements, QJsonDocument::fromJson(expected.at(slice)).array());
    }
}

// An array without elements has nothing to cut: its reader parses it whole.
void TestKVJsonArraySlices::emptyArrayIsLeftToTheWholeParser()
{
    QVERIFY(!KVJsonArraySlices("[]").hasSlices());
    QVERIFY(!KVJsonArraySlices(" [ ] ").hasSlices());
}

void TestKVJsonArraySlices::sliceWorkComesWithItsSlice_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("slicesAhead");
    QTest::addColumn<QList<bool>>("parses");
    const QByteArray numbers("[1,2,3,4444444444,5,6,7777777777,8,9]");
    const QList<bool> allParse{true, true, true};
    QTest::newRow("one slice ahead") << numbers << 1 << allParse;
    QTest::newRow("two slices ahead") << numbers << 2 << allParse;
    QTest::newRow("more ahead than there are slices") << numbers << 16 << allParse;
    QTest::newRow("slice that does not parse")
        << QByteArray("[1,2,3,4444444444,nonsense,7777777777,8,9]") << 2 << QList<bool>{true, false, true, true};
}

// The work of a slice runs on the parsed elements of that slice alone and
// comes with them; a slice that does not parse brings no result.
void TestKVJsonArraySlices::sliceWorkComesWithItsSlice()
{
    QFETCH(QByteArray, body);
    QFETCH(int, slicesAhead);
    QFETCH(QList<bool>, parses);
    const auto sumOf = [](const QJsonArray& elements) {
        double sum = 0;
        for (const QJsonValue& element : elements)
            sum += element.toDouble();
        return sum;
    };
    KVJsonArraySlices slices(body, SmallSliceBytes);
    slices.setSliceWork([sumOf](const QJsonArray& elements) { return std::any(sumOf(elements)); }, slicesAhead);
    QCOMPARE(slices.sliceCount(), parses.size());
    for (int slice = 0; slice < slices.sliceCount(); ++slice) {
        QJsonArray elements;
        std::any sum = QStringLiteral("left from before");
        QCOMPARE(slices.read(slice, elements, &sum), parses.at(slice));
        if (parses.at(slice))
            QCOMPARE(std::any_cast<double>(sum), sumOf(elements));
        else
            QVERIFY(!sum.has_value());
    }
}

KV_TEST_MAIN(TestKVJsonArraySlices)
#include "tst_kvjsonarrayslices.moc"
