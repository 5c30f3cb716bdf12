#include "KVTextEdit.h"

#include <algorithm>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QRubberBand>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>

#include "KVDialog.h"
#include "KVExternalLinkPolicy.h"
#include "KVFileCard.h"
#include "KVImportReport.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLearnView.h"
#include "KVLogger.h"
#include "KVMediaContainer.h"
#include "KVMediaFileImport.h"
#include "KVMediaService.h"
#include "KVPastedContentCleaner.h"
#include "KVSyntaxHighlighter.h"
#include "KVTextObject.h"
#include "KVTextObjectInterface.h"
#include "KVTextObjectUndoItem.h"
#include "KVTranslucentMenu.h"
#include "KVVocabPlacement.h"
#include "texts/editor-input.h"

const QString KVTextEdit::KVIMAGE = QStringLiteral("kvimage_");
const QString KVTextEdit::KVFORMULA = QStringLiteral("kvformula_");
bool KVTextEdit::save_Performance = false;

// ---------------------------------------------------------------------------
// Document and card HTML
// ---------------------------------------------------------------------------

KVTextEdit::KVTextEdit(QWidget* parent)
    : KVPlaceHolderTextEdit(parent)
{
}

KVTextEdit::~KVTextEdit()
{
}

bool KVTextEdit::event(QEvent* event)
{
    return KVPlaceHolderTextEdit::event(event);
}

QSize KVTextEdit::sizeHint() const
{
    return QSize(10000, 30);
}

QSize KVTextEdit::minimumSizeHint() const
{
    return QSize(100, 30);
}

QString KVTextEdit::toHtml() const
{
    return KVPlaceHolderTextEdit::toHtml();
}

void KVTextEdit::setHtml(const QString& html)
{
    KVPlaceHolderTextEdit::setHtml(html);
}

void KVTextEdit::searchAndReplace(int, int)
{
}

void KVTextEdit::connectTextObject(KVTextObject*)
{
}

void KVTextEdit::insertKVTextObject(KVTextObject*)
{
}

void KVTextEdit::saveMediaAndCreateNewTextobject(KVMedia*, QSize)
{
}

void KVTextEdit::resizeImageObject(KVTextObject*) const
{
}

void KVTextEdit::insertCloze()
{
}

void KVTextEdit::clear()
{
    KVPlaceHolderTextEdit::clear();
}

void KVTextEdit::lockContent(bool locked)
{
    m_locked = locked;
}

bool KVTextEdit::isContentLocked() const
{
    return m_locked;
}

void KVTextEdit::contentsChange(int, int, int)
{
}

void KVTextEdit::documentSizeChanged(const QSizeF&)
{
}

void KVTextEdit::tempSaveClozeInputs()
{
}

void KVTextEdit::tempLoadClozeInputs()
{
}

void KVTextEdit::setFilecard(KVFileCard* card)
{
    m_pFilecard = card;
}

KVFileCard* KVTextEdit::getFilecard() const
{
    return m_pFilecard;
}

void KVTextEdit::setTextEditType(KVConnection::KVTextEditType type)
{
    m_textEditType = type;
}

KVConnection::KVTextEditType KVTextEdit::getTextEditType() const
{
    return m_textEditType;
}

void KVTextEdit::setIsToDelete(bool toDelete)
{
    m_toDelete = toDelete;
}

bool KVTextEdit::isToDelete() const
{
    return m_toDelete;
}

const QList<KVTextObject*>& KVTextEdit::liveTextObjects() const
{
    return m_liveObjects;
}

const QList<KVTextObject*>& KVTextEdit::ownedTextObjects() const
{
    return m_ownedObjects;
}

void KVTextEdit::slotAdd()
{
    emit signalMCAdd();
}

void KVTextEdit::slotRemove()
{
    setIsToDelete(true);
    emit signalMCRemove();
}

// ---------------------------------------------------------------------------
// Media loading and storing
// ---------------------------------------------------------------------------

KVMedia* KVTextEdit::loadMedia(const QString&, QImageReader::ImageReaderError&, KVConnection::KVMediaType) const
{
    return nullptr;
}

KVMedia* KVTextEdit::storeMediaImage(KVMedia::KVImageType, const QByteArray&, const QString&, QString) const
{
    return nullptr;
}

KVMedia* KVTextEdit::storeMediaImage(KVMedia::KVImageType, const QImage&, const QString&, QString) const
{
    return nullptr;
}

KVMedia* KVTextEdit::storeMediaAudioVideo(QString, KVConnection::KVMediaType) const
{
    return nullptr;
}

KVMedia* KVTextEdit::createMediaFromQByteArray(const QByteArray&, QImageReader::ImageReaderError&,
                                               KVConnection::KVMediaType, QString) const
{
    return nullptr;
}

void KVTextEdit::insertImage(QImage&, const QString&, KVMedia::KVImageType)
{
}

