/*
 * Sends POST requests through the base class: byte arrays take sendBytes, devices take sendDevice.
 * The class itself adds only the verb, the wish for encryption and the choice of function types
 * that may upload from a device.
 */
#include "KVServiceAccessorPost.h"

#include <QDebug>

KVServiceAccessorPost::KVServiceAccessorPost(QObject* parent)
    : KVServiceAccessor(parent, KVConnection::KVRequestMethodPost)
{
}

void KVServiceAccessorPost::sendRequest(KVConnection::KVRequestServiceType serviceType,
                                       KVConnection::KVFunctionType functionType, QHash<QString, QString> params,
                                       QHash<QString, QString> headers, QByteArray body)
{
    // True only permits encryption; the function type still decides whether the body is encrypted.
    sendBytes(serviceType, functionType, params, headers, body, true);
}

void KVServiceAccessorPost::sendRequest(KVConnection::KVRequestServiceType serviceType,
                                       KVConnection::KVFunctionType functionType, QHash<QString, QString> params,
                                       QHash<QString, QString> headers, QIODevice* body)
{
    sendDevice(serviceType, functionType, params, headers, body);
}

void KVServiceAccessorPost::printType()
{
    qDebug() << "Hello, I'm the post accessor. ";
    qDebug() << "I had the url: " << (m_pNetworkReply ? m_pNetworkReply->url() : QUrl());
}

bool KVServiceAccessorPost::sendsDevice(KVConnection::KVFunctionType functionType) const
{
    // A range over the enum's order, both ends included: a value inserted between the two would
    // send its device too.
    return functionType >= KVConnection::KVFunctionTypeCloudImportRoot
           && functionType <= KVConnection::KVFunctionTypeCloudImportLesson;
}
