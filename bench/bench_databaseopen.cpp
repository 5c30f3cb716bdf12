// Opens an encrypted user database and reads its first value, once through the
// facade as at sign-in and once with the raw SQLCipher C API doing the same
// work: the key derived from registration id and system identifier, the page
// key derived from it over the file's salt as the program derives it and
// given raw to sqlite3_key, the schema count that proves it, the signed-in
// settings and the first read. Prints both and their ratio; then that page key
// derivation alone beside OpenSSL's PBKDF2, the one SQLCipher runs when it is
// handed the passphrase.
#include <cstdio>

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "KVBenchRawDatabase.h"
#include "KVCryptoService.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVLanguageText.h"
#include "KVSqlCipherKey.h"
#include "texts/database.h"

namespace {
constexpr int Repetitions = 20;
const QString RegistrationId = QStringLiteral("registration-4711");
const QString SystemIdentifier = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const char* const FirstRead = "SELECT value FROM options WHERE key = 'current_learnengine';";

QByteArray derivedKey()
{
    return KVCryptoService::instance()->getEncryptionKey(RegistrationId, SystemIdentifier);
}

bool openThroughFacade(const QString& path)
{
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    database->initDatabaseConnectionPrivate(path, QString::fromLatin1(derivedKey()));
    QString value;
    const bool read = database->loadOption(QStringLiteral("current_learnengine"), value);
    database->closeDatabaseConnection();
    return read && value == QLatin1String("0");
}

bool openRaw(const QString& path)
{
    sqlite3* connection = nullptr;
    bool read = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && KVBenchRawDatabase::setKey(connection, path, QString::fromLatin1(derivedKey())) == SQLITE_OK
        && sqlite3_exec(connection, KVLanguageText::sys(KVTextId::SqlTestDatabase).toUtf8().constData(), nullptr,
                        nullptr, nullptr)
               == SQLITE_OK) {
        KVBenchRawDatabase::applySignedInSettings(connection);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, FirstRead, -1, &statement, nullptr) == SQLITE_OK)
            read = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return read;
}

template <typename Work>
double millisecondsPerRun(Work work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Repetitions; ++i) {
        if (!work()) {
            std::fprintf(stderr, "a run failed\n");
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e6 / Repetitions;
}

// The page key over the salt of the file, our derivation beside OpenSSL's.
void printDerivation(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray salt = file.read(KVSqlCipherKey::SaltLength);
    const QByteArray passphrase = derivedKey();
    QByteArray ours;
    QByteArray raw(KVSqlCipherKey::KeyLength, '\0');
    const double oursTime = millisecondsPerRun([&] {
        ours = KVSqlCipherKey::derive(passphrase, salt, KVSqlCipherKey::Rounds, KVSqlCipherKey::KeyLength);
        return true;
    });
    const double rawTime = millisecondsPerRun([&] {
        return PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), passphrase.size(),
                                      reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(),
                                      KVSqlCipherKey::Rounds, raw.size(), reinterpret_cast<unsigned char*>(raw.data()))
               == 1;
    });
    std::printf("page key derivation   ours   %8.2f ms   OpenSSL PBKDF2 %8.2f ms   ratio %.3f%s\n", oursTime, rawTime,
                oursTime / rawTime, ours == raw ? "" : "   (the keys differ)");
}
}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QCoreApplication application(argc, argv);
    // As a signed-in user's database runs.
    KVDatabaseFactory::getInstance()->getDatabase()->setOptimizationsEnabled(true);

    const QString path = home.filePath(QStringLiteral("user.bdb"));
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    database->initDatabaseConnectionPrivate(path, QString::fromLatin1(derivedKey()));
    database->createTables();
    database->updateDatabase();
    database->closeDatabaseConnection();

    const double ours = millisecondsPerRun([&] { return openThroughFacade(path); });
    const double raw = millisecondsPerRun([&] { return openRaw(path); });
    std::printf("open and first read   facade %8.2f ms   raw %8.2f ms   ratio %.3f\n", ours, raw,
                ours / raw);
    printDerivation(path);
    return ours < 0 || raw < 0 ? 1 : 0;
}