void KVTextEdit::createMediaFor(QString, QString&)
{
}

bool KVTextEdit::suffixImpliesImageFile(const QString&, QByteArray*)
{
    return false;
}

void KVTextEdit::setHtmlForVocabMedia(KVMedia*)
{
}

void KVTextEdit::slotInsertLatexFormula(KVMedia*, KVImageTextObject*)
{
}

void KVTextEdit::updateImageAndLatexFormula(KVMedia*)
{
}

void KVTextEdit::setContainerWidget(KVMediaContainer* container)
{
    m_pMediaContainer = container;
}

KVMediaContainer* KVTextEdit::getContainerWidget() const
{
    return m_pMediaContainer;
}

void KVTextEdit::refocusCurrentLineEditLater()
{
}

bool KVTextEdit::isPlayerHovered() const
{
    return m_playerHovered;
}

void KVTextEdit::slotPlayerEntered()
{
    m_playerHovered = true;
}

void KVTextEdit::slotPlayerLeft()
{
    m_playerHovered = false;
}

// ===========================================================================
// Editor input: paste, drop and file import
// ===========================================================================

namespace {
// One audio or video image tag at a time: a pattern that may run across tags
// would take the pictures and text before it along.
const QString AudioVideoTagPattern = QStringLiteral(R"(<img[^>]*src="(kvaudio_|kvvideo_)[^"]*"[^>]*>)");
}

void KVTextEdit::insertFromMimeData(const QMimeData* source)
{
    const QString html = source->html();
    if (source->hasImage() && !html.contains(KVIMAGE)) {
        if (!isVocabularyCard())
            insertPastedBitmap(source);
        return;
    }
    if (source->hasUrls()) {
        if (!isVocabularyCard() && insertDroppedUrls(source->urls()))
            emit textMustBeSaved();
        return;
    }
    if (!source->hasImage() && (html.contains(KVIMAGE) || html.contains(KVFORMULA))) {
        if (!isVocabularyCard()) {
            copyFilecardImageWhenDropped(source);
            emit textMustBeSaved();
        }
        return;
    }
    if (source->hasImage() && isVocabularyCard())
        return;
    insertOrdinaryContent(source);
}

void KVTextEdit::insertPastedBitmap(const QMimeData* source)
{
    QImage image = qvariant_cast<QImage>(source->imageData());
    const QString name = source->hasUrls() ? source->urls().first().fileName(QUrl::FullyDecoded) : QString();
    if (!image.isNull())
        insertImage(image, name, KVMedia::JPG);
    emit textMustBeSaved();
}

bool KVTextEdit::insertDroppedUrls(const QList<QUrl>& urls)
{
    KVLogger* logger = KVLogger::instance();
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        logger->logInformation(QStringLiteral("Trying to insert from MimeData: ") + path);
        if (suffixImpliesImageFile(path, nullptr)) {
            importImageFromFileSystem(path);
            continue;
        }
        logger->logNotice(QStringLiteral("Importing audio ") + path);
        if (!url.scheme().contains(QLatin1String("file")))
            continue;
        if (KVMediaFileImport(this, *m_pMediaService).run(path) == KVMediaFileImport::Refused)
            return false;
    }
    return true;
}

void KVTextEdit::insertOrdinaryContent(const QMimeData* source)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.position();
    cursor.beginEditBlock();
    if (source->hasImage())
        KVPlaceHolderTextEdit::insertFromMimeData(source);
    else if (source->hasText() && source->html().isEmpty())
        insertPlainText(source->text());
    else
        insertHtml(source->html());
    turnPastedRangeIntoCardContent(start, textCursor().position());
    cursor.endEditBlock();
    emit textMustBeSaved();
}

void KVTextEdit::turnPastedRangeIntoCardContent(int start, int end)
{
    const int lengthBefore = document()->characterCount();
    searchAndReplace(start, end);
    KVPastedContentCleaner::clean(document(), start, end + document()->characterCount() - lengthBefore);
}

bool KVTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    if (m_locked)
        return false;
    if (source->hasImage() || source->hasUrls())
        return true;
    return KVPlaceHolderTextEdit::canInsertFromMimeData(source);
}

void KVTextEdit::copyFilecardImageWhenDropped(const QMimeData* source)
{
    QString html = source->html();
    createMediaFor(KVIMAGE, html);
    createMediaFor(KVFORMULA, html);
    // A later paste of the same clipboard content starts from the copies.
    const_cast<QMimeData*>(source)->setHtml(html);
    QTextCursor cursor = textCursor();
    int start = cursor.position();
    cursor.beginEditBlock();
    KVPlaceHolderTextEdit::insertFromMimeData(source);
    const int end = textCursor().position();
    if (source->hasText())
        start = end - source->text().length();
    turnPastedRangeIntoCardContent(start, end);
    cursor.endEditBlock();
}

