/*
 * Checks that KVXMLDocumentText produces the same text as Qt's QXmlStreamWriter with
 * auto-formatting and an indent of four. Each row holds a document as a function that makes its
 * calls through four callbacks. The test runs that function once against either writer and
 * compares the two strings, so no expected text is written out by hand.
 */
#include <QObject>
#include <QString>
#include <QTest>
#include <QXmlStreamWriter>

#include <functional>

#include "KVTestMain.h"
#include "KVXMLDocumentText.h"

namespace {

// The calls the export makes, to either writer.
struct Calls
{
    std::function<void(const QString&)> start;
    std::function<void(const QString&, const QString&)> attribute;
    std::function<void(const QString&)> cdata;
    std::function<void()> end;
};

using Document = std::function<void(const Calls&)>;

QString byStreamWriter(const Document& document)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeDTD(QStringLiteral("<!DOCTYPE KVXML>"));
    // The lambdas are matched to the fields of Calls by position. Swapping the first and the third
    // would still compile, since both take one string, and the document would then write its
    // element names as texts.
    document({[&](const QString& name) { writer.writeStartElement(name); },
              [&](const QString& name, const QString& value) { writer.writeAttribute(name, value); },
              [&](const QString& data) { writer.writeCDATA(data); }, [&] { writer.writeEndElement(); }});
    writer.writeEndDocument();
    return text;
}

QString byDocumentText(const Document& document)
{
    QString text;
    KVXMLDocumentText writer(text);
    writer.writeDocumentType(QStringLiteral("<!DOCTYPE KVXML>"));
    document({[&](const QString& name) { writer.writeStartElement(name); },
              [&](const QString& name, const QString& value) { writer.writeAttribute(name, value); },
              [&](const QString& data) { writer.writeCDATA(data); }, [&] { writer.writeEndElement(); }});
    writer.writeEndDocument();
    return text;
}

}

// QTest keeps column values in a QVariant, which needs the type declared to it before addColumn
// and QFETCH can carry it.
Q_DECLARE_METATYPE(Document)

// The export's own document text is the stream writer's, byte for byte.
class TestKVXMLDocumentText : public QObject
{
    Q_OBJECT

private slots:
    void writesAsTheStreamWriter_data();
    void writesAsTheStreamWriter();
};

void TestKVXMLDocumentText::writesAsTheStreamWriter_data()
{
    QTest::addColumn<Document>("document");
    QTest::newRow("empty root") << Document([](const Calls& c) {
        c.start("KVXML");
        c.end();
    });
    QTest::newRow("nested, empty and texts") << Document([](const Calls& c) {
        c.start("KVXML");
        c.start("Lesson");
        c.attribute("title", "Spanish");
        c.start("Lesson");
        c.attribute("title", "Verbs");
        c.end();
        c.start("Textfilecard");
        c.attribute("orderID", "0");
        c.start("Question");
        c.cdata("<p>hola</p>");
        c.end();
        c.start("Crib");
        c.cdata(QString());
        c.end();
        c.start("MCAnswers");
        c.start("MCAnswer");
        c.attribute("correct", "true");
        c.start("Answer");
        c.cdata("x");
        c.end();
        c.end();
        c.end();
        c.end();
        c.end();
    });
    QTest::newRow("escaped attribute values") << Document([](const Calls& c) {
        c.start("KVXML");
        c.start("Lesson");
        // Markup characters, both kinds of quote, line ends, a tab and two letters beyond ASCII,
        // so that a difference in escaping shows up.
        c.attribute("title", QString::fromUtf8("a<b>&\"c' \n\r\t d\u00e4\u20ac"));
        c.end();
    });
    QTest::newRow("end markers in texts") << Document([](const Calls& c) {
        c.start("KVXML");
        c.start("Answer");
        // A CDATA section cannot hold its own end marker, so the text has to be split; two of the
        // three markers stand directly side by side.
        c.cdata("a]]>b]]>]]>c");
        c.end();
    });
    // Makes no call to end: writeEndDocument itself has to close the three elements, innermost
    // first.
    QTest::newRow("elements left open") << Document([](const Calls& c) {
        c.start("KVXML");
        c.start("Lesson");
        c.start("Textfilecard");
    });
}

void TestKVXMLDocumentText::writesAsTheStreamWriter()
{
    QFETCH(Document, document);
    QCOMPARE(byDocumentText(document), byStreamWriter(document));
}

KV_TEST_MAIN(TestKVXMLDocumentText)
#include "tst_kvxmldocumenttext.moc"
