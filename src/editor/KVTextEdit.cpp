/*
 * Edits one side of a card whose text holds pictures, players and cloze gaps as single object
 * characters. Loading and pasting turn image tags into text objects through searchAndReplace; new
 * media are stored in the media container first and then inserted as objects. m_ownedObjects keeps
 * the objects until clear releases them, m_liveObjects those whose character stands in the text,
 * with positions kept up to date by contentsChange. Edits are announced with textMustBeSaved. A
 * container with a current card must be set before media can be stored.
 */
#include "KVTextEdit.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QToolTip>
#include <QUuid>
#include <QVBoxLayout>

#include "KVAnswerInputItem.h"
#include "KVApplicationName.h"
#include "KVAudioTextObject.h"
#include "KVClozeContentFont.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialog.h"
#include "KVErrorObj.h"
#include "KVExternalLinkPolicy.h"
#include "KVHtmlNesting.h"
#include "KVFileCard.h"
#include "KVFocusStepKey.h"
#include "KVFormulaDialogPresenter.h"
#include "KVFreshIdText.h"
#include "KVImageTextObject.h"
#include "KVImportReport.h"
#include "KVInputDialog.h"
#include "KVInputTextObject.h"
#include "KVLanguageText.h"
#include "KVLearningInProgress.h"
#include "KVLogger.h"
#include "KVMediaContainer.h"
#include "KVMediaFileImport.h"
#include "KVDiskFullWatch.h"
#include "KVMediaService.h"
#include "KVOptionController.h"
#include "KVPastedContentCleaner.h"
#include "KVSyntaxHighlighter.h"
#include "KVTextObject.h"
#include "KVTextObjectInterface.h"
#include "KVTextObjectUndoItem.h"
#include "KVTranslucentMenu.h"
#include "KVVideoTextObject.h"
#include "KVVocabPlacement.h"
#include "texts/editor-input.h"
#include "texts/editor.h"
#include "texts/media.h"

const QString KVTextEdit::KVIMAGE = QStringLiteral("kvimage_");
const QString KVTextEdit::KVFORMULA = QStringLiteral("kvformula_");
// Shared by all editors: while it is on, contentsChange tracks no object positions and
// alignVerticalForVocab leaves the margin alone.
bool KVTextEdit::save_Performance = false;

namespace {
const QString ClozeGapPrefix = QStringLiteral("input_");
const QString AudioPrefix = QStringLiteral("kvaudio_");
const QString VideoPrefix = QStringLiteral("kvvideo_");
const QString GapTagStart = QStringLiteral("<img src=\"input_");
const QString FontSizeStyle = QStringLiteral("style=\"font-size: ");
const QChar LineSeparator(0x2028);

// The prefixes in the order a name is tested for them.
const QStringList& mediaPrefixes()
{
    static const QStringList prefixes{KVTextEdit::KVIMAGE, KVTextEdit::KVFORMULA, VideoPrefix, AudioPrefix};
    return prefixes;
}

bool hasMediaPrefix(const QString& name)
{
    for (const QString& prefix : mediaPrefixes()) {
        if (name.contains(prefix))
            return true;
    }
    return false;
}

bool acceptsType(const QString& prefix, KVConnection::KVMediaType type)
{
    if (prefix == VideoPrefix)
        return type == KVConnection::KVMediaTypeVideo || type == KVConnection::KVMediaTypeStreamingVideo;
    if (prefix == AudioPrefix)
        return type == KVConnection::KVMediaTypeAudio;
    // Formulas are stored as images, so kvformula_ ends here together with kvimage_.
    return type == KVConnection::KVMediaTypeImage;
}

QString typeMismatchMessage(const QString& prefix)
{
    if (prefix == VideoPrefix)
        return QStringLiteral("loaded KVVideo is not of type Video or StreamingVideo: ");
    if (prefix == AudioPrefix)
        return QStringLiteral("loaded KVAudio is not of type Audio: ");
    return QStringLiteral("loaded KVImage is not of type Image: ");
}

// One image character of the document that has not become an object yet.
struct ImageCharacter
{
    int position;
    QString source;
    QSize size;
    // The medium a media reference names, looked up once.
    KVMedia* media = nullptr;
};

QList<ImageCharacter> imageCharactersBetween(QTextDocument* document, int from, int to)
{
    // Both ends count: an image character standing exactly at to is still found. The list is
    // complete before the caller changes formats, which would upset a walk through the fragments.
    QList<ImageCharacter> found;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= from)
                continue;
            if (fragment.position() > to)
                return found;
            const QTextCharFormat format = fragment.charFormat();
            // A character that already carries an object is passed over, so a second search
            // through the same text does not build it again.
            if (fragment.length() != 1 || !format.isImageFormat() || format.hasProperty(KVTextObject::ObjectProperty))
                continue;
            const QTextImageFormat image = format.toImageFormat();
            found.append({fragment.position(), image.name(), QSize(int(image.width()), int(image.height()))});
        }
    }
    return found;
}

// The pictures that the characters' image objects will show, at their sizes.
QList<KVPreparedPictures::Wanted> picturesShownBy(const QList<ImageCharacter>& characters)
{
    QList<KVPreparedPictures::Wanted> pictures;
    for (const ImageCharacter& character : characters) {
        if (!character.media || character.media->getType() != KVConnection::KVMediaTypeImage)
            continue;
        // The size is part of the key under which a prepared picture is found, so it is worked out
        // with the image object's own functions; a picture decoded at another size would not be
        // found.
        const QSize objectSize = KVImageTextObject::objectSizeFor(character.media, character.size);
        pictures.append({character.media, KVImageTextObject::pictureSizeIn(objectSize)});
    }
    return pictures;
}

// A gap's size may carry a fraction ("22.5pt"); anything else counts as 0.
double pointSizeBetween(const QString& html, int from, int end)
{
    // With from at the digits of "22.5pt;" this yields 22.5. A "pt;" at or behind end belongs to a
    // later tag and must not be read as this gap's size.
    const int close = html.indexOf(QLatin1String("pt;"), from);
    if (close < 0 || close >= end)
        return 0;
    return html.mid(from, close - from).toDouble();
}
}

// ---------------------------------------------------------------------------
// Document and card HTML
// ---------------------------------------------------------------------------

KVTextEdit::KVTextEdit(QWidget* parent)
    : KVPlaceHolderTextEdit(parent)
    , m_pMediaService(new KVMediaService(KVMediaService::StoringModeEncrypt))
{
    installLinkHighlighter();
    setFocusPolicy(Qt::StrongFocus);
    setLineWrapMode(QTextEdit::WidgetWidth);
    m_pTextObjectInterface = new KVTextObjectInterface(this);
    // Replaces the layout's own handling of image characters, so that their size and painting come
    // from the text objects.
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, m_pTextObjectInterface);
    connectDocumentContents();
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &KVTextEdit::documentSizeChanged);
    m_pRubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    buildMediaSavingProgressDialog();
    connect(this, &QTextEdit::selectionChanged, this, &KVTextEdit::slotSelectionChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &KVTextEdit::slotCursorPositionChanged);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // keyPressEvent restarts this timer and slotTimedOut stops it, so the vocabulary formatting
    // runs once, 100 ms after the last key of a burst.
    m_formatTimer.setInterval(100);
    connect(&m_formatTimer, &QTimer::timeout, this, &KVTextEdit::slotTimedOut);
}

KVTextEdit::~KVTextEdit()
{
    clear();
    // The dialog was made without a parent and the service belongs to this editor, so nothing else
    // would delete them.
    delete m_pMediaSavingDialog;
    delete m_pMediaService;
}

void KVTextEdit::buildMediaSavingProgressDialog()
{
    m_pMediaSavingDialog = new KVDialog(nullptr, QColor(Qt::white), Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pMediaSavingDialog->setFixedSize(300, 100);
    // The copy waits in a nested event loop: nothing else may be shown meanwhile.
    m_pMediaSavingDialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(m_pMediaSavingDialog->centralWidget());
    layout->addWidget(new QLabel(KVLanguageText::ui(KVTextId::EditorMediaSavingLabel)));
    m_pMediaSavingProgress = new QProgressBar;
    m_pMediaSavingProgress->setTextVisible(false);
    layout->addWidget(m_pMediaSavingProgress);
}

void KVTextEdit::connectDocumentContents()
{
    // clear and setHtml both cut and restore this connection, one inside the other. Without
    // UniqueConnection the slot could be connected twice and would shift the object positions
    // twice for one edit.
    connect(document(), &QTextDocument::contentsChange, this, &KVTextEdit::contentsChange, Qt::UniqueConnection);
}

void KVTextEdit::disconnectDocumentContents()
{
    disconnect(document(), &QTextDocument::contentsChange, this, &KVTextEdit::contentsChange);
}

bool KVTextEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Paint:
        emit signalTexteditIsVisible();
        break;
    case QEvent::Resize:
        alignVerticalForVocab();
        emit signalSizeChanged(static_cast<QResizeEvent*>(event)->size());
        break;
    case QEvent::MouseButtonDblClick:
        if (m_locked) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::ToolTip:
        if (showLinkToolTip(static_cast<QHelpEvent*>(event)))
            return true;
        break;
    case QEvent::KeyPress: {
        bool handled = false;
        const bool result = handleEditorKey(static_cast<QKeyEvent*>(event), handled);
        if (handled)
            return result;
        break;
    }
    default:
        break;
    }
    return KVPlaceHolderTextEdit::event(event);
}