bool KVTextEdit::importImageFromFileSystem(const QString& path)
{
    KVLogger::instance()->logNotice(QStringLiteral("Importing image ") + path);
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    KVMedia* media = loadMedia(path, error, KVConnection::KVMediaTypeImage);
    if (!media) {
        KVImportReport::reportImageError(error, path);
        return false;
    }
    saveMediaAndCreateNewTextobject(media, QSize());
    return true;
}

bool KVTextEdit::importImageFromLatexFormulaGraphics(const QByteArray& graphics, QString latex)
{
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    KVMedia* media = createMediaFromQByteArray(graphics, error, KVConnection::KVMediaTypeImage, latex);
    if (!media) {
        KVImportReport::reportImageError(QImageReader::UnknownError, QString());
        return false;
    }
    saveMediaAndCreateNewTextobject(media, QSize());
    return true;
}

void KVTextEdit::insertAudio(QString path)
{
    KVMediaFileImport(this, *m_pMediaService).run(path);
}

QMimeData* KVTextEdit::createMimeDataFromSelection() const
{
    return createMimeDataFromSelectionWithoutMedia(nullptr);
}

QMimeData* KVTextEdit::createMimeDataFromSelectionWithoutMedia(QStringList* tags) const
{
    std::unique_ptr<QMimeData> standard(KVPlaceHolderTextEdit::createMimeDataFromSelection());
    const QRegExp pattern(AudioVideoTagPattern);
    QString html = standard->html();
    if (tags)
        tags->append(getRegExpMatches(html, pattern));
    html.remove(pattern);
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(standard->text());
    return data;
}

QStringList KVTextEdit::getRegExpMatches(const QString& text, const QRegExp& pattern)
{
    QStringList matches;
    QRegExp matcher(pattern);
    int offset = 0;
    while ((offset = matcher.indexIn(text, offset)) >= 0 && matcher.matchedLength() > 0) {
        matches.append(matcher.cap(0));
        offset += matcher.matchedLength();
    }
    return matches;
}

void KVTextEdit::cut()
{
    cutSelectionWithoutMedia();
}

void KVTextEdit::cutSelectionWithoutMedia()
{
    QStringList tags;
    QApplication::clipboard()->setMimeData(createMimeDataFromSelectionWithoutMedia(&tags), QClipboard::Clipboard);
    removeSelectionAndInsertTagList(tags);
}

void KVTextEdit::removeSelectionAndInsertTagList(const QStringList& tags)
{
    removeSelectionAndInsertTagList(tags, textCursor());
}

void KVTextEdit::removeSelectionAndInsertTagList(const QStringList& tags, const QTextCursor& cursor)
{
    const QString joined = tags.join(QString());
    QTextCursor edit(cursor);
    edit.removeSelectedText();
    const int position = edit.position();
    // Deletion and the objects put back undo as one step.
    edit.joinPreviousEditBlock();
    edit.insertHtml(QStringLiteral("<html><body>") + joined + QStringLiteral("</body></html>"));
    searchAndReplace(position, position + tags.size());
    edit.endEditBlock();
    for (KVTextObject* object : qAsConst(m_ownedObjects)) {
        if (object->media() && !tags.isEmpty() && joined.contains(object->media()->getMediaName()))
            object->media()->setModified(true);
    }
    emit textMustBeSaved();
}

int KVTextEdit::documentPositionAt(const QPoint& viewportPoint) const
{
    return document()->documentLayout()->hitTest(documentPoint(viewportPoint), Qt::FuzzyHit);
}

