/*
 * Drives real KVVideostreamer widgets by mouse, key and slider and judges them by the media
 * player's state and position, the request logs of a loopback server process and the captured
 * program log. The server and one generated WebM clip are set up once; init() then gives each test
 * a new account, a new database and emptied request logs, so that counts start at zero. A video
 * reaches a player either as a stored file through setVideoUrl() or as a server object made by
 * streamedMedium(), whose address the player has to fetch first. Several waits are there because a
 * click locks the controls for about a second.
 */
#include <memory>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QVideoWidget>

#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVIODevice.h"
#include "KVLogCapture.h"
#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVStoredMediaFixture.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVVideostreamer.h"

namespace {
const QString Password = QStringLiteral("Geheim-123");
const QString RegistrationId = QStringLiteral("registration-video");
// Upper bound for whatever depends on the media engine or the server. The waits end as soon as
// their condition holds, so a generous value costs time in failing runs only.
const int StartTimeoutMs = 15000;
}

// The media engine reports a file it cannot decode as a warning of its own:
// kv-test: allow-warnings

// Playback of the video player: stored videos decrypted while they play,
// streams from the loopback server at the chosen resolution, the controls'
// lock, seeking, volume, the time display and what blocks a player.
class TestKVVideostreamer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedVideoPlaysWithoutAPlainCopy();
    void streamPlaysAtTheChosenResolution();
    void streamRouteAnswersRanges_data();
    void streamRouteAnswersRanges();
    void withoutCloudIdNothingIsSent();
    void theCloudIdComesFromTheDatabase();
    void twoWaitingPlayersGetTheirOwnAddresses();
    void otherErrorsStayWithTheirOwners_data();
    void otherErrorsStayWithTheirOwners();
    void ownFailedRequestBlocksThePlayer();
    void streamAddresses_data();
    void streamAddresses();
    void secondClickWithinASecondIsIgnored();
    void stopOnAnIdlePlayerDoesNothing();
    void releasingTheSliderWhilePausedPlays();
    void unplayableFilesBlockThePlayer_data();
    void unplayableFilesBlockThePlayer();
    void volume_data();
    void volume();
    void muteAndTheLastVolume();
    void timeText_data();
    void timeText();

private:
    KVVideostreamer* newPlayer(KVMedia* media);
    std::unique_ptr<KVMedia> streamedMedium(const QByteArray& bytes);
    QPushButton* playButton(KVVideostreamer* player) const;
    QStringList streamTargets();
    static bool waitForPosition(KVVideostreamer* player);
    static QStringList filesBelow(const QString& folder);

    // Other test programs make videos in the shared temporary folder meanwhile.
    QTemporaryDir m_ownTemporaryFolder;
    // One server process serves the whole run; what keeps the tests apart is the new account and
    // the emptied logs in init().
    KVLoopbackServerProcess m_server;
    QString m_email;
    QByteArray m_clip;
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    // Each host is the Qt parent of one player and thereby owns it. The raw pointers from
    // newPlayer() stay valid until cleanup() clears this list.
    std::vector<std::unique_ptr<QWidget>> m_hosts;
    std::vector<std::unique_ptr<KVMedia>> m_media;
};

void TestKVVideostreamer::initTestCase()
{
    QVERIFY(m_ownTemporaryFolder.isValid());
    // Qt reads TMPDIR whenever QDir::tempPath() is asked, so this has to come before the first
    // temporary file is made. The QTemporaryDir below already lands inside the private folder.
    qputenv("TMPDIR", QFile::encodeName(m_ownTemporaryFolder.path()));
    // tempPath() answers with symbolic links resolved; comparing it with the uncanonical path
    // would fail where the temporary folder is reached through a link.
    QCOMPARE(QDir::tempPath(), QDir(m_ownTemporaryFolder.path()).canonicalPath());
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // Local on purpose: the plain clip disappears from the disk when this function returns and
    // only its bytes remain in m_clip, which streamedMedium() uploads and the range test compares
    // with.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.webm"));
    QVERIFY(KVStoredMediaFixture::makePlainFile(KVStoredMediaFixture::WebM, 3, path));
    QFile clip(path);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    m_clip = clip.readAll();
}

