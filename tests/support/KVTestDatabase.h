#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class KVDatabase;

// A user database in a temporary folder, opened through the facade with a
// fixed key of the derived form.
class KVTestDatabase
{
public:
    explicit KVTestDatabase(const QString& fileName = QStringLiteral("user.bdb"));
    ~KVTestDatabase();

    static KVDatabase* facade();
    QString path() const;
    QString folder() const;

    // Opens (and so creates) the file, then creates and migrates the schema.
    void create();
    // Throws what the facade throws.
    void open(const QByteArray& key = Key);
    void close();

    QSqlDatabase connection() const;
    // Runs a statement of the test itself; false on failure.
    bool execute(const QString& statement) const;
    QVariant scalar(const QString& statement) const;
    QByteArray fileContent() const;

    static const QByteArray Key;

private:
    QTemporaryDir m_folder;
    QString m_fileName;
};