QPointF KVTextEdit::documentPoint(const QPoint& viewportPoint) const
{
    return QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

bool KVTextEdit::isOwnDrag(const QDropEvent* event) const
{
    return event->source() == this || event->source() == viewport();
}

void KVTextEdit::dragMoveEvent(QDragMoveEvent* event)
{
    const QTextCursor cursor = textCursor();
    const int position = documentPositionAt(event->pos());
    if (cursor.hasSelection() && isOwnDrag(event) && position > cursor.selectionStart()
        && position < cursor.selectionEnd())
        return;
    KVPlaceHolderTextEdit::dragMoveEvent(event);
}

void KVTextEdit::dropEvent(QDropEvent* event)
{
    const QTextCursor cursor = textCursor();
    const int position = documentPositionAt(event->pos());
    if (isOwnDrag(event) && cursor.hasSelection() && position >= cursor.selectionStart()
        && position <= cursor.selectionEnd()) {
        event->ignore();
        m_dropped = true;
        return;
    }
    KVPlaceHolderTextEdit::dropEvent(event);
}

// ===========================================================================
// Editor input: mouse, keyboard and context menu
// ===========================================================================

void KVTextEdit::mousePressEvent(QMouseEvent* event)
{
    // A drag that ended on its own selection leaves its state pending until here.
    m_mouseState = MouseIdle;
    m_pDraggedObject = nullptr;
    const QString anchor = anchorAt(event->pos());
    if (event->button() == Qt::LeftButton && !anchor.isEmpty()
        && (isReadOnly() || event->modifiers().testFlag(Qt::ControlModifier))) {
        m_mouseState = MouseAnchorPressed;
        m_pressedAnchor = anchor;
        event->accept();
        return;
    }
    if (m_locked) {
        if (m_playerHovered)
            KVPlaceHolderTextEdit::mousePressEvent(event);
        else
            event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && pressPreparesDrag(event))
        return;
    KVPlaceHolderTextEdit::mousePressEvent(event);
}

bool KVTextEdit::pressPreparesDrag(QMouseEvent* event)
{
    emit signalTexteditClicked();
    m_pressPoint = documentPoint(event->pos());
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        const int position = layout->hitTest(m_pressPoint, Qt::FuzzyHit);
        if (position >= cursor.selectionStart() && position <= cursor.selectionEnd()
            && layout->hitTest(m_pressPoint, Qt::ExactHit) >= 0)
            m_mouseState = MouseDragPending;
        return false;
    }
    KVTextObject* object = objectUnderMouse();
    if (!object)
        return false;
    m_pDraggedObject = object;
    m_mouseState = MouseDragPending;
    setTextCursor(cursorForPosition(event->pos()));
    event->accept();
    return true;
}

KVTextObject* KVTextEdit::objectUnderMouse() const
{
    for (KVTextObject* object : m_liveObjects) {
        QWidget* widget = object->viewport();
        if (isPlayerObject(object) || !widget || !widget->isVisible())
            continue;
        if (widget->rect().contains(widget->mapFromGlobal(QCursor::pos())))
            return object;
    }
    return nullptr;
}

void KVTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    const QString anchor = anchorAt(event->pos());
    const bool overLink = !anchor.isEmpty() && event->modifiers().testFlag(Qt::ControlModifier);
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_mouseState == MouseAnchorPressed) {
        if (anchor != m_pressedAnchor)
            m_pressedAnchor.clear();
        event->accept();
        return;
    }
    if (m_locked) {
        event->accept();
        return;
    }
    if (event->buttons() == Qt::LeftButton) {
        const QPointF point = documentPoint(event->pos());
        if (textCursor().hasSelection())
            emit signalScrollpointChanged(int(point.y()));
        if (m_mouseState == MouseDragPending
            && (point - m_pressPoint).manhattanLength() > QApplication::startDragDistance()
            && !KVLearnView::isLearning) {
            runDrag();
            event->accept();
            return;
        }
    }
    if (m_mouseState == MouseIdle)
        KVPlaceHolderTextEdit::mouseMoveEvent(event);
    else
        event->accept();
}

void KVTextEdit::runDrag()
{
    const QTextCursor saved = textCursor();
    auto* drag = new QDrag(this);
    if (!saved.hasSelection() && m_pDraggedObject)
        setTextCursor(objectCursor(m_pDraggedObject));
    QStringList tags;
    QMimeData* data = createMimeDataFromSelectionWithoutMedia(&tags);
    if (!saved.hasSelection() && m_pDraggedObject && isImageObject(m_pDraggedObject) && m_pDraggedObject->media())
        data->setImageData(m_pDraggedObject->media()->media());
    drag->setMimeData(data);
    setTextCursor(saved);
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction);
    if (m_dropped) {
        m_dropped = false;
        return;
    }
    if (action == Qt::MoveAction)
        removeDraggedContent(tags, saved);
    m_pDraggedObject = nullptr;
    m_pressPoint = QPointF(0, 0);
    m_mouseState = MouseIdle;
}

QTextCursor KVTextEdit::objectCursor(const KVTextObject* object) const
{
    QTextCursor cursor(document());
    cursor.setPosition(object->pos());
    cursor.setPosition(object->pos() + 1, QTextCursor::KeepAnchor);
    return cursor;
}

void KVTextEdit::removeDraggedContent(const QStringList& tags, const QTextCursor& saved)
{
    if (!m_pDraggedObject) {
        removeSelectionAndInsertTagList(tags, saved);
        return;
    }
    if (m_pDraggedObject->media())
        m_pDraggedObject->media()->setModified(true);
    // Joined to the drop into this editor, so that one undo puts the object back.
    QTextCursor cursor = objectCursor(m_pDraggedObject);
    cursor.joinPreviousEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void KVTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_mouseState == MouseDragPending) {
        if (m_locked) {
            event->accept();
            return;
        }
        m_mouseState = MouseIdle;
        m_pDraggedObject = nullptr;
        m_pressPoint = QPointF(-1, -1);
    } else if (m_mouseState == MouseAnchorPressed) {
        if (!m_pressedAnchor.isEmpty() && anchorAt(event->pos()) == m_pressedAnchor)
            KVExternalLinkPolicy::open(QUrl(m_pressedAnchor), KVExternalLinkPolicy::CardLinks);
        m_mouseState = MouseIdle;
        m_pressedAnchor.clear();
        event->accept();
        return;
    }
    if (selectCurrentImageOnSingleClick()) {
        event->accept();
        return;
    }
    KVPlaceHolderTextEdit::mouseReleaseEvent(event);
}

