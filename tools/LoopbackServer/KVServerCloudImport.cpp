/*
 * Parses an export into items and media data, then writes them to the account. read() must have
 * returned true before store() is called, because store() works on whatever read() collected.
 * store() first gives the items their ids in m_newIds and only then rewrites and saves them one by
 * one, so that a reference can point forward in the file. m_newIds is keyed by cloud id without
 * the type, so ids have to be distinct across the file's types.
 */
#include "KVServerCloudImport.h"

#include <QJsonDocument>
#include <QXmlStreamReader>

#include "KVServerStore.h"

namespace {
// The members that hold another object's cloud id; one left out here would keep the file's id
// after an import.
const QStringList& referenceMembers()
{
    static const QStringList members{QStringLiteral("category_ref"), QStringLiteral("parent_ref"),
                                     QStringLiteral("lesson_ref"), QStringLiteral("card_ref"),
                                     QStringLiteral("userdata_ref")};
    return members;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
}

KVServerCloudImport::KVServerCloudImport(KVServerStore& store, qint64 accountId, qint64 receivedAt)
    : m_store(store)
    , m_accountId(accountId)
    , m_receivedAt(receivedAt)
{
}

bool KVServerCloudImport::read(const QByteArray& file)
{
    QXmlStreamReader reader(file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("kvexport"))
        return false;
    // Ends at the closing kvexport tag as well as on a parse error, which is why hasError()
    // decides the result.
    while (reader.readNextStartElement()) {
        const qint64 cloudId = reader.attributes().value(QStringLiteral("cloudID")).toLongLong();
        if (reader.name() == QLatin1String("object")) {
            const QString type = reader.attributes().value(QStringLiteral("type")).toString();
            const QJsonDocument json = QJsonDocument::fromJson(reader.readElementText().toUtf8());
            // The wrapper must have exactly one member, as the item's reference methods find and
            // change nothing in any other.
            if (!KVServerCloudItem::types().contains(type) || !json.isObject() || json.object().size() != 1)
                return false;
            m_items.append({type, cloudId, json.object()});
        } else if (reader.name() == QLatin1String("mediadata")) {
            m_mediaData.insert(cloudId, QByteArray::fromBase64(reader.readElementText().toLatin1()));
        } else {
            // Without the skip, the loop would descend into an unknown element and take its
            // children for entries.
            reader.skipCurrentElement();
        }
    }
    return !reader.hasError();
}

bool KVServerCloudImport::store(Target target, qint64 targetId, bool reimport, bool deleteNotUpdated)
{
    const QString targetType = target == IntoCategory ? QStringLiteral("Category") : QStringLiteral("Lesson");
    const QByteArray targetBody = m_store.objectBody(m_accountId, targetType, targetId);
    if (target != Root && targetBody.isEmpty())
        return false;
    // Lessons placed under a lesson take that lesson's category: for target lesson 12 in category
    // 3 this is 3. At the root the value is not used.
    const qint64 targetCategory = target == IntoLesson
                                      ? KVServerCloudItem{targetType, targetId, QJsonDocument::fromJson(targetBody).object()}
                                            .reference(QStringLiteral("category_ref"))
                                      : targetId;
    assignIds(target, reimport);
    QSet<qint64> kept;
    for (KVServerCloudItem item : qAsConst(m_items)) {
        // Only categories can lack an id here, when the target is not the root.
        if (!m_newIds.contains(item.cloudId))
            continue;
        placeUnderTarget(item, target, targetId, targetCategory);
        followReferences(item);
        const qint64 id = m_newIds.value(item.cloudId);
        item.setReference(QStringLiteral("cloudID"), id);
        m_store.update(m_accountId, item.type, id, compact(item.wrapper), m_receivedAt);
        // item.cloudId is still the file's id, since setReference() changes only the JSON, and the
        // media data is keyed by it.
        if (m_mediaData.contains(item.cloudId))
            m_store.writeMediaData(id, m_mediaData.value(item.cloudId));
        kept.insert(id);
    }
    // Without reimport, kept holds new ids only, so all earlier content gets marked.
    if (target == Root && deleteNotUpdated)
        markOthersRemoved(kept);
    return true;
}

// Categories go only to the root; a re-import keeps the ids the account still has.
void KVServerCloudImport::assignIds(Target target, bool reimport)
{
    for (const KVServerCloudItem& item : qAsConst(m_items)) {
        if (target != Root && item.type == QLatin1String("Category"))
            continue;
        // With file ids 5 and 6 and an account that still owns 5, a re-import maps 5 to 5 and 6 to
        // a newly reserved id.
        const bool known = reimport && m_store.owns(m_accountId, item.type, item.cloudId);
        m_newIds.insert(item.cloudId, known ? item.cloudId : m_store.reserve(m_accountId, item.type, 1).value(0));
    }
}

// The file's top objects hang from the target: lessons whose parent and
// category the file does not hold, cards whose lesson it does not hold.
void KVServerCloudImport::placeUnderTarget(KVServerCloudItem& item, Target target, qint64 targetId,
                                           qint64 targetCategory) const
{
    if (target == Root)
        return;
    if (item.type == QLatin1String("Lesson")) {
        item.setReference(QStringLiteral("category_ref"), targetCategory);
        if (m_newIds.contains(item.reference(QStringLiteral("parent_ref"))))
            return;
        if (target == IntoLesson)
            item.setReference(QStringLiteral("parent_ref"), targetId);
        else
            item.clearReference(QStringLiteral("parent_ref"));
    } else if (item.type == QLatin1String("FileCard") && target == IntoLesson
               && !m_newIds.contains(item.reference(QStringLiteral("lesson_ref")))) {
        item.setReference(QStringLiteral("lesson_ref"), targetId);
    }
}

void KVServerCloudImport::followReferences(KVServerCloudItem& item) const
{
    for (const QString& member : referenceMembers()) {
        const qint64 old = item.reference(member);
        if (m_newIds.contains(old))
            item.setReference(member, m_newIds.value(old));
    }
}

void KVServerCloudImport::markOthersRemoved(const QSet<qint64>& kept)
{
    // The list is read after the import and so holds the imported objects too; kept spares them.
    // The others stay stored with a new status and receive time, which lets a later download
    // report the removal.
    for (KVServerCloudItem item : KVServerCloudItem::allOf(m_store, m_accountId)) {
        if (kept.contains(item.cloudId) || item.wrapper.size() != 1)
            continue;
        QJsonObject inner = item.object();
        inner.insert(QStringLiteral("status"), QStringLiteral("REMOVED"));
        item.replaceObject(inner);
        m_store.update(m_accountId, item.type, item.cloudId, compact(item.wrapper), m_receivedAt);
    }
}
