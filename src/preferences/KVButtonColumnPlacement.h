#pragma once

#include <QObject>

class QBoxLayout;
class QGridLayout;
class QScrollArea;

// Keeps a column of buttons beside the row of fields of a grid while the grid
// fits the scroll area it lies in, and moves the buttons in a row below the
// fields where it would not (large fonts, a small screen); the buttons keep
// their size.
class KVButtonColumnPlacement : public QObject
{
    Q_OBJECT

public:
    KVButtonColumnPlacement(QGridLayout* grid, QBoxLayout* buttons, QScrollArea* area);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The grid is laid out anew: it may want another height.
    void buttonsMoved();

private:
    void fitSoon();
    void fit();
    int widthNeededBeside() const;
    int widthAvailable() const;
    void placeBeside(bool beside);

    QGridLayout* m_grid;
    QBoxLayout* m_buttons;
    QScrollArea* m_area;
    int m_besideRow = 0;
    int m_besideColumn = 0;
    // The column's width beside the fields, measured before it moved below them.
    int m_columnWidth = 0;
    bool m_beside = true;
    bool m_fitPending = false;
};
