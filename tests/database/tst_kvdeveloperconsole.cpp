#include <QTest>

#include "KVTestDao.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// The statement console of developer builds. This test builds the console
// itself, so that it runs in every build.
class TestKVDeveloperConsole : public QObject
{
    Q_OBJECT

private slots:
    void runsOneStatementInItsOwnTransaction();
};

void TestKVDeveloperConsole::runsOneStatementInItsOwnTransaction()
{
    KVTestDatabase database;
    database.create();
    KVTestDao console(database.connection().connectionName(), nullptr);
    QString insert = QStringLiteral("INSERT INTO server_url (id, url) VALUES (1, 'https://x.example')");
    QString twice = QStringLiteral("INSERT INTO server_url (id, url) VALUES (1, 'twice')");
    QString two = QStringLiteral("DELETE FROM server_url; DELETE FROM options");
    QVERIFY(console.executeSQL(insert));
    QVERIFY(!console.executeSQL(twice));
    QVERIFY(!console.executeSQL(two));
    // No transaction stays open after a refused statement.
    QVERIFY(database.connection().transaction());
    QVERIFY(database.connection().commit());
    QCOMPARE(database.scalar("SELECT url FROM server_url").toString(), QStringLiteral("https://x.example"));
    QVERIFY(database.scalar("SELECT count(*) FROM options").toInt() > 0);
}

KV_TEST_MAIN(TestKVDeveloperConsole)
#include "tst_kvdeveloperconsole.moc"
