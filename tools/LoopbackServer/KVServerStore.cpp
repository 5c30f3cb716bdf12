/*
 * Keeps accounts, cloud objects, sessions and settings in one SQLite database, reached by a named
 * connection that each call looks up again. open() has to succeed before any other call that
 * touches the database; it closes the folder to others, creates the tables and converts old
 * passwords. Nearly all statements run through exec(), which reports success, or select(), which
 * hands back the query; both leave a failure's text in m_errorText. An object starts as a reserved
 * id or as a filled row, and its removal is recorded only inside its body.
 */
#include "KVServerStore.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "KVSqlCipherDriver.h"

namespace {
// Run at each start, so every statement must bear repeating; a column added here does not reach a
// table that exists already. AUTOINCREMENT never gives an id twice, even after its row is gone.
// The index on natural_key is not unique: storeByKey() looks for the key itself before it inserts.
const char* const Schema[] = {
    "CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT UNIQUE NOT NULL, "
    "password TEXT NOT NULL, registration_id TEXT NOT NULL, locked INTEGER NOT NULL DEFAULT 0, "
    "deactivated INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS objects (cloud_id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
    "type TEXT NOT NULL, body BLOB, received_at INTEGER NOT NULL DEFAULT 0, reserved INTEGER NOT NULL, "
    "natural_key TEXT)",
    "CREATE INDEX IF NOT EXISTS objects_by_user_type ON objects (user_id, type, received_at)",
    "CREATE INDEX IF NOT EXISTS objects_by_natural_key ON objects (user_id, type, natural_key)",
    "CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL, expires_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT)",
};
}

// Qt holds connections by name for the whole process, so a second store opened beside this one
// would take over its connection.
KVServerStore::KVServerStore(const QString& folder)
    : m_folder(folder)
    , m_connectionName(QStringLiteral("loopback-server-store"))
{
}

KVServerStore::~KVServerStore()
{
    // The false keeps Qt from opening the connection just to close it. The handle is a temporary
    // that ends with this statement; one kept in a variable would still be in use when
    // removeDatabase() runs.
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool KVServerStore::open()
{
    // The folder is closed to others before the database opens, so files that SQLite creates in it
    // are out of their reach from the start.
    if (!QDir().mkpath(m_folder + QStringLiteral("/media")) || !keepToOwner()) {
        m_errorText = QStringLiteral("cannot create the data folder %1 for its owner alone").arg(m_folder);
        return false;
    }
    KVSqlCipherDriver::registerDriver();
    QSqlDatabase database = QSqlDatabase::addDatabase(KVSqlCipherDriver::driverName(), m_connectionName);
    database.setDatabaseName(m_folder + QStringLiteral("/server.sqlite"));
    if (!database.open()) {
        m_errorText = database.lastError().text();
        return false;
    }
    // A stand-in server: a stop of the process keeps every write, a power cut need not.
    QSqlQuery(QStringLiteral("PRAGMA journal_mode=WAL"), database);
    QSqlQuery(QStringLiteral("PRAGMA synchronous=NORMAL"), database);
    for (const char* statement : Schema) {
        if (!exec(QString::fromLatin1(statement)))
            return false;
    }
    // Needs the accounts table, so it comes after the schema.
    return hashPlainPasswords();
}

// A folder from before, or made under a lax umask, is closed to other accounts;
// new files inherit the server's own umask.
bool KVServerStore::keepToOwner()
{
    // A folder needs the execute right to be entered, its files do not.
    const QFile::Permissions folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner;
    bool kept = QFile::setPermissions(m_folder, folder) && QFile::setPermissions(m_folder + QStringLiteral("/media"), folder);
    // Files inside media are not listed here: the folder's own rights bar the way to them. Each
    // call stands before "&& kept", so one failure does not keep the remaining files from being
    // closed.
    for (const QFileInfo& entry : QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden))
        kept = QFile::setPermissions(entry.filePath(), file) && kept;
    return kept;
}

