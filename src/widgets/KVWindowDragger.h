#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a frameless window while the left mouse button is held, so that the
// grabbed point stays under the cursor. Other buttons are left alone.
class KVWindowDragger
{
public:
    void mousePress(QWidget* window, QMouseEvent* event);
    void mouseMove(QWidget* window, QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);

private:
    bool m_dragging = false;
    QPoint m_dragOffset;
};
