/*
 * Builds request URLs by joining the base URL, a root for the service and a path template from the
 * text table. getUrlForRequest() picks the builder by service; the user service then finds its
 * template by function type, encodedValues() collects the values in the order of the template's
 * places, and fill() inserts them. A function type without a path of its own gets the bare base
 * URL or the service root, and no error is reported. The only state is the base URL, which has to
 * be set before the first request is built, since an empty one leaves just the path.
 */
#include "KVServerUrlProvider.h"

#include <QUrl>

#include "KVLanguageText.h"
#include "KVMapping.h"
#include "KVSettingsService.h"
#include "texts/network-transport.h"

const QString KVServerUrlProvider::ParamUserId = QStringLiteral("userID");
const QString KVServerUrlProvider::ParamBlockSize = QStringLiteral("blocksize");

namespace {
const QString ParamAmount = QStringLiteral("amount");
// Parameter names are hash keys and match only with the same case: "lessonID" here and "lessonId"
// in the cloud templates below are two different parameters.
const QString ParamLessonId = QStringLiteral("lessonID");
const QString ParamMediaId = QStringLiteral("mediaID");
// Stands in for an absent amount or lesson id; for the amount it also means "no limit".
const QString NoValue = QStringLiteral("-1");
}

KVServerUrlProvider::KVServerUrlProvider() = default;

KVServerUrlProvider::~KVServerUrlProvider() = default;

KVServerUrlProvider* KVServerUrlProvider::instance()
{
    // Built at the first call and shared by all callers, so a base URL set through one of them
    // holds for every later request.
    static KVServerUrlProvider provider;
    return &provider;
}

void KVServerUrlProvider::setBaseUrl(const QString& baseUrl)
{
    // Stored as given. The paths are appended directly, with no slash put in between or removed.
    m_baseUrl = baseUrl;
}

QString KVServerUrlProvider::getBaseUrl() const
{
    return m_baseUrl;
}

QString KVServerUrlProvider::getUrlForRequest(KVConnection::KVRequestServiceType serviceType,
                                              KVConnection::KVFunctionType functionType,
                                              QHash<QString, QString> params) const
{
    switch (serviceType) {
    case KVConnection::KVRequestServiceTypeUser:
        return provideUserServiceUrl(functionType, params);
    case KVConnection::KVRequestServiceTypeBase:
        return provideBaseServiceUrl(functionType, params);
    case KVConnection::KVRequestServiceTypeNews:
        return provideNewsServiceUrl(functionType, params);
    case KVConnection::KVRequestServiceTypeSharing:
        return provideSharingServiceUrl(functionType, params);
    }
    // Reached only by a value outside the four services, since each case above returns.
    return m_baseUrl;
}

QString KVServerUrlProvider::provideBaseServiceUrl(KVConnection::KVFunctionType functionType,
                                                   QHash<QString, QString>) const
{
    if (functionType == KVConnection::KVFunctionTypePing)
        return m_baseUrl + KVLanguageText::sys(KVTextId::ServerUrlPing);
    return m_baseUrl;
}

QString KVServerUrlProvider::provideNewsServiceUrl(KVConnection::KVFunctionType functionType,
                                                   QHash<QString, QString> params) const
{
    const QString root = m_baseUrl + KVLanguageText::sys(KVTextId::ServerUrlNewsRoot);
    if (functionType == KVConnection::KVFunctionTypeLoadLatestNews) {
        const QString amount = params.value(ParamAmount, NoValue);
        // An absent amount and an explicit "-1" both end here. Text that is no number converts to
        // 0, not -1, so it goes on to the limited form and asks for 0 items.
        if (amount.toInt() == -1)
            return root + KVLanguageText::sys(KVTextId::ServerUrlLatestNewsUnlimited);
        const QString language =
            KVConnection::KVMapping::instance()->getDeviceLanguageFullname(KVSettingsService::getProgramLanguage());
        // The number is written anew from its converted value, so "007" is sent as "7".
        return root + fill(KVTextId::ServerUrlLatestNews, {encoded(QString::number(amount.toInt())), encoded(language)});
    }
    if (functionType == KVConnection::KVFunctionTypeLoadAllNews)
        return root + KVLanguageText::sys(KVTextId::ServerUrlAllNews);
    return root;
}