bool KVTextEdit::showLinkToolTip(QHelpEvent* event)
{
    const QString anchor = anchorAt(event->pos());
    if (anchor.isEmpty())
        return false;
    const QString text = isReadOnly() ? anchor
                                      : QStringLiteral("<p>%1\n<i>%2</i></p>")
                                            .arg(anchor, KVLanguageText::ui(KVTextId::EditorLinkOpenHint));
    QToolTip::showText(event->globalPos(), text, this);
    event->accept();
    return true;
}

// With handled set, the returned value is the final answer of event(). With handled false the key
// may have been acted on already, as for Control+N or an arrow beside a gap, and still goes to the
// base class.
bool KVTextEdit::handleEditorKey(QKeyEvent* event, bool& handled)
{
    handled = true;
    // Keys with Alt are never the editor's; Control+Tab steps on as Alt+Tab does.
    const bool altHeld = event->modifiers().testFlag(Qt::AltModifier);
    if (tabChangesFocus() && (altHeld || KVFocusStepKey::isFocusStep(event))) {
        // A locked editor does not move the focus itself; the ignored event leaves the key to
        // others.
        if (!m_locked && KVFocusStepKey::isTabOrBacktab(event)) {
            if (KVFocusStepKey::isBackward(event))
                focusPreviousChild();
            else
                focusNextChild();
        }
        event->ignore();
        return true;
    }
    if (KVFocusStepKey::isTabOrBacktab(event)) {
        if (m_locked) {
            event->ignore();
            return true;
        }
        // Where Tab moves the focus on, the card never gets a tab character.
        if (tabChangesFocus()) {
            focusNextPrevChild(!KVFocusStepKey::isBackward(event));
            event->accept();
            return true;
        }
        // Goes straight to keyPressEvent, past the base event(), which may take Tab for a focus
        // step.
        keyPressEvent(event);
        return event->isAccepted();
    }
    handled = false;
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_N) {
        // With unsaved edits the request to save goes out before the request for a new card, while
        // this card is still the one shown.
        if (document()->isModified())
            emit textMustBeSaved();
        emit signalAddNewFilecard();
    }
    const int cursorPosition = textCursor().position();
    switch (event->key()) {
    case Qt::Key_Backspace:
        // keyActsAtCursor will select the character before the cursor for Backspace to delete.
        // This mark keeps slotSelectionChanged from dropping that selection when the character is
        // a player.
        m_backspaceBehindObject = document()->characterAt(cursorPosition - 1) == QChar::ObjectReplacementCharacter;
        break;
    case Qt::Key_Right:
        // Right enters a gap that starts at the cursor, Left one that ends there, hence the
        // position less one below.
        if (KVTextObject* gap = clozeGapAt(cursorPosition))
            focusClozeGap(gap, 0);
        break;
    case Qt::Key_Left:
        if (KVTextObject* gap = clozeGapAt(cursorPosition - 1))
            focusClozeGap(gap, 1);
        break;
    default:
        break;
    }
    return false;
}

KVTextObject* KVTextEdit::clozeGapAt(int position) const
{
    if (position < 0 || document()->characterAt(position) != QChar::ObjectReplacementCharacter)
        return nullptr;
    // A cursor's charFormat describes the character before it, so the cursor goes one behind the
    // gap: for a gap at 7 it stands at 8.
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    KVTextObject* object = KVTextObject::fromFormat(cursor.charFormat());
    return object && isClozeGap(object) ? object : nullptr;
}

QSize KVTextEdit::sizeHint() const
{
    return QSize(10000, 30);
}

QSize KVTextEdit::minimumSizeHint() const
{
    return QSize(100, 30);
}

bool KVTextEdit::isClozeCardInClozeDisplay() const
{
    // toHtml and setHtml both ask this and must agree: such a side is written as body content with
    // gap sizes, and another side as a whole document.
    return m_pFilecard && m_pFilecard->getFilecardType() == KVConnection::FilecardTypeCloze
        && m_pFilecard->getDisplayType() == KVConnection::DisplayTypeCloze;
}

QString KVTextEdit::toHtml() const
{
    // For a cloze side the result is cut down to what stands between the body tags. The font named
    // in the body tag would be lost with it, so it is read before the cut and put on the
    // paragraphs after it.
    QString html = KVPlaceHolderTextEdit::toHtml();
    if (!isClozeCardInClozeDisplay())
        return html;
    // The placeholder's stand-in document has no font of the card's.
    const QString bodyFont = isPlaceHolderActive() ? QString() : KVClozeContentFont::ofBody(html);
    const int bodyStart = html.indexOf(QLatin1String("<body"));
    if (bodyStart >= 0) {
        const int bodyTagEnd = html.indexOf(QLatin1Char('>'), bodyStart);
        if (bodyTagEnd >= 0)
            html.remove(0, bodyTagEnd + 1);
        const int bodyEnd = html.indexOf(QLatin1String("</body>"));
        if (bodyEnd >= 0)
            html.truncate(bodyEnd);
    }
    html = KVClozeContentFont::carriedOnParagraphs(html, bodyFont);
    appendClozeGapStyles(html);
    return html;
}

void KVTextEdit::appendClozeGapStyles(QString& html) const
{
    for (KVTextObject* gap : clozeGaps()) {
        // The uuid in the source finds the gap's own tag, wherever it stands in the text.
        const int tagStart = html.indexOf(GapTagStart + clozeGapUuid(gap));
        if (tagStart < 0)
            continue;
        const int tagEnd = html.indexOf(QLatin1Char('>'), tagStart);
        if (tagEnd < 0)
            continue;
        // The first font size behind tagStart may belong to a later tag; it counts as this gap's
        // own if it stands before tagEnd, and then the tag stays as it is.
        const int styled = html.indexOf(FontSizeStyle, tagStart);
        if (styled >= 0 && styled < tagEnd)
            continue;
        // Qt ends an image tag with " />", so tagEnd - 1 is the slash: the style goes between the
        // blank and the slash. It is escaped because it stands inside a quoted attribute.
        html.insert(tagEnd - 1, QStringLiteral("style=\"%1\"").arg(clozeGapStyle(gap).toHtmlEscaped()));
    }
}

void KVTextEdit::setHtml(const QString& html)
{
    // Loading is no edit: object tracking and undo are off until the objects are built and the gap
    // sizes restored, and the modified mark is taken back at the end.
    clear();
    // Must follow clear, which connects the signal again on its way out.
    disconnectDocumentContents();
    // Body content alone: a cloze card written before its paragraphs carried
    // their font shows in the default card font, as on every other page.
    const bool bodyContent = isClozeCardInClozeDisplay() && !html.contains(QLatin1String("<body"));
    // A side nested deeper than the reader takes in bounded time is shown
    // with its deepest elements' text, not their tags.
    const QString shown = KVHtmlNesting::bounded(html);
    if (shown.size() != html.size())
        KVLogger::instance()->logWarning(QStringLiteral("Card text nested deeper than %1 levels shown without the "
                                                        "tags beyond them").arg(KVHtmlNesting::MaximumDepth));
    KVPlaceHolderTextEdit::setHtml(
        bodyContent ? KVClozeContentFont::inDocumentOfFont(shown, KVOptionController::getCurrentDefaultFont()) : shown);
    // The former setting is kept, as the editor may already run without undo. While undo is off,
    // searchAndReplace adds no undo item, so undoing right after loading cannot take the loaded
    // objects away.
    const bool undoEnabled = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    searchAndReplace(0, document()->characterCount());
    if (isClozeCardInClozeDisplay())
        restoreClozeGapSizes(html);
    // Gaps write their size into the text on this signal: that is no step to undo.
    emit formatMerged();
    document()->setUndoRedoEnabled(undoEnabled);
    // Building objects and merging sizes marked the document as modified; left so, the next
    // focusOutEvent would ask to save an unchanged card.
    document()->setModified(false);
    connectDocumentContents();
    alignVerticalForVocab();
}