// An older store kept the passwords as typed: they become digests at its
// first start, and no copy of them stays in the files, neither in the pages
// the digests replace nor in the journal.
bool KVServerStore::hashPlainPasswords()
{
    QSqlQuery query = select(QStringLiteral("SELECT id, password FROM accounts"), {});
    QList<QPair<qint64, QString>> plain;
    while (query.next()) {
        if (!KVServerPasswords::isHashed(query.value(1).toString()))
            plain.append({query.value(0).toLongLong(), query.value(1).toString()});
    }
    // The rows are collected first and the query is ended, because VACUUM fails while another
    // statement is still reading.
    query.finish();
    // Later starts end here, without the cost of a VACUUM.
    if (plain.isEmpty())
        return true;
    // Makes SQLite overwrite replaced content with zeros instead of only marking it free; it must
    // be on before the first update.
    if (!exec(QStringLiteral("PRAGMA secure_delete = ON")))
        return false;
    for (const auto& account : plain) {
        if (!setPassword(account.first, account.second))
            return false;
    }
    // VACUUM rebuilds the file without its free pages, then the checkpoint moves the journal into
    // the database and cuts it to zero length. In the other order VACUUM would fill the journal
    // again. VACUUM cannot run inside a transaction, so none may be open here.
    return exec(QStringLiteral("VACUUM")) && exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))
           && exec(QStringLiteral("PRAGMA secure_delete = OFF"));
}

void KVServerStore::beginTransaction()
{
    // What exec() and select() do until the commit belongs to this transaction, as they use the
    // same connection. SQLite does not nest transactions: commit before beginning another.
    QSqlDatabase::database(m_connectionName).transaction();
}

void KVServerStore::commitTransaction()
{
    QSqlDatabase::database(m_connectionName).commit();
}

QString KVServerStore::folder() const
{
    return m_folder;
}

QString KVServerStore::errorText() const
{
    return m_errorText;
}

// Values fill the question marks in order. A success does not clear an earlier error text, so
// errorText() means something only after a failure.
bool KVServerStore::exec(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    m_errorText = query.lastError().text();
    return false;
}

// Also runs the INSERTs whose new id is wanted, as lastInsertId() needs the query. A failed query
// yields no rows, so callers that ask next() take it for "not found".
QSqlQuery KVServerStore::select(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        m_errorText = query.lastError().text();
    return query;
}

qint64 KVServerStore::createAccount(const QString& email, const QString& password, const QString& registrationId)
{
    // The email column is UNIQUE: a second account with the same email fails here and gives 0.
    if (!exec(QStringLiteral("INSERT INTO accounts (email, password, registration_id) VALUES (?, ?, ?)"),
              {email, m_passwords.hashed(password), registrationId}))
        return 0;
    return accountByEmail(email).id;
}

KVServerStore::Account KVServerStore::accountByEmail(const QString& email)
{
    return accountWhere(QStringLiteral("email = ?"), email);
}

KVServerStore::Account KVServerStore::accountById(qint64 id)
{
    return accountWhere(QStringLiteral("id = ?"), id);
}

// The condition becomes part of the statement as it is, so it must be fixed text from this class;
// only the value is bound. Without a match the account keeps id 0 and isValid() is false.
KVServerStore::Account KVServerStore::accountWhere(const QString& condition, const QVariant& value)
{
    QSqlQuery query = select(
        QStringLiteral("SELECT id, email, password, registration_id, locked, deactivated FROM accounts WHERE ")
            + condition,
        {value});
    Account account;
    if (!query.next())
        return account;
    account.id = query.value(0).toLongLong();
    account.email = query.value(1).toString();
    account.passwordHash = query.value(2).toString();
    account.registrationId = query.value(3).toString();
    account.locked = query.value(4).toBool();
    account.deactivated = query.value(5).toBool();
    return account;
}

bool KVServerStore::setAccountState(const QString& email, bool locked, bool deactivated)
{
    // An UPDATE that matches no row still succeeds, so the account is looked up first to report an
    // unknown email.
    return accountByEmail(email).isValid()
           && exec(QStringLiteral("UPDATE accounts SET locked = ?, deactivated = ? WHERE email = ?"),
                   {locked ? 1 : 0, deactivated ? 1 : 0, email});
}

bool KVServerStore::setPassword(qint64 userId, const QString& password)
{
    return exec(QStringLiteral("UPDATE accounts SET password = ? WHERE id = ?"), {m_passwords.hashed(password), userId});
}

