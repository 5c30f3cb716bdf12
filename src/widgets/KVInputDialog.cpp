/*
 * Turns one dialog layout into messages, questions and text prompts. Each static operation that
 * shows a box starts from prepare(), which leaves only the yes button, then reveals the parts it
 * needs and sets their texts. The yes, no and cancel slots store a code in m_result and then
 * accept or reject the dialog, so a box gives two answers: presentModally() returns the dialog
 * code, getResult() the button. Modal operations build their box on the stack, while the non-modal
 * path works on a heap object.
 */
#include "KVInputDialog.h"

#include <limits>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyle>

#include "KVDialogPresenter.h"
#include "KVDialogStyle.h"
#include "KVLanguageText.h"
#include "texts/widgets.h"
#include "ui_KVInputDialog.h"

// m_result starts as Cancel because Escape goes straight to QDialog::reject() without passing
// cancelButtonClicked(); the initial value is then the answer.
KVInputDialog::KVInputDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVInputDialog)
    , m_result(QMessageBox::Cancel)
{
    // setupUi() also connects slots by name. The ticket link has no connect() of its own:
    // on_labelTicket_linkActivated depends on the label keeping its object name.
    m_pUi->setupUi(this);
    connect(m_pUi->yes, SIGNAL(clicked()), this, SLOT(yesButtonClicked()));
    connect(m_pUi->no, SIGNAL(clicked()), this, SLOT(noButtonClicked()));
    connect(m_pUi->cancel, SIGNAL(clicked()), this, SLOT(cancelButtonClicked()));
    connect(m_pUi->close, SIGNAL(clicked()), this, SLOT(cancelButtonClicked()));
    m_pUi->text->setFocus();
    setAttribute(Qt::WA_TranslucentBackground);
    KVDialogStyle::applyDialogStyleSheet(this);
    m_pUi->labelTicketInfoText->setText(QStringLiteral("<small>%1</small>")
                                            .arg(KVLanguageText::ui(KVTextId::DialogTicketCaption)));
    m_pUi->pushButtonCopyTextToClipboard->hide();
}

KVInputDialog::~KVInputDialog()
{
    delete m_pUi;
}

void KVInputDialog::showMessage(QWidget* parent, const QString& title, const QString& text,
                                const QString& buttonText, const KVErrorObj& error)
{
    KVInputDialog box(parent);
    box.prepare(title, extendsErrorMessageByErrorObject(text, error), error.getTicketName());
    box.setYesButtonText(buttonText);
    box.presentModally();
}

// Closing the box or pressing Escape counts as the no answer here: the result is then Cancel,
// which is not Yes, so false is returned.
bool KVInputDialog::showMessageWithTwoChoices(QWidget* parent, const QString& title, const QString& text,
                                              const QString& yesText, const QString& noText, bool yesIsDefault)
{
    KVInputDialog box(parent);
    box.prepare(title, text, QString());
    box.setYesButtonText(yesText);
    box.setNoButtonText(noText);
    box.hideNoButton(false);
    // The focused button is the one that Return presses.
    if (!yesIsDefault)
        box.m_pUi->no->setFocus();
    box.presentModally();
    return box.getResult() == QMessageBox::Yes;
}

int KVInputDialog::showMessageWithThreeChoices(QWidget* parent, const QString& title, const QString& text,
                                               const QString& yesText, const QString& noText,
                                               const QString& cancelText)
{
    KVInputDialog box(parent);
    box.prepare(title, text, QString());
    box.setYesButtonText(yesText);
    box.setNoButtonText(noText);
    box.setCancelButtonText(cancelText);
    box.hideNoButton(false);
    box.hideCancelButton(false);
    box.presentModally();
    return box.getResult();
}

