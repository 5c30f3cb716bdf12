/*
 * Sets up a translucent dialog from its form, hands the central widget to the caller and leaves
 * moving the window to m_dragger, which gets the press, move and release events.
 */
#include "KVDialog.h"

#include <QLayout>

#include "KVDialogStyle.h"
#include "ui_KVDialog.h"

KVDialog::KVDialog(QWidget* parent, const QColor& colour, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_pUi(new Ui_KVDialog)
{
    Q_UNUSED(colour)
    m_pUi->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
}

KVDialog::~KVDialog()
{
    // Frees only the form's set of pointers; the widgets are children of the dialog and go with
    // it.
    delete m_pUi;
}

QWidget* KVDialog::centralWidget() const
{
    return m_pUi->widgetCentral;
}

void KVDialog::eraseMarginTo(int margin)
{
    m_pUi->verticalLayout->setContentsMargins(margin, margin, margin, margin);
    m_pUi->verticalLayout_2->setContentsMargins(margin, margin, margin, margin);
    // The form's two layouts change even if the central widget has none of its own.
    if (QLayout* centralLayout = m_pUi->widgetCentral->layout())
        centralLayout->setContentsMargins(margin, margin, margin, margin);
}

void KVDialog::setVisible(bool visible)
{
    // Both show() and exec() pass through here, so the size is settled either way before the
    // window appears.
    if (visible)
        KVDialogStyle::settleSizeBeforeShowing(this);
    QDialog::setVisible(visible);
}

void KVDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragger.mousePress(this, event);
}

void KVDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragger.mouseRelease(event);
}

void KVDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.mouseMove(this, event);
}
