/*
 * Declares the editor that ties card text to floating KVTextObject widgets, to the media behind
 * them and to the card being edited. Two lists track the objects: m_liveObjects follows what undo
 * and redo show or hide, while m_ownedObjects keeps an object until its insert undo item is
 * dropped. KVTextObjectUndoItem is a friend because it changes both lists and calls the private
 * attach, detach and release helpers directly. The widget base stands first in the class head, as
 * Qt's moc needs the QObject side in front.
 */
#pragma once

#include <functional>

#include <QImageReader>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QRegExp>
#include <QSize>
#include <QStringList>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextListFormat>
#include <QTimer>
#include <QUrl>

#include "KVCardPane.h"
#include "KVConnection.h"
#include "KVMedia.h"
#include "KVPlaceHolderTextEdit.h"
#include "KVPreparedPictures.h"

class KVDialog;
class KVDiskFullWatch;
class KVFileCard;
class KVImageTextObject;
class KVMediaContainer;
class KVMediaService;
class KVTextObject;
class KVTextObjectInterface;
class QHelpEvent;
class QMenu;
class QMimeData;
class QProgressBar;
class QRubberBand;

// The rich-text editor of one card side. Card HTML becomes a document in
// which media and cloze gaps float as embedded objects, and the document
// becomes card HTML again whose references the rest of the program reads.
class KVTextEdit : public KVPlaceHolderTextEdit, public KVCardPane
{
    Q_OBJECT

    friend class KVTextObjectUndoItem;

public:
    // These strings are built at program start. Static initialisers in other source files must not
    // read them, since the order between source files is not fixed.
    static const QString KVIMAGE;
    static const QString KVFORMULA;

    explicit KVTextEdit(QWidget* parent = nullptr);
    // An insert undo item's destructor takes its objects out of m_ownedObjects and calls
    // releaseTextObject on this editor, so such items must be gone before the editor's members
    // are.
    ~KVTextEdit() override;

    bool event(QEvent* event) override;
    // Layouts cache both hints. When a value they depend on changes, updateGeometry() has to be
    // called or the old size stays in force.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // QTextEdit::toHtml is not virtual: a call through a plain QTextEdit pointer gives Qt's own
    // HTML, not this editor's.
    QString toHtml() const override;
    virtual KVMedia* loadMedia(const QString& name, QImageReader::ImageReaderError& error,
                               KVConnection::KVMediaType type) const;

    // Document and objects.
    // The objects built for the references between from and to.
    QList<KVTextObject*> searchAndReplace(int from, int to);
    KVTextObject* createTextObject(KVMedia* media, const QSize& size);
    void connectTextObject(KVTextObject* object);
    void insertKVTextObject(KVTextObject* object);
    void saveMediaAndCreateNewTextobject(KVMedia* media, QSize size);
    void resizeImageObject(KVTextObject* object) const;
    void insertCloze();
    void lockContent(bool locked);
    void tempSaveClozeInputs();
    void tempLoadClozeInputs();
    void setFilecard(KVFileCard* card);
    // The card is held in a QPointer that turns null when the card is deleted, so test the result
    // and do not keep it across a reload.
    KVFileCard* getFilecard() const;
    void setTextEditType(KVConnection::KVTextEditType type);
    KVConnection::KVTextEditType getTextEditType() const override;
    int learnViewMode() const override;
    void setIsToDelete(bool toDelete);
    bool isToDelete() const;
    // This is a reference to the list itself. Undo and redo append to it and remove from it, so
    // copy it before a loop whose body can trigger either.
    const QList<KVTextObject*>& liveTextObjects() const;
    // Also holds objects that an undo has taken out of the text: after an insert is undone, the
    // object has left the live list but must survive for a redo.
    const QList<KVTextObject*>& ownedTextObjects() const;
    // While HTML loads: a picture decoded beforehand for the medium at that size, else null.
    QImage preparedPicture(const KVMedia* media, const QSize& size) const;

