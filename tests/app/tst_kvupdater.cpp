/*
 * Exercises the program's updater from feed parsing and the choice of the newest build through
 * downloads over loopback sockets to the window and the hand-over to the installer. A typical
 * download test sets up a route or a hostile peer, puts a QSignalSpy on the loader, starts the
 * download and lets statusesAtEnd() run the event loop until a status other than Running arrives.
 * It then compares the list of statuses, latestError() and the package file. The registry
 * settings, the proxy, the network access manager and the package path are shared by the whole
 * process, so tests put back what they change before their first check, because a failed check
 * returns at once.
 */
#include <memory>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "KVApplicationName.h"
#include "KVFixedPlatformIdentity.h"
#include "KVFloodingPeer.h"
#include "KVGzipBomb.h"
#include "KVInstallerHandOver.h"
#include "KVLanguageText.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVLoopbackServer.h"
#include "KVNetworkSettingsService.h"
#include "KVPeakMemory.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestCertificateAuthority.h"
#include "KVTestMain.h"
#include "KVTricklingPeer.h"
#include "KVUpdate.h"
#include "KVUpdateLoader.h"
#include "KVUpdaterUi.h"
#include "texts/app-fixes.h"
#include "texts/app-updater.h"
#include "texts/network-settings.h"

// kv-test: bounds-memory

Q_DECLARE_METATYPE(KVLoopbackReply)

namespace {
using Status = KVUpdateLoader::KVUpdateResourcesRetrievalStatus;
// The statuses as int, the form in which statuses() reads them from a spy, so that a whole
// sequence such as {Running, Finished} can be compared in one go.
const int Running = KVUpdateLoader::ResourcesRetrievalRunning;
const int Finished = KVUpdateLoader::ResourcesRetrievalFinished;
const int Failed = KVUpdateLoader::ResourcesRetrievalFailed;

// An entry of version 2.9.3 with the given build. The three texts are filled in by one arg() call,
// so a percent sign in a link is not taken for a placeholder. Nothing is escaped: a title with <
// or & would make the feed malformed.
QString item(const QString& title, const QString& build, const QString& link = QStringLiteral("https://u.test/p"))
{
    return QStringLiteral("<item><title>%1</title><link>%3</link><ver_major>2</ver_major><ver_minor>9</ver_minor>"
                          "<ver_release>3</ver_release><ver_internal>%2</ver_internal></item>")
        .arg(title, build, link);
}

// The os element stands before the items because the loader passes over entries that come ahead of
// it.
QString channel(const QString& os, const QString& items)
{
    return QStringLiteral("<channel><os>%1</os>%2</channel>").arg(os, items);
}

QString feed(const QString& channels)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss>%1</rss>").arg(channels);
}

QStringList titles(const QList<KVUpdate*>& updates)
{
    QStringList result;
    for (const KVUpdate* update : updates)
        result << update->getTitle();
    return result;
}

QList<int> statuses(const QSignalSpy& spy)
{
    QList<int> result;
    for (const QList<QVariant>& arguments : spy)
        result << arguments.at(0).toInt();
    return result;
}

// Runs the event loop until the download reports its end (or nothing more comes).
QList<int> statusesAtEnd(QSignalSpy& spy)
{
    // The test for an empty spy has to come first, since last() must not be called on an empty
    // list.
    auto ended = [&spy] { return !spy.isEmpty() && statuses(spy).last() != Running; };
    // An end that was reported before this call is seen without waiting. If 20 seconds pass
    // without a signal, wait() returns false and the loop stops, so a hanging download shows up as
    // a list that still ends in Running.
    while (!ended() && spy.wait(20000)) {
    }
    return statuses(spy);
}

// The rate is a pair of settings: 1024 and 1000 ask for at least 1024 bytes in a window of one
// second. The settings outlive the test, so forgetTheLeastBodyRate() has to run before the first
// check that could return.
void setTheLeastBodyRate(qint64 leastBytes, int windowMilliseconds)
{
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkLeastBodyBytesSetting), leastBytes);
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkBodyRateWindowSetting), windowMilliseconds);
}

// Removes the keys instead of writing other numbers, so that no value from a test stays in force.
void forgetTheLeastBodyRate()
{
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    registry->removeKey(KVLanguageText::sys(KVTextId::NetworkLeastBodyBytesSetting));
    registry->removeKey(KVLanguageText::sys(KVTextId::NetworkBodyRateWindowSetting));
}

QString packagePath()
{
    return KVSettingsService::getProgramUpdateFilePath();
}

// A fixed pattern in which lost, shifted or repeated blocks show. It starts with 7, 38, 69 and
// repeats after 251 bytes, a length that does not divide the usual power-of-two buffer sizes. The
// product i * 31 fits an int up to a size of about 69 million, far above the sizes used here.
QByteArray packageBytes(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((i * 31 + 7) % 251));
    return bytes;
}

// Each header passed in brings its own line end. The line end added here is the empty line that
// closes the head, so whatever a peer sends next counts as body.
QByteArray replyHead(const QByteArray& headers)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n";
}

QByteArray lengthHeader(qint64 length)
{
    return "Content-Length: " + QByteArray::number(length) + "\r\n";
}

// As a qint64 it makes products such as 64 * MiB qint64 too, which is the exact type that the
// bodySize columns demand of their rows.
const qint64 MiB = 1024 * 1024;

// The results of downloadFrom(), kept together so that the checks can run after the transfer is
// over. The memory growth is in bytes.
struct PeerDownload {
    QList<int> statuses;
    qint64 memoryGrowth;
    QByteArray requestHead;
};

