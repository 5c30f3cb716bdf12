#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "EncodedString.h"
#include "ZTLanguageMap.h"

// Filled by the generated text table before main runs; never changed afterwards.
extern const QMap<qint64, ZTLanguageMap<QString, EncodedString>> STRINGMAP;
extern const QString TEXTKEY;
extern const QByteArray RESOURCEKEY;

// Unscrambles a scrambled resource (the schema scripts) in place.
void DecodeResource(QByteArray& data);