// Reads back what appendClozeGapStyles writes: a gap's tag with the style "font-size: 22.5pt;"
// sets its character to 22.5 points. A gap whose tag has no size, or one not above 0, keeps the
// format it has.
void KVTextEdit::restoreClozeGapSizes(const QString& html)
{
    for (KVTextObject* gap : clozeGaps()) {
        const int tagStart = html.indexOf(GapTagStart + clozeGapUuid(gap));
        if (tagStart < 0)
            continue;
        const int tagEnd = html.indexOf(QLatin1Char('>'), tagStart);
        const int styled = html.indexOf(FontSizeStyle, tagStart);
        if (tagEnd < 0 || styled < 0 || styled >= tagEnd)
            continue;
        const double size = pointSizeBetween(html, styled + FontSizeStyle.length(), tagEnd);
        if (size <= 0)
            continue;
        // Selects the gap's one character, so that the text around it keeps its size.
        QTextCursor cursor(document());
        cursor.setPosition(gap->pos());
        cursor.setPosition(gap->pos() + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontPointSize(size);
        cursor.mergeCharFormat(format);
    }
}

// Builds objects for the image characters from from to to in three passes: look up their media,
// decode the pictures together, then build. Returns the objects built. A character whose source
// names neither a gap nor a medium that can be loaded stays a plain image character, which after a
// paste the cleaner removes.
QList<KVTextObject*> KVTextEdit::searchAndReplace(int from, int to)
{
    QList<ImageCharacter> characters = imageCharactersBetween(document(), from, to);
    for (ImageCharacter& character : characters) {
        if (!character.source.startsWith(ClozeGapPrefix))
            character.media = referencedMedium(character.source);
    }
    // Decoded before the first object is built; preparedPicture hands these pictures out until the
    // table is cleared below.
    m_preparedPictures.prepare(picturesShownBy(characters));
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    KVTextObjectUndoItem* undoItem = nullptr;
    QList<KVTextObject*> built;
    for (const ImageCharacter& character : characters) {
        KVTextObject* object = character.source.startsWith(ClozeGapPrefix) ? buildClozeGap(character.source)
                               : character.media ? createTextObject(character.media, character.size)
                                                 : nullptr;
        if (!object)
            continue;
        connectTextObject(object);
        // An object in the text counts as one reference to its medium. detachDeletedObject gives
        // the reference back when the character is deleted.
        if (KVMedia* media = object->media())
            media->incrementRef();
        // The image character already stands in the text, so the object takes over its position
        // and inserts nothing, unlike in insertKVTextObject.
        object->setPos(character.position);
        object->updateFormat();
        m_liveObjects.append(object);
        m_ownedObjects.append(object);
        built.append(object);
        if (!document()->isUndoRedoEnabled())
            continue;
        // Made with the first object and shared by the rest, so that one undo step covers them all
        // and a search that builds nothing leaves no empty item.
        if (!undoItem) {
            undoItem = new KVTextObjectUndoItem(this, KVTextObjectUndoItem::insert);
            document()->appendUndoItem(undoItem);
        }
        undoItem->append(object);
    }
    cursor.endEditBlock();
    m_preparedPictures.clear();
    return built;
}

// Without a card there is no gap. The source reads "input_", uuid, "_", answer:
// "input_ab12_New_York" gives the uuid "ab12" and the answer "New_York", because the last section
// runs to the end. The answer of the card's own item goes before the one in the tag.
KVTextObject* KVTextEdit::buildClozeGap(const QString& source)
{
    if (!m_pFilecard)
        return nullptr;
    const QString uuid = source.section(QLatin1Char('_'), 1, 1);
    QString answer = source.section(QLatin1Char('_'), 2, -1);
    if (KVAnswerInputItem* item = m_pFilecard->getItemByUuid(uuid))
        answer = item->getAnswer();
    KVTextObject* gap = createClozeGap(uuid, answer);
    if (m_locked)
        static_cast<KVInputTextObject*>(gap)->edit()->setDroppable();
    return gap;
}

KVMedia* KVTextEdit::referencedMedium(const QString& source) const
{
    // Card HTML comes from the server and from shared lessons: only media
    // references resolve here, never a path on this computer.
    if (!hasMediaPrefix(source))
        return nullptr;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    // loadMedia goes by the prefix here. The type counts only for names without one, which were
    // turned away above.
    return loadMedia(source, error, KVConnection::KVMediaTypeImage);
}

void KVTextEdit::connectTextObject(KVTextObject* object)
{
    connect(object, &KVTextObject::signalPlayerEntered, this, &KVTextEdit::slotPlayerEntered);
    connect(object, &KVTextObject::signalPlayerLeft, this, &KVTextEdit::slotPlayerLeft);
}

// Puts a finished object at the cursor and takes it into both lists. The caller has connected it
// and, for a picture, set its size before.
void KVTextEdit::insertKVTextObject(KVTextObject* object)
{
    // Separator, character and undo item undo as one step.
    QTextCursor block = textCursor();
    block.beginEditBlock();
    if (document()->isUndoRedoEnabled())
        document()->appendUndoItem(new KVTextObjectUndoItem(object, this, KVTextObjectUndoItem::insert));
    if (KVMedia* media = object->media())
        media->incrementRef();
    // Pictures and players start a line of their own; a gap is a word of its sentence.
    if (!isClozeGap(object) && !KVPlaceHolderTextEdit::toPlainText().isEmpty())
        insertPlainText(QString(LineSeparator));
    // The position is read only now, since the separator has moved the cursor on by one.
    object->insert(textCursor().position());
    m_liveObjects.append(object);
    m_ownedObjects.append(object);
    block.endEditBlock();
    emit formatMerged();
    emit signalDisableTypeChange();
}

// The medium is already stored when it comes in: this builds, sizes and inserts its object and
// asks for the card to be saved. An image ignores the given size and takes its medium's, which is
// why the importers pass an empty QSize.
void KVTextEdit::saveMediaAndCreateNewTextobject(KVMedia* media, QSize size)
{
    setPlaceHolderActive(false);
    const bool image = media && media->getType() == KVConnection::KVMediaTypeImage;
    if (image)
        size = media->getMediaSize();
    KVTextObject* object = createTextObject(media, size);
    if (!object)
        return;
    if (image)
        resizeImageObject(object);
    connectTextObject(object);
    insertKVTextObject(object);
    emit textMustBeSaved();
}

// Scales a picture down to the visible room by its longer side and leaves one that fits at its own
// size. In a room of 800 x 600, 1600 x 900 becomes 800 x 450, and 600 x 1200 becomes 300 x 600.
void KVTextEdit::resizeImageObject(KVTextObject* object) const
{
    if (!object || !object->media())
        return;
    const QImage image = object->media()->media().value<QImage>();
    QSize result = image.size();
    const QSize room = viewport()->size();
    // Formulas come first and are brought to a height of 40, enlarged as well as reduced: 200 x 80
    // becomes 100 x 40. INT_MAX as the other side leaves the height as the sole limit.
    if (!object->media()->getLatexFormula().isEmpty())
        result = image.size().scaled(QSize(INT_MAX, 40), Qt::KeepAspectRatio);
    else if (image.width() < image.height() && room.height() < image.height())
        result = image.size().scaled(QSize(INT_MAX, room.height()), Qt::KeepAspectRatio);
    else if (image.width() >= image.height() && room.width() < image.width())
        result = image.size().scaled(QSize(room.width(), INT_MAX), Qt::KeepAspectRatio);
    resizeImageInitially(object, result);
}

void KVTextEdit::insertCloze()
{
    setPlaceHolderActive(false);
    static const QRegularExpression braces(QStringLiteral("[\\/:*?\"<>|{}]"));
    // The id must hold no underscore, as buildClozeGap splits the source at them. A uuid without
    // its braces has hex digits and hyphens only.
    const QString uuid = QUuid::createUuid().toString().remove(braces);
    KVTextObject* gap = createClozeGap(uuid, QString());
    connectTextObject(gap);
    insertKVTextObject(gap);
    focusClozeGap(gap, 0);
    emit textMustBeSaved();
}

// Releases the owned objects, including those deleted from the text but kept for undo, and then
// empties the document. The tracking is off meanwhile: contentsChange would take the vanishing
// characters for deletions and ask for the card to be saved.
void KVTextEdit::clear()
{
    disconnectDocumentContents();
    for (KVTextObject* object : qAsConst(m_ownedObjects)) {
        // The object is deleted later, from the event loop; its widget must not stay visible until
        // then.
        if (QWidget* widget = object->viewport())
            widget->hide();
        releaseTextObject(object);
    }
    m_ownedObjects.clear();
    m_liveObjects.clear();
    document()->clear();
    KVPlaceHolderTextEdit::clear();
    document()->setModified(false);
    connectDocumentContents();
}

void KVTextEdit::lockContent(bool locked)
{
    m_locked = locked;
    // Goes through the owned objects, so that a picture deleted now and brought back by undo has
    // the right resize state too.
    for (KVTextObject* object : qAsConst(m_ownedObjects)) {
        if (isImageObject(object))
            setImageResizeAllowed(object, !locked);
    }
    setTextInteractionFlags(locked ? Qt::NoTextInteraction : Qt::TextEditorInteraction);
    setFocusPolicy(locked ? Qt::NoFocus : Qt::WheelFocus);
    setContextMenuPolicy(locked ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    // Polishing again makes the style sheet's rules apply to the changed state.
    style()->unpolish(this);
    style()->polish(this);
}

// Follows an edit at position that took charsRemoved characters and put charsAdded in their place.
// Live objects behind it move by the difference, those whose character is gone are detached. Three
// characters typed at 4 move an object from 10 to 13. A format change reports the same characters
// as removed and added; the objects inside are still valid at their place and stay.
void KVTextEdit::contentsChange(int position, int charsRemoved, int charsAdded)
{
    // Read and reset before the early return, so that the mark counts for this one change and does
    // not linger until a later one.
    const bool changedByUndo = std::exchange(m_objectsChangedByUndo, false);
    if (isPerformanceSaving())
        return;
    const int delta = charsAdded - charsRemoved;
    KVTextObjectUndoItem* removeItem = nullptr;
    bool removed = false;
    // From the end, because entries are removed from the list on the way.
    for (int index = m_liveObjects.size() - 1; index >= 0; --index) {
        KVTextObject* object = m_liveObjects.at(index);
        const int previous = object->pos();
        if (previous < position)
            continue;
        // An object behind the inserted text has surely moved. One inside the changed range moves
        // only if its character is no longer found where it was.
        if (previous >= position + charsAdded || !object->hasValidPos())
            object->setPos(previous + delta);
        // Behind the removed range nothing was deleted, and inside it an object that is still
        // valid has survived the edit.
        if (previous >= position + charsRemoved || object->hasValidPos())
            continue;
        if (document()->isUndoRedoEnabled()) {
            // One item takes the objects that this edit deleted. It joins the edit's own undo
            // step, so that a single undo brings back the characters together with their objects.
            if (!removeItem) {
                removeItem = new KVTextObjectUndoItem(this, KVTextObjectUndoItem::remove);
                QTextCursor step(document());
                step.joinPreviousEditBlock();
                document()->appendUndoItem(removeItem);
                step.endEditBlock();
            }
            removeItem->append(object);
        }
        // Takes back the trial move: the old position is where undo puts the character again.
        object->setPos(previous);
        detachDeletedObject(object);
        m_liveObjects.removeAt(index);
        removed = true;
    }
    // Changes of plain text are not announced here; they mark the document as modified, which
    // focusOutEvent looks at. Lost or restored objects ask for saving at once.
    if (removed || changedByUndo)
        emit textMustBeSaved();
}

// The object is put to rest and not deleted: it stays in m_ownedObjects, and the undo item points
// to it, until clear releases it.
void KVTextEdit::detachDeletedObject(KVTextObject* object)
{
    detachTextObject(object);
    if (QWidget* widget = object->viewport())
        widget->hide();
    if (KVMedia* media = object->media())
        media->decrementRef();
}

// A change of the text's height moves what stands behind the cursor, so the widgets there are
// hidden and do not stay at their old place.
void KVTextEdit::documentSizeChanged(const QSizeF&)
{
    const int cursorPosition = textCursor().position();
    for (KVTextObject* object : qAsConst(m_liveObjects)) {
        if (object->pos() > cursorPosition && object->viewport())
            object->viewport()->hide();
    }
}

void KVTextEdit::tempSaveClozeInputs()
{
    // Kept by uuid and not by object, so the texts find their gaps again even if the side was
    // loaded anew in between.
    m_clozeInputMemory.clear();
    for (KVTextObject* gap : clozeGaps())
        m_clozeInputMemory.insert(clozeGapUuid(gap), clozeGapText(gap));
}

void KVTextEdit::tempLoadClozeInputs()
{
    // A gap that had no text in the memory is emptied, since operator[] yields an empty string for
    // an unknown uuid.
    for (KVTextObject* gap : clozeGaps())
        setClozeGapText(gap, m_clozeInputMemory[clozeGapUuid(gap)]);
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

int KVTextEdit::learnViewMode() const
{
    return m_learnViewMode;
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
    // Marked before the signal goes out, so that its receiver can tell by isToDelete which editor
    // asked.
    setIsToDelete(true);
    emit signalMCRemove();
}

// ---------------------------------------------------------------------------
// Media loading and storing
// ---------------------------------------------------------------------------

KVMedia* KVTextEdit::loadMedia(const QString& name, QImageReader::ImageReaderError& error,
                               KVConnection::KVMediaType type) const
{
    if (!m_pMediaContainer)
        return nullptr;
    // A name such as "kvimage_abc.jpg" refers to a stored medium and is looked up as "abc.jpg".
    // Another name is taken as the path of a file, which is imported and stored according to type.
    for (const QString& prefix : mediaPrefixes()) {
        if (name.contains(prefix))
            return loadPrefixedMedia(prefix, name.mid(prefix.length()));
    }
    switch (type) {
    case KVConnection::KVMediaTypeImage:
        return importImageFile(name, error);
    case KVConnection::KVMediaTypeAudio:
    case KVConnection::KVMediaTypeVideo:
    case KVConnection::KVMediaTypeStreamingVideo:
        return storeMediaAudioVideo(name, type);
    default:
        return nullptr;
    }
}

KVMedia* KVTextEdit::loadPrefixedMedia(const QString& prefix, const QString& mediaName) const
{
    KVMedia* media = m_pMediaContainer->loadMedia(mediaName);
    // The prefix promises a kind of medium, and a stored medium of another kind is refused, so a
    // kvaudio_ reference cannot bring in a picture.
    if (!media || !acceptsType(prefix, media->getType())) {
        qDebug().noquote() << typeMismatchMessage(prefix) + mediaName;
        return nullptr;
    }
    return media;
}

KVMedia* KVTextEdit::importImageFile(const QString& path, QImageReader::ImageReaderError& error) const
{
    // The format is the one Qt detects in the file; an unreadable file gives an empty one and
    // counts as unknown.
    const QByteArray format = QImageReader::imageFormat(path);
    const KVMedia::KVImageType imageType = KVMedia::mapStringToImageCodecEnumValue(QString::fromLatin1(format));
    if (imageType == KVMedia::UNKNOWN) {
        // Set for an unknown format alone: a failed open or store leaves the caller's error value
        // as it was passed in.
        error = QImageReader::UnsupportedFormatError;
        KVLogger::instance()->logError(
            QStringLiteral("The Image file's format \"%1\" is currently not supported by %2.")
                .arg(QString::fromLatin1(format), KVApplicationName));
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("Could not open Image-File from filesystem."));
        return nullptr;
    }
    // The bytes go in as they were read, without decoding and encoding the picture again, so
    // nothing of its quality is lost.
    return storeMediaImage(imageType, file.readAll(), QFileInfo(path).fileName(), QString());
}

bool KVTextEdit::isVocabularyCard() const
{
    return m_pMediaContainer && m_pMediaContainer->getCurrentFileCard()
        && m_pMediaContainer->getCurrentFileCard()->getFilecardType() == KVConnection::FilecardTypeVocabulary;
}

// The name prefix ties a medium to the question or the answer of a vocabulary card. It is empty
// for other cards and for editors that are not one of the two panes for this kind of medium.
QString KVTextEdit::vocabularyPrefix(bool audioOrVideo) const
{
    if (!isVocabularyCard())
        return QString();
    const KVConnection::KVTextEditType questionPane = audioOrVideo ? KVConnection::KVTextEditTypeVocabQuestionAudio
                                                                   : KVConnection::KVTextEditTypeVocabQuestionImage;
    const KVConnection::KVTextEditType answerPane = audioOrVideo ? KVConnection::KVTextEditTypeVocabAnswerAudio
                                                                 : KVConnection::KVTextEditTypeVocabAnswerImage;
    if (m_textEditType == questionPane)
        return QStringLiteral("question_");
    if (m_textEditType == answerPane)
        return QStringLiteral("answer_");
    return QString();
}

KVMedia* KVTextEdit::storeMediaImage(KVMedia::KVImageType imageType, const QByteArray& bytes, const QString& fileName,
                                     QString latex) const
{
    // The container stores a medium for its current card, so without one there is nothing to
    // attach it to.
    if (!m_pMediaContainer || !m_pMediaContainer->hasFileCardSet())
        return nullptr;
    auto* media = new KVMedia(vocabularyPrefix(false));
    media->appendMediaFiletype(imageType);
    media->setType(KVConnection::KVMediaTypeImage);
    media->setData(bytes);
    media->setOriginalMediaName(fileName);
    media->setLatexFormula(latex);
    media->setInternalMediaState(KVMedia::InternalMediaState(0));
    // A store that failed leaves the medium with this method, which then has to delete it; after
    // success the container owns it.
    if (!m_pMediaContainer->storeMedia(media, QString())) {
        media->deleteLater();
        return nullptr;
    }
    return media;
}

KVMedia* KVTextEdit::storeMediaImage(KVMedia::KVImageType imageType, const QImage& image, const QString& fileName,
                                     QString latex) const
{
    return storeMediaImage(imageType, KVMedia::getMediaAsBytesFromImage(image, imageType), fileName, latex);
}

KVMedia* KVTextEdit::storeMediaAudioVideo(QString path, KVConnection::KVMediaType type) const
{
    if (!m_pMediaContainer || !m_pMediaContainer->hasFileCardSet())
        return nullptr;
    // The stored name takes only a suffix of the service's lists, never the file's own name.
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool supported = false;
    KVConnection::KVMediaType kind = KVConnection::KVMediaTypeInvalid;
    // The suffix decides only whether the file is taken. The medium gets the type the caller asked
    // for, not the kind found here.
    m_pMediaService->checkIfMimetypeIsSupported(supported, kind, suffix);
    if (!supported) {
        KVLogger::instance()->logError(QStringLiteral("Media of an unsupported file type not stored: .") + suffix);
        return nullptr;
    }
    auto* media = new KVMedia(vocabularyPrefix(true));
    media->setOriginalMediaName(path.split(QLatin1Char('/')).last());
    media->appendMediaFiletype(suffix);
    media->setType(type);
    media->setInternalMediaState(KVMedia::InternalMediaState(0));
    // The copy may take long. setContainerWidget has tied the dialog and its bar to the
    // container's service, which reports the progress.
    m_pMediaSavingDialog->show();
    // Made right before the store, so that it covers exactly what the store does to the disk.
    const KVDiskFullWatch storeWatch;
    if (!m_pMediaContainer->storeMedia(media, path)) {
        media->deleteLater();
        // Closed before the message comes up: the dialog is application modal and stays on top, so
        // it would cover and block the message.
        m_pMediaSavingDialog->reject();
        showMediaNotStored(storeWatch);
        return nullptr;
    }
    m_pMediaSavingDialog->hide();
    return media;
}

// A full disk is told once, naming the folder to free: the container names
// the media folder when the copy found it full, the row's store the database's.
void KVTextEdit::showMediaNotStored(const KVDiskFullWatch& storeWatch) const
{
    if (m_pMediaContainer->lastStoreToldAFullDisk())
        return;
    const QString text = storeWatch.messageOr(KVLanguageText::ui(KVTextId::EditorMediaStoreFailedText),
                                              KVDAOService::getDatabase()->connectionName());
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::EditorMediaStoreFailedTitle), text,
                               KVLanguageText::ui(KVTextId::EditorMediaStoreFailedButton), KVErrorObj());
}

