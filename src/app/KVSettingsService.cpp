#include "KVSettingsService.h"

const QString KVSettingsService::DefaultLanguage = QStringLiteral("DE");

QString KVSettingsService::getProgramLanguage()
{
    // The program runs in German only, whatever language is stored.
    return DefaultLanguage;
}
