/*
 * Exercises two singleton registries against real players: one lists audio file players, the other
 * video players plus a current and a lesson player. The audio tests mostly start playback through
 * the player's own button, let a registry act, then read the engine state to see who still plays.
 * The video tests start nothing and count stop signals instead. Because both registries outlive
 * each test, a test must leave them without its players: cleanup() does this for the audio list
 * only, so video tests unlist their own.
 */
#include <memory>
#include <vector>

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaplayerController.h"
#include "KVStoredMediaFixture.h"
#include "KVTestMain.h"
#include "KVVideoPlayerController.h"
#include "KVVideostreamer.h"

// kv-test: allow-warnings

namespace {

// Upper limit in milliseconds, not a fixed delay: the wait ends as soon as its condition holds.
const int PlayWaitMs = 15000;

// A file player that plays its own stored medium.
struct PlayingPlayer
{
    // Declared before the player so that it is destroyed after it: members go in reverse order,
    // and the player is built on a raw pointer to this medium.
    std::unique_ptr<KVMedia> medium = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 6);
    std::unique_ptr<KVMediaPlayer2> player;

    // Clicks the play button as a user would, then runs the event loop until the engine reports
    // playing. Returns false when there is no stored medium or playback does not begin in time.
    bool start()
    {
        if (!medium)
            return false;
        player = std::make_unique<KVMediaPlayer2>(medium.get(), nullptr);
        QTest::mouseClick(player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause")), Qt::LeftButton);
        return QTest::qWaitFor([this] { return isPlaying(); }, PlayWaitMs);
    }
    // Dereferences the player, so it may be called only after start() has created one and while
    // that player still exists.
    bool isPlaying() const { return player->engine().state() == QMediaPlayer::PlayingState; }
};

}

class TestKVMediaPlayerControllers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void filePlayerIsListedOnce();
    void removingStopsEvenAnUnlistedPlayer();
    void stopAllSparesTheGivenPlayer_data();
    void stopAllSparesTheGivenPlayer();
    void walkSurvivesPlayersDeletedOnTheWay();
    void freeingDeletesAndUnlistsEveryPlayer();
    void lessonAudioWiringSparesTheStartingPlayer();
    void videoPlayerListedTwiceIsStoppedTwice();
    void videoStopsAnswerTrueWithNothingToStop();
    void currentVideoPlayerIsSetAndCleared_data();
    void currentVideoPlayerIsSetAndCleared();
    void lessonVideoPlayerIsForgottenWhenDeleted();
};

void TestKVMediaPlayerControllers::initTestCase()
{
    KVStoredMediaFixture::keepTime();
    KVStoredMediaFixture::signIn(QStringLiteral("anna@example.org"));
}

// QTest runs this after every test function and every data row, so audio players left listed by
// one case do not reach the next.
void TestKVMediaPlayerControllers::cleanup()
{
    KVMediaplayerController* files = KVMediaplayerController::getInstance();
    for (KVMediaPlayer2* player : files->mediaPlayers())
        files->removeMediaPlayer(player);
}

void TestKVMediaPlayerControllers::filePlayerIsListedOnce()
{
    KVMedia medium;
    KVMediaPlayer2 player(&medium, nullptr);
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    registry->addMediaPlayer(&player);
    registry->addMediaPlayer(&player);
    QCOMPARE(registry->mediaPlayers(), QList<KVMediaPlayer2*>{&player});
    registry->removeMediaPlayer(&player);
    QVERIFY(registry->mediaPlayers().isEmpty());
}

// The player is never added here, yet removal must still stop it: stopping may not depend on
// finding it in the list.
void TestKVMediaPlayerControllers::removingStopsEvenAnUnlistedPlayer()
{
    PlayingPlayer playing;
    QVERIFY(playing.start());
    KVMediaplayerController::getInstance()->removeMediaPlayer(playing.player.get());
    QVERIFY(!playing.isPlaying());
}

// The number is an index into the three players of the test; -1 stands for passing a null pointer,
// which spares nobody.
void TestKVMediaPlayerControllers::stopAllSparesTheGivenPlayer_data()
{
    QTest::addColumn<int>("spared");
    QTest::newRow("none spared") << -1;
    QTest::newRow("first spared") << 0;
    QTest::newRow("an unlisted player spared") << 2;
}

