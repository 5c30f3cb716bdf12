#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class KVVideostreamer;

// The process-wide list of video players and the one that plays.
class KVVideoPlayerController : public QObject
{
    Q_OBJECT

public:
    static KVVideoPlayerController* instance();

    void addPlayer(KVVideostreamer* player);
    void removePlayer(KVVideostreamer* player);
    void stopCurrentPlayback();
    // The player that began playback; the one before it stops.
    void setCurrentPlayer(KVVideostreamer* player);
    KVVideostreamer* currentPlayer() const;
    QList<KVVideostreamer*> players() const;

private:
    KVVideoPlayerController() = default;

    QList<KVVideostreamer*> m_players;
    QPointer<KVVideostreamer> m_pCurrent;
};
