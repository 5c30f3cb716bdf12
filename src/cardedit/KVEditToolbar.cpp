/*
 * Ties one set of toolbar actions and combo boxes to one current editor at a time and mirrors that
 * editor's font, colour, alignment and undo state. Focus picks the current editor, through an
 * event filter or an editor's own signal; each switch drops the recorded connections, changes
 * m_pCurrentEdit and connects afresh, in that order. The first entry of m_editors stands for the
 * shown card, whose type decides whether the formatting items or the vocabulary mark are visible.
 */
#include "KVEditToolbar.h"

#include <algorithm>

#include <QActionGroup>
#include <QColorDialog>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

#include "KVCharTable.h"
#include "KVComboBoxFontSize.h"
#include "KVDialogPresenter.h"
#include "KVFileCard.h"
#include "KVFileDialogHandler.h"
#include "KVFontService.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVTextEdit.h"
#include "texts/cardedit-toolbar.h"

const QBrush KVEditToolbar::DEFAULT_FOREGROUND = QBrush(Qt::black, Qt::SolidPattern);

namespace {

const QString IconFolder = QStringLiteral(":/images/recources/img/assets/toolbar/");
const int SwatchSide = 16;
const int VocabularyEditorCount = 7;

QIcon swatch(const QColor& color)
{
    QPixmap pixmap(SwatchSide, SwatchSide);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QKeySequence nativeShortcut(const char* text)
{
    return QKeySequence(QString::fromLatin1(text), QKeySequence::NativeText);
}

}

KVEditToolbar::KVEditToolbar(QVector<KVTextEdit*> editors, QWidget* parent)
    : QToolBar(parent)
{
    for (KVTextEdit* editor : editors) {
        add(editor);
        connect(editor, &KVTextEdit::signalInputOfTexteditFocused, this, &KVEditToolbar::setCurrentMCEditActive);
    }
    m_pCurrentEdit = m_editors.value(0, nullptr);
    // The count is taken after add() has dropped nulls and repeats. With seven editors, mid(3, 4)
    // keeps indexes 3 to 6 as the vocabulary panes; with another number the pane list stays empty
    // and vocabularyPaneFor finds nothing.
    if (m_editors.size() == VocabularyEditorCount)
        m_vocabularyPanes = m_editors.mid(3, 4);
    // The order matters: texts and connections need the actions that createItems makes.
    createItems();
    retranslateUi();
    connectAllSlots();
    if (m_pCurrentEdit)
        updateToolbarState(m_pCurrentEdit->currentCharFormat());
}

KVEditToolbar::~KVEditToolbar()
{
    disconnectAllSlots();
}

// Appends the action at the end of the toolbar, so the call order in createItems is the visible
// order. Each action also enters m_refocusActions, through which connectAllSlots returns the focus
// to the editor after a trigger. The text stays empty until retranslateUi sets it.
QAction* KVEditToolbar::createAction(const QString& icon, const QKeySequence& shortcut, bool checkable)
{
    auto* action = new QAction(QIcon(icon), QString(), this);
    action->setShortcut(shortcut);
    action->setCheckable(checkable);
    addAction(action);
    m_refocusActions.append(action);
    return action;
}

void KVEditToolbar::addSeparatorItem()
{
    m_separators.append(addSeparator());
}

void KVEditToolbar::createItems()
{
    setIconSize(QSize(SwatchSide, SwatchSide));
    m_pFontBox = new QFontComboBox(this);
    m_pFontBox->setFontFilters(QFontComboBox::ScalableFonts);
    m_pFontBox->setEditable(false);
    // A click on the box must not take the keyboard focus from the editor whose text it changes;
    // the size box below follows the same rule.
    m_pFontBox->setFocusPolicy(Qt::NoFocus);
    // As wide as a usual family name, not as the longest one installed.
    m_pFontBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pFontBox->setMinimumContentsLength(10);
    m_pSizeBox = new KVComboBoxFontSize(this);
    m_pSizeBox->setMaxCount(72);
    m_pSizeBox->setFocusPolicy(Qt::NoFocus);
    // A toolbar shows and hides an embedded widget through the action that addWidget returns, so
    // that action is kept, not only the box.
    m_pFontBoxAction = addWidget(m_pFontBox);
    auto* spacer = new QWidget(this);
    spacer->setFixedSize(7, 1);
    addWidget(spacer);
    m_pSizeBoxAction = addWidget(m_pSizeBox);

    // Built without createAction, so this action has no shortcut and is not in m_refocusActions:
    // triggering it does not by itself return the focus to the editor.
    m_pColorAction = new QAction(swatch(DEFAULT_FOREGROUND.color()), QStringLiteral("ChangeColor"), this);
    addAction(m_pColorAction);
    addSeparatorItem();
    m_pUndoAction = createAction(IconFolder + QStringLiteral("undo.png"), QKeySequence::Undo, false);
    m_pRedoAction = createAction(IconFolder + QStringLiteral("redo.png"), QKeySequence::Redo, false);
    addSeparatorItem();
    m_pBoldAction = createAction(IconFolder + QStringLiteral("bold.png"), QKeySequence::Bold, true);
    m_pItalicAction = createAction(IconFolder + QStringLiteral("italic.png"), QKeySequence::Italic, true);
    m_pUnderlineAction = createAction(IconFolder + QStringLiteral("underlined.png"), QKeySequence::Underline, true);
    addSeparatorItem();
    m_pClozeAction = createAction(IconFolder + QStringLiteral("icon-Luckentext.png"),
                                  QKeySequence(Qt::CTRL + Qt::Key_K), false);
    m_pVocabAction = createAction(IconFolder + QStringLiteral("icon-mark-vocab.png"),
                                  QKeySequence(Qt::CTRL + Qt::Key_M), false);
    m_pPictureAction = createAction(IconFolder + QStringLiteral("add picture.png"), nativeShortcut("Ctrl+p"), false);
    m_pFormulaAction = createAction(IconFolder + QStringLiteral("formula.png"), nativeShortcut("Ctrl+f"), false);
    m_pLinkAction = createAction(QStringLiteral(":/images/link_icon.png"), nativeShortcut("Ctrl+g"), true);
    addSeparatorItem();
    m_pAlignLeftAction = createAction(IconFolder + QStringLiteral("align left.png"), nativeShortcut("Ctrl+l"), true);
    m_pAlignCenterAction =
        createAction(IconFolder + QStringLiteral("align center.png"), nativeShortcut("Ctrl+e"), true);
    m_pAlignRightAction =
        createAction(IconFolder + QStringLiteral("align right.png"), nativeShortcut("Ctrl+r"), true);
    m_pAlignmentGroup = new QActionGroup(this);
    m_pAlignmentGroup->setExclusive(true);
    for (QAction* action : {m_pAlignLeftAction, m_pAlignCenterAction, m_pAlignRightAction})
        m_pAlignmentGroup->addAction(action);
    addSeparatorItem();
    m_pOrderedListAction = createAction(IconFolder + QStringLiteral("ordered list.png"),
                                        QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_O), false);
    m_pBulletListAction = createAction(IconFolder + QStringLiteral("bullets.png"),
                                       QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_U), false);
    addSeparatorItem();
    m_pIndentRightAction = createAction(IconFolder + QStringLiteral("indent right.png"), QKeySequence(), false);
    m_pIndentLeftAction = createAction(IconFolder + QStringLiteral("indent left.png"), QKeySequence(), false);
    addSeparatorItem();
    m_pPreviousCardAction = createAction(IconFolder + QStringLiteral("previous_card.png"),
                                         QKeySequence(Qt::CTRL + Qt::Key_PageUp), false);
    m_pNextCardAction = createAction(IconFolder + QStringLiteral("next_card.png"),
                                     QKeySequence(Qt::CTRL + Qt::Key_PageDown), false);
    m_pCharTableAction = createAction(IconFolder + QStringLiteral("ohm.png"), QKeySequence(), false);
}

