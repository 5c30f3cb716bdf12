// Start and seek of the media players on a signed-in user's encrypted media
// store, each beside a baseline doing the same work with the raw libraries in
// the same run: the stored file decrypted whole with EVP AES-256-CBC into a
// plain file, and a bare QMediaPlayer on that file. One function per medium;
// each prints its figures with their baselines and ratios. A seek counts as
// done when playback has gone on past the target. Each figure is the median
// of several runs, ours and the baseline's taken in turn: a single start of
// a few dozen milliseconds swings with the load of a shared machine. The
// start is also printed beside the baseline's bare player alone, without its
// decryption: the floor that no player on this machine starts below.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <openssl/evp.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "KVBenchSetUp.h"
#include "KVBenchTiming.h"
#include "KVCryptoService.h"
#include "KVIODevice.h"
#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaService.h"
#include "KVStoredMediaFixture.h"
#include "KVTestEnvironment.h"
#include "KVVideostreamer.h"

namespace {

const QString BenchUser = QStringLiteral("bench@example.org");
const int WaitMs = 120000;
const double SeekShare = 0.9;
const int Runs = 5;

struct RawKey
{
    unsigned char key[32] = {};
    unsigned char iv[16] = {};
};

RawKey userKey()
{
    KVCryptoService* crypto = KVCryptoService::instance();
    const QByteArray keyText = crypto->getEncryptionKey(BenchUser);
    const QVector<unsigned char> keyData = crypto->calculateThirtyTwoByteKeyData(keyText);
    const QVector<unsigned char> salt = crypto->calculateEightByteSaltData(keyText);
    RawKey raw;
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), salt.constData(), keyData.constData(), keyData.size(), 5, raw.key,
                   raw.iv);
    return raw;
}

// The baseline's decryption: every stored block by itself, as the store keeps them.
bool decryptIntoPlainFile(const QString& storedPath, const QString& plainPath, const RawKey& raw)
{
    QFile stored(storedPath);
    QFile plain(plainPath);
    if (!stored.open(QIODevice::ReadOnly) || !plain.open(QIODevice::WriteOnly))
        return false;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    QByteArray output(int(KVIODevice::StoredBlockSize), Qt::Uninitialized);
    bool ok = true;
    QByteArray block;
    while (ok && !(block = stored.read(KVIODevice::StoredBlockSize)).isEmpty()) {
        auto* out = reinterpret_cast<unsigned char*>(output.data());
        int updateLength = 0;
        int finalLength = 0;
        ok = EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, raw.key, raw.iv)
             && EVP_DecryptUpdate(context, out, &updateLength, reinterpret_cast<const unsigned char*>(block.constData()),
                                  block.size())
             && EVP_DecryptFinal_ex(context, out + updateLength, &finalLength)
             && plain.write(output.constData(), updateLength + finalLength) == updateLength + finalLength;
    }
    EVP_CIPHER_CTX_free(context);
    return ok;
}

// Milliseconds from the start of the work until the condition holds; -1 when
// it never did. The wait is an event loop that sleeps until the next event, so
// a player fed from this thread is not held up by the polling.
double millisecondsUntil(const std::function<void()>& work, const std::function<bool()>& condition)
{
    QEventLoop loop;
    QTimer poll;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    work();
    poll.start(1);
    giveUp.start(WaitMs);
    if (!condition())
        loop.exec();
    return condition() ? timer.nsecsElapsed() / 1e6 : -1;
}

void printFigure(const char* figure, double ours, double baseline, double goal)
{
    std::printf("%-34s ours %9.1f ms   baseline %9.1f ms   ratio %6.3f   (goal at most %.1f)\n", figure, ours, baseline,
                ours / baseline, goal);
}

struct PlayerFigures
{
    double start = -1;
    double seek = -1;
    // The baseline's start without its decryption: the floor of a bare player.
    double playerStart = -1;
};

// A 50 MB MP3 in the file media player.
PlayerFigures fileMediaPlayerFigures(KVMedia& medium, qint64 durationMs)
{
    PlayerFigures figures;
    KVMediaPlayer2 player(&medium, nullptr);
    player.show();
    auto* play = player.findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause"));
    figures.start = millisecondsUntil([play] { play->click(); }, [&player] { return player.engine().position() > 0; });
    auto* seekSlider = player.findChild<QSlider*>(QStringLiteral("widgetSeekSlider"));
    kvBenchRequire(QTest::qWaitFor([&player, seekSlider] { return player.engine().isSeekable() && seekSlider->maximum() > 0; },
                                   WaitMs),
                   "player seekable");
    const int target = int(durationMs * SeekShare / 1000);
    figures.seek = millisecondsUntil(
        [seekSlider, target] {
            seekSlider->setSliderDown(true);
            seekSlider->setSliderPosition(target);
            seekSlider->setSliderDown(false);
        },
        [&player, target] { return player.engine().position() > qint64(target) * 1000; });
    player.stopPlayback();
    return figures;
}

