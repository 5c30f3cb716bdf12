/*
 * Generates short test recordings with gst-launch-1.0 and passes them through the media service,
 * so that tests can play files from the encrypted store. storedMedium() runs the whole path: a
 * plain file in a temporary folder, the encrypted copy under the medium's name, and a KVMedia that
 * describes it. The service reports the end of a copy by a signal, and a local event loop turns
 * that into a call that returns when the copy is over. signIn() has to come before anything is
 * stored, keepTime() before anything is played.
 */
#include "KVStoredMediaFixture.h"

#include <algorithm>
#include <stdexcept>

#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtDebug>

#include "KVCardMediaFixture.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVUser.h"
#include "KVUserController.h"

namespace {

const int GstTimeoutMs = 120000;
const int CopyTimeoutMs = 120000;
// Buffers of 1,024 samples at 44.1 kHz and pictures at 20 per second.
const int SampleRate = 44100;
const int SamplesPerBuffer = 1024;
const int FramesPerSecond = 20;

// Rounds up to whole buffers so that the sound is not shorter than asked: 2 seconds are 88,200
// samples, which gives 87 buffers or 89,088 samples, about 2.02 seconds.
QString buffersFor(int seconds)
{
    return QStringLiteral("num-buffers=%1").arg((seconds * SampleRate + SamplesPerBuffer - 1) / SamplesPerBuffer);
}

}

void KVStoredMediaFixture::signIn(const QString& user)
{
    KVCardMediaFixture::prepareMachine(user);
    KVUserController::instance()->getCurrentUser()->setName(user);
}

void KVStoredMediaFixture::keepTime()
{
    qputenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", "testsink");
}

// A player started again from the start would report a position before the
// pause first; one that resumes is past it in about as long as it ran.
bool KVStoredMediaFixture::resumesWherePaused(const QMediaPlayer& engine, qint64 paused, int waitMs)
{
    // Keeps the lowest position seen from here to the end of the wait. With a pause at 1000, a
    // report of 1010 passes, while 0 followed by 1010 fails although the player got beyond the
    // pause in the end.
    qint64 lowest = engine.position();
    const QMetaObject::Connection follow = QObject::connect(
        &engine, &QMediaPlayer::positionChanged, [&lowest](qint64 position) { lowest = std::min(lowest, position); });
    const bool passed = QTest::qWaitFor([&engine, paused] { return engine.position() > paused; }, waitMs);
    // The lambda writes to a local variable, so the connection must end before the method returns.
    QObject::disconnect(follow);
    return passed && std::min(lowest, engine.position()) >= paused;
}

