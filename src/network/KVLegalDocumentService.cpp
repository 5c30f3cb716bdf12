/*
 * Serves legal texts from three sources: a memory map filled by storeLegalDocumentsInternally, the
 * user database, and a licence file in the resources. The language is read from the settings at
 * each request, so a change of language takes effect at the next call. The memory getter gives an
 * empty string until documents have been stored.
 */
#include "KVLegalDocumentService.h"

#include <QFile>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVMapping.h"
#include "KVSettingsService.h"

namespace {
const QList<KVConnection::KVLegalDocumentType> ServerDocumentTypes{
    KVConnection::KVLegalDocumentTypeTermsAndConditions, KVConnection::KVLegalDocumentTypeWithdrawalPolicy,
    KVConnection::KVLegalDocumentTypePrivacyPolicy};
}

KVLegalDocumentService::KVLegalDocumentService() = default;

KVLegalDocumentService::~KVLegalDocumentService() = default;

KVLegalDocumentService* KVLegalDocumentService::instance()
{
    static KVLegalDocumentService service;
    return &service;
}

void KVLegalDocumentService::storeLegalDocumentsInternally(QList<KVConnection::KVLegalDocument>& documents)
{
    m_documents.clear();
    for (const KVConnection::KVLegalDocumentType type : ServerDocumentTypes)
        m_documents.insert(type, {});
    // When two documents share type and language, the later one in the list replaces the earlier.
    for (const KVConnection::KVLegalDocument& document : qAsConst(documents)) {
        if (ServerDocumentTypes.contains(document.type))
            m_documents[document.type].insert(document.language, document.text.toUtf8());
    }
}

QString KVLegalDocumentService::getLegalDocumentFromInternalStorage(KVConnection::KVLegalDocumentType type)
{
    // Both value calls fall back to an empty default, so a missing type or language gives an empty
    // string and adds no entry.
    return QString::fromUtf8(m_documents.value(type).value(getCurrentLanguage()));
}

void KVLegalDocumentService::getLegalDocumentFromDatabase(KVConnection::KVLegalDocumentType type, QString& text)
{
    if (type == KVConnection::KVLegalDocumentTypeLicenseAgreement) {
        text = licenceText();
        return;
    }
    // Cleared first, so the caller's old text does not survive when there is no database.
    text.clear();
    if (KVDatabase* database = KVDAOService::getDatabase())
        database->getLatestLegalDocumentation(getCurrentLanguage(), type, text);
}

KVConnection::KVLanguage KVLegalDocumentService::getCurrentLanguage()
{
    return KVConnection::KVMapping::instance()->getLanguageForStringAsEnum(KVSettingsService::getProgramLanguage());
}

// Empty when the resource is missing.
QString KVLegalDocumentService::licenceText()
{
    QFile file(QStringLiteral(":textresources/license_") + KVSettingsService::getProgramLanguage());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