bool KVServerStore::passwordMatches(const Account& account, const QString& password)
{
    // Compares with the digest in the given copy: after setPassword() the account has to be read
    // again.
    return account.isValid() && m_passwords.matches(password, account.passwordHash);
}

// Each id is a row without a body, marked reserved until update() fills it. If 41 was the last id
// given to anyone, a count of 3 gives 42, 43 and 44.
QList<qint64> KVServerStore::reserve(qint64 userId, const QString& type, int count)
{
    QList<qint64> ids;
    for (int i = 0; i < count; ++i) {
        QSqlQuery query = select(QStringLiteral("INSERT INTO objects (user_id, type, reserved) VALUES (?, ?, 1)"),
                                 {userId, type});
        ids.append(query.lastInsertId().toLongLong());
    }
    return ids;
}

bool KVServerStore::update(qint64 userId, const QString& type, qint64 cloudId, const QByteArray& body,
                           qint64 receivedAt)
{
    // The UPDATE names the row by cloud id alone, so owns() is what keeps one user from writing
    // another's object. Clearing reserved turns a reservation into a filled object; on later
    // updates it changes nothing.
    return owns(userId, type, cloudId)
           && exec(QStringLiteral("UPDATE objects SET body = ?, received_at = ?, reserved = 0 WHERE cloud_id = ?"),
                {body, receivedAt, cloudId});
}

bool KVServerStore::owns(qint64 userId, const QString& type, qint64 cloudId)
{
    return select(QStringLiteral("SELECT 1 FROM objects WHERE cloud_id = ? AND user_id = ? AND type = ?"),
                  {cloudId, userId, type})
        .next();
}

// If a key's first body was stored under id 12, a second body for the same user, type and key
// replaces it and returns 12 again. When that update fails the result is 0.
qint64 KVServerStore::storeByKey(qint64 userId, const QString& type, const QString& key, const QByteArray& body,
                                qint64 receivedAt)
{
    QSqlQuery existing = select(
        QStringLiteral("SELECT cloud_id FROM objects WHERE user_id = ? AND type = ? AND natural_key = ?"),
        {userId, type, key});
    if (existing.next()) {
        const qint64 cloudId = existing.value(0).toLongLong();
        return update(userId, type, cloudId, body, receivedAt) ? cloudId : 0;
    }
    QSqlQuery query = select(QStringLiteral("INSERT INTO objects (user_id, type, body, received_at, reserved, "
                                            "natural_key) VALUES (?, ?, ?, ?, 0, ?)"),
                             {userId, type, body, receivedAt, key});
    return query.lastInsertId().toLongLong();
}

QByteArray KVServerStore::objectBody(qint64 userId, const QString& type, qint64 cloudId)
{
    QSqlQuery query = select(QStringLiteral("SELECT body FROM objects WHERE cloud_id = ? AND user_id = ? AND type = ?"),
                             {cloudId, userId, type});
    // A reservation has no body yet and reads as empty too, just like an id that is not the
    // user's.
    return query.next() ? query.value(0).toByteArray() : QByteArray();
}

qint64 KVServerStore::insert(qint64 userId, const QString& type, const QByteArray& body, qint64 receivedAt)
{
    QSqlQuery query = select(
        QStringLiteral("INSERT INTO objects (user_id, type, body, received_at, reserved) VALUES (?, ?, ?, ?, 0)"),
        {userId, type, body, receivedAt});
    return query.lastInsertId().toLongLong();
}

qint64 KVServerStore::countObjectsInUse(qint64 userId, const QString& type)
{
    // The bodies are read because no column tells a removed object from one in use.
    QSqlQuery query = select(QStringLiteral("SELECT body FROM objects WHERE user_id = ? AND type = ? AND reserved = 0"),
                             {userId, type});
    qint64 count = 0;
    while (query.next()) {
        if (!marksRemoved(query.value(0).toByteArray()))
            ++count;
    }
    return count;
}

