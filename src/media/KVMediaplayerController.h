#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class KVMediaPlayer2;

// The process-wide list of file players (card audio, lesson audio): a player
// that starts stops the others, and the main window silences them all. The
// players are not owned; a player occurs once.
class KVMediaplayerController : public QObject
{
    Q_OBJECT

public:
    static KVMediaplayerController* getInstance();
    QList<KVMediaPlayer2*> mediaPlayers() const;

public slots:
    // Every registered player but `except` (all of them without one).
    void stopPlaybackOnAllPlayers(KVMediaPlayer2* except = nullptr);
    void pausePlaybackOnAllPlayers();
    void freeAllPlayersOnSync();
    void addMediaPlayer(KVMediaPlayer2* player);
    void removeMediaPlayer(KVMediaPlayer2* player);

private slots:
    void slotPlayerDestroyed(QObject* player);

private:
    KVMediaplayerController() = default;
    // Stopping or deleting a player can register or unregister others: the
    // walk goes over what was listed when it began, skipping players gone since.
    QList<QPointer<KVMediaPlayer2>> snapshot() const;

    QList<KVMediaPlayer2*> m_players;
};
