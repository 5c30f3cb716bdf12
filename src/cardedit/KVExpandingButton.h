#pragma once

#include <QIcon>
#include <QList>
#include <QToolButton>

class KVMultilineToolBar;

// A group button of the formula palette: it owns a popup block of its
// group's actions and, when pressed, places the popup below itself and asks
// to have it shown.
class KVExpandingButton : public QToolButton
{
    Q_OBJECT

public:
    KVExpandingButton(QIcon icon, const QList<QAction*>& actions, QString toolTip, QWidget* parent = nullptr);

    KVMultilineToolBar* popup() const;

signals:
    void signalExpandButton(KVExpandingButton* button);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    KVMultilineToolBar* m_pPopup;
    const int m_gap = 13;
    const int m_shift = 7;
    const int m_spacing = 10;
};
