#include "KVTextEdit.h"

#include <QMimeData>
#include <QProgressBar>
#include <QRubberBand>

#include "KVAudioTextObject.h"
#include "KVDialog.h"
#include "KVFileCard.h"
#include "KVImageTextObject.h"
#include "KVInputTextObject.h"
#include "KVMediaContainer.h"
#include "KVMediaService.h"
#include "KVTextObject.h"
#include "KVTextObjectInterface.h"
#include "KVTextObjectUndoItem.h"
#include "KVVideoTextObject.h"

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

void KVTextEdit::insertFromMimeData(const QMimeData* source)
{
    KVPlaceHolderTextEdit::insertFromMimeData(source);
}

bool KVTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return KVPlaceHolderTextEdit::canInsertFromMimeData(source);
}

void KVTextEdit::copyFilecardImageWhenDropped(const QMimeData*)
{
}

bool KVTextEdit::importImageFromFileSystem(const QString&)
{
    return false;
}

bool KVTextEdit::importImageFromLatexFormulaGraphics(const QByteArray&, QString)
{
    return false;
}

void KVTextEdit::insertAudio(QString)
{
}

QMimeData* KVTextEdit::createMimeDataFromSelection() const
{
    return createMimeDataFromSelectionWithoutMedia(nullptr);
}

QMimeData* KVTextEdit::createMimeDataFromSelectionWithoutMedia(QStringList*) const
{
    return KVPlaceHolderTextEdit::createMimeDataFromSelection();
}

QStringList KVTextEdit::getRegExpMatches(const QString&, const QRegExp&)
{
    return {};
}

void KVTextEdit::cut()
{
    cutSelectionWithoutMedia();
}

void KVTextEdit::cutSelectionWithoutMedia()
{
}

void KVTextEdit::removeSelectionAndInsertTagList(const QStringList& tags)
{
    removeSelectionAndInsertTagList(tags, textCursor());
}

void KVTextEdit::removeSelectionAndInsertTagList(const QStringList&, const QTextCursor&)
{
}

void KVTextEdit::dragMoveEvent(QDragMoveEvent* event)
{
    KVPlaceHolderTextEdit::dragMoveEvent(event);
}

void KVTextEdit::dropEvent(QDropEvent* event)
{
    KVPlaceHolderTextEdit::dropEvent(event);
}

// ===========================================================================
// Editor input: mouse, keyboard and context menu
// ===========================================================================

void KVTextEdit::mousePressEvent(QMouseEvent* event)
{
    KVPlaceHolderTextEdit::mousePressEvent(event);
}

void KVTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    KVPlaceHolderTextEdit::mouseMoveEvent(event);
}

void KVTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    KVPlaceHolderTextEdit::mouseReleaseEvent(event);
}

void KVTextEdit::keyPressEvent(QKeyEvent* event)
{
    KVPlaceHolderTextEdit::keyPressEvent(event);
}

void KVTextEdit::focusOutEvent(QFocusEvent* event)
{
    KVPlaceHolderTextEdit::focusOutEvent(event);
}

void KVTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    KVPlaceHolderTextEdit::contextMenuEvent(event);
}

bool KVTextEdit::selectCurrentImageOnSingleClick()
{
    return false;
}

bool KVTextEdit::isCorrectKeyForHighLow(QKeyEvent*)
{
    return false;
}

void KVTextEdit::slotSelectionChanged()
{
}

void KVTextEdit::slotCursorPositionChanged()
{
}

void KVTextEdit::slotTimedOut()
{
}

void KVTextEdit::resetVerticalAlignment()
{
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
}

void KVTextEdit::mergeFormat(const QTextCharFormat&, QTextCursor::SelectionType)
{
}

void KVTextEdit::setBold(bool, QTextCursor::SelectionType)
{
}

void KVTextEdit::setItalic(bool)
{
}

void KVTextEdit::setUnderline(bool)
{
}

void KVTextEdit::changeColor(QColor)
{
}

void KVTextEdit::changeFontFamily(const QString&)
{
}

void KVTextEdit::changeFontSize(const QString&)
{
}

void KVTextEdit::insertList(QTextListFormat::Style)
{
}

void KVTextEdit::adjustIndention(int)
{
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
}

void KVTextEdit::clearLinkFormat()
{
}

void KVTextEdit::cleareLinkFormatBetweenFragments()
{
}

QList<QTextFragment> KVTextEdit::cursorAffectedTextFragments(const QTextCursor&) const
{
    return {};
}

// ===========================================================================
// Editor input: vocabulary layout
// ===========================================================================

void KVTextEdit::setVocab()
{
}

void KVTextEdit::setVocab(QTextCursor&, QTextCursor::SelectionType)
{
}

void KVTextEdit::removeAllVocabTags(QTextCursor&)
{
}