KVMedia* KVTextEdit::createMediaFromQByteArray(const QByteArray& bytes, QImageReader::ImageReaderError&,
                                               KVConnection::KVMediaType type, QString latex) const
{
    if (type != KVConnection::KVMediaTypeImage)
        return nullptr;
    // The formula is kept with its graphics, so that slotInsertLatexFormula can offer it for
    // editing again.
    return storeMediaImage(KVMedia::SVG, bytes, QStringLiteral("latex-generated-image.svg"), latex);
}

void KVTextEdit::insertImage(QImage& image, const QString& fileName, KVMedia::KVImageType imageType)
{
    const KVDiskFullWatch storeWatch;
    KVMedia* media = storeMediaImage(imageType, image, fileName, QString());
    if (!media) {
        // Without a card nothing could be stored in the first place, and no message is shown; with
        // one, the store itself has failed.
        if (m_pMediaContainer && m_pMediaContainer->hasFileCardSet())
            showPictureNotStored(storeWatch);
        return;
    }
    KVTextObject* object = createTextObject(media, image.size());
    if (!object)
        return;
    resizeImageObject(object);
    connectTextObject(object);
    insertKVTextObject(object);
    emit textMustBeSaved();
}

// Gives the current card its own copy of each medium that html refers to under prefix, and
// rewrites the references. A medium named twice is copied once, and both references take the new
// name. References whose copy failed keep the old name.
void KVTextEdit::createMediaFor(QString prefix, QString& html)
{
    if (!m_pMediaContainer || !m_pMediaContainer->getCurrentFileCard())
        return;
    const QString referenceStart = QStringLiteral("<img src=\"") + prefix;
    QSet<QString> seen;
    for (int from = html.indexOf(referenceStart); from >= 0; from = html.indexOf(referenceStart, from + 1)) {
        const int nameStart = from + referenceStart.length();
        const int nameEnd = html.indexOf(QLatin1Char('"'), nameStart);
        // A reference without a closing quote ends the search, with the replacements made so far
        // kept.
        if (nameEnd < 0)
            return;
        const QString oldName = html.mid(nameStart, nameEnd - nameStart);
        if (seen.contains(oldName))
            continue;
        seen.insert(oldName);
        const QString newName = copyMediaIntoCurrentCard(oldName);
        // The replacement below also changes references further on, which the search then meets
        // under the new name; without this entry the copy would be copied again.
        seen.insert(newName);
        // The closing quote is part of the search text, so a name that merely begins with oldName
        // is not touched.
        if (!newName.isEmpty())
            html.replace(referenceStart + oldName + QLatin1Char('"'), referenceStart + newName + QLatin1Char('"'));
    }
}

