/*
 * Takes a new user's address, password and consents, registers the account on the server and then
 * makes the local one. Sign-up checks the input, keeps it in m_accountData and in the
 * communication user service, and asks whether the server is in maintenance; that answer starts
 * the registration, whose success creates the local user. A second chain, begun by
 * slotEmailVerificationComplete, creates the device and downloads the registration id before the
 * local account is made. Each step connects its answer signal before sending the request and
 * disconnects it on arrival.
 */
#include "KVRegisterForm.h"

#include <QFile>
#include <QKeyEvent>
#include <QStyle>

#include "KVApplicationName.h"
#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDeviceEntity.h"
#include "KVDialogPresenter.h"
#include "KVDialogStyle.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLawProtectionDialog.h"
#include "KVLegalDocumentService.h"
#include "KVLogger.h"
#include "KVPasswordRule.h"
#include "KVRestfulCommunicationService.h"
#include "KVSystemInformation.h"
#include "KVUserController.h"
#include "KVUserService.h"
#include "texts/account-login.h"
#include "texts/account-signin.h"
#include "texts/widgets.h"
#include "ui_KVRegisterForm.h"

namespace {
// These signatures are matched as text at run time: a signal or slot whose parameters change makes
// connect fail with a warning, not with a compile error.
const char* const ErrorSignal = SIGNAL(signalErrorOccured(ErrorObject*));
const char* const ErrorSlot = SLOT(slotHandleError(ErrorObject*));
// Dynamic property that a style sheet can select on; markRepetition sets it to one of the two
// values below.
const QString ModeProperty = QStringLiteral("mode");
const QString ModeNormal = QStringLiteral("normal");
const QString ModeError = QStringLiteral("error");
// The size that hideProgressBar gives back to the spacer after showProgressBar has shrunk it to
// nothing.
const QSize ProgressSpacerSize(40, 20);
}

KVRegisterForm::KVRegisterForm(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVRegisterForm)
{
    m_pUi->setupUi(this);
    QFile styleSheet(KVLanguageText::sys(KVTextId::RegisterStylesheet));
    // A style sheet that cannot be opened leaves the form with an empty one instead of stopping
    // it.
    setStyleSheet(styleSheet.open(QIODevice::ReadOnly) ? QString::fromUtf8(styleSheet.readAll()) : QString());
    retranslateUi();
    setAttribute(Qt::WA_TranslucentBackground);
    m_pUi->accountPage->layout()->setAlignment(Qt::AlignTop);
    initConnects();
    m_pUi->progressBar->hide();
}

KVRegisterForm::~KVRegisterForm()
{
    delete m_pUi;
}

// The cancel button is not listed here: setupUi connects it by name to
// on_pushButtonCancel_clicked. Unique connections let this method run again without a slot being
// called twice.
void KVRegisterForm::initConnects()
{
    const auto unique = Qt::UniqueConnection;
    connect(m_pUi->labelGeneralTermsAndConditions, SIGNAL(linkActivated(QString)), this,
            SLOT(slotGeneralTermsAndConditionsRequested(QString)), unique);
    connect(m_pUi->labelPrivacyPolicy, SIGNAL(linkActivated(QString)), this, SLOT(slotPrivacyPolicyRequested(QString)),
            unique);
    connect(m_pUi->labelWithdrawalPolicy, SIGNAL(linkActivated(QString)), this,
            SLOT(slotWithdrawalPolicyRequested(QString)), unique);
    connect(m_pUi->lineEditEmailConfirm, SIGNAL(textChanged(QString)), this, SLOT(slotCheckEmailRepetition()), unique);
    connect(m_pUi->lineEditPass2, SIGNAL(textChanged(QString)), this, SLOT(slotCheckPasswordRepetition()), unique);
    connect(m_pUi->checkboxPrivacyPolicy, SIGNAL(toggled(bool)), this, SLOT(slotPrivacyPolicyToggled(bool)), unique);
    connect(m_pUi->pushButtonSignUp, SIGNAL(clicked()), this, SLOT(slotOnPushButtonSignUpClicked()), unique);
    connect(m_pUi->stackedWidget, SIGNAL(currentChanged(int)), this, SLOT(slotTabChanged()), unique);
    connect(m_pUi->checkboxPrivateUsage, SIGNAL(toggled(bool)), this, SLOT(slotPrivateUsageToggled(bool)), unique);
}

