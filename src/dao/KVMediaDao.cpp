/*
 * Stores, loads and deletes media rows, each through a statement fetched by its text id. Storing a
 * medium and deleting run inside storeInTransaction(), and useTransaction is passed on to it. The
 * loaders bind their values and mostly hand the query to loadOne() or loadMany(), while
 * evaluateMedia() turns the current row into a KVMedia. A separate group finds media whose name
 * their card's text does not contain, by comparing names and texts in memory instead of in a
 * statement.
 */
#include "KVMediaDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLikePattern.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVRowState.h"
#include "KVTransactionScope.h"
#include "texts/dao-cards.h"
#include "texts/dao-lessons.h"
#include "texts/database.h"

namespace {

void logError(qint64 textId)
{
    KVLogger::instance()->logError(KVLanguageText::sys(textId));
}

}

KVMediaDao::KVMediaDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVMediaDao::~KVMediaDao() = default;

// Writes one row from the object without changing the object. Positions follow the placeholders of
// the statement and differ from the columns evaluateMedia() reads, so a new field has to be added
// in both places with its own number.
bool KVMediaDao::storeRow(KVMedia& media)
{
    QSqlQuery query(database());
    if (!query.prepare(statement(KVTextId::SqlStoreMedia))) {
        printQueryError(query);
        return false;
    }
    // A new medium has id 0 and leaves the first placeholder unbound; storeMedia() then takes the
    // id from the last insert.
    if (media.getID() != 0)
        query.bindValue(0, media.getID());
    query.bindValue(1, media.getMediaAsBytes());
    query.bindValue(2, int(media.type()));
    query.bindValue(3, media.getMediaCloudID());
    query.bindValue(4, media.getLastModifiedMSecondsSince1970());
    query.bindValue(5, KVRowState::deletedValue(media.getStatus()));
    query.bindValue(6, media.isModified() ? 1 : 0);
    query.bindValue(7, media.getMediaName());
    query.bindValue(8, media.getFKFilecard());
    query.bindValue(9, media.getOriginalMediaName());
    query.bindValue(10, media.getFKLesson());
    query.bindValue(11, int(media.getInternalMediaState()));
    query.bindValue(12, media.getLatexFormula());
    query.bindValue(13, media.isWebFormula());
    if (!query.exec()) {
        printQueryError(query);
        return false;
    }
    return true;
}

bool KVMediaDao::storeMedia(KVMedia& media, bool useTransaction)
{
    if (!databaseIsValid())
        return false;
    businessLogicObjectSecurityCheck(media, media.getMediaCloudID(), QStringLiteral("Media"));
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        // Has to precede the changes below, so that the scope meets the medium with its old id and
        // modified flag.
        scope.remember(media);
        if (!storeRow(media)) {
            logError(KVTextId::LogMediaStoreRollback);
            return false;
        }
        QSqlQuery idQuery(database());
        qlonglong id = 0;
        // Only a new medium takes the id of the last insert; one that already has an id keeps it.
        if (media.getID() == 0 && readLastInsertId(idQuery, id))
            media.setID(int(id));
        // The row was written with the flag as it stood before, so a changed medium stays marked
        // in the database while the object counts as stored.
        media.setModified(false);
        return true;
    });
}

// Takes a transaction of its own; a null medium is refused with false.
bool KVMediaDao::storeMedia(KVMedia* media)
{
    return media != nullptr && storeMedia(*media, true);
}

// One transaction spans the whole list, which is why each medium is stored with useTransaction
// false. The first failure ends the loop and makes the whole call fail. An empty list succeeds.
bool KVMediaDao::storeMedia(QList<KVMedia*>& media, bool useTransaction)
{
    return storeInTransaction(useTransaction, [&](KVTransactionScope&) {
        for (KVMedia* medium : media) {
            if (!storeMedia(*medium, false))
                return false;
        }
        return true;
    });
}

// Binds the current time before the card id, as the statement expects. A failure is logged twice:
// once with the card's id, once with the query's own error.
bool KVMediaDao::storeMediaOfFilecardAsChanged(int filecardId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlMarkMediaOfCardChanged));
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    query.addBindValue(filecardId);
    if (query.exec())
        return true;
    KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogMediaMarkChangedFailed).arg(filecardId));
    printQueryError(query);
    return false;
}

// False covers both a failed statement and a search without a match; in either case the medium is
// left untouched. The caller has to have prepared and bound the query.
bool KVMediaDao::loadOne(KVMedia& media, QSqlQuery& query)
{
    if (!executeLogged(query))
        return false;
    if (!query.first()) {
        // Called for its check of why there is no row; the result is false either way.
        endedOnError(query);
        return false;
    }
    evaluateMedia(&media, query);
    return true;
}

