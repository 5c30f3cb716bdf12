#pragma once

#include <QObject>

#include "KVClockedTimeout.h"

// Watches a cloud transfer for the exchange dialogs, so that a silent server
// never leaves a dialog waiting for ever. While bytes move, a stall limit
// starts again with every byte; while the server works with no bytes
// flowing (it builds an export, or processes an import after its upload),
// a long wait of its own applies instead. Either ends only once its time
// has passed, as the message then says. Both come from the public
// registry, so that tests can shorten them.
class KVCloudTransferClock : public QObject
{
    Q_OBJECT

public:
    enum Phase { Idle, BytesMoving, ServerWorking };

    explicit KVCloudTransferClock(QObject* parent = nullptr);

    // Starts or restarts the stall limit.
    void bytesMoved();
    // Starts the long wait.
    void waitForServer();
    void stop();
    Phase phase() const;

    static int stallLimit();
    static int serverWait();

    static const int DefaultStallLimit;
    static const int DefaultServerWait;

signals:
    void signalStalled();
    void signalServerWaitOver();

private slots:
    void slotTimeout();

private:
    void enter(Phase phase, int milliseconds);
    static int storedMilliseconds(qint64 keyId, int fallback);

    KVClockedTimeout m_timeout;
    Phase m_phase = Idle;
};
