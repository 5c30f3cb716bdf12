/*
 * Runs one write and passes its result on; a failure is shown only if no refusal was told yet
 * under the living KVOneWriteMessage.
 */
#include "KVReportedWrite.h"

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFullWatch.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVOneWriteMessage.h"
#include "texts/content.h"

bool KVReportedWrite::run(QWidget* parent, const std::function<bool()>& write, const QString& failureText)
{
    // Created before the write, so that it is already there when the write fails.
    const KVDiskFullWatch storeWatch;
    if (write())
        return true;
    if (!KVOneWriteMessage::mayTell())
        return false;
    // Noted before the message opens, so a further refusal of the same action stays silent.
    KVOneWriteMessage::noteTold();
    const QString text = failureText.isEmpty() ? KVLanguageText::ui(KVTextId::WriteNotStored) : failureText;
    KVInputDialog::showMessage(parent, KVLanguageText::ui(KVTextId::WriteNotStoredTitle),
                               storeWatch.messageOr(text, KVDAOService::getDatabase()->connectionName()),
                               KVLanguageText::ui(KVTextId::WriteNotStoredButton), KVErrorObj());
    return false;
}