void KVTextEdit::formatVocabCard()
{
}

void KVTextEdit::slotFormatVocabCard()
{
}

void KVTextEdit::alignVerticalForVocab()
{
}

void KVTextEdit::initTextEditForVocab()
{
}

void KVTextEdit::savePerformance(bool on)
{
    save_Performance = on;
}

bool KVTextEdit::isPerformanceSaving()
{
    return save_Performance;
}

bool KVTextEdit::hasValidSelection(QTextCursor&, QTextCursor::SelectionType)
{
    return false;
}

bool KVTextEdit::hasMultipleLinesInSelection(QTextCursor)
{
    return false;
}

bool KVTextEdit::isFirstLineInSelectionEmpty(QTextCursor&)
{
    return false;
}

void KVTextEdit::selectFirstLineInSelection(QTextCursor&)
{
}

bool KVTextEdit::hasVocabTag()
{
    return false;
}

// ===========================================================================
// Editor objects: the concrete object classes
// ===========================================================================

KVTextObject* KVTextEdit::createTextObject(KVMedia* media, const QSize& size)
{
    const int type = media ? media->getType() : KVConnection::KVMediaTypeInvalid;
    switch (type) {
    case KVConnection::KVMediaTypeInvalid:
    case KVConnection::KVMediaTypeImage:
        return new KVImageTextObject(this, media, size);
    case KVConnection::KVMediaTypeAudio:
        return new KVAudioTextObject(this, media);
    case KVConnection::KVMediaTypeVideo:
    case KVConnection::KVMediaTypeStreamingVideo:
        return new KVVideoTextObject(this, media, size);
    default:
        return nullptr;
    }
}

KVTextObject* KVTextEdit::createClozeGap(const QString& uuid, const QString& answer)
{
    return new KVInputTextObject(this, uuid, answer);
}

// Detached gaps have left the editor's children: only gaps in the text count.
QList<KVTextObject*> KVTextEdit::clozeGaps() const
{
    QList<KVTextObject*> gaps;
    for (KVInputTextObject* gap : findChildren<KVInputTextObject*>())
        gaps.append(gap);
    return gaps;
}

bool KVTextEdit::isClozeGap(const KVTextObject* object) const
{
    return qobject_cast<const KVInputTextObject*>(object);
}

bool KVTextEdit::isPlayerObject(const KVTextObject* object) const
{
    return qobject_cast<const KVAudioTextObject*>(object) || qobject_cast<const KVVideoTextObject*>(object);
}

bool KVTextEdit::isImageObject(const KVTextObject* object) const
{
    return qobject_cast<const KVImageTextObject*>(object);
}

QString KVTextEdit::clozeGapUuid(const KVTextObject* gap) const
{
    return static_cast<const KVInputTextObject*>(gap)->uuid();
}

// The style goes into a double-quoted attribute of the card HTML.
QString KVTextEdit::clozeGapStyle(const KVTextObject* gap) const
{
    return static_cast<const KVInputTextObject*>(gap)->styleString().toHtmlEscaped();
}

QString KVTextEdit::clozeGapText(const KVTextObject* gap) const
{
    return static_cast<const KVInputTextObject*>(gap)->text();
}

void KVTextEdit::setClozeGapText(KVTextObject* gap, const QString& text)
{
    static_cast<KVInputTextObject*>(gap)->edit()->setText(text);
}

void KVTextEdit::focusClozeGap(KVTextObject* gap, int position)
{
    static_cast<KVInputTextObject*>(gap)->focus(static_cast<KVClozeLineEdit::PostFocusPosition>(position));
}

void KVTextEdit::releaseTextObject(KVTextObject* object)
{
    if (auto* gap = qobject_cast<KVInputTextObject*>(object))
        gap->disconnectAndDeleteLater();
    else
        object->deleteLater();
}

// The object's character left the document; undo may bring it back.
void KVTextEdit::detachTextObject(KVTextObject* object)
{
    if (auto* gap = qobject_cast<KVInputTextObject*>(object))
        gap->disconnectWithoutDeleteLater();
    else if (auto* audio = qobject_cast<KVAudioTextObject*>(object))
        audio->stopPlayerOnHide();
    else if (auto* video = qobject_cast<KVVideoTextObject*>(object))
        video->stopPlayerOnHide();
}

void KVTextEdit::setImageResizeAllowed(KVTextObject* object, bool allowed)
{
    if (auto* image = qobject_cast<KVImageTextObject*>(object))
        image->setResizeAllowed(allowed);
}

void KVTextEdit::resizeImageInitially(KVTextObject* object, const QSize& size) const
{
    if (auto* image = qobject_cast<KVImageTextObject*>(object))
        image->resizeImageInitially(size);
}
