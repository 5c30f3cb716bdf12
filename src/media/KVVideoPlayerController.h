#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class KVVideostreamer;

// The process-wide list of the card video players, the one of them that last
// started, and the lesson page's video player, which the main window stops
// with the file players. The players are not owned; a card player may be
// listed more than once.
class KVVideoPlayerController : public QObject
{
    Q_OBJECT

public:
    static KVVideoPlayerController* instance();

    void addPlayer(KVVideostreamer* player);
    // The first listing of the player goes.
    void removePlayer(KVVideostreamer* player);
    // Stops and forgets the current player, if there is one; true.
    bool stopCurrentPlayback();
    // Stops every listed player, a player listed twice twice; true.
    bool stopCurrentPlaybackOnAllPlayers();
    bool isCurrentlyAPlayerActive() const;

    // A player that starts becomes the current one; it is forgotten when it
    // stops or is deleted.
    void setCurrentPlayer(KVVideostreamer* player);
    void clearCurrentPlayer(KVVideostreamer* player);
    KVVideostreamer* currentPlayer() const;
    QList<KVVideostreamer*> players() const;

    // The lesson page's video player, null when none is shown.
    void setLessonPlayer(KVVideostreamer* player);
    KVVideostreamer* lessonPlayer() const;
    void stopLessonPlayback();

private slots:
    void slotPlayerDestroyed(QObject* player);

private:
    KVVideoPlayerController() = default;

    QList<KVVideostreamer*> m_players;
    QPointer<KVVideostreamer> m_pCurrent;
    QPointer<KVVideostreamer> m_pLessonPlayer;
};
