/*
 * Puts the shared behaviour of the dialog box around the widgets of its form. The constructor
 * builds the form, applies the style sheet, sets the button texts and ties the buttons to accept()
 * and reject(). The setters then adjust the form, mouse events go to m_dragger, and showing the
 * dialog settles its size first.
 */
#include "KVTranslucentDialog.h"

#include "KVDialogStyle.h"
#include "KVLanguageText.h"
#include "texts/widgets.h"
#include "ui_KVTranslucentDialog.h"

KVTranslucentDialog::KVTranslucentDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVTranslucentDialog)
{
    m_pUi->setupUi(this);
    KVDialogStyle::applyDialogStyleSheet(this);
    retranslateUi();
    connect(m_pUi->close, SIGNAL(clicked()), this, SLOT(reject()));
    // Cancel and close both end in reject(), so a caller of exec() can't tell them apart by the
    // result.
    connect(m_pUi->cancel, SIGNAL(clicked()), this, SLOT(reject()));
    connect(m_pUi->ok, SIGNAL(clicked()), this, SLOT(accept()));
}

KVTranslucentDialog::~KVTranslucentDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog, and QWidget's
    // destructor deletes them.
    delete m_pUi;
}

QWidget* KVTranslucentDialog::getContentWidget() const
{
    return m_pUi->contentPlaceholder;
}

void KVTranslucentDialog::setAcceptAsDefaultButton()
{
    m_pUi->ok->setDefault(true);
}

void KVTranslucentDialog::setAllButtonsVisible(bool visible)
{
    // Passing true also brings back a cancel button that hideCancelButton() had hidden.
    m_pUi->ok->setVisible(visible);
    m_pUi->cancel->setVisible(visible);
}

void KVTranslucentDialog::hideCancelButton()
{
    m_pUi->cancel->hide();
}

void KVTranslucentDialog::setAcceptEnabled(bool enabled)
{
    m_pUi->ok->setEnabled(enabled);
}

void KVTranslucentDialog::setCancelEnabled(bool enabled)
{
    m_pUi->cancel->setEnabled(enabled);
    m_pUi->close->setEnabled(enabled);
}

void KVTranslucentDialog::hideCloseButton()
{
    m_pUi->close->hide();
}

void KVTranslucentDialog::resetMarginsTo(int top, int left, int right, int bottom)
{
    // Qt takes left before top, hence the swap: resetMarginsTo(1, 2, 3, 4) gives left 2, top 1,
    // right 3, bottom 4.
    m_pUi->verticalLayout_2->setContentsMargins(left, top, right, bottom);
    m_pUi->horizontalLayout_2->setContentsMargins(left, top, right, bottom);
}

void KVTranslucentDialog::setVisible(bool visible)
{
    // show() and exec() both arrive here, so the size is settled before the window appears, but
    // not on hiding.
    if (visible)
        KVDialogStyle::settleSizeBeforeShowing(this);
    QDialog::setVisible(visible);
}

void KVTranslucentDialog::retranslateUi()
{
    m_pUi->ok->setText(KVLanguageText::ui(KVTextId::DialogOkText));
    m_pUi->cancel->setText(KVLanguageText::ui(KVTextId::DialogCancelText));
}

// QWidget's method is not virtual: a call through a QWidget or QDialog pointer bypasses this one
// and leaves the title row as it was.
void KVTranslucentDialog::setWindowTitle(const QString& title)
{
    m_pUi->title->setText(title);
    QDialog::setWindowTitle(title);
}

void KVTranslucentDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragger.mousePress(this, event);
}

void KVTranslucentDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragger.mouseRelease(event);
}

void KVTranslucentDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.mouseMove(this, event);
}

void KVTranslucentDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}
