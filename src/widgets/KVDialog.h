#pragma once

#include <QColor>
#include <QDialog>

#include "KVWindowDragger.h"

class Ui_KVDialog;

// A bare frameless dialog on a translucent background: only the content that
// its user puts into the central widget shows. It is dragged by the mouse.
class KVDialog : public QDialog
{
    Q_OBJECT

public:
    // The colour is taken for the callers' sake; the translucent background
    // shows none.
    KVDialog(QWidget* parent, const QColor& colour, Qt::WindowFlags flags);
    ~KVDialog() override;

    QWidget* centralWidget() const;
    // The central widget must have a layout.
    void eraseMarginTo(int margin);

    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Ui_KVDialog* m_pUi;
    KVWindowDragger m_dragger;
};
