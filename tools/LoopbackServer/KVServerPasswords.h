#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The accounts' passwords as the store keeps them: salted PBKDF2-HMAC-SHA256
// digests, "pbkdf2-sha256$<iterations>$<salt>$<digest>" in Base64, compared in
// constant time. A password once found right is remembered for the process
// keyed with a secret of its own, so that a request costs no key derivation.
class KVServerPasswords
{
public:
    KVServerPasswords();

    QString hashed(const QString& password) const;
    bool matches(const QString& password, const QString& stored);
    // False for a password still stored as typed, from an older store.
    static bool isHashed(const QString& stored);
    static bool equalInConstantTime(const QByteArray& left, const QByteArray& right);

private:
    static QByteArray derived(const QString& password, const QByteArray& salt, int iterations);
    QByteArray remembered(const QString& password) const;

    QByteArray m_processKey;
    // Stored form -> the remembered form of the password it was found right with.
    QHash<QString, QByteArray> m_rightPasswords;
};
