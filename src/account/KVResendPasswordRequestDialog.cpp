/*
 * Runs two request flows in one dialog, asking for a new password by e-mail or changing the
 * current one, with the constructor deciding which tab remains. Each flow has a step method that
 * looks at the visible page: a button calls it on the input page to send the request, and a timer
 * calls it again on the waiting page after success. Replies arrive as signals from shared
 * services, connected just for the duration of a request. m_closeAllowed is the shared state that
 * makes reject() effective or not.
 */
#include "KVResendPasswordRequestDialog.h"

#include <QTimer>

#include "KVApplicationName.h"
#include "KVCommunicationUserService.h"
#include "KVErrorService.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVPasswordRule.h"
#include "KVRestfulCommunicationService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/account-login.h"
#include "texts/widgets.h"
#include "ui_KVResendPasswordRequestDialog.h"

namespace {
// These strings are resolved at run time, so a misspelt signature still compiles. Naming each once
// keeps connect and disconnect on the same pair. Both flows share the error signal but give it
// different slots.
const char* const ErrorSignal = SIGNAL(signalErrorOccured(ErrorObject*));
const char* const ResentSignal = SIGNAL(signalUserpasswordSuccessfullyResend());
const char* const ResentSlot = SLOT(slotPasswordResent());
const char* const ResendErrorSlot = SLOT(slotErrorOccured(ErrorObject*));
const char* const UpdatedSignal = SIGNAL(signalUserpasswordSuccessfullyUpdated());
const char* const UpdatedSlot = SLOT(slotPasswordUpdated());
const char* const UpdateErrorSlot = SLOT(slotErrorOccuredDuringPasswordChange(ErrorObject*));
const QSize ForgotSize(480, 520);
const QSize ChangeSize(600, 580);
const QString TabPadding = QStringLiteral("   ");
// The values are used directly as page indexes of both stacked widgets, so the pages in the form
// must keep this order.
enum Page { InputPage = 0, WaitingPage = 1, FinishedPage = 2 };
}

// Milliseconds, as QTimer::singleShot() takes them: 1000 keeps the waiting page up one more
// second.
int KVResendPasswordRequestDialog::FinishDelay = 1000;

KVResendPasswordRequestDialog::KVResendPasswordRequestDialog(QString email, QWidget* parent)
    : KVDialog(parent, Qt::black, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVResendPasswordRequestDialog)
    , m_email(email)
{
    _init();
    setFixedSize(ForgotSize);
    // Removal comes after _init(), which sets the tab titles by index while both tabs exist.
    // QTabWidget does not delete the removed page, so the pointers in m_pUi to its widgets stay
    // valid.
    m_pUi->tabWidget->removeTab(1);
}

KVResendPasswordRequestDialog::KVResendPasswordRequestDialog(QString email, QString oldPassword, QWidget* parent)
    : KVDialog(parent, Qt::black, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVResendPasswordRequestDialog)
    , m_email(email)
    , m_oldPassword(oldPassword)
{
    _init();
    setFixedSize(ChangeSize);
    // Once tab 0 is gone, the change-password tab moves from index 1 to 0. Running
    // retranslateTexts() after this point would give it the forgot-password title.
    m_pUi->tabWidget->removeTab(0);
}

KVResendPasswordRequestDialog::~KVResendPasswordRequestDialog()
{
    // Frees only the structure of pointers; the widgets themselves belong to their Qt parents.
    delete m_pUi;
}