void TestKVVideostreamer::init()
{
    // A new account for each test, so that objects seeded by an earlier test do not belong to the
    // user who is signed in now.
    m_email = KVTestAccount::signInNewAccount(m_server, Password, RegistrationId);
    QVERIFY(!m_email.isEmpty());
    KVRestfulCommunicationService::instance()->setBaseUrl(m_server.baseUrl());
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    // Cleared after the sign-in, so that its traffic is not counted. Tests that expect exactly 0
    // or 1 requests depend on this order.
    QVERIFY(m_server.clearRequests());
    // The stream requests are kept in a log of their own, the one streamTargets() reads, and it
    // has to be emptied separately.
    m_server.control("DELETE", QStringLiteral("/control/portal-requests"));
}

void TestKVVideostreamer::cleanup()
{
    // The players go with their hosts, before the database that a player may ask for a cloud id.
    m_hosts.clear();
    m_media.clear();
    m_pDatabase.reset();
}

// Gives back a player that its host owns; callers must not delete it. The medium is passed as a
// plain pointer and remains the caller's. Each call makes another host, so a test can have several
// players side by side.
KVVideostreamer* TestKVVideostreamer::newPlayer(KVMedia* media)
{
    m_hosts.push_back(std::make_unique<QWidget>());
    auto* player = new KVVideostreamer(media, KVVideostreamer::VideoplayerModeCard, m_hosts.back().get());
    player->resize(480, 300);
    m_hosts.back()->show();
    return player;
}

// A streaming video the server holds and the program does not.
std::unique_ptr<KVMedia> TestKVVideostreamer::streamedMedium(const QByteArray& bytes)
{
    // The id the server assigns ties three things together: the seeded object, the bytes put under
    // that id, and the cloud id the player will ask with. The medium gets no local id and no
    // database row.
    const qint64 id = m_server.seedObject(m_email, QStringLiteral("Media"),
                                          QJsonObject{{"media", QJsonObject{{"type", "STREAMINGVIDEO"}}}});
    m_server.control("PUT", QStringLiteral("/control/media/%1").arg(id), bytes);
    auto media = std::make_unique<KVMedia>();
    media->setType(KVConnection::KVMediaTypeStreamingVideo);
    media->setMediaCloudID(id);
    media->setOriginalMediaName(QStringLiteral("Vortrag.webm"));
    return media;
}

// Finds the button by its object name in the form. Renaming it there makes this return null, which
// the callers use without a check.
QPushButton* TestKVVideostreamer::playButton(KVVideostreamer* player) const
{
    return player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause"));
}

// The stream addresses the players opened, as the server received them.
QStringList TestKVVideostreamer::streamTargets()
{
    // Each address is listed once, in the order of its first arrival, because the media engine may
    // open the same address several times with different ranges. The size is therefore the number
    // of different addresses, not of requests.
    QStringList targets;
    const QJsonArray log = QJsonDocument::fromJson(m_server.control("GET", QStringLiteral("/control/portal-requests"))).array();
    for (const QJsonValue& entry : log) {
        const QString target = entry.toObject().value(QStringLiteral("target")).toString();
        if (target.startsWith(QLatin1String("/Stream/")) && !targets.contains(target))
            targets.append(target);
    }
    return targets;
}

bool TestKVVideostreamer::waitForPosition(KVVideostreamer* player)
{
    // qWaitFor() keeps the event loop running, which the player needs to make progress. A position
    // above 0 shows that the engine really delivers the video; the playing state by itself would
    // not prove that. Returns false once the timeout has passed.
    return QTest::qWaitFor([player] { return player->mediaPlayer()->position() > 0; }, StartTimeoutMs);
}