void KVEditToolbar::retranslateUi()
{
    namespace T = KVTextId;
    // The actions are used without a null check, so createItems must have run. A new action needs
    // an entry here, or it keeps the empty text from createAction.
    const QList<QPair<QAction*, qint64>> texts = {
        {m_pColorAction, T::ToolbarTextColor},       {m_pUndoAction, T::ToolbarUndo},
        {m_pRedoAction, T::ToolbarRedo},             {m_pBoldAction, T::ToolbarBold},
        {m_pItalicAction, T::ToolbarItalic},         {m_pUnderlineAction, T::ToolbarUnderline},
        {m_pClozeAction, T::ToolbarClozeGap},        {m_pVocabAction, T::ToolbarVocabularyMark},
        {m_pPictureAction, T::ToolbarPicture},       {m_pFormulaAction, T::ToolbarFormula},
        {m_pLinkAction, T::ToolbarLink},             {m_pAlignLeftAction, T::ToolbarAlignLeft},
        {m_pAlignCenterAction, T::ToolbarAlignCenter}, {m_pAlignRightAction, T::ToolbarAlignRight},
        {m_pOrderedListAction, T::ToolbarOrderedList}, {m_pBulletListAction, T::ToolbarBulletList},
        {m_pIndentRightAction, T::ToolbarIndentRight}, {m_pIndentLeftAction, T::ToolbarIndentLeft},
        {m_pPreviousCardAction, T::ToolbarPreviousCard}, {m_pNextCardAction, T::ToolbarNextCard}};
    for (const auto& text : texts)
        text.first->setText(KVLanguageText::ui(text.second));
    m_pCharTableAction->setIconText(KVLanguageText::ui(T::ToolbarSpecialCharacters));
    // No visible control opens the character table.
    m_pCharTableAction->setVisible(false);
}

