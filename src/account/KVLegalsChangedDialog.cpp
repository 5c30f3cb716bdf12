/*
 * Asks the user to confirm changed legal terms and reports whether both required boxes were
 * ticked. askUser() shows the dialog through the active presenter; accept() keeps it open until
 * the terms and the privacy policy are confirmed. The links in the three labels lead to slots that
 * load the stored document and show it in a second dialog. The window has no frame, so it paints
 * its own background and handles dragging itself.
 */
#include "KVLegalsChangedDialog.h"

#include <QFile>

#include "KVApplicationName.h"
#include "KVDialogPresenter.h"
#include "KVDialogStyle.h"
#include "KVErrorObj.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLawProtectionDialog.h"
#include "KVLegalDocumentService.h"
#include "texts/account-signin.h"
#include "ui_KVLegalsChangedDialog.h"

const char* const KVLegalsChangedDialog::StyleSheetPath = ":/qss/recources/qss/general/LegalsChangeDialog.css";

namespace {
// Gives the opening tag of a link; callers add LinkClosing after the link's words. The target
// merely has to be there for the label to report a click, since the slots ignore it.
QString linkOpening(const char* target)
{
    return QStringLiteral("<a href=\"%1\">").arg(QLatin1String(target));
}

const QString LinkClosing = QStringLiteral("</a>");
}

// True needs both an accepted result and two ticked boxes. The second test also covers a dialog
// ended through done(), which can set the accepted result without passing accept().
bool KVLegalsChangedDialog::askUser(QWidget* parent)
{
    KVLegalsChangedDialog dialog(parent);
    return KVDialogPresenter::active()->present(dialog) == QDialog::Accepted && dialog.legalsConfirmed();
}

KVLegalsChangedDialog::KVLegalsChangedDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVLegalsChangedDialog)
{
    m_pUi->setupUi(this);
    // An unreadable style sheet leaves the dialog plain.
    QFile styleSheet(QString::fromLatin1(StyleSheetPath));
    if (styleSheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    retranslateUi();
    initShadowEffect();
    connect(m_pUi->labelPrivacyPolicy, &QLabel::linkActivated, this, &KVLegalsChangedDialog::slotPrivacyPolicyRequested);
    connect(m_pUi->labelGTC, &QLabel::linkActivated, this,
            &KVLegalsChangedDialog::slotGeneralAccountTermsAndConditionsRequested);
    connect(m_pUi->labelWithdrawalPolicy, &QLabel::linkActivated, this,
            &KVLegalsChangedDialog::slotWithdrawalPolicyRequested);
}

KVLegalsChangedDialog::~KVLegalsChangedDialog()
{
    delete m_pUi;
}

// The withdrawal policy is not part of this: it has a link to read it but no box to tick.
bool KVLegalsChangedDialog::legalsConfirmed() const
{
    return m_pUi->checkBoxGTC->isChecked() && m_pUi->checkBoxPrivacyPolicy->isChecked();
}

void KVLegalsChangedDialog::clear()
{
    m_pUi->checkBoxGTC->setChecked(false);
    m_pUi->checkBoxPrivacyPolicy->setChecked(false);
}

void KVLegalsChangedDialog::retranslateUi()
{
    // The two-argument arg() fills both placeholders in one pass, so the translated text decides
    // which of its words form the link. It has to contain both placeholders.
    m_pUi->labelPrivacyPolicy->setText(KVLanguageText::ui(KVTextId::LegalsChangedPrivacyConfirmation)
                                           .arg(linkOpening("PrivacyPolicyRequest"), LinkClosing));
    m_pUi->labelGTC->setText(
        KVLanguageText::ui(KVTextId::LegalsChangedGtcConfirmation).arg(linkOpening("GTCRequest"), LinkClosing));
    // Here the whole text is the link, so the translation needs no placeholders.
    m_pUi->labelWithdrawalPolicy->setText(linkOpening("WithdrawalPolicyRequest")
                                          + KVLanguageText::ui(KVTextId::LegalsChangedWithdrawalLink) + LinkClosing);
    m_pUi->labelInformation->setText(KVLanguageText::ui(KVTextId::LegalsChangedInformation).arg(KVApplicationName));
    m_pUi->labelTitle->setText(KVLanguageText::ui(KVTextId::LegalsChangedHeading));
    // Taken from the label, so it has to follow the line that sets the heading.
    setWindowTitle(m_pUi->labelTitle->text());
}

void KVLegalsChangedDialog::initShadowEffect()
{
    // Makes whatever the dialog does not paint see-through; paintEvent() draws the background that
    // remains visible.
    setAttribute(Qt::WA_TranslucentBackground);
}

// With a box still open it shows a message and returns without calling the base class, so the
// dialog stays up with its ticks unchanged. Rejecting is not overridden and needs no ticks.
void KVLegalsChangedDialog::accept()
{
    if (legalsConfirmed()) {
        QDialog::accept();
        return;
    }
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::LegalsChangedBothRequiredTitle),
                               KVLanguageText::ui(KVTextId::LegalsChangedBothRequiredText),
                               KVLanguageText::ui(KVTextId::LegalsChangedOk), KVErrorObj());
}

void KVLegalsChangedDialog::startDialogFor(const QString& text, const QString& title)
{
    KVLawProtectionDialog dialog;
    dialog.setTitle(title);
    dialog.setText(text);
    KVDialogPresenter::active()->present(dialog);
}

// Each label is connected to a slot of its own, so the slot alone determines the document and the
// link's target is not needed.
void KVLegalsChangedDialog::slotGeneralAccountTermsAndConditionsRequested(QString link)
{
    Q_UNUSED(link)
    showStoredDocument(KVConnection::KVLegalDocumentTypeTermsAndConditions,
                       KVLanguageText::ui(KVTextId::LegalsChangedGtcTitle));
}

void KVLegalsChangedDialog::slotPrivacyPolicyRequested(QString link)
{
    Q_UNUSED(link)
    showStoredDocument(KVConnection::KVLegalDocumentTypePrivacyPolicy,
                       KVLanguageText::ui(KVTextId::LegalsChangedPrivacyTitle));
}

void KVLegalsChangedDialog::slotWithdrawalPolicyRequested(QString link)
{
    Q_UNUSED(link)
    showStoredDocument(KVConnection::KVLegalDocumentTypeWithdrawalPolicy,
                       KVLanguageText::ui(KVTextId::LegalsChangedWithdrawalLink));
}

// A document that is not stored shows as an empty one.
void KVLegalsChangedDialog::showStoredDocument(KVConnection::KVLegalDocumentType type, const QString& title)
{
    QString document;
    KVLegalDocumentService::instance()->getLegalDocumentFromDatabase(type, document);
    startDialogFor(document, title);
}

void KVLegalsChangedDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}

// The three mouse handlers pass their events to one dragger, which stands in for the title bar a
// frameless window lacks. They belong together: press and release mark the start and end of a
// move.
void KVLegalsChangedDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragger.mousePress(this, event);
}

void KVLegalsChangedDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragger.mouseRelease(event);
}

void KVLegalsChangedDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.mouseMove(this, event);
}