QStringList KVStoredMediaFixture::pipeline(Kind kind, int seconds, const QString& path, int mp3KilobitsPerSecond)
{
    // The exclamation marks link neighbouring elements and are arguments of their own; no shell
    // reads the list, so they need no quoting.
    const QStringList tone{QStringLiteral("audiotestsrc"), QStringLiteral("wave=sine"), buffersFor(seconds),
                           QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!")};
    const QStringList sink{QStringLiteral("filesink"), QStringLiteral("location=") + path};
    switch (kind) {
    case Wav:
        return tone + QStringList{QStringLiteral("wavenc"), QStringLiteral("!")} + sink;
    case Mp3:
        return tone + QStringList{QStringLiteral("lamemp3enc"), QStringLiteral("target=bitrate"),
                                  QStringLiteral("bitrate=%1").arg(mp3KilobitsPerSecond), QStringLiteral("cbr=true"),
                                  QStringLiteral("!")}
               + sink;
    case WebM:
        break;
    }
    // No link mark stands after the sink or between the two branches, so gst-launch starts a new
    // chain at each of these places. Both branches end in "mux.", the muxer named at the front,
    // which joins picture and sound. At 20 pictures per second, 2 seconds need 40 of them.
    return QStringList{QStringLiteral("webmmux"), QStringLiteral("name=mux"), QStringLiteral("!")} + sink
           + QStringList{QStringLiteral("videotestsrc"),
                         QStringLiteral("num-buffers=%1").arg(seconds * FramesPerSecond),
                         QStringLiteral("!"),
                         QStringLiteral("video/x-raw,width=160,height=120,framerate=%1/1").arg(FramesPerSecond),
                         QStringLiteral("!"),
                         QStringLiteral("vp8enc"),
                         QStringLiteral("deadline=1"),
                         QStringLiteral("!"),
                         QStringLiteral("mux.")}
           + tone + QStringList{QStringLiteral("vorbisenc"), QStringLiteral("!"), QStringLiteral("mux.")};
}

bool KVStoredMediaFixture::makePlainFile(Kind kind, int seconds, const QString& path, int mp3KilobitsPerSecond)
{
    const QStringList arguments = QStringList{QStringLiteral("-q")} + pipeline(kind, seconds, path, mp3KilobitsPerSecond);
    QProcess gst;
    gst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gst.start(QStringLiteral("gst-launch-1.0"), arguments);
    // The wait also fails when the program cannot be started. The size is checked too, because an
    // exit code of 0 alone does not show that anything was written.
    const bool made = gst.waitForFinished(GstTimeoutMs) && gst.exitStatus() == QProcess::NormalExit
                      && gst.exitCode() == 0 && QFile(path).size() > 0;
    if (!made)
        qWarning().noquote() << "gst-launch-1.0 failed:" << arguments.join(QLatin1Char(' ')) << gst.errorString();
    return made;
}

QString KVStoredMediaFixture::storeEncrypted(const QString& plainPath, const QString& mediaName)
{
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // Heard from before the copy starts: the worker may finish at once.
    QObject::connect(&service, &KVMediaService::signalFilesaved, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    try {
        service.setFilenamesAndInitialize(plainPath, mediaName, KVMediaService::DirectoryModeMediaFolder);
    } catch (const std::runtime_error& error) {
        qWarning() << "The media store refused" << plainPath << error.what();
        return QString();
    }
    service.processSaving();
    timeout.start(CopyTimeoutMs);
    // Runs until the service reports the saved file or the time is up. The single-shot timer is
    // still active afterwards if the signal came first; after a timeout or a failed copy the file
    // is not published.
    loop.exec();
    // The fixture's callers store the row themselves: the file takes its name now.
    if (!timeout.isActive() || !service.lastCopySucceeded() || !service.publishStoredFile(mediaName))
        return QString();
    return service.mediaFilePath(mediaName);
}

std::unique_ptr<KVMedia> KVStoredMediaFixture::storedMedium(Kind kind, int seconds)
{
    // The folder and the plain file in it are deleted when this method returns, on success and
    // failure alike. That is possible because storeEncrypted() waits for the end of the copy.
    QTemporaryDir plainFolder;
    const QString plainName = QStringLiteral("Aufnahme.") + extension(kind);
    const QString plainPath = plainFolder.filePath(plainName);
    if (!plainFolder.isValid() || !makePlainFile(kind, seconds, plainPath))
        return nullptr;
    auto medium = std::make_unique<KVMedia>();
    medium->appendMediaFiletype(extension(kind));
    medium->setOriginalMediaName(plainName);
    medium->setType(mediaType(kind));
    if (storeEncrypted(plainPath, medium->getMediaName()).isEmpty())
        return nullptr;
    return medium;
}

QString KVStoredMediaFixture::extension(Kind kind)
{
    switch (kind) {
    case Wav:
        return QStringLiteral("wav");
    case Mp3:
        return QStringLiteral("mp3");
    case WebM:
        break;
    }
    return QStringLiteral("webm");
}

KVConnection::KVMediaType KVStoredMediaFixture::mediaType(Kind kind)
{
    return kind == WebM ? KVConnection::KVMediaTypeVideo : KVConnection::KVMediaTypeAudio;
}
