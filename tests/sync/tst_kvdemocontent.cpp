/*
 * Starts a loopback server that sets up a demo account, signs one client in to it and checks what
 * its first synchronisation stores. The server has to run, and its base URL to be set, before the
 * client is activated and synchronises. The result is read from the client's own database and
 * compared with a fixed list.
 */
#include <memory>

#include <QSettings>
#include <QSqlQuery>
#include <QTest>

#include "KVCardSideForm.h"
#include "KVLoopbackServerProcess.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSyncClient.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// What tools/run's newcomer finds: the demo account's first synchronisation
// brings its category, lessons and cards.
class TestKVDemoContent : public QObject
{
    Q_OBJECT

private slots:
    void firstSyncBringsTheDemoLessons();
};

void TestKVDemoContent::firstSyncBringsTheDemoLessons()
{
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVCardSideForm::setConversionEnabled(false);
    KVLoopbackServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--demo-account")}), qPrintable(server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(server.baseUrl());
    // The demo account is the first of a fresh server.
    const qint64 demoAccountId = 1;
    KVSyncClient client(QStringLiteral("demo@loopback.test"), QStringLiteral("demo"),
                        QStringLiteral("demo-registration"), QStringLiteral("MACHINE-DEMO"));
    client.activate(demoAccountId);
    QString message;
    QCOMPARE(client.sync(&message), KVSyncClient::Succeeded);
    QSqlQuery query(client.database().connection());
    // The inner join on the cards drops a lesson without cards, and the grouping makes the count
    // that of one lesson: six cards of "Im Haus" become "Englisch/Im Haus/6" below.
    QVERIFY(query.exec(QStringLiteral("SELECT c.title, l.title, count(f.id) FROM KVLesson l "
                                      "JOIN KVCategory c ON c.id = l.fk_category "
                                      "JOIN KVFileCard f ON f.fk_lesson_filecard = l.id "
                                      "GROUP BY l.id ORDER BY l.orderID")));
    QStringList lessons;
    while (query.next())
        lessons << QStringLiteral("%1/%2/%3").arg(query.value(0).toString(), query.value(1).toString(),
                                                  query.value(2).toString());
    // The list is compared in the order of orderID, so lessons that arrive in another order fail
    // as well.
    QCOMPARE(lessons, (QStringList{QStringLiteral("Englisch/Im Haus/6"), QStringLiteral("Englisch/Farben/5")}));
    client.deactivate();
}

KV_TEST_MAIN(TestKVDemoContent)
#include "tst_kvdemocontent.moc"
