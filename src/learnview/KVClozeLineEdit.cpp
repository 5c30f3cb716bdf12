/*
 * A line edit that serves as a typed gap, as a tile to drag or as a gap to drop on. Tile mode
 * makes the field read-only and lets it filter its own events, so drags and drops are handled
 * here. A tile's text travels as mime data from startDrag to takeDrop, and a change of text
 * resizes the field.
 */
#include "KVClozeLineEdit.h"

#include <QAction>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "KVLanguageText.h"
#include "texts/learnview.h"

const QString KVClozeLineEdit::MimeType = QStringLiteral("application/kalvorinCloze");

KVClozeLineEdit::KVClozeLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(KVLanguageText::ui(KVTextId::LearnClozeEmptyGap));
    connect(this, SIGNAL(textChanged(QString)), this, SLOT(slotResizeToContent()));
}

void KVClozeLineEdit::enterTileMode()
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The object watches itself, so eventFilter sees a press or drop before QLineEdit's own
    // handlers do.
    installEventFilter(this);
}

void KVClozeLineEdit::setDraggable()
{
    m_draggable = true;
    // The two roles exclude each other: setDroppable on a tile also ends its dragging.
    m_droppable = false;
    enterTileMode();
    setPlaceholderText(QString());
}

void KVClozeLineEdit::setDroppable()
{
    m_draggable = false;
    m_droppable = true;
    enterTileMode();
    // A read-only line edit refuses drops of its own accord.
    setAcceptDrops(true);
}

bool KVClozeLineEdit::isDraggable() const
{
    return m_draggable;
}

bool KVClozeLineEdit::isDroppable() const
{
    return m_droppable;
}

QMimeData* KVClozeLineEdit::createMimeData(const QString& text)
{
    auto* data = new QMimeData;
    data->setData(MimeType, text.toUtf8());
    return data;
}

QString KVClozeLineEdit::textOfMimeData(const QMimeData* data)
{
    if (!data)
        return QString();
    QByteArray bytes = data->data(MimeType);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

bool KVClozeLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && m_draggable && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        startDrag();
    if (watched == this && m_droppable) {
        if (event->type() == QEvent::DragEnter)
            static_cast<QDragEnterEvent*>(event)->accept();
        else if (event->type() == QEvent::Drop)
            takeDrop(static_cast<QDropEvent*>(event));
    }
    // The event still goes on to QLineEdit after it was handled here.
    return false;
}

void KVClozeLineEdit::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeData(text()));
    drag->setPixmap(grab(QRect(QPoint(0, 0), QSize(-1, -1))));
    drag->exec(Qt::MoveAction);
}

void KVClozeLineEdit::takeDrop(QDropEvent* event)
{
    setPlaceholderText(QString());
    setText(textOfMimeData(event->mimeData()));
    event->acceptProposedAction();
    // setText is silent when the text stays the same; this signal makes listeners run after such a
    // drop too, for instance to resize once the placeholder is gone.
    emit textChanged(text());
}

void KVClozeLineEdit::slotResizeToContent()
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text().isEmpty() ? placeholderText() : text());
    // Each action icon in the field gets 25 pixels. A text 60 pixels wide with one action gives 60
    // + 25 + 22 = 107.
    width += 25 * actions().size();
    setFixedSize(width + 22, metrics.height() + 12);
}

void KVClozeLineEdit::focus(KVClozeLineEdit::PostFocusPosition pos)
{
    // Focus is set from the event loop, after the current event is done; the cursor is moved at
    // once.
    QTimer::singleShot(0, this, SLOT(setFocus()));
    if (pos == CursorAtStart)
        setCursorPosition(0);
    else if (pos == CursorAtEnd)
        setCursorPosition(text().size());
}
