#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;

// Lets the learn page's button shortcuts through the answer boxes: an
// editable text box would take Control+A as select-all before the show-answer
// button sees it. A box that has this filter installed gives up each key that
// one of the buttons has as its shortcut; while that button can take it, the
// button does.
class KVLearnShortcutFilter : public QObject
{
    Q_OBJECT

public:
    KVLearnShortcutFilter(const QList<QAbstractButton*>& buttons, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isButtonShortcut(const QEvent* event) const;

    QList<QAbstractButton*> m_buttons;
};
