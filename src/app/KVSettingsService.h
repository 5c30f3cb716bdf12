#pragma once

#include <QString>

class KVSettingsService
{
public:
    static QString getProgramLanguage();

    static const QString DefaultLanguage;
};