// Sets the texts anew, so that a language changed since the last showing takes effect, and does so
// before the size is settled, because the text lengths influence it. QWidget::show is not virtual,
// so a call through a QWidget pointer skips both steps.
void KVRegisterForm::show()
{
    retranslateUi();
    KVDialogStyle::settleSizeBeforeShowing(this);
    QWidget::show();
}

void KVRegisterForm::retranslateUi()
{
    const QString signUp = KVLanguageText::ui(KVTextId::RegisterSignUp);
    const QString repeatEmail = KVLanguageText::ui(KVTextId::RegisterRepeatEmail);
    const QString password = KVLanguageText::ui(KVTextId::RegisterPassword);
    m_pUi->lineEditEmail->setPlaceholderText(KVLanguageText::ui(KVTextId::RegisterEmailPrompt));
    m_pUi->lineEditEmailConfirm->setPlaceholderText(repeatEmail);
    m_pUi->lineEditPass->setPlaceholderText(password);
    m_pUi->lineEditPass2->setPlaceholderText(KVLanguageText::ui(KVTextId::RegisterRepeatPasswordPrompt));
    m_pUi->pushButtonCancel->setText(KVLanguageText::ui(KVTextId::DialogCancelText));
    m_pUi->pushButtonSignUp->setText(signUp);
    m_pUi->descriptionLabel->setText(KVLanguageText::ui(KVTextId::RegisterDescription)
                                         .arg(KVLanguageText::ui(KVTextId::RegisterDescriptionInsert)));
    m_pUi->accountInformationTitle->setText(KVLanguageText::ui(KVTextId::RegisterAccountHeading));
    // The translated text must hold two placeholders around the words to be linked: the first
    // takes the opening tag, the second the closing one. The same goes for the terms text below.
    m_pUi->labelPrivacyPolicy->setText(KVLanguageText::ui(KVTextId::RegisterPrivacyAcceptance)
                                           .arg(QStringLiteral("<a href=\"PrivacyPolicyRequest\">"),
                                                QStringLiteral("</a>")));
    m_pUi->emailLabel->setText(KVLanguageText::ui(KVTextId::LoginUserNameLabel));
    m_pUi->emailConfirmLabel->setText(repeatEmail);
    m_pUi->passwordLabel->setText(password);
    m_pUi->passwordConfirmLabel->setText(KVLanguageText::ui(KVTextId::RegisterRepeatPasswordLabel));
    m_pUi->title->setText(signUp);
    m_pUi->labelGeneralTermsAndConditions->setText(KVLanguageText::ui(KVTextId::RegisterTermsAcceptance)
                                                       .arg(QStringLiteral("<a href=\"GTCRequest\">"),
                                                            QStringLiteral("</a>")));
    m_pUi->labelWithdrawalPolicy->setText(QStringLiteral("<a href=\"WithdrawalPolicyRequest\">%1</a>")
                                              .arg(KVLanguageText::ui(KVTextId::RegisterWithdrawalTitle)));
    // The question about private use is not shown, so the answer is set to yes here; otherwise
    // sign-up would stop at its check of m_privateUsage with nothing the user could tick.
    m_pUi->labelPrivateUsage->hide();
    m_pUi->checkboxPrivateUsage->hide();
    m_privateUsage = true;
    setWindowTitle(signUp);
}

void KVRegisterForm::clear()
{
    // Clearing a field emits textChanged and so runs the repetition checks. If a repetition is
    // emptied while its first field still has text, the two differ and the repetition is marked as
    // an error; emptying the first field later starts no new check. The marks are therefore reset
    // after the loop, not before it.
    for (QLineEdit* field : m_pUi->widgetContainer->findChildren<QLineEdit*>())
        field->clear();
    markRepetition(*m_pUi->lineEditEmailConfirm, true);
    markRepetition(*m_pUi->lineEditPass2, true);
    // Unticking a ticked box also takes the consent out of m_accountData, through
    // slotPrivacyPolicyToggled.
    m_pUi->checkboxPrivacyPolicy->setChecked(false);
    m_pUi->checkboxGeneralTermsAndConditions->setChecked(false);
    m_pUi->checkboxPrivateUsage->setChecked(false);
    hideProgressBar();
}