// Appends one new medium per row and keeps what the list already held. No match is a success with
// nothing appended, unlike in loadOne().
bool KVMediaDao::loadMany(QSqlQuery& query, QList<KVMedia*>& media)
{
    // Has to be set before the query is executed to take effect. The rows are then read once from
    // front to back, without Qt caching them and their media bytes.
    query.setForwardOnly(true);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        auto* medium = new KVMedia();
        evaluateMedia(medium, query);
        media.append(medium);
        return true;
    });
}

bool KVMediaDao::loadMediaByID(KVMedia& media, qint64 mediaID, qint64 filecardID)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaByIdAndCard));
    query.addBindValue(mediaID);
    query.addBindValue(filecardID);
    return loadOne(media, query);
}

bool KVMediaDao::loadMediaByMediaName(KVMedia& media, const QString& mediaName, bool deletedAlso)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(deletedAlso ? KVTextId::SqlSelectMediaByNameAlsoDeleted : KVTextId::SqlSelectMediaByName));
    query.addBindValue(mediaName);
    return loadOne(media, query);
}

bool KVMediaDao::loadMediaByMediaNameAndFilecard(KVMedia& media, const QString& mediaName, int filecardID)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaByNameAndCard));
    query.addBindValue(mediaName);
    query.addBindValue(filecardID);
    if (!executeLogged(query))
        return false;
    if (!query.first()) {
        printQueryError(query);
        return false;
    }
    evaluateMedia(&media, query);
    return true;
}

bool KVMediaDao::loadMediaByPrefixAndFilecard(QList<KVMedia*>& mediaList, const QString& prefix, int id)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaByPrefixAndCard));
    // The prefix is escaped, so a "_" or "%" in it matches only itself: "img_1" becomes "img!_1%".
    query.addBindValue(KVLikePattern::startingWith(prefix));
    query.addBindValue(id);
    return loadMany(query, mediaList);
}

bool KVMediaDao::loadAllFontMedia(QList<KVMedia*>& fontMediaList)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaOfType));
    query.addBindValue(int(KVConnection::KVMediaTypeFont));
    return loadMany(query, fontMediaList);
}

bool KVMediaDao::loadAllMediaForFilecard(QMap<int, KVMedia*>& medialist, KVFileCard& filecard)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaOfCard));
    query.addBindValue(filecard.getID());
    QList<KVMedia*> media;
    if (!loadMany(query, media))
        return false;
    for (KVMedia* medium : media)
        medialist.insert(medium->getID(), medium);
    // Success alone is not enough here: a card without media gives false, although its query ran
    // without error.
    return !media.isEmpty();
}

bool KVMediaDao::loadAllMediaForFilecard(QMap<QString, KVMedia*>& medialist, KVFileCard& filecard)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaOfCard));
    query.addBindValue(filecard.getID());
    QList<KVMedia*> media;
    if (!loadMany(query, media))
        return false;
    for (KVMedia* medium : media)
        medialist.insert(medium->getMediaName(), medium);
    return !media.isEmpty();
}

bool KVMediaDao::loadAllMediaForCategory(int categoryID, QList<KVMedia*>& list)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaOfCategory));
    // The statement has two placeholders for the category, so the same id is bound twice.
    query.addBindValue(categoryID);
    query.addBindValue(categoryID);
    return loadMany(query, list);
}

bool KVMediaDao::isLessonEpub(qint64 lessonCloudID)
{
    if (!databaseIsValid())
        return false;
    // The caller knows the lesson by its cloud id, while the statement wants the local one, so it
    // is translated first.
    const int lessonId = getLocalIDForCloudID(lessonCloudID, statement(KVTextId::LessonTableName));
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectLessonIsEpub));
    query.addBindValue(lessonId);
    query.addBindValue(int(KVConnection::KVMediaTypeEpub));
    // A single matching row answers the question; its content is not read. A failed query also
    // gives false.
    return query.exec() && query.first();
}

bool KVMediaDao::lookupMediaName(const QString& mediaName, bool& named)
{
    named = false;
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectMediaNameExists));
    query.addBindValue(mediaName);
    if (!executeLogged(query))
        return false;
    named = query.first();
    // A missing row can mean that the name is unused or that reading broke off. Only the first is
    // a successful look-up, so the query is asked for an error when no row came.
    return named || !endedOnError(query);
}

bool KVMediaDao::readMediaNames(QHash<int, QString>& names)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectMediaNames));
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        names.insert(query.value(0).toInt(), query.value(1).toString());
        return true;
    });
}

