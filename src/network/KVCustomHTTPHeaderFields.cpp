/*
 * Defines once the name and value of the header for encrypted bodies.
 */
#include "KVCustomHTTPHeaderFields.h"

const QString KVCustomHTTPHeaderFields::KVCHEncryptionType = QStringLiteral("KVEncryptionType");
const QString KVCustomHTTPHeaderFields::KVCHEncryptionTypeMessageBody = QStringLiteral("message-body");
