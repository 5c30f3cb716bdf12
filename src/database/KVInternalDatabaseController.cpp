#include "KVInternalDatabaseController.h"

#include <exception>
#include <stdexcept>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "BDBSchema.h"
#include "KVCryptoService.h"
#include "KVDatabaseUpgradeNotice.h"
#include "KVException.h"
#include "KVExplanationUpgradeNotice.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVOptionController.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRekeyRoom.h"
#include "KVSettingsService.h"
#include "KVSqlCipherDriver.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTransactionScope.h"
#include "KVUserSettingsService.h"
#include "texts/dao-safety.h"
#include "texts/database-registry.h"
#include "texts/database.h"

KVDatabaseUpgradeNotice* KVInternalDatabaseController::m_pUpgradeNotice = nullptr;

namespace {

QString text(qint64 textId)
{
    return KVLanguageText::sys(textId);
}

KVSystemRegistryDAO* publicRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}

}

KVInternalDatabaseController::KVInternalDatabaseController(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVInternalDatabaseController::~KVInternalDatabaseController() = default;

void KVInternalDatabaseController::setOptimizationsEnabled(bool enabled)
{
    m_optimizationsEnabled = enabled;
}

bool KVInternalDatabaseController::optimizationsEnabled() const
{
    return m_optimizationsEnabled;
}

bool KVInternalDatabaseController::isDerivedKey(const QString& key)
{
    static const QRegularExpression derivedForm(QStringLiteral("^[0-9A-Fa-f]{40}$"));
    return derivedForm.match(key).hasMatch();
}

void KVInternalDatabaseController::setUpgradeNotice(KVDatabaseUpgradeNotice* notice)
{
    m_pUpgradeNotice = notice;
}

void KVInternalDatabaseController::initDatabaseConnection(const QString& userName)
{
    QString path;
    try {
        path = KVSettingsService::getUserPath(userName);
    } catch (const KVException&) {
        KVLogger::instance()->logError(text(KVTextId::LogUserPathMissing) + userName);
        throw;
    }
    KVCryptoService* crypto = KVCryptoService::instance();
    const QString key = QString::fromLatin1(crypto->getEncryptionKey(userName));
    // A re-key that was killed before its id was settled left the database
    // under the key of the pending id.
    const QString pendingKey = QString::fromLatin1(
        crypto->getEncryptionKey(KVUserSettingsService::getPendingRegId(userName),
                                 KVSystemInformation::instance()->getUniqueSystemIdentifierAsString()));
    bool openedWithPendingKey = false;
    try {
        openedWithPendingKey = openDatabase(path, key, pendingKey);
    } catch (const KVException&) {
        KVLogger::instance()->logError(text(KVTextId::LogDatabaseNotOpened));
        throw;
    }
    if (pendingKey.isEmpty())
        return;
    if (openedWithPendingKey)
        KVLogger::instance()->logInformation(text(KVTextId::LogDatabaseOpenedWithPendingKey));
    KVUserSettingsService::settlePendingRegId(userName, openedWithPendingKey);
}

void KVInternalDatabaseController::initDatabaseConnectionPrivate(const QString& filePath,
                                                                 const QString& databaseEncryptionKey)
{
    openDatabase(filePath, databaseEncryptionKey, QString());
}

// The fallback key is tried only after the key itself: a re-key killed half
// way leaves a journal that only the old key reads back.
bool KVInternalDatabaseController::openDatabase(const QString& filePath, const QString& key,
                                                const QString& fallbackKey)
{
    closeDatabaseConnection();
    refuseTruncatedFile(filePath);
    if (!isDerivedKey(key)) {
        // An empty key would make SQLCipher write a plain, unencrypted file.
        KVLogger::instance()->logError(text(KVTextId::LogKeyRefused));
        refuse(filePath);
    }
    openConnection(filePath, key);
    KVLogger::instance()->logNotice(text(KVTextId::LogTryOpenDatabase));
    bool openedWithFallback = false;
    if (runStatement(KVTextId::SqlTestDatabase)) {
        KVLogger::instance()->logInformation(text(KVTextId::LogDatabaseOpened));
        recordSuccessfulOpen();
    } else if (isDerivedKey(fallbackKey) && reopenWith(fallbackKey)) {
        openedWithFallback = true;
        recordSuccessfulOpen();
    } else if (driver()->failedForWantOfRoom() || !migrateFormat(filePath, key)) {
        // A file that does not read for want of room is of no older format.
        closeDatabaseConnection();
        refuse(filePath);
    }
    runSetUpStatements();
    return openedWithFallback;
}

bool KVInternalDatabaseController::reopenWith(const QString& key)
{
    QSqlDatabase connection = QSqlDatabase::database(connectionName(), false);
    connection.close();
    return connection.open() && driver()->setKey(key.toLatin1()) && runStatement(KVTextId::SqlTestDatabase);
}

void KVInternalDatabaseController::openConnection(const QString& filePath, const QString& key)
{
    KVSqlCipherDriver::registerDriver();
    QSqlDatabase connection = QSqlDatabase::addDatabase(KVSqlCipherDriver::driverName(), connectionName());
    connection.setDatabaseName(filePath);
    if (!connection.open() || !connection.isValid() || !driver()->setKey(key.toLatin1()))
        refuse(filePath);
}

// A file that does not open with its key may be of an older format of the
// encrypted database; it is migrated once. A failed migration leaves the
// connection closed, so that nothing runs on a database that cannot be read.
bool KVInternalDatabaseController::migrateFormat(const QString& filePath, const QString& key)
{
    KVLogger* logger = KVLogger::instance();
    const QString pomel = publicRegistry()->readFromSystemRegistry(text(KVTextId::RegistryKeyDatabaseOpened),
                                                                   QVariant()).toString();
    logger->logInformation(text(KVTextId::LogPomelValue).arg(pomel));
    KVExplanationUpgradeNotice explanation;
    KVDatabaseUpgradeNotice* notice = nullptr;
    if (pomel.toInt() < 1) {
        logger->logInformation(text(KVTextId::LogShowUpgradeMessage));
        notice = m_pUpgradeNotice ? m_pUpgradeNotice : &explanation;
        notice->show();
    }
    logger->logInformation(text(KVTextId::LogTryMigration));
    QSqlDatabase connection = QSqlDatabase::database(connectionName(), false);
    connection.close();
    bool migrated = false;
    if (connection.open() && driver()->setPassphrase(key.toLatin1())) {
        runStatement(KVTextId::SqlMigrateFormat);
        migrated = runStatement(KVTextId::SqlTestDatabase);
    }
    if (migrated) {
        logger->logInformation(text(KVTextId::LogMigrationSucceeded));
        recordSuccessfulOpen();
    } else {
        logger->logInformation(text(KVTextId::LogMigrationFailed));
        logger->logInformation(text(KVTextId::LogTryFallback));
        logger->logError(text(KVTextId::LogMigrationFailed) + QLatin1Char(' ') + filePath);
    }
    if (notice)
        notice->close();
    return migrated;
}

void KVInternalDatabaseController::recordSuccessfulOpen()
{
    KVSystemRegistryDAO* registry = publicRegistry();
    const QString key = text(KVTextId::RegistryKeyDatabaseOpened);
    registry->writeToSystemRegistry(key, 1);
    KVLogger::instance()->logInformation(
        text(KVTextId::LogPomelValue).arg(registry->readFromSystemRegistry(key, QVariant()).toString()));
}

// An existing file too short for one page holds no database: opening it would
// write a new schema over it. A missing file is a new database.
void KVInternalDatabaseController::refuseTruncatedFile(const QString& filePath)
{
    const QFileInfo file(filePath);
    if (!file.exists() || file.size() >= MinimumDatabaseFileSize)
        return;
    KVLogger::instance()->logError(text(KVTextId::LogDatabaseFileTruncated).arg(filePath));
    refuse(filePath);
}

void KVInternalDatabaseController::refuse(const QString& filePath)
{
    throw KVException(KVLanguageText::ui(KVTextId::DatabaseFileNotOpened).arg(filePath),
                      KVException::DatabaseConnectionFailed);
}

void KVInternalDatabaseController::runSetUpStatements()
{
    // Only a file without pages takes the mode, before the journal mode writes
    // its first page; an older file would write its first page at each open.
    if (holdsNoPage())
        runStatement(KVTextId::SqlSetUpIncrementalVacuum);
    driver()->useWriteAheadLog();
    runStatement(KVTextId::SqlSetUpJournalSizeLimit);
    runStatement(KVTextId::SqlSetUpDurableWrites);
    runStatement(KVTextId::SqlSetUpSecureDelete);
    if (m_optimizationsEnabled) {
        runStatement(KVTextId::SqlOptimizeCache);
        runStatement(KVTextId::SqlOptimizeTempStore);
    }
}

bool KVInternalDatabaseController::holdsNoPage() const
{
    QSqlQuery query(QSqlDatabase::database(connectionName(), false));
    return query.exec(text(KVTextId::SqlReadPageCount)) && query.next() && query.value(0).toLongLong() == 0;
}

bool KVInternalDatabaseController::runStatement(qint64 textId)
{
    QSqlQuery query(QSqlDatabase::database(connectionName(), false));
    return query.exec(text(textId));
}

KVSqlCipherDriver* KVInternalDatabaseController::driver() const
{
    return qobject_cast<KVSqlCipherDriver*>(QSqlDatabase::database(connectionName(), false).driver());
}

bool KVInternalDatabaseController::closeDatabaseConnection()
{
    if (!QSqlDatabase::contains(connectionName()))
        return false;
    bool wasOpen = false;
    {
        QSqlDatabase connection = QSqlDatabase::database(connectionName(), false);
        wasOpen = connection.isValid() && connection.isOpen();
        connection.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
    return wasOpen;
}

bool KVInternalDatabaseController::createTables()
{
    KVLogger* logger = KVLogger::instance();
    try {
        if (createLatestSchema())
            return true;
        // The transaction's own failure is logged already.
        logger->logError(text(KVTextId::LogCreateTablesUnknown));
        return false;
    } catch (const KVException& exception) {
        logger->logError(text(KVTextId::LogCreateTablesException).arg(QString::fromStdString(exception.what())));
    } catch (const std::runtime_error& error) {
        logger->logError(text(KVTextId::LogCreateTablesRuntimeError).arg(QString::fromStdString(error.what())));
    } catch (...) {
        logger->logError(text(KVTextId::LogCreateTablesUnknown));
    }
    return false;
}

// A new database reaches the latest version in one transaction: its pages are
// written once, and a failed script leaves nothing of it.
bool KVInternalDatabaseController::createLatestSchema()
{
    KVTransactionScope creation(database());
    if (!creation.isOpen())
        return false;
    BDBSchema schema(connectionName());
    schema.createSchema();
    KVOptionController::initiallyStoreDefaultOptions();
    schema.updateSchemaToLatestVersion();
    return creation.commit();
}

void KVInternalDatabaseController::updateDatabase()
{
    BDBSchema schema(connectionName());
    try {
        schema.isLocalDBVersionGreaterThanAllowed();
        schema.updateSchemaToLatestVersion();
    } catch (const KVException&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw KVException(QString::fromStdString(error.what()), KVException::DatabaseUpdateFailed);
    }
}

// Nothing is written before the disk is known to hold the re-key's journal.
bool KVInternalDatabaseController::rekeyDatabase(const QString& newKey)
{
    if (newKey.isEmpty())
        return false;
    KVSqlCipherDriver* cipherDriver = databaseIsValid() ? driver() : nullptr;
    if (!isDerivedKey(newKey) || !cipherDriver) {
        KVLogger::instance()->logError(text(KVTextId::LogRekeyFailed));
        return false;
    }
    if (!hasRoomToRekey())
        return false;
    const bool changed = cipherDriver->useJournal(KVSqlCipherDriver::Journal::Rollback)
                         && cipherDriver->changeKey(newKey.toLatin1());
    // A re-key that did not prove itself closed the connection: a page written
    // now would go under a key the file does not have.
    if (cipherDriver->isOpen())
        cipherDriver->useWriteAheadLog();
    if (!changed)
        KVLogger::instance()->logError(text(KVTextId::LogRekeyFailed));
    return changed;
}

bool KVInternalDatabaseController::hasRoomToRekey() const
{
    const QString path = QSqlDatabase::database(connectionName(), false).databaseName();
    if (KVRekeyRoom::isFreeFor(path))
        return true;
    KVLogger::instance()->logError(text(KVTextId::LogRekeyNoRoom)
                                       .arg(path)
                                       .arg(KVRekeyRoom::availableFor(path))
                                       .arg(KVRekeyRoom::neededFor(path)));
    return false;
}