void KVRegisterForm::markRepetition(QLineEdit& repetition, bool matches)
{
    repetition.setProperty(qPrintable(ModeProperty), matches ? ModeNormal : ModeError);
    // Qt does not apply property selectors of a style sheet again when a dynamic property changes;
    // unpolishing and polishing the field makes the new mode visible.
    style()->unpolish(&repetition);
    style()->polish(&repetition);
}

void KVRegisterForm::slotCheckEmailRepetition()
{
    markRepetition(*m_pUi->lineEditEmailConfirm, m_pUi->lineEditEmail->text() == m_pUi->lineEditEmailConfirm->text());
}

void KVRegisterForm::slotCheckPasswordRepetition()
{
    markRepetition(*m_pUi->lineEditPass2, m_pUi->lineEditPass->text() == m_pUi->lineEditPass2->text());
}

// Checks in the order private use, missing address, address, password, and stops at the first
// failure with one message. Only input that passes them all reaches slotCreateUser, which applies
// the rules for the password and the consents.
void KVRegisterForm::slotOnPushButtonSignUpClicked()
{
    // Lower case for both, so the two are compared and the account is registered without regard to
    // how the address was capitalised.
    const QString email = m_pUi->lineEditEmail->text().toLower();
    const QString emailRepetition = m_pUi->lineEditEmailConfirm->text().toLower();
    const QString password = m_pUi->lineEditPass->text();
    const QString passwordRepetition = m_pUi->lineEditPass2->text();
    if (!m_privateUsage) {
        showMessage(KVLanguageText::ui(KVTextId::RegisterPrivateUsageTitle),
                    KVLanguageText::ui(KVTextId::RegisterPrivateUsageText).arg(KVApplicationName));
        return;
    }
    const QString inputTitle = KVLanguageText::ui(KVTextId::RegisterInputTitle);
    // An empty address is caught ahead of the validation to get a message of its own instead of
    // the one for an invalid address.
    if (email.isEmpty()) {
        showMessage(inputTitle, KVLanguageText::ui(KVTextId::RegisterMissingEmail));
        return;
    }
    // Covers the checks and the start of the registration. The local account is made later, from
    // the server's answer, which is why registerUserLocally has a catch of its own.
    try {
        KVUserService::validateUsername(email, emailRepetition);
        KVUserService::validatePassword(password, passwordRepetition);
        slotCreateUser(email, password);
    } catch (const KVException& exception) {
        switch (exception.getErrorCode()) {
        case KVException::InvalidUserName:
            showMessage(inputTitle, KVLanguageText::ui(KVTextId::RegisterInvalidEmail));
            break;
        case KVException::PasswordsDiffer:
            showMessage(inputTitle, KVLanguageText::ui(KVTextId::RegisterPasswordMismatch));
            break;
        case KVException::UserAlreadyExists:
            showMessage(inputTitle, KVLanguageText::ui(KVTextId::RegisterExistingAccount).arg(email));
            break;
        default:
            break;
        }
    }
}

// Collects the account data from the arguments and the two consent boxes, and sends nothing to the
// server unless validateInputData returns an empty list.
void KVRegisterForm::slotCreateUser(QString name, QString password)
{
    m_accountData.setEmail(name);
    m_accountData.setPassword(password);
    m_accountData.setIsOnlineAccount(true);
    m_accountData.setGeneralTermsAndConditionsConfirmed(m_pUi->checkboxGeneralTermsAndConditions->isChecked());
    m_accountData.setPrivacyPolicyConfirmed(m_pUi->checkboxPrivacyPolicy->isChecked());
    const QList<KVConnection::accountDataErrorCodes> errors = validateInputData(m_accountData);
    if (!errors.isEmpty()) {
        visualizeErrors(errors);
        return;
    }
    // Two holders are needed: registerUser sends m_accountData, while registerUserLocally and
    // slotUserRegIDDownloaded read the address from the service.
    KVCommunicationUserService::getInstance()->setAccountData(KVServerAccountData(m_accountData));
    checkIfServerIsMaintained();
}