bool KVEditToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (KVTextEdit* editor = findListedEditor(watched))
            setCurrentMCEditActive(editor);
    }
    return QToolBar::eventFilter(watched, event);
}

// Compares addresses only, so any watched object may be passed. An editor taken off both lists
// still has the filter installed but yields null here, and the filter passes over its focus
// events.
KVTextEdit* KVEditToolbar::findListedEditor(QObject* watched) const
{
    for (KVTextEdit* editor : m_mcEditors) {
        if (editor == watched)
            return editor;
    }
    for (KVTextEdit* editor : m_editors) {
        if (editor == watched)
            return editor;
    }
    return nullptr;
}

void KVEditToolbar::addMCEdit(KVTextEdit* edit)
{
    if (!edit || m_mcEditors.contains(edit))
        return;
    watchEditor(edit);
    m_mcEditors.append(edit);
}

void KVEditToolbar::removeMCEdit(KVTextEdit* edit)
{
    m_mcEditors.removeOne(edit);
}

void KVEditToolbar::removeAllMCEdits()
{
    m_mcEditors.clear();
    invalidateCurrentActiveEdit();
}

void KVEditToolbar::invalidateCurrentActiveEdit()
{
    // Rewired at once: the actions never keep working on an editor that left the lists.
    disconnectAllSlots();
    m_pCurrentEdit = m_editors.value(0, nullptr);
    connectAllSlots();
}

void KVEditToolbar::watchEditor(KVTextEdit* edit)
{
    edit->installEventFilter(this);
    // Unique, since an editor may pass here more than once, for example through add() and then
    // addMCEdit(); forgetEditor would otherwise run once per pass.
    connect(edit, &QObject::destroyed, this, &KVEditToolbar::forgetEditor, Qt::UniqueConnection);
}

namespace {

// Compared as objects: an editor that tells of its end is no longer a KVTextEdit.
template <typename Editors>
void removeObject(Editors& editors, const QObject* object)
{
    editors.erase(std::remove_if(editors.begin(), editors.end(),
                                 [object](const QObject* editor) { return editor == object; }),
                  editors.end());
}

}

// Runs when a watched editor is destroyed. If it was the first in m_editors, the next one becomes
// the reference for the card type. If it was a pane, fewer than four remain, and vocabularyPaneFor
// then answers null instead of picking a shifted index.
void KVEditToolbar::forgetEditor(QObject* edit)
{
    removeObject(m_mcEditors, edit);
    removeObject(m_editors, edit);
    removeObject(m_vocabularyPanes, edit);
}

void KVEditToolbar::add(KVTextEdit* edit)
{
    if (!edit || m_editors.contains(edit))
        return;
    watchEditor(edit);
    m_editors.append(edit);
}