// One download of the given kind from the peer, to its end.
PeerDownload downloadFrom(const KVFloodingPeer& peer, KVUpdateLoader& loader, KVUpdateLoader::KVUpdateLoaderType type)
{
    // The kind decides the signal, the loader's type and the path, and these have to match: a
    // package spy on a feed download would see nothing and wait out its 20 seconds.
    const bool feed = type == KVUpdateLoader::UpdateLoaderTypeFeed;
    QSignalSpy spy(&loader, feed ? &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged
                                 : &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    loader.setType(type);
    KVPeakMemory memory;
    // Measuring starts once the peer, the loader and the spy exist, directly before the download,
    // so that what they took beforehand stays out of the growth.
    memory.start();
    loader.startDownloading(QUrl(peer.url(feed ? QStringLiteral("/feed.xml") : QStringLiteral("/Update.pkg"))));
    const QList<int> ended = statusesAtEnd(spy);
    // value(0) yields an empty head if the peer saw no request, where at(0) would be out of range.
    return {ended, memory.growth(), peer.heads().value(0)};
}

int liveReplies()
{
    // A reply passed to deleteLater() stays a child of the access manager until its DeferredDelete
    // event is handled. Sending these events first leaves just the replies that nobody has
    // released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return KVNetworkSettingsService::instance()->getAccessManagerPtr()->findChildren<QNetworkReply*>().size();
}

// QCoreApplication::exit() leaves every later event loop returning at once
// until the application's own loop has run; this lets it run once.
void clearApplicationExit()
{
    // The quit is queued before exec() starts, so the loop ends on its first turn and does not
    // block the test.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}
}

// Qt Test runs the private slots in the order of declaration, with init() and cleanup() around
// each data row. A slot whose name ends in _data fills the table for the slot of the same name
// without that ending.
class TestKVUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionTexts_data();
    void versionTexts();
    void parseXmlReadsOnlyTheProgramsChannel_data();
    void parseXmlReadsOnlyTheProgramsChannel();
    void parseXmlFillsTheEntry();
    void laterFeedsAppendAndAMalformedOneDiscardsAll();
    void latestUpdateIsTheNewestBuildAboveTheRunningOne_data();
    void latestUpdateIsTheNewestBuildAboveTheRunningOne();
    void progressIsAShareOnlyWhenTheTotalIsKnown_data();
    void progressIsAShareOnlyWhenTheTotalIsKnown();
    void feedIsReadFromTheServer();
    void packageIsStoredWhole();
    void brokenDownloadLeavesNoPackage_data();
    void brokenDownloadLeavesNoPackage();
    void feedIsTakenAsSentWithinItsBound_data();
    void feedIsTakenAsSentWithinItsBound();
    void packageIsStreamedToItsFileWithinItsBound_data();
    void packageIsStreamedToItsFileWithinItsBound();
    void feedCheckEndsAgainstAHostilePeer_data();
    void feedCheckEndsAgainstAHostilePeer();
    void downloadWithATrickledBodyTimesOut_data();
    void downloadWithATrickledBodyTimesOut();
    void slowHonestPackageIsStored();
    void packageLengthsMustAgree_data();
    void packageLengthsMustAgree();
    void cancelledDownloadEndsWithCode5();
    void newDownloadReplacesTheRunningOne();
    void onlySecureAddressesAreFetched_data();
    void onlySecureAddressesAreFetched();
    void feedAddressSettingNamesTheFeed_data();
    void feedAddressSettingNamesTheFeed();
    void serverCertificateIsChecked();
    void noNewerEntryMeansNoDownload();
    void windowComesUpOnlyForANewerBuild_data();
    void windowComesUpOnlyForANewerBuild();
    void cancelShowsTheFailureAndTheDownloadButtonAgain();
    void installLaterKeepsThePackage();
    void installNowEndsTheEventLoopWith998AndHandsOver();
    void installerThatDoesNotStartIsReportedAndTheProgramGoesOn();
    void escapeHidesOtherKeysDoNothing();
    void handOverWithoutPackageStartsNothing();

private:
    void serveFeed(const QString& text);
    void servePackage(const QByteArray& bytes, KVLoopbackReply::Delivery delivery);
    void loadFeed(KVUpdaterUi& window);

    // Made anew by init() for each row, so the request counts in the checks belong to that row
    // alone. It listens on a port that is known only after start(), which is why addresses are
    // built with url() inside the tests.
    std::unique_ptr<KVLoopbackServer> m_pServer;
};

void TestKVUpdater::initTestCase()
{
    // The spies record the status argument by its metatype, so the type is registered before the
    // first spy is made.
    qRegisterMetaType<Status>();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    // The fixed identity has to be in place before the accessor reloads the system id, otherwise
    // the reload would still work with the machine's own values.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
}

void TestKVUpdater::init()
{
    m_pServer = std::make_unique<KVLoopbackServer>();
    // When a check in init() fails, Qt Test does not run the test function, so no test meets a
    // server that is not listening.
    QVERIFY(m_pServer->start());
    // A package left over from an earlier run would spoil the checks that no file exists.
    QFile::remove(packagePath());
}

void TestKVUpdater::cleanup()
{
    m_pServer.reset();
    QFile::remove(packagePath());
    // A failure here counts against the test that has just run. The loaders are locals of the
    // tests and gone by now, so a reply that is still alive was left behind by one of them.
    QCOMPARE(liveReplies(), 0);
}

void TestKVUpdater::serveFeed(const QString& text)
{
    // The bytes are UTF-8 because the declaration written by feed() names that encoding.
    m_pServer->route("GET", "/feed.xml", KVLoopbackReply::ok(text.toUtf8(), "application/xml"));
}

// The delivery sets how the body ends: Whole completes it, while Stalled never does, which gives a
// test time to cancel a running download.
void TestKVUpdater::servePackage(const QByteArray& bytes, KVLoopbackReply::Delivery delivery)
{
    m_pServer->route("GET", "/Update.pkg", KVLoopbackReply::ok(bytes, "application/octet-stream", delivery));
}

void TestKVUpdater::loadFeed(KVUpdaterUi& window)
{
    // The same steps as the start-up check, with the test server's feed.
    QSignalSpy spy(&window.updateLoader(), &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged);
    window.updateLoader().setType(KVUpdateLoader::UpdateLoaderTypeFeed);
    window.updateLoader().startDownloading(m_pServer->url(QStringLiteral("/feed.xml")));
    // A failed comparison returns from this helper only. The test is marked as failed, but its
    // caller goes on with a window that has no feed.
    QCOMPARE(statusesAtEnd(spy).last(), Finished);
}

void TestKVUpdater::versionTexts_data()
{
    QTest::addColumn<QStringList>("components");
    QTest::addColumn<QString>("versionString");
    QTest::addColumn<long>("programVersion");
    QTest::addColumn<long>("build");
    // The program version strings the components together, so 2, 9, 3 and 5140 give 2935140. The
    // long suffix matters, as the rows must hold exactly the type of their column.
    QTest::newRow("complete") << QStringList{"2", "9", "3", "5140"} << "2.9.3.5140" << 2935140L << 5140L;
    // Without a build the number is formed from the other three components, 293, and the build
    // counts as 0.
    QTest::newRow("no build") << QStringList{"2", "9", "3", ""} << "2.9.3." << 293L << 0L;
    // A build that is no number turns the whole program version into 0, while the text still shows
    // it as it came.
    QTest::newRow("build no number") << QStringList{"2", "9", "3", "x1"} << "2.9.3.x1" << 0L << 0L;
}

void TestKVUpdater::versionTexts()
{
    QFETCH(QStringList, components);
    QFETCH(QString, versionString);
    QFETCH(long, programVersion);
    QFETCH(long, build);
    KVUpdate update;
    update.setUpdateProgramVersion(components.at(0), components.at(1), components.at(2), components.at(3));
    QCOMPARE(update.getVersionNumberString(), versionString);
    QCOMPARE(update.getUpdateProgramVersion(), programVersion);
    QCOMPARE(update.getInternalVersionNumber(), build);
}

