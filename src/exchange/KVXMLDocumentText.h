#pragma once

#include <QString>
#include <QVector>

// Appends the exchange document to a text as QXmlStreamWriter does with
// automatic formatting and an indent of four: each start tag on a line of
// its own, an element without content closed as "<name/>", an end tag on
// its own line after child elements, attribute values and CDATA escaped
// alike. The stream writer turns every piece of markup into a text of its
// own, which made it most of the export's document time.
class KVXMLDocumentText
{
public:
    explicit KVXMLDocumentText(QString& target);

    void writeDocumentType(const QString& documentType);
    void writeStartElement(const QString& name);
    void writeAttribute(const QString& name, const QString& value);
    void writeCDATA(const QString& text);
    void writeEndElement();
    // Closes what is still open and ends the last line.
    void writeEndDocument();

private:
    struct OpenElement
    {
        QString name;
        bool hasChildElements;
    };

    void closeStartTag();
    void startLine(int depth);
    void appendEscapedAttribute(const QString& value);

    QString& m_target;
    QVector<OpenElement> m_open;
    bool m_inStartTag = false;
};