// Reads all names into a hash first, then goes through the card texts and keeps the ids whose name
// does not occur in the text beside them. The ids are appended in the order of the rows.
bool KVMediaDao::readUnnamedCardMediaIds(QList<int>& ids)
{
    QHash<int, QString> names;
    if (!readMediaNames(names))
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectCardTextsOfMedia));
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        const int id = query.value(0).toInt();
        const QString name = names.value(id);
        // A medium without a name, or missing from the hash, is passed over, since nothing could
        // be searched for. The name may stand anywhere in the text: "1.png" also counts as named
        // by a text with "21.png", so a doubtful medium is left out of the result.
        if (!name.isEmpty() && !query.value(1).toString().contains(name))
            ids.append(id);
        return true;
    });
}

// Finishes the scan for ids before loading the first medium, so full rows with their bytes are
// read only for the ids found. Each id gets a query of its own, whose results gather in the one
// list.
bool KVMediaDao::loadUnnamedCardMedia(QList<KVMedia*>& media)
{
    QList<int> ids;
    if (!databaseIsValid() || !readUnnamedCardMediaIds(ids))
        return false;
    for (int id : qAsConst(ids)) {
        QSqlQuery query(database());
        query.prepare(statement(KVTextId::SqlSelectUnsentTextMediumOfId));
        query.addBindValue(id);
        if (!loadMany(query, media))
            return false;
    }
    return true;
}

bool KVMediaDao::removeUnsentMedia(const QList<int>& ids)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    // Prepared once and executed for each id with a new value at position 0.
    query.prepare(statement(KVTextId::SqlRemoveUnsentMedium));
    return storeInTransaction(true, [&](KVTransactionScope&) {
        for (int id : ids) {
            query.bindValue(0, id);
            if (!executeLogged(query))
                return false;
        }
        return true;
    });
}

// Shared by the deletions that differ only in their statement. The id is that of a medium or of a
// card, depending on the statement chosen by textId; the time is bound before it.
bool KVMediaDao::executeMarkDeleted(qint64 textId, int id, bool useTransaction)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(textId));
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    query.addBindValue(id);
    return storeInTransaction(useTransaction, [&](KVTransactionScope&) { return executeLogged(query); });
}

bool KVMediaDao::deleteMedia(int id, bool useTransaction)
{
    return executeMarkDeleted(KVTextId::SqlMarkMediaDeleted, id, useTransaction);
}

bool KVMediaDao::deleteMediaFromFilecard(int id, bool useTransaction)
{
    return executeMarkDeleted(KVTextId::SqlMarkMediaOfCardDeleted, id, useTransaction);
}

// Both statements are prepared and bound up front and then run in one transaction. If marking the
// uploaded formulas fails, the local ones are not removed.
bool KVMediaDao::deleteFormulasFromFilecard(int id, bool useTransaction)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery mark(database());
    mark.prepare(statement(KVTextId::SqlMarkUploadedFormulasOfCardDeleted));
    mark.addBindValue(QDateTime::currentMSecsSinceEpoch());
    mark.addBindValue(id);
    QSqlQuery removal(database());
    removal.prepare(statement(KVTextId::SqlRemoveLocalFormulasOfCard));
    removal.addBindValue(id);
    return storeInTransaction(useTransaction,
                              [&](KVTransactionScope&) { return executeLogged(mark) && executeLogged(removal); });
}

// Needs a query that stands on a row with the full column list of the media statements. The column
// numbers are not the bind positions of storeRow(): the last modified time is bound at 4 but read
// from 5, and column 4 is not read at all.
void KVMediaDao::evaluateMedia(KVMedia* media, QSqlQuery& query)
{
    media->setID(query.value(0).toInt());
    media->setType(KVConnection::KVMediaType(query.value(2).toInt()));
    media->setData(query.value(1).toByteArray());
    media->setMediaCloudID(query.value(3).toLongLong());
    media->setStatus(KVRowState::statusOf(query.value(6)));
    media->setModified(KVRowState::isChanged(query.value(7)));
    media->setLastModified(KVRowState::utcFromMilliseconds(query.value(5)));
    media->setMedianame(query.value(8).toString());
    media->setFKFilecard(query.value(9).toInt());
    // The row holds only the card's local id, so the cloud id is looked up for each medium loaded.
    media->setFilecardCloudID(getCloudIDForLocalID(query.value(9).toInt(), statement(KVTextId::TableFileCard)));
    media->setOriginalMediaName(query.value(10).toString());
    media->setFKLesson(query.value(11).toInt());
    media->setInternalMediaState(KVMedia::InternalMediaState(query.value(12).toInt()));
    media->setLatexFormula(query.value(13).toString());
    media->setWebFormula(query.value(14).toBool());
    // Media without a lesson skip the second look-up and keep the lesson cloud id the object
    // already had.
    if (media->getFKLesson() > 0)
        media->setLessonCloudID(getCloudIDForLocalID(media->getFKLesson(), statement(KVTextId::LessonTableName)));
}