void TestKVUpdater::parseXmlReadsOnlyTheProgramsChannel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expectedTitles");
    const QString a = item("A", "5140");
    const QString b = item("B", "5141");
    QTest::newRow("mac channel") << feed(channel("win", item("W", "1")) + channel("mac", a + b))
                                 << QStringList{"A", "B"};
    QTest::newRow("win only") << feed(channel("win", a)) << QStringList();
    // The system name is compared as it stands, so one leading blank makes the channel a foreign
    // one.
    QTest::newRow("mac with blanks") << feed(channel(" mac", a)) << QStringList();
    // The untitled entry is dropped although its build is the higher one, and reading goes on with
    // the next.
    QTest::newRow("item without title") << feed(channel("mac", "<item><ver_internal>5150</ver_internal></item>" + b))
                                        << QStringList{"B"};
    QTest::newRow("two mac channels") << feed(channel("mac", a) + channel("win", item("W", "1")) + channel("mac", b))
                                      << QStringList{"A", "B"};
    // The end of a channel also ends its system: B stands outside and is not taken, although the
    // channel before it was the right one.
    QTest::newRow("item after the channel") << feed(channel("mac", a) + b) << QStringList{"A"};
    // The system counts from the place where it is named, so A is passed over and B is taken.
    QTest::newRow("item before the os element")
        << feed(QStringLiteral("<channel>%1<os>mac</os>%2</channel>").arg(a, b)) << QStringList{"B"};
    // The entry A was complete before the wrong end tag came, yet it is discarded with the rest.
    QTest::newRow("not well-formed") << feed(channel("mac", a + "<item><title>B</wrong></item>")) << QStringList();
    // A text that merely stops is treated differently from one that is malformed: the entries
    // complete by then are kept.
    QTest::newRow("ends early") << "<rss><channel><os>mac</os>" + a + b << QStringList{"A", "B"};
    QTest::newRow("empty") << QString() << QStringList();
}

void TestKVUpdater::parseXmlReadsOnlyTheProgramsChannel()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expectedTitles);
    KVUpdateLoader loader;
    loader.parseXml(text);
    QCOMPARE(titles(*loader.getFoundUpdates()), expectedTitles);
}

void TestKVUpdater::parseXmlFillsTheEntry()
{
    // The description comes in two CDATA sections that have to be joined, and <other> is an
    // element that must not disturb the fields around it. The minor version 10 has two digits, so
    // a reader that takes single digits would fail.
    const QString entry = QStringLiteral(
        "<item><title>Neu</title><link>https://u.test/p.pkg</link><pubDate>Mon, 1 Jan 2024</pubDate>"
        "<description><![CDATA[<p>Eins]]><![CDATA[ und zwei</p>]]></description><other>x</other>"
        "<ver_major>2</ver_major><ver_minor>10</ver_minor><ver_release>0</ver_release>"
        "<ver_internal>5200</ver_internal></item>");
    KVUpdateLoader loader;
    loader.parseXml(feed(channel("mac", entry)));
    // If the size is wrong the test returns here, so first() is not reached with an empty list.
    QCOMPARE(loader.getFoundUpdates()->size(), 1);
    const KVUpdate* update = loader.getFoundUpdates()->first();
    QCOMPARE(update->getTitle(), QStringLiteral("Neu"));
    QCOMPARE(update->getHyperlink(), QUrl("https://u.test/p.pkg"));
    QCOMPARE(update->getChangeLogAsHtml(), QStringLiteral("<p>Eins und zwei</p>"));
    QCOMPARE(update->getVersionNumberString(), QStringLiteral("2.10.0.5200"));
    QCOMPARE(update->getInternalVersionNumber(), 5200L);
}

void TestKVUpdater::laterFeedsAppendAndAMalformedOneDiscardsAll()
{
    KVUpdateLoader loader;
    loader.parseXml(feed(channel("mac", item("A", "5140"))));
    loader.parseXml(feed(channel("mac", item("B", "5141"))));
    QCOMPARE(titles(*loader.getFoundUpdates()), (QStringList{"A", "B"}));
    // Set up after the two good feeds, directly before the call whose message is looked for.
    const KVLogMessages log;
    // C is complete before the damage, but the failure empties the whole list, including A and B
    // from the two earlier calls that succeeded.
    loader.parseXml(feed(channel("mac", item("C", "5142") + "<broken")) + "</x>");
    QVERIFY(loader.getFoundUpdates()->isEmpty());
    QVERIFY(log.text().contains("Update.XML Read Error in Line 1 : "));
}

void TestKVUpdater::latestUpdateIsTheNewestBuildAboveTheRunningOne_data()
{
    QTest::addColumn<QStringList>("builds");
    QTest::addColumn<QString>("expectedTitle");
    // The running build is 5132.
    QTest::newRow("newest in the middle") << QStringList{"5131", "5140", "5133"} << "5140";
    QTest::newRow("newest last") << QStringList{"5131", "5133", "5140"} << "5140";
    // A build equal to the running one is not newer, so 5132 gives no update.
    QTest::newRow("none newer") << QStringList{"5132", "5131"} << QString();
    // An entry without a build counts as build 0 and is never above the running one.
    QTest::newRow("without build") << QStringList{""} << QString();
    // Of two entries with the same build the first one wins: the test looks up the position with
    // indexOf(), which finds 0.
    QTest::newRow("same build twice") << QStringList{"5133", "5133"} << "5133";
}

void TestKVUpdater::latestUpdateIsTheNewestBuildAboveTheRunningOne()
{
    QFETCH(QStringList, builds);
    QFETCH(QString, expectedTitle);
    QString items;
    for (const QString& build : builds)
        items += item(build, build);
    // Title and build are the same text in these items, so the expected title also serves to find
    // the entry's position in the list.
    KVUpdateLoader loader;
    loader.parseXml(feed(channel("mac", items)));
    const KVUpdate* latest = loader.getLatestUpdate();
    // A null result means that nothing newer was found. It is compared as an empty title, so both
    // outcomes go through one check.
    QCOMPARE(latest ? latest->getTitle() : QString(), expectedTitle);
    // Pointers are compared, so the result has to be the entry in the loader's own list and not a
    // copy. It is valid no longer than that list.
    if (latest)
        QCOMPARE(latest, loader.getFoundUpdates()->at(builds.indexOf(expectedTitle)));
}

void TestKVUpdater::progressIsAShareOnlyWhenTheTotalIsKnown_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("half") << qint64(50) << qint64(100) << QList<int>{50};
    // 1 of 3 is 33.3 percent, and the fraction is dropped to give 33.
    QTest::newRow("a third, cut") << qint64(1) << qint64(3) << QList<int>{33};
    // Qt reports a total of -1 when the server named no length. No share can be formed from that,
    // so no signal is expected at all.
    QTest::newRow("total unknown") << qint64(10) << qint64(-1) << QList<int>();
    // A total of zero has to be caught before the division.
    QTest::newRow("total zero") << qint64(0) << qint64(0) << QList<int>();
    // 150 of 100 would be 150 percent, so the share is held at 100.
    QTest::newRow("more than announced") << qint64(150) << qint64(100) << QList<int>{100};
    // Both counts are beyond the range of a 32-bit int, so the share has to be worked out in 64
    // bits to arrive at 75.
    QTest::newRow("large package") << qint64(3000000000LL) << qint64(4000000000LL) << QList<int>{75};
}

void TestKVUpdater::progressIsAShareOnlyWhenTheTotalIsKnown()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QList<int>, expected);
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalProgressChanged);
    // The slot is called directly and emits before it returns, so the spy is complete without an
    // event loop or a download.
    loader.slotDownloadingProgress(received, total);
    QList<int> emitted;
    for (const QList<QVariant>& arguments : spy)
        emitted << arguments.at(0).toInt();
    QCOMPARE(emitted, expected);
}

