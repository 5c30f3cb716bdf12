#pragma once

#include <QString>

#include "KVConnection.h"

// An access code and the user text of the language table that belongs to it.
class KVCommunicationErrorServiceErrorObj
{
public:
    explicit KVCommunicationErrorServiceErrorObj(
        KVConnection::KVServiceAccessCode code = static_cast<KVConnection::KVServiceAccessCode>(501));

    KVConnection::KVServiceAccessCode getErrorCode() const;
    // The known network error's text for its codes, a text of its own for
    // 0, 410 and 501, and an empty text for every other code.
    QString errorTextByEvaluatingErrorCode() const;

private:
    KVConnection::KVServiceAccessCode m_errorCode;
};
