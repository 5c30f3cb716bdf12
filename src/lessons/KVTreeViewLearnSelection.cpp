/*
 * Shows the lessons chosen for learning and passes what the user does on to others. Deleting only
 * emits a signal, and the tree removes nothing itself. Drags are accepted only from the program's
 * own lesson trees. The favourite filter in the header goes straight into the shared
 * KVMyLessonsGuiState.
 */
#include "KVTreeViewLearnSelection.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "KVLanguageText.h"
#include "KVInternalEventService.h"
#include "KVMyLessonsGuiState.h"
#include "KVTreeItemDelegate.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTreeviewHeaderView.h"
#include "texts/lessons-views.h"

KVTreeViewLearnSelection::KVTreeViewLearnSelection(QWidget* parent)
    : QTreeView(parent)
    , m_pOwnMenu(new QMenu)
{
    setItemDelegate(new KVTreeItemDelegate(false, this));
    // The tree's own empty menu stands in until setContextMenu names another.
    m_pMenu = m_pOwnMenu;
    m_pHeaderView = new KVTreeviewHeaderView(KVLanguageText::ui(KVTextId::LearnSelectionHeaderTitle), this);
    m_pHeaderView->setSectionsMovable(false);
    m_pHeaderView->setStarTooltip(KVLanguageText::ui(KVTextId::LearnSelectionStarTooltip));
    setRootIsDecorated(true);
    setHeader(m_pHeaderView);
    connect(m_pHeaderView, &KVTreeviewHeaderView::signalFavouriteFilterSwitched, this,
            &KVTreeViewLearnSelection::slotFavouriteModeSwitched);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

KVTreeViewLearnSelection::~KVTreeViewLearnSelection()
{
    // Only the own menu is freed, since m_pMenu may by now point to a menu of the caller. The own
    // one has no parent that would free it.
    delete m_pOwnMenu;
}

void KVTreeViewLearnSelection::setContextMenu(QMenu& menu)
{
    m_pMenu = &menu;
}

void KVTreeViewLearnSelection::retranslateUi()
{
    m_pHeaderView->setTitle(KVLanguageText::ui(KVTextId::LearnSelectionHeaderTitle));
    m_pHeaderView->setStarTooltip(KVLanguageText::ui(KVTextId::LearnSelectionStarTooltip));
}

KVTreeviewHeaderView* KVTreeViewLearnSelection::headerView() const
{
    return m_pHeaderView;
}

void KVTreeViewLearnSelection::keyPressEvent(QKeyEvent* event)
{
    // Handled before the modifiers are looked at, so Delete works together with Shift or Ctrl too.
    if (event->key() == Qt::Key_Delete) {
        emit signalDeleteItemFromLearnSelection();
        return;
    }
    // The keyboard's way through the entries; every other key, the page's
    // shortcuts among them, goes on to the page.
    static const QList<int> movingKeys = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right,
                                          Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown};
    // The modifiers must be empty: Down moves through the entries, while Ctrl+Down goes on to the
    // page.
    if (event->modifiers() == Qt::NoModifier && movingKeys.contains(event->key())) {
        QTreeView::keyPressEvent(event);
        return;
    }
    // QTreeView is passed over on purpose: it would use typed letters to search its entries.
    // QWidget ignores the key, and Qt then offers it to the parent.
    QWidget::keyPressEvent(event);
}

void KVTreeViewLearnSelection::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pMenu)
        m_pMenu->exec(event->globalPos());
}

void KVTreeViewLearnSelection::dragEnterEvent(QDragEnterEvent* event)
{
    // Stricter than the category tree, which turns away only foreign lesson drags: data of any
    // other format is refused here as well.
    if (!KVTreeViewCategoryLesson::isOwnLessonDrag(event)) {
        event->ignore();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void KVTreeViewLearnSelection::dragMoveEvent(QDragMoveEvent* event)
{
    if (!KVTreeViewCategoryLesson::isOwnLessonDrag(event)) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void KVTreeViewLearnSelection::dropEvent(QDropEvent* event)
{
    // Checked again at the drop, so that refused data does not reach the base class on this path
    // either.
    if (!KVTreeViewCategoryLesson::isOwnLessonDrag(event)) {
        event->ignore();
        return;
    }
    QTreeView::dropEvent(event);
}

void KVTreeViewLearnSelection::slotFavouriteModeSwitched(KVMainviewNamespace::KVSpecialFilecardFilter mode)
{
    // The reminder has its own event type, apart from that of the category tree, and comes only
    // when the filter is switched on.
    if (mode == KVMainviewNamespace::FavouriteFilecards)
        KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(
            KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLearnselection,
            KVLanguageText::ui(KVTextId::LearnSelectionFavouriteReminder));
    KVMyLessonsGuiState::getInstance()->setCurrentLearnselectionMode(mode);
}
