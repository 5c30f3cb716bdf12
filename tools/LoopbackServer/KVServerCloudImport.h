#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include "KVServerCloudItem.h"

class KVServerStore;

// Reads an export file of the server's own format and stores its content in
// an account: as a whole tree at the root, into a category or into a
// lesson. Every object gets a new cloud id and the file's references follow
// them; a re-import at the root instead updates the objects the account
// still has under their ids, and can mark every other object removed.
// Nothing is stored when the file does not read.
class KVServerCloudImport
{
public:
    enum Target { Root, IntoCategory, IntoLesson };

    KVServerCloudImport(KVServerStore& store, qint64 accountId, qint64 receivedAt);

    bool read(const QByteArray& file);
    // False when the target is none of the account's objects.
    bool store(Target target, qint64 targetId, bool reimport = false, bool deleteNotUpdated = false);

private:
    void assignIds(Target target, bool reimport);
    void placeUnderTarget(KVServerCloudItem& item, Target target, qint64 targetId, qint64 targetCategory) const;
    void followReferences(KVServerCloudItem& item) const;
    void markOthersRemoved(const QSet<qint64>& kept);

    KVServerStore& m_store;
    qint64 m_accountId;
    qint64 m_receivedAt;
    QList<KVServerCloudItem> m_items;
    QHash<qint64, QByteArray> m_mediaData;
    // The file's cloud ids to the ids the objects get here.
    QHash<qint64, qint64> m_newIds;
};
