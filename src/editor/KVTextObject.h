#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTextEdit>

class KVMedia;
class QEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QRectF;
class QTextDocument;
class QTextFormat;
class QWidget;

// One embedded object of a card editor: an object character in the document
// whose format points here, and a widget of its own that floats over the
// editor's viewport where the layout places that character.
class KVTextObject : public QObject
{
    Q_OBJECT

public:
    // The character format property that holds the object.
    static const int ObjectProperty;

    explicit KVTextObject(QTextEdit* parent);
    ~KVTextObject() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual QString sourceUrl() const = 0;

    QTextEdit* parent() const;
    void setParent(QTextEdit* parent);
    QWidget* viewport() const;
    void setViewport(QWidget* widget);
    int pos() const;
    void setPos(int position);
    QSize size() const;
    int width() const;
    int height() const;
    void setSize(int width, int height);
    void setWidth(int width);
    void setHeight(int height);
    // A width that only follows the room the editor has: the document is
    // laid out again, its text and undo history stay as they are.
    void setShownWidth(int width);
    KVMedia* media() const;
    void setMedia(KVMedia* media);

    void updateFormat() const;
    void insert() const;
    void insert(int position);
    bool hasValidPos() const;
    void draw(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
              const QTextFormat& format);

    // The object a character format points to, or null.
    static KVTextObject* fromFormat(const QTextFormat& format);

public slots:
    virtual void paintEvent(QPaintEvent* event);
    virtual void mousePressEvent(QMouseEvent* event);
    virtual void mouseMoveEvent(QMouseEvent* event);
    virtual void mouseReleaseEvent(QMouseEvent* event);
    virtual void enterEvent(QEvent* event);
    virtual void leaveEvent(QEvent* event);
    virtual void mouseDoubleClickEvent(QMouseEvent* event);
    void setSize(const QSize& size);

signals:
    void signalPlayerEntered();
    void signalPlayerLeft();

private:
    QTextEdit* m_pParentEditor;
    QPointer<QWidget> m_pViewportWidget;
    int m_position = -1;
    QSize m_size;
    KVMedia* m_pMedia = nullptr;
};

Q_DECLARE_METATYPE(KVTextObject*)
