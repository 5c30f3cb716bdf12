/*
 * Keeps an object character in the document and a floating widget in step. The character's format
 * carries a pointer to the object; when the layout paints the character, draw moves the widget
 * there and notes the current position. setSize works the other way, resizing the widget and
 * writing the size into the character. Between paints the noted position can lag behind edits,
 * which is why the size setters check hasValidPos before touching the document. eventFilter turns
 * the widget's events into virtual calls that subclasses override.
 */
#include "KVTextObject.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "KVPlaceHolderTextEdit.h"

// Qt leaves property numbers from UserProperty upwards to applications, so this cannot clash with
// a built-in one.
const int KVTextObject::ObjectProperty = QTextFormat::UserProperty + 3;

KVTextObject::KVTextObject(QTextEdit* parent)
    : QObject(parent)
    , m_pParentEditor(parent)
{
}

KVTextObject::~KVTextObject()
{
    // Deletion is deferred because the widget may be in the middle of delivering an event. The
    // QPointer is already null if the widget died first.
    if (m_pViewportWidget)
        m_pViewportWidget->deleteLater();
}

bool KVTextObject::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pViewportWidget.data())
        return QObject::eventFilter(watched, event);
    // In an editor of another kind just the painting is taken over; mouse, enter and leave events
    // go to the widget untouched.
    const bool inPlaceHolderEditor = qobject_cast<KVPlaceHolderTextEdit*>(m_pParentEditor) != nullptr;
    if (!inPlaceHolderEditor && event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonDblClick:
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Enter:
        enterEvent(event);
        break;
    case QEvent::Leave:
        leaveEvent(event);
        break;
    case QEvent::Paint:
        paintEvent(static_cast<QPaintEvent*>(event));
        break;
    default:
        // Events start out accepted. Without this, events not listed above, such as resize or
        // show, would count as handled below and never reach the widget.
        event->ignore();
        break;
    }
    if (event->isAccepted())
        return true;
    return QObject::eventFilter(watched, event);
}

QTextEdit* KVTextObject::parent() const
{
    return m_pParentEditor;
}

void KVTextObject::setParent(QTextEdit* parent)
{
    // Changes just the editor used for the document and scroll bars. The QObject parent, which
    // deletes this object, stays the one given at construction.
    m_pParentEditor = parent;
}

QWidget* KVTextObject::viewport() const
{
    return m_pViewportWidget.data();
}

// Takes over the widget and queues the previous one for deletion, so do not pass the widget that
// is already set. Null merely drops the old one.
void KVTextObject::setViewport(QWidget* widget)
{
    if (m_pViewportWidget)
        m_pViewportWidget->deleteLater();
    m_pViewportWidget = widget;
    if (widget)
        widget->installEventFilter(this);
}

int KVTextObject::pos() const
{
    return m_position;
}

void KVTextObject::setPos(int position)
{
    m_position = position;
}

QSize KVTextObject::size() const
{
    return m_size;
}

int KVTextObject::width() const
{
    return m_size.width();
}

int KVTextObject::height() const
{
    return m_size.height();
}

void KVTextObject::setSize(const QSize& size)
{
    m_size = size;
    if (m_pViewportWidget)
        m_pViewportWidget->resize(size);
    // Deleted, or its insertion undone: writing the character back would put
    // into the text an object that the dropped undo step frees.
    if (hasValidPos())
        updateFormat();
}

void KVTextObject::setSize(int width, int height)
{
    setSize(QSize(width, height));
}

void KVTextObject::setWidth(int width)
{
    setSize(QSize(width, m_size.height()));
}

void KVTextObject::setShownWidth(int width)
{
    m_size.setWidth(width);
    if (m_pViewportWidget)
        m_pViewportWidget->resize(m_size);
    // Marking one character dirty makes the layout ask for the size again without an edit. A 400
    // wide object shown at 250 is laid out at 250 while its format still says 400; a later
    // setHeight would write the 250 into the text.
    if (hasValidPos())
        m_pParentEditor->document()->markContentsDirty(m_position, 1);
}

