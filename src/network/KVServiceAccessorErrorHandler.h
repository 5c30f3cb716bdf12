#pragma once

#include <QNetworkReply>
#include <QObject>

// Writes a connection error of a reply to the debug output.
class KVServiceAccessorErrorHandler : public QObject
{
    Q_OBJECT

public:
    explicit KVServiceAccessorErrorHandler(QObject* parent = nullptr);
    KVServiceAccessorErrorHandler(const KVServiceAccessorErrorHandler& other);

public slots:
    void slotError(QNetworkReply::NetworkError code);
};