    // Media loading and storing.
    KVMedia* storeMediaImage(KVMedia::KVImageType imageType, const QByteArray& bytes, const QString& fileName,
                             QString latex) const;
    // A decoded picture no longer has its file bytes, so storing one means encoding it anew; the
    // overload above starts from bytes that are already encoded.
    KVMedia* storeMediaImage(KVMedia::KVImageType imageType, const QImage& image, const QString& fileName,
                             QString latex) const;
    KVMedia* storeMediaAudioVideo(QString path, KVConnection::KVMediaType type) const;
    KVMedia* createMediaFromQByteArray(const QByteArray& bytes, QImageReader::ImageReaderError& error,
                                       KVConnection::KVMediaType type, QString latex) const;
    void insertImage(QImage& image, const QString& fileName, KVMedia::KVImageType imageType);
    // The HTML is passed by non-const reference, so the caller's string can be rewritten in place;
    // pass a copy if the original is still needed.
    void createMediaFor(QString prefix, QString& html);
    static bool suffixImpliesImageFile(const QString& path, QByteArray* format);
    void setHtmlForVocabMedia(KVMedia* media);
    // The HTML of a vocabulary media pane; empty for no medium.
    static QString htmlForVocabMedia(KVMedia* media);
    // False when the changed formula could not be stored; its old name stays.
    bool updateImageAndLatexFormula(KVMedia* media);
    void setContainerWidget(KVMediaContainer* container);
    KVMediaContainer* getContainerWidget() const;
    void refocusCurrentLineEditLater();

    // Paste, drop and file import.
    void copyFilecardImageWhenDropped(const QMimeData* source);
    bool importImageFromFileSystem(const QString& path);
    bool importImageFromLatexFormulaGraphics(const QByteArray& graphics, QString latex);
    void insertAudio(QString path);
    QMimeData* createMimeDataFromSelectionWithoutMedia(QStringList* tags) const;
    // QRegExp keeps the captures of its last search inside the object, even through const calls,
    // so do not count on the captures in a pattern that was passed in here.
    static QStringList getRegExpMatches(const QString& text, const QRegExp& pattern);
    void cutSelectionWithoutMedia();
    void removeSelectionAndInsertTagList(const QStringList& tags);
    void removeSelectionAndInsertTagList(const QStringList& tags, const QTextCursor& cursor);

    // Mouse, keyboard and context menu.
    bool selectCurrentImageOnSingleClick();
    static bool isCorrectKeyForHighLow(QKeyEvent* event);
    QRubberBand* getRubberBand() const;

    // Character formatting, lists and links.
    void mergeFormat(const QTextCharFormat& format, QTextCursor::SelectionType unit);
    void setBold(bool bold, QTextCursor::SelectionType unit);
    void setItalic(bool italic);
    void setUnderline(bool underline);
    void changeColor(QColor color);
    void changeFontFamily(const QString& family);
    void changeFontSize(const QString& size);
    void insertList(QTextListFormat::Style style);
    void adjustIndention(int step);
    void indentLeft();
    void indentRight();
    void insertLink();
    void clearLinkFormat();
    void cleareLinkFormatBetweenFragments();
    // Fragments are light handles into the document, not copies of its text. An edit can split or
    // join them, so collect them again after changing the text or its formats.
    QList<QTextFragment> cursorAffectedTextFragments(const QTextCursor& cursor) const;

    // Vocabulary layout.
    void setVocab();
    void setVocab(QTextCursor& cursor, QTextCursor::SelectionType type);
    void removeAllVocabTags(QTextCursor& cursor);
    void formatVocabCard();
    void alignVerticalForVocab();
    void initTextEditForVocab();
    static void savePerformance(bool on);
    static bool isPerformanceSaving();
    bool hasValidSelection(QTextCursor& cursor, QTextCursor::SelectionType type);
    // Takes the cursor by value, so the caller's selection stays put. The neighbouring helpers
    // take a reference and can move it.
    bool hasMultipleLinesInSelection(QTextCursor cursor);
    bool isFirstLineInSelectionEmpty(QTextCursor& cursor);
    void selectFirstLineInSelection(QTextCursor& cursor);
    bool hasVocabTag();

    // 1 on the learn view's card panes.
    int m_learnViewMode = 0;