// The WebM files below the folder: any plain copy of a video would be one.
QStringList TestKVVideostreamer::filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files count too, otherwise a copy under a name with a leading dot would go unnoticed.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        // Goes by content rather than by file name: a WebM file starts with these four EBML bytes,
        // whatever it is called. An encrypted store file does not show them, and a file that
        // cannot be opened is passed over.
        if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x1a\x45\xdf\xa3"))
            files.append(file.fileName());
    }
    return files;
}

// Lists the plain WebM files before and during playback and expects no difference, then lets the
// video run out and checks that the controls return to their start.
void TestKVVideostreamer::storedVideoPlaysWithoutAPlainCopy()
{
    std::unique_ptr<KVMedia> media = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::WebM, 2);
    QVERIFY(media);
    const QString stored = KVMediaService(KVMediaService::StoringModeDecrypt).mediaFilePath(media->getMediaName());
    // The folders may lie inside one another. A file found twice is then found twice in both
    // lists, so the comparison still works.
    const QStringList folders{QDir::tempPath(), QDir::homePath(), KVSettingsService::getDefaultMediaDir()};
    const auto plainVideos = [&folders] {
        QStringList files;
        for (const QString& folder : folders)
            files += filesBelow(folder);
        return files;
    };
    // Taken after the medium was stored and before the player exists, so that a difference can
    // come from the player alone.
    const QStringList before = plainVideos();
    KVVideostreamer* player = newPlayer(media.get());
    player->setVideoUrl(stored);
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    QVERIFY(waitForPosition(player));
    // The scheme shows that the engine reads from a device that decrypts on the fly and was not
    // handed a file address.
    QCOMPARE(player->mediaPlayer()->media().request().url().scheme(), QStringLiteral("kvdevice"));
    // Compared while the video is playing, as a copy made for playback might be removed again
    // afterwards.
    QCOMPARE(plainVideos(), before);
    // The stored file itself must not look like WebM. Were it lying there unencrypted, it would be
    // in both lists and the comparison above would pass all the same.
    QVERIFY(!before.contains(stored));
    QVERIFY(playButton(player)->isChecked());
    // To its end: the start again, with the play button.
    QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayer()->state(), QMediaPlayer::StoppedState, 10000);
    QCOMPARE(player->findChild<QSlider*>(QStringLiteral("widgetSeekSlider"))->value(), 0);
    QVERIFY(!playButton(player)->isChecked());
    QVERIFY(!player->isBlocked());
}

// The resolution is part of the address. The test shows that a choice made during playback leaves
// the running stream alone and takes effect with the next start.
void TestKVVideostreamer::streamPlaysAtTheChosenResolution()
{
    std::unique_ptr<KVMedia> media = streamedMedium(m_clip);
    KVVideostreamer* player = newPlayer(media.get());
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    QVERIFY(waitForPosition(player));
    QStringList targets = streamTargets();
    QCOMPARE(targets.size(), 1);
    // A new player asks for the high resolution unless another one is chosen.
    QVERIFY2(targets.first().endsWith(QStringLiteral("?media=%1&res=vp9_hi").arg(media->getMediaCloudID())),
             qPrintable(targets.first()));
    player->findChild<QComboBox*>()->setCurrentText(QStringLiteral("low"));
    QCOMPARE(player->resolution(), QStringLiteral("low"));
    // Time for a wrongly reopened stream to reach the server, so that the unchanged count below
    // means something.
    QTest::qWait(300);
    QCOMPARE(player->mediaPlayer()->state(), QMediaPlayer::PlayingState);
    QCOMPARE(streamTargets().size(), 1);
    // Lets the lock from the first click run out before playback is stopped.
    QTest::qWait(1000);
    player->stopPlayback();
    // Qt drops mouse clicks on a disabled button, so the second start has to wait until the button
    // is free again.
    QTRY_VERIFY_WITH_TIMEOUT(playButton(player)->isEnabled(), StartTimeoutMs);
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    QVERIFY(waitForPosition(player));
    targets = streamTargets();
    // The second address differs from the first at least in its resolution, so streamTargets()
    // does not merge the two.
    QCOMPARE(targets.size(), 2);
    QVERIFY2(targets.last().endsWith(QStringLiteral("&res=vp9_low")), qPrintable(targets.last()));
    // The address carries the stream's token: it stays out of the log.
    QVERIFY(!KVLogCapture().text().contains(QStringLiteral("/Stream/")));
}