QList<qint64> KVServerStore::objectIdsInUse(qint64 userId, const QString& type)
{
    QSqlQuery query =
        select(QStringLiteral("SELECT cloud_id, body FROM objects WHERE user_id = ? AND type = ?"), {userId, type});
    QList<qint64> ids;
    while (query.next()) {
        // A reservation's missing body does not parse as a removal, so its id is kept. With one
        // filled, one reserved and one removed object this gives two ids, where
        // countObjectsInUse() gives 1.
        if (!marksRemoved(query.value(1).toByteArray()))
            ids.append(query.value(0).toLongLong());
    }
    return ids;
}

// A removed object stays stored, wrapped as every other, with the status REMOVED.
bool KVServerStore::marksRemoved(const QByteArray& body)
{
    const QJsonObject wrapper = QJsonDocument::fromJson(body).object();
    // {"lesson": {"status": "REMOVED"}} counts as removed, whatever the outer name. The size check
    // comes first because begin() of an empty object must not be read; a body that is no JSON
    // object is empty here and so not removed.
    return wrapper.size() == 1
           && wrapper.begin().value().toObject().value(QStringLiteral("status")).toString() == QLatin1String("REMOVED");
}

QList<KVServerStore::StoredObject> KVServerStore::objectsSince(qint64 userId, const QString& type, qint64 since)
{
    // Removed objects are included, as they are filled rows like the others. Objects received at
    // the same time are ordered by cloud id, which keeps the order stable between calls.
    QSqlQuery query = select(QStringLiteral("SELECT cloud_id, body, natural_key FROM objects WHERE user_id = ? AND "
                                            "type = ? AND reserved = 0 AND received_at >= ? ORDER BY received_at, "
                                            "cloud_id"),
                             {userId, type, since});
    QList<StoredObject> objects;
    while (query.next())
        objects.append({query.value(0).toLongLong(), query.value(1).toByteArray(), query.value(2).toString()});
    return objects;
}

QString KVServerStore::createSession(qint64 userId, qint64 expiresAt)
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // An empty token tells the caller that no session was stored.
    return exec(QStringLiteral("INSERT INTO sessions (token, user_id, expires_at) VALUES (?, ?, ?)"),
                {token, userId, expiresAt})
               ? token
               : QString();
}

qint64 KVServerStore::sessionUser(const QString& token, qint64 now)
{
    QSqlQuery query =
        select(QStringLiteral("SELECT user_id FROM sessions WHERE token = ? AND expires_at > ?"), {token, now});
    return query.next() ? query.value(0).toLongLong() : 0;
}

void KVServerStore::endSession(const QString& token)
{
    exec(QStringLiteral("DELETE FROM sessions WHERE token = ?"), {token});
}

QString KVServerStore::setting(const QString& key, const QString& defaultValue)
{
    QSqlQuery query = select(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    // The default also stands in when the query fails; a stored empty value is returned as it is.
    return query.next() ? query.value(0).toString() : defaultValue;
}

void KVServerStore::setSetting(const QString& key, const QString& value)
{
    // REPLACE relies on key being the primary key: the old row gives way to the new one.
    exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
}

// Written beside and renamed over the old data, so a failed write keeps
// them; as with the database, a power cut may lose the newest data.
bool KVServerStore::writeMediaData(qint64 id, const QByteArray& data)
{
    const QString path = mediaDataPath(id);
    QFile part(path + QStringLiteral(".part"));
    // flush() hands Qt's buffer to the system, so that a full disk shows here and not after the
    // rename.
    const bool written = part.open(QIODevice::WriteOnly) && part.write(data) == data.size() && part.flush();
    part.close();
    // std::rename() replaces an existing file in one step, where QFile::rename() would refuse.
    // Both names lie in the same folder, as a rename cannot cross file systems.
    if (written && std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    part.remove();
    return false;
}

qint64 KVServerStore::mediaDataSize(qint64 userId)
{
    qint64 size = 0;
    // An id whose data was never written has no file and adds 0; a leftover .part file is not
    // counted.
    for (const qint64 id : objectIdsInUse(userId, QStringLiteral("Media")))
        size += QFileInfo(mediaDataPath(id)).size();
    return size;
}

QString KVServerStore::mediaDataPath(qint64 id) const
{
    return m_folder + QStringLiteral("/media/") + QString::number(id);
}
