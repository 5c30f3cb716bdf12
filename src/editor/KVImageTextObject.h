#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include "KVTextObject.h"

class KVMedia;
class QLabel;
class QRubberBand;

// A picture or a rendered formula in a card text: a frame with the scaled
// picture, resized by its corner handles keeping its proportions; in the
// image panes of a vocabulary card a delete button instead.
class KVImageTextObject : public KVTextObject
{
    Q_OBJECT

public:
    KVImageTextObject(QTextEdit* editor, KVMedia* media, QSize size);
    ~KVImageTextObject() override;

    // The object size of a reference as the card HTML states it, and the
    // room of the picture inside an object of a size.
    static QSize objectSizeFor(const KVMedia* media, const QSize& statedSize);
    static QSize pictureSizeIn(const QSize& objectSize);

    QString sourceUrl() const override;
    void resizeImageInitially(const QSize& imageSize);
    void setResizeAllowed(bool allowed);
    // For every picture of an editor that only shows its card.
    static void setResizeAllowedForAll(QTextEdit* editor, bool allowed);
    bool isResizeAllowed() const;
    QImage image() const;
    QPixmap resizedPixmap(QSize size) const;
    QSize resizeSize(QSize size);
    void adjustImageLabelPosition();
    void adjustLabelDotGeometries();
    void showDots();
    void hideDots();
    void adjustLabelDeleteGeometries();
    void hideDeleteButton();
    QLabel* imageLabel() const;
    // Top left, top right, bottom right, bottom left; empty where the editor has none.
    QList<QLabel*> handleLabels() const;
    QLabel* deleteLabel() const;
    double aspectRatio() const;
    QRubberBand* rubberBand() const;

signals:
    void signalEditLatexFormula(KVMedia* media, KVImageTextObject* object);
    void signalDeleteAndUpdateVocabMedia(KVMedia* media);

public slots:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void createHandles();
    void createDeleteLabel();
    void connectVocabularyView();
    QPixmap firstPixmap(const QSize& size) const;
    void setImageSize(const QSize& imageSize);
    QRect objectRect() const;
    QPoint viewportPosition(QMouseEvent* event) const;
    QPoint anchorOfCorner(int corner) const;
    QRect bandFromAnchor(const QPoint& mouse) const;
    void setCursors(Qt::CursorShape shape);

    QRubberBand* m_pRubberBand = nullptr;
    QPoint m_anchor;
    bool m_hovered = false;
    bool m_vocabularyPane = false;
    double m_aspectRatio = 0;
    bool m_resizeAllowed = true;
    bool m_resizing = false;
    bool m_deleteButtonShown = false;
    QLabel* m_pImageLabel = nullptr;
    QList<QLabel*> m_handles;
    QLabel* m_pDeleteLabel = nullptr;
    QMetaObject::Connection m_formulaConnection;
};
