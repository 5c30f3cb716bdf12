#pragma once

#include <QList>
#include <QObject>

class KVMediaPlayer2;

// The process-wide list of audio players: one plays at a time.
class KVMediaplayerController : public QObject
{
    Q_OBJECT

public:
    static KVMediaplayerController* getInstance();
    QList<KVMediaPlayer2*> mediaPlayers() const;

public slots:
    void addMediaPlayer(KVMediaPlayer2* player);
    void removeMediaPlayer(KVMediaPlayer2* player);
    void stopPlaybackOnAllPlayers(KVMediaPlayer2* except);

private slots:
    void slotPlayerDestroyed(QObject* player);

private:
    KVMediaplayerController() = default;

    QList<KVMediaPlayer2*> m_players;
};
