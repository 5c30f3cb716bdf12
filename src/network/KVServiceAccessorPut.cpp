/*
 * Sends PUT requests through the base class: byte arrays take sendBytes with encryption permitted,
 * devices take sendDevice and go out as they are. sendsDevice limits the device form to media
 * uploads.
 */
#include "KVServiceAccessorPut.h"

#include <QDebug>

KVServiceAccessorPut::KVServiceAccessorPut(QObject* parent)
    : KVServiceAccessor(parent, KVConnection::KVRequestMethodPut)
{
}

void KVServiceAccessorPut::sendRequest(KVConnection::KVRequestServiceType serviceType,
                                       KVConnection::KVFunctionType functionType, QHash<QString, QString> params,
                                       QHash<QString, QString> headers, QByteArray body)
{
    sendBytes(serviceType, functionType, params, headers, body, true);
}

void KVServiceAccessorPut::sendRequest(KVConnection::KVRequestServiceType serviceType,
                                       KVConnection::KVFunctionType functionType, QHash<QString, QString> params,
                                       QHash<QString, QString> headers, QIODevice* body)
{
    // The base class owns the device from here on, so the caller must not close or delete it.
    sendDevice(serviceType, functionType, params, headers, body);
}

void KVServiceAccessorPut::printType()
{
    qDebug() << "Hello, I'm the put accessor. ";
    // Before a request has been sent there is no reply, and an empty URL is printed.
    qDebug() << "I had the url: " << (m_pNetworkReply ? m_pNetworkReply->url() : QUrl());
}

bool KVServiceAccessorPut::sendsDevice(KVConnection::KVFunctionType functionType) const
{
    // Compared one by one, so reordering the enum does not change the choice.
    return functionType == KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet
           || functionType == KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted;
}
