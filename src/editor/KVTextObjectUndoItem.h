#pragma once

#include <QAbstractUndoItem>
#include <QList>
#include <QSize>

class KVTextEdit;
class KVTextObject;

// Undo and redo of objects that one edit step inserted or removed: the
// document runs it with that step and owns it from then on.
class KVTextObjectUndoItem : public QAbstractUndoItem
{
public:
    enum KVCommand : int { insert = 0, remove = 1, resize = 2 };

    KVTextObjectUndoItem(KVTextEdit* editor, KVCommand command);
    KVTextObjectUndoItem(KVTextObject* object, KVTextEdit* editor, KVCommand command);
    ~KVTextObjectUndoItem() override;

    void append(KVTextObject* object);
    bool hasObjs() const;
    void setNewSize(const QSize& size);
    void setOldSize(const QSize& size);

    void undo() override;
    void redo() override;

private:
    void hideObjects();
    void showObjects();

    QList<KVTextObject*> m_objects;
    KVTextEdit* m_pEditor;
    KVCommand m_command;
    QSize m_newSize;
    QSize m_oldSize;
};