QString KVServerUrlProvider::provideSharingServiceUrl(KVConnection::KVFunctionType functionType,
                                                      QHash<QString, QString> params) const
{
    const QString root = m_baseUrl + KVLanguageText::sys(KVTextId::ServerUrlSharingRoot);
    if (functionType != KVConnection::KVFunctionTypeCreateLessonSharingToken)
        return root;
    // A missing lesson id is sent as -1, unlike the user service paths, where a missing value
    // leaves its place empty.
    return root + fill(KVTextId::ServerUrlLessonSharingToken, {encoded(params.value(ParamLessonId, NoValue))});
}

QString KVServerUrlProvider::provideUserServiceUrl(KVConnection::KVFunctionType functionType,
                                                   QHash<QString, QString> params) const
{
    // The logout path hangs directly on the base URL, so it has to be settled before the user root
    // is added.
    if (functionType == KVConnection::KVFunctionTypeLogOut)
        return m_baseUrl + KVLanguageText::sys(KVTextId::ServerUrlLogout);
    const QString root = m_baseUrl + KVLanguageText::sys(KVTextId::ServerUrlUserRoot);
    if (functionType == KVConnection::KVFunctionTypeRegisterUser)
        return root;
    const PathTemplate path = userServiceTemplate(functionType, params);
    // No template has text id 0, which is what the default of userServiceTemplate() yields; such a
    // type gets the base URL without the user root.
    if (path.textId == 0)
        return m_baseUrl;
    return root + fill(path.textId, encodedValues(path.params, params));
}