void KVTextEdit::keyPressEvent(QKeyEvent* event)
{
    m_formatTimer.start();
    if (m_locked) {
        static const QList<int> navigationKeys = {Qt::Key_Down,     Qt::Key_Up,      Qt::Key_Left,
                                                  Qt::Key_Right,    Qt::Key_PageDown, Qt::Key_PageUp};
        if (navigationKeys.contains(event->key()))
            KVPlaceHolderTextEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    const bool consumed = textCursor().hasSelection() ? keyActsOnSelection(event) : keyActsAtCursor(event);
    if (consumed || applyVerticalAlignmentKey(event)) {
        event->accept();
        return;
    }
    KVPlaceHolderTextEdit::keyPressEvent(event);
}

bool KVTextEdit::keyActsOnSelection(QKeyEvent* event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_X) {
        cutSelectionWithoutMedia();
        return true;
    }
    return false;
}

bool KVTextEdit::keyActsAtCursor(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_V:
    case Qt::Key_X:
        emit signalDisableTypeChange();
        return false;
    case Qt::Key_Backspace:
        extendCursor(alt ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter);
        return false;
    case Qt::Key_Delete:
        extendCursor(alt ? QTextCursor::NextWord : QTextCursor::NextCharacter);
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (endEmptyListItem())
            return true;
        emit signalDisableTypeChange();
        return false;
    case Qt::Key_Shift:
    case Qt::Key_Alt:
        return false;
    default:
        if (modifiers == Qt::NoModifier || alt || modifiers.testFlag(Qt::ShiftModifier))
            emit signalDisableTypeChange();
        return false;
    }
}

void KVTextEdit::extendCursor(QTextCursor::MoveOperation operation)
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(operation, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool KVTextEdit::endEmptyListItem()
{
    QTextCursor cursor = textCursor();
    QTextList* list = cursor.currentList();
    if (!list || cursor.block().length() > 1)
        return false;
    cursor.beginEditBlock();
    list->remove(cursor.block());
    adjustIndention(-1);
    cursor.endEditBlock();
    return true;
}

bool KVTextEdit::applyVerticalAlignmentKey(QKeyEvent* event)
{
    bool consumed = false;
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_W) {
        m_superscriptMode = !m_superscriptMode;
        m_subscriptMode = false;
        consumed = true;
    } else if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_S) {
        m_subscriptMode = !m_subscriptMode;
        m_superscriptMode = false;
        consumed = true;
    }
    if (isCorrectKeyForHighLow(event)) {
        QTextCharFormat format;
        format.setVerticalAlignment(m_superscriptMode ? QTextCharFormat::AlignSuperScript
                                    : m_subscriptMode ? QTextCharFormat::AlignSubScript
                                                      : QTextCharFormat::AlignNormal);
        refocusCurrentLineEditLater();
        mergeCurrentCharFormat(format);
    }
    return consumed;
}

void KVTextEdit::focusOutEvent(QFocusEvent* event)
{
    if (document()->isModified())
        emit textMustBeSaved();
    KVPlaceHolderTextEdit::focusOutEvent(event);
}

void KVTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_locked)
        return;
    selectCurrentImageOnSingleClick();
    auto* menu = new QMenu(this);
    fillContextMenu(menu);
    KVTranslucentMenu::getInstance()->apply(*menu);
    menu->exec(event->globalPos());
    delete menu;
}

void KVTextEdit::fillContextMenu(QMenu* menu)
{
    const bool editable = !isReadOnly();
    KVFileCard* card = m_pMediaContainer ? m_pMediaContainer->getCurrentFileCard() : nullptr;
    const bool optionEditor = editable && card && card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice
                              && (objectName() == QLatin1String("textBrowserAnswer")
                                  || objectName() == QLatin1String("textBrowserComment"));
    if (optionEditor) {
        menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuAddOption), this, &KVTextEdit::slotAdd);
        if (card->getOptions().size() > 1)
            menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuRemoveOption), this, &KVTextEdit::slotRemove);
        menu->addSeparator();
    }
    if (editable) {
        menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuRedo), this, &KVTextEdit::redo)
            ->setEnabled(document()->isRedoAvailable());
        menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuUndo), this, &KVTextEdit::undo)
            ->setEnabled(document()->isUndoAvailable());
        menu->addSeparator();
    }
    menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuCopy), this, &KVTextEdit::copy);
    if (editable) {
        menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuPaste), this, [this]() {
            paste();
            emit signalDisableTypeChange();
        });
        menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuCut), this, &KVTextEdit::cut);
    }
    menu->addSeparator();
    menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuSelectAll), this, &KVTextEdit::selectAll);
}

