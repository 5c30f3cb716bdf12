/*
 * Builds a dialog with an e-mail and a password field, filled with the caller's values. The
 * getters read the fields directly, so they must be called while the dialog still exists. The
 * constructor sets default label texts, which the setters can replace afterwards.
 */
#include "KVReauthenticationDialog.h"

#include "KVLanguageText.h"
#include "texts/account-login.h"
#include "ui_KVReauthenticationDialog.h"

namespace {
const QSize ContentSize(400, 200);
}

// The content size is fixed before the form is built, so the form's own
// design size has no effect.
KVReauthenticationDialog::KVReauthenticationDialog(QWidget* parent, const QString& email, const QString& password)
    : KVTranslucentDialog(parent)
    , m_pUi(new Ui_KVReauthenticationDialog)
{
    setWindowTitle(KVLanguageText::ui(KVTextId::ReauthenticationTitle));
    getContentWidget()->setFixedSize(ContentSize);
    m_pUi->setupUi(getContentWidget());
    // With an empty address the field stays open for typing.
    if (!email.isEmpty())
        m_pUi->lineEditEmail->setEnabled(false);
    m_pUi->lineEditEmail->setText(email);
    m_pUi->lineEditPassword->setText(password);
    m_pUi->lineEditPassword->setFocus();
    // Together with the focus, the selection lets the first typed character replace the filled-in
    // password.
    m_pUi->lineEditPassword->selectAll();
    setEmailLabelText(KVLanguageText::ui(KVTextId::LoginUserNameLabel));
    setPasswordLabelText(KVLanguageText::ui(KVTextId::LoginPasswordLabel));
    setDescriptionLabelText(KVLanguageText::ui(KVTextId::ReauthenticationDescription));
    setAcceptAsDefaultButton();
}

KVReauthenticationDialog::~KVReauthenticationDialog()
{
    // Frees only the Ui object; the widgets it points to are deleted by their Qt parent.
    delete m_pUi;
}

QString KVReauthenticationDialog::getNewEmailAddress() const
{
    return m_pUi->lineEditEmail->text();
}

QString KVReauthenticationDialog::getNewPassword() const
{
    return m_pUi->lineEditPassword->text();
}

void KVReauthenticationDialog::setEmailLabelText(const QString& text)
{
    m_pUi->labelReMail->setText(text);
}

void KVReauthenticationDialog::setPasswordLabelText(const QString& text)
{
    m_pUi->labelRePass->setText(text);
}

void KVReauthenticationDialog::setDescriptionLabelText(const QString& text)
{
    m_pUi->label_3->setText(text);
}
