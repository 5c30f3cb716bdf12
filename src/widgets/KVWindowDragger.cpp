/*
 * Keeps the offset between cursor and window corner from a left press and applies it on moves
 * until the left release.
 */
#include "KVWindowDragger.h"

#include <QMouseEvent>
#include <QWidget>

void KVWindowDragger::mousePress(QWidget* window, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragOffset = event->globalPos() - window->frameGeometry().topLeft();
    m_dragging = true;
    event->accept();
}

void KVWindowDragger::mouseMove(QWidget* window, QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // Pressed at (110, 205) on a frame at (100, 200), the offset is (10, 5); a cursor at (150,
    // 225) moves the frame to (140, 220).
    window->move(event->globalPos() - m_dragOffset);
    event->accept();
}

void KVWindowDragger::mouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    event->accept();
}
