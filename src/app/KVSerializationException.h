#pragma once

#include <stdexcept>

#include <QString>

// Failures of the byte-stream serialiser; deliberately not a KVException.
class KVSerializationException : public std::runtime_error
{
public:
    using ErrorCodeSerialization = int;

    KVSerializationException(const QString& detail, const ErrorCodeSerialization& code);

    const QString& getDetail() const;
    static QString getMessageForCode(const ErrorCodeSerialization& code);

private:
    QString m_detail;
};