void KVTextObject::setHeight(int height)
{
    setSize(QSize(m_size.width(), height));
}

KVMedia* KVTextObject::media() const
{
    return m_pMedia;
}

void KVTextObject::setMedia(KVMedia* media)
{
    // Stores the pointer only; the medium's reference count is left to the caller.
    m_pMedia = media;
}

void KVTextObject::updateFormat() const
{
    QTextCursor cursor(m_pParentEditor->document());
    // Joins the preceding undo step, so the rewrite does not become a step of its own.
    cursor.joinPreviousEditBlock();
    // charFormat() describes the character before the cursor. For an object at 7 the cursor goes
    // to 8 to read its format, then selects back to 7, so that insertText replaces that one
    // character. The position must be right, or another character is overwritten.
    cursor.setPosition(m_position + 1);
    QTextCharFormat format = cursor.charFormat();
    format.setObjectType(QTextFormat::ImageObject);
    format.setProperty(QTextFormat::ImageName, sourceUrl());
    format.setProperty(QTextFormat::ImageHeight, double(m_size.height()));
    format.setProperty(QTextFormat::ImageWidth, double(m_size.width()));
    format.setVerticalAlignment(QTextCharFormat::AlignBaseline);
    format.setProperty(ObjectProperty, QVariant::fromValue(const_cast<KVTextObject*>(this)));
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    cursor.endEditBlock();
}

void KVTextObject::insert() const
{
    QTextCursor cursor(m_pParentEditor->document());
    cursor.setPosition(m_position);
    cursor.beginEditBlock();
    // updateFormat replaces an existing character, so a bare one goes in first. The surrounding
    // edit block makes both edits a single undo step.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter));
    updateFormat();
    cursor.endEditBlock();
}

void KVTextObject::insert(int position)
{
    setPos(position);
    insert();
}

// Edits move the character without telling the object. With the object noted at 10 and three
// characters typed before it, this is false until a paint reports 13. The format check tells apart
// two objects whose positions have shifted.
bool KVTextObject::hasValidPos() const
{
    QTextDocument* document = m_pParentEditor->document();
    if (m_position < 0 || document->characterAt(m_position) != QChar::ObjectReplacementCharacter)
        return false;
    QTextCursor cursor(document);
    cursor.setPosition(m_position + 1);
    return fromFormat(cursor.charFormat()) == this;
}

void KVTextObject::draw(QPainter*, const QRectF& rect, QTextDocument*, int position, const QTextFormat&)
{
    QPoint place = rect.topLeft().toPoint();
    // The layout gives document coordinates, the widget needs viewport ones: a top edge at 500
    // with the vertical bar at 450 puts the widget at y 50.
    place -= QPoint(m_pParentEditor->horizontalScrollBar()->value(), m_pParentEditor->verticalScrollBar()->value());
    if (m_pViewportWidget) {
        m_pViewportWidget->move(place);
        m_pViewportWidget->setVisible(true);
    }
    m_position = position;
}

KVTextObject* KVTextObject::fromFormat(const QTextFormat& format)
{
    // Pictures without an object behind them lack the property and give null. The stored pointer
    // is raw, so an object must live as long as the text or its undo history can bring the format
    // back.
    if (!format.hasProperty(ObjectProperty))
        return nullptr;
    return format.property(ObjectProperty).value<KVTextObject*>();
}

// Leaves the event accepted, unlike the handlers below, so eventFilter stops it and the widget's
// own painting does not run.
void KVTextObject::paintEvent(QPaintEvent*)
{
}

void KVTextObject::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}

void KVTextObject::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void KVTextObject::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void KVTextObject::enterEvent(QEvent* event)
{
    event->ignore();
}

void KVTextObject::leaveEvent(QEvent* event)
{
    event->ignore();
}

void KVTextObject::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}
