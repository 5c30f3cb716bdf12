/*
 * Replaces a reply body with its plain text when the headers mark it as an encrypted message body;
 * other replies pass through unchanged and count as success.
 */
#include "KVIncomingMessageBodyDecryptionInterceptor.h"

#include <memory>

#include <QDebug>

#include "KVCryptoService.h"
#include "KVCustomHTTPHeaderFields.h"

KVIncomingMessageBodyDecryptionInterceptor::KVIncomingMessageBodyDecryptionInterceptor(QObject* parent)
    : KVNetworkTrafficInterceptionBase(parent)
{
}

bool KVIncomingMessageBodyDecryptionInterceptor::interceptAndPurify2(QByteArray& body,
                                                                     KVConnection::KVFunctionType,
                                                                     QHash<QString, QString>& headers)
{
    if (headers.value(KVCustomHTTPHeaderFields::KVCHEncryptionType)
        != KVCustomHTTPHeaderFields::KVCHEncryptionTypeMessageBody)
        return true;
    qDebug() << "Intercept: encoded-message-body detected.";
    bool ok = false;
    // The unique_ptr owns the returned array and frees it on both outcomes; ok, not the pointer,
    // decides whether the content is read.
    const std::unique_ptr<QByteArray> plain(
        KVCryptoService::instance()->decryptHTTPMessageBody(body, currentUserName(), &ok));
    body = ok ? *plain : QByteArray();
    return ok;
}