// The baseline: decrypt the whole stored file, then a bare player on the plain copy.
// Its start is also told without the decryption, the floor of any player.
PlayerFigures bareFigures(const QString& storedPath, const QString& plainPath, qint64 durationMs)
{
    // Each run writes a new copy, as the first did, not over the copy of the run before.
    QFile::remove(plainPath);
    PlayerFigures figures;
    QMediaPlayer player;
    const RawKey raw = userKey();
    double decryption = 0;
    figures.start = millisecondsUntil(
        [&] {
            decryption = kvBenchMilliseconds([&] { decryptIntoPlainFile(storedPath, plainPath, raw); });
            player.setMedia(QUrl::fromLocalFile(plainPath));
            player.play();
        },
        [&player] { return player.position() > 0; });
    figures.playerStart = figures.start < 0 ? -1 : figures.start - decryption;
    const qint64 target = qint64(durationMs * SeekShare) / 1000 * 1000;
    // A player ignores a seek before it knows it can.
    kvBenchRequire(QTest::qWaitFor([&player] { return player.isSeekable() && player.duration() > 0; }, WaitMs),
                   "player seekable");
    figures.seek = millisecondsUntil([&] { player.setPosition(target); },
                                     [&player, target] { return player.position() > target; });
    player.stop();
    return figures;
}

// The median, or -1 when any run failed.
double medianOrFailure(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.front() < 0 ? -1 : values.at(values.size() / 2);
}

struct MedianFigures
{
    PlayerFigures ours;
    PlayerFigures bare;
};

// Each run plays the medium afresh, the baseline first, then ours.
MedianFigures medianFigures(const std::function<PlayerFigures()>& ours, const std::function<PlayerFigures()>& bare)
{
    std::vector<double> oursStarts;
    std::vector<double> oursSeeks;
    std::vector<double> bareStarts;
    std::vector<double> bareSeeks;
    std::vector<double> barePlayerStarts;
    for (int run = 0; run < Runs; ++run) {
        const PlayerFigures bareRun = bare();
        const PlayerFigures oursRun = ours();
        bareStarts.push_back(bareRun.start);
        bareSeeks.push_back(bareRun.seek);
        barePlayerStarts.push_back(bareRun.playerStart);
        oursStarts.push_back(oursRun.start);
        oursSeeks.push_back(oursRun.seek);
    }
    return {{medianOrFailure(oursStarts), medianOrFailure(oursSeeks)},
            {medianOrFailure(bareStarts), medianOrFailure(bareSeeks), medianOrFailure(barePlayerStarts)}};
}

bool printMedianFigures(const char* medium, const QString& storedPath, const MedianFigures& figures)
{
    std::printf("%s of %.1f MB, medians of %d runs\n", medium, QFile(storedPath).size() / 1e6, Runs);
    printFigure("start of playback", figures.ours.start, figures.bare.start, 0.3);
    std::printf("  %-32s ours %9.1f ms   bare player %6.1f ms   ratio %6.3f   (its decryption left out)\n",
                "start beside the bare player", figures.ours.start, figures.bare.playerStart,
                figures.ours.start / figures.bare.playerStart);
    printFigure("seek to 90 %", figures.ours.seek, figures.bare.seek, 2.0);
    return figures.ours.start > 0 && figures.bare.start > 0 && figures.ours.seek >= 0 && figures.bare.seek >= 0;
}

bool benchMp3(QTemporaryDir& folder)
{
    // About 50 MB at 320 kbit/s.
    const int seconds = 1310;
    const QString plainPath = folder.filePath(QStringLiteral("bench.mp3"));
    if (!KVStoredMediaFixture::makePlainFile(KVStoredMediaFixture::Mp3, seconds, plainPath, 320))
        return false;
    KVMedia medium;
    medium.appendMediaFiletype(QStringLiteral("mp3"));
    medium.setType(KVConnection::KVMediaTypeAudio);
    medium.setOriginalMediaName(QStringLiteral("bench.mp3"));
    const QString storedPath = KVStoredMediaFixture::storeEncrypted(plainPath, medium.getMediaName());
    QFile::remove(plainPath);
    if (storedPath.isEmpty())
        return false;
    const qint64 durationMs = qint64(seconds) * 1000;
    const QString plainCopy = folder.filePath(QStringLiteral("baseline.mp3"));
    return printMedianFigures("MP3", storedPath,
                              medianFigures([&] { return fileMediaPlayerFigures(medium, durationMs); },
                                            [&] { return bareFigures(storedPath, plainCopy, durationMs); }));
}

