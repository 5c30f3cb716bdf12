#pragma once

#include <QDialog>

#include "KVWindowDragger.h"

class Ui_KVTranslucentDialog;

// The program's dark dialog box: a title with a close button, a content
// widget for the subclass and an OK and a cancel button. Dragged by the mouse.
class KVTranslucentDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVTranslucentDialog(QWidget* parent = nullptr);
    ~KVTranslucentDialog() override;

    // A subclass sets its own layout on it.
    QWidget* getContentWidget() const;
    void setAcceptAsDefaultButton();
    // Shows or hides OK and cancel; the close button stays.
    void setAllButtonsVisible(bool visible);
    void hideCancelButton();
    void setAcceptEnabled(bool enabled);
    // Cancel and close together.
    void setCancelEnabled(bool enabled);
    void hideCloseButton();
    // The content and button rows' margins; note the order: top before left.
    void resetMarginsTo(int top, int left, int right, int bottom);

    void setVisible(bool visible) override;

public slots:
    void retranslateUi();
    // Shows the title in the title row as well as in the window title.
    void setWindowTitle(const QString& title);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_KVTranslucentDialog* m_pUi;
    KVWindowDragger m_dragger;
};
