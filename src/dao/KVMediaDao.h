#pragma once

#include <QHash>
#include <QList>
#include <QMap>

#include "KVGenericDao.h"

class QSqlQuery;
class KVFileCard;
class KVMedia;

// Media of cards and multimedia lessons: images, formulas, sound, video,
// fonts, e-books and attachments. Media loaded into lists and maps belong to
// the caller.
class KVMediaDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVMediaDao(QString connectionName, QObject* parent);
    ~KVMediaDao() override;

    bool storeMedia(KVMedia& media, bool useTransaction);
    bool storeMedia(KVMedia* media);
    bool storeMedia(QList<KVMedia*>& media, bool useTransaction);
    // Joins the caller's transaction.
    bool storeMediaOfFilecardAsChanged(int filecardId);

    bool loadMediaByID(KVMedia& media, qint64 mediaID, qint64 filecardID);
    bool loadMediaByMediaName(KVMedia& media, const QString& mediaName, bool deletedAlso);
    bool loadMediaByMediaNameAndFilecard(KVMedia& media, const QString& mediaName, int filecardID);
    bool loadMediaByPrefixAndFilecard(QList<KVMedia*>& mediaList, const QString& prefix, int id);
    bool loadAllFontMedia(QList<KVMedia*>& fontMediaList);
    // False when the card has no media.
    bool loadAllMediaForFilecard(QMap<int, KVMedia*>& medialist, KVFileCard& filecard);
    bool loadAllMediaForFilecard(QMap<QString, KVMedia*>& medialist, KVFileCard& filecard);
    bool loadAllMediaForCategory(int categoryID, QList<KVMedia*>& list);
    bool isLessonEpub(qint64 lessonCloudID);
    // False when the look-up failed; then named tells nothing.
    bool lookupMediaName(const QString& mediaName, bool& named);
    // The pictures, sound and video of cards that no stored text of their card
    // names and that the server never received: an editor stores a medium
    // before the card's text that names it.
    bool loadUnnamedCardMedia(QList<KVMedia*>& media);

    bool deleteMedia(int id, bool useTransaction);
    bool deleteMediaFromFilecard(int id, bool useTransaction);
    // Formulas the server knows are marked deleted so that it hears of it;
    // formulas never uploaded are removed.
    bool deleteFormulasFromFilecard(int id, bool useTransaction);
    // Removes the rows of media the server never received, in one transaction.
    bool removeUnsentMedia(const QList<int>& ids);

    void evaluateMedia(KVMedia* media, QSqlQuery& query);

private:
    bool storeRow(KVMedia& media);
    bool loadOne(KVMedia& media, QSqlQuery& query);
    bool loadMany(QSqlQuery& query, QList<KVMedia*>& media);
    bool executeMarkDeleted(qint64 textId, int id, bool useTransaction);
    bool readMediaNames(QHash<int, QString>& names);
    bool readUnnamedCardMediaIds(QList<int>& ids);
};
