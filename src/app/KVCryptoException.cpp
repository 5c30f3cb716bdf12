/*
 * Builds the exception text from a code's message and the detail, and keeps both code and detail
 * for callers.
 */
#include "KVCryptoException.h"

#include "KVApplicationName.h"
#include "KVLanguageText.h"
#include "texts/app.h"

// The base class is built before the members, so its text must come from the parameters.
KVCryptoException::KVCryptoException(const QString& detail, const ErrorCodeCrypto& code)
    : std::runtime_error(QStringLiteral("%1 : %2").arg(getMessageForCode(code), detail).toStdString())
    , m_detail(detail)
    , m_errorCode(code)
{
}

const QString& KVCryptoException::getDetail() const
{
    return m_detail;
}

const KVCryptoException::ErrorCodeCrypto& KVCryptoException::getErrorCode() const
{
    return m_errorCode;
}

QString KVCryptoException::getMessageForCode(const ErrorCodeCrypto& code)
{
    static const QHash<int, qint64> textOfCode = {
        {0, KVTextId::CryptoExceptionCode0},
        {1, KVTextId::CryptoExceptionCode1},
        {2, KVTextId::CryptoExceptionCode2},
    };
    // Codes other than 0, 1 and 2 have no table entry.
    return KVLanguageText::uiForCode(textOfCode, code, KVTextId::CryptoExceptionDefault, KVApplicationName);
}
