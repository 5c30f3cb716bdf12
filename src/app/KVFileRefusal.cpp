/*
 * Words the refusals: each logs an error with the path as given and returns a text for the user
 * with native separators. An empty result of of() or ofTarget() means that the caller may go on.
 * notRegular() and changedWhileRead() check nothing themselves, so they are called once the caller
 * knows the reason.
 */
#include "KVFileRefusal.h"

#include <QDir>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegularFile.h"
#include "texts/app.h"

QString KVFileRefusal::of(const QString& path)
{
    return KVRegularFile::isSpecial(path) ? notRegular(path) : QString();
}

QString KVFileRefusal::notRegular(const QString& path)
{
    KVLogger::instance()->logError(QStringLiteral("Refused to read %1: not a regular file").arg(path));
    return KVLanguageText::ui(KVTextId::FileNotRegular).arg(QDir::toNativeSeparators(path));
}

QString KVFileRefusal::ofTarget(const QString& path)
{
    if (!KVRegularFile::isSpecial(path))
        return QString();
    KVLogger::instance()->logError(QStringLiteral("Refused to write %1: not a regular file").arg(path));
    return KVLanguageText::ui(KVTextId::FileTargetNotRegular).arg(QDir::toNativeSeparators(path));
}

QString KVFileRefusal::changedWhileRead(const QString& path)
{
    KVLogger::instance()->logError(QStringLiteral("Refused %1: it changed its size while it was read").arg(path));
    return KVLanguageText::ui(KVTextId::FileChangedWhileRead).arg(QDir::toNativeSeparators(path));
}
