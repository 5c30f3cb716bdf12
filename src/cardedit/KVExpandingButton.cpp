/*
 * A tool button that opens a block of its actions: the constructor makes the popup a frameless
 * window, and a press places it and leaves showing it to the signal's receiver.
 */
#include "KVExpandingButton.h"

#include "KVMultilineToolBar.h"

KVExpandingButton::KVExpandingButton(QIcon icon, const QList<QAction*>& actions, QString toolTip, QWidget* parent)
    : QToolButton(parent)
    , m_pPopup(new KVMultilineToolBar(actions, QList<QWidget*>(), this))
{
    setIcon(icon);
    m_pPopup->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setToolTip(toolTip);
}

KVMultilineToolBar* KVExpandingButton::popup() const
{
    return m_pPopup;
}

void KVExpandingButton::mousePressEvent(QMouseEvent*)
{
    // The receiver shows or hides the popup; the button itself never looks pressed.
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    // With corner 500, 5 icons per row and icon size 30, x is 500 - 13 - 7 - 4 * 40 = 320.
    const int x = corner.x() - m_gap - m_shift
                  - (m_pPopup->getMaxElementsPerRow() - 1) * (m_pPopup->getIconSize() + m_spacing);
    m_pPopup->move(x, corner.y() + height() + m_gap);
    emit signalExpandButton(this);
}