// Returns the name of the copy, or an empty string if the source was not found or the copy was not
// stored. The copy keeps the extension: "abc.png" gets a fresh name ending in ".png".
QString KVTextEdit::copyMediaIntoCurrentCard(const QString& oldName)
{
    KVMedia media;
    if (!KVDAOService::getDatabase()->loadMediaByMediaName(media, oldName, true))
        return QString();
    const QString extension = oldName.section(QLatin1Char('.'), -1);
    const QString newName = KVFreshIdText::create() + QLatin1Char('.') + extension;
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    // The ids, name and card of the source are replaced, so that a separate medium is stored and
    // the source stays with its card.
    media.setID(0);
    media.setMediaCloudID(0);
    media.setInternalMediaState(KVMedia::InternalMediaState(0));
    media.setMedianame(newName);
    media.setFKFilecard(card->getID());
    media.setFilecardCloudID(card->getFilecardCloudID());
    media.setModified(true);
    // The source may be marked as removed by now, for instance after a cut; its copy is in use and
    // must not carry that mark on.
    if (media.getStatus() == KVConnection::KVObjectStatusRemoved)
        media.setStatus(KVConnection::KVObjectStatusActive);
    if (!KVDAOService::getDatabase()->storeMedia(media, true))
        return QString();
    return newName;
}

// Goes by what QImageReader detects in the file and not by the suffix alone. An unreadable path or
// another kind of file gives an empty format and thus false. The format goes to the caller if a
// pointer is given.
bool KVTextEdit::suffixImpliesImageFile(const QString& path, QByteArray* format)
{
    const QByteArray detected = QImageReader::imageFormat(path);
    if (format)
        *format = detected;
    return !detected.isEmpty() && QImageReader::supportedImageFormats().contains(detected);
}

void KVTextEdit::setHtmlForVocabMedia(KVMedia* media)
{
    setHtml(htmlForVocabMedia(media));
}

// Builds the one centred paragraph that shows a medium in a vocabulary pane. Media other than
// images and audio, and images without a size, give an empty string.
QString KVTextEdit::htmlForVocabMedia(KVMedia* media)
{
    if (!media
        || (media->getType() != KVConnection::KVMediaTypeImage && media->getType() != KVConnection::KVMediaTypeAudio))
        return QString();
    const bool image = media->getType() == KVConnection::KVMediaTypeImage;
    QSize shown = media->getMediaSize();
    // Fitted into 615 x 132, enlarged as well as reduced.
    if (image && shown.isEmpty())
        return QString();
    if (image) {
        // The larger of the two ratios wins, so both sides fit: 1230 x 132 has the ratios 1 and 2
        // and becomes 615 x 66. The size is not empty here, so scale is above 0 for the division.
        const double scale = qMax(shown.height() / 132.0, shown.width() / 615.0);
        shown = QSize(qRound(shown.width() / scale), qRound(shown.height() / scale));
    }
    return QStringLiteral("<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
                          "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><img src=\"%1%2\" width=\"%3\" "
                          "height=\"%4\" /></p>")
        .arg(image ? KVIMAGE : AudioPrefix, media->getMediaName())
        .arg(shown.width())
        .arg(shown.height());
}

QWidget* KVTextEdit::formulaDialogParent()
{
    // Takes the third ancestor, or the editor's window if there are fewer.
    QWidget* ancestor = this;
    for (int step = 0; step < 3 && ancestor; ++step)
        ancestor = ancestor->parentWidget();
    return ancestor ? ancestor : window();
}

// With both a medium and its object this edits the formula in place; otherwise it inserts a new
// one. A cancelled dialog, an empty formula and an unchanged one leave the card as it is.
void KVTextEdit::slotInsertLatexFormula(KVMedia* media, KVImageTextObject* imageTextObject)
{
    const bool editing = media && imageTextObject;
    const QString startLatex = editing ? media->getLatexFormula() : QString();
    if (m_locked)
        return;
    const KVFormulaDialogPresenter::Answer answer =
        KVFormulaDialogPresenter::active()->present(formulaDialogParent(), startLatex);
    if (!answer.accepted || answer.latex.isEmpty())
        return;
    if (!editing) {
        importImageFromLatexFormulaGraphics(answer.graphics, answer.latex);
        return;
    }
    if (answer.latex == media->getLatexFormula())
        return;
    // Kept to put the medium back if storing fails, so that picture and formula still belong
    // together.
    const QByteArray oldBytes = media->getMediaAsBytes();
    const QString oldLatex = media->getLatexFormula();
    media->setData(answer.graphics);
    media->setLatexFormula(answer.latex);
    if (!updateImageAndLatexFormula(media)) {
        media->setData(oldBytes);
        media->setLatexFormula(oldLatex);
        KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::MediaImportFailedTitle),
                                   KVLanguageText::ui(KVTextId::EditorFormulaStoreFailed),
                                   KVLanguageText::ui(KVTextId::MediaImportFailedButton), KVErrorObj());
        return;
    }
    // Every object of the medium takes the new name into its format.
    for (KVTextObject* object : qAsConst(m_liveObjects)) {
        if (object->media() == media)
            resizeImageObject(object);
    }
}

// Stores the changed medium under a new name and moves the container's entry along with it. If the
// store fails, name, entry and internal state go back, and the caller restores bytes and formula.
bool KVTextEdit::updateImageAndLatexFormula(KVMedia* media)
{
    const KVMedia::InternalMediaState oldState = media->getInternalMediaState();
    media->setInternalMediaState(KVMedia::InternalMediaState(0));
    media->setModified(true);
    const QString oldName = media->getMediaName();
    const bool renamed = media->generateNewMediaName();
    if (renamed && !m_pMediaContainer->replaceMedia(oldName, media->getMediaName()))
        KVLogger::instance()->logError(QStringLiteral("Error updateImageAndLatexFormula. replaceMedia failed"));
    if (m_pMediaContainer->storeMedia(media, QString()))
        return true;
    KVLogger::instance()->logError(QStringLiteral("Error updateImageAndLatexFormula. Media couldn't be saved"));
    // The text must keep naming a stored medium.
    if (renamed) {
        // The order matters: the medium still has its new name here, which is the one the
        // container must give up, and takes the old one only afterwards.
        m_pMediaContainer->replaceMedia(media->getMediaName(), oldName);
        media->setMedianame(oldName);
    }
    media->setInternalMediaState(oldState);
    return false;
}

