/*
 * Asks for an account's password, tries to load the user with it and, if that works, deletes the
 * account's settings entry. Each outcome after the prompt is reported through the caller's message
 * function, while a cancelled prompt ends without a message.
 */
#include "KVAccountDeletion.h"

#include <stdexcept>

#include <QInputDialog>
#include <QLineEdit>

#include "KVDialogPresenter.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "KVUser.h"
#include "KVUserService.h"
#include "texts/app-startup.h"

bool KVAccountDeletion::deleteUserFromRegistry(QString userName, const MessageShower& showMessage)
{
    QString password;
    if (!askForPassword(userName, password))
        return false;
    try {
        // The user object serves only this check and is gone before the profile is removed.
        KVUser user;
        KVUserService::loadUser(user, userName, password);
    } catch (const std::exception&) {
        showMessage(KVLanguageText::sys(KVTextId::DeletionWrongPasswordTitle),
                    KVLanguageText::sys(KVTextId::DeletionWrongPassword).arg(userName));
        return false;
    }
    // removeProfile reports its own outcome and returns nothing, so true follows even when it
    // showed the unknown-user message.
    removeProfile(userName, showMessage);
    return true;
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

void KVAccountDeletion::removeProfile(const QString& userName, const MessageShower& showMessage)
{
    try {
        // The returned id is not needed. A KVException from this call or the next skips the
        // success message and leads to the unknown-user one.
        KVSettingsService::getUserUuidByName(userName);
        KVSettingsService::deleteRegistryEntryFor(userName);
        showMessage(KVLanguageText::sys(KVTextId::DeletionDoneTitle),
                    KVLanguageText::sys(KVTextId::DeletionDone).arg(userName));
    } catch (const KVException&) {
        showMessage(KVLanguageText::sys(KVTextId::DeletionUnknownUserTitle),
                    KVLanguageText::sys(KVTextId::DeletionUnknownUser).arg(userName));
    }
}
