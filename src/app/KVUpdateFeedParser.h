#pragma once

#include <QHash>
#include <QList>
#include <QString>

class QXmlStreamReader;
class KVUpdate;

// Reads the entries of this program's channel from an update feed. Only the
// stretch after an "os" element naming the channel is read, up to the end of
// its "channel" element.
class KVUpdateFeedParser
{
public:
    KVUpdateFeedParser();

    // Appends the entries read, in feed order. False when the feed is not
    // well-formed; a feed that merely ends early is read as far as it goes.
    bool parse(const QString& text, QList<KVUpdate*>& updates);
    // The reader's failure, with its line.
    QString errorText() const;

private:
    // The item's fields, in the order of m_fieldElements.
    enum Field { Title, Link, PubDate, Description, VersionMajor, VersionMinor, VersionRelease, VersionInternal };

    void readOsElement(QXmlStreamReader& reader);
    void readChannelToken(QXmlStreamReader& reader, QList<KVUpdate*>& updates);
    void closeItem(QList<KVUpdate*>& updates);
    KVUpdate* createUpdate() const;
    void clearFields();
    QString field(Field which) const;

    const QString m_channelElement;
    const QString m_osElement;
    const QString m_itemElement;
    const QString m_channelOs;
    const QStringList m_fieldElements;
    bool m_reading = false;
    bool m_itemOpen = false;
    QString m_currentElement;
    QHash<QString, QString> m_fields;
    QString m_errorText;
};