// The columns first and length are the arguments for QByteArray::mid() on the clip, where a length
// of -1 means up to the end. Both ends of an HTTP range are included, so bytes 10-19 are 10 bytes.
// An empty range stands for a request without the header.
void TestKVVideostreamer::streamRouteAnswersRanges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("length");
    QTest::newRow("whole") << QByteArray() << 200 << 0 << -1;
    QTest::newRow("from an offset") << QByteArray("bytes=1000-") << 206 << 1000 << -1;
    QTest::newRow("a closed range") << QByteArray("bytes=10-19") << 206 << 10 << 10;
    QTest::newRow("beyond the end") << QByteArray("bytes=99999999-") << 416 << 0 << 0;
}

// Asks the server directly with a network manager, without a player, so that a failure here points
// at the stream route and not at the media engine.
void TestKVVideostreamer::streamRouteAnswersRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, first);
    QFETCH(int, length);
    std::unique_ptr<KVMedia> media = streamedMedium(m_clip);
    // Set up before the request is sent, so that the answer cannot slip past it.
    QSignalSpy addresses(KVRestfulCommunicationService::instance(),
                         SIGNAL(signalVideostreamingUrlLoaded(qlonglong, QString)));
    KVRestfulCommunicationService::instance()->getVideostreamingUrl(media->getMediaCloudID());
    QVERIFY(addresses.wait(StartTimeoutMs));
    QCOMPARE(addresses.first().value(0).toLongLong(), media->getMediaCloudID());
    QNetworkAccessManager network;
    // The address from the service already has a query, which is why the resolution can be
    // appended with an ampersand, as the player does.
    QNetworkRequest request(QUrl(addresses.first().value(1).toString() + QStringLiteral("&res=vp9_mid")));
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(StartTimeoutMs));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // A 416 answer has no part of the clip to compare. For "bytes=1000-" the expected body is
    // everything from byte 1000 on.
    if (status != 416)
        QCOMPARE(reply->readAll(), m_clip.mid(first, length));
    // The number after the slash in Content-Range is the size of the whole clip, not that of the
    // part sent.
    if (status == 206)
        QVERIFY(reply->rawHeader("Content-Range").endsWith("/" + QByteArray::number(m_clip.size())));
    delete reply;
}

// With neither a cloud id nor a local id there is nothing to ask the server for. The click locks
// the button as usual, but no request goes out, the player is not blocked and nothing about it is
// logged.
void TestKVVideostreamer::withoutCloudIdNothingIsSent()
{
    auto media = std::make_unique<KVMedia>();
    media->setType(KVConnection::KVMediaTypeStreamingVideo);
    KVLogCapture log;
    KVVideostreamer* player = newPlayer(media.get());
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    QVERIFY(!playButton(player)->isEnabled());
    QTest::qWait(300);
    QCOMPARE(m_server.requests().size(), 0);
    QVERIFY(!player->isBlocked());
    QVERIFY(!playButton(player)->isChecked());
    QVERIFY(!log.text().contains(QStringLiteral("KVVideo")));
}

// A medium read before its upload knows no cloud id; its row does by now.
void TestKVVideostreamer::theCloudIdComesFromTheDatabase()
{
    std::unique_ptr<KVMedia> streamed = streamedMedium(m_clip);
    // The row links local id 7 to the id the server assigned. The medium handed to the player
    // below has only the 7, so the right address can come about only by way of this row.
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVMedia (id, type, cloudID, mediaName) VALUES (7, 6, %1, 's.webm')")
                                     .arg(streamed->getMediaCloudID())));
    auto media = std::make_unique<KVMedia>();
    media->setID(7);
    media->setType(KVConnection::KVMediaTypeStreamingVideo);
    KVVideostreamer* player = newPlayer(media.get());
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!player->videoUrl().isEmpty(), StartTimeoutMs);
    // The ampersand belongs to the search text: with it, id 12 does not match an address that has
    // media=123.
    QVERIFY(player->videoUrl().contains(QStringLiteral("media=%1&").arg(streamed->getMediaCloudID())));
}