// Players 0 and 1 are listed, player 2 is not. With -1, both listed ones stop; with 0, only player
// 1 stops; with 2, both stop again, as the spared one was never on the list. Player 2 keeps
// playing in every row.
void TestKVMediaPlayerControllers::stopAllSparesTheGivenPlayer()
{
    QFETCH(int, spared);
    std::vector<PlayingPlayer> players(3);
    for (PlayingPlayer& playing : players)
        QVERIFY(playing.start());
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    registry->addMediaPlayer(players[0].player.get());
    registry->addMediaPlayer(players[1].player.get());
    registry->stopPlaybackOnAllPlayers(spared < 0 ? nullptr : players[size_t(spared)].player.get());
    QCOMPARE(players[0].isPlaying(), spared == 0);
    QVERIFY(!players[1].isPlaying());
    QVERIFY(players[2].isPlaying());
}

void TestKVMediaPlayerControllers::walkSurvivesPlayersDeletedOnTheWay()
{
    std::vector<PlayingPlayer> players(3);
    for (PlayingPlayer& playing : players)
        QVERIFY(playing.start());
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    for (PlayingPlayer& playing : players) {
        // Lets a dying player take itself off the list, which the deletion in the middle of the
        // walk below relies on.
        QObject::connect(playing.player.get(), &KVMediaPlayer2::signalMediaPlayerAboutToDisappear, registry,
                         &KVMediaplayerController::removeMediaPlayer);
        registry->addMediaPlayer(playing.player.get());
    }
    // The first player's stop takes the second one with it.
    const QMetaObject::Connection deletion =
        QObject::connect(&players[0].player->engine(), &QMediaPlayer::stateChanged, &players[0].player->engine(),
                         [&players] { players[1].player.reset(); });
    registry->stopPlaybackOnAllPlayers();
    // The lambda holds a reference to the local vector, so it must be gone before teardown, when
    // another state change could run it on players being destroyed.
    QObject::disconnect(deletion);
    QVERIFY(!players[1].player);
    QVERIFY(!players[2].isPlaying());
    // Three were listed and one was deleted, leaving two: stopping a player does not unlist it.
    QCOMPARE(registry->mediaPlayers().size(), 2);
}

void TestKVMediaPlayerControllers::freeingDeletesAndUnlistsEveryPlayer()
{
    KVMedia medium;
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    // A QPointer turns null when its object is destroyed, which proves deletion without touching
    // freed memory. The players have no parent, so nothing else would delete them.
    QList<QPointer<KVMediaPlayer2>> players;
    for (int i = 0; i < 3; ++i) {
        auto* player = new KVMediaPlayer2(&medium, nullptr);
        QObject::connect(player, &KVMediaPlayer2::signalMediaPlayerAboutToDisappear, registry,
                         &KVMediaplayerController::removeMediaPlayer);
        registry->addMediaPlayer(player);
        players.append(player);
    }
    registry->freeAllPlayersOnSync();
    QVERIFY(registry->mediaPlayers().isEmpty());
    for (const QPointer<KVMediaPlayer2>& player : players)
        QVERIFY(player.isNull());
}

// Play after pause goes on where it paused, with the button pressed.
void TestKVMediaPlayerControllers::lessonAudioWiringSparesTheStartingPlayer()
{
    PlayingPlayer lesson;
    QVERIFY(lesson.start());
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    // Connected only after the first start, so just the second play click goes through it. The
    // signal must supply the player to spare, since a default argument of a slot is not used in
    // such a connection. Being listed itself, the player would otherwise be stopped by its own
    // request.
    QObject::connect(lesson.player.get(), &KVMediaPlayer2::signalMediaPlayerRequestedToBeginPlayback, registry,
                     &KVMediaplayerController::stopPlaybackOnAllPlayers);
    registry->addMediaPlayer(lesson.player.get());
    auto* playButton = lesson.player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause"));
    // Playing well past the beginning first makes a resume at the pause point distinguishable from
    // a restart at zero.
    QTRY_VERIFY(lesson.player->engine().position() >= 1500);
    QTest::mouseClick(playButton, Qt::LeftButton);
    QTRY_COMPARE(lesson.player->engine().state(), QMediaPlayer::PausedState);
    const qint64 paused = lesson.player->engine().position();
    QTest::mouseClick(playButton, Qt::LeftButton);
    QTRY_VERIFY(lesson.isPlaying());
    QVERIFY(playButton->isChecked());
    QVERIFY(KVStoredMediaFixture::resumesWherePaused(lesson.player->engine(), paused, PlayWaitMs));
    QVERIFY(lesson.isPlaying());
}