void KVEditToolbar::remove(KVTextEdit* edit)
{
    m_editors.removeOne(edit);
}

KVTextEdit* KVEditToolbar::getCurrentTextEdit() const
{
    return m_pCurrentEdit;
}

void KVEditToolbar::setFilecardEditView(KVFileCardEditView* view)
{
    m_pFilecardEditView = view;
}

void KVEditToolbar::setCharTable(KVCharTable* table)
{
    // These two connections are not recorded by connectCurrent, so they outlast a change of
    // editor; slotInsertCharacter looks up the current editor at the moment of the click. Each
    // call connects again, so a second call for the same table would insert a character twice per
    // click.
    connect(m_pCharTableAction, &QAction::triggered, table, &KVCharTable::slotShow);
    connect(table, &KVCharTable::signalCharTableButtonClicked, this, &KVEditToolbar::slotInsertCharacter);
}

void KVEditToolbar::adjustIndention(int step)
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->adjustIndention(step);
}

// Accepts any editor, not only those added by addMCEdit, since the constructor's editors report
// here too. Null is ignored and the old editor stays current.
void KVEditToolbar::setCurrentMCEditActive(KVTextEdit* current)
{
    if (!current)
        return;
    disconnectAllSlots();
    m_pCurrentEdit = current;
    connectAllSlots();
    slotCurrentCharFormatChanged(current->currentCharFormat());
}

// A connection that belongs to the current editor has to be recorded here; one made without it
// would survive a switch and keep acting on the previous editor.
void KVEditToolbar::connectCurrent(const QMetaObject::Connection& connection)
{
    m_currentConnections.append(connection);
}

void KVEditToolbar::connectAllSlots()
{
    KVTextEdit* edit = m_pCurrentEdit;
    if (!edit)
        return;
    connectCurrent(connect(edit, &QTextEdit::currentCharFormatChanged, this,
                           &KVEditToolbar::slotCurrentCharFormatChanged));
    connectCurrent(
        connect(edit, &QTextEdit::cursorPositionChanged, this, &KVEditToolbar::slotCursorPositionChanged));
    connectCurrent(connect(edit, &QTextEdit::selectionChanged, this, &KVEditToolbar::slotSelectionChanged));
    connectCurrent(connect(edit->document(), &QTextDocument::redoAvailable, m_pRedoAction, &QAction::setEnabled));
    connectCurrent(connect(edit->document(), &QTextDocument::undoAvailable, m_pUndoAction, &QAction::setEnabled));
    connectCurrent(connect(m_pUndoAction, &QAction::triggered, edit, &QTextEdit::undo));
    connectCurrent(connect(m_pRedoAction, &QAction::triggered, edit, &QTextEdit::redo));

    // The triggered signal also carries a bool, which these parameterless members drop. The two
    // paging entries name signals, so those actions are simply passed on to whoever listens.
    const QList<QPair<QAction*, void (KVEditToolbar::*)()>> actionSlots = {
        {m_pBoldAction, &KVEditToolbar::slotBold},
        {m_pItalicAction, &KVEditToolbar::slotItalic},
        {m_pUnderlineAction, &KVEditToolbar::slotUnderline},
        {m_pColorAction, &KVEditToolbar::slotChangeColorWaiting},
        {m_pPictureAction, &KVEditToolbar::slotInsertPicture},
        {m_pFormulaAction, &KVEditToolbar::slotInsertLatexFormula},
        {m_pLinkAction, &KVEditToolbar::slotInsertLink},
        {m_pOrderedListAction, &KVEditToolbar::slotInsertOrderedList},
        {m_pBulletListAction, &KVEditToolbar::slotInsertUnorderedList},
        {m_pIndentLeftAction, &KVEditToolbar::slotIndentLeft},
        {m_pIndentRightAction, &KVEditToolbar::slotIndentRight},
        {m_pPreviousCardAction, &KVEditToolbar::signalPageBWD},
        {m_pNextCardAction, &KVEditToolbar::signalPageFWD},
        {m_pClozeAction, &KVEditToolbar::slotInsertCloze},
        {m_pVocabAction, &KVEditToolbar::slotSetVocab}};
    for (const auto& slot : actionSlots)
        connectCurrent(connect(slot.first, &QAction::triggered, this, slot.second));
    connectCurrent(connect(m_pAlignmentGroup, &QActionGroup::triggered, this, &KVEditToolbar::slotAlignText));
    // textActivated comes only from a choice by the user, not from setCurrentIndex, so fontChanged
    // can set the boxes without changing the text.
    connectCurrent(connect(m_pFontBox, &QComboBox::textActivated, this,
                           &KVEditToolbar::slotChangeFontFamily));
    connectCurrent(connect(m_pSizeBox, &QComboBox::textActivated, this,
                           &KVEditToolbar::slotChangeFontSize));

    // The document's undoAvailable and redoAvailable signals tell only of changes, so the state at
    // the moment of connecting has to be read once.
    followUndoSteps();

    // After each action's own effect, since slots run in connection order.
    for (QAction* action : m_refocusActions)
        connectCurrent(connect(action, &QAction::triggered, edit, [edit]() { edit->setFocus(); }));
}

