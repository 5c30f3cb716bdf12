#pragma once

#include <QByteArray>
#include <QRegularExpressionMatch>
#include <QString>

#include "KVLoopbackRequest.h"
#include "KVServerStore.h"

// One REST call as a module's handler sees it: the request, the captures of
// its path, the account it was made for (checked) and the body, decrypted
// when it came encrypted.
struct KVServerCall
{
    const KVLoopbackRequest& request;
    QRegularExpressionMatch path;
    int functionType = -1;
    KVServerStore::Account account;
    QByteArray body;
    qint64 receivedAt = 0;

    QString pathValue(int capture) const;
    qint64 pathId(int capture) const;
};
