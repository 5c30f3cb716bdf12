/*
 * Turns the text of an update feed into KVUpdate objects in one forward pass over its XML tokens.
 * parse() skips everything until readOsElement() finds the wanted channel and sets m_reading; from
 * then on each token goes to readChannelToken(), which gathers text in m_fields until closeItem()
 * makes an update of it. The element names come from KVLanguageText and are read once, in the
 * constructor. The updates are handed over as raw pointers, which the caller has to delete.
 */
#include "KVUpdateFeedParser.h"

#include <QUrl>
#include <QXmlStreamReader>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVUpdate.h"
#include "texts/app-updater.h"

namespace {
QString element(qint64 textId)
{
    return KVLanguageText::sys(textId);
}
}

// The names in m_fieldElements follow the order of the Field enum, because field() uses the enum
// value as index: Title is 0 and takes the first name, VersionInternal is 7 and takes the eighth.
KVUpdateFeedParser::KVUpdateFeedParser()
    : m_channelElement(element(KVTextId::UpdateFeedElementChannel))
    , m_osElement(element(KVTextId::UpdateFeedElementOs))
    , m_itemElement(element(KVTextId::UpdateFeedElementItem))
    , m_channelOs(element(KVTextId::UpdateFeedChannelOs))
    , m_fieldElements({element(KVTextId::UpdateFeedElementTitle), element(KVTextId::UpdateFeedElementLink),
                       element(KVTextId::UpdateFeedElementPubDate), element(KVTextId::UpdateFeedElementDescription),
                       element(KVTextId::UpdateFeedElementVerMajor), element(KVTextId::UpdateFeedElementVerMinor),
                       element(KVTextId::UpdateFeedElementVerRelease),
                       element(KVTextId::UpdateFeedElementVerInternal)})
{
}

bool KVUpdateFeedParser::parse(const QString& text, QList<KVUpdate*>& updates)
{
    // The parser's own state starts afresh, but the list is left as it is: entries appended before
    // an XML error stay in it even when false is returned, so the caller has to drop them.
    m_reading = false;
    m_itemOpen = false;
    m_currentElement.clear();
    m_errorText.clear();
    clearFields();
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!m_reading) {
            if (reader.isStartElement() && reader.name() == m_osElement)
                readOsElement(reader);
            continue;
        }
        readChannelToken(reader, updates);
    }
    // A feed cut off early keeps the items closed so far. The open one is lost, as only its end
    // tag creates an update.
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        m_errorText = QStringLiteral("Update.XML Read Error in Line %1 : %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

QString KVUpdateFeedParser::errorText() const
{
    return m_errorText;
}

void KVUpdateFeedParser::readOsElement(QXmlStreamReader& reader)
{
    reader.readNext();
    // The comparison is exact, so blanks or line breaks around the name leave the channel unread.
    if (!reader.isCharacters() || reader.isWhitespace() || reader.text() != m_channelOs)
        return;
    KVLogger::instance()->logDebug(QStringLiteral("Found Channel for this OS: ") + reader.text().toString());
    m_reading = true;
}

void KVUpdateFeedParser::readChannelToken(QXmlStreamReader& reader, QList<KVUpdate*>& updates)
{
    if (reader.isStartElement()) {
        if (reader.name() == m_itemElement) {
            m_itemOpen = true;
            clearFields();
        }
        m_currentElement = reader.name().toString();
    } else if (reader.isEndElement() && reader.name() == m_itemElement) {
        closeItem(updates);
    } else if (reader.isEndElement() && reader.name() == m_channelElement) {
        m_reading = false;
    } else if (reader.isCharacters() && !reader.isWhitespace() && m_itemOpen
               && m_fields.contains(m_currentElement)) {
        // One text may arrive in several tokens, for instance around a CDATA section, hence the
        // appending. m_currentElement still names the last opened element after its end tag, so
        // the whitespace between elements has to be kept out.
        m_fields[m_currentElement] += reader.text();
    }
}

void KVUpdateFeedParser::closeItem(QList<KVUpdate*>& updates)
{
    m_itemOpen = false;
    const QString title = field(Title);
    // An item without a title is dropped, whatever else it holds.
    if (!title.isEmpty()) {
        KVLogger::instance()->logNotice(QStringLiteral("Updater: Title Received (") + title + QLatin1Char(')'));
        updates.append(createUpdate());
    }
    clearFields();
}

KVUpdate* KVUpdateFeedParser::createUpdate() const
{
    auto* update = new KVUpdate();
    update->setTitle(field(Title));
    update->setHyperlinkToUpdate(QUrl(field(Link)));
    update->setDate(field(PubDate));
    update->setChangelog(field(Description));
    update->setUpdateProgramVersion(field(VersionMajor), field(VersionMinor), field(VersionRelease),
                                    field(VersionInternal));
    return update;
}

void KVUpdateFeedParser::clearFields()
{
    // Every known name is put back with an empty value, because readChannelToken() takes text only
    // for names that m_fields contains.
    m_fields.clear();
    for (const QString& name : m_fieldElements)
        m_fields.insert(name, QString());
}

QString KVUpdateFeedParser::field(Field which) const
{
    return m_fields.value(m_fieldElements.at(which));
}
