#include "KVServiceAccessorGet.h"

#include <QDebug>
#include <QNetworkAccessManager>

#include "KVServerUrlProvider.h"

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

QNetworkReply* KVServiceAccessorGet::transmit(QNetworkAccessManager& manager, const QNetworkRequest& request,
                                              const QByteArray&)
{
    return manager.get(request);
}

void KVServiceAccessorGet::connectBlockReading(KVConnection::KVFunctionType functionType,
                                               const QHash<QString, QString>& params)
{
    if (functionType == KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet
        && params.contains(KVServerUrlProvider::ParamBlockSize)) {
        connect(m_pNetworkReply, &QNetworkReply::readyRead, this, &KVServiceAccessorGet::byteBlockAvailable);
        connect(this, &KVServiceAccessor::signalDisconnectByteblockAvailable, this,
                &KVServiceAccessorGet::disconnectByteblockAvailable);
    } else if (functionType >= KVConnection::KVFunctionTypeCloudExportAll
               && functionType <= KVConnection::KVFunctionTypeCloudExportLesson) {
        connect(m_pNetworkReply, &QNetworkReply::readyRead, this, &KVServiceAccessorGet::byteBlockExportAvailable);
    }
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
