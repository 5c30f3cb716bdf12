/*
 * Shows a picture inside a text editor as a frame widget with a scaled image label, and lets the
 * user resize or delete it by mouse. The constructor decides by the editor's type between corner
 * handles and, in vocabulary panes, a fixed size with a delete button. A resize runs through
 * press, move and release: the press on a corner fixes the opposite corner, moves draw the shared
 * rubber band in the picture's proportions, and the release applies its size. The object is larger
 * than the picture by a constant extent, which setImageSize and the size helpers keep in step.
 */
#include "KVImageTextObject.h"

#include <cmath>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRubberBand>
#include <QTextCursor>
#include <QTextDocument>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLearningInProgress.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVTextEdit.h"
#include "KVVocabMediaHolder.h"

namespace {
// The frame around the picture, in pixels on each side together.
const int FrameExtent = 17;
const int HandleSize = 11;
const int HandleHitSize = 10;
const int DeleteSize = 21;
const QString HandleImage = QStringLiteral(":/images/recources/img/assets/dot1.png");
const QString DeleteImage = QStringLiteral(":/images/recources/img/audiovideo/close.png");
enum Corner { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

int truncated(double value)
{
    return static_cast<int>(value);
}
}

KVImageTextObject::KVImageTextObject(QTextEdit* editor, KVMedia* media, QSize size)
    : KVTextObject(editor)
{
    setMedia(media);
    // Settled before anything is built, because the picture's size below and the frame both derive
    // from it.
    size = objectSizeFor(media, size);
    auto* frame = new QLabel(editor->viewport());
    auto* textEdit = qobject_cast<KVTextEdit*>(editor);
    if (textEdit)
        m_pRubberBand = textEdit->getRubberBand();
    const QSize imageSize = pictureSizeIn(size);
    setViewport(frame);
    frame->hide();
    setSize(size);
    frame->setLayout(new QHBoxLayout);
    m_pImageLabel = new QLabel(frame);
    m_pImageLabel->setFixedSize(imageSize);
    m_pImageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pImageLabel->setScaledContents(true);
    m_pImageLabel->setPixmap(firstPixmap(imageSize));
    m_pImageLabel->setCursor(Qt::SizeAllCursor);
    adjustImageLabelPosition();
    frame->layout()->update();
    const int type = textEdit ? textEdit->getTextEditType() : KVConnection::KVTextEditTypeAnswer;
    // Both comparisons rely on the order of the type constants: those below the first vocabulary
    // pane get handles, those from there up to the vocabulary answer audio get the delete button.
    // Renumbering them changes how pictures behave.
    if (textEdit && type < KVConnection::KVTextEditTypeVocabQuestionImage) {
        createHandles();
        frame->setCursor(Qt::SizeAllCursor);
    } else if (textEdit && type <= KVConnection::KVTextEditTypeVocabAnswerAudio) {
        m_vocabularyPane = true;
        m_resizeAllowed = false;
        createDeleteLabel();
        connectVocabularyView();
    }
    // In a vocabulary pane the delete button appears only in learn view mode 0.
    m_deleteButtonShown = textEdit && textEdit->m_learnViewMode == 0 && m_vocabularyPane;
    // Only a medium with a LaTeX formula connects the editor, so a double-click on an ordinary
    // picture does not reach slotInsertLatexFormula by this route.
    if (media && !media->getLatexFormula().isEmpty())
        m_formulaConnection = connect(this, SIGNAL(signalEditLatexFormula(KVMedia*, KVImageTextObject*)), editor,
                                      SLOT(slotInsertLatexFormula(KVMedia*, KVImageTextObject*)));
}

// By its handle: the editor may be half destroyed by now.
KVImageTextObject::~KVImageTextObject()
{
    // Without a formula the handle is empty and the call has no effect.
    disconnect(m_formulaConnection);
}

void KVImageTextObject::createHandles()
{
    const QPixmap dot = QPixmap(HandleImage).scaled(HandleSize, HandleSize, Qt::IgnoreAspectRatio);
    // In the order of Corner, since a handle's index in m_handles is also its corner; opposite
    // corners share a diagonal.
    const Qt::CursorShape cursors[] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                       Qt::SizeBDiagCursor};
    for (Qt::CursorShape cursor : cursors) {
        auto* handle = new QLabel(viewport());
        handle->setFixedSize(HandleSize, HandleSize);
        handle->setPixmap(dot);
        handle->setCursor(cursor);
        handle->hide();
        m_handles.append(handle);
    }
}

