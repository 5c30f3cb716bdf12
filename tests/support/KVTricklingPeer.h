#pragma once

#include <QString>
#include <QTcpServer>

// A hostile peer of a test's own on 127.0.0.1 that answers every request
// with a head that never ends, one byte each interval, so that every byte
// comes well within a transfer time-out.
class KVTricklingPeer : public QTcpServer
{
public:
    explicit KVTricklingPeer(int interval);

    QString baseUrl() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    int m_interval;
};