// The box lives on the stack and destroys the added widgets on return, so the pointers in the list
// dangle afterwards. Input made in them has to be picked up while the box is still open, for
// example through their signals.
bool KVInputDialog::showMessageWithOKButtonAndAdditionalWidgets(QWidget* parent, const QString& title,
                                                                const QString& text, QList<QWidget*> widgets,
                                                                const QString& yesText, const QString& cancelText)
{
    KVInputDialog box(parent);
    box.prepare(title, text, QString());
    box.setYesButtonText(yesText);
    box.setCancelButtonText(cancelText);
    box.hideCancelButton(false);
    for (QWidget* widget : widgets)
        box.addAdditionalWidget(widget);
    box.presentModally();
    return box.getResult() == QMessageBox::Yes;
}

// An accepted empty field and a cancelled box both give an empty string; only ok tells them apart.
// It may be null when the caller does not care.
QString KVInputDialog::getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                               bool* ok, Qt::ContextMenuPolicy policy)
{
    KVInputDialog box(parent);
    box.prepare(title, label, QString());
    box.hideTextInput(false);
    box.setTextValue(text);
    box.setYesButtonText(KVLanguageText::ui(KVTextId::DialogOkText));
    box.setCancelButtonText(KVLanguageText::ui(KVTextId::DialogCancelText));
    box.hideCancelButton(false);
    box.setContextMenuPolicy(policy);
    const bool accepted = box.presentModally() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? box.textValue() : QString();
}

// The text field stays hidden, as prepare() left it, and serves as a buffer that keyPressEvent()
// fills. A given text stays in front: with "ab" passed in and "c" typed, the result is "abc".
QString KVInputDialog::getHiddenText(QWidget* parent, const QString& title, const QString& label,
                                     const QString& text)
{
    KVInputDialog box(parent);
    box.prepare(title, label, QString());
    box.setTextValue(text);
    box.setYesButtonText(KVLanguageText::ui(KVTextId::DialogOkText));
    // Closing or Escape means the user did not want to give the text.
    return box.presentModally() == QDialog::Accepted ? box.textValue() : QString();
}

void KVInputDialog::showTextReadOnly(QWidget* parent, const QString& title, const QString& label,
                                     const QString& text, bool withCopyButton)
{
    KVInputDialog box(parent);
    box.prepare(title, label, QString());
    box.hideTextInput(false);
    // Has to come before setTextValue(): it lifts the input limit, and a text set earlier would
    // already have been cut to it.
    box.setReadOnly(true);
    box.setTextValue(text);
    box.setYesButtonText(KVLanguageText::ui(KVTextId::DialogOkText));
    box.setContextMenuPolicy(Qt::DefaultContextMenu);
    box.showCopyButton(withCopyButton);
    box.presentModally();
}

// The box is allocated without any deletion of its own; showMessageNonModal() adds that. One that
// is never shown lives until its parent or the caller deletes it.
KVInputDialog* KVInputDialog::giveKVInputDialogObjectForNonModalDialog(QWidget* parent)
{
    return new KVInputDialog(parent);
}