// Every rule is applied; only the first failure is shown.
QList<KVConnection::accountDataErrorCodes> KVRegisterForm::validateInputData(KVServerAccountData& accountData)
{
    // The order of the tests decides which message the user sees, since visualizeErrors takes the
    // first entry.
    QList<KVConnection::accountDataErrorCodes> errors;
    if (!KVPasswordRule::isMet(accountData.getPassword()))
        errors << KVConnection::accountDataErrorPasswordRuleBroken;
    if (!accountData.isPrivacyPolicyConfirmed())
        errors << KVConnection::accountDataErrorPrivacyPolicyNotConfirmed;
    if (!accountData.areGeneralTermsAndConditionsConfirmed())
        errors << KVConnection::accountDataErrorTermsNotConfirmed;
    return errors;
}

// A short password with both boxes unticked gives three errors, and only the password message
// appears; the consents are reported on later attempts, privacy policy before terms.
void KVRegisterForm::visualizeErrors(QList<KVConnection::accountDataErrorCodes> errors)
{
    if (errors.isEmpty())
        return;
    switch (errors.first()) {
    case KVConnection::accountDataErrorPasswordRuleBroken:
        // Turns to the first page before the message.
        m_pUi->stackedWidget->setCurrentIndex(0);
        showMessage(KVLanguageText::ui(KVTextId::RegisterPasswordRuleTitle),
                    KVLanguageText::ui(KVTextId::RegisterPasswordRuleText));
        break;
    case KVConnection::accountDataErrorPrivacyPolicyNotConfirmed:
        showMessage(KVLanguageText::ui(KVTextId::RegisterPrivacyTitle),
                    KVLanguageText::ui(KVTextId::RegisterPrivacyRequired).arg(KVApplicationName));
        break;
    case KVConnection::accountDataErrorTermsNotConfirmed:
        showMessage(KVLanguageText::ui(KVTextId::RegisterTermsTitle),
                    KVLanguageText::ui(KVTextId::RegisterTermsRequired).arg(KVApplicationName));
        break;
    }
}

// Keeps m_accountData in step with the box between sign-up attempts; slotCreateUser reads the box
// again anyway.
void KVRegisterForm::slotPrivacyPolicyToggled(bool checked)
{
    m_accountData.setPrivacyPolicyConfirmed(checked);
}

void KVRegisterForm::slotPrivateUsageToggled(bool checked)
{
    m_privateUsage = checked;
}

// First request of a sign-up. Registration waits for the answer in
// slotServerMaintenanceModeReceived; an error instead of an answer goes to slotHandleError.
void KVRegisterForm::checkIfServerIsMaintained()
{
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    connect(rest, SIGNAL(signalMaintenanceModeReceived(bool)), this, SLOT(slotServerMaintenanceModeReceived(bool)),
            Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), ErrorSignal, this, ErrorSlot);
    rest->isServerInMaintenanceMode();
}

void KVRegisterForm::slotServerMaintenanceModeReceived(bool isInMaintenanceMode)
{
    // The answer is taken once only; other parts of the program may ask for the maintenance state
    // too, and their answers must not start a registration here.
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalMaintenanceModeReceived(bool)), this,
               SLOT(slotServerMaintenanceModeReceived(bool)));
    // The error connection is not a unique one, and registerUserOnline makes it again. Without
    // this line each registration error would reach slotHandleError twice.
    disconnectErrorSignal();
    if (isInMaintenanceMode) {
        showMessage(KVLanguageText::ui(KVTextId::LoginMaintenanceTitle),
                    KVLanguageText::ui(KVTextId::LoginMaintenance).arg(KVApplicationName));
        return;
    }
    registerUserOnline();
}

// The form is locked and the signals are connected before the request goes out, so that no answer
// can be missed.
void KVRegisterForm::registerUserOnline()
{
    showProgressBar();
    connectNecessarySignals();
    // Property names passed along as excluded; objectName is the one Qt gives every QObject and
    // says nothing about the account.
    const QStringList excluded{QStringLiteral("objectName"), QStringLiteral("registrationID"),
                               QStringLiteral("belongsTo_ref")};
    KVRestfulCommunicationService::instance()->registerUser(m_accountData, excluded);
}

