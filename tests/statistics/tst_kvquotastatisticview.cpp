/*
 * Loads a quota widget from a loopback server and reads the outcome back from its two progress
 * bars, refresh button, error icon and tooltips. The server starts once, while each test function
 * and data row gets a newly signed-in account, a new window and a new view, so limits and cards
 * stored for one row do not count in the next. A test stores its limits, media bytes and cards
 * under that account first, then triggers a load and waits for the answer. The widgets are found
 * by object name, so renaming one in the view breaks these tests.
 */
#include <memory>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "KVErrorService.h"
#include "KVLoopbackServerProcess.h"
#include "KVQuotaStatisticView.h"
#include "KVRestfulCommunicationService.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"

namespace {
const QString Password = QStringLiteral("kontingent-geheim");
const QString RegistrationId = QStringLiteral("registration-quota");
// Goes into the injected faults as functionType, so that the fault meets the quota request and not
// some other call.
const int QuotaFunction = 39;
// The 64-bit type carries over into products: 3072 * MegaByte is 3221225472, which a 32-bit int
// cannot hold.
const qint64 MegaByte = 1024 * 1024;
const QString NoDataText = QStringLiteral("Keine Daten zum Kontingent vorhanden");

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}
}

// The quota view against the loopback server's quota module: the figures of
// the reply, the bars' ranges and colours, and a failed reload.
class TestKVQuotaStatisticView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionShowsNoData();
    void figures_data();
    void figures();
    void replyWithoutFieldsShowsZeros();
    void failedRefreshKeepsTheFiguresGreyed();
    void answerEnablesTheRefreshButton();

private:
    void setLimits(qint64 quota, qint64 filecards);
    void useStorage(qint64 bytes);
    void addCards(int count);
    void loadFromServer();
    QProgressBar* dataBar() const;
    QProgressBar* cardBar() const;
    QPushButton* refreshButton() const;
    QLabel* errorIcon() const;

    KVLoopbackServerProcess m_server;
    std::unique_ptr<QWidget> m_pWindow;
    // Owned by m_pWindow as its child widget, so it is never deleted here and is valid only
    // between init() and cleanup().
    KVQuotaStatisticView* m_pView = nullptr;
    // Ties the control requests and seeded objects to the account the client is signed in with;
    // init() replaces it for each row.
    QString m_email;
};

void TestKVQuotaStatisticView::initTestCase()
{
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

// Qt Test calls this before each test function and again before each data row. The sign-in comes
// first because the helpers need m_email and the view loads with the client's current session.
void TestKVQuotaStatisticView::init()
{
    m_email = KVTestAccount::signInNewAccount(m_server, Password, RegistrationId);
    QVERIFY(!m_email.isEmpty());
    client()->setBaseUrl(m_server.baseUrl());
    client()->setSecurityEnabled(true);
    // A child of a plain window: the offscreen platform cannot follow the
    // size limits of a top-level widget with a layout.
    m_pWindow = std::make_unique<QWidget>();
    // Leaves a margin of 10 pixels around the view: 501 + 20 wide and 74 + 20 high.
    m_pWindow->resize(521, 94);
    m_pView = new KVQuotaStatisticView(m_pWindow.get());
    m_pView->setGeometry(10, 10, 501, 74);
    m_pWindow->show();
}

void TestKVQuotaStatisticView::cleanup()
{
    // Waits, with the event loop running, until the client has no request open. Destroying the
    // view earlier could let an answer of this test arrive during the next one.
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    m_pWindow.reset();
}

void TestKVQuotaStatisticView::setLimits(qint64 quota, qint64 filecards)
{
    int status = 0;
    // Both limits travel as decimal strings, not as JSON numbers.
    const QJsonObject limits{{QStringLiteral("email"), m_email},
                             {QStringLiteral("quota"), QString::number(quota)},
                             {QStringLiteral("filecards"), QString::number(filecards)}};
    m_server.control("POST", QStringLiteral("/control/limits"), QJsonDocument(limits).toJson(), &status);
    QCOMPARE(status, 200);
}

// The server counts the sizes of its stored media files; a sparse file
// stands for gigabytes without writing them.
void TestKVQuotaStatisticView::useStorage(qint64 bytes)
{
    // With nothing to store, no media object is seeded either, so the account's usage stays at
    // zero.
    if (bytes == 0)
        return;
    const qint64 id = m_server.seedObject(m_email, QStringLiteral("Media"));
    QVERIFY(id > 0);
    // The file name is the id of the object just seeded; that is how the bytes are counted for
    // this account.
    QFile file(m_server.dataFolder() + QStringLiteral("/media/") + QString::number(id));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(bytes));
}

