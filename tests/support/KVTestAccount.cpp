/*
 * Fixes the machine identity and signs a test account in through the program's settings and
 * singletons. A new account starts from wiped settings, is created on the loopback server and then
 * goes through the plain sign-in with the id the server returned. This state belongs to the
 * process, so it outlasts the call.
 */
#include "KVTestAccount.h"

#include <memory>

#include <QSettings>
#include <QUuid>

#include "KVCommunicationUserService.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLoopbackServerProcess.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"

void KVTestAccount::installFixedMachine()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QString()));
    // Comes after the identity is installed, so that the reload can pick up the fixed one.
    KVRegistryDAOAccessor::instance()->reloadSysId();
}

void KVTestAccount::signIn(const QString& email, const QString& password, const QString& registrationId,
                           const QString& cloudId)
{
    if (!KVSettingsService::getUserNames().contains(email))
        KVSettingsService::addUser(email, QUuid::createUuid());
    KVUserSettingsService::setRegId(email, registrationId);
    KVUserController::instance()->getCurrentUser()->setName(email);
    // Cleared before the new account data is set, so that the clear cannot take it away again.
    KVCommunicationUserService::getInstance()->clear();
    KVCommunicationUserService::getInstance()->setAccountData(email, password);
    KVCommunicationUserService::getInstance()->setUserCloudID(cloudId);
}

QString KVTestAccount::signInNewAccount(KVLoopbackServerProcess& server, const QString& password,
                                        const QString& registrationId)
{
    // Counts through the whole process, failed attempts included, so a second call gets number 2
    // although the settings were wiped.
    static int accounts = 0;
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    const QString email = QStringLiteral("account%1@example.org").arg(++accounts);
    const qint64 id = server.createAccount(email, password, registrationId);
    // By now the settings are already cleared and set to German, but signIn() has not run.
    if (id <= 0)
        return QString();
    signIn(email, password, registrationId, QString::number(id));
    return email;
}
