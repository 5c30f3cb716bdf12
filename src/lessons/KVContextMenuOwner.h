#pragma once

class QMenu;

// A view that shows a context menu built elsewhere: it keeps a pointer to the
// menu, does not own it, and runs it on a context-menu event once it is set.
class KVContextMenuOwner
{
public:
    virtual ~KVContextMenuOwner() = default;
    virtual void setContextMenu(QMenu& menu) = 0;
};