void TestKVQuotaStatisticView::addCards(int count)
{
    for (int card = 0; card < count; ++card)
        QVERIFY(m_server.seedObject(m_email, QStringLiteral("FileCard"),
                                    QJsonObject{{QStringLiteral("question"), QStringLiteral("Frage %1").arg(card)}})
                > 0);
}

// A new view starts with enabled bars, so waiting for "enabled" alone would succeed at once. The
// check in between proves that initFromServer() has greyed the bar before it returns, and the
// later change to enabled can then only come from the answer.
void TestKVQuotaStatisticView::loadFromServer()
{
    m_pView->initFromServer();
    QVERIFY(!dataBar()->isEnabled());
    QTRY_VERIFY(dataBar()->isEnabled());
}

QProgressBar* TestKVQuotaStatisticView::dataBar() const
{
    return m_pView->findChild<QProgressBar*>(QStringLiteral("progressBarData"));
}

QProgressBar* TestKVQuotaStatisticView::cardBar() const
{
    return m_pView->findChild<QProgressBar*>(QStringLiteral("progressBarCards"));
}

QPushButton* TestKVQuotaStatisticView::refreshButton() const
{
    return m_pView->findChild<QPushButton*>(QStringLiteral("pushButtonRefresh"));
}

QLabel* TestKVQuotaStatisticView::errorIcon() const
{
    return m_pView->findChild<QLabel*>(QStringLiteral("labelError"));
}

// Checks the state before any request. The range 0 to 1 with value 0 draws an empty bar; a
// QProgressBar whose minimum and maximum are both 0 would show a busy animation instead.
void TestKVQuotaStatisticView::constructionShowsNoData()
{
    for (QProgressBar* bar : {dataBar(), cardBar()}) {
        QVERIFY(bar->isEnabled());
        QCOMPARE(bar->format(), NoDataText);
        QCOMPARE(bar->maximum(), 1);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->property("maxReached").toBool(), false);
    }
    QVERIFY(errorIcon()->isHidden());
    QCOMPARE(refreshButton()->property("overrideGlobalStyle").toBool(), true);
    QCOMPARE(refreshButton()->iconSize(), QSize(32, 32));
}