void TestKVUpdater::feedIsReadFromTheServer()
{
    serveFeed(feed(channel("mac", item("A", "5140") + item("B", "5141"))));
    KVUpdateLoader loader;
    QSignalSpy feedSpy(&loader, &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged);
    // Watches the other kind of download, to show that a feed reports on its own signal alone.
    QSignalSpy packageSpy(&loader, &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypeFeed);
    loader.startDownloading(m_pServer->url(QStringLiteral("/feed.xml")));
    QCOMPARE(statusesAtEnd(feedSpy), (QList<int>{Running, Finished}));
    QVERIFY(packageSpy.isEmpty());
    QCOMPARE(titles(*loader.getFoundUpdates()), (QStringList{"A", "B"}));
    // One request means that the feed was neither asked for twice nor followed by a package
    // download.
    QCOMPARE(m_pServer->requests().size(), 1);
    QCOMPARE(m_pServer->requests().first().method, QByteArray("GET"));
    QCOMPARE(m_pServer->requests().first().path, QByteArray("/feed.xml"));
}

void TestKVUpdater::packageIsStoredWhole()
{
    const QByteArray bytes = packageBytes(300000);
    servePackage(bytes, KVLoopbackReply::Whole);
    KVUpdateLoader loader;
    QSignalSpy statusSpy(&loader, &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    QSignalSpy progressSpy(&loader, &KVUpdateLoader::signalProgressChanged);
    // The entry's link leads to the test server. startDownloadingLatestUpdate() takes the address
    // from the entry it picks, so this test sets neither a type nor an address itself.
    loader.parseXml(feed(channel("mac", item("A", "5140", m_pServer->url("/Update.pkg").toString()))));
    loader.startDownloadingLatestUpdate();
    QCOMPARE(statusesAtEnd(statusSpy), (QList<int>{Running, Finished}));
    QFile package(packagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), bytes);
    // How many progress signals come depends on how the data arrives, so their range is checked
    // and not their number.
    for (const QList<QVariant>& arguments : progressSpy) {
        QVERIFY(arguments.at(0).toInt() >= 0);
        QVERIFY(arguments.at(0).toInt() <= 100);
    }
    // The server announces the length of a whole reply, so the total is known and the last share
    // has to be 100.
    QCOMPARE(progressSpy.last().at(0).toInt(), 100);
}

void TestKVUpdater::brokenDownloadLeavesNoPackage_data()
{
    QTest::addColumn<KVLoopbackReply>("reply");
    // The end of the message that the row demands. A row without one accepts any message and only
    // asks that there is one.
    QTest::addColumn<QString>("errorEnd");
    KVLoopbackReply truncated = KVLoopbackReply::ok(packageBytes(100000), "application/octet-stream",
                                                    KVLoopbackReply::Truncated);
    QTest::newRow("truncated") << truncated << QString();
    QTest::newRow("no length, cut") << KVLoopbackReply::ok(packageBytes(100000), "application/octet-stream",
                                                           KVLoopbackReply::TruncatedWithoutLength)
                                    << KVLanguageText::sys(KVTextId::UpdatePackageLengthUnknown);
    // Depending on timing Qt reports chunks that stop without the last one
    // as a closed connection or as finished.
    QTest::newRow("chunked, cut") << KVLoopbackReply::ok(packageBytes(100000), "application/octet-stream",
                                                         KVLoopbackReply::TruncatedChunked)
                                  << QString();
    // Even a complete chunked package is refused: without an announced length nothing tells
    // whether everything has arrived.
    QTest::newRow("chunked, whole, no length")
        << KVLoopbackReply::ok(packageBytes(100000), "application/octet-stream", KVLoopbackReply::Chunked)
        << KVLanguageText::sys(KVTextId::UpdatePackageLengthUnknown);
    // 203 is the number of QNetworkReply::ContentNotFoundError, which Qt reports for a 404.
    QTest::newRow("not found") << KVLoopbackReply::status(404, "gone") << "(203)";
    // The redirect is not followed. The 302 itself becomes the failure and its number stands in
    // the message.
    QTest::newRow("redirect") << KVLoopbackReply::redirect("https://elsewhere.test/p")
                              << KVLanguageText::ui(KVTextId::UpdateHttpStatusNotOk).arg(302);
}

void TestKVUpdater::brokenDownloadLeavesNoPackage()
{
    QFETCH(KVLoopbackReply, reply);
    QFETCH(QString, errorEnd);
    m_pServer->route("GET", "/Update.pkg", reply);
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypePackage);
    loader.startDownloading(m_pServer->url(QStringLiteral("/Update.pkg")));
    // Whatever went wrong, the download ends in one Failed and not in several.
    QCOMPARE(statusesAtEnd(spy), (QList<int>{Running, Failed}));
    QVERIFY(!loader.latestError().isEmpty());
    QVERIFY2(loader.latestError().endsWith(errorEnd), qPrintable(loader.latestError()));
    QVERIFY(!QFile::exists(packagePath()));
}

void TestKVUpdater::feedIsTakenAsSentWithinItsBound_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<QString>("error");

    // The zeros would take 2.2 GB when unpacked, far past the 200 MiB that the test allows for
    // growth. The LL suffix is needed because 2200 * 1000 * 1000 does not fit a 32-bit int.
    const QByteArray bomb = KVGzipBomb::ofZeros(2200LL * 1000 * 1000);
    const QByteArray text(MiB, 'x');
    // The bound for a feed is 4 MiB, so the message names 4194304 bytes.
    const QString tooLarge = KVLanguageText::sys(KVTextId::UpdateFeedTooLarge).arg(4 * MiB);
    // Not a feed as it came: no entries, as for any feed that is not well-formed.
    QTest::newRow("compressed, unasked") << replyHead("Content-Encoding: gzip\r\n" + lengthHeader(bomb.size()))
                                         << bomb << qint64(bomb.size()) << QString();
    // 64 MiB are sixteen times the bound, enough to tell a download that was broken off from one
    // that was read to its end.
    QTest::newRow("past the bound, announced") << replyHead(lengthHeader(64 * MiB)) << text << 64 * MiB << tooLarge;
    QTest::newRow("past the bound, until the connection closes")
        << replyHead("Connection: close\r\n") << text << 64 * MiB << tooLarge;
}

void TestKVUpdater::feedIsTakenAsSentWithinItsBound()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    QFETCH(qint64, bodySize);
    QFETCH(QString, error);

    KVFloodingPeer peer(head, piece, bodySize);
    KVUpdateLoader loader;
    const PeerDownload download = downloadFrom(peer, loader, KVUpdateLoader::UpdateLoaderTypeFeed);
    QVERIFY2(download.memoryGrowth < 200 * MiB, qPrintable(QString::number(download.memoryGrowth)));
    // If the caller sets no Accept-Encoding, Qt asks for compression itself and unpacks the reply
    // unasked. Setting identity keeps the body as it was sent. The line break in front makes sure
    // that the text starts a header line.
    QVERIFY2(download.requestHead.contains("\r\nAccept-Encoding: identity"), download.requestHead.constData());
    QVERIFY(loader.getFoundUpdates()->isEmpty());
    // The row without an error is the compressed one. Its bytes end as a finished download, and
    // the parser then finds no entry in them.
    if (error.isEmpty()) {
        QCOMPARE(download.statuses, (QList<int>{Running, Finished}));
        return;
    }
    QCOMPARE(download.statuses, (QList<int>{Running, Failed}));
    QCOMPARE(loader.latestError(), error);
    // The peer must not have got rid of the whole body, which shows that the loader stopped at the
    // bound and did not read everything before refusing it.
    QVERIFY2(peer.bodyBytesWritten() < bodySize, qPrintable(QString::number(peer.bodyBytesWritten())));
}