bool KVTextEdit::selectCurrentImageOnSingleClick()
{
    KVTextObject* object = objectUnderMouse();
    if (!object)
        return false;
    setTextCursor(objectCursor(object));
    return true;
}

bool KVTextEdit::isCorrectKeyForHighLow(QKeyEvent* event)
{
    const bool highLowKey = event->key() == Qt::Key_W || event->key() == Qt::Key_S;
    return highLowKey && (event->modifiers() == Qt::ControlModifier || event->modifiers() == Qt::AltModifier);
}

void KVTextEdit::slotSelectionChanged()
{
    static const QRegExp audioVideoTag(
        QStringLiteral(R"re(<img ?[^>]* ?src="((kvaudio_|kvvideo_)(\{?[-a-zA-Z0-9.]\}?)+)" ?[^>]* ?>)re"));
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() && !m_backspaceBehindObject
        && audioVideoTag.indexIn(cursor.selection().toHtml()) >= 0) {
        cursor.clearSelection();
        m_backspaceBehindObject = true;
        setTextCursor(cursor);
    }
    cleareLinkFormatBetweenFragments();
}

void KVTextEdit::slotCursorPositionChanged()
{
    cleareLinkFormatBetweenFragments();
}

void KVTextEdit::slotTimedOut()
{
    m_formatTimer.stop();
    slotFormatVocabCard();
}

void KVTextEdit::resetVerticalAlignment()
{
    m_superscriptMode = false;
    m_subscriptMode = false;
}

QRubberBand* KVTextEdit::getRubberBand() const
{
    return m_pRubberBand;
}

// ===========================================================================
// Editor input: character formatting, lists and links
// ===========================================================================

void KVTextEdit::installLinkHighlighter()
{
    new KVSyntaxHighlighter(document());
}

void KVTextEdit::mergeFormat(const QTextCharFormat& format, QTextCursor::SelectionType unit)
{
    refocusCurrentLineEditLater();
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        cursor.select(unit);
    cursor.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
    emit formatMerged();
    emit signalDisableTypeChange();
}

void KVTextEdit::setBold(bool bold, QTextCursor::SelectionType unit)
{
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    mergeFormat(format, unit);
}

void KVTextEdit::setItalic(bool italic)
{
    QTextCharFormat format;
    format.setFontItalic(italic);
    mergeFormat(format, QTextCursor::WordUnderCursor);
}

void KVTextEdit::setUnderline(bool underline)
{
    QTextCharFormat format;
    format.setUnderlineStyle(underline ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    mergeFormat(format, QTextCursor::WordUnderCursor);
}

void KVTextEdit::changeColor(QColor color)
{
    if (!color.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(color));
    mergeFormat(format, QTextCursor::WordUnderCursor);
}

void KVTextEdit::changeFontFamily(const QString& family)
{
    QTextCharFormat format;
    format.setFontFamily(family);
    mergeFormat(format, QTextCursor::WordUnderCursor);
}

void KVTextEdit::changeFontSize(const QString& size)
{
    const double points = size.toDouble();
    if (!(points > 0))
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    mergeFormat(format, QTextCursor::WordUnderCursor);
}

void KVTextEdit::insertList(QTextListFormat::Style style)
{
    refocusCurrentLineEditLater();
    QTextCursor cursor = textCursor();
    QTextList* current = cursor.currentList();
    if (current && current->format().style() == style) {
        cursor.beginEditBlock();
        for (QTextBlock block = document()->findBlock(cursor.selectionStart());
             block.isValid() && block.position() <= cursor.selectionEnd(); block = block.next()) {
            if (QTextList* list = block.textList())
                list->remove(block);
        }
        adjustIndention(-1);
        cursor.endEditBlock();
    } else {
        cursor.createList(style);
    }
    emit signalDisableTypeChange();
}

void KVTextEdit::adjustIndention(int step)
{
    refocusCurrentLineEditLater();
    QTextCursor cursor = textCursor();
    QTextBlockFormat format;
    format.setIndent(qMax(0, cursor.blockFormat().indent() + step));
    cursor.mergeBlockFormat(format);
    emit signalDisableTypeChange();
}

void KVTextEdit::indentLeft()
{
    adjustIndention(-1);
}

void KVTextEdit::indentRight()
{
    adjustIndention(1);
}

void KVTextEdit::insertLink()
{
    bool accepted = false;
    QString target = KVInputDialog::getText(this, KVLanguageText::ui(KVTextId::EditorLinkDialogTitle),
                                            KVLanguageText::ui(KVTextId::EditorLinkDialogPrompt),
                                            currentCharFormat().anchorHref(), &accepted, Qt::NoContextMenu);
    static const QStringList knownBeginnings = {QStringLiteral("http://"), QStringLiteral("https://"),
                                                QStringLiteral("ftp://"),  QStringLiteral("ftps://"),
                                                QStringLiteral("mailto"),  QStringLiteral("news")};
    if (std::none_of(knownBeginnings.cbegin(), knownBeginnings.cend(),
                     [&target](const QString& beginning) { return target.startsWith(beginning); }))
        target.prepend(QStringLiteral("http://"));
    static const QRegExp urlPattern(QStringLiteral(R"(((mailto\:|(news|(ht|f)tp(s?))\://){1}\S+))"));
    if (!accepted || target.isEmpty() || urlPattern.indexIn(target) < 0
        || !KVExternalLinkPolicy::isAllowed(QUrl(target), KVExternalLinkPolicy::CardLinks))
        return;
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(target);
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    format.setForeground(QBrush(Qt::blue));
    if (textCursor().hasSelection())
        mergeFormat(format, QTextCursor::WordUnderCursor);
    else
        textCursor().insertText(target, format);
    emit signalDisableTypeChange();
}

void KVTextEdit::clearLinkFormat()
{
    QTextCursor cursor = textCursor();
    cursor.setCharFormat(KVPastedContentCleaner::withoutLink(cursor.charFormat()));
    setTextCursor(cursor);
}

void KVTextEdit::cleareLinkFormatBetweenFragments()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !cursor.charFormat().isAnchor())
        return;
    // Two fragments touch the cursor only on the border between a link and what follows it.
    if (cursorAffectedTextFragments(cursor).size() == 2)
        clearLinkFormat();
}

