#pragma once

#include <QByteArray>
#include <QString>

// The key SQLCipher opens a user's database with. Given a passphrase, SQLCipher
// derives the page key itself (PBKDF2-HMAC-SHA1, 64,000 rounds, over the first
// 16 bytes of the file), and through OpenSSL 3's generic digest calls that
// takes three times what the hashing needs: some 45 ms of every sign-in, every
// new account and every re-key. This derives the very same key from the hash
// alone and gives SQLCipher the raw key with its salt, so that SQLCipher
// derives nothing; the files stay byte for byte what the passphrase gives.
class KVSqlCipherKey
{
public:
    static constexpr int SaltLength = 16;
    static constexpr int KeyLength = 32;
    static constexpr int Rounds = 64000;

    enum SaltSource { SaltOfFileOrNew, SaltOfFileOnly };

    // SQLCipher's raw form x'<key><salt>' of the passphrase for that database
    // file. A file without a salt (new or empty) gets a new random one, as
    // SQLCipher would give it, unless only the file's own salt will do. Empty
    // when SQLCipher is to take the key as it is: without a salt, and for a
    // key already in the raw form.
    static QByteArray rawKeyFor(const QByteArray& passphrase, const QString& databaseFile, SaltSource source);
    // PBKDF2-HMAC-SHA1 of the passphrase over the salt.
    static QByteArray derive(const QByteArray& passphrase, const QByteArray& salt, int rounds, int length);

private:
    static QByteArray saltOf(const QString& databaseFile);
    static QByteArray newSalt();
};