// The container is used but not owned, and may be null. Copies run in the container's service,
// whose signals drive the saving dialog; the editor's own service is there for checks on files.
void KVTextEdit::setContainerWidget(KVMediaContainer* container)
{
    // The old service must let go first, or the progress bar would follow the copies of two
    // containers.
    if (m_pMediaContainer)
        disconnectMediaService(m_pMediaContainer->getMediaServiceRef());
    m_pMediaContainer = container;
    if (!container)
        return;
    KVMediaService* service = container->getMediaServiceRef();
    connect(service, &KVMediaService::signalBytesTotal, m_pMediaSavingProgress, &QProgressBar::setMaximum);
    connect(service, &KVMediaService::signalBytesProcessed, m_pMediaSavingProgress, &QProgressBar::setValue);
    connect(service, &KVMediaService::signalFilesaved, m_pMediaSavingDialog, &QDialog::accept);
}

KVMediaContainer* KVTextEdit::getContainerWidget() const
{
    return m_pMediaContainer;
}

// The container's mark makes storeChangedMedia store the medium; without a container the medium's
// own flag has to do.
void KVTextEdit::markMediaChanged(KVMedia* media)
{
    if (m_pMediaContainer)
        m_pMediaContainer->markChangedInEditor(media);
    else
        media->setModified(true);
}

void KVTextEdit::disconnectMediaService(KVMediaService* service)
{
    disconnect(service, &KVMediaService::signalBytesTotal, m_pMediaSavingProgress, &QProgressBar::setMaximum);
    disconnect(service, &KVMediaService::signalBytesProcessed, m_pMediaSavingProgress, &QProgressBar::setValue);
    disconnect(service, &KVMediaService::signalFilesaved, m_pMediaSavingDialog, &QDialog::accept);
}

// Formatting commands call this first: if a gap ends at the cursor, the focus goes back into it.
void KVTextEdit::refocusCurrentLineEditLater()
{
    if (KVTextObject* gap = clozeGapAt(textCursor().position() - 1))
        focusClozeGap(gap, 2);
}

void KVTextEdit::slotPlayerEntered()
{
    // mousePressEvent reads this on a locked card, where a press goes on to the base class only
    // over a player.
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

// The order of the tests decides. A bitmap without a kvimage_ reference becomes a new picture,
// URLs are imported as files, HTML with the editor's own picture references gets copies of the
// media, and the rest is inserted as content. A vocabulary card takes just the last kind, and of
// that nothing with image data.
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
    // A picture dragged out of an editor arrives here too: it carries image data as well as a
    // kvimage_ reference, so none of the tests above takes it, and it keeps its medium.
    insertOrdinaryContent(source);
}

void KVTextEdit::showPictureNotStored(const KVDiskFullWatch& storeWatch)
{
    const QString text = storeWatch.messageOr(KVLanguageText::ui(KVTextId::PictureCouldNotBeStored),
                                              KVDAOService::getDatabase()->connectionName());
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::MediaImportFailedTitle), text,
                               KVLanguageText::ui(KVTextId::MediaImportFailedButton), KVErrorObj());
}

void KVTextEdit::insertPastedBitmap(const QMimeData* source)
{
    QImage image = qvariant_cast<QImage>(source->imageData());
    // The name of the first URL, if there is one, becomes the medium's original name; a bitmap
    // from the clipboard usually has none.
    const QString name = source->hasUrls() ? source->urls().first().fileName(QUrl::FullyDecoded) : QString();
    if (!image.isNull())
        insertImage(image, name, KVMedia::JPG);
    emit textMustBeSaved();
}

// Takes the files in the order of the drop. A special file or one that the import refuses ends the
// drop with false. A picture that could not be stored, a URL that is no file and a file that was
// not inserted are passed over, and the next one follows.
bool KVTextEdit::insertDroppedUrls(const QList<QUrl>& urls)
{
    KVLogger* logger = KVLogger::instance();
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        logger->logInformation(QStringLiteral("Trying to insert from MimeData: ") + path);
        if (KVImportReport::refusesSpecialFile(this, path))
            return false;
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
    insertPastedContent([this, source]() {
        // Text that comes without HTML goes in as plain text, so that "a < b" is not read as
        // markup.
        if (source->hasImage())
            KVPlaceHolderTextEdit::insertFromMimeData(source);
        else if (source->hasText() && source->html().isEmpty())
            insertPlainText(source->text());
        else
            insertHtml(source->html());
    });
    emit textMustBeSaved();
}

// Runs insert and then works on exactly the range it filled, all in one edit block: build the
// objects, clean the characters, measure the gaps. Frames are cleaned after the block is closed.
void KVTextEdit::insertPastedContent(const std::function<void()>& insert)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    // Counts the characters that the paste leaves alone. With 11 characters and 3 to 5 selected
    // these are 9; if 4 come in, the count is 13 and the end is 3 + 13 - 9 = 7.
    const int untouchedLength = document()->characterCount() - (cursor.selectionEnd() - start);
    cursor.beginEditBlock();
    insert();
    // Measured, not read from the cursor: after a pasted table the cursor
    // does not stand at the end of what was inserted.
    int end = start + document()->characterCount() - untouchedLength;
    // Objects come before the cleaning: the cleaner removes image characters without an object,
    // which before this step would be all the pasted pictures.
    const QList<KVTextObject*> built = searchAndReplace(start, end);
    end = KVPastedContentCleaner::cleanCharacters(document(), start, end);
    // A gap built from pasted text has only the size its tag named, or none:
    // it is measured in its format as a loaded or inserted gap is.
    for (KVTextObject* object : built) {
        if (isClozeGap(object))
            static_cast<KVInputTextObject*>(object)->applyFormatAndAdjustSize();
    }
    cursor.endEditBlock();
    KVPastedContentCleaner::cleanFrames(document(), start, end);
}

bool KVTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    if (m_locked)
        return false;
    // Pictures and files are let through here whatever the base class takes; insertFromMimeData
    // sorts them out.
    if (source->hasImage() || source->hasUrls())
        return true;
    return KVPlaceHolderTextEdit::canInsertFromMimeData(source);
}

// The references may name media of another card. The copies are made before the HTML goes in, so
// that the objects built from it belong to media of the current card.
void KVTextEdit::copyFilecardImageWhenDropped(const QMimeData* source)
{
    QString html = source->html();
    createMediaFor(KVIMAGE, html);
    createMediaFor(KVFORMULA, html);
    // A later paste of the same clipboard content starts from the copies.
    const_cast<QMimeData*>(source)->setHtml(html);
    insertPastedContent([this, source]() { KVPlaceHolderTextEdit::insertFromMimeData(source); });
}

bool KVTextEdit::importImageFromFileSystem(const QString& path)
{
    KVLogger::instance()->logNotice(QStringLiteral("Importing image ") + path);
    if (KVImportReport::refusesSpecialFile(this, path))
        return false;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    // loadMedia returns null both for a picture it cannot read and for one it cannot store. The
    // watch and the error value together let reportImageNotStored tell the two apart.
    const KVDiskFullWatch storeWatch;
    KVMedia* media = loadMedia(path, error, KVConnection::KVMediaTypeImage);
    if (!media) {
        reportImageNotStored(storeWatch, error, path);
        return false;
    }
    saveMediaAndCreateNewTextobject(media, QSize());
    return true;
}

bool KVTextEdit::importImageFromLatexFormulaGraphics(const QByteArray& graphics, QString latex)
{
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    const KVDiskFullWatch storeWatch;
    KVMedia* media = createMediaFromQByteArray(graphics, error, KVConnection::KVMediaTypeImage, latex);
    if (!media) {
        reportImageNotStored(storeWatch, QImageReader::UnknownError, QString());
        return false;
    }
    saveMediaAndCreateNewTextobject(media, QSize());
    return true;
}

// A picture read well but refused by a full disk is told as the full disk.
void KVTextEdit::reportImageNotStored(const KVDiskFullWatch& storeWatch, QImageReader::ImageReaderError error,
                                      const QString& path)
{
    if (storeWatch.diskFilled())
        showPictureNotStored(storeWatch);
    else
        KVImportReport::reportImageError(error, path);
}

// Stored at once, as a picture is: nothing else may store the card before
// another one is shown.
void KVTextEdit::insertAudio(QString path)
{
    if (KVMediaFileImport(this, *m_pMediaService).run(path) == KVMediaFileImport::Inserted)
        emit textMustBeSaved();
}

QMimeData* KVTextEdit::createMimeDataFromSelection() const
{
    return createMimeDataFromSelectionWithoutMedia(nullptr);
}

// Gives the selection without its audio and video, whose tags go to the caller if a list is
// passed, so that they can be put back into the text. The returned data belongs to the caller.
QMimeData* KVTextEdit::createMimeDataFromSelectionWithoutMedia(QStringList* tags) const
{
    std::unique_ptr<QMimeData> standard(KVPlaceHolderTextEdit::createMimeDataFromSelection());
    const QRegExp pattern(AudioVideoTagPattern);
    QString html = standard->html();
    if (tags)
        tags->append(getRegExpMatches(html, pattern));
    html.remove(pattern);
    // A fresh object with HTML and plain text only: the further formats in the standard data still
    // hold the players.
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(standard->text());
    return data;
}