// A WebM of about 100 MB (VP8 noise at 20 Mbit/s, Vorbis sound): the
// fixture's small pictures would take hours to reach that size.
const int WebmFrames = 1240;
const int WebmFramesPerSecond = 30;
// How far past its target a seek may land: a key frame's distance and more.
const int SeekLandingMs = 5000;

bool makeLargeWebm(const QString& path)
{
    const QStringList arguments{
        QStringLiteral("-q"), QStringLiteral("webmmux"), QStringLiteral("name=mux"), QStringLiteral("!"),
        QStringLiteral("filesink"), QStringLiteral("location=") + path, QStringLiteral("videotestsrc"),
        QStringLiteral("pattern=snow"), QStringLiteral("num-buffers=%1").arg(WebmFrames), QStringLiteral("!"),
        QStringLiteral("video/x-raw,width=640,height=360,framerate=%1/1").arg(WebmFramesPerSecond), QStringLiteral("!"),
        QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("cpu-used=16"),
        QStringLiteral("target-bitrate=20000000"), QStringLiteral("end-usage=cbr"), QStringLiteral("!"),
        QStringLiteral("mux."), QStringLiteral("audiotestsrc"),
        QStringLiteral("num-buffers=%1").arg(WebmFrames * 44100 / WebmFramesPerSecond / 1024), QStringLiteral("!"),
        QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("vorbisenc"), QStringLiteral("!"),
        QStringLiteral("mux.")};
    QProcess gst;
    gst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gst.start(QStringLiteral("gst-launch-1.0"), arguments);
    return gst.waitForFinished(WaitMs * 5) && gst.exitStatus() == QProcess::NormalExit && gst.exitCode() == 0;
}

// The video player inside a card, from the click on play to the first position.
PlayerFigures videostreamerFigures(KVMedia& medium, const QString& storedPath, qint64 durationMs)
{
    PlayerFigures figures;
    QWidget card;
    auto* player = new KVVideostreamer(&medium, KVVideostreamer::VideoplayerModeCard, &card);
    player->resize(640, 400);
    player->setVideoUrl(storedPath);
    card.show();
    auto* play = player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause"));
    figures.start = millisecondsUntil([play] { play->click(); },
                                      [player] { return player->mediaPlayer()->position() > 0; });
    auto* seekSlider = player->findChild<QSlider*>(QStringLiteral("widgetSeekSlider"));
    // The controls are locked for a second after play.
    const bool seekable = QTest::qWaitFor(
        [player, seekSlider] {
            return player->mediaPlayer()->isSeekable() && seekSlider->maximum() > 0 && seekSlider->isEnabled();
        },
        WaitMs);
    if (!seekable)
        return figures;
    const int target = int(durationMs * SeekShare);
    figures.seek = millisecondsUntil(
        [seekSlider, target] {
            seekSlider->setSliderDown(true);
            seekSlider->setSliderPosition(target);
            seekSlider->setSliderDown(false);
        },
        [player, target] {
            // Landing at the end of the medium is no seek.
            const qint64 position = player->mediaPlayer()->position();
            return position > target && position < target + SeekLandingMs;
        });
    player->stopPlayback();
    return figures;
}

bool benchWebm(QTemporaryDir& folder)
{
    const QString plainPath = folder.filePath(QStringLiteral("bench.webm"));
    if (!makeLargeWebm(plainPath))
        return false;
    KVMedia medium;
    medium.appendMediaFiletype(QStringLiteral("webm"));
    medium.setType(KVConnection::KVMediaTypeVideo);
    medium.setOriginalMediaName(QStringLiteral("bench.webm"));
    const QString storedPath = KVStoredMediaFixture::storeEncrypted(plainPath, medium.getMediaName());
    QFile::remove(plainPath);
    if (storedPath.isEmpty())
        return false;
    const qint64 durationMs = qint64(WebmFrames) * 1000 / WebmFramesPerSecond;
    const QString plainCopy = folder.filePath(QStringLiteral("baseline.webm"));
    return printMedianFigures("WebM", storedPath,
                              medianFigures([&] { return videostreamerFigures(medium, storedPath, durationMs); },
                                            [&] { return bareFigures(storedPath, plainCopy, durationMs); }));
}

}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    KVStoredMediaFixture::keepTime();
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    KVStoredMediaFixture::signIn(BenchUser);
    QTemporaryDir folder;
    bool measured = benchMp3(folder);
    measured = benchWebm(folder) && measured;
    if (!measured)
        std::fprintf(stderr, "bench_players: a medium could not be made, stored or played\n");
    return measured ? 0 : 1;
}
