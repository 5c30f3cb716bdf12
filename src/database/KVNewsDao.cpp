/*
 * Replaces the stored news with a new list and reads back a few items of one language. Writing
 * deletes first and then inserts row by row with one prepared statement. Reading walks the rows in
 * the order the statement gives and skips those dated in the future.
 */
#include "KVNewsDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "KVNews.h"
#include "texts/database.h"

const int KVNewsDao::MaximumLoadedItems = 5;

KVNewsDao::KVNewsDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVNewsDao::~KVNewsDao() = default;

bool KVNewsDao::updateAllNewsItems(QList<KVNews>& newsItems)
{
    if (!databaseIsValid())
        return false;
    const QString table = statement(KVTextId::TableNews);
    QSqlQuery deletion(database());
    deletion.prepare(statement(KVTextId::SqlDeleteNews).arg(table));
    if (!executeLogged(deletion))
        return false;
    QSqlQuery insert(database());
    insert.prepare(statement(KVTextId::SqlInsertNews).arg(table));
    for (const KVNews& item : newsItems) {
        insert.bindValue(1, item.getCloudID());
        insert.bindValue(2, item.getNewsBody());
        insert.bindValue(3, item.getCreationDate());
        insert.bindValue(4, item.getLanguage());
        insert.bindValue(5, item.getNewsTitle());
        if (!insert.exec())
            return false;
    }
    return true;
}

bool KVNewsDao::loadAllNewsItems(QList<KVNews>& newsItems, const QString& languageShort)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectNewsOfLanguage).arg(statement(KVTextId::TableNews)));
    query.addBindValue(languageShort);
    // The first row is fetched here to tell an empty result from a filled one, so the loop below
    // tests at its end and does not lose that row.
    if (!query.exec() || !query.next())
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    int taken = 0;
    do {
        const QDateTime creation = query.value(3).toDateTime();
        // In a do loop, continue jumps to the condition: the next row is fetched and the skipped
        // one does not count. With four items taken, a future item leaves the count at four and
        // one more can follow.
        if (!hasComeAlready(creation, now))
            continue;
        KVNews item;
        item.setCloudID(query.value(1).toLongLong());
        item.setNewsBody(query.value(2).toString());
        item.setCreationDate(creation);
        item.setLanguageShort(query.value(4).toString());
        item.setNewsTitle(query.value(5).toString());
        newsItems.append(item);
        ++taken;
    } while (taken < MaximumLoadedItems && query.next());
    // Also true when each row lay in the future and nothing was appended.
    return true;
}

// Compared on the local clock, whatever zone the item was stored in.
bool KVNewsDao::hasComeAlready(const QDateTime& creation, const QDateTime& now)
{
    // With now at 10:15, an item of today 10:30 has not come yet, while one of yesterday 23:00
    // has, because the earlier date decides before the times are compared.
    const QDateTime local = creation.toLocalTime();
    return local.date() < now.date() || (local.date() == now.date() && local.time() <= now.time());
}
