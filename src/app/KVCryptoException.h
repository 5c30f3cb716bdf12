/*
 * Declares a runtime error that carries a numeric code and a detail text.
 */
#pragma once

#include <stdexcept>

#include <QString>

// Failures of the crypto layer; deliberately not a KVException.
class KVCryptoException : public std::runtime_error
{
public:
    using ErrorCodeCrypto = int;

    KVCryptoException(const QString& detail, const ErrorCodeCrypto& code);

    // The returned references end with the exception, so copy what must outlive it.
    const QString& getDetail() const;
    const ErrorCodeCrypto& getErrorCode() const;
    static QString getMessageForCode(const ErrorCodeCrypto& code);

private:
    QString m_detail;
    ErrorCodeCrypto m_errorCode;
};
