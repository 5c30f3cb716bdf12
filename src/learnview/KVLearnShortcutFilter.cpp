#include "KVLearnShortcutFilter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>

KVLearnShortcutFilter::KVLearnShortcutFilter(const QList<QAbstractButton*>& buttons, QObject* parent)
    : QObject(parent)
    , m_buttons(buttons)
{
}

// An override left unaccepted hands the key to the shortcut; a button that
// cannot take it leaves the key press to the box as before.
bool KVLearnShortcutFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !isButtonShortcut(event))
        return false;
    event->ignore();
    return true;
}

bool KVLearnShortcutFilter::isButtonShortcut(const QEvent* event) const
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    const QKeySequence pressed(int(key->modifiers() & ~Qt::KeypadModifier) | key->key());
    for (const QAbstractButton* button : m_buttons) {
        if (!button->shortcut().isEmpty() && button->shortcut() == pressed)
            return true;
    }
    return false;
}