void KVRegisterForm::connectNecessarySignals()
{
    connect(KVRestfulCommunicationService::instance(), SIGNAL(signalRegistrationSuccessful()), this,
            SLOT(slotOnlineRegistrationSuccessful()), Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), ErrorSignal, this, ErrorSlot);
}

// Undoes connectNecessarySignals. It may also be called when nothing is connected, as in
// slotHandleError after a failed maintenance check, where only the error signal was connected.
void KVRegisterForm::disconnectNecessarySignals()
{
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalRegistrationSuccessful()), this,
               SLOT(slotOnlineRegistrationSuccessful()));
    disconnectErrorSignal();
}

void KVRegisterForm::disconnectErrorSignal()
{
    // Removes every copy of this connection, however often it was made.
    disconnect(KVErrorService::getInstance(), ErrorSignal, this, ErrorSlot);
}

// The form is unlocked before the local account is tried, so it can be used again whichever way
// that ends.
void KVRegisterForm::slotOnlineRegistrationSuccessful()
{
    disconnectNecessarySignals();
    hideProgressBar();
    // A failure has already been shown by registerUserLocally, so the success message must not
    // follow it.
    if (!registerUserLocally())
        return;
    showMessage(KVLanguageText::ui(KVTextId::RegisterSuccessTitle), KVLanguageText::ui(KVTextId::RegisterSuccessText));
    clear();
}

// The server account exists even when the local one cannot be made: the next
// sign-in through the portal creates it (the user-not-found step).
bool KVRegisterForm::registerUserLocally()
{
    // A copy, so the address and password stay valid even if the service's data changes during the
    // creation.
    const KVServerAccountData account = KVCommunicationUserService::getInstance()->getAccountData();
    try {
        KVUserService::createUser(account.getEmail(), account.getPassword());
    } catch (const KVException& exception) {
        KVLogger::instance()->logError(QStringLiteral("KVRegisterForm: the local account could not be created: ")
                                       + QString::fromUtf8(exception.what()));
        // The log gets the exception's full text, the user only its reason.
        showMessage(KVLanguageText::ui(KVTextId::RegisterFailedTitle),
                    KVLanguageText::ui(KVTextId::RegisterLocalAccountFailed).arg(exception.reason()));
        return false;
    }
    KVDatabase* database = KVDAOService::getDatabase();
    // Runs after createUser because it relies on the current user being the new one. The consents
    // were required before the registration, so the legal documents are recorded as confirmed.
    database->setUserHasLatestLegalsConfirmed(0, KVUserController::instance()->getCurrentUser()->getUuid().toString(),
                                              true);
    database->updateCloudIDForUser(KVCommunicationUserService::getInstance()->getAccountData().getUserCloudID());
    update();
    clear();
    // Emitted after the database writes, so a receiver finds the consents and the server id
    // already handed over.
    emit signalUserCreated();
    return true;
}

// Serves both the maintenance check and the registration request. The form is unlocked and the
// signals are dropped before any message, so errors of other requests no longer arrive here.
void KVRegisterForm::slotHandleError(ErrorObject* error_obj)
{
    hideProgressBar();
    disconnectNecessarySignals();
    // Tested first because this case has its own message, which names the address.
    if (KVErrorService::getInstance()->isKnownServerError(KVErrorService::USER_ALREADY_EXISTS)) {
        showMessage(KVLanguageText::ui(KVTextId::RegisterFailedTitle),
                    KVLanguageText::ui(KVTextId::RegisterExistingAccount).arg(m_accountData.getEmail()));
        // Only after the message, which still needs the address.
        m_accountData.clear();
    } else if (error_obj->isNetworkError()) {
        // The error may have come from the maintenance check, whose answer is then still
        // connected. Left in place, a later answer to anyone's question would start a
        // registration.
        disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalMaintenanceModeReceived(bool)), this,
                   SLOT(slotServerMaintenanceModeReceived(bool)));
        showMessage(KVLanguageText::ui(KVTextId::LoginNetworkErrorTitle),
                    KVLanguageText::ui(KVTextId::LoginNetworkError), *error_obj);
    } else {
        // An error of no listed kind would otherwise look as if nothing happened.
        showMessage(KVLanguageText::ui(KVTextId::RegisterFailedTitle),
                    KVLanguageText::ui(KVTextId::RegisterFailedText), *error_obj);
    }
    // Set for all three kinds of error, since each of them has shown a message by now.
    error_obj->setHandledBy(QStringLiteral("KVRegisterForm"), QStringLiteral("slotHandleError"), true);
}