void KVResendPasswordRequestDialog::_init()
{
    m_pUi->setupUi(centralWidget());
    // The member starts as false, which would make reject(), and with it the Cancel button, do
    // nothing.
    m_closeAllowed = true;
    m_pUi->lineEditAffectedMail->setText(m_email);
    m_pUi->lineEditAffectedMail->setEnabled(false);
    m_pUi->lineEditAffectedEmail1->setText(m_email);
    m_pUi->lineEditAffectedEmail1->setEnabled(false);
    m_pUi->lineEditOldPass->setText(m_oldPassword);
    m_pUi->stackedWidget->setCurrentIndex(InputPage);
    m_pUi->stackedWidgetChangePassword->setCurrentIndex(InputPage);
    connect(m_pUi->pushButtonNext, SIGNAL(clicked()), this, SLOT(next()));
    connect(m_pUi->pushButtonBeginPasswordChange, SIGNAL(clicked()), this, SLOT(passwordChangeNext()));
    connect(m_pUi->pushButtonCancel, SIGNAL(clicked()), this, SLOT(reject()));
    connect(m_pUi->pushButtonLogout, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pUi->pushButtonOk, SIGNAL(clicked()), this, SLOT(accept()));
    retranslateTexts();
    setWindowTitle(QString());
    m_pUi->lineEditOldPass->setFocus();
}

// Fills the texts of both variants, whichever tab is kept. It also puts m_oldPassword back into
// its field, so a call after the user has typed there would overwrite the entry.
void KVResendPasswordRequestDialog::retranslateTexts()
{
    const QString ok = KVLanguageText::ui(KVTextId::DialogOkText);
    const QString nextStep = KVLanguageText::ui(KVTextId::PasswordNextStep);
    const QString waiting = KVLanguageText::ui(KVTextId::PasswordWaiting).arg(KVApplicationName);
    const QString email = KVLanguageText::ui(KVTextId::LoginUserNameLabel);
    const QString forgotHeading = KVLanguageText::ui(KVTextId::PasswordForgotHeading);
    const QString changeHeading = KVLanguageText::ui(KVTextId::PasswordChangeHeading);
    m_pUi->labelHowCanWeHelpYou->setText(forgotHeading);
    m_pUi->labelRequestNewPassInfo->setText(KVLanguageText::ui(KVTextId::PasswordForgotExplanation));
    m_pUi->labelAffectedEmail2->setText(email);
    m_pUi->pushButtonNext->setText(nextStep);
    m_pUi->labelWaitAni->setText(waiting);
    m_pUi->labelCaptionFinished1->setText(KVLanguageText::ui(KVTextId::PasswordForgotFinishedHeading));
    m_pUi->labelFinishedText->setText(KVLanguageText::ui(KVTextId::PasswordForgotFinishedText).arg(KVApplicationName));
    m_pUi->pushButtonOk->setText(ok);
    m_pUi->labelChangePassCaption->setText(changeHeading);
    m_pUi->labelInformativeTextChoseNewPass->setText(KVLanguageText::ui(KVTextId::PasswordChangeExplanation));
    m_pUi->labelAffectedEmail1->setText(email);
    m_pUi->labelPassInfo->setText(KVLanguageText::ui(KVTextId::PasswordInformation));
    m_pUi->labelOldPass->setText(KVLanguageText::ui(KVTextId::PasswordOldLabel));
    m_pUi->lineEditOldPass->setText(m_oldPassword);
    m_pUi->labelNewPass1->setText(KVLanguageText::ui(KVTextId::PasswordNewLabel));
    m_pUi->labelNewPass2->setText(KVLanguageText::ui(KVTextId::PasswordRepeatLabel));
    m_pUi->pushButtonBeginPasswordChange->setText(nextStep);
    m_pUi->labelWaiting_changepass->setText(waiting);
    m_pUi->labelCaptionFinished2->setText(KVLanguageText::ui(KVTextId::PasswordChangeFinishedHeading));
    m_pUi->labelFinishedChangePass->setText(
        KVLanguageText::ui(KVTextId::PasswordChangeFinishedText).arg(KVApplicationName));
    m_pUi->pushButtonLogout->setText(ok);
    m_pUi->tabWidget->setTabText(1, TabPadding + changeHeading + TabPadding);
    m_pUi->tabWidget->setTabText(0, TabPadding + forgotHeading + TabPadding);
    m_pUi->pushButtonCancel->setText(KVLanguageText::ui(KVTextId::DialogCancelText));
}

