#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QProgressDialog;
class KVDeviceDao;
class KVInternalDatabaseController;
class KVOptionDao;
class KVSelfRepairDao;
class KVServerURLDao;

// The one entry point to the signed-in user's database. It owns one object of
// every data access class, all on the same connection, and each operation is
// carried out by one of them: a new operation is one forwarding line here.
class KVDatabase : public QObject
{
    Q_OBJECT

public:
    explicit KVDatabase(QObject* parent = nullptr);
    // Closes the connection.
    ~KVDatabase() override;

    QString connectionName() const;

    bool initialize();
    bool deinitialize();
    void rekeyDatabase(const QString& newKey);
    bool storeServerURL(const QString& url);
    bool loadServerURL(QString& url);
    bool startBugfixKVDESK_110(QProgressDialog* dialog);

public slots:
    bool storeOption(QString option, QString value, const QDateTime& time, bool changed, bool useTransaction = true);
    bool loadOption(QString optionkey, QString& value);

    bool storeHardwareID(const QString& hardware_id);

    // Only KVException leaves the first three; any other exception ends the program.
    void initDatabaseConnection(const QString& userName);
    void initDatabaseConnectionPrivate(const QString& filePath, const QString& databaseEncryptionKey);
    void updateDatabase();
    bool createTables();
    bool closeDatabaseConnection();
    void setOptimizationsEnabled(bool enabled);

    bool repairDatabase();

private:
    const QString m_connectionName;
    KVOptionDao* m_pOptionDao;
    KVDeviceDao* m_pDeviceDao;
    KVInternalDatabaseController* m_pInternalDatabaseController;
    KVSelfRepairDao* m_pSelfRepairDao;
    KVServerURLDao* m_pServerURLDao;
};
