#include "KVVideoPlayerController.h"

#include "KVVideostreamer.h"

KVVideoPlayerController* KVVideoPlayerController::instance()
{
    static KVVideoPlayerController instance;
    return &instance;
}

void KVVideoPlayerController::addPlayer(KVVideostreamer* player)
{
    m_players.append(player);
}

void KVVideoPlayerController::removePlayer(KVVideostreamer* player)
{
    m_players.removeAll(player);
    if (m_pCurrent == player)
        m_pCurrent = nullptr;
}

void KVVideoPlayerController::stopCurrentPlayback()
{
    if (m_pCurrent)
        m_pCurrent->stopPlayback();
    m_pCurrent = nullptr;
}

void KVVideoPlayerController::setCurrentPlayer(KVVideostreamer* player)
{
    if (m_pCurrent != player)
        stopCurrentPlayback();
    m_pCurrent = player;
}

KVVideostreamer* KVVideoPlayerController::currentPlayer() const
{
    return m_pCurrent;
}

QList<KVVideostreamer*> KVVideoPlayerController::players() const
{
    return m_players;
}