// The label only displays the button; mousePressEvent recognises the click by its position.
void KVImageTextObject::createDeleteLabel()
{
    m_pDeleteLabel = new QLabel(viewport());
    m_pDeleteLabel->setPixmap(QPixmap(DeleteImage).scaled(DeleteSize, DeleteSize));
    m_pDeleteLabel->setCursor(Qt::PointingHandCursor);
    m_pDeleteLabel->hide();
}

void KVImageTextObject::connectVocabularyView()
{
    for (QObject* ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (auto* holder = dynamic_cast<KVVocabMediaHolder*>(ancestor)) {
            // The ancestor is the connection's context object, so the connection ends with it and
            // the lambda cannot run with a dangling holder. The search starts at the editor and
            // stops at the first match.
            connect(this, &KVImageTextObject::signalDeleteAndUpdateVocabMedia, ancestor,
                    [holder](KVMedia* media) { holder->slotDeleteAndUpdateVocabMedia(media); });
            return;
        }
    }
}

QSize KVImageTextObject::objectSizeFor(const KVMedia* media, const QSize& statedSize)
{
    // A reference without a size (texts of other programs) shows the picture
    // at its own size rather than as an empty object.
    if (statedSize.isEmpty() && media)
        return media->getMediaSize() + QSize(FrameExtent, FrameExtent);
    return statedSize;
}

QSize KVImageTextObject::pictureSizeIn(const QSize& objectSize)
{
    // The inverse of objectSizeFor: 217 x 117 gives 200 x 100. An object of 15 x 15 would leave -2
    // x -2, so such a small one lends the picture its whole size.
    const QSize inner = objectSize - QSize(FrameExtent, FrameExtent);
    return inner.isValid() && !inner.isEmpty() ? inner : objectSize;
}

// The editor that loads card HTML has decoded the pictures of its text
// beforehand, all at once.
QPixmap KVImageTextObject::firstPixmap(const QSize& size) const
{
    auto* textEdit = qobject_cast<KVTextEdit*>(parent());
    const QImage prepared = textEdit ? textEdit->preparedPicture(media(), size) : QImage();
    // When the editor has nothing prepared, the picture is scaled from the medium here.
    return prepared.isNull() ? resizedPixmap(size) : QPixmap::fromImage(prepared);
}

QString KVImageTextObject::sourceUrl() const
{
    // The name "0" stands for a reference without a medium.
    if (!media())
        return QStringLiteral("kvimage_0");
    const QString prefix = media()->isWebFormula() ? QStringLiteral("kvformula_") : QStringLiteral("kvimage_");
    return prefix + media()->getMediaName();
}

void KVImageTextObject::setResizeAllowed(bool allowed)
{
    m_resizeAllowed = allowed;
}

void KVImageTextObject::setResizeAllowedForAll(QTextEdit* editor, bool allowed)
{
    // The objects are children of the editor itself, so a search of its direct children finds them
    // without descending into other widgets.
    for (KVImageTextObject* image : editor->findChildren<KVImageTextObject*>(QString(), Qt::FindDirectChildrenOnly))
        image->setResizeAllowed(allowed);
}

bool KVImageTextObject::isResizeAllowed() const
{
    return m_resizeAllowed;
}

QImage KVImageTextObject::image() const
{
    // A variant that holds no image yields a null QImage, as does a missing medium.
    return media() ? media()->media().value<QImage>() : QImage();
}

QPixmap KVImageTextObject::resizedPixmap(QSize size) const
{
    if (!media() || size.isEmpty())
        return QPixmap();
    // A failed load is logged and gives an empty pixmap, so the object stays in the text without a
    // picture.
    QImage picture = media()->imageFittedInto(size);
    if (picture.isNull())
        KVLogger::instance()->logError(QStringLiteral("KVImageTextObject::resizedPixmap: Loading image failed: ")
                                       + media()->getMediaName() + QStringLiteral(" | ")
                                       + media()->getOriginalMediaName());
    return QPixmap::fromImage(std::move(picture));
}

