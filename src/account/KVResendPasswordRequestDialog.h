#pragma once

#include <QString>

#include "KVDialog.h"
#include "KVErrorObj.h"

class Ui_KVResendPasswordRequestDialog;

// Asks the server for a new password by e-mail (the forgot-password
// variant) or changes the signed-in account's password (the change-password
// variant). Each variant shows its own tab with an input, a waiting and a
// finished page; while a request runs the dialog cannot be closed.
class KVResendPasswordRequestDialog : public KVDialog
{
    Q_OBJECT

public:
    KVResendPasswordRequestDialog(QString email, QWidget* parent);
    KVResendPasswordRequestDialog(QString email, QString oldPassword, QWidget* parent);
    ~KVResendPasswordRequestDialog() override;

    // How long the waiting page stays after the server's success; tests shorten it.
    static int FinishDelay;

public slots:
    void next();
    void passwordChangeNext();
    void slotPasswordResent();
    void slotErrorOccured(ErrorObject* error_obj);
    void slotErrorOccuredDuringPasswordChange(ErrorObject* error_obj);
    void slotPasswordUpdated();
    void reject() override;

private:
    void _init();
    void retranslateTexts();
    bool newPasswordIsAcceptable();
    void showPasswordChangeMessage(qint64 textId, const KVErrorObj& error = KVErrorObj());
    void connectReply(const char* successSignal, const char* successSlot, const char* errorSlot);
    void disconnectReply(const char* successSignal, const char* successSlot, const char* errorSlot);

    Ui_KVResendPasswordRequestDialog* m_pUi;
    QString m_email;
    QString m_oldPassword;
    QString m_newPassword;
    bool m_closeAllowed = false;
};
