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

void KVMediaplayerController::addMediaPlayer(KVMediaPlayer2* player)
{
    if (!player || m_players.contains(player))
        return;
    m_players.append(player);
    // A player deleted with its editor would otherwise stay listed.
    connect(player, SIGNAL(destroyed(QObject*)), this, SLOT(slotPlayerDestroyed(QObject*)), Qt::UniqueConnection);
}

void KVMediaplayerController::removeMediaPlayer(KVMediaPlayer2* player)
{
    if (!m_players.removeAll(player))
        return;
    disconnect(player, SIGNAL(destroyed(QObject*)), this, SLOT(slotPlayerDestroyed(QObject*)));
    player->stopPlayback();
}

void KVMediaplayerController::stopPlaybackOnAllPlayers(KVMediaPlayer2* except)
{
    for (KVMediaPlayer2* player : m_players) {
        if (player != except)
            player->stopPlayback();
    }
}

void KVMediaplayerController::slotPlayerDestroyed(QObject* player)
{
    // Only its QObject part is left: compare as QObject.
    for (int index = m_players.size() - 1; index >= 0; --index) {
        if (static_cast<QObject*>(m_players.at(index)) == player)
            m_players.removeAt(index);
    }
}
