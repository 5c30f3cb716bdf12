#include "KVVideoPlayerController.h"

#include "KVVideostreamer.h"

KVVideoPlayerController* KVVideoPlayerController::instance()
{
    static KVVideoPlayerController instance;
    return &instance;
}

void KVVideoPlayerController::addPlayer(KVVideostreamer* player)
{
    if (!player)
        return;
    m_players.append(player);
    // A player deleted without leaving the list would otherwise stay in it.
    connect(player, SIGNAL(destroyed(QObject*)), this, SLOT(slotPlayerDestroyed(QObject*)), Qt::UniqueConnection);
}

void KVVideoPlayerController::removePlayer(KVVideostreamer* player)
{
    // A player deleted before it is removed has left the list already and
    // must not be touched.
    const bool listed = m_players.removeOne(player);
    if (m_players.contains(player))
        return;
    clearCurrentPlayer(player);
    if (listed)
        disconnect(player, SIGNAL(destroyed(QObject*)), this, SLOT(slotPlayerDestroyed(QObject*)));
}

bool KVVideoPlayerController::stopCurrentPlayback()
{
    // Forgotten first: the player's stop reports back through clearCurrentPlayer.
    KVVideostreamer* current = m_pCurrent;
    m_pCurrent = nullptr;
    if (current)
        current->stopPlayback();
    return true;
}

bool KVVideoPlayerController::stopCurrentPlaybackOnAllPlayers()
{
    // A stopping player can delete or register others: walk what was listed.
    QList<QPointer<KVVideostreamer>> listed;
    for (KVVideostreamer* player : m_players)
        listed.append(player);
    for (const QPointer<KVVideostreamer>& player : listed) {
        if (player)
            player->stopPlayback();
    }
    return true;
}

bool KVVideoPlayerController::isCurrentlyAPlayerActive() const
{
    return !m_pCurrent.isNull();
}

void KVVideoPlayerController::setCurrentPlayer(KVVideostreamer* player)
{
    m_pCurrent = player;
}

void KVVideoPlayerController::clearCurrentPlayer(KVVideostreamer* player)
{
    if (m_pCurrent == player)
        m_pCurrent = nullptr;
}

KVVideostreamer* KVVideoPlayerController::currentPlayer() const
{
    return m_pCurrent;
}

QList<KVVideostreamer*> KVVideoPlayerController::players() const
{
    return m_players;
}

void KVVideoPlayerController::setLessonPlayer(KVVideostreamer* player)
{
    m_pLessonPlayer = player;
}

KVVideostreamer* KVVideoPlayerController::lessonPlayer() const
{
    return m_pLessonPlayer;
}

void KVVideoPlayerController::stopLessonPlayback()
{
    if (m_pLessonPlayer)
        m_pLessonPlayer->stopPlayback();
}

void KVVideoPlayerController::slotPlayerDestroyed(QObject* player)
{
    // Only its QObject part is left: compare as QObject.
    for (int index = m_players.size() - 1; index >= 0; --index) {
        if (static_cast<QObject*>(m_players.at(index)) == player)
            m_players.removeAt(index);
    }
}
