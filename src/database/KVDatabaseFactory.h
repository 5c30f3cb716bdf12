#pragma once

#include <QObject>

class KVDatabase;

// Creates the database facade once, on first use, and keeps it until the
// application object goes.
class KVDatabaseFactory : public QObject
{
    Q_OBJECT

public:
    static KVDatabaseFactory* getInstance();
    ~KVDatabaseFactory() override;

    KVDatabase* getDatabase();

private:
    explicit KVDatabaseFactory(QObject* parent);

    static KVDatabaseFactory* m_pDbFactory;
    KVDatabase* m_pDatabase = nullptr;
};