// Returns the largest size of the picture's proportions that fits: 200 x 100 into 150 x 150 gives
// 150 x 75.
QSize KVImageTextObject::resizeSize(QSize size)
{
    if (!media())
        return QSize();
    const QSize picture = media()->getMediaSize();
    // An unknown picture size gives a height of 0, which mouseMoveEvent tests before it divides.
    if (picture.isEmpty())
        return QSize(0, 0);
    return picture.scaled(size, Qt::KeepAspectRatio);
}

void KVImageTextObject::adjustImageLabelPosition()
{
    QWidget* frame = viewport();
    if (!frame)
        return;
    // For a frame 217 wide and a label 200 wide this gives 17 / 2 + 1 = 9. It depends on both
    // sizes, so it must run after they change.
    m_pImageLabel->move((frame->width() - m_pImageLabel->width()) / 2 + 1,
                        (frame->height() - m_pImageLabel->height()) / 2 + 1);
}

void KVImageTextObject::adjustLabelDotGeometries()
{
    // Vocabulary panes have no handles, and the indexed access below needs all four.
    if (m_handles.isEmpty() || !viewport())
        return;
    const QRectF frame = QRectF(viewport()->rect());
    const double width = frame.width();
    const double height = frame.height();
    // Fractions are cut off when the handles are placed: in a frame 217 wide the right ones start
    // at 205 (from 205.4) and cover 11 pixels, up to 215.
    const QPointF corners[] = {{0 + 2.4, 0 + 2.6}, {width - 11.6, 0 + 2.6}, {width - 11.6, height - 11.8},
                               {0 + 2.4, height - 11.8}};
    for (int corner = TopLeft; corner <= BottomLeft; ++corner) {
        m_handles.at(corner)->setGeometry(truncated(corners[corner].x()), truncated(corners[corner].y()), HandleSize,
                                          HandleSize);
    }
    showDots();
}

void KVImageTextObject::showDots()
{
    for (QLabel* handle : m_handles)
        handle->show();
}

void KVImageTextObject::hideDots()
{
    for (QLabel* handle : m_handles)
        handle->hide();
}

void KVImageTextObject::adjustLabelDeleteGeometries()
{
    if (!m_pDeleteLabel || !viewport())
        return;
    const double width = viewport()->width();
    m_pDeleteLabel->setGeometry(truncated(width - 21.6), truncated(0 + 2.6), DeleteSize, DeleteSize);
    // Hovering asks for the button, but the flag from the constructor decides whether it may show.
    m_pDeleteLabel->setVisible(m_deleteButtonShown);
}

void KVImageTextObject::hideDeleteButton()
{
    if (m_pDeleteLabel)
        m_pDeleteLabel->hide();
}

QLabel* KVImageTextObject::imageLabel() const
{
    return m_pImageLabel;
}

QList<QLabel*> KVImageTextObject::handleLabels() const
{
    return m_handles;
}

QLabel* KVImageTextObject::deleteLabel() const
{
    return m_pDeleteLabel;
}

double KVImageTextObject::aspectRatio() const
{
    return m_aspectRatio;
}

QRubberBand* KVImageTextObject::rubberBand() const
{
    return m_pRubberBand;
}

