/*
 * A table whose cells hold widgets and which leaves focus and row stepping to its surroundings.
 * Key presses pass through event first, which sends focus steps along the window's focus chain
 * before the table can use them; Space and loss of focus are reported by signals. Scrolling ends
 * in updateTablewidgetGeometry, so the layout follows the bar.
 */
#include "KVTableWidget.h"

#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "KVFocusStepKey.h"

namespace {
const int DragScrollStep = 14;
}

KVTableWidget::KVTableWidget(QWidget* parent)
    : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &KVTableWidget::slotBarValueChanged);
}

bool KVTableWidget::event(QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        event->ignore();
        return QTableWidget::event(event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (KVFocusStepKey::isFocusStep(key)) {
        moveFocusAlongChain(!KVFocusStepKey::isBackward(key));
        event->ignore();
        return true;
    }
    // Handed over directly because QWidget::event would first try to move the focus with Tab.
    if (KVFocusStepKey::isTabOrBacktab(key)) {
        keyPressEvent(key);
        if (key->isAccepted())
            return true;
    }
    return QTableWidget::event(event);
}

// The table's own tab navigation would move between its cells instead.
bool KVTableWidget::moveFocusAlongChain(bool next)
{
    const bool tabNavigation = tabKeyNavigation();
    setTabKeyNavigation(false);
    const bool moved = focusNextPrevChild(next);
    setTabKeyNavigation(tabNavigation);
    return moved;
}

QSize KVTableWidget::sizeHint() const
{
    return QSize(100, 200);
}

QSize KVTableWidget::minimumSizeHint() const
{
    // Leaves room for the first row; without rows the height is 0.
    return QSize(0, rowHeight(0));
}

void KVTableWidget::wheelEvent(QWheelEvent* event)
{
    // The delta is in eighths of a degree: one 15 degree notch is 120 pixels.
    QScrollBar* bar = verticalScrollBar();
    // Turning the wheel up gives a positive delta: from 200, one notch leads to 80. The bar clamps
    // the value to its range.
    bar->setValue(bar->value() - event->angleDelta().y());
    updateTablewidgetGeometry();
    event->accept();
}

void KVTableWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        emit signalToggleCurrentItemCheckbox();
    // The multiple-choice widget steps its current row itself; moving only the
    // table's cell would let Space tick another row than the marked one.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->ignore();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void KVTableWidget::focusOutEvent(QFocusEvent* event)
{
    emit focusLost();
    QTableWidget::focusOutEvent(event);
}

// The rows report a selection being dragged; outside the table it scrolls.
void KVTableWidget::processScrollEvent(int)
{
    // The cursor is asked for its position because the argument is not used. With a height of 300,
    // y = -5 scrolls up by 14 and y = 300 down by 14.
    const int y = mapFromGlobal(QCursor::pos()).y();
    if (y >= 0 && y < height())
        return;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (y < 0 ? -DragScrollStep : DragScrollStep));
    updateTablewidgetGeometry();
}

void KVTableWidget::scrollTableToBottom()
{
    // The geometry comes first, so that the maximum already counts rows just added.
    updateTablewidgetGeometry();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void KVTableWidget::scrollTableToTop()
{
    verticalScrollBar()->setValue(0);
}

void KVTableWidget::updateTablewidgetGeometry()
{
    updateGeometries();
}

void KVTableWidget::slotBarValueChanged(int)
{
    updateTablewidgetGeometry();
}

void KVTableWidget::setReadOnlyMode(bool locked)
{
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            // Cells without a widget give null and are passed over.
            if (QWidget* cell = cellWidget(row, column))
                cell->setEnabled(!locked);
        }
    }
}