// Returns the whole matches in the order of the text, without overlaps. The pattern is copied
// because searching changes its state.
QStringList KVTextEdit::getRegExpMatches(const QString& text, const QRegExp& pattern)
{
    QStringList matches;
    QRegExp matcher(pattern);
    int offset = 0;
    // A match of length 0 ends the loop, which would otherwise stay at the same offset for good.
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

// Audio and video survive a cut: the clipboard gets the selection without them, and their tags are
// inserted again where the selection stood.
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
    // A tag becomes one image character, so the range needs as many positions as there are tags:
    // two tags put back at 12 are found from 12 to 14.
    searchAndReplace(position, position + tags.size());
    edit.endEditBlock();
    // The players put back are new objects of the same media; marking these as changed has the
    // container store them with its next save.
    for (KVTextObject* object : qAsConst(m_ownedObjects)) {
        if (object->media() && !tags.isEmpty() && joined.contains(object->media()->getMediaName()))
            markMediaChanged(object->media());
    }
    emit textMustBeSaved();
}

int KVTextEdit::documentPositionAt(const QPoint& viewportPoint) const
{
    // A fuzzy hit gives the nearest position even for a point beside or below the text, so a drop
    // there still has a place.
    return document()->documentLayout()->hitTest(documentPoint(viewportPoint), Qt::FuzzyHit);
}

QPointF KVTextEdit::documentPoint(const QPoint& viewportPoint) const
{
    // The layout counts from the top of the document, not from that of the visible part: a point
    // at height 30 with the text scrolled by 200 lies at 230.
    return QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

bool KVTextEdit::isOwnDrag(const QDropEvent* event) const
{
    // Drags started by this class come from the editor, those of the base class may come from its
    // viewport.
    return event->source() == this || event->source() == viewport();
}

void KVTextEdit::dragMoveEvent(QDragMoveEvent* event)
{
    const QTextCursor cursor = textCursor();
    const int position = documentPositionAt(event->pos());
    // Over the inside of its own selection a drag goes nowhere, so the base class is not told of
    // the move.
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
        // This runs while runDrag still waits in exec. The mark tells it that the content fell
        // back on itself and must not be removed as moved.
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
        // The link is not opened yet: the release does that, if the pointer is still on the same
        // link.
        m_mouseState = MouseAnchorPressed;
        m_pressedAnchor = anchor;
        event->accept();
        return;
    }
    if (m_locked) {
        // On a locked card the press reaches the base class only over a player, so that it can
        // still be used.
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

// Returns true if the press on an object has been used up. Within a selection it only notes that a
// drag may follow and returns false, so that the base class still gets the press.
bool KVTextEdit::pressPreparesDrag(QMouseEvent* event)
{
    emit signalTexteditClicked();
    m_pressPoint = documentPoint(event->pos());
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        // The fuzzy hit gives a position even for a press beside the text. The exact hit below
        // requires something under the pointer, so a press in the blank space next to a selected
        // line starts no drag.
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

// Goes by the pointer's current place on the screen, so it makes sense only while a mouse event is
// handled. Players and objects whose widget is not visible are left out.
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
        // Emptied for good: a press that left its link does not open it, even if the pointer comes
        // back before the release.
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
        // A small movement during a click must not count as a drag, so it starts only beyond the
        // distance the platform sets.
        if (m_mouseState == MouseDragPending
            && (point - m_pressPoint).manhattanLength() > QApplication::startDragDistance()
            && !KVLearningInProgress::on) {
            runDrag();
            event->accept();
            return;
        }
    }
    // While a drag may still follow, the base class must not see the move, or it would change the
    // selection that is to be dragged.
    if (m_mouseState == MouseIdle)
        KVPlaceHolderTextEdit::mouseMoveEvent(event);
    else
        event->accept();
}

// Carries the selection or the pressed object out of the editor and removes it here if the target
// took it as a move.
void KVTextEdit::runDrag()
{
    const QTextCursor saved = textCursor();
    auto* drag = new QDrag(this);
    // An object without a selection is selected for a moment, because the data is made from the
    // text cursor; the user's own cursor comes back before the drag starts.
    if (!saved.hasSelection() && m_pDraggedObject)
        setTextCursor(objectCursor(m_pDraggedObject));
    QStringList tags;
    QMimeData* data = createMimeDataFromSelectionWithoutMedia(&tags);
    // A single picture also goes along as image data, so that other programs can take it.
    auto* picture = saved.hasSelection() ? nullptr : qobject_cast<KVImageTextObject*>(m_pDraggedObject);
    if (picture)
        data->setImageData(picture->image());
    drag->setMimeData(data);
    setTextCursor(saved);
    // Waits until the drop is over. If it lands in this editor, dropEvent runs meanwhile and
    // changes the text.
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction);
    if (m_dropped) {
        m_dropped = false;
        return;
    }
    // Both the saved cursor and the object's position have moved along with text dropped before
    // them, so they still name the content to remove. A copy leaves it in place.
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

// A dragged object goes alone. A dragged selection goes like a cut, with its players put back.
void KVTextEdit::removeDraggedContent(const QStringList& tags, const QTextCursor& saved)
{
    if (!m_pDraggedObject) {
        removeSelectionAndInsertTagList(tags, saved);
        return;
    }
    if (m_pDraggedObject->media())
        markMediaChanged(m_pDraggedObject->media());
    // Joined to the drop into this editor, so that one undo puts the object back.
    QTextCursor cursor = objectCursor(m_pDraggedObject);
    cursor.joinPreviousEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void KVTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The button came up before the pointer had moved far enough: this was a click, and the
    // prepared drag is given up.
    if (m_mouseState == MouseDragPending) {
        if (m_locked) {
            event->accept();
            return;
        }
        m_mouseState = MouseIdle;
        m_pDraggedObject = nullptr;
        m_pressPoint = QPointF(-1, -1);
    } else if (m_mouseState == MouseAnchorPressed) {
        // Opened only if press and release hit the same link, and through the policy for links in
        // cards.
        if (!m_pressedAnchor.isEmpty() && anchorAt(event->pos()) == m_pressedAnchor)
            KVExternalLinkPolicy::open(QUrl(m_pressedAnchor), KVExternalLinkPolicy::CardLinks);
        m_mouseState = MouseIdle;
        m_pressedAnchor.clear();
        event->accept();
        return;
    }
    // A click on an object selects its character; the base class would set the cursor beside it.
    if (selectCurrentImageOnSingleClick()) {
        event->accept();
        return;
    }
    KVPlaceHolderTextEdit::mouseReleaseEvent(event);
}

void KVTextEdit::keyPressEvent(QKeyEvent* event)
{
    // Started anew with each key, so the vocabulary formatting waits for a pause in typing.
    m_formatTimer.start();
    if (m_locked) {
        // A locked card can still be scrolled or paged through by keyboard; other keys are
        // swallowed.
        static const QList<int> navigationKeys = {Qt::Key_Down,     Qt::Key_Up,      Qt::Key_Left,
                                                  Qt::Key_Right,    Qt::Key_PageDown, Qt::Key_PageUp};
        if (navigationKeys.contains(event->key()))
            KVPlaceHolderTextEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    // The alignment keys are asked only if the first step did not use the key up.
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

// Prepares what the base class does with a key when nothing is selected. True means that the key
// is used up; after false the base class still gets it.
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
        // Only selects the character, or the word with Alt; the base class then deletes the
        // selection. Delete works the same way forwards.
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
    // A block's length includes its paragraph separator, so an empty item has length 1.
    if (!list || cursor.block().length() > 1)
        return false;
    // Leaving the list and moving the indent back undo together, although adjustIndention uses a
    // cursor of its own.
    cursor.beginEditBlock();
    list->remove(cursor.block());
    adjustIndention(-1);
    cursor.endEditBlock();
    return true;
}

// Control+W toggles superscript and Control+S subscript, and switching one on ends the other.
// Pressing Control+W, Control+S and Control+S again gives superscript, subscript and normal text.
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
    // With Alt the two keys toggle nothing: the mode in force is applied once more, and the key
    // goes on to the base class.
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
    // Plain typing sends no request to save of its own, so leaving the editor is where it is asked
    // for.
    if (document()->isModified())
        emit textMustBeSaved();
    KVPlaceHolderTextEdit::focusOutEvent(event);
}

void KVTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_locked)
        return;
    // Selects an object under the pointer first, so that Copy and Cut in the menu act on it.
    selectCurrentImageOnSingleClick();
    auto* menu = new QMenu(this);
    fillContextMenu(menu);
    KVTranslucentMenu::getInstance()->apply(*menu);
    menu->exec(event->globalPos());
    // The menu has the editor as parent and would otherwise stay until the editor goes.
    delete menu;
}