    // One flag shared by the editors of the whole program: switching it for one switches it for
    // the others too, so whoever turns it on must also turn it off.
    static bool save_Performance;

public slots:
    // Hides the QTextEdit slot of the same name, as do clear and cut below. Those are not virtual
    // in Qt, so a call through a QTextEdit pointer bypasses these versions.
    void setHtml(const QString& html);
    void clear();
    void cut();
    void resetVerticalAlignment();
    void slotInsertLatexFormula(KVMedia* media = nullptr, KVImageTextObject* imageTextObject = nullptr);
    // Qt declares the mouse and key handlers protected; here they are public, so other classes can
    // hand events straight to the editor.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The parameters are those of QTextDocument::contentsChange: replacing three characters at
    // position 10 by five arrives as 10, 3, 5. A pure format change reports equal counts for
    // removed and added, so equal counts do not mean that nothing happened.
    void contentsChange(int position, int charsRemoved, int charsAdded);
    void slotTimedOut();
    // Changing the editor's width in response lays the text out again and can bring the same
    // signal back, so a resize made here must settle.
    void documentSizeChanged(const QSizeF& newSize);
    void slotPlayerEntered();
    void slotPlayerLeft();
    void slotAdd();
    void slotRemove();
    void slotSelectionChanged();
    void slotCursorPositionChanged();
    void slotFormatVocabCard();

signals:
    void textMustBeSaved();
    void signalTexteditIsVisible();
    void signalSizeChanged(QSize size);
    void signalTexteditLostFocusSaveIt();
    void signalScrollpointChanged(int y);
    void signalTexteditClicked();
    void signalAddNewFilecard();
    void signalInputOfTexteditFocused(KVTextEdit* editor);
    void signalDisableTypeChange();
    void signalMCAdd();
    void signalMCRemove();
    void formatMerged();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Qt calls this for copy, cut and drag. The clipboard or the drag takes ownership of the
    // result, so it must be a fresh object.
    QMimeData* createMimeDataFromSelection() const override;
    // Qt asks this during drags and in canPaste(), but paste() goes straight to
    // insertFromMimeData, which therefore has to cope with content refused here.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The values are 0, 2 and 3, with no state 1. m_mouseState is a plain int, so the compiler
    // does not stop other numbers from being assigned.
    enum MouseState : int { MouseIdle = 0, MouseDragPending = 2, MouseAnchorPressed = 3 };

    void buildMediaSavingProgressDialog();
    bool showLinkToolTip(QHelpEvent* event);
    // The editor's own keys; handled false hands the event on to the standard handling.
    bool handleEditorKey(QKeyEvent* event, bool& handled);
    KVMedia* loadPrefixedMedia(const QString& prefix, const QString& mediaName) const;
    KVMedia* importImageFile(const QString& path, QImageReader::ImageReaderError& error) const;
    // The new name, or empty when the name loads nothing.
    QString copyMediaIntoCurrentCard(const QString& oldName);
    QWidget* formulaDialogParent();
    // Stored again with the card's next save.
    void markMediaChanged(KVMedia* media);
    void disconnectMediaService(KVMediaService* service);
    // Connect and disconnect belong in pairs: a second plain connect without a disconnect in
    // between makes a Qt slot run twice for one change.
    void connectDocumentContents();
    void disconnectDocumentContents();
    void restoreClozeGapSizes(const QString& html);
    void appendClozeGapStyles(QString& html) const;
    bool isClozeCardInClozeDisplay() const;
    bool isVocabularyCard() const;
    QString vocabularyPrefix(bool audioOrVideo) const;
    KVTextObject* clozeGapAt(int position) const;
    KVTextObject* buildClozeGap(const QString& source);
    KVMedia* referencedMedium(const QString& source) const;
    // Called when an undo or redo hides an object. The object itself must stay alive, because the
    // opposite step shows it again.
    void detachDeletedObject(KVTextObject* object);

