#include "KVAccountDeletion.h"

#include <stdexcept>

#include "KVException.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "KVStartup.h"
#include "texts/app-startup.h"

KVAccountDeletion::PasswordCheck KVAccountDeletion::m_passwordCheck = &KVAccountDeletion::refuseUnbuiltCheck;

void KVAccountDeletion::deleteUserFromRegistry(QString userName)
{
    const QString password = KVInputDialog::getHiddenText(
        nullptr, KVLanguageText::sys(KVTextId::DeletionPasswordTitle),
        KVLanguageText::sys(KVTextId::DeletionPasswordLabel).arg(userName), QString());
    if (password.isNull())
        return;
    try {
        m_passwordCheck(userName, password);
    } catch (const std::exception&) {
        KVStartup::showStartupMessage(KVLanguageText::sys(KVTextId::DeletionWrongPasswordTitle),
                                      KVLanguageText::sys(KVTextId::DeletionWrongPassword).arg(userName));
        return;
    }
    removeProfile(userName);
    KVStartup::endProcess(0);
}

void KVAccountDeletion::setPasswordCheck(const PasswordCheck& check)
{
    m_passwordCheck = check;
}

void KVAccountDeletion::refuseUnbuiltCheck(const QString& userName, const QString& password)
{
    Q_UNUSED(userName)
    Q_UNUSED(password)
    throw KVException(KVLanguageText::ui(KVTextId::DeletionSignInNotBuilt), KVException::NoSpecificError);
}

void KVAccountDeletion::removeProfile(const QString& userName)
{
    try {
        KVSettingsService::getUserUuidByName(userName);
        KVSettingsService::deleteRegistryEntryFor(userName);
        KVStartup::showStartupMessage(KVLanguageText::sys(KVTextId::DeletionDoneTitle),
                                      KVLanguageText::sys(KVTextId::DeletionDone).arg(userName));
    } catch (const KVException&) {
        KVStartup::showStartupMessage(KVLanguageText::sys(KVTextId::DeletionUnknownUserTitle),
                                      KVLanguageText::sys(KVTextId::DeletionUnknownUser).arg(userName));
    }
}