// Gives the same answer as the first branch of slotHandleError, so a change to one belongs in the
// other.
void KVRegisterForm::slotOnlineRegistrationFailedUserAlreadyExists()
{
    hideProgressBar();
    disconnectNecessarySignals();
    showMessage(KVLanguageText::ui(KVTextId::RegisterFailedTitle),
                KVLanguageText::ui(KVTextId::RegisterExistingAccount).arg(m_accountData.getEmail()));
    m_accountData.clear();
}

void KVRegisterForm::slotOnlineRegistrationBadRequest()
{
    hideProgressBar();
    disconnectNecessarySignals();
}

// The chain after the e-mail address was confirmed: this computer becomes a
// device of the account, the registration id comes down, and the local
// account is made under the key of that id.
void KVRegisterForm::slotEmailVerificationComplete()
{
    hideProgressBar();
    KVDeviceEntity device;
    device.setHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    device.setDeviceType(KVConnection::KVDeviceTypeDesktopOsx);
    // Needs the address and name in m_accountData, which is therefore cleared only at the end of
    // the chain, in slotUserRegIDDownloaded.
    device.setName(deviceName());
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    // Connected before the request, so that even an immediate answer finds its slot.
    connect(rest, SIGNAL(signalDeviceCreatedOrUpdated()), this, SLOT(slotDeviceCreatedOnServer()),
            Qt::UniqueConnection);
    rest->createOrUpdateDevice(device, QStringList{QStringLiteral("objectName")});
}

// A name part the account does not have leaves no dangling separator.
QString KVRegisterForm::deviceName() const
{
    QString name = KVLanguageText::sys(KVTextId::RegisterDeviceLabel) + QStringLiteral(" von ") + m_accountData.getEmail();
    // With no first name and the last name Lee this is " Lee", trimmed to "Lee" and appended as ",
    // Lee". With both missing it is a single space, trimmed to nothing, and the name ends with the
    // address.
    const QString person =
        QStringLiteral("%1 %2").arg(m_accountData.getFirstname(), m_accountData.getLastname()).trimmed();
    if (!person.isEmpty())
        name += QStringLiteral(", ") + person;
    return name;
}

// The registration id is requested only now, when the server has confirmed the device.
void KVRegisterForm::slotDeviceCreatedOnServer()
{
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    disconnect(rest, SIGNAL(signalDeviceCreatedOrUpdated()), this, SLOT(slotDeviceCreatedOnServer()));
    KVLogger::instance()->logDebug(QStringLiteral("Create User Maske: Cool, device auf Server angelegt."));
    connect(rest, SIGNAL(signalUserRegistrationIDDownloaded()), this, SLOT(slotUserRegIDDownloaded()),
            Qt::UniqueConnection);
    rest->downloadUserRegistrationID();
}

void KVRegisterForm::slotUserRegIDDownloaded()
{
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalUserRegistrationIDDownloaded()), this,
               SLOT(slotUserRegIDDownloaded()));
    KVCommunicationUserService* account = KVCommunicationUserService::getInstance();
    // Fetched before the service is cleared below, and needed for both the adoption and its
    // failure message.
    const QString name = account->getAccountData().getEmail();
    // The account keeps the key it was made with; the next sign-in adopts the id again.
    if (registerUserLocally() && !KVUserService::adoptRegistrationId(name, account->getRegistrationID())) {
        KVLogger::instance()->logError(QStringLiteral("KVRegisterForm: the database could not take the key of the "
                                                      "server's registration id; it keeps the one it has."));
        showMessage(KVLanguageText::ui(KVTextId::SignInLocalSetupFailedTitle),
                    KVUserService::registrationIdNotAdoptedText(name));
    }
    // Both holders of the account data, the password included, are emptied on success and on
    // failure alike.
    m_accountData.clear();
    account->clear();
}

