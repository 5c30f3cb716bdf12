#pragma once

#include <QByteArray>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QString>

#include "KVSqlCipherStatementCache.h"

struct sqlite3;
class KVSqlCipherResult;

// The Qt SQL driver of the users' encrypted databases, written over the
// SQLCipher C API. Registered under its own name, so that Qt's own SQLite
// plugin, whose symbols clash with SQLCipher's, is never loaded.
class KVSqlCipherDriver : public QSqlDriver
{
    Q_OBJECT

public:
    explicit KVSqlCipherDriver(QObject* parent = nullptr);
    ~KVSqlCipherDriver() override;

    // Makes the driver known to QSqlDatabase under driverName(); safe to call repeatedly.
    static void registerDriver();
    static QString driverName();

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString& databaseName, const QString& user, const QString& password, const QString& host,
              int port, const QString& connectOptions) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QVariant handle() const override;

    // The key goes to SQLCipher directly, never through the text of a statement.
    bool setKey(const QByteArray& key);
    bool changeKey(const QByteArray& newKey);

    sqlite3* connection() const;
    QSqlError errorOfConnection(const QString& context, QSqlError::ErrorType type) const;

private:
    friend class KVSqlCipherResult;

    bool executeWithoutResult(const char* statement, const QString& context, QSqlError::ErrorType type);
    void finalizeAllResults();

    sqlite3* m_pConnection = nullptr;
    // Results still holding a statement; they are finalised before the connection closes.
    mutable QSet<KVSqlCipherResult*> m_results;
    KVSqlCipherStatementCache m_statements;
};