QList<QTextFragment> KVTextEdit::cursorAffectedTextFragments(const QTextCursor& cursor) const
{
    QList<QTextFragment> fragments;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() >= start && fragment.position() <= end)
                fragments.append(fragment);
        }
    }
    return fragments;
}

// ===========================================================================
// Editor input: vocabulary layout
// ===========================================================================

namespace {
const double VocabularyPointSize = 22.5;

QTextCharFormat vocabularySideFormat(QFont::Weight weight, Qt::GlobalColor background)
{
    QTextCharFormat format;
    format.setFontWeight(weight);
    format.setBackground(QBrush(background, Qt::SolidPattern));
    format.setFontPointSize(VocabularyPointSize);
    return format;
}

void selectWholeDocument(QTextCursor& cursor)
{
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
}

void centreBlocks(QTextCursor& cursor)
{
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignCenter);
    cursor.mergeBlockFormat(format);
}
}

void KVTextEdit::setVocab()
{
    QTextCursor cursor = textCursor();
    setVocab(cursor, QTextCursor::WordUnderCursor);
}

void KVTextEdit::setVocab(QTextCursor& cursor, QTextCursor::SelectionType type)
{
    if (!cursor.hasSelection())
        cursor.select(type);
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    const int rangeEnd = end;
    removeAllVocabTags(cursor);
    forever {
        cursor.setPosition(start);
        cursor.select(QTextCursor::LineUnderCursor);
        const int lineEnd = cursor.selectionEnd();
        end = qMin(end, lineEnd);
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        if (!cursor.selection().toPlainText().trimmed().isEmpty()) {
            cursor.mergeCharFormat(vocabularySideFormat(QFont::Bold, Qt::lightGray));
            return;
        }
        start = lineEnd + 1;
        if (start >= rangeEnd)
            return;
        end = rangeEnd;
    }
}

void KVTextEdit::removeAllVocabTags(QTextCursor& cursor)
{
    selectWholeDocument(cursor);
    cursor.mergeCharFormat(vocabularySideFormat(QFont::Normal, Qt::white));
    centreBlocks(cursor);
    alignVerticalForVocab();
}

