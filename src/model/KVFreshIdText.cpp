/*
 * Turns a random UUID into text fit for file names: create() strips the braces, and the hyphens
 * stay.
 */
#include "KVFreshIdText.h"

#include <QRegularExpression>
#include <QUuid>

QString KVFreshIdText::create()
{
    return withoutFileNameUnsafeCharacters(QUuid::createUuid().toString());
}

QString KVFreshIdText::withoutFileNameUnsafeCharacters(QString text)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|{}]"));
    return text.remove(unsafe);
}
