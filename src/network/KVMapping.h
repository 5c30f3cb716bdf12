/*
 * Declares the lookup class for the enumeration names, mostly as pairs of getters, one from value
 * to name and one from name to value. Callers reach the single object through instance(), and the
 * const getters read its private hashes without changing them.
 */
#pragma once

#include <QHash>
#include <QString>

#include "KVConnection.h"

// The process-wide table of the wire and storage names of the shared
// enumerations. Filled once by the constructor and only read afterwards.
class KVConnection::KVMapping
{
public:
    static KVMapping* instance();

    QString getStatusForEnum(KVObjectStatus status) const;
    KVObjectStatus getStatusForString(const QString& name) const;

    QString getFilecardTypeForEnum(FilecardType type) const;
    FilecardType getFilecardTypeForString(const QString& name) const;

    QString getFilecardDisplayTypeForEnum(DisplayType type) const;
    DisplayType getFilecardDisplayTypeForString(const QString& name) const;

    QString getMediaTypeForEnum(KVMediaType type) const;
    KVMediaType getMediaTypeForString(const QString& name) const;

    QString getDeviceTypeForEnum(KVDeviceType type) const;
    KVDeviceType getDeviceTypeForString(const QString& name) const;

    QString getDeviceLanguageFullname(const QString& languageCode) const;
    QString getDeviceLanguageShortname(const QString& languageName) const;

    QString getInternalEventTypeAsString(KVInternalEventType type) const;
    KVInternalEventType getInternalEventTypeAsEnum(const QString& name) const;

    // The one lookup without a counterpart: a language value cannot be turned back into its code
    // here.
    KVLanguage getLanguageForStringAsEnum(const QString& languageCode) const;

private:
    // Private, and copying is deleted, so the object inside instance() stays the only set of
    // tables.
    KVMapping();
    KVMapping(const KVMapping&) = delete;
    KVMapping& operator=(const KVMapping&) = delete;

    QHash<KVObjectStatus, QString> m_statusNames;
    QHash<FilecardType, QString> m_filecardTypeNames;
    // Kept beside m_filecardTypeNames because that hash holds TEXT twice and has no unique way
    // back.
    QHash<QString, FilecardType> m_filecardTypesByName;
    QHash<DisplayType, QString> m_displayTypeNames;
    QHash<KVMediaType, QString> m_mediaTypeNames;
    QHash<KVDeviceType, QString> m_deviceTypeNames;
    // Keyed by upper-case codes, unlike m_languageCodes, whose keys are lower case.
    QHash<QString, QString> m_deviceLanguageNames;
    QHash<KVInternalEventType, QString> m_internalEventNames;
    QHash<QString, KVLanguage> m_languageCodes;
};
