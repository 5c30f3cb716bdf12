/*
 * Turns a reply's network error code into a line of debug output; the error itself is not handled
 * here.
 */
#include "KVServiceAccessorErrorHandler.h"

#include <QDebug>

KVServiceAccessorErrorHandler::KVServiceAccessorErrorHandler(QObject* parent)
    : QObject(parent)
{
}

// QObject cannot be copied, so this builds a new object that shares only the parent.
KVServiceAccessorErrorHandler::KVServiceAccessorErrorHandler(const KVServiceAccessorErrorHandler& other)
    : QObject(other.parent())
{
}

void KVServiceAccessorErrorHandler::slotError(QNetworkReply::NetworkError code)
{
    qDebug().noquote() << QStringLiteral("VERBINDUNGSFEHLER: %1").arg(static_cast<int>(code));
}
