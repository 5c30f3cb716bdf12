#pragma once

#include <QObject>
#include <QString>

#include "KVErrorObj.h"

// Asks the server at the configured address for a user id and tells whether
// an answer came: the check that the address leads to a working server.
class KVCheckServerURLService : public QObject
{
    Q_OBJECT

public:
    explicit KVCheckServerURLService(QObject* parent = nullptr);

    // Waits at most timeoutMilliseconds in a nested event loop.
    bool check(const QString& userName, int timeoutMilliseconds);
    bool serverAnswered() const;

public slots:
    void slotUserIDDownloaded();
    void slotHandleError(ErrorObject* error);
    void disconnectSlots();

signals:
    void signalCheckEnded();

private:
    bool m_serverAnswered = false;
};