// Both players wait on the same service and its signal reaches both, so each has to pick its
// answer by the cloud id the signal carries. If a player took the first answer that came, both
// would end up with one address.
void TestKVVideostreamer::twoWaitingPlayersGetTheirOwnAddresses()
{
    std::unique_ptr<KVMedia> first = streamedMedium(m_clip);
    std::unique_ptr<KVMedia> second = streamedMedium(m_clip);
    KVVideostreamer* firstPlayer = newPlayer(first.get());
    KVVideostreamer* secondPlayer = newPlayer(second.get());
    QTest::mouseClick(firstPlayer->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause")), Qt::LeftButton);
    QTest::mouseClick(playButton(secondPlayer), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!firstPlayer->videoUrl().isEmpty() && !secondPlayer->videoUrl().isEmpty(), StartTimeoutMs);
    QVERIFY(firstPlayer->videoUrl().contains(QStringLiteral("media=%1&").arg(first->getMediaCloudID())));
    QVERIFY(secondPlayer->videoUrl().contains(QStringLiteral("media=%1&").arg(second->getMediaCloudID())));
    QVERIFY(firstPlayer->videoUrl() != secondPlayer->videoUrl());
}

// The first row differs from the player's request in its function type. The second has the same
// type, so only the request tag tells that it concerns another medium.
void TestKVVideostreamer::otherErrorsStayWithTheirOwners_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("tag");
    QTest::newRow("a quota request") << int(KVConnection::KVFunctionTypeGetUserQuotaStatistic) << QString();
    QTest::newRow("another medium's address") << int(KVConnection::KVFunctionTypeGetVideostreamingUrl)
                                              << QStringLiteral("424242");
}

// The player waits for its address while another request fails.
void TestKVVideostreamer::otherErrorsStayWithTheirOwners()
{
    QFETCH(int, functionType);
    QFETCH(QString, tag);
    std::unique_ptr<KVMedia> media = streamedMedium(m_clip);
    KVVideostreamer* player = newPlayer(media.get());
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    // Heard after the player: the status it left.
    int statusSeen = -1;
    // Qt calls the receivers of a signal in the order they were connected. Connecting after the
    // player exists and was clicked puts this one behind it.
    QMetaObject::Connection watch = connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, this,
                                            [&statusSeen](ErrorObject* error) { statusSeen = error->getErrorStatus(); });
    auto* error = new KVErrorObj(500, QStringLiteral("FAILED"), KVErrorObj::SourceServer, QStringLiteral("Fehler"));
    error->setErrorStatus(KVErrorObj::ErrorStatusNew);
    error->setFunctionType(functionType);
    error->setRequestTag(tag);
    KVErrorService::getInstance()->handleError(error);
    // The lambda refers to a local variable while its context object, the test, lives on, so the
    // connection must end before the function does.
    disconnect(watch);
    QVERIFY(statusSeen != KVErrorObj::ErrorStatusHandledAndShown);
    QVERIFY(!player->isBlocked());
    // The foreign error must not have ended the wait: the player's own address still arrives and
    // starts the video.
    QVERIFY(waitForPosition(player));
}

