#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// The enumerations shared by every subsystem that talks about server objects,
// server requests or stored events. Values travel as numbers inside the program
// and as the names of KVConnection::KVMapping on the wire and in storage.
// Every enumeration has int as its underlying type, so numbers read from the
// server or the database that name no enumerator stay well-defined.
class KVConnection
{
    Q_GADGET

public:
    class KVMapping;

    enum KVObjectStatus : int {
        KVObjectStatusCreated = 0,
        KVObjectStatusRemoved = 1,
        KVObjectStatusActive = 2
    };
    Q_ENUM(KVObjectStatus)

    enum FilecardType : int {
        FilecardTypeText = 0,
        FilecardTypeMultipleChoice = 1,
        FilecardTypeCloze = 2,
        FilecardTypeVocabulary = 3
    };
    Q_ENUM(FilecardType)

    // How a card with input items is presented.
    enum DisplayType : int {
        DisplayTypeCloze = 0,
        DisplayTypeOrder = 1,
        DisplayTypeMatch = 2
    };
    Q_ENUM(DisplayType)

    // For a lesson, KVMediaTypeInvalid also means "no media".
    enum KVMediaType : int {
        KVMediaTypeInvalid = -1,
        KVMediaTypeImage = 1,
        KVMediaTypeVideo = 2,
        KVMediaTypeAudio = 3,
        KVMediaTypeFont = 5,
        KVMediaTypeStreamingVideo = 6,
        KVMediaTypeEpub = 7,
        KVMediaTypeAttachment = 8
    };
    Q_ENUM(KVMediaType)

    enum KVDeviceType : int {
        KVDeviceTypeUnknown = 0,
        KVDeviceTypeDesktopWin = 1,
        KVDeviceTypeDesktopOsx = 2,
        KVDeviceTypeMobile = 3
    };
    Q_ENUM(KVDeviceType)

    enum KVLanguage : int {
        KVLanguageNone = 0,
        KVLanguageGerman = 1,
        KVLanguageEnglish = 2,
        KVLanguagePortuguese = 3
    };
    Q_ENUM(KVLanguage)

    enum KVLegalDocumentType : int {
        KVLegalDocumentTypeLicenseAgreement = 0,
        KVLegalDocumentTypeTermsAndConditions = 1,
        KVLegalDocumentTypeWithdrawalPolicy = 2,
        KVLegalDocumentTypePrivacyPolicy = 3
    };
    Q_ENUM(KVLegalDocumentType)

    struct KVLegalDocument {
        KVLanguage language = KVLanguageNone;
        KVLegalDocumentType type = KVLegalDocumentTypeLicenseAgreement;
        QString text;
    };

    // -1 to 11 name kinds of synchronisation, 27 to 32 the one-time reminders.
    enum KVInternalEventType : int {
        KVInternalEventTypeUsualSync = -1,
        KVInternalEventTypeFullSync = 0,
        KVInternalEventTypeCategorySync = 1,
        KVInternalEventTypeLessonSync = 2,
        KVInternalEventTypeFilecardSync = 3,
        KVInternalEventTypeMediaSync = 6,
        KVInternalEventTypeLearnSelectionSync = 7,
        KVInternalEventTypeFilecardLearningMethodSync = 8,
        KVInternalEventTypeLearningHistorySync = 9,
        KVInternalEventTypeFilecardStatisticSync = 10,
        KVInternalEventTypeOptionSync = 11,
        KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLearnselection = 27,
        KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLessonTree = 28,
        KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterTableviewFilecards = 29,
        KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLearnview = 30,
        KVInternalEventTypeUserRemindedAboutSpecialFilecardFilecardEditView = 31,
        KVInternalEventTypeAuthorRemindedAboutSecurityForMasterAccount = 32
    };
    Q_ENUM(KVInternalEventType)

    enum KVRequestMethod : int {
        KVRequestMethodGet = 0,
        KVRequestMethodPost = 1,
        KVRequestMethodPut = 2
    };
    Q_ENUM(KVRequestMethod)

    // A number above KVRequestServiceTypeSharing addresses the bare base URL.
    enum KVRequestServiceType : int {
        KVRequestServiceTypeUser = 0,
        KVRequestServiceTypeBase = 2,
        KVRequestServiceTypeNews = 3,
        KVRequestServiceTypeSharing = 4
    };
    Q_ENUM(KVRequestServiceType)

