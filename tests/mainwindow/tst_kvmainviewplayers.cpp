/*
 * Checks which media players fall silent when the main window changes its page and when it closes.
 * The window is never handed a player: the helpers list theirs with the two shared player
 * controllers, and the window has to reach them from there. File players really play a stored
 * sound and are judged by the state of their engine, while video players play nothing and are
 * judged by counting their stop signals. The window must exist before the page change or close,
 * and the players must be listed by then.
 */
#include <memory>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "KVMainView.h"
#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaplayerController.h"
#include "KVSettingsService.h"
#include "KVStackedWidget.h"
#include "KVStoredMediaFixture.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVVideoPlayerController.h"
#include "KVVideostreamer.h"
#include "Ui_KVMainView.h"

// kv-test: allow-warnings

namespace {

const QString Anna = QStringLiteral("anna@example.org");
const int PlayWaitMs = 15000;

// A playing file player, registered as its callers register it.
struct FilePlayer
{
    std::unique_ptr<KVMedia> medium = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 8);
    std::unique_ptr<QWidget> card;
    // Declared last so that it is destroyed first: the player holds plain pointers to the medium
    // and, if it has one, to the card widget.
    std::unique_ptr<KVMediaPlayer2> player;

    bool start(bool inCard)
    {
        // Without a stored medium there is nothing to play; false makes the calling test fail at
        // its QVERIFY.
        if (!medium)
            return false;
        card = std::make_unique<QWidget>();
        player = std::make_unique<KVMediaPlayer2>(medium.get(), inCard ? card.get() : nullptr);
        KVMediaplayerController::getInstance()->addMediaPlayer(player.get());
        QTest::mouseClick(player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause")), Qt::LeftButton);
        // Playback starts some time after the click, so the engine's state is polled for up to 15
        // seconds.
        return QTest::qWaitFor([this] { return playing(); }, PlayWaitMs);
    }
    bool playing() const { return player->engine().state() == QMediaPlayer::PlayingState; }
    // The body runs before the members are destroyed, so the controller drops the player while it
    // still exists. The check covers a start() that never got as far as creating one.
    ~FilePlayer()
    {
        if (player)
            KVMediaplayerController::getInstance()->removeMediaPlayer(player.get());
    }
};

// The card video player, listed for its card, and the lesson page's.
struct VideoPlayers
{
    KVMedia medium;
    KVVideostreamer card{&medium, KVVideostreamer::VideoplayerModeCard, nullptr};
    KVVideostreamer lesson{&medium, KVVideostreamer::VideoplayerModeLessonPage, nullptr};
    // The spies stand after the players, so they are set up on finished objects and go before
    // them.
    QSignalSpy cardStops{&card, SIGNAL(signalPlaybackStopped())};
    QSignalSpy lessonStops{&lesson, SIGNAL(signalPlaybackStopped())};

    VideoPlayers()
    {
        KVVideoPlayerController::instance()->addPlayer(&card);
        KVVideoPlayerController::instance()->setLessonPlayer(&lesson);
    }
    ~VideoPlayers() { KVVideoPlayerController::instance()->removePlayer(&card); }
};

}

class TestKVMainViewPlayers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageChangeSilencesAllButCardVideos();
    void closingSilencesEveryPlayer();

private:
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    KVMainView* m_pWindow = nullptr;
};

void TestKVMainViewPlayers::initTestCase()
{
    KVStoredMediaFixture::keepTime();
    KVStoredMediaFixture::signIn(Anna);
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
}

void TestKVMainViewPlayers::init()
{
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->clear();
    user->setID(1);
    user->setName(Anna);
    m_pWindow = new KVMainView(nullptr);
}

void TestKVMainViewPlayers::cleanup()
{
    delete m_pWindow;
    m_pWindow = nullptr;
    KVUserController::instance()->getCurrentUser()->clear();
    m_pDatabase.reset();
}

void TestKVMainViewPlayers::pageChangeSilencesAllButCardVideos()
{
    FilePlayer cardAudio;
    FilePlayer lessonAudio;
    QVERIFY(cardAudio.start(true));
    QVERIFY(lessonAudio.start(false));
    VideoPlayers videos;
    QStackedWidget* pages = m_pWindow->form()->stackedWidget;
    // The target must differ from the current page, since setting the same index again changes
    // nothing: page 1 goes to 2, and any other page goes to 1.
    pages->setCurrentIndex(pages->currentIndex() == 1 ? 2 : 1);
    QVERIFY(!cardAudio.playing());
    QVERIFY(!lessonAudio.playing());
    QCOMPARE(videos.lessonStops.count(), 1);
    // A card's sound stops on a page change, but its video goes on; this is the one exception.
    QCOMPARE(videos.cardStops.count(), 0);
}

void TestKVMainViewPlayers::closingSilencesEveryPlayer()
{
    FilePlayer cardAudio;
    QVERIFY(cardAudio.start(true));
    VideoPlayers videos;
    m_pWindow->show();
    m_pWindow->close();
    QVERIFY(!cardAudio.playing());
    // Closing may change the page too, which stops the lesson video once more.
    QVERIFY(videos.lessonStops.count() >= 1);
    // Closing makes no exception for card videos, and it stops them exactly once.
    QCOMPARE(videos.cardStops.count(), 1);
}

KV_TEST_MAIN(TestKVMainViewPlayers)
#include "tst_kvmainviewplayers.moc"
