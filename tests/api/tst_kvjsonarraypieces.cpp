#include <QJsonDocument>
#include <QJsonParseError>
#include <QTest>

#include "KVJsonArrayPieces.h"
#include "KVTestMain.h"

// Pieces of eight bytes cut these short bodies at nearly every comma.
const int SmallPieceBytes = 8;

class TestKVJsonArrayPieces : public QObject
{
    Q_OBJECT

private slots:
    void piecesReadAsTheWholeParser_data();
    void piecesReadAsTheWholeParser();
    void runsEndAtTheFirstCommaAfterAPiece();
    void shortBodyIsLeftToTheWholeParser();
};

void TestKVJsonArrayPieces::piecesReadAsTheWholeParser_data()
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
    QTest::newRow("empty element between pieces") << QByteArray("[1111111111,,2222222222,3333333333]");
    QTest::newRow("comma after the last element") << QByteArray("[1111111111,2222222222,]");
    QTest::newRow("brackets that do not match") << QByteArray(R"([{"a":[1,2}],3333333333,4444444444])");
    QTest::newRow("closed more often than opened") << QByteArray("[1111111111,2222222222]]");
    QTest::newRow("bare word") << QByteArray("[1111111111,nonsense,2222222222,3333333333]");
    QTest::newRow("object body") << QByteArray(R"({"a":[1111111111,2222222222,3333333333]})");
    QTest::newRow("nested deeper than the parser nests")
        << QByteArray("[1111111111,") + QByteArray(2000, '[') + QByteArray(2000, ']') + "]";
}

// Whatever the whole parser reads, the pieces read alike; whatever it
// refuses, they give nothing for, so that the whole parser's error stands.
void TestKVJsonArrayPieces::piecesReadAsTheWholeParser()
{
    QFETCH(QByteArray, body);
    QJsonParseError error;
    const QJsonDocument whole = QJsonDocument::fromJson(body, &error);
    const bool wholeReads = error.error == QJsonParseError::NoError && whole.isArray();
    QJsonArray elements;
    QCOMPARE(KVJsonArrayPieces::parse(body, elements, SmallPieceBytes), wholeReads);
    if (wholeReads)
        QCOMPARE(elements, whole.array());
    else
        QVERIFY(elements.isEmpty());
}

void TestKVJsonArrayPieces::runsEndAtTheFirstCommaAfterAPiece()
{
    const QByteArray body = R"([1,"2,3",4444444444,5,{"6":[7,8]},9])";
    QVector<QPair<int, int>> runs = KVJsonArrayPieces::runs(body, SmallPieceBytes);
    QStringList pieces;
    for (const QPair<int, int>& run : runs)
        pieces << QString::fromLatin1(body.mid(run.first, run.second - run.first));
    QCOMPARE(pieces, QStringList({R"(1,"2,3",4444444444)", R"(5,{"6":[7,8]})", "9"}));
    QVERIFY(KVJsonArrayPieces::runs("[]", SmallPieceBytes).isEmpty());
    QVERIFY(KVJsonArrayPieces::runs(" [ ] ", SmallPieceBytes).isEmpty());
}

// A body of less than two pieces gains nothing from them.
void TestKVJsonArrayPieces::shortBodyIsLeftToTheWholeParser()
{
    QJsonArray elements;
    QVERIFY(!KVJsonArrayPieces::parse("[1,2,3]", elements, SmallPieceBytes));
    QVERIFY(!KVJsonArrayPieces::parse(QByteArray("[") + QByteArray(20, '1') + "]", elements, SmallPieceBytes));
    QVERIFY(elements.isEmpty());
}

KV_TEST_MAIN(TestKVJsonArrayPieces)
#include "tst_kvjsonarraypieces.moc"