void TestKVUpdater::packageIsStreamedToItsFileWithinItsBound_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<QString>("error");

    // Three times the 100 MiB of growth that the test allows, so a package gathered in memory
    // before being written would fail.
    QTest::newRow("to its file as it comes") << replyHead(lengthHeader(300 * MiB)) << 300 * MiB << QString();
    // The 2200000000 announced bytes are beyond the bound of 1024 MiB, which is 1073741824 bytes.
    QTest::newRow("past the bound, announced")
        << replyHead(lengthHeader(2200LL * 1000 * 1000)) << 2200LL * 1000 * 1000
        << KVLanguageText::sys(KVTextId::UpdatePackageTooLarge).arg(1024 * MiB);
    // Chunks and a length: the chunks tell the end, the bytes that came are counted.
    QTest::newRow("fewer bytes than announced")
        << replyHead("Transfer-Encoding: chunked\r\n" + lengthHeader(1000)) + "5\r\nabcde\r\n0\r\n\r\n" << qint64(0)
        << KVLanguageText::sys(KVTextId::UpdatePackageLengthMismatch).arg(5).arg(1000);
}

// The peer sends the package as one piece repeated, so the file is checked piece by piece.
void TestKVUpdater::packageIsStreamedToItsFileWithinItsBound()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, bodySize);
    QFETCH(QString, error);

    const QByteArray piece = packageBytes(MiB);
    KVFloodingPeer peer(head, piece, bodySize);
    KVUpdateLoader loader;
    const PeerDownload download = downloadFrom(peer, loader, KVUpdateLoader::UpdateLoaderTypePackage);
    QVERIFY2(download.memoryGrowth < 100 * MiB, qPrintable(QString::number(download.memoryGrowth)));
    QVERIFY2(download.requestHead.contains("\r\nAccept-Encoding: identity"), download.requestHead.constData());
    if (!error.isEmpty()) {
        QCOMPARE(download.statuses, (QList<int>{Running, Failed}));
        QCOMPARE(loader.latestError(), error);
        QVERIFY(!QFile::exists(packagePath()));
        // An announced length past the bound has to be refused early, before 64 MiB have left the
        // peer. Bodies that are themselves shorter than that are exempt.
        QVERIFY2(peer.bodyBytesWritten() < 64 * MiB || bodySize < 64 * MiB,
                 qPrintable(QString::number(peer.bodyBytesWritten())));
        return;
    }
    QCOMPARE(download.statuses, (QList<int>{Running, Finished}));
    QFile package(packagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.size(), bodySize);
    // Reading in steps of the piece's size keeps at most 1 MiB of the 300 MiB in memory. A short
    // or shifted piece compares unequal and ends the test.
    while (!package.atEnd())
        QVERIFY(package.read(piece.size()) == piece);
}

void TestKVUpdater::feedCheckEndsAgainstAHostilePeer_data()
{
    QTest::addColumn<QString>("peerKind");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<int>("error");
    // Three kinds of peer on two ways make six rows, and the expected error depends on the peer
    // alone.
    for (const bool throughProxy : {false, true}) {
        const char* way = throughProxy ? "through a proxy's tunnel, " : "direct, ";
        QTest::addRow("%ssilent", way) << "silent" << throughProxy << int(QNetworkReply::TimeoutError);
        QTest::addRow("%sa head trickled a byte at a time", way)
            << "trickling" << throughProxy << int(QNetworkReply::TimeoutError);
        QTest::addRow("%sa head that never ends", way)
            << "endless" << throughProxy << int(QNetworkReply::ProtocolFailure);
    }
}

// The check that every start runs, with a short transfer time-out: the peer
// is the feed's server, or the proxy that the tunnel to it would go through.
void TestKVUpdater::feedCheckEndsAgainstAHostilePeer()
{
    QFETCH(QString, peerKind);
    QFETCH(bool, throughProxy);
    QFETCH(int, error);

    // Nothing ever takes up or answers a connection here. The operating system still completes it,
    // so the loader is connected and waits for a reply that does not come.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // A byte each 200 ms keeps the connection busy well within the time-out of 1000 ms, so a limit
    // on idle time alone would never end this download.
    KVTricklingPeer trickling(200);
    // A single header line without an end, up to 256 MiB long. The loader has to give up on it
    // long before that.
    KVFloodingPeer endless("HTTP/1.1 200 OK\r\nX-Endless: ", QByteArray(MiB, 'e'), 256 * MiB);
    // All three peers are set up for each row, and only the port decides which of them the loader
    // meets.
    const quint16 port = peerKind == QLatin1String("silent")      ? silent.serverPort()
                         : peerKind == QLatin1String("trickling") ? trickling.serverPort()
                                                                  : endless.port();
    KVNetworkSettingsService* network = KVNetworkSettingsService::instance();
    if (throughProxy)
        network->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, QStringLiteral("127.0.0.1"), port);
    // A name under .invalid never resolves, so the request can get no further than the proxy, and
    // https makes it ask for a tunnel. The direct way uses plain http, which the loader accepts
    // for the loopback address.
    const QUrl url = throughProxy ? QUrl(QStringLiteral("https://updates.invalid/feed.xml"))
                                  : QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(port));
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    // Shortens the time-out to one second, so that these rows end quickly.
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), 1000);
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypeFeed);
    KVPeakMemory memory;
    memory.start();
    loader.startDownloading(url);
    const QList<int> seen = statusesAtEnd(spy);
    const qint64 growth = memory.growth();
    // The time-out and the proxy are put back before the first check. A failed check would return
    // and leave later tests with a dead proxy.
    registry->removeKey(KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting));
    network->saveProxyConfigToSettings(KVNetworkSettingsService::NoProxy);
    QCOMPARE(seen, (QList<int>{Running, Failed}));
    // Messages for network errors end with the number of the QNetworkReply error in parentheses,
    // which holds whatever the language of the text.
    QVERIFY2(loader.latestError().endsWith(QStringLiteral("(%1)").arg(error)), qPrintable(loader.latestError()));
    QVERIFY2(growth < 64 * MiB, qPrintable(QString::number(growth)));
    // Only the endless peer can come near this limit. In the other rows nobody connects to it and
    // its count stays low.
    QVERIFY2(endless.bodyBytesWritten() < 32 * MiB, qPrintable(QString::number(endless.bodyBytesWritten())));
}

void TestKVUpdater::downloadWithATrickledBodyTimesOut_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tick");
    const QByteArray announced = replyHead(lengthHeader(1000));
    // The framing of chunks trickled: a size line or a trailer that never ends.
    const QByteArray chunked = replyHead("Transfer-Encoding: chunked\r\n");
    // Two kinds of download with three ways of trickling make six rows. The kind is kept as an int
    // column and cast back in the test.
    for (const int type : {int(KVUpdateLoader::UpdateLoaderTypeFeed), int(KVUpdateLoader::UpdateLoaderTypePackage)}) {
        const char* name = type == KVUpdateLoader::UpdateLoaderTypeFeed ? "feed" : "package";
        // Of the 1000 announced bytes one arrives with each tick, so the body would take more than
        // three minutes.
        QTest::addRow("%s", name) << type << announced << QByteArray("s");
        // The size line grows to 0000 and on without a line end, so the socket is busy while not
        // one byte of the body arrives.
        QTest::addRow("%s, a chunk's size line trickled", name) << type << chunked << QByteArray("0");
        // The last chunk has come and the body is complete, but the reply cannot finish before its
        // trailer does.
        QTest::addRow("%s, the trailer trickled", name)
            << type << chunked + "0\r\nX-Trailer: " << QByteArray("t");
    }
}