// No object was seeded under this cloud id, so the server refuses the request. The player has to
// claim that error, mark it as handled and shown, log it once and block itself.
void TestKVVideostreamer::ownFailedRequestBlocksThePlayer()
{
    auto media = std::make_unique<KVMedia>();
    media->setType(KVConnection::KVMediaTypeStreamingVideo);
    media->setMediaCloudID(987654);
    media->setOriginalMediaName(QStringLiteral("Fehlt.webm"));
    KVLogCapture log;
    KVVideostreamer* player = newPlayer(media.get());
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    // Heard after the player: the status it left.
    int statusSeen = -1;
    connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, player,
            [&statusSeen](ErrorObject* error) { statusSeen = error->getErrorStatus(); });
    QTRY_VERIFY_WITH_TIMEOUT(player->isBlocked(), StartTimeoutMs);
    QCOMPARE(statusSeen, int(KVErrorObj::ErrorStatusHandledAndShown));
    QCOMPARE(log.count(QStringLiteral("Could not retrieve the Video URL for Fehlt.webm, id 987654")), 1);
    // Past the lock of the first click, so that the next click is turned away because the player
    // is blocked and for no other reason.
    QTest::qWait(1100);
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    // An accepted click would have disabled the button and sent a second request.
    QVERIFY(playButton(player)->isEnabled());
    QCOMPARE(m_server.requests().size(), 1);
}

// An address is taken only if it names a host and does not fall back to plain http when the server
// itself uses https. Other schemes are refused, local files among them.
void TestKVVideostreamer::streamAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("serverOverTls");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a file") << QStringLiteral("file:///etc/hostname?x=1") << false << false;
    QTest::newRow("rtsp") << QStringLiteral("rtsp://127.0.0.1:9/v?x=1") << false << false;
    QTest::newRow("http beside an https server") << QStringLiteral("http://127.0.0.1:9/v?x=1") << true << false;
    QTest::newRow("no host") << QStringLiteral("https:///v?x=1") << true << false;
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1:9/v?x=1") << true << true;
}

// The address as the server's reply would carry it.
void TestKVVideostreamer::streamAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, serverOverTls);
    QFETCH(bool, accepted);
    std::unique_ptr<KVMedia> media = streamedMedium(m_clip);
    KVVideostreamer* player = newPlayer(media.get());
    // Puts the player into the state of waiting for an address; the signal emitted below then
    // stands in for the answer.
    QTest::mouseClick(playButton(player), Qt::LeftButton);
    const QString serverAddress = KVServerUrlProvider::instance()->getBaseUrl();
    // Only the configured address changes, no TLS connection is made. The copy is needed because
    // replace() works in place and the original is put back below.
    if (serverOverTls)
        KVServerUrlProvider::instance()->setBaseUrl(QString(serverAddress).replace(QLatin1String("http:"), "https:"));
    KVLogCapture log;
    emit KVRestfulCommunicationService::instance()->signalVideostreamingUrlLoaded(media->getMediaCloudID(), address);
    // Restored before the first check, since a failing check leaves the function at once and the
    // following tests would inherit the https address.
    KVServerUrlProvider::instance()->setBaseUrl(serverAddress);
    // Compared by its beginning, because the player appends its resolution to an accepted address.
    QCOMPARE(player->videoUrl().startsWith(address), accepted);
    if (!accepted) {
        QVERIFY(player->isBlocked());
        QCOMPARE(log.count(QStringLiteral("stream address is refused")), 1);
        QVERIFY(!log.text().contains(address.left(12)));
    }
}

// The lock has to be in the handler and not merely in the disabled button, since the space key
// takes no notice of the button. The first key press falls into the lock and must not pause; the
// second comes after it and does.
void TestKVVideostreamer::secondClickWithinASecondIsIgnored()
{
    std::unique_ptr<KVMedia> media = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::WebM, 3);
    QVERIFY(media);
    KVVideostreamer* player = newPlayer(media.get());
    player->setVideoUrl(KVMediaService(KVMediaService::StoringModeDecrypt).mediaFilePath(media->getMediaName()));
    playButton(player)->click();
    QVERIFY(!playButton(player)->isEnabled());
    // A key reaches the handler whatever the button's state.
    QTest::keyClick(player->videoWidget(), Qt::Key_Space);
    QVERIFY(waitForPosition(player));
    QCOMPARE(player->mediaPlayer()->state(), QMediaPlayer::PlayingState);
    QTRY_VERIFY_WITH_TIMEOUT(playButton(player)->isEnabled(), StartTimeoutMs);
    QTest::keyClick(player->videoWidget(), Qt::Key_Space);
    QTRY_COMPARE(player->mediaPlayer()->state(), QMediaPlayer::PausedState);
    QVERIFY(!playButton(player)->isChecked());
}