// Also works after the editor has been destroyed: Qt has then ended its connections, and
// disconnecting such a handle has no effect. The list is emptied at the end, so a repeated call
// does nothing.
void KVEditToolbar::disconnectAllSlots()
{
    // The connections of whichever editor they were made for, so that no
    // action ever works on two editors.
    for (const QMetaObject::Connection& connection : m_currentConnections)
        disconnect(connection);
    m_currentConnections.clear();
}

// While text is selected the signal is ignored: slotSelectionChanged then decides which
// character's format the toolbar shows.
void KVEditToolbar::slotCurrentCharFormatChanged(QTextCharFormat format)
{
    if (!m_pCurrentEdit || m_pCurrentEdit->textCursor().hasSelection())
        return;
    updateToolbarState(format);
}

void KVEditToolbar::slotSelectionChanged()
{
    if (!m_pCurrentEdit)
        return;
    // textCursor() returns a copy, so moving it below leaves the selection in the editor alone.
    // charFormat() reads the character before the position: for a selection from 8 back to 3 the
    // position goes from 3 to 4, and the character at index 3 is read.
    QTextCursor cursor = m_pCurrentEdit->textCursor();
    // A backward selection: read the first selected character, not the one before it.
    if (cursor.hasSelection() && cursor.selectionEnd() == cursor.anchor())
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor);
    // While the left button is down, as during a drag, the toolbar keeps its state; a selection
    // made by keyboard updates it at once.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        updateToolbarState(cursor.charFormat());
}

void KVEditToolbar::slotCursorPositionChanged()
{
    if (m_pCurrentEdit)
        alignmentChanged(m_pCurrentEdit->alignment());
}

KVFileCard* KVEditToolbar::referenceCard() const
{
    KVTextEdit* reference = m_editors.value(0, nullptr);
    return reference ? reference->getFilecard() : nullptr;
}

bool KVEditToolbar::isReferenceCardOfType(KVConnection::FilecardType type) const
{
    const KVFileCard* card = referenceCard();
    return card && card->getFilecardType() == type;
}

bool KVEditToolbar::isCurrentCardOfType(KVConnection::FilecardType type) const
{
    return m_pCurrentEdit && m_pCurrentEdit->getFilecard()
        && m_pCurrentEdit->getFilecard()->getFilecardType() == type;
}

// Only shows state: setChecked does not emit triggered, so none of the editing slots run. The
// cloze item follows the current editor's card, the vocabulary layout the first editor's card.
void KVEditToolbar::updateToolbarState(const QTextCharFormat& format)
{
    fontChanged(format.font());
    colorChanged(format.foreground().color());
    m_pLinkAction->setChecked(!format.anchorHref().isEmpty());
    m_pClozeAction->setVisible(isCurrentCardOfType(KVConnection::FilecardTypeCloze));
    updateToolbarStateFor(isReferenceCardOfType(KVConnection::FilecardTypeVocabulary));
}