void KVImageTextObject::paintEvent(QPaintEvent*)
{
    // m_hovered is set only outside vocabulary panes, so these never get the outline.
    if (!m_hovered || !viewport())
        return;
    QPainter painter(viewport());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::HighQualityAntialiasing);
    painter.setPen(QPen(QColor(112, 128, 144), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    const QRect inner = viewport()->rect().adjusted(3, 3, -3, -3);
    // The first corner is repeated because a polyline does not close itself.
    const QPolygonF outline({inner.topLeft(), inner.topRight(), inner.bottomRight(), inner.bottomLeft(),
                             inner.topLeft()});
    painter.drawPolyline(outline);
}

void KVImageTextObject::enterEvent(QEvent*)
{
    if (m_vocabularyPane) {
        adjustLabelDeleteGeometries();
    } else {
        m_hovered = true;
        adjustLabelDotGeometries();
    }
    // The outline appears or goes only with a repaint, which the changed flag alone does not
    // cause.
    if (viewport())
        viewport()->update();
}

void KVImageTextObject::leaveEvent(QEvent*)
{
    if (m_vocabularyPane) {
        hideDeleteButton();
    } else {
        hideDots();
        m_hovered = false;
    }
    if (viewport())
        viewport()->update();
}

// In the coordinates of the editor's viewport, the frame's parent, where the rubber band geometry
// and mouse positions are compared too.
QRect KVImageTextObject::objectRect() const
{
    return viewport() ? viewport()->geometry() : QRect();
}

QPoint KVImageTextObject::viewportPosition(QMouseEvent* event) const
{
    // The global position is used because the event's own one is relative to the widget that
    // received it.
    return parent()->viewport()->mapFromGlobal(event->globalPos());
}

QPoint KVImageTextObject::anchorOfCorner(int corner) const
{
    const QRect frame = objectRect();
    const int centreX = frame.x() + frame.width() / 2;
    const int centreY = frame.y() + frame.height() / 2;
    const int halfWidth = m_pImageLabel->width() / 2;
    const int halfHeight = m_pImageLabel->height() / 2;
    // The signs point away from the grabbed corner. For a frame of 217 x 117 at (10, 10) with a
    // 200 x 100 picture, the centre is (118, 68), and grabbing the top left gives the anchor (218,
    // 118), at the picture's bottom right.
    const int signX = corner == TopLeft || corner == BottomLeft ? 1 : -1;
    const int signY = corner == TopLeft || corner == TopRight ? 1 : -1;
    return QPoint(centreX + signX * halfWidth, centreY + signY * halfHeight);
}

void KVImageTextObject::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = viewportPosition(event);
    const QRect frame = objectRect();
    // A left press in a vocabulary pane ends here whether or not it hits the delete square, so it
    // can never begin a resize.
    if (event->button() == Qt::LeftButton && m_vocabularyPane) {
        const QRect deleteSquare(frame.x() + frame.width() - DeleteSize, frame.y(), DeleteSize, DeleteSize);
        if (deleteSquare.contains(position))
            emit signalDeleteAndUpdateVocabMedia(media());
        event->accept();
        return;
    }
    // Accepted without action: other buttons and locked pictures start nothing.
    if (event->button() != Qt::LeftButton || !m_resizeAllowed) {
        event->accept();
        return;
    }
    m_resizing = false;
    // The band starts at the frame because mouseMoveEvent accepts a new band only when it overlaps
    // the current one.
    if (m_pRubberBand)
        m_pRubberBand->setGeometry(frame);
    const QPoint corners[] = {frame.topLeft(), QPoint(frame.x() + frame.width() - HandleHitSize, frame.y()),
                              QPoint(frame.x() + frame.width() - HandleHitSize, frame.y() + frame.height() - HandleHitSize),
                              QPoint(frame.x(), frame.y() + frame.height() - HandleHitSize)};
    for (int corner = TopLeft; corner <= BottomLeft; ++corner) {
        // The squares follow the order of Corner, so the index found also selects the anchor.
        if (QRect(corners[corner], QSize(HandleHitSize, HandleHitSize)).contains(position)) {
            m_resizing = true;
            m_anchor = anchorOfCorner(corner);
            event->accept();
            return;
        }
    }
    // A press away from the corners starts no resize and is left to be handled elsewhere.
    event->ignore();
}

// The largest rectangle of the picture's proportions inside the one spanned
// by the anchor and the mouse.
QRect KVImageTextObject::bandFromAnchor(const QPoint& mouse) const
{
    const int dx = mouse.x() - m_anchor.x();
    const int dy = mouse.y() - m_anchor.y();
    const double ratio = m_aspectRatio;
    int width = 0;
    int height = 0;
    // Starts from the longer side and switches to the other if that overshoots. With ratio 2 and a
    // mouse 100 across and 30 down, 100 x 50 is too high, so the result is 60 x 30.
    if (ratio > 1) {
        width = std::abs(dx);
        height = truncated(std::fabs(dx / ratio));
        if (height > std::abs(dy)) {
            height = std::abs(dy);
            width = truncated(std::fabs(dy * ratio));
        }
    } else {
        // With ratio 0.5, 20 across and 100 down, 50 x 100 is too wide and becomes 20 x 40. A
        // ratio still at 0 also lands here; its width 0 never exceeds the distance, so the
        // division below is not reached.
        height = std::abs(dy);
        width = truncated(std::fabs(dy * ratio));
        if (width > std::abs(dx)) {
            width = std::abs(dx);
            height = truncated(std::fabs(dx / ratio));
        }
    }
    // A mouse left of or above the anchor gives negative lengths, which normalized() turns into a
    // rectangle ending at the anchor.
    return QRect(m_anchor, QSize(dx < 1 ? -width : width, dy < 1 ? -height : height)).normalized();
}

