#pragma once

#include <QByteArray>
#include <QString>

// The "Basic" credentials of every server request: the Latin-1 bytes of
// e-mail, ":" and password, which is how the server decodes them. A text with
// a character beyond Latin-1 cannot travel so; the forms refuse it first.
class KVBasicCredentials
{
public:
    static bool canCarry(const QString& text);
    // The value of the "Authorization" header.
    static QByteArray headerValue(const QString& email, const QString& password);
};
