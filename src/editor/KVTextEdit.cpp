#include "KVTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSet>
#include <QUuid>
#include <QDebug>
#include <QVBoxLayout>

#include "KVAnswerInputItem.h"
#include "KVApplicationName.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialog.h"
#include "KVErrorObj.h"
#include "KVFileCard.h"
#include "KVFreshIdText.h"
#include "KVFormulaDialogPresenter.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMediaContainer.h"
#include "KVMediaService.h"
#include "KVTextObject.h"
#include "KVTextObjectInterface.h"
#include "KVTextObjectUndoItem.h"
#include "texts/editor.h"
#include "texts/media.h"

const QString KVTextEdit::KVIMAGE = QStringLiteral("kvimage_");
const QString KVTextEdit::KVFORMULA = QStringLiteral("kvformula_");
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
};

QList<ImageCharacter> imageCharactersBetween(QTextDocument* document, int from, int to)
{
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
            if (fragment.length() != 1 || !format.isImageFormat() || format.hasProperty(KVTextObject::ObjectProperty))
                continue;
            const QTextImageFormat image = format.toImageFormat();
            found.append({fragment.position(), image.name(), QSize(int(image.width()), int(image.height()))});
        }
    }
    return found;
}

// A gap's size may carry a fraction ("22.5pt"); anything else counts as 0.
double pointSizeBetween(const QString& html, int from, int end)
{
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
    m_formatTimer.setInterval(100);
    connect(&m_formatTimer, &QTimer::timeout, this, &KVTextEdit::slotTimedOut);
}

KVTextEdit::~KVTextEdit()
{
    clear();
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

bool KVTextEdit::handleEditorKey(QKeyEvent* event, bool& handled)
{
    handled = true;
    const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tabChangesFocus() && event->modifiers().testFlag(Qt::AltModifier)) {
        if (!m_locked) {
            if (event->key() == Qt::Key_Backtab || (tabKey && event->modifiers().testFlag(Qt::ShiftModifier)))
                focusPreviousChild();
            else if (event->key() == Qt::Key_Tab)
                focusNextChild();
        }
        event->ignore();
        return true;
    }
    if (tabKey) {
        if (m_locked) {
            event->ignore();
            return true;
        }
        keyPressEvent(event);
        return event->isAccepted();
    }
    handled = false;
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_N) {
        if (document()->isModified())
            emit textMustBeSaved();
        emit signalAddNewFilecard();
    }
    const int cursorPosition = textCursor().position();
    switch (event->key()) {
    case Qt::Key_Backspace:
        m_backspaceBehindObject = document()->characterAt(cursorPosition - 1) == QChar::ObjectReplacementCharacter;
        break;
    case Qt::Key_Right:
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
    return m_pFilecard && m_pFilecard->getFilecardType() == KVConnection::FilecardTypeCloze
        && m_pFilecard->getDisplayType() == KVConnection::DisplayTypeCloze;
}

QString KVTextEdit::toHtml() const
{
    QString html = KVPlaceHolderTextEdit::toHtml();
    if (!isClozeCardInClozeDisplay())
        return html;
    const int bodyStart = html.indexOf(QLatin1String("<body"));
    if (bodyStart >= 0) {
        const int bodyTagEnd = html.indexOf(QLatin1Char('>'), bodyStart);
        if (bodyTagEnd >= 0)
            html.remove(0, bodyTagEnd + 1);
        const int bodyEnd = html.indexOf(QLatin1String("</body>"));
        if (bodyEnd >= 0)
            html.truncate(bodyEnd);
    }
    appendClozeGapStyles(html);
    return html;
}

void KVTextEdit::appendClozeGapStyles(QString& html) const
{
    for (KVTextObject* gap : clozeGaps()) {
        const int tagStart = html.indexOf(GapTagStart + clozeGapUuid(gap));
        if (tagStart < 0)
            continue;
        const int tagEnd = html.indexOf(QLatin1Char('>'), tagStart);
        if (tagEnd < 0)
            continue;
        const int styled = html.indexOf(FontSizeStyle, tagStart);
        if (styled >= 0 && styled < tagEnd)
            continue;
        html.insert(tagEnd - 1, QStringLiteral("style=\"%1\"").arg(clozeGapStyle(gap).toHtmlEscaped()));
    }
}

