/*
 * Joins the text for a numeric code and a detail into one UTF-8 message for std::runtime_error,
 * and keeps the detail by itself as well.
 */
#include "KVSerializationException.h"

#include "KVApplicationName.h"
#include "KVLanguageText.h"
#include "texts/app.h"

KVSerializationException::KVSerializationException(const QString& detail, const ErrorCodeSerialization& code)
    : std::runtime_error(QStringLiteral("%1 : %2").arg(getMessageForCode(code), detail).toStdString())
    , m_detail(detail)
{
}

const QString& KVSerializationException::getDetail() const
{
    return m_detail;
}

// Static, because the constructor calls it before the base class is built.
QString KVSerializationException::getMessageForCode(const ErrorCodeSerialization& code)
{
    static const QHash<int, qint64> textOfCode = {
        {0, KVTextId::SerializationExceptionCode0},
        {1, KVTextId::SerializationExceptionCode1},
        {2, KVTextId::SerializationExceptionCode2},
    };
    return KVLanguageText::uiForCode(textOfCode, code, KVTextId::SerializationExceptionDefault, KVApplicationName);
}