void KVInputDialog::showMessageNonModal(const QString& title, const QString& text, KVInputDialog* box,
                                        const QString& buttonText, const KVErrorObj& error)
{
    box->prepare(title, extendsErrorMessageByErrorObject(text, error), error.getTicketName());
    box->setYesButtonText(buttonText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Changing the window flags hides a widget that is already visible, so this comes before
    // show().
    box->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    box->show();
    box->activateWindow();
    box->raise();
}

// Appends the error's details in small print below the text. The user message has priority;
// without one, a positive code and a message are joined, so code 12 with "Timeout" gives "12 -
// Timeout". A default-constructed error, or one with neither, leaves the text as it is.
QString KVInputDialog::extendsErrorMessageByErrorObject(const QString& text, const KVErrorObj& error)
{
    if (error == KVErrorObj())
        return text;
    QString details = error.getErrorUserMessage();
    if (details.isEmpty() && error.getErrorCode() > 0 && !error.getMessage().isEmpty())
        details = QString::number(error.getErrorCode()) + QStringLiteral(" - ") + error.getMessage();
    // A message that is the error's own text says it once.
    if (details.isEmpty() || details == text)
        return text;
    // The details may come from the server and are plain text in a rich-text
    // label. One arg() call, so that a marker inside the text stays as it is.
    return QStringLiteral("%1<br /><br /><small>%2</small>").arg(text, details.toHtmlEscaped());
}

// Resets which parts are visible, so it runs first; a call after hideNoButton(false) or
// hideTextInput(false) would hide those parts again.
void KVInputDialog::prepare(const QString& title, const QString& text, const QString& ticket)
{
    setTitle(title);
    setLabelText(text);
    setTicketNumber(ticket);
    hideTextInput(true);
    hideNoButton(true);
    hideCancelButton(true);
}

// Returns the dialog code, not the button. The no button accepts the dialog just as yes does, so a
// question has to read getResult() to tell them apart.
int KVInputDialog::presentModally()
{
    return KVDialogPresenter::active()->present(*this);
}

// The window carries the title too: task bars and window lists show it.
void KVInputDialog::setTitle(const QString& title)
{
    m_pUi->title->setText(title);
    setWindowTitle(title);
}

// Markup in the text takes effect, so plain text from elsewhere has to be escaped before it is
// passed in.
void KVInputDialog::setLabelText(const QString& text)
{
    m_pUi->label->setText(text);
}

void KVInputDialog::setTicketNumber(const QString& ticket)
{
    // Kept unescaped, for the clipboard and for the length of the selection in
    // on_labelTicket_linkActivated().
    m_ticket = ticket;
    if (ticket.isEmpty()) {
        m_pUi->widget->hide();
        return;
    }
    // The ticket comes from the server: escaped for the attribute and the text.
    m_pUi->labelTicket->setText(QStringLiteral("<small><a href=\"%1\" style=\"color: white;\">%1</a></small>")
                                    .arg(ticket.toHtmlEscaped()));
    m_pUi->widget->show();
}

void KVInputDialog::hideTextInput(bool hide)
{
    m_pUi->text->setHidden(hide);
}

void KVInputDialog::setTextValue(const QString& text)
{
    m_pUi->text->setText(text);
    // With the whole text selected, the first key typed into a visible field replaces the proposed
    // value.
    m_pUi->text->selectAll();
}

QString KVInputDialog::textValue() const
{
    return m_pUi->text->text();
}

// The minimum width applies for either value. The limit is lifted only for true, and a later call
// with false does not bring it back.
void KVInputDialog::setReadOnly(bool readOnly)
{
    m_pUi->text->setReadOnly(readOnly);
    m_pUi->text->setMinimumWidth(500);
    // The input limit must not cut a text that is only shown and copied.
    if (readOnly)
        m_pUi->text->setMaxLength(std::numeric_limits<int>::max());
}

void KVInputDialog::setContextMenuPolicy(Qt::ContextMenuPolicy policy)
{
    m_pUi->text->setContextMenuPolicy(policy);
}

void KVInputDialog::setYesButtonText(const QString& text)
{
    m_pUi->yes->setText(text);
}

void KVInputDialog::setNoButtonText(const QString& text)
{
    m_pUi->no->setText(text);
}

void KVInputDialog::setCancelButtonText(const QString& text)
{
    m_pUi->cancel->setText(text);
}

void KVInputDialog::hideNoButton(bool hide)
{
    m_pUi->no->setHidden(hide);
}

void KVInputDialog::hideCancelButton(bool hide)
{
    m_pUi->cancel->setHidden(hide);
}

void KVInputDialog::showCopyButton(bool show)
{
    QPushButton* button = m_pUi->pushButtonCopyTextToClipboard;
    button->setVisible(show);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setProperty("overrideGlobalButtonStyle", QStringLiteral("true"));
    button->setStyleSheet(QString());
    // Qt does not evaluate style sheet rules again when a dynamic property changes. Unpolishing
    // and polishing makes the property set above count.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->setStyleSheet(QStringLiteral("background:none;border:none"));
    button->setFixedSize(26, 26);
    button->setFlat(true);
    // The unique connection keeps a second call from running the copy slot twice for one click.
    if (show)
        connect(button, SIGNAL(clicked()), this, SLOT(copyButtonClicked()), Qt::UniqueConnection);
}

// Adding to the layout makes the container the widget's parent, which is how the box comes to own
// it. The container needs a layout in the form.
void KVInputDialog::addAdditionalWidget(QWidget* widget)
{
    m_pUi->additionalWidgetContainer->layout()->addWidget(widget);
}

int KVInputDialog::getResult() const
{
    return m_result;
}

// Showing passes through here for modal and non-modal boxes alike, so the size is settled before
// the window appears.
void KVInputDialog::setVisible(bool visible)
{
    if (visible)
        KVDialogStyle::settleSizeBeforeShowing(this);
    QDialog::setVisible(visible);
}

// Accepts without touching m_result: unless a button was pressed before, getResult() still says
// Cancel while the dialog code is Accepted.
void KVInputDialog::slotViewChanged()
{
    accept();
}

void KVInputDialog::yesButtonClicked()
{
    m_result = QMessageBox::Yes;
    // Sent before accept(), so a directly connected slot finds the box still open and getResult()
    // already at Yes.
    emit signalYesButtonClick();
    accept();
}

void KVInputDialog::noButtonClicked()
{
    // Set before accept(), because slots connected to accepted() or finished() run inside that
    // call and may ask getResult().
    m_result = QMessageBox::No;
    accept();
}

void KVInputDialog::cancelButtonClicked()
{
    m_result = QMessageBox::Cancel;
    reject();
}

void KVInputDialog::copyButtonClicked()
{
    // A line edit copies only its selection, so everything is selected first and the marking
    // removed afterwards.
    m_pUi->text->selectAll();
    m_pUi->text->copy();
    m_pUi->text->deselect();
    m_pUi->labelCopied->setText(QStringLiteral("<span style=\"font-size:11px;font-style:italic\">%1</span>")
                                    .arg(KVLanguageText::ui(KVTextId::DialogCopiedNotice)));
}

void KVInputDialog::on_labelTicket_linkActivated(const QString& link)
{
    Q_UNUSED(link)
    // The stored ticket, not the link parsed back from the escaped markup.
    QLabel* label = m_pUi->labelTicket;
    // setSelection() needs a selectable label, so the flags come first; they are added to the
    // existing ones so that the link stays clickable. The length is that of the raw ticket, which
    // matches what the label displays: "a&b" counts 3, although its escaped form has 7 characters.
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse
                                   | Qt::TextSelectableByKeyboard);
    label->setSelection(0, m_ticket.length());
    QApplication::clipboard()->setText(m_ticket, QClipboard::Clipboard);
}

// The window is frameless and has no title bar to grab, so the three mouse handlers let m_dragger
// move it.
void KVInputDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragger.mousePress(this, event);
}

void KVInputDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragger.mouseRelease(event);
}

void KVInputDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.mouseMove(this, event);
}

void KVInputDialog::keyPressEvent(QKeyEvent* event)
{
    // A box without a visible text field collects what is typed; only
    // getHiddenText reads it back. Return, Escape and other control keys are
    // not part of the text.
    const QString typed = event->text();
    if (m_pUi->text->isHidden() && !typed.isEmpty() && typed.at(0).isPrint()) {
        // Appends to the stored text instead of replacing the selection, so the selectAll() that
        // follows does not cost earlier characters.
        m_pUi->text->setText(m_pUi->text->text() + typed);
        m_pUi->text->selectAll();
    }
    // Passed on even when the character was collected, so that QDialog still handles Return and
    // Escape.
    QDialog::keyPressEvent(event);
}

void KVInputDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}
