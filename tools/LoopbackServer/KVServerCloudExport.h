#pragma once

#include <memory>

#include <QList>
#include <QSet>
#include <QString>
#include <QTemporaryFile>

#include "KVServerCloudItem.h"

class KVServerStore;

// Builds an export file of the server's own format from an account's
// content: the whole account, one category or one lesson with everything
// below it (sub-lessons, cards, their user data and notes, media with their
// data). The file is written to a temporary file in the data folder, media
// data in pieces, so no medium is ever held whole.
//
//   <kvexport version="1">
//     <object type="Lesson" cloudID="12">{"lesson":{...}}</object>
//     <mediadata cloudID="9">base64</mediadata>
//   </kvexport>
class KVServerCloudExport
{
public:
    enum Scope { All, Category, Lesson };

    KVServerCloudExport(KVServerStore& store, qint64 accountId, const QString& folder);

    // False when the root is none of the account's objects or the file cannot be written.
    bool build(Scope scope, qint64 rootId);
    // Open at its start; deleted when the last owner lets it go.
    std::shared_ptr<QTemporaryFile> file() const;

private:
    static QList<KVServerCloudItem> select(const QList<KVServerCloudItem>& all, Scope scope, qint64 rootId);
    bool write(const QList<KVServerCloudItem>& items);
    bool writeMediaData(class QXmlStreamWriter& writer, qint64 mediaId);

    KVServerStore& m_store;
    qint64 m_accountId;
    std::shared_ptr<QTemporaryFile> m_pFile;
};
