#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

class QAction;
class QToolBar;
class QVBoxLayout;

// Actions and widgets laid out as a near-square block of toolbar rows: the
// square root of the element count, rounded up, to a row.
class KVMultilineToolBar : public QWidget
{
    Q_OBJECT

public:
    KVMultilineToolBar(const QList<QAction*>& actions, const QList<QWidget*>& widgets, QWidget* parent = nullptr);

    void addAction(QAction* action);
    void addWidget(QWidget* widget);
    void addActions(const QList<QAction*>& actions);
    void addWidgets(const QList<QWidget*>& widgets);
    void addToolBar();
    void setIconSize(QSize size);
    void setIconSize(int size);
    int getIconSize() const;
    int getMaxElementsPerRow() const;
    QList<QToolBar*> rows() const;

    static const QSize DefaultIconSize;

signals:
    void signalCloseExpandedButton();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QToolBar* rowWithRoom();

    int m_elementsPerRow;
    QSize m_iconSize;
    QVBoxLayout* m_pLayout;
    QToolBar* m_pCurrentRow;
    QList<QToolBar*> m_rows;
};