void KVResendPasswordRequestDialog::connectReply(const char* successSignal, const char* successSlot,
                                                 const char* errorSlot)
{
    // Success comes from the communication service, but failure comes from the shared error
    // service, whose signal carries no link to this request. The pair is therefore connected only
    // while a request is running.
    connect(KVRestfulCommunicationService::instance(), successSignal, this, successSlot);
    connect(KVErrorService::getInstance(), ErrorSignal, this, errorSlot);
}

void KVResendPasswordRequestDialog::disconnectReply(const char* successSignal, const char* successSlot,
                                                    const char* errorSlot)
{
    // Must name the same signals and slots as connectReply(). A pair left connected would be
    // doubled by the next attempt, and the slot would then run twice for one signal.
    disconnect(KVRestfulCommunicationService::instance(), successSignal, this, successSlot);
    disconnect(KVErrorService::getInstance(), ErrorSignal, this, errorSlot);
}

// The request carries the address the dialog was given, not the field's text.
void KVResendPasswordRequestDialog::next()
{
    // The visible page is the state: InputPage sends the request, WaitingPage moves on to the end,
    // and a call on FinishedPage does nothing.
    switch (m_pUi->stackedWidget->currentIndex()) {
    case InputPage:
        m_pUi->stackedWidget->setCurrentIndex(WaitingPage);
        // Closing is blocked and the reply connected before the request goes out, so an early
        // answer finds the dialog ready.
        m_closeAllowed = false;
        connectReply(ResentSignal, ResentSlot, ResendErrorSlot);
        KVRestfulCommunicationService::instance()->resendUserpassword(m_email);
        break;
    case WaitingPage:
        m_pUi->stackedWidget->setCurrentIndex(FinishedPage);
        m_closeAllowed = true;
        m_pUi->pushButtonCancel->hide();
        break;
    default:
        break;
    }
}

void KVResendPasswordRequestDialog::slotPasswordResent()
{
    disconnectReply(ResentSignal, ResentSlot, ResendErrorSlot);
    // The waiting page is still current, so this call of next() takes the WaitingPage branch. With
    // the dialog as receiver, the timer calls nothing if the dialog is destroyed first.
    QTimer::singleShot(FinishDelay, this, SLOT(next()));
}

void KVResendPasswordRequestDialog::slotErrorOccured(ErrorObject* error_obj)
{
    error_obj->setHandledBy(QStringLiteral("KVResendPasswordRequestDialog"), QStringLiteral("slotErrorOccured"), true);
    // Disconnected before the message appears, so a further error raised meanwhile does not enter
    // this slot again.
    disconnectReply(ResentSignal, ResentSlot, ResendErrorSlot);
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::PasswordRequestFailedTitle),
                               KVLanguageText::ui(KVTextId::PasswordRequestFailed),
                               KVLanguageText::ui(KVTextId::DialogOkText), *error_obj);
    // Has to precede reject(), which otherwise ignores the call. This flow ends on failure, while
    // a failed password change returns to its input page.
    m_closeAllowed = true;
    reject();
}

void KVResendPasswordRequestDialog::passwordChangeNext()
{
    switch (m_pUi->stackedWidgetChangePassword->currentIndex()) {
    case InputPage:
        // A failed check leaves the input page in place, with closing still allowed and nothing
        // sent.
        if (!newPasswordIsAcceptable())
            return;
        // Kept in a member because slotPasswordUpdated() needs it after the server has answered.
        // Either field would do, since the check has just found them equal.
        m_newPassword = m_pUi->lineEditNewPassRetype->text();
        m_pUi->stackedWidgetChangePassword->setCurrentIndex(WaitingPage);
        m_closeAllowed = false;
        connectReply(UpdatedSignal, UpdatedSlot, UpdateErrorSlot);
        // The change request authenticates with the old password.
        KVCommunicationUserService::getInstance()->setAccountData(KVCommunicationUserService::getInstance()->getEmail(),
                                                                  m_pUi->lineEditOldPass->text());
        KVRestfulCommunicationService::instance()->updateUserpassword(m_newPassword);
        break;
    case WaitingPage:
        // m_closeAllowed stays false here, unlike in next(), so reject() remains without effect
        // and pushButtonLogout leaves the page through accept().
        m_pUi->stackedWidgetChangePassword->setCurrentIndex(FinishedPage);
        m_pUi->pushButtonCancel->hide();
        break;
    default:
        break;
    }
}