void KVTextEdit::setHtml(const QString& html)
{
    clear();
    disconnectDocumentContents();
    KVPlaceHolderTextEdit::setHtml(html);
    const bool undoEnabled = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    searchAndReplace(0, document()->characterCount());
    if (isClozeCardInClozeDisplay())
        restoreClozeGapSizes(html);
    document()->setUndoRedoEnabled(undoEnabled);
    document()->setModified(false);
    connectDocumentContents();
    alignVerticalForVocab();
    emit formatMerged();
}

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
        QTextCursor cursor(document());
        cursor.setPosition(gap->pos());
        cursor.setPosition(gap->pos() + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontPointSize(size);
        cursor.mergeCharFormat(format);
    }
}

void KVTextEdit::searchAndReplace(int from, int to)
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    KVTextObjectUndoItem* undoItem = nullptr;
    for (const ImageCharacter& character : imageCharactersBetween(document(), from, to)) {
        KVTextObject* object = buildObjectForCharacter(character.source, character.size);
        if (!object)
            continue;
        connectTextObject(object);
        if (KVMedia* media = object->media())
            media->incrementRef();
        object->setPos(character.position);
        object->updateFormat();
        m_liveObjects.append(object);
        m_ownedObjects.append(object);
        if (!document()->isUndoRedoEnabled())
            continue;
        if (!undoItem) {
            undoItem = new KVTextObjectUndoItem(this, KVTextObjectUndoItem::insert);
            document()->appendUndoItem(undoItem);
        }
        undoItem->append(object);
    }
    cursor.endEditBlock();
}

KVTextObject* KVTextEdit::buildObjectForCharacter(const QString& source, const QSize& size)
{
    if (source.startsWith(ClozeGapPrefix)) {
        if (!m_pFilecard)
            return nullptr;
        const QString uuid = source.section(QLatin1Char('_'), 1, 1);
        QString answer = source.section(QLatin1Char('_'), 2, -1);
        if (KVAnswerInputItem* item = m_pFilecard->getItemByUuid(uuid))
            answer = item->getAnswer();
        return createClozeGap(uuid, answer);
    }
    // Card HTML comes from the server and from shared lessons: only media
    // references resolve here, never a path on this computer.
    if (!hasMediaPrefix(source))
        return nullptr;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    KVMedia* media = loadMedia(source, error, KVConnection::KVMediaTypeImage);
    return media ? createTextObject(media, size) : nullptr;
}

void KVTextEdit::connectTextObject(KVTextObject* object)
{
    connect(object, &KVTextObject::signalPlayerEntered, this, &KVTextEdit::slotPlayerEntered);
    connect(object, &KVTextObject::signalPlayerLeft, this, &KVTextEdit::slotPlayerLeft);
}

void KVTextEdit::insertKVTextObject(KVTextObject* object)
{
    // Separator, character and undo item undo as one step.
    QTextCursor block = textCursor();
    block.beginEditBlock();
    if (document()->isUndoRedoEnabled())
        document()->appendUndoItem(new KVTextObjectUndoItem(object, this, KVTextObjectUndoItem::insert));
    if (KVMedia* media = object->media())
        media->incrementRef();
    if (!KVPlaceHolderTextEdit::toPlainText().isEmpty())
        insertPlainText(QString(LineSeparator));
    object->insert(textCursor().position());
    m_liveObjects.append(object);
    m_ownedObjects.append(object);
    block.endEditBlock();
    emit formatMerged();
    emit signalDisableTypeChange();
}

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

void KVTextEdit::resizeImageObject(KVTextObject* object) const
{
    if (!object || !object->media())
        return;
    const QImage image = object->media()->media().value<QImage>();
    QSize result = image.size();
    const QSize room = viewport()->size();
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
    const QString uuid = QUuid::createUuid().toString().remove(braces);
    KVTextObject* gap = createClozeGap(uuid, QString());
    connectTextObject(gap);
    insertKVTextObject(gap);
    focusClozeGap(gap, 0);
    emit textMustBeSaved();
}

