// Opens an encrypted user database and reads its first value, once through the
// facade as at sign-in and once with the raw SQLCipher C API doing the same
// work: the key derived from registration id and system identifier, given to
// sqlite3_key, the schema count that proves it, the signed-in settings and the
// first read. Prints both and their ratio.
#include <cstdio>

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

bool openRaw(const QByteArray& path)
{
    sqlite3* connection = nullptr;
    bool read = false;
    const QByteArray key = derivedKey();
    if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_key(connection, key.constData(), key.size()) == SQLITE_OK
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
double millisecondsPerOpen(Work work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Repetitions; ++i) {
        if (!work()) {
            std::fprintf(stderr, "an open failed\n");
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e6 / Repetitions;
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

    const double ours = millisecondsPerOpen([&] { return openThroughFacade(path); });
    const double raw = millisecondsPerOpen([&] { return openRaw(QFile::encodeName(path)); });
    std::printf("open and first read   facade %8.2f ms   raw %8.2f ms   ratio %.3f\n", ours, raw,
                ours / raw);
    return ours < 0 || raw < 0 ? 1 : 0;
}
