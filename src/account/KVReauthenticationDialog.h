#pragma once

#include <QString>

#include "KVTranslucentDialog.h"

class Ui_KVReauthenticationDialog;

// Asks for the account's e-mail address and password again, for a feature
// that needs a signed-in account. The result is the dialog's result code.
class KVReauthenticationDialog : public KVTranslucentDialog
{
    Q_OBJECT

public:
    // A given address cannot be edited.
    KVReauthenticationDialog(QWidget* parent, const QString& email, const QString& password);
    ~KVReauthenticationDialog() override;

    QString getNewEmailAddress() const;
    QString getNewPassword() const;
    void setEmailLabelText(const QString& text);
    void setPasswordLabelText(const QString& text);
    void setDescriptionLabelText(const QString& text);

private:
    Ui_KVReauthenticationDialog* m_pUi;
};