KVServerUrlProvider::PathTemplate
KVServerUrlProvider::userServiceTemplate(KVConnection::KVFunctionType functionType,
                                         const QHash<QString, QString>& params)
{
    const QString user = ParamUserId;
    const QString number = QStringLiteral("number");
    // The mere presence of the block size chooses the block form, even when its value is empty.
    const bool inBlocks = params.contains(ParamBlockSize);
    // The cases are the numeric values of the function types, so renumbering the enumeration would
    // silently send requests to other paths. The names in each list stand in the order of the
    // template's places: the first fills %1, the second %2.
    switch (static_cast<int>(functionType)) {
    case 3: return {KVTextId::ServerUrlUserIdByName, {QStringLiteral("username")}};
    case 4: return {KVTextId::ServerUrlDownloadUser, {user}};
    case 5: return {KVTextId::ServerUrlRegistrationId, {user}};
    case 6: return {KVTextId::ServerUrlLearningHistoryDownload, {user}};
    case 7: return {KVTextId::ServerUrlLearningHistoryUpdate, {user}};
    case 8: return {KVTextId::ServerUrlPassword, {user}};
    case 9: return {KVTextId::ServerUrlPasswordRecovery, {QStringLiteral("username")}};
    case 10: return {KVTextId::ServerUrlDevice, {user, QStringLiteral("hardwareID")}};
    // Two types on one line share a path; the server has to tell them apart by something else,
    // such as the verb or the function type header.
    case 12: case 13: return {KVTextId::ServerUrlCategories, {user}};
    case 14: return {KVTextId::ServerUrlCreateCategories, {user, number}};
    case 15: case 16: return {KVTextId::ServerUrlLessons, {user}};
    case 17: return {KVTextId::ServerUrlCreateLessons, {user, number}};
    case 18: case 19: return {KVTextId::ServerUrlFilecards, {user}};
    case 20: return {KVTextId::ServerUrlCreateFilecards, {user, number}};
    case 21: case 22: return {KVTextId::ServerUrlFilecardUserdata, {user}};
    case 23: return {KVTextId::ServerUrlCreateFilecardUserdata, {user, number}};
    case 24: case 25: return {KVTextId::ServerUrlFilecardUserdataNotes, {user}};
    case 26: return {KVTextId::ServerUrlCreateFilecardUserdataNotes, {user, number}};
    case 27: return {KVTextId::ServerUrlMediaDownload, {user, QStringLiteral("brief")}};
    case 28: return {KVTextId::ServerUrlMediaUpdate, {user}};
    case 29: return {KVTextId::ServerUrlCreateMedia, {user, number}};
    case 30:
        // Both forms name the user and the medium; the block form adds the block size as its third
        // value. Without that parameter the plain path is used for downloads and uploads alike.
        return inBlocks ? PathTemplate{KVTextId::ServerUrlMediaDataDownloadInBlocks, {user, ParamMediaId, ParamBlockSize}}
                        : PathTemplate{KVTextId::ServerUrlMediaData, {user, ParamMediaId}};
    case 31:
        return inBlocks ? PathTemplate{KVTextId::ServerUrlMediaDataUploadInBlocks, {user, ParamMediaId, ParamBlockSize}}
                        : PathTemplate{KVTextId::ServerUrlMediaData, {user, ParamMediaId}};
    case 32: return {KVTextId::ServerUrlMediaDataUploadUnencrypted, {user, ParamMediaId}};
    case 34: return {KVTextId::ServerUrlLegalConfirmation, {user}};
    case 35: return {KVTextId::ServerUrlLegalCheck, {user, QStringLiteral("legalVersion")}};
    case 36: return {KVTextId::ServerUrlLegalDocuments, {}};
    case 37: return {KVTextId::ServerUrlVideoStreamingUrl, {user, ParamMediaId}};
    case 38: return {KVTextId::ServerUrlPreDelete, {user}};
    case 39: return {KVTextId::ServerUrlQuota, {user}};
    case 43: case 44: return {KVTextId::ServerUrlLearnSelections, {user}};
    case 45: case 46: return {KVTextId::ServerUrlLearningMethods, {user}};
    case 47: case 48: return {KVTextId::ServerUrlStatistics, {user}};
    case 49: return {KVTextId::ServerUrlAnswerStatistics, {user}};
    case 50: return {KVTextId::ServerUrlConfirmUser, {QStringLiteral("registrationType"), QStringLiteral("token")}};
    case 51: return {KVTextId::ServerUrlMaintenancePreCall, {}};
    case 52: case 53: return {KVTextId::ServerUrlOptions, {user}};
    case 59: return {KVTextId::ServerUrlUserNameByCookie, {}};
    // Here the block size is always part of the path, so a caller that leaves it out gets an empty
    // place rather than another template.
    case 60: return {KVTextId::ServerUrlCloudExportAll, {ParamBlockSize}};
    case 61: return {KVTextId::ServerUrlCloudExportCategory, {QStringLiteral("categoryId"), ParamBlockSize}};
    case 62: return {KVTextId::ServerUrlCloudExportLesson, {QStringLiteral("lessonId"), ParamBlockSize}};
    case 64:
        return {KVTextId::ServerUrlCloudImportRoot,
                {ParamBlockSize, QStringLiteral("reimport"), QStringLiteral("deleteNonUpdated")}};
    case 65: return {KVTextId::ServerUrlCloudImportCategory, {QStringLiteral("categoryId"), ParamBlockSize}};
    case 66: return {KVTextId::ServerUrlCloudImportLesson, {QStringLiteral("lessonId"), ParamBlockSize}};
    case 67: return {KVTextId::ServerUrlValidateUser, {user}};
    default: return {};
    }
}

// All places of a template are filled in one pass, so a value that holds a
// place marker is never substituted again.
QString KVServerUrlProvider::fill(qint64 textId, const QStringList& values)
{
    // One pass matters because encoded values contain percent signs. The address "a+b" arrives
    // here as "a%2Bb"; filling "%1/%2" step by step would take its "%2" for the second place and,
    // with 7 as the next value, give "a7Bb/7".
    const QString text = KVLanguageText::sys(textId);
    switch (values.size()) {
    case 0: return text;
    case 1: return text.arg(values.at(0));
    case 2: return text.arg(values.at(0), values.at(1));
    case 3: return text.arg(values.at(0), values.at(1), values.at(2));
    // Takes exactly four values; a template with more places needs a case of its own.
    default: return text.arg(values.at(0), values.at(1), values.at(2), values.at(3));
    }
}

QStringList KVServerUrlProvider::encodedValues(const QStringList& names, const QHash<QString, QString>& params)
{
    // Keeps the order and the number of the names: a parameter the caller did not give becomes an
    // empty string, so later values do not move up into the wrong place.
    QStringList values;
    for (const QString& name : names)
        values.append(encoded(params.value(name)));
    return values;
}

QString KVServerUrlProvider::encoded(const QString& value)
{
    // The text is encoded as UTF-8 and the result is pure ASCII, so reading it as Latin-1 loses
    // nothing: "ü" becomes "%C3%BC" and "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