void KVImageTextObject::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton || !m_resizing || !m_pRubberBand) {
        event->ignore();
        return;
    }
    // The band shows only once the mouse moves, so a mere click on a corner leaves it hidden and
    // mouseReleaseEvent resizes nothing.
    if (m_pRubberBand->isHidden())
        m_pRubberBand->show();
    setCursors(Qt::ClosedHandCursor);
    // Worked out at the first move that needs it and kept from then on.
    if (m_aspectRatio == 0) {
        const QSize picture = resizeSize(size());
        if (picture.height() != 0)
            m_aspectRatio = std::fabs(double(picture.width()) / double(picture.height()));
    }
    const QRect band = bandFromAnchor(viewportPosition(event));
    const QRect current = m_pRubberBand->geometry();
    // Once the band hangs on the anchor, a mouse that crosses to the anchor's other side gives a
    // band without overlap; it is dropped and the last one stays, so the picture cannot flip over.
    const bool overlaps = band.right() > current.left() && band.left() < current.right()
                          && band.bottom() > current.top() && band.top() < current.bottom();
    if (overlaps)
        m_pRubberBand->setGeometry(band);
    event->accept();
}

void KVImageTextObject::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pRubberBand || !m_pRubberBand->isVisible() || m_vocabularyPane) {
        event->ignore();
        return;
    }
    m_resizing = false;
    setCursors(Qt::SizeAllCursor);
    QTextCursor cursor(parent()->document());
    // The edit block brackets the document change that setImageSize reports.
    cursor.beginEditBlock();
    // The band gives the size of the picture, not of the object; setImageSize adds the frame.
    // Fitting once more corrects the proportions the band lost to rounding.
    const QSize imageSize = resizeSize(m_pRubberBand->size());
    setImageSize(imageSize);
    m_pRubberBand->hide();
    cursor.endEditBlock();
    // Handles and label are placed from the frame's size, so these calls have to follow
    // setImageSize.
    adjustLabelDotGeometries();
    adjustImageLabelPosition();
    viewport()->layout()->update();
    event->accept();
}

void KVImageTextObject::mouseDoubleClickEvent(QMouseEvent* event)
{
    // While learning is in progress, or for another button, the click is passed over and no
    // formula editing is requested.
    if (KVLearningInProgress::on || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    emit signalEditLatexFormula(media(), this);
    event->accept();
}

void KVImageTextObject::setImageSize(const QSize& imageSize)
{
    setSize(imageSize + QSize(FrameExtent, FrameExtent));
    m_pImageLabel->setScaledContents(true);
    m_pImageLabel->setFixedSize(imageSize);
    // Scaled anew from the medium rather than from the pixmap on show, so repeated resizing does
    // not add up losses.
    m_pImageLabel->setPixmap(resizedPixmap(imageSize));
    // The object is a single character of the text; marking it dirty makes the document lay it out
    // again at its new size.
    parent()->document()->markContentsDirty(pos(), 1);
}

void KVImageTextObject::resizeImageInitially(const QSize& imageSize)
{
    QTextCursor cursor(parent()->document());
    cursor.beginEditBlock();
    setImageSize(imageSize);
    cursor.endEditBlock();
    KVDatabase* database = KVDAOService::getDatabase();
    if (media() && database) {
        // Besides resizing, this method marks the medium modified before it stores it, steps that
        // mouseReleaseEvent does not take itself. A failed store is only logged, and the new size
        // remains on show.
        media()->setModified(true);
        // The card's side holds the size too; the row follows at the next store of the medium.
        if (!database->storeMedia(*media(), true))
            KVLogger::instance()->logError(
                QStringLiteral("KVImageTextObject: the size of a picture could not be stored."));
    }
    adjustImageLabelPosition();
    viewport()->updateGeometry();
    viewport()->layout()->update();
}

void KVImageTextObject::setCursors(Qt::CursorShape shape)
{
    viewport()->setCursor(shape);
    // The label has a cursor of its own that would hide the frame's, so both must change together.
    m_pImageLabel->setCursor(shape);
}