// Without a video, stopping must not start the lock that a real stop or start brings with it.
void TestKVVideostreamer::stopOnAnIdlePlayerDoesNothing()
{
    auto media = std::make_unique<KVMedia>();
    KVVideostreamer* player = newPlayer(media.get());
    player->stopPlayback();
    QVERIFY(playButton(player)->isEnabled());
    QCOMPARE(player->mediaPlayer()->state(), QMediaPlayer::StoppedState);
}

void TestKVVideostreamer::releasingTheSliderWhilePausedPlays()
{
    std::unique_ptr<KVMedia> media = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::WebM, 3);
    QVERIFY(media);
    KVVideostreamer* player = newPlayer(media.get());
    player->setVideoUrl(KVMediaService(KVMediaService::StoringModeDecrypt).mediaFilePath(media->getMediaName()));
    playButton(player)->click();
    QVERIFY(waitForPosition(player));
    // Each click locks the button, so the pausing click here and the steps after it wait until it
    // is enabled again.
    QTRY_VERIFY_WITH_TIMEOUT(playButton(player)->isEnabled(), StartTimeoutMs);
    playButton(player)->click();
    QTRY_COMPARE(player->mediaPlayer()->state(), QMediaPlayer::PausedState);
    QTRY_VERIFY_WITH_TIMEOUT(playButton(player)->isEnabled(), StartTimeoutMs);
    auto* slider = player->findChild<QSlider*>(QStringLiteral("widgetSeekSlider"));
    // The slider gets its range from the video's duration, in milliseconds. As long as the maximum
    // is smaller, setValue(2000) would be cut down to it.
    QTRY_VERIFY(slider->maximum() > 2000);
    // Put there while paused, then a press and a release of the handle.
    slider->setValue(2000);
    // setSliderDown() emits the pressed and released signals without a mouse, so the test does not
    // depend on where the style draws the handle.
    slider->setSliderDown(true);
    slider->setSliderDown(false);
    QTRY_COMPARE(player->mediaPlayer()->state(), QMediaPlayer::PlayingState);
    QTRY_VERIFY(player->mediaPlayer()->position() >= 2000);
    QVERIFY(!playButton(player)->isChecked());
    QVERIFY(!slider->isEnabled());
}

// The first row decrypts well but holds no video, so the media engine reports the error. The
// second fails earlier, while the file is being decrypted, and is logged with a different text.
void TestKVVideostreamer::unplayableFilesBlockThePlayer_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("logged");
    QTest::newRow("not a video") << QStringLiteral("garbage") << QStringLiteral("Error in KVVideostreamer occured");
    QTest::newRow("a store file that does not decrypt") << QStringLiteral("damaged")
                                                        << QStringLiteral("cannot be decrypted");
}

void TestKVVideostreamer::unplayableFilesBlockThePlayer()
{
    QFETCH(QString, damage);
    QFETCH(QString, logged);
    auto media = std::make_unique<KVMedia>();
    media->setType(KVConnection::KVMediaTypeVideo);
    media->appendMediaFiletype(QStringLiteral("webm"));
    const QString path = KVMediaService(KVMediaService::StoringModeDecrypt).mediaFilePath(media->getMediaName());
    {
        KVIODevice device(path, nullptr, KVIODevice::EncryptedMode);
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.write(QByteArray(40000, 'x'));
    }
    if (damage == QLatin1String("damaged")) {
        // The first block's padding no longer decrypts.
        QFile stored(path);
        // ReadWrite keeps the content, whereas WriteOnly alone would empty the file. The 16 bytes
        // from 16384 on are replaced; the 40000 bytes written above reach well beyond them.
        QVERIFY(stored.open(QIODevice::ReadWrite) && stored.seek(16384));
        stored.write(QByteArray(16, '\0'));
    }
    KVLogCapture log;
    KVVideostreamer* player = newPlayer(media.get());
    player->setVideoUrl(path);
    playButton(player)->click();
    QTRY_VERIFY_WITH_TIMEOUT(player->isBlocked(), StartTimeoutMs);
    QVERIFY(!playButton(player)->isChecked());
    // The log line may come a little after the player is blocked, hence the short wait.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(logged), 1, 3000);
    QVERIFY(log.text().contains(QStringLiteral("medium %1").arg(media->getID())));
    // Waits out the lock, so that the enabled button below shows a click ignored by a blocked
    // player.
    QTest::qWait(1100);
    playButton(player)->click();
    QVERIFY(playButton(player)->isEnabled());
}

