#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QString>

#include "KVServerPasswords.h"

// The server's persistent state in its data folder, for its owner alone: one
// SQLite file opened through the program's own driver without a key (so the
// sqlite3 tool can read it), and beside it the media data as files named by
// their ids. Passwords are kept as salted digests. Every value is bound.
class KVServerStore
{
public:
    struct Account
    {
        qint64 id = 0;
        QString email;
        QString passwordHash;
        QString registrationId;
        bool locked = false;
        bool deactivated = false;
        bool isValid() const { return id > 0; }
    };

    struct StoredObject
    {
        qint64 cloudId = 0;
        QByteArray body;
        // Empty for objects known by their cloud id alone.
        QString naturalKey;
    };

    explicit KVServerStore(const QString& folder);
    ~KVServerStore();

    bool open();
    QString errorText() const;
    // A request's writes commit together: one commit in place of one per statement.
    void beginTransaction();
    void commitTransaction();
    QString folder() const;

    qint64 createAccount(const QString& email, const QString& password, const QString& registrationId);
    Account accountByEmail(const QString& email);
    Account accountById(qint64 id);
    bool setAccountState(const QString& email, bool locked, bool deactivated);
    bool setPassword(qint64 userId, const QString& password);
    bool passwordMatches(const Account& account, const QString& password);

    // One id sequence for every object type.
    QList<qint64> reserve(qint64 userId, const QString& type, int count);
    // False when the id is not one of this user's objects of that type.
    bool update(qint64 userId, const QString& type, qint64 cloudId, const QByteArray& body, qint64 receivedAt);
    bool owns(qint64 userId, const QString& type, qint64 cloudId);
    // Replaces the user's object of the type with the same natural key, or
    // adds one; its cloud id.
    qint64 storeByKey(qint64 userId, const QString& type, const QString& key, const QByteArray& body,
                      qint64 receivedAt);
    // The stored body of one of this user's objects; empty when none.
    QByteArray objectBody(qint64 userId, const QString& type, qint64 cloudId);
    qint64 insert(qint64 userId, const QString& type, const QByteArray& body, qint64 receivedAt);
    // The user's filled objects of the type whose last stored state is not removed.
    qint64 countObjectsInUse(qint64 userId, const QString& type);
    // The same with the reservations that have no body yet.
    QList<qint64> objectIdsInUse(qint64 userId, const QString& type);
    // Filled objects received at or after the time, oldest first.
    QList<StoredObject> objectsSince(qint64 userId, const QString& type, qint64 since);

    QString createSession(qint64 userId, qint64 expiresAt);
    qint64 sessionUser(const QString& token, qint64 now);
    void endSession(const QString& token);

    QString setting(const QString& key, const QString& defaultValue);
    void setSetting(const QString& key, const QString& value);

    bool writeMediaData(qint64 id, const QByteArray& data);
    QString mediaDataPath(qint64 id) const;
    // The bytes of the user's media data in use.
    qint64 mediaDataSize(qint64 userId);

private:
    static bool marksRemoved(const QByteArray& body);
    bool exec(const QString& statement, const QVariantList& values = {});
    QSqlQuery select(const QString& statement, const QVariantList& values);
    Account accountWhere(const QString& condition, const QVariant& value);
    bool hashPlainPasswords();
    bool keepToOwner();

    QString m_folder;
    QString m_connectionName;
    QString m_errorText;
    KVServerPasswords m_passwords;
};
