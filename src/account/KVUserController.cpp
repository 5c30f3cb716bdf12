/*
 * Signs a user in against the local database and keeps the result in the singleton's one user
 * object, so the pointers handed out stay the same while the content changes.
 */
#include "KVUserController.h"

#include <QVariant>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemRegistryDAO.h"
#include "KVUserService.h"

const QString KVUserController::TagLoginMask = QStringLiteral("LoginMask");

KVUserController::KVUserController() = default;

KVUserController::~KVUserController() = default;

KVUserController* KVUserController::instance()
{
    static KVUserController controller;
    return &controller;
}

KVUser* KVUserController::loginUser(QString& name, QString& password, bool& autologin)
{
    // Cleared before loading, so that a sign-in that throws does not leave the previous user's
    // data behind.
    m_currentUser.clear();
    if (KVSettingsService::getAutologin()) {
        KVUserService::loadUserWithHash(m_currentUser, name, KVSettingsService::getPasswordMd5().toLatin1(), false);
    } else {
        if (autologin)
            storeAutologinPasswordPlainText(password);
        KVUserService::loadUser(m_currentUser, name, password);
    }
    KVSettingsService::setLastUser(name);
    // Must follow the branch above, which decides by the previous setting: with the setting off
    // and autologin true, this sign-in still checks the typed password, and the next one uses the
    // stored digest.
    KVSettingsService::setAutologin(autologin);
    return &m_currentUser;
}

void KVUserController::storeAutologinPasswordPlainText(QString password)
{
    KVSettingsService::setPasswordMd5(KVUser::passwordDigest(password));
    KVRegistryDAOAccessor::instance()
        ->getSystemRegistryDAO(PRIVATE_REGISTRY)
        ->writeToSystemRegistry(TagLoginMask, QVariant(password.toUtf8()));
}

bool KVUserController::overrideLocalLoginPasswordPlainText(QString password)
{
    KVDatabase* database = KVDAOService::getDatabase();
    KVUser storedUser;
    if (!database->loadUser(1, storedUser))
        return false;
    const QString digest = KVUser::passwordDigest(password);
    storedUser.setPasswordMd5(digest);
    if (!database->storeUser(&storedUser))
        return false;
    // Changed only after the database has taken the digest; a failed store leaves the current user
    // as it was.
    m_currentUser.setPasswordMd5(digest);
    if (KVSettingsService::getAutologin())
        storeAutologinPasswordPlainText(password);
    return true;
}

KVUser* KVUserController::getCurrentUser()
{
    return &m_currentUser;
}
