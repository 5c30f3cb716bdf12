/*
 * Prepares the menus, line edits and one named kind of combo box below a root object, with a
 * single static object as their event filter. A context menu event on a line edit passes the
 * policy check, then the standard menu is built, translated by position, made translucent and run
 * until it closes. The mask for rounded corners is a separate path, taken when a menu is about to
 * show.
 */
#include "KVTranslucentMenu.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVector>

#include "KVLanguageText.h"
#include "texts/widgets-kit.h"

namespace {

const QString WatchedComboBoxName = QStringLiteral("comboBoxUserName");
// Marks a separator or an entry that keeps the toolkit's text.
const qint64 KeepText = 0;

// Texts of the toolkit's standard line-edit menu, by position.
const QVector<qint64>& editableEntryTexts()
{
    // The KeepText entries at positions 2 and 7 stand for the separators, so that cut stays at 3
    // and select all at 8.
    static const QVector<qint64> texts = {
        KVTextId::MenuUndoText, KVTextId::MenuRedoText, KeepText,
        KVTextId::MenuCutText, KVTextId::MenuCopyText, KVTextId::MenuPasteText, KVTextId::MenuDeleteText, KeepText,
        KVTextId::MenuSelectAllText};
    return texts;
}

// A read-only line edit's standard menu holds only copy, a separator and select all.
const QVector<qint64>& readOnlyEntryTexts()
{
    static const QVector<qint64> texts = {KVTextId::MenuCopyText, KeepText, KVTextId::MenuSelectAllText};
    return texts;
}

// The edit field of an editable combo box is a child of that box, so the policy set on the box
// decides.
Qt::ContextMenuPolicy governingPolicy(const QLineEdit& lineEdit)
{
    if (auto* comboBox = qobject_cast<QComboBox*>(lineEdit.parentWidget()))
        return comboBox->contextMenuPolicy();
    return lineEdit.contextMenuPolicy();
}

} // namespace

KVTranslucentMenu KVTranslucentMenu::instance;

KVTranslucentMenu* KVTranslucentMenu::getInstance()
{
    return &instance;
}

void KVTranslucentMenu::apply(QMenu& menu)
{
    menu.setAttribute(Qt::WA_TranslucentBackground);
}

void KVTranslucentMenu::apply(const QObject& root)
{
    // Widgets created after this call are not covered. Calling it again for the same root is
    // harmless, as Qt doesn't install the same filter twice on an object.
    for (QMenu* menu : root.findChildren<QMenu*>())
        apply(*menu);
    for (QLineEdit* lineEdit : root.findChildren<QLineEdit*>())
        lineEdit->installEventFilter(this);
    for (QComboBox* comboBox : root.findChildren<QComboBox*>(WatchedComboBoxName))
        comboBox->installEventFilter(this);
}

bool KVTranslucentMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    auto* lineEdit = qobject_cast<QLineEdit*>(watched);
    // The named combo box also has this filter; returning true swallows its context menu event.
    if (!lineEdit)
        return true;
    // With another policy, Qt must deliver the event as usual, for example to a custom menu.
    if (governingPolicy(*lineEdit) != Qt::DefaultContextMenu)
        return false;
    return showLineEditMenu(*lineEdit, static_cast<QContextMenuEvent*>(event)->globalPos());
}

bool KVTranslucentMenu::showLineEditMenu(QLineEdit& lineEdit, const QPoint& globalPosition)
{
    QMenu* menu = lineEdit.createStandardContextMenu();
    translateEntries(*menu, lineEdit.isReadOnly());
    apply(*menu);
    // exec() blocks until the menu closes; the caller owns a standard context menu, so it is
    // deleted afterwards.
    menu->exec(globalPosition);
    delete menu;
    return true;
}

void KVTranslucentMenu::translateEntries(QMenu& menu, bool readOnly)
{
    const QVector<qint64>& texts = readOnly ? readOnlyEntryTexts() : editableEntryTexts();
    const QList<QAction*> actions = menu.actions();
    // Stops at the shorter list, so entries beyond the known positions keep the toolkit's text.
    for (int position = 0; position < actions.size() && position < texts.size(); ++position) {
        if (texts[position] != KeepText)
            actions[position]->setText(KVLanguageText::ui(texts[position]));
    }
}

QRegion KVTranslucentMenu::roundedCorners(const QSize& size, int radius, bool topLeft, bool topRight,
                                          bool bottomLeft, bool bottomRight)
{
    const QRect whole(QPoint(0, 0), size);
    QRegion region;
    // Two overlapping strips leave just the corners open. For 100 x 50 and radius 6 they cover x 6
    // to 93 and y 6 to 43; 12 x 12 squares or circles then fill the corners, the bottom right one
    // at (88, 38).
    region += whole.adjusted(radius, 0, -radius, 0);
    region += whole.adjusted(0, radius, 0, -radius);
    const QSize cornerSize(2 * radius, 2 * radius);
    const struct
    {
        QPoint topLeftOfSquare;
        bool rounded;
    } corners[] = {
        {whole.topLeft(), topLeft},
        {QPoint(size.width() - cornerSize.width(), 0), topRight},
        {QPoint(0, size.height() - cornerSize.height()), bottomLeft},
        {QPoint(size.width() - cornerSize.width(), size.height() - cornerSize.height()), bottomRight},
    };
    for (const auto& corner : corners) {
        const QRect square(corner.topLeftOfSquare, cornerSize);
        region += QRegion(square, corner.rounded ? QRegion::Ellipse : QRegion::Rectangle);
    }
    return region;
}

void KVTranslucentMenu::slotAboutToShow()
{
    // The menu has no final geometry yet at this moment, hence sizeHint(). Called directly,
    // without a signal, sender() is null and nothing happens.
    if (auto* menu = qobject_cast<QMenu*>(sender()))
        menu->setMask(roundedCorners(menu->sizeHint(), 6, false, false, false, true));
}
