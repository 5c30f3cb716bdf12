/*
 * Stores and loads the user row, the legal confirmations and the legal texts with SQL statements
 * looked up by text id. The public operations test databaseIsValid() first and report failure as
 * false. Values are bound by position, so the order of the binds has to match the placeholders of
 * the statement. bindUserRow() and readUserRow() share the column numbers 0 to 11 and have to
 * change together. Only storeUser() opens a transaction here; the other methods run their
 * statements directly.
 */
#include "KVUserDao.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "KVUser.h"
#include "texts/database.h"

KVUserDao::KVUserDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVUserDao::~KVUserDao() = default;

// The user must not be null. The statement is prepared and bound before the transaction begins, so
// a refused begin leaves nothing to roll back, while a failed exec() is rolled back before
// returning.
bool KVUserDao::storeUser(KVUser* user)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlStoreUser).arg(statement(KVTextId::TableUsers)));
    bindUserRow(query, *user);
    if (!prepareDatabaseTransaction())
        return false;
    if (!query.exec()) {
        printQueryError(query);
        rollbackDatabaseTransaction();
        return false;
    }
    if (!commitDatabaseTransaction())
        return false;
    // The new id is taken over only after the commit, so a user whose store failed keeps id 0 and
    // still counts as new at the next try.
    qlonglong id = 0;
    if (user->getID() == 0 && readLastInsertId(query, id))
        user->setID(int(id));
    return true;
}

// The id stays unbound (NULL) for a new user, so that the database assigns one.
void KVUserDao::bindUserRow(QSqlQuery& query, const KVUser& user) const
{
    if (user.getID() != 0)
        query.bindValue(0, uint(user.getID()));
    QString firstName;
    QString lastName;
    user.getFirstAndLastName(firstName, lastName);
    query.bindValue(1, user.getUuid().toString());
    query.bindValue(2, user.getName());
    query.bindValue(3, user.getPasswordHash());
    query.bindValue(4, user.getUserCloudID());
    query.bindValue(5, user.getLastModifiedMSecondsSince1970());
    // Only removed or not removed is kept: a status other than removed is written as 0 and comes
    // back from readUserRow() as active.
    query.bindValue(6, user.getStatus() == KVConnection::KVObjectStatusRemoved ? 1 : 0);
    query.bindValue(7, user.isModified() ? 1 : 0);
    query.bindValue(8, user.isConfirmed() ? 1 : 0);
    query.bindValue(9, firstName);
    query.bindValue(10, lastName);
    query.bindValue(11, user.getLastSyncTryMSecondsSince1970());
}

bool KVUserDao::loadUser(int id, KVUser& user)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectUserById).arg(statement(KVTextId::TableUsers)));
    query.addBindValue(id);
    if (!executeLogged(query))
        return false;
    // first() is false for an unknown id as well as for an error while fetching; both end in
    // false, before readUserRow() has touched the user.
    if (!query.first()) {
        endedOnError(query);
        return false;
    }
    readUserRow(query, user);
    return true;
}

// The stored time is set after the change flag, because setting the flag stamps the time.
void KVUserDao::readUserRow(const QSqlQuery& query, KVUser& user) const
{
    user.setID(query.value(0).toInt());
    user.setUuid(QUuid(query.value(1).toString()));
    user.setName(query.value(2).toString());
    user.setPasswordMd5(query.value(3).toString());
    user.setUserCloudID(query.value(4).toString());
    user.setStatus(query.value(6).toInt() == 0 ? KVConnection::KVObjectStatusActive
                                               : KVConnection::KVObjectStatusRemoved);
    // Only 1 counts as modified, but any nonzero value counts as confirmed: a 2 would read as
    // false in column 7 and as true in column 8.
    user.setModified(query.value(7).toInt() == 1);
    user.setLastModifiedFromMSecondsSince1970(query.value(5).toLongLong());
    user.setConfirmed(query.value(8).toInt() != 0);
    user.setFirstAndLastName(query.value(9).toString(), query.value(10).toString());
    user.setLastSyncTryMSecondsSince1970(query.value(11).toLongLong());
}

// No user id is bound, here or in updateCloudIDForUser(), because the database holds a single user
// row.
bool KVUserDao::setUserConfirmed(bool confirmed)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSetUserConfirmed));
    query.addBindValue(confirmed ? 1 : 0);
    return executeLogged(query);
}

bool KVUserDao::updateCloudIDForUser(const QString& cloudID)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSetUserCloudId));
    query.addBindValue(cloudID);
    return executeLogged(query);
}

// False means either that no row has this cloud id or that the database could not be asked, so it
// is no proof that the id is unknown.
bool KVUserDao::checkUserCloudIDExistence(const QString& cloudID)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectUserByCloudId));
    query.addBindValue(cloudID);
    return executeLogged(query) && query.first();
}

bool KVUserDao::getConfirmedLegalVersion(int& version)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    if (!query.exec(statement(KVTextId::SqlSelectConfirmedLegalVersion)) || !query.first())
        return false;
    version = query.value(0).toInt();
    return true;
}

// Leaves out the databaseIsValid() check because its caller has already made it.
bool KVUserDao::storedUserUuid(QString& uuid)
{
    QSqlQuery query(database());
    if (!query.exec(statement(KVTextId::SqlSelectUserUuid)) || !query.first())
        return false;
    uuid = query.value(0).toString();
    return true;
}

bool KVUserDao::setUserHasLatestLegalsConfirmed(int legalVersion, QString userUuid, bool confirmed)
{
    if (!databaseIsValid())
        return false;
    // QUuid is null for text it cannot parse. The parameter is a copy, so the UUID put in from the
    // user row does not reach the caller.
    if (QUuid(userUuid).isNull() && !storedUserUuid(userUuid))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlInsertLegalConfirmation));
    // Position 0 is left unbound and goes in as NULL, like the id of a new user in bindUserRow().
    query.bindValue(1, userUuid);
    query.bindValue(2, legalVersion);
    query.bindValue(3, 1);
    query.bindValue(4, confirmed ? 1 : 0);
    return executeLogged(query);
}

bool KVUserDao::insertLatestLegalDocumentation(KVConnection::KVLanguage language,
                                               KVConnection::KVLegalDocumentType type, QString& document)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlInsertLegalDocument));
    // Language and type are stored as their enum numbers and looked up by the same numbers in
    // getLatestLegalDocumentation(), so renumbering either enum would detach the stored texts.
    query.addBindValue(int(language));
    query.addBindValue(int(type));
    query.addBindValue(document);
    return executeLogged(query);
}

bool KVUserDao::getLatestLegalDocumentation(KVConnection::KVLanguage language,
                                            KVConnection::KVLegalDocumentType type, QString& document)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectLegalDocument));
    query.addBindValue(int(language));
    query.addBindValue(int(type));
    if (!executeLogged(query) || !query.first())
        return false;
    document = query.value(0).toString();
    return true;
}

bool KVUserDao::clearLegalDocumentation()
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlDeleteLegalDocuments));
    return executeLogged(query);
}
