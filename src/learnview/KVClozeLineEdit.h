#pragma once

#include <QLineEdit>

class QDropEvent;
class QMimeData;

// The editable field of a cloze gap, a draggable answer tile or a gap that
// takes dropped tiles; its size follows its text.
class KVClozeLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum PostFocusPosition { CursorAtStart = 0, CursorAtEnd = 1 };

    explicit KVClozeLineEdit(QWidget* parent = nullptr);

    void setDraggable();
    void setDroppable();
    bool isDraggable() const;
    bool isDroppable() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The tile's drag payload: its text as UTF-8, the only format.
    static QMimeData* createMimeData(const QString& text);
    // The dropped text, up to the first zero byte.
    static QString textOfMimeData(const QMimeData* data);

    static const QString MimeType;

public slots:
    void slotResizeToContent();
    void focus(KVClozeLineEdit::PostFocusPosition pos);

private:
    void startDrag();
    void takeDrop(QDropEvent* event);
    void enterTileMode();

    bool m_draggable = false;
    bool m_droppable = false;
};