void KVEditToolbar::fontChanged(const QFont& font)
{
    // QFontInfo names the family really used, which may differ from the one asked for. If the box
    // has no such entry, findText gives -1 and the box shows no choice.
    m_pFontBox->setCurrentIndex(
        m_pFontBox->findText(QFontInfo(font).family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    const qreal size = font.pointSizeF();
    // Half sizes keep their fraction: 10.5 minus 10 is 0.5 and gives "10.5", while 12 gives "12".
    // A font set in pixels has the point size -1 and looks for "-1".
    const bool half = size - qFloor(size) == 0.5;
    const QString sizeText = half ? QString::number(size, 'g', 6) : QString::number(font.pointSize());
    m_pSizeBox->setCurrentIndex(m_pSizeBox->findText(sizeText, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pBoldAction->setChecked(font.bold());
    m_pItalicAction->setChecked(font.italic());
    m_pUnderlineAction->setChecked(font.underline());
}

void KVEditToolbar::colorChanged(const QColor& color)
{
    m_pColorAction->setIcon(swatch(color));
}

void KVEditToolbar::alignmentChanged(Qt::Alignment alignment)
{
    // The bits are tested, not the whole value, so AlignLeft with AlignAbsolute still counts as
    // left, and AlignHCenter matches AlignCenter. Justified text matches none, and the button
    // checked before stays checked.
    if (alignment & Qt::AlignLeft)
        m_pAlignLeftAction->setChecked(true);
    else if (alignment & Qt::AlignCenter)
        m_pAlignCenterAction->setChecked(true);
    else if (alignment & Qt::AlignRight)
        m_pAlignRightAction->setChecked(true);
}

// Serves two purposes: updateToolbarStateFor hides these items on vocabulary cards, and
// disableComponents disables them on any card, so an entry added here changes both.
QList<QAction*> KVEditToolbar::vocabularyHiddenItems() const
{
    return {m_pFontBoxAction,      m_pSizeBoxAction,     m_pColorAction,       m_pUndoAction,
            m_pRedoAction,         m_pBoldAction,        m_pItalicAction,      m_pUnderlineAction,
            m_pFormulaAction,      m_pLinkAction,        m_pAlignLeftAction,   m_pAlignCenterAction,
            m_pAlignRightAction,   m_pOrderedListAction, m_pBulletListAction,  m_pIndentRightAction,
            m_pIndentLeftAction};
}

void KVEditToolbar::updateToolbarStateFor(bool vocabulary)
{
    for (QAction* action : vocabularyHiddenItems() + m_separators)
        action->setVisible(!vocabulary);
    m_pVocabAction->setVisible(vocabulary);
}

QList<QAction*> KVEditToolbar::disableableItems() const
{
    // The paging actions are not included, so disableComponents leaves them to enableBWDButton and
    // enableFWDButton.
    return vocabularyHiddenItems() + QList<QAction*>{m_pClozeAction, m_pVocabAction, m_pPictureAction};
}

void KVEditToolbar::disableComponents(bool disable)
{
    // Enabling turns undo and redo on as well, even with nothing to undo; followUndoSteps at the
    // end corrects that.
    for (QAction* action : disableableItems())
        action->setEnabled(!disable);
    m_pFontBox->setEnabled(!disable);
    m_pSizeBox->setEnabled(!disable);
    if (!disable)
        followUndoSteps();
}

// Enabled, undo and redo still offer only the steps the document has.
void KVEditToolbar::followUndoSteps()
{
    const QTextDocument* document = m_pCurrentEdit ? m_pCurrentEdit->document() : nullptr;
    m_pUndoAction->setEnabled(document && document->isUndoAvailable());
    m_pRedoAction->setEnabled(document && document->isRedoAvailable());
}

void KVEditToolbar::enableBWDButton(bool enable)
{
    m_pPreviousCardAction->setEnabled(enable);
}

void KVEditToolbar::enableFWDButton(bool enable)
{
    m_pNextCardAction->setEnabled(enable);
}

// Takes out the names that the font service reports as added, then puts in just those for this
// lesson, so that fonts of a lesson shown before do not linger in the box.
void KVEditToolbar::removeCustomFontsAndAddForLesson(int lessonId)
{
    KVFontService* fonts = KVFontService::instance();
    for (const QString& name : fonts->getAddedFontNames()) {
        // Looked up afresh for each name, because removeItem shifts the indexes after it; names
        // not in the box give -1 and are skipped.
        const int index = m_pFontBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            m_pFontBox->removeItem(index);
    }
    m_pFontBox->update();
    // The names come from synchronised media: item texts only, never markup.
    for (const QString& name : fonts->getAddedFontNamesForLesson(lessonId)) {
        if (m_pFontBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_pFontBox->addItem(name);
    }
    m_pFontBox->model()->sort(0, Qt::AscendingOrder);
}

QAction* KVEditToolbar::charTableAction() const
{
    return m_pCharTableAction;
}

QAction* KVEditToolbar::boldAction() const
{
    return m_pBoldAction;
}

QAction* KVEditToolbar::undoAction() const
{
    return m_pUndoAction;
}

QAction* KVEditToolbar::redoAction() const
{
    return m_pRedoAction;
}

QAction* KVEditToolbar::previousCardAction() const
{
    return m_pPreviousCardAction;
}

QAction* KVEditToolbar::nextCardAction() const
{
    return m_pNextCardAction;
}

QFontComboBox* KVEditToolbar::fontBox() const
{
    return m_pFontBox;
}

KVComboBoxFontSize* KVEditToolbar::sizeBox() const
{
    return m_pSizeBox;
}

void KVEditToolbar::slotBold()
{
    // The action has switched its state before triggered is sent, so isChecked() is the state
    // wanted now; italic and underline rely on the same.
    if (m_pCurrentEdit)
        m_pCurrentEdit->setBold(m_pBoldAction->isChecked(), QTextCursor::WordUnderCursor);
}

void KVEditToolbar::slotItalic()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->setItalic(m_pItalicAction->isChecked());
}

void KVEditToolbar::slotUnderline()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->setUnderline(m_pUnderlineAction->isChecked());
}

// The dialog in slotChangeColor runs an event loop in which the action could be triggered again;
// the flag turns that second request away. slotChangeColor clears it on both ways out, and a new
// early return there must do so too, or the colour action stays dead.
void KVEditToolbar::slotChangeColorWaiting()
{
    if (m_colorDialogPending)
        return;
    m_colorDialogPending = true;
    slotChangeColor();
}

void KVEditToolbar::slotChangeColor()
{
    KVTextEdit* edit = m_pCurrentEdit;
    if (!edit) {
        m_colorDialogPending = false;
        return;
    }
    const QTextCursor before = edit->textCursor();
    const int start = before.selectionStart();
    const int end = before.selectionEnd();
    const bool selected = before.hasSelection();

    QColorDialog dialog(edit->textColor(), this);
    const bool chosen = KVDialogPresenter::active()->present(dialog) == QDialog::Accepted;
    // On cancel the colour is invalid. It is still handed to changeColor below, while the swatch
    // changes only for a valid one.
    const QColor color = chosen ? dialog.selectedColor() : QColor();

    QTextCursor cursor = edit->textCursor();
    // Restored from start to end, so a selection made from 8 back to 3 returns with its anchor at
    // 3 and its position at 8.
    cursor.setPosition(start);
    if (selected)
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->changeColor(color);
    if (color.isValid())
        colorChanged(color);
    m_colorDialogPending = false;
}

void KVEditToolbar::slotAlignText(QAction* action)
{
    if (!m_pCurrentEdit)
        return;
    Qt::Alignment alignment;
    if (action == m_pAlignLeftAction)
        alignment = Qt::AlignLeft;
    else if (action == m_pAlignCenterAction)
        alignment = Qt::AlignCenter;
    else if (action == m_pAlignRightAction)
        alignment = Qt::AlignRight;
    else
        return;
    m_pCurrentEdit->refocusCurrentLineEditLater();
    // Without AlignAbsolute, Qt swaps left and right in right-to-left paragraphs; with it, left
    // stays left.
    m_pCurrentEdit->setAlignment(alignment | Qt::AlignAbsolute);
}

void KVEditToolbar::slotChangeFontFamily(QString font)
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->changeFontFamily(font);
}

void KVEditToolbar::slotChangeFontSize(QString font)
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->changeFontSize(font);
}

void KVEditToolbar::slotInsertOrderedList()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->insertList(QTextListFormat::ListDecimal);
}