void KVTextEdit::clear()
{
    disconnectDocumentContents();
    for (KVTextObject* object : qAsConst(m_ownedObjects)) {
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
    for (KVTextObject* object : qAsConst(m_ownedObjects)) {
        if (isImageObject(object))
            setImageResizeAllowed(object, !locked);
    }
    setTextInteractionFlags(locked ? Qt::NoTextInteraction : Qt::TextEditorInteraction);
    setFocusPolicy(locked ? Qt::NoFocus : Qt::WheelFocus);
    setContextMenuPolicy(locked ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    style()->unpolish(this);
    style()->polish(this);
}

bool KVTextEdit::isContentLocked() const
{
    return m_locked;
}

void KVTextEdit::contentsChange(int position, int charsRemoved, int charsAdded)
{
    if (isPerformanceSaving())
        return;
    const int delta = charsAdded - charsRemoved;
    KVTextObjectUndoItem* removeItem = nullptr;
    bool removed = false;
    for (int index = m_liveObjects.size() - 1; index >= 0; --index) {
        KVTextObject* object = m_liveObjects.at(index);
        const int previous = object->pos();
        if (previous < position)
            continue;
        if (previous >= position + charsAdded || !object->hasValidPos())
            object->setPos(previous + delta);
        if (previous >= position + charsRemoved || object->hasValidPos())
            continue;
        if (document()->isUndoRedoEnabled()) {
            if (!removeItem) {
                removeItem = new KVTextObjectUndoItem(this, KVTextObjectUndoItem::remove);
                QTextCursor step(document());
                step.joinPreviousEditBlock();
                document()->appendUndoItem(removeItem);
                step.endEditBlock();
            }
            removeItem->append(object);
        }
        object->setPos(previous);
        detachDeletedObject(object);
        m_liveObjects.removeAt(index);
        removed = true;
    }
    if (removed)
        emit textMustBeSaved();
}

void KVTextEdit::detachDeletedObject(KVTextObject* object)
{
    detachTextObject(object);
    if (QWidget* widget = object->viewport())
        widget->hide();
    if (KVMedia* media = object->media())
        media->decrementRef();
}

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
    m_clozeInputMemory.clear();
    for (KVTextObject* gap : clozeGaps())
        m_clozeInputMemory.insert(clozeGapUuid(gap), clozeGapText(gap));
}

void KVTextEdit::tempLoadClozeInputs()
{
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

KVMedia* KVTextEdit::loadMedia(const QString& name, QImageReader::ImageReaderError& error,
                               KVConnection::KVMediaType type) const
{
    if (!m_pMediaContainer)
        return nullptr;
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
    if (!media || !acceptsType(prefix, media->getType())) {
        qDebug().noquote() << typeMismatchMessage(prefix) + mediaName;
        return nullptr;
    }
    return media;
}

KVMedia* KVTextEdit::importImageFile(const QString& path, QImageReader::ImageReaderError& error) const
{
    const QByteArray format = QImageReader::imageFormat(path);
    const KVMedia::KVImageType imageType = KVMedia::mapStringToImageCodecEnumValue(QString::fromLatin1(format));
    if (imageType == KVMedia::UNKNOWN) {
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
    return storeMediaImage(imageType, file.readAll(), QFileInfo(path).fileName(), QString());
}

bool KVTextEdit::isVocabularyCard() const
{
    return m_pMediaContainer && m_pMediaContainer->getCurrentFileCard()
        && m_pMediaContainer->getCurrentFileCard()->getFilecardType() == KVConnection::FilecardTypeVocabulary;
}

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
    if (!m_pMediaContainer || !m_pMediaContainer->hasFileCardSet())
        return nullptr;
    auto* media = new KVMedia(vocabularyPrefix(false));
    media->appendMediaFiletype(imageType);
    media->setType(KVConnection::KVMediaTypeImage);
    media->setData(bytes);
    media->setOriginalMediaName(fileName);
    media->setLatexFormula(latex);
    media->setInternalMediaState(KVMedia::InternalMediaState(0));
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
    auto* media = new KVMedia(vocabularyPrefix(true));
    media->setOriginalMediaName(path.split(QLatin1Char('/')).last());
    media->appendMediaFiletype(QFileInfo(path).suffix().toLower());
    media->setType(type);
    media->setInternalMediaState(KVMedia::InternalMediaState(0));
    m_pMediaSavingDialog->show();
    if (!m_pMediaContainer->storeMedia(media, path)) {
        media->deleteLater();
        m_pMediaSavingDialog->reject();
        KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::EditorMediaStoreFailedTitle),
                                   KVLanguageText::ui(KVTextId::EditorMediaStoreFailedText),
                                   KVLanguageText::ui(KVTextId::EditorMediaStoreFailedButton), KVErrorObj());
        return nullptr;
    }
    m_pMediaSavingDialog->hide();
    return media;
}

KVMedia* KVTextEdit::createMediaFromQByteArray(const QByteArray& bytes, QImageReader::ImageReaderError&,
                                               KVConnection::KVMediaType type, QString latex) const
{
    if (type != KVConnection::KVMediaTypeImage)
        return nullptr;
    return storeMediaImage(KVMedia::SVG, bytes, QStringLiteral("latex-generated-image.svg"), latex);
}

void KVTextEdit::insertImage(QImage& image, const QString& fileName, KVMedia::KVImageType imageType)
{
    KVMedia* media = storeMediaImage(imageType, image, fileName, QString());
    if (!media)
        return;
    KVTextObject* object = createTextObject(media, image.size());
    if (!object)
        return;
    resizeImageObject(object);
    connectTextObject(object);
    insertKVTextObject(object);
    emit textMustBeSaved();
}

