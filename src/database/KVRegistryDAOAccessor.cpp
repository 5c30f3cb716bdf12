#include "KVRegistryDAOAccessor.h"

#include <QCoreApplication>

#include "KVApplicationName.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVPrivateSystemRegistryDAO.h"
#include "KVPublicSystemRegistryDAO.h"
#include "KVSystemInformation.h"
#include "texts/database-registry.h"

KVRegistryDAOAccessor::KVRegistryDAOAccessor()
{
    setApplicationIdentity();
    m_pPublicSystemRegistry = new KVPublicSystemRegistryDAO(this);
}

KVRegistryDAOAccessor::~KVRegistryDAOAccessor() = default;

KVRegistryDAOAccessor* KVRegistryDAOAccessor::instance()
{
    static KVRegistryDAOAccessor accessor;
    return &accessor;
}

// The private store is made on first need: its cipher starts the crypto
// library, which the program's first window need not wait for.
KVSystemRegistryDAO* KVRegistryDAOAccessor::getSystemRegistryDAO(KVSystemRegistryType type)
{
    if (type != PRIVATE_REGISTRY)
        return m_pPublicSystemRegistry;
    if (!m_pPrivateSystemRegistry)
        m_pPrivateSystemRegistry = createPrivateRegistry();
    if (!m_pPrivateSystemRegistry)
        m_pPrivateSystemRegistry = new KVPrivateSystemRegistryDAO(this);
    return m_pPrivateSystemRegistry;
}

void KVRegistryDAOAccessor::reloadSysId()
{
    // The retired store stays a child until exit, in case a caller still holds it.
    if (KVPrivateSystemRegistryDAO* reloaded = createPrivateRegistry())
        m_pPrivateSystemRegistry = reloaded;
}

bool KVRegistryDAOAccessor::saveStores()
{
    const bool publicSaved = m_pPublicSystemRegistry->save();
    return (!m_pPrivateSystemRegistry || m_pPrivateSystemRegistry->save()) && publicSaved;
}

void KVRegistryDAOAccessor::setApplicationIdentity()
{
    // Decides where the platform keeps the settings: before any settings object exists.
    QCoreApplication::setOrganizationName(KVLanguageText::sys(KVTextId::RegistryOrganisationName));
    QCoreApplication::setOrganizationDomain(KVLanguageText::sys(KVTextId::RegistryOrganisationDomain));
    QCoreApplication::setApplicationName(KVApplicationName);
}

KVPrivateSystemRegistryDAO* KVRegistryDAOAccessor::createPrivateRegistry()
{
    try {
        const QString identifier = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
        return new KVPrivateSystemRegistryDAO(this, identifier);
    } catch (const KVException& exception) {
        KVLogger::instance()->logError(
            QStringLiteral("KVRegistryDAOAccessor::KVRegistryDAOAccessor: Initialising m_pPrivateSystemRegistry failed: ")
            + QString::fromUtf8(exception.what()));
        return nullptr;
    }
}