    // The number of a server function, sent as the header "requestFunctionIdentifier".
    enum KVFunctionType : int {
        KVFunctionTypePing = 0,
        KVFunctionTypeRegisterUser = 1,
        KVFunctionTypeLogOut = 2,
        KVFunctionTypeLoadUserIDByName = 3,
        KVFunctionTypeDownloadUser = 4,
        KVFunctionTypeDownloadUserRegistrationID = 5,
        KVFunctionTypeDownloadLearningHistoryListOnlyModified = 6,
        KVFunctionTypeUpdateLearningHistoryList = 7,
        KVFunctionTypeUpdateUserpassword = 8,
        KVFunctionTypeResendUserpassword = 9,
        KVFunctionTypeCreateOrUpdateDevice = 10,
        KVFunctionTypeDownloadCategoryListOnlyModified = 12,
        KVFunctionTypeUpdateCategoryList = 13,
        KVFunctionTypeCreateCategories = 14,
        KVFunctionTypeDownloadLessonListOnlyModified = 15,
        KVFunctionTypeUpdateLessonList = 16,
        KVFunctionTypeCreateLessons = 17,
        KVFunctionTypeDownloadFilecardListOnlyModified = 18,
        KVFunctionTypeUpdateFilecardList = 19,
        KVFunctionTypeCreateFilecards = 20,
        KVFunctionTypeDownloadFilecardUserdataListOnlyModified = 21,
        KVFunctionTypeUpdateFilecardUserdataList = 22,
        KVFunctionTypeCreateFilecardUserdata = 23,
        KVFunctionTypeDownloadFilecardUserdataNoteListOnlyModified = 24,
        KVFunctionTypeUpdateFilecardUserdataNoteList = 25,
        KVFunctionTypeCreateFilecardUserdataNotes = 26,
        KVFunctionTypeDownloadMediaListOnlyModified = 27,
        KVFunctionTypeUpdateMediaList = 28,
        KVFunctionTypeCreateMediaEntities = 29,
        KVFunctionTypeDownloadMediaEntityAsOctet = 30,
        KVFunctionTypeUpdateMediaEntityAsOctet = 31,
        KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted = 32,
        // No request of its own: each received block of media data is reported with it.
        KVFunctionTypeMediaEntityDataBlock = 33,
        KVFunctionTypeConfirmUserForLegals = 34,
        KVFunctionTypeCheckCurrentLegalConfirmation = 35,
        KVFunctionTypeGetLatestLegalDocuments = 36,
        KVFunctionTypeGetVideostreamingUrl = 37,
        KVFunctionTypePredeleteObjectsOnServer = 38,
        KVFunctionTypeGetUserQuotaStatistic = 39,
        KVFunctionTypeDownloadLearnselectionListOnlyModified = 43,
        KVFunctionTypeUpdateLearnselectionList = 44,
        KVFunctionTypeDownloadFilecardLearningMethodsOnlyModified = 45,
        KVFunctionTypeUpdateFilecardLearningMethodList = 46,
        KVFunctionTypeDownloadStatisticsListOnlyModified = 47,
        KVFunctionTypeUpdateStatisticsList = 48,
        KVFunctionTypeUpdateAllAnswerStatisticsList = 49,
        KVFunctionTypeConfirmUser = 50,
        KVFunctionTypeIsServerInMaintenanceMode = 51,
        KVFunctionTypeDownloadConfigList = 52,
        KVFunctionTypeUpdateConfigValuesOfKey = 53,
        KVFunctionTypeLoadLatestNews = 54,
        KVFunctionTypeLoadAllNews = 55,
        KVFunctionTypeCreateLessonSharingToken = 57,
        KVFunctionTypeLoadUserNameByCookie = 59,
        KVFunctionTypeCloudExportAll = 60,
        KVFunctionTypeCloudExportCategory = 61,
        KVFunctionTypeCloudExportLesson = 62,
        // No request of its own: each received block of a cloud export is reported with it.
        KVFunctionTypeCloudExportDataBlock = 63,
        KVFunctionTypeCloudImportRoot = 64,
        KVFunctionTypeCloudImportCategory = 65,
        KVFunctionTypeCloudImportLesson = 66,
        KVFunctionTypeValidateUser = 67
    };
    Q_ENUM(KVFunctionType)

    // The HTTP status code of a reply; 0 when the reply carries none.
    enum KVHttpAttribute : int {
        KVHttpAttributeNone = 0,
        KVHttpAttributeOk = 200,
        KVHttpAttributeCreated = 201,
        KVHttpAttributeNoContent = 204,
        KVHttpAttributeNotModified = 304,
        KVHttpAttributeForbidden = 403
    };
    Q_ENUM(KVHttpAttribute)