// The engine's volume is five times the slider's value, cut off at 100: 10 gives 50, 20 gives 100
// and 30 would give 150.
void TestKVVideostreamer::volume_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("engine");
    QTest::newRow("silent") << 0 << 0;
    QTest::newRow("a tenth") << 10 << 50;
    QTest::newRow("full from 20") << 20 << 100;
    QTest::newRow("the start value") << 30 << 100;
    QTest::newRow("the top of the slider") << 99 << 100;
}

void TestKVVideostreamer::volume()
{
    QFETCH(int, slider);
    QFETCH(int, engine);
    QCOMPARE(KVVideostreamer::engineVolume(slider), engine);
    auto media = std::make_unique<KVMedia>();
    KVVideostreamer* player = newPlayer(media.get());
    // In the row with 30 the slider already stands there, so setValue() emits nothing and the
    // check covers the volume set when the player was made.
    player->findChild<QSlider*>(QStringLiteral("widgetVolumeSlider"))->setValue(slider);
    QCOMPARE(player->mediaPlayer()->volume(), engine);
}

// Muting remembers the slider's value and unmuting brings it back: 12 goes to 0 and returns as 12,
// which is 60 for the engine.
void TestKVVideostreamer::muteAndTheLastVolume()
{
    auto media = std::make_unique<KVMedia>();
    KVVideostreamer* player = newPlayer(media.get());
    auto* slider = player->findChild<QSlider*>(QStringLiteral("widgetVolumeSlider"));
    auto* mute = player->findChild<QPushButton*>(QStringLiteral("toolButtonMuteUnmute"));
    slider->setValue(12);
    mute->click();
    QCOMPARE(slider->value(), 0);
    QCOMPARE(player->mediaPlayer()->volume(), 0);
    mute->click();
    QCOMPARE(slider->value(), 12);
    QCOMPARE(player->mediaPlayer()->volume(), 60);
    // A slider pulled to 0 by hand must not become the remembered volume, or unmuting would leave
    // the player silent. After two more clicks the 12 is back.
    slider->setValue(0);
    mute->click();
    mute->click();
    QCOMPARE(slider->value(), 12);
}

// The duration decides the format for both times: at 3600000 ms the hours appear, even for a
// position of 0, while 3599000 ms still shows minutes and seconds. Parts of a second are not
// shown, so 65400 ms reads 01:05.
void TestKVVideostreamer::timeText_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing loaded") << qint64(0) << qint64(0) << QStringLiteral("00:00 / 00:00");
    QTest::newRow("minutes") << qint64(65400) << qint64(120000) << QStringLiteral("01:05 / 02:00");
    QTest::newRow("an hour") << qint64(0) << qint64(3600000) << QStringLiteral("00:00:00 / 01:00:00");
    QTest::newRow("a second short of an hour") << qint64(3598000) << qint64(3599000)
                                               << QStringLiteral("59:58 / 59:59");
}

void TestKVVideostreamer::timeText()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(QString, text);
    QCOMPARE(KVVideostreamer::timeText(position, duration), text);
}

// The include after this is needed because the class with Q_OBJECT is declared in a .cpp file; its
// meta-object code has to be compiled along with it.
KV_TEST_MAIN(TestKVVideostreamer)
#include "tst_kvvideostreamer.moc"
