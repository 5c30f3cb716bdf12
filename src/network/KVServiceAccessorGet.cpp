#include "KVServiceAccessorGet.h"

#include <QDebug>

#include "KVServerUrlProvider.h"

namespace {
bool readsMediaInBlocks(KVConnection::KVFunctionType functionType, const QHash<QString, QString>& params)
{
    return functionType == KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet
           && params.contains(KVServerUrlProvider::ParamBlockSize);
}
}

KVServiceAccessorGet::KVServiceAccessorGet(QObject* parent)
    : KVServiceAccessor(parent, KVConnection::KVRequestMethodGet)
{
}

void KVServiceAccessorGet::sendRequest(KVConnection::KVRequestServiceType serviceType,
                                       KVConnection::KVFunctionType functionType, QHash<QString, QString> params,
                                       QHash<QString, QString> headers, QByteArray)
{
    sendBytes(serviceType, functionType, params, headers, QByteArray(), false);
}

void KVServiceAccessorGet::sendRequest(KVConnection::KVRequestServiceType serviceType,
                                       KVConnection::KVFunctionType functionType, QHash<QString, QString> params,
                                       QHash<QString, QString> headers, QIODevice* body)
{
    sendDevice(serviceType, functionType, params, headers, body);
}

void KVServiceAccessorGet::printType()
{
    qDebug() << "Hello, I'm the get accessor. ";
    qDebug() << "I had the url: " << (m_pNetworkReply ? m_pNetworkReply->url() : QUrl());
}

// A streamed download is handed on as it arrives; the capped read buffer
// keeps the network from running ahead of the receiver with the whole body.
void KVServiceAccessorGet::connectBlockReading(KVConnection::KVFunctionType functionType,
                                               const QHash<QString, QString>& params)
{
    if (readsMediaInBlocks(functionType, params)) {
        connect(m_pNetworkReply, &QNetworkReply::readyRead, this, &KVServiceAccessorGet::byteBlockAvailable);
        connect(this, &KVServiceAccessor::signalDisconnectByteblockAvailable, this,
                &KVServiceAccessorGet::disconnectByteblockAvailable);
    } else if (isCloudExport(functionType)) {
        connect(m_pNetworkReply, &QNetworkReply::readyRead, this, &KVServiceAccessorGet::byteBlockExportAvailable);
    }
}

// A medium's data have the media store's bound, however they come; a cloud
// export holds a whole account and is bounded by the disk it goes to.
qint64 KVServiceAccessorGet::replyBodyBound(KVConnection::KVFunctionType functionType,
                                            const QHash<QString, QString>& params) const
{
    if (isCloudExport(functionType))
        return 0;
    if (functionType == KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet)
        return m_mediaDataReplyBound;
    return KVServiceAccessor::replyBodyBound(functionType, params);
}

// Blocks are handed on as they arrive, so that only the receiver's file holds them all.
bool KVServiceAccessorGet::handsOnInBlocks(KVConnection::KVFunctionType functionType,
                                           const QHash<QString, QString>& params) const
{
    return readsMediaInBlocks(functionType, params) || isCloudExport(functionType);
}

void KVServiceAccessorGet::byteBlockAvailable()
{
    reportAvailableBlock(KVConnection::KVFunctionTypeMediaEntityDataBlock);
}

void KVServiceAccessorGet::byteBlockExportAvailable()
{
    reportAvailableBlock(KVConnection::KVFunctionTypeCloudExportDataBlock);
}

void KVServiceAccessorGet::disconnectByteblockAvailable()
{
    if (m_pNetworkReply)
        disconnect(m_pNetworkReply, &QNetworkReply::readyRead, this, &KVServiceAccessorGet::byteBlockAvailable);
}
