#pragma once

#include "KVNetworkTrafficInterceptionBase.h"

// Decrypts a reply body that the server marked as encrypted.
class KVIncomingMessageBodyDecryptionInterceptor : public KVNetworkTrafficInterceptionBase
{
    Q_OBJECT

public:
    explicit KVIncomingMessageBodyDecryptionInterceptor(QObject* parent = nullptr);

    // False when a marked body does not decrypt; the body is then emptied,
    // so no reader takes the bytes for data.
    bool interceptAndPurify2(QByteArray& body, KVConnection::KVFunctionType functionType,
                             QHash<QString, QString>& headers) override;
};