// The whole head at once, then a tick each 200 ms, far within the time-out;
// the least body rate is scaled down to 1 KiB a second.
void TestKVUpdater::downloadWithATrickledBodyTimesOut()
{
    QFETCH(int, type);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tick);
    KVTricklingPeer peer(200, head, tick);
    // One byte each 200 ms is 5 bytes in the window of 1000 ms, against the 1024 that are
    // demanded.
    setTheLeastBodyRate(1024, 1000);
    KVUpdateLoader loader;
    const bool feed = type == KVUpdateLoader::UpdateLoaderTypeFeed;
    QSignalSpy spy(&loader, feed ? &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged
                                 : &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    loader.setType(static_cast<KVUpdateLoader::KVUpdateLoaderType>(type));
    loader.startDownloading(QUrl(peer.baseUrl() + (feed ? "feed.xml" : "Update.pkg")));
    const QList<int> seen = statusesAtEnd(spy);
    // Taken back before the checks, so that a failed one does not leave the rate in force for
    // later tests.
    forgetTheLeastBodyRate();
    QCOMPARE(seen, (QList<int>{Running, Failed}));
    // The idle time-out ends with the same error number, so this part of the text is what shows
    // that the body rate was the reason.
    QVERIFY2(loader.latestError().contains(QStringLiteral("fewer than the least of")), qPrintable(loader.latestError()));
    QVERIFY2(loader.latestError().endsWith(QStringLiteral("(%1)").arg(QNetworkReply::TimeoutError)),
             qPrintable(loader.latestError()));
    QVERIFY(!QFile::exists(packagePath()));
}

// At the least body rate of 1 KiB a second the package comes at four times
// the least for six seconds: it is stored whole, whatever the window's setting.
void TestKVUpdater::slowHonestPackageIsStored()
{
    const QByteArray tick(512, 'u');
    const int ticks = 48;
    // 512 bytes each 125 ms are 4096 bytes a second, and 48 ticks make the 24576 bytes that the
    // head announces.
    KVTricklingPeer peer(125, replyHead(lengthHeader(tick.size() * ticks)), tick, ticks);
    setTheLeastBodyRate(1024, 1000);
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypePackage);
    loader.startDownloading(QUrl(peer.baseUrl() + "Update.pkg"));
    const QList<int> seen = statusesAtEnd(spy);
    forgetTheLeastBodyRate();
    // Written as a condition and not as a comparison so that a failure prints the loader's own
    // message.
    QVERIFY2(seen == (QList<int>{Running, Finished}), qPrintable(loader.latestError()));
    QFile package(packagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), tick.repeated(ticks));
}

void TestKVUpdater::packageLengthsMustAgree_data()
{
    QTest::addColumn<QByteArray>("lengths");
    // The body has five bytes, so one of the two lengths is right. Taking either the first or the
    // last header would accept one of these two rows, and only comparing them refuses both.
    QTest::newRow("3, then 5") << QByteArray("Content-Length: 3\r\nContent-Length: 5\r\n");
    QTest::newRow("5, then 3") << QByteArray("Content-Length: 5\r\nContent-Length: 3\r\n");
    QTest::newRow("5 and 3 on one line") << QByteArray("Content-Length: 5, 3\r\n");
    // A lenient number conversion could read 5 from this row or the next and find the body
    // complete, so the length has to consist of digits alone.
    QTest::newRow("5 with a sign") << QByteArray("Content-Length: +5\r\n");
    QTest::newRow("5 with a letter") << QByteArray("Content-Length: 5x\r\n");
}

// A five-byte body under lengths that contradict each other or are no number.
void TestKVUpdater::packageLengthsMustAgree()
{
    QFETCH(QByteArray, lengths);
    KVFloodingPeer peer(replyHead(lengths), "abcde", 5);
    KVUpdateLoader loader;
    const PeerDownload download = downloadFrom(peer, loader, KVUpdateLoader::UpdateLoaderTypePackage);
    QCOMPARE(download.statuses, (QList<int>{Running, Failed}));
    // The download fails as a breach of the protocol and not as a package that is too short.
    QVERIFY2(loader.latestError().endsWith(QStringLiteral("(%1)").arg(QNetworkReply::ProtocolFailure)),
             qPrintable(loader.latestError()));
    QVERIFY(!QFile::exists(packagePath()));
}

void TestKVUpdater::cancelledDownloadEndsWithCode5()
{
    servePackage(packageBytes(100000), KVLoopbackReply::Stalled);
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypePackage);
    loader.startDownloading(m_pServer->url(QStringLiteral("/Update.pkg")));
    // The server never completes the body.
    QTRY_COMPARE_WITH_TIMEOUT(m_pServer->requests().size(), 1, 20000);
    // The request has reached the server by now, so a running download is cancelled and not one
    // that has yet to start.
    loader.abortNetworkAction();
    // The statuses are read without running the event loop again: abortNetworkAction() has to
    // report the failure before it returns.
    QCOMPARE(statuses(spy), (QList<int>{Running, Failed}));
    // 5 is QNetworkReply::OperationCanceledError.
    QVERIFY2(loader.latestError().endsWith("(5)"), qPrintable(loader.latestError()));
    QVERIFY(!QFile::exists(packagePath()));
}

void TestKVUpdater::newDownloadReplacesTheRunningOne()
{
    // The body never ends, so this download is still running when the second one starts. Its build
    // is the higher one, so it would stand out if it got into the list.
    m_pServer->route("GET", "/slow.xml",
                     KVLoopbackReply::ok(feed(channel("mac", item("Slow", "5150"))).toUtf8(), "application/xml",
                                         KVLoopbackReply::Stalled));
    serveFeed(feed(channel("mac", item("A", "5140"))));
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypeFeed);
    loader.startDownloading(m_pServer->url(QStringLiteral("/slow.xml")));
    QTRY_COMPARE_WITH_TIMEOUT(m_pServer->requests().size(), 1, 20000);
    loader.startDownloading(m_pServer->url(QStringLiteral("/feed.xml")));
    // The replaced download reports no end of its own. A Failed from it between the two would look
    // like the end of the new one.
    QCOMPARE(statusesAtEnd(spy), (QList<int>{Running, Running, Finished}));
    QCOMPARE(titles(*loader.getFoundUpdates()), QStringList{"A"});
    // Counted while the loader still exists, so the replaced reply has to be released at the
    // change and not only with the loader.
    QCOMPARE(liveReplies(), 0);
}

void TestKVUpdater::onlySecureAddressesAreFetched_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("http elsewhere") << QUrl("http://updates.example.org/feed.xml");
    // A search for the word localhost in the host name would let this address through.
    QTest::newRow("http to a name ending in localhost") << QUrl("http://evil-localhost.example/feed.xml");
    // The loopback address excuses plain http, but no other scheme.
    QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/feed.xml");
    QTest::newRow("file") << QUrl("file:///etc/passwd");
    QTest::newRow("no address") << QUrl();
}

