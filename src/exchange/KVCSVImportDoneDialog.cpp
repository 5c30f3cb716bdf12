/*
 * Shows the outcome of an import in a window without a frame, which therefore paints its own
 * background and moves itself. setContent() fills the fields and folds the details away, and the
 * details button then toggles list and caption together. The mouse handlers share a drag flag and
 * the offset noted at the press.
 */
#include "KVCSVImportDoneDialog.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "KVLanguageText.h"
#include "texts/exchange-csv.h"
#include "ui_KVCSVImportDoneDialog.h"

KVCSVImportDoneDialog::KVCSVImportDoneDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVCSVImportDoneDialog)
{
    // setupUi also connects the on_..._clicked slots by name, so renaming a button or its slot
    // cuts the link without a compile error.
    m_pUi->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // A style sheet that cannot be opened is passed over; the box then works unstyled.
    QFile styleSheet(KVLanguageText::sys(KVTextId::CsvDoneDialogStyleSheet));
    if (styleSheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    retranslateUserInterface();
}

KVCSVImportDoneDialog::~KVCSVImportDoneDialog()
{
    delete m_pUi;
}

void KVCSVImportDoneDialog::setContent(const QString& title, const QString& text, const QStringList& details)
{
    setWindowTitle(title);
    m_pUi->title->setText(windowTitle());
    m_pUi->labelText->setText(text);
    m_pUi->pushButtonShowHideDetails->setText(KVLanguageText::ui(KVTextId::CsvShowDetails));
    m_pUi->pushButtonShowHideDetails->setVisible(!details.isEmpty());
    // The list starts folded on each call, in step with the caption set above.
    m_pUi->listWidgetDetails->hide();
    m_pUi->listWidgetDetails->clear();
    m_pUi->listWidgetDetails->addItems(details);
}

void KVCSVImportDoneDialog::retranslateUserInterface()
{
    m_pUi->pushButtonOk->setText(KVLanguageText::ui(KVTextId::CsvButtonOk));
    m_pUi->pushButtonShowHideDetails->setText(KVLanguageText::ui(KVTextId::CsvShowDetails));
}

void KVCSVImportDoneDialog::on_pushButtonShowHideDetails_clicked()
{
    // isHidden() looks at the list's own flag, while isVisible() would also be false whenever the
    // dialog itself is not shown.
    const bool show = m_pUi->listWidgetDetails->isHidden();
    m_pUi->pushButtonShowHideDetails->setText(
        KVLanguageText::ui(show ? KVTextId::CsvHideDetails : KVTextId::CsvShowDetails));
    m_pUi->listWidgetDetails->setVisible(show);
    // The box grows to show the list and shrinks back without it.
    adjustSize();
}

void KVCSVImportDoneDialog::on_pushButtonOk_clicked()
{
    QDialog::accept();
}

void KVCSVImportDoneDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // With the corner at (100, 200) and a press at (130, 220) the offset is (30, 20); a pointer at
    // (150, 230) then moves the corner to (120, 210).
    m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    m_dragging = true;
    event->accept();
}

void KVCSVImportDoneDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    event->accept();
}

void KVCSVImportDoneDialog::mouseMoveEvent(QMouseEvent* event)
{
    // The button state is checked as well, so a release that never arrived here does not leave the
    // window stuck to the pointer.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    move(event->globalPos() - m_dragOffset);
    event->accept();
}

// A translucent window shows the style sheet's background and rounded
// corners only when the widget draws them itself.
void KVCSVImportDoneDialog::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