// The bar values count thousandths of the limit, cut off and not rounded: 1000001 bytes of 1 GB
// are 0.93 thousandths and give 0. The used amount changes its unit with its size, while the quota
// is shown in MB throughout.
void TestKVQuotaStatisticView::figures_data()
{
    QTest::addColumn<qint64>("usedBytes");
    QTest::addColumn<qint64>("quota");
    QTest::addColumn<int>("cards");
    QTest::addColumn<qint64>("cardLimit");
    QTest::addColumn<QString>("dataFormat");
    QTest::addColumn<int>("dataValue");
    QTest::addColumn<bool>("dataReached");
    QTest::addColumn<QString>("cardFormat");
    QTest::addColumn<int>("cardValue");
    QTest::addColumn<int>("cardMaximum");
    QTest::addColumn<bool>("cardReached");

    const qint64 gigaByte = 1024 * MegaByte;
    QTest::newRow("bytes") << qint64(1000) << gigaByte << 150 << qint64(1000)
                           << "1000 Bytes von 1024.00 MB (0.00%)" << 0 << false << "150 von 1000 (15.0%)" << 150
                           << 1000 << false;
    // 500000 / 1024 is 488.3 KB. That is 0.047 percent of the quota, so the text shows 0.05% while
    // the bar stays at 0.
    QTest::newRow("kilobytes") << qint64(500000) << gigaByte << 0 << qint64(1000)
                               << "488.3 KB von 1024.00 MB (0.05%)" << 0 << false << "0 von 1000 (0.0%)" << 0 << 1000
                               << false;
    QTest::newRow("megabytes") << qint64(1000001) << gigaByte << 0 << qint64(1000)
                               << "0.95 MB von 1024.00 MB (0.09%)" << 0 << false << "0 von 1000 (0.0%)" << 0 << 1000
                               << false;
    // Reaching a limit exactly already counts as reached. The quota of 4096 bytes is 0.004 MB and
    // therefore reads 0.00 MB, yet the percentage is computed from the bytes and gives 100.0%.
    QTest::newRow("atTheLimits") << qint64(4096) << qint64(4096) << 3 << qint64(3) << "4.0 KB von 0.00 MB (100.0%)"
                                 << 1000 << true << "3 von 3 (100.0%)" << 1000 << 1000 << true;
    // A card limit of zero must not be divided by: the percentage is 0.0, the bar falls back to
    // the range 0 to 1, and 0 of 0 counts as reached.
    QTest::newRow("noCardLimit") << qint64(0) << MegaByte << 0 << qint64(0) << "0 Bytes von 1.00 MB (0.00%)" << 0
                                 << false << "0 von 0 (0.0%)" << 0 << 1 << true;
    // 2560 MB are 2684354560 bytes, above the int maximum of 2147483647. The bar still has to show
    // 2560 / 3072, which is 833 thousandths.
    QTest::newRow("beyondAnInt") << qint64(2560) * MegaByte << qint64(3072) * MegaByte << 0 << qint64(1000)
                                 << "2560.00 MB von 3072.00 MB (83.3%)" << 833 << false << "0 von 1000 (0.0%)" << 0
                                 << 1000 << false;
}

