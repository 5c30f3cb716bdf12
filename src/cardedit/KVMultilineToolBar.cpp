/*
 * Lays out actions and widgets in a near-square grid made of stacked tool bars. Elements go into
 * the last row until it is full, then a new row is opened. Closing, moving or pressing the mouse
 * on the bar sends one signal, by which the owner can hide an open popup.
 */
#include "KVMultilineToolBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtMath>

const QSize KVMultilineToolBar::DefaultIconSize(40, 40);

// The row length is the rounded-up root of the element count and stays fixed: 11 actions and 5
// widgets give 4 per row, 17 elements would give 5.
KVMultilineToolBar::KVMultilineToolBar(const QList<QAction*>& actions, const QList<QWidget*>& widgets,
                                       QWidget* parent)
    : QWidget(parent)
    , m_elementsPerRow(qCeil(qSqrt(actions.size() + widgets.size())))
    , m_iconSize(DefaultIconSize)
    , m_pLayout(new QVBoxLayout(this))
    , m_pCurrentRow(nullptr)
{
    // rowWithRoom() reads the current row, so one must exist before anything is added.
    addToolBar();
    addActions(actions);
    addWidgets(widgets);
    setStyleSheet(QStringLiteral("QToolBar {background:#ECECEC; border: none; spacing: 0px}"));
}

void KVMultilineToolBar::addAction(QAction* action)
{
    rowWithRoom()->addAction(action);
}

void KVMultilineToolBar::addWidget(QWidget* widget)
{
    rowWithRoom()->addWidget(widget);
}

void KVMultilineToolBar::addActions(const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        addAction(action);
}

void KVMultilineToolBar::addWidgets(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets)
        addWidget(widget);
}

void KVMultilineToolBar::addToolBar()
{
    m_pCurrentRow = new QToolBar(this);
    m_pCurrentRow->setIconSize(m_iconSize);
    m_rows.append(m_pCurrentRow);
    m_pLayout->addWidget(m_pCurrentRow);
}

QToolBar* KVMultilineToolBar::rowWithRoom()
{
    // A row's actions include the widget actions of its widgets.
    if (m_pCurrentRow->actions().size() >= m_elementsPerRow)
        addToolBar();
    return m_pCurrentRow;
}

void KVMultilineToolBar::setIconSize(QSize size)
{
    // Kept for rows opened later, which take their size from here.
    m_iconSize = size;
    for (QToolBar* row : m_rows)
        row->setIconSize(size);
}

void KVMultilineToolBar::setIconSize(int size)
{
    setIconSize(QSize(size, size));
}

// Gives the width only; a size that is not square loses its height here.
int KVMultilineToolBar::getIconSize() const
{
    return m_iconSize.width();
}

int KVMultilineToolBar::getMaxElementsPerRow() const
{
    return m_elementsPerRow;
}

QList<QToolBar*> KVMultilineToolBar::rows() const
{
    return m_rows;
}

// The event stays accepted, so the window does close.
void KVMultilineToolBar::closeEvent(QCloseEvent*)
{
    emit signalCloseExpandedButton();
}

void KVMultilineToolBar::moveEvent(QMoveEvent*)
{
    emit signalCloseExpandedButton();
}

void KVMultilineToolBar::mousePressEvent(QMouseEvent*)
{
    emit signalCloseExpandedButton();
}
