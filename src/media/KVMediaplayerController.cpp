/*
 * Keeps plain pointers to the registered players and stops or deletes them together. Players leave
 * the list through removeMediaPlayer or, when destroyed while listed, through slotPlayerDestroyed.
 * Walks that stop or delete run over a snapshot of guarded pointers.
 */
#include "KVMediaplayerController.h"

#include "KVMediaPlayer2.h"

KVMediaplayerController* KVMediaplayerController::getInstance()
{
    static KVMediaplayerController instance;
    return &instance;
}

QList<KVMediaPlayer2*> KVMediaplayerController::mediaPlayers() const
{
    return m_players;
}

void KVMediaplayerController::stopPlaybackOnAllPlayers(KVMediaPlayer2* except)
{
    for (const QPointer<KVMediaPlayer2>& player : snapshot()) {
        if (player && player != except)
            player->stopPlayback();
    }
}

void KVMediaplayerController::pausePlaybackOnAllPlayers()
{
    // Despite the name this is a full stop: each player closes its file and starts from the
    // beginning next time.
    stopPlaybackOnAllPlayers(nullptr);
}

void KVMediaplayerController::freeAllPlayersOnSync()
{
    // A player already gone gives a null pointer, and deleting that does nothing.
    for (const QPointer<KVMediaPlayer2>& player : snapshot())
        delete player.data();
}

void KVMediaplayerController::addMediaPlayer(KVMediaPlayer2* player)
{
    if (!player || m_players.contains(player))
        return;
    m_players.append(player);
    // A player deleted without its own hide() would otherwise stay listed.
    connect(player, SIGNAL(destroyed(QObject*)), this, SLOT(slotPlayerDestroyed(QObject*)), Qt::UniqueConnection);
}

void KVMediaplayerController::removeMediaPlayer(KVMediaPlayer2* player)
{
    if (!player)
        return;
    // Stops the player even if it is not listed; it must therefore still be whole when passed in.
    player->stopPlayback();
    if (m_players.removeOne(player))
        disconnect(player, SIGNAL(destroyed(QObject*)), this, SLOT(slotPlayerDestroyed(QObject*)));
}

void KVMediaplayerController::slotPlayerDestroyed(QObject* player)
{
    // Only its QObject part is left: compare as QObject.
    for (int index = m_players.size() - 1; index >= 0; --index) {
        if (static_cast<QObject*>(m_players.at(index)) == player)
            m_players.removeAt(index);
    }
}

QList<QPointer<KVMediaPlayer2>> KVMediaplayerController::snapshot() const
{
    QList<QPointer<KVMediaPlayer2>> players;
    for (KVMediaPlayer2* player : m_players)
        players.append(player);
    return players;
}
