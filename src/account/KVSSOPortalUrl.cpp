/*
 * Reads and writes the portal's start address in the public settings store. The check sits on the
 * reading side: set stores the text as given, and get tests it on each call, so a value that
 * reached the store by another way is caught as well.
 */
#include "KVSSOPortalUrl.h"

#include <QUrl>
#include <QVariant>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVServerUrlPolicy.h"
#include "KVSystemRegistryDAO.h"
#include "texts/account-signin.h"

namespace {
KVSystemRegistryDAO* publicRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}
}

QString KVSSOPortalUrl::get()
{
    const QString fallback = KVLanguageText::sys(KVTextId::SignInPortalUrlDefault);
    const QString stored =
        publicRegistry()->readFromSystemRegistry(KVLanguageText::sys(KVTextId::SignInPortalUrlSetting), fallback)
            .toString();
    if (isAcceptable(stored))
        return stored;
    KVLogger::instance()->logWarning(
        QStringLiteral("KVSSOPortalUrl: The stored portal address is not acceptable; the default is used."));
    return fallback;
}

void KVSSOPortalUrl::set(const QString& url)
{
    publicRegistry()->writeToSystemRegistry(KVLanguageText::sys(KVTextId::SignInPortalUrlSetting), url);
}

bool KVSSOPortalUrl::isAcceptable(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.isRelative() && url.endsWith(QLatin1Char('/'))
           && KVServerUrlPolicy::isAcceptable(parsed);
}
