#pragma once

#include <QString>

// The header that marks an encrypted message body, and its one value: the
// whole body is one ciphertext.
class KVCustomHTTPHeaderFields
{
public:
    static const QString KVCHEncryptionType;
    static const QString KVCHEncryptionTypeMessageBody;
};