    // The numbers of QNetworkReply::NetworkError. The names of the network codes
    // are stored as error messages, so they must not change.
    enum KVServiceAccessCode : int {
        KVServiceAccessCodeNoError = 0,
        KVServiceAccessCodeConnectionPrematurelyClosed = 2,
        KVServiceAccessCodeServerTimeout = 4,
        KVServiceAccessCodeSSLHandshakeFailed = 6,
        KVServiceAccessCodeTemporaryNetworkFailure = 7,
        KVServiceAccessCodeUnknownNetworkError = 99,
        KVServiceAccessCodeProxyConnectionRefused = 101,
        KVServiceAccessCodeProxyConnectionClosed = 102,
        KVServiceAccessCodeProxyNotFound = 103,
        KVServiceAccessCodeProxyTimeout = 104,
        KVServiceAccessCodeProxyAuthenticationRequired = 105,
        KVServiceAccessCodeUnknowProxyError = 199,
        KVServiceAccessCodeContentAccessDenied = 201,
        KVServiceAccessCodeCredentialsIncorrect = 202,
        KVServiceAccessCodeContentNotFound = 203,
        KVServiceAccessCodeAuthenticationRequired = 204,
        KVServiceAccessCodeUnknownContent = 299,
        KVServiceAccessCodeProtocolFailure = 399,
        KVServiceAccessCodeAccessDenied = 403,
        KVServiceAccessCodeUserNotRegistrable = 410,
        // A missing reply, reported with the message "NO_NETWORK".
        KVServiceAccessCodeNoNetworkConnection = 501
    };
    Q_ENUM(KVServiceAccessCode)

    enum KVObjectType : int {
        KVObjectTypeCategory = 0,
        KVObjectTypeLesson = 1,
        KVObjectTypeFilecard = 2,
        KVObjectTypeFilecardUserdata = 3,
        KVObjectTypeFilecardUserdataNote = 4,
        KVObjectTypeMedia = 5,
        KVObjectTypeLearnselection = 6,
        KVObjectTypeLearningHistory = 7,
        KVObjectTypeFilecardStatistic = 8,
        KVObjectTypeFilecardLearningMethod = 9,
        KVObjectTypeConfig = 10,
        KVObjectTypeDevice = 16,
        KVObjectTypeNews = 17,
        KVObjectTypeLegalDocument = 18,
        KVObjectTypeAnswerStatistics = 19,
        KVObjectTypeUnknown = 20
    };
    Q_ENUM(KVObjectType)

    // Keys of the account quota map; the reply's JSON keys are
    // "quota", "quotaUsed", "filecards" and "filecardsUsed".
    enum KVQuotaStatistic : int {
        KVQuotaStatisticQuota = 0,
        KVQuotaStatisticQuotaUsed = 1,
        KVQuotaStatisticFilecards = 2,
        KVQuotaStatisticFilecardsUsed = 3
    };
    Q_ENUM(KVQuotaStatistic)

    // Keys of the statistic of a card upload reply ("updated", "kv1conflict", "outdated").
    enum KVFCUpdateStatistic : int {
        KVFCUpdateStatisticUpdated = 0,
        KVFCUpdateStatisticConflict = 1,
        KVFCUpdateStatisticOutdated = 2
    };
    Q_ENUM(KVFCUpdateStatistic)

    // The program only ever sets KVConnectionStateNone.
    enum KVConnectionState : int {
        KVConnectionStateNone = 0
    };
    Q_ENUM(KVConnectionState)

    // Any value other than KVOverlayTypeRadialGradient dims plainly.
    enum KVOverlayType : int {
        KVOverlayTypePlain = 0,
        KVOverlayTypeRadialGradient = 1
    };
    Q_ENUM(KVOverlayType)

    // Role of a card text editor; the answer role also covers the
    // multiple-choice answer and explanation editors.
    enum KVTextEditType : int {
        KVTextEditTypeAnswer = 0,
        KVTextEditTypeQuestion = 1,
        KVTextEditTypeVocabQuestionImage = 3,
        KVTextEditTypeVocabQuestionAudio = 4,
        KVTextEditTypeVocabAnswerImage = 5,
        KVTextEditTypeVocabAnswerAudio = 6
    };
    Q_ENUM(KVTextEditType)

    // Input check codes of the registration form, 0 to 17; only these three
    // have a message of their own.
    enum accountDataErrorCodes : int {
        // Fewer than 6 characters, or one that the credentials cannot carry.
        accountDataErrorPasswordRuleBroken = 9,
        accountDataErrorPrivacyPolicyNotConfirmed = 16,
        accountDataErrorTermsNotConfirmed = 17
    };
    Q_ENUM(accountDataErrorCodes)

    // Carried in signatures only; no value is ever named.
    enum LoginError : int {};
    enum KVServiceAuthenticationCode : int {};
};

Q_DECLARE_METATYPE(KVConnection::LoginError)
Q_DECLARE_METATYPE(KVConnection::KVServiceAuthenticationCode)