void KVTextEdit::fillContextMenu(QMenu* menu)
{
    const bool editable = !isReadOnly();
    KVFileCard* card = m_pMediaContainer ? m_pMediaContainer->getCurrentFileCard() : nullptr;
    // The two editors of a multiple choice option are known by their object names; renaming them
    // in the forms would take the option entries from the menu.
    const bool optionEditor = editable && card && card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice
                              && (objectName() == QLatin1String("textBrowserAnswer")
                                  || objectName() == QLatin1String("textBrowserComment"));
    if (optionEditor) {
        menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuAddOption), this, &KVTextEdit::slotAdd);
        // The last option cannot be removed, so the entry appears from two options on.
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
    // Only a selection with an image character can hold a player; the HTML of
    // a long text selection is not worth making on every change.
    if (cursor.hasSelection() && !m_backspaceBehindObject
        && cursor.selectedText().contains(QChar::ObjectReplacementCharacter)
        && audioVideoTag.indexIn(cursor.selection().toHtml()) >= 0) {
        // A selection that holds a player is given up; the cursor stays where it was.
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
    // The timer repeats by nature; stopping it here makes it fire once per pause.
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
    // The document becomes the highlighter's parent and deletes it, so no pointer is kept.
    new KVSyntaxHighlighter(document());
}

// Applies a format to the selection, or to the given unit around the cursor if nothing is
// selected, and to what is typed next. The unit is selected on a copy of the cursor, so the user
// sees no selection appear.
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
    // Text that is no number converts to 0 and is turned away like 0 itself; written this way
    // round, the test also stops a NaN.
    if (!(points > 0))
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    mergeFormat(format, QTextCursor::WordUnderCursor);
}

// Choosing the style that the current list already has ends the list for the selected blocks;
// another style, or no list, makes a new one.
void KVTextEdit::insertList(QTextListFormat::Style style)
{
    refocusCurrentLineEditLater();
    QTextCursor cursor = textCursor();
    QTextList* current = cursor.currentList();
    if (current && current->format().style() == style) {
        cursor.beginEditBlock();
        for (QTextBlock block = document()->findBlock(cursor.selectionStart());
             block.isValid() && block.position() <= cursor.selectionEnd(); block = block.next()) {
            // Blocks within the selection that belong to no list are left alone.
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
    // The indent stops at 0, however often the text is moved left.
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
    // A target without a known beginning is taken as a web address and completed. The tests below
    // then see the completed target.
    if (std::none_of(knownBeginnings.cbegin(), knownBeginnings.cend(),
                     [&target](const QString& beginning) { return target.startsWith(beginning); }))
        target.prepend(QStringLiteral("http://"));
    static const QRegExp urlPattern(QStringLiteral(R"(((mailto\:|(news|(ht|f)tp(s?))\://){1}\S+))"));
    // Blank input has become the bare scheme by now and fails here, as the pattern wants at least
    // one more character behind it. A well-formed target must also pass the policy for links in
    // cards.
    if (!accepted || target.isEmpty() || urlPattern.indexIn(target) < 0
        || !KVExternalLinkPolicy::isAllowed(QUrl(target), KVExternalLinkPolicy::CardLinks))
        return;
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(target);
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    format.setForeground(QBrush(Qt::blue));
    // Selected text becomes the link; without a selection the target itself is inserted as the
    // text of the link.
    if (textCursor().hasSelection())
        mergeFormat(format, QTextCursor::WordUnderCursor);
    else
        textCursor().insertText(target, format);
    emit signalDisableTypeChange();
}

void KVTextEdit::clearLinkFormat()
{
    QTextCursor cursor = textCursor();
    // Without a selection this sets only the format of what is typed next, so the link before the
    // cursor stays as it is.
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
            // Both ends count as touching: a cursor at 8 between fragments 3 to 8 and 8 to 12 gets
            // both, while inside a fragment it gets that one alone.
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

// The bold weight does more than show: firstBoldRun finds the marked word again by it.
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

// The first run of bold characters, blanks inside it included, as [start, end);
// (-1, -1) without bold text. Blanks never start or end a run, and the first
// other character that is not bold ends the scan. Read by fragments: every
// character of one fragment has the same weight.
QPair<int, int> firstBoldRun(const QTextDocument* document)
{
    // Example: the bold text "ab cd" from position 4, followed by a plain word, gives [4, 9). The
    // blank between the bold words is bridged, the one before the plain word is not included.
    QPair<int, int> run(-1, -1);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const bool bold = fragment.charFormat().fontWeight() == QFont::Bold;
            const QString text = fragment.text();
            for (int i = 0; i < text.size(); ++i) {
                if (text.at(i).isSpace())
                    continue;
                if (!bold && run.first >= 0)
                    return run;
                if (bold && run.first < 0)
                    run.first = fragment.position() + i;
                if (bold)
                    run.second = fragment.position() + i + 1;
            }
        }
    }
    return run;
}
}

void KVTextEdit::setVocab()
{
    QTextCursor cursor = textCursor();
    setVocab(cursor, QTextCursor::WordUnderCursor);
}

// Marks the vocabulary of a side: the marks are taken off the whole text, then the first line
// within the range that is not blank is marked, up to the end of the range. A range of blanks
// leaves the side unmarked.
void KVTextEdit::setVocab(QTextCursor& cursor, QTextCursor::SelectionType type)
{
    if (!cursor.hasSelection())
        cursor.select(type);
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    const int rangeEnd = end;
    // Moves the cursor over the whole document, which is why the range was read out before.
    removeAllVocabTags(cursor);
    // One line per round: with a range from 0 to 10 and a blank first line that ends at 2, the
    // second round starts at 3 with its end set back to 10.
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

// Unmarked text is also given the vocabulary size and a white background, so that formats brought
// in by a paste do not stay.
void KVTextEdit::removeAllVocabTags(QTextCursor& cursor)
{
    selectWholeDocument(cursor);
    cursor.mergeCharFormat(vocabularySideFormat(QFont::Normal, Qt::white));
    centreBlocks(cursor);
    alignVerticalForVocab();
}

// Marks the side anew, as happens after each pause in typing. The word marked before is found by
// its bold type; without one the whole text is offered, and setVocab marks its first line that is
// not blank.
void KVTextEdit::formatVocabCard()
{
    QTextCursor cursor = textCursor();
    const QPair<int, int> run = firstBoldRun(document());
    if (run.first >= 0) {
        cursor.setPosition(run.first);
        cursor.setPosition(run.second, QTextCursor::KeepAnchor);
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
    // In view mode 1 nothing is marked, and the sides other than the answer are not touched at
    // all.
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

// Sets the top margin of the root frame, a fixed one or one that centres the text in the editor's
// height. With performance saving on, or on another kind of card, nothing changes.
void KVTextEdit::alignVerticalForVocab()
{
    if (save_Performance || !isVocabularyCard())
        return;
    const int documentHeight = int(document()->size().height());
    // Without a height there is nothing to place.
    if (documentHeight == 0)
        return;
    const bool answer = m_textEditType == KVConnection::KVTextEditTypeAnswer;
    const bool question = m_textEditType == KVConnection::KVTextEditTypeQuestion;
    const bool fixed = (m_learnViewMode == 1 && answer) || (m_learnViewMode == 0 && (answer || question));
    QTextFrame* root = document()->rootFrame();
    // The present format is changed and written back, so the frame's other settings stay. Its top
    // margin is part of the document's height, so centredTopMargin is given both.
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
    // Taken before selectAll, so that setting it again at the end removes the selection from view.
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

// Selects the given unit in the caller's cursor if it has no selection yet, and tells whether
// there is anything in it. The cursor stays changed.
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
    // A cursor of its own does the measuring, so the caller's selection is kept.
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

KVTextObject* KVTextEdit::createTextObject(KVMedia* media, const QSize& size)
{
    // No medium counts as the invalid type and gives an image object without one. The medium's own
    // type chooses the class, and a type without a class gives null, which the callers test for.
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
    // The gaps come in the order of the children, not of the text, so callers find their places by
    // uuid or position.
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
    // The cast is unchecked here and in the gap methods below: callers pass what clozeGaps or
    // isClozeGap has confirmed as a gap.
    return static_cast<const KVInputTextObject*>(gap)->uuid();
}

QString KVTextEdit::clozeGapStyle(const KVTextObject* gap) const
{
    return static_cast<const KVInputTextObject*>(gap)->styleString();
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

// Deletion waits for the event loop, as this may run while one of the object's own signals is
// handled. A gap is cut off from its signals first.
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
    // A picture has no branch: hiding its widget, which detachDeletedObject does, is enough.
    if (auto* gap = qobject_cast<KVInputTextObject*>(object))
        gap->disconnectWithoutDeleteLater();
    else if (auto* audio = qobject_cast<KVAudioTextObject*>(object))
        audio->stopPlayerOnHide();
    else if (auto* video = qobject_cast<KVVideoTextObject*>(object))
        video->stopPlayerOnHide();
}

// Undo brought the object's character back: a gap follows its text again.
void KVTextEdit::attachTextObject(KVTextObject* object)
{
    if (auto* gap = qobject_cast<KVInputTextObject*>(object))
        gap->reconnect(this);
}

void KVTextEdit::setImageResizeAllowed(KVTextObject* object, bool allowed)
{
    if (auto* image = qobject_cast<KVImageTextObject*>(object))
        image->setResizeAllowed(allowed);
}

QImage KVTextEdit::preparedPicture(const KVMedia* media, const QSize& size) const
{
    // Filled only while searchAndReplace builds objects; at other times, or for another size, the
    // result is a null image that the caller must expect.
    return m_preparedPictures.picture(media, size);
}

void KVTextEdit::resizeImageInitially(KVTextObject* object, const QSize& size) const
{
    if (auto* image = qobject_cast<KVImageTextObject*>(object))
        image->resizeImageInitially(size);
}
