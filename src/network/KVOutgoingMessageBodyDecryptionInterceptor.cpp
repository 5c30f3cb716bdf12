/*
 * Encrypts the body of chosen requests under the current user's name and adds the header that
 * marks it, while other requests pass through unchanged and count as success.
 */
#include "KVOutgoingMessageBodyDecryptionInterceptor.h"

#include <QDebug>

#include "KVCryptoService.h"
#include "KVCustomHTTPHeaderFields.h"
#include "KVLogger.h"

KVOutgoingMessageBodyDecryptionInterceptor::KVOutgoingMessageBodyDecryptionInterceptor(QObject* parent)
    : KVNetworkTrafficInterceptionBase(parent)
{
}

bool KVOutgoingMessageBodyDecryptionInterceptor::interceptAndPurify2(QByteArray& body,
                                                                     KVConnection::KVFunctionType functionType,
                                                                     QHash<QString, QString>& headers)
{
    if (!isEncryptedFunctionType(functionType))
        return true;
    qDebug() << "KVOutgoingMessageBodyDecryptionInterceptor::interceptAndPurfiy2()";
    const QByteArray cipherText = KVCryptoService::instance()->encryptHTTPMessageBody(body, currentUserName());
    // An empty result is the failure signal. Body and headers are touched only below this check,
    // so a refused request keeps both as they came.
    if (cipherText.isEmpty()) {
        KVLogger::instance()->logError(
            QStringLiteral("The request body of function type %1 could not be encrypted; it is not sent.")
                .arg(functionType));
        return false;
    }
    headers.insert(KVCustomHTTPHeaderFields::KVCHEncryptionType, KVCustomHTTPHeaderFields::KVCHEncryptionTypeMessageBody);
    body = cipherText;
    return true;
}

bool KVOutgoingMessageBodyDecryptionInterceptor::isEncryptedFunctionType(KVConnection::KVFunctionType functionType)
{
    switch (static_cast<int>(functionType)) {
    // A function type absent from this list goes out in clear and without the marker; 31 is
    // encrypted, for example, while 32 is not.
    case 13: case 16: case 19: case 22: case 25: case 28: case 31: case 38: case 49:
        return true;
    default:
        return false;
    }
}
