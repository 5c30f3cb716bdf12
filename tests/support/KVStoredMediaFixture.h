#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "KVConnection.h"

class KVMedia;
class QMediaPlayer;

// Short playable media made with gst-launch-1.0 and stored encrypted in the
// signed-in user's media store, as an import stores them: WAV and MP3 as
// audio, WebM (VP8 picture, Vorbis sound) as video.
class KVStoredMediaFixture
{
public:
    enum Kind { Wav, Mp3, WebM };

    // Once per test program: the machine identity and the signed-in user
    // whose key the media store uses.
    static void signIn(const QString& user);
    // Before the first player: an audio sink that keeps time without a sound
    // device. fakesink plays as fast as it can, so a medium would end at once.
    static void keepTime();

    // A plain file of about `seconds` length, an MP3 at the bit rate given;
    // false, with a warning naming the pipeline, when gst-launch-1.0 failed.
    static bool makePlainFile(Kind kind, int seconds, const QString& path, int mp3KilobitsPerSecond = 128);
    // Copies a plain file encrypted into the media store under the media
    // name: the stored file's path, empty when the copy failed.
    static QString storeEncrypted(const QString& plainPath, const QString& mediaName);
    // A fresh medium of the kind, stored encrypted under a new media name;
    // the plain file it was made from is gone again. Null on failure.
    static std::unique_ptr<KVMedia> storedMedium(Kind kind, int seconds = 2);

    // After a resume: whether the player goes on past the paused position
    // within the wait, having reported no position before it on the way.
    static bool resumesWherePaused(const QMediaPlayer& engine, qint64 paused, int waitMs);

    static QString extension(Kind kind);
    static KVConnection::KVMediaType mediaType(Kind kind);

private:
    static QStringList pipeline(Kind kind, int seconds, const QString& path, int mp3KilobitsPerSecond);
};