void KVEditToolbar::slotInsertUnorderedList()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->insertList(QTextListFormat::ListDisc);
}

void KVEditToolbar::slotIndentLeft()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->indentLeft();
}

void KVEditToolbar::slotIndentRight()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->indentRight();
}

void KVEditToolbar::slotInsertLatexFormula()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->slotInsertLatexFormula(nullptr, nullptr);
}

void KVEditToolbar::slotInsertLink()
{
    if (!m_pCurrentEdit)
        return;
    // The click has already flipped the state. Inside a link updateToolbarState had checked the
    // action, so a click unchecks it and clears the link; outside, the click checks it and inserts
    // one.
    if (m_pLinkAction->isChecked())
        m_pCurrentEdit->insertLink();
    else
        m_pCurrentEdit->clearLinkFormat();
}

void KVEditToolbar::slotInsertCloze()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->insertCloze();
}

void KVEditToolbar::slotSetVocab()
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->setVocab();
}

void KVEditToolbar::slotInsertCharacter(QString character)
{
    if (m_pCurrentEdit)
        m_pCurrentEdit->insertPlainText(character);
}

// Maps a question or answer editor to the picture pane of the same side and writes that pane's
// type to paneType; when it returns null, paneType is unchanged.
KVTextEdit* KVEditToolbar::vocabularyPaneFor(KVConnection::KVTextEditType editType,
                                             KVConnection::KVTextEditType& paneType) const
{
    // at(0) and at(2) are fixed places: among the constructor's seven editors they are indexes 3
    // and 5. With fewer than four panes those places could hold another editor.
    if (m_vocabularyPanes.size() != 4)
        return nullptr;
    switch (editType) {
    case KVConnection::KVTextEditTypeAnswer:
    case KVConnection::KVTextEditTypeVocabAnswerImage:
        paneType = KVConnection::KVTextEditTypeVocabAnswerImage;
        return m_vocabularyPanes.at(2);
    case KVConnection::KVTextEditTypeQuestion:
    case KVConnection::KVTextEditTypeVocabQuestionImage:
        paneType = KVConnection::KVTextEditTypeVocabQuestionImage;
        return m_vocabularyPanes.at(0);
    default:
        return nullptr;
    }
}

