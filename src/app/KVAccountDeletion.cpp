#include "KVAccountDeletion.h"

#include <stdexcept>

#include <QInputDialog>
#include <QLineEdit>

#include "KVDialogPresenter.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "KVStartup.h"
#include "KVUser.h"
#include "KVUserService.h"
#include "texts/app-startup.h"

void KVAccountDeletion::deleteUserFromRegistry(QString userName)
{
    QString password;
    if (!askForPassword(userName, password))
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

// Qt's own text prompt: a password field, OK and Cancel.
bool KVAccountDeletion::askForPassword(const QString& userName, QString& password)
{
    QInputDialog prompt;
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setTextEchoMode(QLineEdit::Password);
    prompt.setWindowTitle(KVLanguageText::sys(KVTextId::DeletionPasswordTitle));
    prompt.setLabelText(KVLanguageText::sys(KVTextId::DeletionPasswordLabel).arg(userName));
    if (KVDialogPresenter::active()->present(prompt) != QDialog::Accepted)
        return false;
    password = prompt.textValue();
    return true;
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
