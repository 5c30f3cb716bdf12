/*
 * Translates the shared enumerations to and from their wire and storage names. The constructor
 * fills the hashes; the getters that start from an enum value look it up by key, while most of
 * those that start from a name search the same hash backwards. An enum value without an entry
 * gives an empty string. An unknown name gives a fallback chosen per enumeration, which for some
 * is a regular member.
 */
#include "KVMapping.h"

KVConnection::KVMapping* KVConnection::KVMapping::instance()
{
    // Built on the first call; C++11 guarantees that concurrent first calls construct it only
    // once.
    static KVMapping mapping;
    return &mapping;
}

// Names that are searched backwards must stay unique within their hash, because key() returns just
// one of several matches and the order of a QHash is not defined.
KVConnection::KVMapping::KVMapping()
    : m_statusNames{
          {KVObjectStatusCreated, QStringLiteral("CREATED")},
          {KVObjectStatusRemoved, QStringLiteral("REMOVED")},
          {KVObjectStatusActive, QStringLiteral("ACTIVE")}}
    // The server knows no vocabulary card: it goes up as a text card and
    // therefore comes back as one.
    , m_filecardTypeNames{
          {FilecardTypeText, QStringLiteral("TEXT")},
          {FilecardTypeMultipleChoice, QStringLiteral("MCHOICE")},
          {FilecardTypeCloze, QStringLiteral("CLOZE")},
          {FilecardTypeVocabulary, QStringLiteral("TEXT")}}
    , m_filecardTypesByName{
          {QStringLiteral("TEXT"), FilecardTypeText},
          {QStringLiteral("MCHOICE"), FilecardTypeMultipleChoice},
          {QStringLiteral("CLOZE"), FilecardTypeCloze}}
    , m_displayTypeNames{
          {DisplayTypeCloze, QStringLiteral("CLOZE")},
          {DisplayTypeOrder, QStringLiteral("ORDER")},
          {DisplayTypeMatch, QStringLiteral("MATCH")}}
    , m_mediaTypeNames{
          {KVMediaTypeInvalid, QStringLiteral("INVALID")},
          {KVMediaTypeImage, QStringLiteral("IMAGE")},
          {KVMediaTypeAudio, QStringLiteral("AUDIO")},
          {KVMediaTypeVideo, QStringLiteral("VIDEO")},
          {KVMediaTypeFont, QStringLiteral("FONT")},
          {KVMediaTypeStreamingVideo, QStringLiteral("STREAMINGVIDEO")},
          {KVMediaTypeEpub, QStringLiteral("EPUB")},
          {KVMediaTypeAttachment, QStringLiteral("ATTACHMENT")}}
    , m_deviceTypeNames{
          {KVDeviceTypeDesktopOsx, QStringLiteral("DESKTOP_OSX")},
          {KVDeviceTypeMobile, QStringLiteral("MOBILE")},
          {KVDeviceTypeDesktopWin, QStringLiteral("DESKTOP_WIN")},
          {KVDeviceTypeUnknown, QStringLiteral("UNKNOWN")}}
    // "Portugues" is the spelling the news service uses.
    , m_deviceLanguageNames{
          {QStringLiteral("EN"), QStringLiteral("English")},
          {QStringLiteral("DE"), QStringLiteral("German")},
          {QStringLiteral("PT"), QStringLiteral("Portugues")}}
    // The user database stores these names; renaming one loses its events.
    , m_internalEventNames{
          {KVInternalEventTypeUsualSync, QStringLiteral("UsualSync")},
          {KVInternalEventTypeFullSync, QStringLiteral("FullSync")},
          {KVInternalEventTypeCategorySync, QStringLiteral("CategorySync")},
          {KVInternalEventTypeLessonSync, QStringLiteral("LessonSync")},
          {KVInternalEventTypeFilecardSync, QStringLiteral("FilecardSync")},
          {KVInternalEventTypeMediaSync, QStringLiteral("MediaSync")},
          {KVInternalEventTypeLearnSelectionSync, QStringLiteral("LearnSelectionSync")},
          {KVInternalEventTypeFilecardLearningMethodSync, QStringLiteral("FilecardLearningMethodSync")},
          {KVInternalEventTypeLearningHistorySync, QStringLiteral("LearningHistorySync")},
          {KVInternalEventTypeFilecardStatisticSync, QStringLiteral("FilecardStatisticSync")},
          {KVInternalEventTypeOptionSync, QStringLiteral("OptionSync")},
          {KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLearnselection,
           QStringLiteral("UserRemindedAboutSpecialFilecardFilterLearnselection")},
          {KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLessonTree,
           QStringLiteral("UserRemindedAboutSpecialFilecardFilterLessonTree")},
          {KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterTableviewFilecards,
           QStringLiteral("UserRemindedAboutSpecialFilecardFilterTableviewFilecards")},
          {KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLearnview,
           QStringLiteral("UserRemindedAboutSpecialFilecardFilterLearnview")},
          {KVInternalEventTypeUserRemindedAboutSpecialFilecardFilecardEditView,
           QStringLiteral("UserRemindedAboutSpecialFilecardFilecardEditView")},
          {KVInternalEventTypeAuthorRemindedAboutSecurityForMasterAccount,
           QStringLiteral("AuthorRemindedAboutSecurityForMasterAccount")}}
    , m_languageCodes{
          {QStringLiteral("de"), KVLanguageGerman},
          {QStringLiteral("en"), KVLanguageEnglish},
          {QStringLiteral("pt"), KVLanguagePortuguese}}
{
}

