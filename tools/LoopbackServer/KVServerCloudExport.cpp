/*
 * Gathers an account's objects, narrows them to the requested subtree and streams them as XML into
 * a temporary file. build() has to succeed before file() gives anything to read, since write() is
 * what opens the file and rewinds it at the end. Selection works on cloud ids alone, following the
 * reference members from parent to child, so it relies on an id not being shared by two types.
 */
#include "KVServerCloudExport.h"

#include <QFile>
#include <QJsonDocument>
#include <QXmlStreamWriter>

#include "KVServerStore.h"

namespace {
// A multiple of 3, so the pieces' Base64 texts join into the Base64 of the whole.
const qint64 MediaPiece = 3 * 16384;

QSet<qint64> referencing(const QList<KVServerCloudItem>& items, const QString& type, const QString& member,
                         const QSet<qint64>& targets)
{
    QSet<qint64> ids;
    for (const KVServerCloudItem& item : items) {
        if (item.type == type && targets.contains(item.reference(member)))
            ids.insert(item.cloudId);
    }
    return ids;
}

// The pointer goes into the list given and holds only while that list is unchanged.
const KVServerCloudItem* find(const QList<KVServerCloudItem>& items, const QString& type, qint64 cloudId)
{
    for (const KVServerCloudItem& item : items) {
        if (item.type == type && item.cloudId == cloudId)
            return &item;
    }
    return nullptr;
}
}

// The name is only a template here: QTemporaryFile creates the file, with the X's replaced, when
// write() opens it.
KVServerCloudExport::KVServerCloudExport(KVServerStore& store, qint64 accountId, const QString& folder)
    : m_store(store)
    , m_accountId(accountId)
    , m_pFile(std::make_shared<QTemporaryFile>(folder + QStringLiteral("/export-XXXXXX.xml")))
{
}

// Shared, because the reply built from the file outlives the exporter, which is a local of the
// call handler.
std::shared_ptr<QTemporaryFile> KVServerCloudExport::file() const
{
    return m_pFile;
}

bool KVServerCloudExport::build(Scope scope, qint64 rootId)
{
    const QList<KVServerCloudItem> all = KVServerCloudItem::allOf(m_store, m_accountId);
    if (scope != All && !find(all, scope == Category ? QStringLiteral("Category") : QStringLiteral("Lesson"), rootId))
        return false;
    return write(scope == All ? all : select(all, scope, rootId));
}

// The root with everything below it, in the account's order.
QList<KVServerCloudItem> KVServerCloudExport::select(const QList<KVServerCloudItem>& all, Scope scope, qint64 rootId)
{
    const QSet<qint64> roots{rootId};
    QSet<qint64> lessons = scope == Category ? referencing(all, QStringLiteral("Lesson"), QStringLiteral("category_ref"),
                                                           roots)
                                             : roots;
    // Each pass adds the children of the lessons found so far, until a pass adds none. With root
    // 12, lesson 15 under 12 and lesson 18 under 15, the set grows from 1 to 2 to 3 and the third
    // pass is the last; a circle of parents ends the same way.
    for (int size = -1; size != lessons.size();) {
        size = lessons.size();
        lessons.unite(referencing(all, QStringLiteral("Lesson"), QStringLiteral("parent_ref"), lessons));
    }
    const QSet<qint64> cards = referencing(all, QStringLiteral("FileCard"), QStringLiteral("lesson_ref"), lessons);
    const QSet<qint64> userdata = referencing(all, QStringLiteral("Userdata"), QStringLiteral("card_ref"), cards);
    QSet<qint64> chosen = lessons;
    chosen.unite(cards)
        .unite(userdata)
        .unite(referencing(all, QStringLiteral("Note"), QStringLiteral("userdata_ref"), userdata))
        .unite(referencing(all, QStringLiteral("Media"), QStringLiteral("card_ref"), cards))
        .unite(referencing(all, QStringLiteral("Media"), QStringLiteral("lesson_ref"), lessons));
    // A category is referenced by its lessons but is not in their set; a root lesson already is.
    if (scope == Category)
        chosen.insert(rootId);
    QList<KVServerCloudItem> items;
    for (const KVServerCloudItem& item : all) {
        if (chosen.contains(item.cloudId))
            items.append(item);
    }
    return items;
}

bool KVServerCloudExport::write(const QList<KVServerCloudItem>& items)
{
    if (!m_pFile->open())
        return false;
    QXmlStreamWriter writer(m_pFile.get());
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("kvexport"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    for (KVServerCloudItem item : items) {
        // Each object carries its own id, also one stored without it.
        item.setReference(QStringLiteral("cloudID"), item.cloudId);
        writer.writeStartElement(QStringLiteral("object"));
        writer.writeAttribute(QStringLiteral("type"), item.type);
        writer.writeAttribute(QStringLiteral("cloudID"), QString::number(item.cloudId));
        // Written as character text, so markup characters within the JSON are escaped.
        writer.writeCharacters(QString::fromUtf8(QJsonDocument(item.wrapper).toJson(QJsonDocument::Compact)));
        writer.writeEndElement();
        if (item.type == QLatin1String("Media") && !writeMediaData(writer, item.cloudId))
            return false;
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return !writer.hasError() && m_pFile->flush() && m_pFile->seek(0);
}

bool KVServerCloudExport::writeMediaData(QXmlStreamWriter& writer, qint64 mediaId)
{
    QFile data(m_store.mediaDataPath(mediaId));
    // A medium without a data file is exported as its object alone; a file that exists but does
    // not open fails the export.
    if (!data.exists())
        return true;
    if (!data.open(QIODevice::ReadOnly))
        return false;
    writer.writeStartElement(QStringLiteral("mediadata"));
    writer.writeAttribute(QStringLiteral("cloudID"), QString::number(mediaId));
    // A full piece of 49152 bytes becomes 65536 characters without padding, so only the last piece
    // can end in '='.
    while (!data.atEnd())
        writer.writeCharacters(QString::fromLatin1(data.read(MediaPiece).toBase64()));
    writer.writeEndElement();
    return true;
}