void TestKVUpdater::onlySecureAddressesAreFetched()
{
    QFETCH(QUrl, url);
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypeFeed);
    loader.startDownloading(url);
    // The refusal comes within startDownloading(), so no waiting is needed. Running is still
    // reported first, which gives listeners the usual pair of statuses.
    QCOMPARE(statuses(spy), (QList<int>{Running, Failed}));
    QCOMPARE(loader.latestError(), KVLanguageText::ui(KVTextId::UpdateUrlNotSecure).arg(url.toDisplayString()));
}

void TestKVUpdater::feedAddressSettingNamesTheFeed_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("fetched");
    // A placeholder for the server's address. The rows are built before init() starts the server,
    // so its port is not known yet.
    QTest::newRow("loopback server") << "LOOPBACK" << true;
    QTest::newRow("http elsewhere") << "http://updates.example.org/feed.xml" << false;
}

void TestKVUpdater::feedAddressSettingNamesTheFeed()
{
    QFETCH(QString, setting);
    QFETCH(bool, fetched);
    const QString address =
        setting == QLatin1String("LOOPBACK") ? m_pServer->url(QStringLiteral("/feed.xml")).toString() : setting;
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    // searchForUpdatesOnline() takes no address. It has to find the one stored under this setting.
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::UpdateFeedUrlSetting), address);
    serveFeed(feed(channel("mac", item("A", "5140"))));
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged);
    loader.searchForUpdatesOnline();
    const QList<int> seen = statusesAtEnd(spy);
    // Reset before the checks, as the setting would otherwise point later searches to a server
    // that is gone.
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::UpdateFeedUrlSetting), QString());
    QCOMPARE(seen, (QList<int>{Running, fetched ? Finished : Failed}));
    // A refused address must not cause any traffic, so the test server has seen no request in that
    // row.
    QCOMPARE(m_pServer->requests().size(), fetched ? 1 : 0);
    if (fetched)
        QCOMPARE(titles(*loader.getFoundUpdates()), QStringList{"A"});
    else
        QCOMPARE(loader.latestError(), KVLanguageText::ui(KVTextId::UpdateUrlNotSecure).arg(address));
}

void TestKVUpdater::serverCertificateIsChecked()
{
    const KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    // A server of its own with TLS. The one from init() speaks plain http and stays unused here.
    KVLoopbackServer server;
    QVERIFY(server.startTls(authority.serverCertificate(), authority.serverKey()));
    server.route("GET", "/feed.xml", KVLoopbackReply::ok(feed(channel("mac", item("A", "5140"))).toUtf8()));
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged);
    loader.setType(KVUpdateLoader::UpdateLoaderTypeFeed);

    loader.startDownloading(server.url(QStringLiteral("/feed.xml")));
    QCOMPARE(statusesAtEnd(spy), (QList<int>{Running, Failed}));
    // 6 is QNetworkReply::SslHandshakeFailedError: the certificate comes from an authority that is
    // not trusted yet.
    QVERIFY2(loader.latestError().endsWith("(6)"), qPrintable(loader.latestError()));

    authority.trust();
    // Drops connections kept from the first attempt, so that the second one goes through a new
    // handshake and the certificate is judged again.
    KVNetworkSettingsService::instance()->getAccessManager().clearConnectionCache();
    // Without this the Failed of the first download would still be the last entry, and
    // statusesAtEnd() would return before the second one had ended.
    spy.clear();
    loader.startDownloading(server.url(QStringLiteral("/feed.xml")));
    const QList<int> trusted = statusesAtEnd(spy);
    // The trust applies to the whole process, so it is withdrawn before the checks. The cache is
    // cleared once more so that no connection made under that trust is used again.
    authority.distrust();
    KVNetworkSettingsService::instance()->getAccessManager().clearConnectionCache();
    QCOMPARE(trusted, (QList<int>{Running, Finished}));
    QCOMPARE(titles(*loader.getFoundUpdates()), QStringList{"A"});
}

void TestKVUpdater::noNewerEntryMeansNoDownload()
{
    KVUpdateLoader loader;
    QSignalSpy spy(&loader, &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    // Build 5100 is below the running 5132, so the list has an entry but no newer one.
    loader.parseXml(feed(channel("mac", item("Old", "5100"))));
    loader.startDownloadingLatestUpdate();
    // There is no Running in front: the attempt fails before a download begins, because there is
    // no address to fetch.
    QCOMPARE(statuses(spy), QList<int>{Failed});
    QCOMPARE(loader.latestError(), KVLanguageText::sys(KVTextId::UpdateNoUrlGiven));
    QVERIFY(m_pServer->requests().isEmpty());
}

void TestKVUpdater::windowComesUpOnlyForANewerBuild_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("downloadEnabled");
    QTest::addColumn<QString>("titleText");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("newer build") << feed(channel("mac", item("Neu", "5140"))) << true << true << "Neu" << QString();
    // The entry is valid but old. The window stays hidden, while its title and button are still
    // brought up to date.
    QTest::newRow("no newer build") << feed(channel("mac", item("Alt", "5100"))) << false << false
                                    << KVLanguageText::ui(KVTextId::UpdaterNoNewerVersionTitle)
                                    << "Updater: No newer Version is found.";
    // The window stays as it was.
    QTest::newRow("malformed feed") << feed(channel("mac", item("Neu", "5140") + "<a></b>")) << false << true
                                    << "I18N Title"
                                    << "Updater: No updates found at all. That may be the result of a network error.";
}

void TestKVUpdater::windowComesUpOnlyForANewerBuild()
{
    QFETCH(QString, text);
    QFETCH(bool, visible);
    QFETCH(bool, downloadEnabled);
    QFETCH(QString, titleText);
    QFETCH(QString, logLine);
    serveFeed(text);
    KVUpdaterUi window;
    // Set up before the feed is loaded, since the line looked for is written while the result is
    // handled.
    const KVLogMessages log;
    loadFeed(window);
    QCOMPARE(window.isVisible(), visible);
    QCOMPARE(window.findChild<QLabel*>("labelUpdateTitle")->text(), titleText);
    auto* download = window.findChild<QPushButton*>("pushButtonDownload");
    // Asks whether the button would show if the window did. In two of the rows the window is
    // hidden, and isVisible() would be false for that reason alone.
    QVERIFY(download->isVisibleTo(&window));
    QCOMPARE(download->isEnabled(), downloadEnabled);
    if (visible)
        QCOMPARE(window.findChild<QLabel*>("labelVersionString")->text(), QStringLiteral("2.9.3.5140"));
    QVERIFY(log.text().contains(logLine));
}