void KVTextEdit::formatVocabCard()
{
    QTextCursor cursor = textCursor();
    int runStart = -1;
    int runEnd = -1;
    const int lastCharacter = document()->characterCount() - 1;
    for (int i = 0; i < lastCharacter; ++i) {
        cursor.setPosition(i);
        cursor.setPosition(i + 1, QTextCursor::KeepAnchor);
        if (cursor.selectedText().trimmed().isEmpty())
            continue;
        const bool bold = cursor.charFormat().fontWeight() == QFont::Bold;
        if (runStart < 0 && bold)
            runStart = i;
        else if (runStart >= 0 && !bold)
            break;
        if (bold)
            runEnd = i + 1;
    }
    if (runStart >= 0) {
        cursor.setPosition(runStart);
        cursor.setPosition(runEnd, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(0);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    setVocab(cursor, QTextCursor::WordUnderCursor);
}

void KVTextEdit::slotFormatVocabCard()
{
    if (!isVocabularyCard())
        return;
    if (m_learnViewMode != 1) {
        formatVocabCard();
        return;
    }
    if (m_textEditType != KVConnection::KVTextEditTypeAnswer)
        return;
    // The learner's answer is never marked: the whole side stays plain and centred.
    QTextCursor cursor(document());
    selectWholeDocument(cursor);
    QTextCharFormat format;
    format.setFontWeight(QFont::Normal);
    format.setFontPointSize(VocabularyPointSize);
    cursor.mergeCharFormat(format);
    centreBlocks(cursor);
    alignVerticalForVocab();
}

void KVTextEdit::alignVerticalForVocab()
{
    if (save_Performance || !isVocabularyCard())
        return;
    const int documentHeight = int(document()->size().height());
    if (documentHeight == 0)
        return;
    const bool answer = m_textEditType == KVConnection::KVTextEditTypeAnswer;
    const bool question = m_textEditType == KVConnection::KVTextEditTypeQuestion;
    const bool fixed = (m_learnViewMode == 1 && answer) || (m_learnViewMode == 0 && (answer || question));
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setTopMargin(fixed ? KVVocabPlacement::FixedTopMargin
                              : KVVocabPlacement::centredTopMargin(documentHeight, int(format.topMargin()), height()));
    format.setBorder(1);
    format.setBorderBrush(QBrush(QColor(0xFFFFFF), Qt::SolidPattern));
    // Placing the text is layout, not an edit the card must save.
    const bool modified = document()->isModified();
    root->setFrameFormat(format);
    document()->setModified(modified);
}

void KVTextEdit::initTextEditForVocab()
{
    QFont widgetFont = font();
    widgetFont.setFamily(QStringLiteral("Helvetica Neue,Helvetica,Arial,sans-serif"));
    widgetFont.setPixelSize(28);
    setFont(widgetFont);
    setAlignment(Qt::AlignCenter);
    formatVocabCard();
    setHtml(QStringLiteral(" "));
    QTextCursor cursor = textCursor();
    selectAll();
    centreBlocks(cursor);
    setTextCursor(cursor);
}

void KVTextEdit::savePerformance(bool on)
{
    save_Performance = on;
}

bool KVTextEdit::isPerformanceSaving()
{
    return save_Performance;
}

bool KVTextEdit::hasValidSelection(QTextCursor& cursor, QTextCursor::SelectionType type)
{
    if (!cursor.hasSelection())
        cursor.select(type);
    return cursor.selectionStart() != cursor.selectionEnd();
}

bool KVTextEdit::hasMultipleLinesInSelection(QTextCursor cursor)
{
    return cursor.selection().toPlainText().count(QRegExp(QStringLiteral("(\r\n?|\n)"))) > 0;
}

bool KVTextEdit::isFirstLineInSelectionEmpty(QTextCursor& cursor)
{
    QTextCursor line(document());
    line.setPosition(cursor.selectionStart());
    line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    return cursor.selectionStart() == line.selectionEnd();
}

void KVTextEdit::selectFirstLineInSelection(QTextCursor& cursor)
{
    if (isFirstLineInSelectionEmpty(cursor) && cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor))
        selectFirstLineInSelection(cursor);
    cursor.clearSelection();
    setTextCursor(cursor);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool KVTextEdit::hasVocabTag()
{
    return toHtml().contains(QStringLiteral("span style=\" font-weight:600;\""));
}

// ===========================================================================
// Editor objects: the concrete object classes
// ===========================================================================

KVTextObject* KVTextEdit::createTextObject(KVMedia*, const QSize&)
{
    return nullptr;
}

KVTextObject* KVTextEdit::createClozeGap(const QString&, const QString&)
{
    return nullptr;
}

QList<KVTextObject*> KVTextEdit::clozeGaps() const
{
    return {};
}

bool KVTextEdit::isClozeGap(const KVTextObject*) const
{
    return false;
}

bool KVTextEdit::isPlayerObject(const KVTextObject*) const
{
    return false;
}

bool KVTextEdit::isImageObject(const KVTextObject*) const
{
    return false;
}

QString KVTextEdit::clozeGapUuid(const KVTextObject*) const
{
    return {};
}

QString KVTextEdit::clozeGapStyle(const KVTextObject*) const
{
    return {};
}

QString KVTextEdit::clozeGapText(const KVTextObject*) const
{
    return {};
}

void KVTextEdit::setClozeGapText(KVTextObject*, const QString&)
{
}

void KVTextEdit::focusClozeGap(KVTextObject*, int)
{
}

void KVTextEdit::releaseTextObject(KVTextObject* object)
{
    object->deleteLater();
}

void KVTextEdit::detachTextObject(KVTextObject*)
{
}

void KVTextEdit::setImageResizeAllowed(KVTextObject*, bool)
{
}

void KVTextEdit::resizeImageInitially(KVTextObject*, const QSize&) const
{
}
