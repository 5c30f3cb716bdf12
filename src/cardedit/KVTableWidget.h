#pragma once

#include <QTableWidget>

// The option table: the cell widgets follow every scroll step, a wheel notch
// scrolls 120 px, Space asks for the current row's tick and Alt+Tab leaves
// the table along the focus chain.
class KVTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit KVTableWidget(QWidget* parent = nullptr);

    bool event(QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void scrollTableToBottom();
    void scrollTableToTop();
    void updateTablewidgetGeometry();
    // Disables or enables both cell widgets of every row.
    void setReadOnlyMode(bool locked);

public slots:
    void processScrollEvent(int y);
    void slotBarValueChanged(int value);

signals:
    void focusLost();
    void signalToggleCurrentItemCheckbox();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool moveFocusAlongChain(bool next);
};