void KVTextEdit::createMediaFor(QString prefix, QString& html)
{
    if (!m_pMediaContainer || !m_pMediaContainer->getCurrentFileCard())
        return;
    const QString referenceStart = QStringLiteral("<img src=\"") + prefix;
    QSet<QString> seen;
    for (int from = html.indexOf(referenceStart); from >= 0; from = html.indexOf(referenceStart, from + 1)) {
        const int nameStart = from + referenceStart.length();
        const int nameEnd = html.indexOf(QLatin1Char('"'), nameStart);
        if (nameEnd < 0)
            return;
        const QString oldName = html.mid(nameStart, nameEnd - nameStart);
        if (seen.contains(oldName))
            continue;
        seen.insert(oldName);
        const QString newName = copyMediaIntoCurrentCard(oldName);
        if (!newName.isEmpty())
            html.replace(referenceStart + oldName + QLatin1Char('"'), referenceStart + newName + QLatin1Char('"'));
    }
}

QString KVTextEdit::copyMediaIntoCurrentCard(const QString& oldName)
{
    KVMedia media;
    if (!KVDAOService::getDatabase()->loadMediaByMediaName(media, oldName, true))
        return QString();
    const QString extension = oldName.section(QLatin1Char('.'), -1);
    const QString newName = KVFreshIdText::create() + QLatin1Char('.') + extension;
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    media.setID(0);
    media.setMediaCloudID(0);
    media.setInternalMediaState(KVMedia::InternalMediaState(0));
    media.setMedianame(newName);
    media.setFKFilecard(card->getID());
    media.setFilecardCloudID(card->getFilecardCloudID());
    media.setModified(true);
    if (media.getStatus() == KVConnection::KVObjectStatusRemoved)
        media.setStatus(KVConnection::KVObjectStatusActive);
    if (!KVDAOService::getDatabase()->storeMedia(media, true))
        return QString();
    return newName;
}

bool KVTextEdit::suffixImpliesImageFile(const QString& path, QByteArray* format)
{
    const QByteArray detected = QImageReader::imageFormat(path);
    if (format)
        *format = detected;
    return !detected.isEmpty() && QImageReader::supportedImageFormats().contains(detected);
}

void KVTextEdit::setHtmlForVocabMedia(KVMedia* media)
{
    if (!media
        || (media->getType() != KVConnection::KVMediaTypeImage && media->getType() != KVConnection::KVMediaTypeAudio)) {
        setHtml(QString());
        return;
    }
    const bool image = media->getType() == KVConnection::KVMediaTypeImage;
    QSize shown = media->getMediaSize();
    if (image && shown.width() > 0 && shown.height() > 0) {
        const double scale = qMax(shown.height() / 132.0, shown.width() / 615.0);
        shown = QSize(qRound(shown.width() / scale), qRound(shown.height() / scale));
    }
    setHtml(QStringLiteral("<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
                           "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><img src=\"%1%2\" width=\"%3\" "
                           "height=\"%4\" /></p>")
                .arg(image ? KVIMAGE : AudioPrefix, media->getMediaName())
                .arg(shown.width())
                .arg(shown.height()));
}

QWidget* KVTextEdit::formulaDialogParent()
{
    QWidget* ancestor = this;
    for (int step = 0; step < 3 && ancestor; ++step)
        ancestor = ancestor->parentWidget();
    return ancestor ? ancestor : window();
}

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
        m_pMediaContainer->replaceMedia(media->getMediaName(), oldName);
        media->setMedianame(oldName);
    }
    media->setInternalMediaState(oldState);
    return false;
}

void KVTextEdit::setContainerWidget(KVMediaContainer* container)
{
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

void KVTextEdit::disconnectMediaService(KVMediaService* service)
{
    disconnect(service, &KVMediaService::signalBytesTotal, m_pMediaSavingProgress, &QProgressBar::setMaximum);
    disconnect(service, &KVMediaService::signalBytesProcessed, m_pMediaSavingProgress, &QProgressBar::setValue);
    disconnect(service, &KVMediaService::signalFilesaved, m_pMediaSavingDialog, &QDialog::accept);
}

KVMediaContainer* KVTextEdit::getContainerWidget() const
{
    return m_pMediaContainer;
}

void KVTextEdit::refocusCurrentLineEditLater()
{
    if (KVTextObject* gap = clozeGapAt(textCursor().position() - 1))
        focusClozeGap(gap, 2);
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
