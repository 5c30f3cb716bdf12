#pragma once

#include <QTreeView>

#include "KVContextMenuOwner.h"
#include "KVMainviewNamespace.h"

class KVTreeviewHeaderView;

// The tree of the lessons chosen for learning. Delete asks the page to take
// the current lesson out; the tree has no keyboard navigation of its own.
class KVTreeViewLearnSelection : public QTreeView, public KVContextMenuOwner
{
    Q_OBJECT

public:
    explicit KVTreeViewLearnSelection(QWidget* parent = nullptr);
    ~KVTreeViewLearnSelection() override;

    void setContextMenu(QMenu& menu) override;
    void retranslateUi();
    KVTreeviewHeaderView* headerView() const;

signals:
    void signalDeleteItemFromLearnSelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void slotFavouriteModeSwitched(KVMainviewNamespace::KVSpecialFilecardFilter mode);

private:
    QMenu* m_pMenu;
    QMenu* m_pOwnMenu;
    KVTreeviewHeaderView* m_pHeaderView;
};
