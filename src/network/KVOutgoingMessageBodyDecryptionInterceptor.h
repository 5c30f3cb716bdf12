#pragma once

#include "KVNetworkTrafficInterceptionBase.h"

// Encrypts the request body of the function types whose uploads carry the
// user's content, and marks it (it encrypts, despite its name).
class KVOutgoingMessageBodyDecryptionInterceptor : public KVNetworkTrafficInterceptionBase
{
    Q_OBJECT

public:
    explicit KVOutgoingMessageBodyDecryptionInterceptor(QObject* parent = nullptr);

    // False when the key could not be set up: the body is left as it was
    // and must not be sent.
    bool interceptAndPurify2(QByteArray& body, KVConnection::KVFunctionType functionType,
                             QHash<QString, QString>& headers) override;

    static bool isEncryptedFunctionType(KVConnection::KVFunctionType functionType);
};