    // The bodies of these live with the concrete object classes.
    void installLinkHighlighter();
    KVTextObject* createClozeGap(const QString& uuid, const QString& answer);
    QList<KVTextObject*> clozeGaps() const;
    bool isClozeGap(const KVTextObject* object) const;
    bool isPlayerObject(const KVTextObject* object) const;
    bool isImageObject(const KVTextObject* object) const;
    QString clozeGapUuid(const KVTextObject* gap) const;
    QString clozeGapStyle(const KVTextObject* gap) const;
    QString clozeGapText(const KVTextObject* gap) const;
    void setClozeGapText(KVTextObject* gap, const QString& text);
    void focusClozeGap(KVTextObject* gap, int position);
    // The undo item removes the object from m_ownedObjects before calling this, so that the list
    // does not keep a pointer to a released object.
    void releaseTextObject(KVTextObject* object);
    void detachTextObject(KVTextObject* object);
    // On undo and redo this runs before the object is back in m_liveObjects; showObjects appends
    // it afterwards.
    void attachTextObject(KVTextObject* object);
    void setImageResizeAllowed(KVTextObject* object, bool allowed);
    void resizeImageInitially(KVTextObject* object, const QSize& size) const;

    // Editor input.
    // A pasted picture that was not stored is not in the text either: the user hears why.
    void showPictureNotStored(const KVDiskFullWatch& storeWatch);
    void showMediaNotStored(const KVDiskFullWatch& storeWatch) const;
    void reportImageNotStored(const KVDiskFullWatch& storeWatch, QImageReader::ImageReaderError error,
                              const QString& path);
    void insertPastedBitmap(const QMimeData* source);
    bool insertDroppedUrls(const QList<QUrl>& urls);
    void insertOrdinaryContent(const QMimeData* source);
    // The insertion comes in as a callable, so different kinds of content can share the steps
    // around it.
    void insertPastedContent(const std::function<void()>& insert);
    // Viewport and document points differ by the scroll bar values: with the vertical bar at 200,
    // viewport y 30 is document y 230. KVTextObject::draw applies the reverse shift.
    int documentPositionAt(const QPoint& viewportPoint) const;
    QPointF documentPoint(const QPoint& viewportPoint) const;
    // A drag that began in another application has a null source(), so a missing source means a
    // foreign drag.
    bool isOwnDrag(const QDropEvent* event) const;
    bool pressPreparesDrag(QMouseEvent* event);
    KVTextObject* objectUnderMouse() const;
    void runDrag();
    QTextCursor objectCursor(const KVTextObject* object) const;
    // A QTextCursor moves along with edits to its document. If saved selects 20 to 25 and a drop
    // puts three characters at 5, it then selects 23 to 28, still the dragged text.
    void removeDraggedContent(const QStringList& tags, const QTextCursor& saved);
    bool keyActsOnSelection(QKeyEvent* event);
    bool keyActsAtCursor(QKeyEvent* event);
    void extendCursor(QTextCursor::MoveOperation operation);
    bool endEmptyListItem();
    bool applyVerticalAlignmentKey(QKeyEvent* event);
    void fillContextMenu(QMenu* menu);

    QMap<QString, QString> m_clozeInputMemory;
    KVMediaContainer* m_pMediaContainer = nullptr;
    QList<KVTextObject*> m_ownedObjects;
    QList<KVTextObject*> m_liveObjects;
    QPointF m_pressPoint;
    // A plain pointer that is not cleared when the object is released, so it must not outlast the
    // drag.
    KVTextObject* m_pDraggedObject = nullptr;
    int m_mouseState = MouseIdle;
    QString m_pressedAnchor;
    QRubberBand* m_pRubberBand = nullptr;
    KVConnection::KVTextEditType m_textEditType = KVConnection::KVTextEditTypeAnswer;
    KVDialog* m_pMediaSavingDialog = nullptr;
    QProgressBar* m_pMediaSavingProgress = nullptr;
    bool m_locked = false;
    bool m_playerHovered = false;
    KVMediaService* m_pMediaService = nullptr;
    // Layout handlers are registered with one document layout, so a different document would need
    // this one registered again.
    KVTextObjectInterface* m_pTextObjectInterface = nullptr;
    bool m_vocabReturn = false;
    bool m_dropped = false;
    bool m_backspaceBehindObject = false;
    // Set while an undo or redo shows or hides objects: the card is stored once the text is whole.
    bool m_objectsChangedByUndo = false;
    bool m_superscriptMode = false;
    bool m_subscriptMode = false;
    bool m_toDelete = false;
    // A reload may free the card while the editor still shows it.
    QPointer<KVFileCard> m_pFilecard;
    // Held by value: it is destroyed with the editor and cannot fire afterwards.
    QTimer m_formatTimer;
    KVPreparedPictures m_preparedPictures;
};
