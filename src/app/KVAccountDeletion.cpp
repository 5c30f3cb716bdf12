#include "KVAccountDeletion.h"

#include <stdexcept>

#include "KVException.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "KVStartup.h"
#include "KVUser.h"
#include "KVUserService.h"
#include "texts/app-startup.h"

void KVAccountDeletion::deleteUserFromRegistry(QString userName)
{
    const QString password = KVInputDialog::getHiddenText(
        nullptr, KVLanguageText::sys(KVTextId::DeletionPasswordTitle),
        KVLanguageText::sys(KVTextId::DeletionPasswordLabel).arg(userName), QString());
    if (password.isNull())
        return;
    try {
        KVUser user;
        KVUserService::loadUser(user, userName, password);
    } catch (const std::exception&) {
        KVStartup::showStartupMessage(KVLanguageText::sys(KVTextId::DeletionWrongPasswordTitle),
                                      KVLanguageText::sys(KVTextId::DeletionWrongPassword).arg(userName));
        return;
    }
    removeProfile(userName);
    KVStartup::endProcess(0);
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