// The first failed check is the only one reported.
bool KVResendPasswordRequestDialog::newPasswordIsAcceptable()
{
    // Checked against the current user before any request, so a current user must exist. With a
    // wrong old password and a differing repetition, only the first is reported and only the old
    // field is cleared.
    if (!KVUserController::instance()->getCurrentUser()->checkPasswordPlainText(m_pUi->lineEditOldPass->text())) {
        m_pUi->lineEditOldPass->clear();
        showPasswordChangeMessage(KVTextId::PasswordOldWrong);
        return false;
    }
    if (!KVPasswordRule::isMet(m_pUi->lineEditNewPass->text())) {
        showPasswordChangeMessage(KVTextId::PasswordRuleBroken);
        return false;
    }
    // The comparison is exact, including case: "Kite-42" and "kite-42" differ. Only the repetition
    // is cleared, so the new password need not be typed again.
    if (m_pUi->lineEditNewPass->text() != m_pUi->lineEditNewPassRetype->text()) {
        m_pUi->lineEditNewPassRetype->clear();
        showPasswordChangeMessage(KVTextId::PasswordRepetitionDiffers);
        return false;
    }
    return true;
}

void KVResendPasswordRequestDialog::showPasswordChangeMessage(qint64 textId, const KVErrorObj& error)
{
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::PasswordChangeTitle), KVLanguageText::ui(textId),
                               KVLanguageText::ui(KVTextId::DialogOkText), error);
}

// The account data takes the new password too, or every later request would
// authenticate with the old one.
void KVResendPasswordRequestDialog::slotPasswordUpdated()
{
    disconnectReply(UpdatedSignal, UpdatedSlot, UpdateErrorSlot);
    // The server already has the new password by now, so a local failure is logged and the
    // remaining steps still run.
    if (!KVUserController::instance()->overrideLocalLoginPasswordPlainText(m_newPassword))
        KVLogger::instance()->logError(QStringLiteral("Error after overriding PWD"));
    KVCommunicationUserService::getInstance()->setPassword(m_newPassword);
    QTimer::singleShot(FinishDelay, this, SLOT(passwordChangeNext()));
}

void KVResendPasswordRequestDialog::slotErrorOccuredDuringPasswordChange(ErrorObject* error_obj)
{
    disconnectReply(UpdatedSignal, UpdatedSlot, UpdateErrorSlot);
    error_obj->setHandledBy(QStringLiteral("KVResendPasswordRequestDialog"),
                            QStringLiteral("slotErrorOccuredDuringPasswordChange"), true);
    // Back on the input page, the next button press starts a complete new attempt, with checks and
    // a fresh connection. The old password stays in its field, while both new ones are cleared
    // below.
    m_pUi->stackedWidgetChangePassword->setCurrentIndex(InputPage);
    m_closeAllowed = true;
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::PasswordChangeTitle),
                               KVLanguageText::ui(KVTextId::PasswordChangeFailed),
                               KVLanguageText::ui(KVTextId::PasswordChangeFailedButton), *error_obj);
    m_pUi->lineEditNewPass->clear();
    m_pUi->lineEditNewPassRetype->clear();
    m_pUi->lineEditOldPass->setFocus();
}

void KVResendPasswordRequestDialog::reject()
{
    // Cancel is connected here, and QDialog also turns Escape into reject(), so one flag covers
    // both. accept() does not consult it.
    if (m_closeAllowed)
        QDialog::reject();
}