void TestKVQuotaStatisticView::figures()
{
    QFETCH(qint64, usedBytes);
    QFETCH(qint64, quota);
    QFETCH(int, cards);
    QFETCH(qint64, cardLimit);
    // Limits, storage and cards must be in place before the load, since the view shows the figures
    // of that one answer.
    setLimits(quota, cardLimit);
    useStorage(usedBytes);
    addCards(cards);

    loadFromServer();

    QTEST(dataBar()->format(), "dataFormat");
    QCOMPARE(dataBar()->maximum(), KVQuotaStatisticView::BarSteps);
    QTEST(dataBar()->value(), "dataValue");
    QTEST(dataBar()->property("maxReached").toBool(), "dataReached");
    QTEST(cardBar()->format(), "cardFormat");
    QTEST(cardBar()->value(), "cardValue");
    QTEST(cardBar()->maximum(), "cardMaximum");
    QTEST(cardBar()->property("maxReached").toBool(), "cardReached");
    QVERIFY(cardBar()->isEnabled());
    QFETCH(QString, dataFormat);
    // The tooltip repeats the bar text up to the opening bracket, for example "1000 Bytes von
    // 1024.00 MB" without "(0.00%)".
    const QString usedAndQuota = dataFormat.left(dataFormat.indexOf(QStringLiteral(" (")));
    const QString detail = m_pView->findChild<QLabel*>(QStringLiteral("labelExplanationData"))->toolTip();
    QCOMPARE(detail, QStringLiteral("Sie nutzen %1 Speicherplatz auf dem Oskerra-Raduzereri-Server.").arg(usedAndQuota));
    KVScreenshot::save(*m_pWindow, QStringLiteral("quota-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
}

void TestKVQuotaStatisticView::replyWithoutFieldsShowsZeros()
{
    // The answer succeeds but has no body, so each figure is missing. The view reads them as zero,
    // which makes both limits zero and both bars count as reached, as in the noCardLimit row.
    QVERIFY(m_server.injectFault(QJsonObject{{QStringLiteral("functionType"), QuotaFunction},
                                             {QStringLiteral("kind"), QStringLiteral("status")},
                                             {QStringLiteral("status"), 200},
                                             {QStringLiteral("withBody"), false}}));
    loadFromServer();
    QCOMPARE(dataBar()->format(), QStringLiteral("0 Bytes von 0.00 MB (0.00%)"));
    QCOMPARE(cardBar()->format(), QStringLiteral("0 von 0 (0.0%)"));
    for (QProgressBar* bar : {dataBar(), cardBar()}) {
        QCOMPARE(bar->maximum(), 1);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->property("maxReached").toBool(), true);
    }
}

void TestKVQuotaStatisticView::failedRefreshKeepsTheFiguresGreyed()
{
    // A good load comes first, so that there are figures the failed one could wrongly clear.
    setLimits(MegaByte, 1000);
    addCards(150);
    loadFromServer();
    const QString cardFormat = cardBar()->format();
    QCOMPARE(cardFormat, QStringLiteral("150 von 1000 (15.0%)"));

    // Has to live until the end of the test, because its list of presented dialogs is checked
    // after the failure.
    KVScriptedDialogPresenter dialogs;
    bool handled = false;
    bool shown = false;
    // Connected after the view subscribes, so it sees the error as the view left it.
    QMetaObject::Connection watcher;
    QVERIFY(m_server.injectFault(QJsonObject{{QStringLiteral("functionType"), QuotaFunction},
                                             {QStringLiteral("kind"), QStringLiteral("status")},
                                             {QStringLiteral("status"), 500}}));
    QTest::mouseClick(refreshButton(), Qt::LeftButton);
    // Slots run in the order they were connected. The answer is awaited only in the QTRY_VERIFY
    // below, so connecting after the click is still early enough. The flags are copied inside the
    // handler, so the error object is not needed afterwards.
    watcher = connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, this,
                      [&](ErrorObject* error) {
                          handled = error->isHandled();
                          shown = error->isShown();
                      });
    QVERIFY(!refreshButton()->isEnabled());
    QTRY_VERIFY(!errorIcon()->isHidden());
    // The lambda refers to local variables while its context object, the test class, outlives
    // them, so the connection must end before this function does.
    disconnect(watcher);

    QVERIFY(handled);
    QVERIFY(shown);
    QVERIFY(refreshButton()->isEnabled());
    QVERIFY(!dataBar()->isEnabled());
    QVERIFY(!cardBar()->isEnabled());
    QCOMPARE(cardBar()->value(), 150);
    QCOMPARE(cardBar()->format(), cardFormat);
    QCOMPARE(m_pView->findChild<QLabel*>(QStringLiteral("labelExplanationCard"))->toolTip(),
             QStringLiteral("Anzahl der Karteikarten, die Sie auf dem Oskerra-Raduzereri-Server speichern dürfen."));
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    // Gives a dialog opened with a delay the time to appear before the list is checked for being
    // empty.
    QTest::qWait(100);
    QCOMPARE(dialogs.presented().size(), 0);
    KVScreenshot::save(*m_pWindow, QStringLiteral("quota-after-failure"));

    // Once the subscription has ended, the next answer fills the bars as before.
    QTest::mouseClick(refreshButton(), Qt::LeftButton);
    QTRY_VERIFY(dataBar()->isEnabled());
    QVERIFY(errorIcon()->isHidden());
}

// Takes the path of the button instead of calling initFromServer(). Limits are not set here, so
// only the enabled states are checked and not the figures.
void TestKVQuotaStatisticView::answerEnablesTheRefreshButton()
{
    QTest::mouseClick(refreshButton(), Qt::LeftButton);
    QVERIFY(!refreshButton()->isEnabled());
    QVERIFY(!dataBar()->isEnabled());
    QVERIFY(!cardBar()->isEnabled());
    QTRY_VERIFY(refreshButton()->isEnabled());
    QVERIFY(dataBar()->isEnabled());
    QVERIFY(cardBar()->isEnabled());
    QVERIFY(errorIcon()->isHidden());
}

// The moc file has to be included below because the Q_OBJECT class is defined in a source file and
// not in a header.
KV_TEST_MAIN(TestKVQuotaStatisticView)
#include "tst_kvquotastatisticview.moc"
