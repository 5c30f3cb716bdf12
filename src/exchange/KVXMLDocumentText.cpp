/*
 * Appends an indented XML document to its target string, piece by piece. m_open is the stack of
 * open elements, and m_inStartTag tells that the last start tag still lacks its closing bracket,
 * so attributes can follow it. Child elements, CDATA and the document type close that tag first.
 * Attributes therefore have to be written directly after writeStartElement().
 */
#include "KVXMLDocumentText.h"

namespace {

const int Indent = 4;

// A search for one character is far cheaper on long texts than one for a string.
bool holdsCdataEnd(const QString& text)
{
    for (int at = text.indexOf(QLatin1Char(']')); at >= 0; at = text.indexOf(QLatin1Char(']'), at + 1)) {
        if (text.midRef(at, 3) == QLatin1String("]]>"))
            return true;
    }
    return false;
}

}

KVXMLDocumentText::KVXMLDocumentText(QString& target)
    : m_target(target)
{
}

void KVXMLDocumentText::writeDocumentType(const QString& documentType)
{
    closeStartTag();
    m_target += QLatin1Char('\n');
    m_target += documentType;
}

void KVXMLDocumentText::writeStartElement(const QString& name)
{
    closeStartTag();
    // The parent remembers that it has a child, which puts its end tag on a line of its own.
    if (!m_open.isEmpty())
        m_open.last().hasChildElements = true;
    startLine(m_open.size());
    m_target += QLatin1Char('<');
    m_target += name;
    m_open.append({name, false});
    m_inStartTag = true;
}

void KVXMLDocumentText::writeAttribute(const QString& name, const QString& value)
{
    m_target += QLatin1Char(' ');
    m_target += name;
    m_target += QLatin1String("=\"");
    appendEscapedAttribute(value);
    m_target += QLatin1Char('"');
}

void KVXMLDocumentText::writeCDATA(const QString& text)
{
    closeStartTag();
    m_target += QLatin1String("<![CDATA[");
    // CDATA cannot hold its own end mark, so the mark is split between two sections, which a
    // reader joins to the same text again.
    if (holdsCdataEnd(text))
        m_target += QString(text).replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    else
        m_target += text;
    m_target += QLatin1String("]]>");
}

void KVXMLDocumentText::writeEndElement()
{
    if (m_open.isEmpty())
        return;
    const OpenElement element = m_open.takeLast();
    // Nothing was written since the start tag, so the element becomes an empty one.
    if (m_inStartTag) {
        m_target += QLatin1String("/>");
        m_inStartTag = false;
        return;
    }
    // An element holding only text is closed on the same line, since a line break there would
    // become part of its content.
    if (element.hasChildElements)
        startLine(m_open.size());
    m_target += QLatin1String("</");
    m_target += element.name;
    m_target += QLatin1Char('>');
}

void KVXMLDocumentText::writeEndDocument()
{
    // Elements still open are closed from the innermost outwards.
    while (!m_open.isEmpty())
        writeEndElement();
    m_target += QLatin1Char('\n');
}

void KVXMLDocumentText::closeStartTag()
{
    if (!m_inStartTag)
        return;
    m_target += QLatin1Char('>');
    m_inStartTag = false;
}

void KVXMLDocumentText::startLine(int depth)
{
    m_target += QLatin1Char('\n');
    // The root has depth 0; an element inside two others gets 8 spaces.
    m_target += QString(depth * Indent, QLatin1Char(' '));
}

// As the stream writer escapes a value: markup characters as entities, line
// ends and tabs as character references so that a reader keeps them.
void KVXMLDocumentText::appendEscapedAttribute(const QString& value)
{
    for (const QChar character : value) {
        switch (character.unicode()) {
        case '<':
            m_target += QLatin1String("&lt;");
            break;
        case '>':
            m_target += QLatin1String("&gt;");
            break;
        case '&':
            m_target += QLatin1String("&amp;");
            break;
        case '"':
            m_target += QLatin1String("&quot;");
            break;
        case '\n':
            m_target += QLatin1String("&#10;");
            break;
        case '\r':
            m_target += QLatin1String("&#13;");
            break;
        case '\t':
            m_target += QLatin1String("&#9;");
            break;
        default:
            m_target += character;
        }
    }
}