// Unlike the audio list, this one keeps duplicates. Two adds give two stop signals, though nothing
// was playing, and each removal drops one entry: 2, then 1, then 0.
void TestKVMediaPlayerControllers::videoPlayerListedTwiceIsStoppedTwice()
{
    KVMedia medium;
    KVVideostreamer player(&medium, KVVideostreamer::VideoplayerModeCard, nullptr);
    KVVideoPlayerController* registry = KVVideoPlayerController::instance();
    registry->addPlayer(&player);
    registry->addPlayer(&player);
    QSignalSpy stopped(&player, SIGNAL(signalPlaybackStopped()));
    QVERIFY(registry->stopCurrentPlaybackOnAllPlayers());
    QCOMPARE(stopped.count(), 2);
    registry->removePlayer(&player);
    QCOMPARE(registry->players().count(&player), 1);
    registry->removePlayer(&player);
    QVERIFY(!registry->players().contains(&player));
}

// Having no current player and an empty list counts as success, not failure. This holds only if
// earlier video tests left nothing behind.
void TestKVMediaPlayerControllers::videoStopsAnswerTrueWithNothingToStop()
{
    KVVideoPlayerController* registry = KVVideoPlayerController::instance();
    QVERIFY(registry->stopCurrentPlayback());
    QVERIFY(registry->stopCurrentPlaybackOnAllPlayers());
    QVERIFY(!registry->isCurrentlyAPlayerActive());
}

// The first four endings must clear the current player; the last names a different player and must
// leave it set.
void TestKVMediaPlayerControllers::currentVideoPlayerIsSetAndCleared_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("the registry stops it") << "stop current";
    QTest::newRow("it stops") << "stopped";
    QTest::newRow("it leaves the list") << "removed";
    QTest::newRow("it is deleted") << "deleted";
    QTest::newRow("another one stops") << "other stopped";
}

void TestKVMediaPlayerControllers::currentVideoPlayerIsSetAndCleared()
{
    QFETCH(QString, ending);
    KVMedia medium;
    // Held by pointer so that the "deleted" row can destroy it in mid-test.
    auto player = std::make_unique<KVVideostreamer>(&medium, KVVideostreamer::VideoplayerModeCard, nullptr);
    KVVideostreamer other(&medium, KVVideostreamer::VideoplayerModeCard, nullptr);
    KVVideoPlayerController* registry = KVVideoPlayerController::instance();
    registry->addPlayer(player.get());
    registry->setCurrentPlayer(player.get());
    QVERIFY(registry->isCurrentlyAPlayerActive());
    QSignalSpy stopped(player.get(), SIGNAL(signalPlaybackStopped()));
    if (ending == QLatin1String("stop current"))
        QVERIFY(registry->stopCurrentPlayback());
    else if (ending == QLatin1String("stopped"))
        registry->clearCurrentPlayer(player.get());
    else if (ending == QLatin1String("removed"))
        registry->removePlayer(player.get());
    else if (ending == QLatin1String("deleted"))
        player.reset();
    else
        registry->clearCurrentPlayer(&other);
    const bool stillCurrent = ending == QLatin1String("other stopped");
    QCOMPARE(registry->isCurrentlyAPlayerActive(), stillCurrent);
    // In the "deleted" row both pointers are null and would compare equal; the extra check on the
    // player turns that into false, as expected.
    QCOMPARE(registry->currentPlayer() == player.get() && player, stillCurrent);
    // Only stopping through the registry emits the signal; the other endings just forget the
    // player, so they count 0. The deleted player is left out.
    if (player)
        QCOMPARE(stopped.count(), ending == QLatin1String("stop current") ? 1 : 0);
    // Also clears the current player in the "other stopped" row, before the player dies. After
    // "removed" it is a repeated removal, and after "deleted" it passes null, so the registry has
    // to accept both.
    registry->removePlayer(player.get());
}

// The lesson player is set without being added to the list, and stopping it signals once. After
// its deletion the registry must return null, and a further stop must do no harm.
void TestKVMediaPlayerControllers::lessonVideoPlayerIsForgottenWhenDeleted()
{
    KVMedia medium;
    auto player = std::make_unique<KVVideostreamer>(&medium, KVVideostreamer::VideoplayerModeLessonPage, nullptr);
    KVVideoPlayerController* registry = KVVideoPlayerController::instance();
    registry->setLessonPlayer(player.get());
    QSignalSpy stopped(player.get(), SIGNAL(signalPlaybackStopped()));
    registry->stopLessonPlayback();
    QCOMPARE(stopped.count(), 1);
    player.reset();
    QVERIFY(!registry->lessonPlayer());
    registry->stopLessonPlayback();
}

KV_TEST_MAIN(TestKVMediaPlayerControllers)
#include "tst_kvmediaplayercontrollers.moc"
