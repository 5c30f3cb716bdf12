/*
 * Moves a button layout between a column beside the fields and a row under them, depending on the
 * width at hand. Resize and show events of the viewport and of the grid's parent start a zero
 * timer, whose callback compares needed with available width and rebuilds only when the answer
 * differs from m_beside. The listener on buttonsMoved has to measure the page again.
 */
#include "KVButtonColumnPlacement.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QTimer>

KVButtonColumnPlacement::KVButtonColumnPlacement(QGridLayout* grid, QBoxLayout* buttons, QScrollArea* area)
    : QObject(area)
    , m_grid(grid)
    , m_buttons(buttons)
    , m_area(area)
{
    int rowSpan = 0;
    int columnSpan = 0;
    // Remembers the cell the buttons start in, so the buttons must already lie in the grid here.
    m_grid->getItemPosition(m_grid->indexOf(m_buttons), &m_besideRow, &m_besideColumn, &rowSpan, &columnSpan);
    m_area->viewport()->installEventFilter(this);
    m_grid->parentWidget()->installEventFilter(this);
}

bool KVButtonColumnPlacement::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched)
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        fitSoon();
    return false;
}

// The grid has its geometry only once the layouts ran after the event.
void KVButtonColumnPlacement::fitSoon()
{
    // Several events in one pass share a single timer, so fit runs once for them.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        fit();
    });
}

void KVButtonColumnPlacement::fit()
{
    if (!m_grid->parentWidget()->isVisible())
        return;
    const bool fitsBeside = widthNeededBeside() <= widthAvailable();
    if (fitsBeside != m_beside)
        placeBeside(fitsBeside);
}

int KVButtonColumnPlacement::widthNeededBeside() const
{
    const int gridWidth = m_grid->minimumSize().width();
    // Beside the fields the column is already part of the grid's minimum. Below them it is added
    // by hand: minimum 400, spacing 6 and column 120 need 526.
    if (m_beside)
        return gridWidth;
    return gridWidth + m_grid->horizontalSpacing() + m_columnWidth;
}

// What the grid may take without the content growing wider than the viewport.
int KVButtonColumnPlacement::widthAvailable() const
{
    // Content 700 wide in a viewport of 640 overflows by 60, so a grid 680 wide may take 620.
    const int overflow = qMax(0, m_area->widget()->width() - m_area->viewport()->width());
    return m_grid->geometry().width() - overflow;
}

void KVButtonColumnPlacement::placeBeside(bool beside)
{
    // Measured before the direction changes, because a row has another minimum width than a
    // column.
    if (m_beside)
        m_columnWidth = m_buttons->minimumSize().width();
    m_grid->removeItem(m_buttons);
    // A layout taken out of a grid still has it as parent, which adding it again refuses.
    m_buttons->setParent(nullptr);
    if (beside) {
        m_buttons->setDirection(QBoxLayout::TopToBottom);
        m_grid->addLayout(m_buttons, m_besideRow, m_besideColumn);
    } else {
        m_buttons->setDirection(QBoxLayout::LeftToRight);
        m_grid->addLayout(m_buttons, m_grid->rowCount(), 0, 1, -1, Qt::AlignRight);
    }
    m_beside = beside;
    emit buttonsMoved();
}