void KVRegisterForm::showMessage(const QString& title, const QString& text, const KVErrorObj& error)
{
    KVInputDialog::showMessage(this, title, text, KVLanguageText::ui(KVTextId::DialogOkText), error);
}

// The link text is ignored here and in the next two slots: each label has its own slot, which
// already says which document is meant.
void KVRegisterForm::slotGeneralTermsAndConditionsRequested(QString link)
{
    Q_UNUSED(link)
    showLegalDocument(KVConnection::KVLegalDocumentTypeTermsAndConditions,
                      KVLanguageText::ui(KVTextId::RegisterTermsTitle));
}

void KVRegisterForm::slotPrivacyPolicyRequested(QString link)
{
    Q_UNUSED(link)
    showLegalDocument(KVConnection::KVLegalDocumentTypePrivacyPolicy, KVLanguageText::ui(KVTextId::RegisterPrivacyTitle));
}

void KVRegisterForm::slotWithdrawalPolicyRequested(QString link)
{
    Q_UNUSED(link)
    showLegalDocument(KVConnection::KVLegalDocumentTypeWithdrawalPolicy,
                      KVLanguageText::ui(KVTextId::RegisterWithdrawalTitle));
}

void KVRegisterForm::showLegalDocument(KVConnection::KVLegalDocumentType type, const QString& title)
{
    // Reads the stored copy of the document, so opening it starts no request from here.
    startDialogFor(KVLegalDocumentService::instance()->getLegalDocumentFromInternalStorage(type), title);
}

void KVRegisterForm::startDialogFor(const QString& text, const QString& title)
{
    // The dialog lives on the stack, so present must not return before the dialog is closed.
    // Without a parent it does not inherit this form's style sheet.
    KVLawProtectionDialog dialog(nullptr);
    dialog.setTitle(title);
    dialog.setText(text);
    KVDialogPresenter::active()->present(dialog);
}

// Locks the input and both buttons while the registration runs, so it can be neither changed,
// cancelled nor started a second time. Every way out of the request must call hideProgressBar, or
// the form stays locked.
void KVRegisterForm::showProgressBar()
{
    m_pUi->accountPage->setEnabled(false);
    m_pUi->pushButtonCancel->setEnabled(false);
    m_pUi->pushButtonSignUp->setEnabled(false);
    // The spacer gives up its room to the bar.
    m_pUi->progressSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_pUi->progressBar->show();
}

// Also called when no bar is showing, as from clear; it then just sets the unlocked state again.
void KVRegisterForm::hideProgressBar()
{
    m_pUi->accountPage->setEnabled(true);
    m_pUi->pushButtonCancel->setEnabled(true);
    m_pUi->pushButtonSignUp->setEnabled(true);
    m_pUi->progressSpacer->changeSize(ProgressSpacerSize.width(), ProgressSpacerSize.height(), QSizePolicy::Expanding,
                                      QSizePolicy::Minimum);
    m_pUi->progressBar->hide();
}

// Connected by Qt through its name, so renaming the slot or the button breaks the link without a
// compile error. The input is emptied before the signal, so the form is blank when it is next
// opened.
void KVRegisterForm::on_pushButtonCancel_clicked()
{
    clear();
    emit signalBackButtonPressed();
}

void KVRegisterForm::slotTabChanged()
{
    // Enlarges a form that is too low for its contents; a taller one keeps its height.
    setMinimumHeight(sizeHint().height());
}

// The keypad's Enter key does not count; no key is passed on.
void KVRegisterForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return)
        slotOnPushButtonSignUpClicked();
    event->accept();
}

// A QWidget subclass does not draw its style sheet background by itself, and with the translucent
// attribute nothing else would fill it.
void KVRegisterForm::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}

// A frameless window has no title bar to drag it by, so press, move and release are all handed to
// m_dragger, which needs the three together to follow a drag.
void KVRegisterForm::mousePressEvent(QMouseEvent* event)
{
    m_dragger.mousePress(this, event);
}

void KVRegisterForm::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragger.mouseRelease(event);
}

void KVRegisterForm::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.mouseMove(this, event);
}