void TestKVUpdater::cancelShowsTheFailureAndTheDownloadButtonAgain()
{
    serveFeed(feed(channel("mac", item("Neu", "5140", m_pServer->url("/Update.pkg").toString()))));
    servePackage(packageBytes(100000), KVLoopbackReply::Stalled);
    KVUpdaterUi window;
    loadFeed(window);
    window.findChild<QPushButton*>("pushButtonDownload")->click();
    // The feed was the first request, so the second one shows that the package download has
    // reached the server and can be cancelled.
    QTRY_COMPARE_WITH_TIMEOUT(m_pServer->requests().size(), 2, 20000);
    QVERIFY(window.findChild<QWidget*>("widgetDownloadProgress")->isVisibleTo(&window));

    KVScriptedDialogPresenter presenter;
    QString warning;
    // The answer has to be in place before the click, because the message box comes up and is
    // closed within it. The text is read here while the box still exists, from the label to which
    // Qt gives this name.
    presenter.answer("ok", [&warning](QDialog& dialog) {
        warning = dialog.findChild<QLabel*>("qt_msgbox_label")->text();
    });
    // This click cancels the running download, as the code 5 in the warning shows.
    window.findChild<QPushButton*>("pushButton")->click();

    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().className, QStringLiteral("QMessageBox"));
    QVERIFY2(warning.startsWith(KVLanguageText::ui(KVTextId::UpdaterDownloadFailedMessage) + ": "), qPrintable(warning));
    QVERIFY2(warning.endsWith("(5)"), qPrintable(warning));
    // The window has to be back in its state before the download, so that another attempt is
    // possible.
    QVERIFY(window.findChild<QPushButton*>("pushButtonDownload")->isVisibleTo(&window));
    QVERIFY(!window.findChild<QWidget*>("widgetDownloadProgress")->isVisibleTo(&window));
    QVERIFY(!QFile::exists(packagePath()));
}

void TestKVUpdater::installLaterKeepsThePackage()
{
    const QByteArray bytes = packageBytes(5000);
    serveFeed(feed(channel("mac", item("Neu", "5140", m_pServer->url("/Update.pkg").toString()))));
    servePackage(bytes, KVLoopbackReply::Whole);
    KVUpdaterUi window;
    loadFeed(window);
    QVERIFY(window.isVisible());
    KVScriptedDialogPresenter presenter;
    // Declines the question whether to install now, which comes up once the package is stored.
    presenter.answer("no");
    QSignalSpy spy(&window.updateLoader(), &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    window.slotStartDownloadAction();
    QCOMPARE(statusesAtEnd(spy).last(), Finished);
    // One dialog means that just the question was asked and no warning followed it.
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::UpdaterInstallQuestionTitle));
    QVERIFY(!window.isVisible());
    // Declining hides the window but leaves the file complete, so that it can be installed later.
    QFile package(packagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), bytes);
}

void TestKVUpdater::installNowEndsTheEventLoopWith998AndHandsOver()
{
    serveFeed(feed(channel("mac", item("Neu", "5140", m_pServer->url("/Update.pkg").toString()))));
    servePackage(packageBytes(5000), KVLoopbackReply::Whole);
    KVUpdaterUi window;
    loadFeed(window);
    KVScriptedDialogPresenter presenter;
    presenter.answer("yes");
    // Stands in for the application's main loop. QCoreApplication::exit() ends the running event
    // loops of the main thread with its code, so the 998 arrives here.
    QEventLoop loop;
    // The slot has to start from inside the loop, otherwise an exit could come before there is a
    // loop to end.
    QTimer::singleShot(0, &window, &KVUpdaterUi::slotStartDownloadAction);
    const int exitCode = loop.exec();
    // Has to come before the checks and the wait below, so that neither this test nor a later one
    // runs with the exit still pending.
    clearApplicationExit();
    QCOMPARE(exitCode, 998);
    // The stand-in installer beside this program takes the package, records it and removes it.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(packagePath()), 20000);
    QFile record(QDir::homePath() + "/.Oskerra-Raduzereri/UpdateInstaller.log");
    QVERIFY(record.open(QIODevice::ReadOnly));
    // The size recorded by the installer matches the 5000 bytes served, so the package was handed
    // over complete.
    QVERIFY(record.readAll().contains("(5000 bytes, SHA-256 "));
}

void TestKVUpdater::installerThatDoesNotStartIsReportedAndTheProgramGoesOn()
{
    if (QFile::exists(KVInstallerHandOver::installerPath())) {
        // The installer lies beside this program: run this test in a copy without it.
        QTemporaryDir folder;
        // The installer is looked for beside the program, so a copy in an empty folder finds none
        // and goes through the second half of this function.
        const QString copy = folder.filePath(QStringLiteral("tst_kvupdater"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The name of the current function as the argument makes the child run this one test only.
        child.start(copy, {QString::fromLatin1(QTest::currentTestFunction())});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        // The child's output is shown as the message, since its failed checks would otherwise stay
        // unseen.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // An exit code of 0 does not prove that the test ran to its end, because a skipped one
        // gives the same. The PASS line does.
        QVERIFY2(output.contains("PASS   : TestKVUpdater::installerThatDoesNotStart"), output.constData());
        return;
    }
    const QByteArray bytes = packageBytes(5000);
    serveFeed(feed(channel("mac", item("Neu", "5140", m_pServer->url("/Update.pkg").toString()))));
    servePackage(bytes, KVLoopbackReply::Whole);
    KVUpdaterUi window;
    loadFeed(window);
    KVScriptedDialogPresenter presenter;
    // The answers are used in this order: yes to the question whether to install, then ok to the
    // warning that the installer did not start.
    presenter.answer("yes");
    QString warning;
    presenter.answer("ok", [&warning](QDialog& dialog) {
        warning = dialog.findChild<QLabel*>("qt_msgbox_label")->text();
    });
    const KVLogMessages log;
    QSignalSpy spy(&window.updateLoader(), &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged);
    window.slotStartDownloadAction();
    QCOMPARE(statusesAtEnd(spy).last(), Finished);
    // The question and the warning, so index 1 below is the warning.
    QCOMPARE(presenter.presented().size(), 2);
    QCOMPARE(presenter.presented().at(1).className, QStringLiteral("QMessageBox"));
    QCOMPARE(warning, KVLanguageText::ui(KVTextId::UpdaterInstallerNotStartedMessage).arg(KVApplicationName));
    QVERIFY(log.messages().contains("Could not start Updater. Resuming with Kalvorin."));
    QVERIFY(!window.isVisible());
    // The failed start must not cost the user the package, which stays complete for another
    // attempt.
    QFile package(packagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), bytes);
    // After QCoreApplication::exit() every new event loop would end at once with -1.
    QEventLoop probe;
    // The code 7 differs from the -1 of a loop that ends at once, so getting it back shows that
    // event loops still work.
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(7); });
    QCOMPARE(probe.exec(), 7);
}

void TestKVUpdater::escapeHidesOtherKeysDoNothing()
{
    KVUpdaterUi window;
    window.show();
    // Both keys are sent while the window is up, and its state is checked before Escape, so a key
    // that hides it by mistake is not covered up by the last one.
    QTest::keyClick(&window, Qt::Key_A);
    QTest::keyClick(&window, Qt::Key_Return);
    QVERIFY(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestKVUpdater::handOverWithoutPackageStartsNothing()
{
    const KVLogMessages log;
    // init() has removed the package, so there is nothing to hand over. The call has to report
    // that as false and log the path where it looked.
    QVERIFY(!KVInstallerHandOver::handOverPendingPackage(QStringLiteral("Starting Update-PKG at: "), true));
    QVERIFY(log.text().contains(QStringLiteral("No Update found at %1").arg(packagePath())));
}

KV_TEST_MAIN(TestKVUpdater)
#include "tst_kvupdater.moc"