void KVEditToolbar::slotInsertPicture()
{
    namespace T = KVTextId;
    const QStringList filters = {KVLanguageText::ui(T::ToolbarPictureFilterAll),
                                 KVLanguageText::ui(T::ToolbarPictureFilterPng),
                                 KVLanguageText::ui(T::ToolbarPictureFilterJpeg),
                                 KVLanguageText::ui(T::ToolbarPictureFilterGif),
                                 KVLanguageText::ui(T::ToolbarPictureFilterOther)};
    // The dialog and a message about the old picture run the event loop, in
    // which a reload may show another card: the picture is for this one.
    const QPointer<KVFileCard> card = referenceCard();
    const QString path = KVFileDialogHandler::getOpenFileName(
        KVFileDialogHandler::DIALOG_MEDIA, KVLanguageText::ui(T::ToolbarPictureDialogTitle), QString(),
        filters.join(QStringLiteral(";;")), this, QString(), QFileDialog::Options());
    if (path.isEmpty() || !m_pCurrentEdit || card != referenceCard())
        return;
    KVLogger::instance()->logInformation(KVLanguageText::sys(T::ToolbarPictureImportLog) + path);

    if (!isReferenceCardOfType(KVConnection::FilecardTypeVocabulary)) {
        m_pCurrentEdit->importImageFromFileSystem(path);
        return;
    }
    KVConnection::KVTextEditType paneType = KVConnection::KVTextEditTypeAnswer;
    KVTextEdit* pane = vocabularyPaneFor(m_pCurrentEdit->getTextEditType(), paneType);
    if (!pane || !m_pFilecardEditView)
        return;
    // Sent before the import, so a receiver still finds the pane without the new picture. A
    // directly connected receiver has finished when emit returns, which is why the card is
    // compared once more right after it.
    emit signalCheckForOldVocabMedia(paneType);
    if (card != referenceCard())
        return;
    pane->importImageFromFileSystem(path);
    // Reached only after the import into a vocabulary pane; the earlier returns do not send it.
    emit signalVocabMediaChanged();
}