QString KVConnection::KVMapping::getStatusForEnum(KVObjectStatus status) const
{
    return m_statusNames.value(status);
}

KVConnection::KVObjectStatus KVConnection::KVMapping::getStatusForString(const QString& name) const
{
    // key() compares the stored values exactly, so "ACTIVE" is found, while "active" misses and
    // ends as KVObjectStatusCreated.
    return m_statusNames.key(name, KVObjectStatusCreated);
}

QString KVConnection::KVMapping::getFilecardTypeForEnum(FilecardType type) const
{
    return m_filecardTypeNames.value(type);
}

KVConnection::FilecardType KVConnection::KVMapping::getFilecardTypeForString(const QString& name) const
{
    // A backward search of m_filecardTypeNames would meet TEXT under two keys and could return
    // either. This separate table has one answer per name, and an unknown name counts as a text
    // card.
    return m_filecardTypesByName.value(name, FilecardTypeText);
}

QString KVConnection::KVMapping::getFilecardDisplayTypeForEnum(DisplayType type) const
{
    return m_displayTypeNames.value(type);
}

KVConnection::DisplayType KVConnection::KVMapping::getFilecardDisplayTypeForString(const QString& name) const
{
    // An unknown name passes as DisplayTypeCloze, so the result alone does not tell whether the
    // name was valid.
    return m_displayTypeNames.key(name, DisplayTypeCloze);
}

QString KVConnection::KVMapping::getMediaTypeForEnum(KVMediaType type) const
{
    // KVMediaTypeInvalid has a name of its own, INVALID; the empty string is left for values that
    // are not in the table.
    return m_mediaTypeNames.value(type);
}

KVConnection::KVMediaType KVConnection::KVMapping::getMediaTypeForString(const QString& name) const
{
    // 0 is no media type at all, so an unknown name cannot pass for a known type.
    return m_mediaTypeNames.key(name, static_cast<KVMediaType>(0));
}

QString KVConnection::KVMapping::getDeviceTypeForEnum(KVDeviceType type) const
{
    return m_deviceTypeNames.value(type);
}

KVConnection::KVDeviceType KVConnection::KVMapping::getDeviceTypeForString(const QString& name) const
{
    // The name UNKNOWN and a name that is not in the table give the same result, and converting
    // that back gives UNKNOWN, not the original name.
    return m_deviceTypeNames.key(name, KVDeviceTypeUnknown);
}

QString KVConnection::KVMapping::getDeviceLanguageFullname(const QString& languageCode) const
{
    // The codes are matched in upper case, as the table holds them: "DE" gives German, whereas
    // "de" misses and gives English.
    return m_deviceLanguageNames.value(languageCode, QStringLiteral("English"));
}

QString KVConnection::KVMapping::getDeviceLanguageShortname(const QString& languageName) const
{
    // The exact spelling of the table is needed: "Portugues" gives PT, but "Portuguese" is not
    // found and gives EN.
    return m_deviceLanguageNames.key(languageName, QStringLiteral("EN"));
}

QString KVConnection::KVMapping::getInternalEventTypeAsString(KVInternalEventType type) const
{
    // KVInternalEventService uses this name as the key of its stored mark. A new event therefore
    // needs an entry here, or it would share the empty name with every other event that lacks one.
    return m_internalEventNames.value(type);
}

KVConnection::KVInternalEventType KVConnection::KVMapping::getInternalEventTypeAsEnum(const QString& name) const
{
    // A stored name that is no longer in the table is read as KVInternalEventTypeFullSync, so
    // removing an entry changes the meaning of old records.
    return m_internalEventNames.key(name, KVInternalEventTypeFullSync);
}

KVConnection::KVLanguage KVConnection::KVMapping::getLanguageForStringAsEnum(const QString& languageCode) const
{
    // Lowered first, so "DE" and "de" both give KVLanguageGerman; a code with a region, such as
    // "de_DE", has no entry and gives KVLanguageNone.
    return m_languageCodes.value(languageCode.toLower(), KVLanguageNone);
}
