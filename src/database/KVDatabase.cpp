#include "KVDatabase.h"

#include <exception>

#include <QtGlobal>

#include "KVDeviceDao.h"
#include "KVException.h"
#include "KVInternalDatabaseController.h"
#include "KVLanguageText.h"
#include "KVOptionDao.h"
#include "KVSelfRepairDao.h"
#include "KVServerURLDao.h"
#include "texts/database.h"

namespace {

// Only KVException may leave the connection operations; anything else is a
// broken invariant.
template <typename Operation>
void letOnlyKVExceptionThrough(Operation operation)
{
    try {
        operation();
    } catch (const KVException&) {
        throw;
    } catch (const std::exception& error) {
        qFatal("Unexpected failure of the user database: %s", error.what());
    } catch (...) {
        qFatal("Unexpected failure of the user database");
    }
}

}

KVDatabase::KVDatabase(QObject* parent)
    : QObject(parent)
    , m_connectionName(KVLanguageText::sys(KVTextId::DatabaseConnectionName))
    , m_pOptionDao(new KVOptionDao(m_connectionName, this))
    , m_pDeviceDao(new KVDeviceDao(m_connectionName, this))
    , m_pInternalDatabaseController(new KVInternalDatabaseController(m_connectionName, this))
    , m_pSelfRepairDao(new KVSelfRepairDao(m_connectionName, this))
    , m_pServerURLDao(new KVServerURLDao(m_connectionName, this))
{
}

KVDatabase::~KVDatabase()
{
    deinitialize();
}

QString KVDatabase::connectionName() const
{
    return m_connectionName;
}

bool KVDatabase::initialize()
{
    return true;
}

bool KVDatabase::deinitialize()
{
    return m_pInternalDatabaseController->closeDatabaseConnection();
}

void KVDatabase::rekeyDatabase(const QString& newKey)
{
    m_pInternalDatabaseController->rekeyDatabase(newKey);
}

bool KVDatabase::storeServerURL(const QString& url)
{
    return m_pServerURLDao->storeServerURL(url);
}

bool KVDatabase::loadServerURL(QString& url)
{
    return m_pServerURLDao->loadServerURL(url);
}

bool KVDatabase::startBugfixKVDESK_110(QProgressDialog* dialog)
{
    Q_UNUSED(dialog)
    return true;
}

bool KVDatabase::storeOption(QString option, QString value, const QDateTime& time, bool changed,
                             bool useTransaction)
{
    return m_pOptionDao->storeOption(option, value, time, changed, useTransaction);
}

bool KVDatabase::loadOption(QString optionkey, QString& value)
{
    return m_pOptionDao->loadOption(optionkey, value);
}

bool KVDatabase::storeHardwareID(const QString& hardware_id)
{
    return m_pDeviceDao->storeHardwareID(hardware_id);
}

void KVDatabase::initDatabaseConnection(const QString& userName)
{
    letOnlyKVExceptionThrough([&] { m_pInternalDatabaseController->initDatabaseConnection(userName); });
}

void KVDatabase::initDatabaseConnectionPrivate(const QString& filePath, const QString& databaseEncryptionKey)
{
    letOnlyKVExceptionThrough(
        [&] { m_pInternalDatabaseController->initDatabaseConnectionPrivate(filePath, databaseEncryptionKey); });
}

void KVDatabase::updateDatabase()
{
    letOnlyKVExceptionThrough([&] { m_pInternalDatabaseController->updateDatabase(); });
}

bool KVDatabase::createTables()
{
    return m_pInternalDatabaseController->createTables();
}

bool KVDatabase::closeDatabaseConnection()
{
    return m_pInternalDatabaseController->closeDatabaseConnection();
}

void KVDatabase::setOptimizationsEnabled(bool enabled)
{
    m_pInternalDatabaseController->setOptimizationsEnabled(enabled);
}

bool KVDatabase::repairDatabase()
{
    return m_pSelfRepairDao->repairDatabase();
}
