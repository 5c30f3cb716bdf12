#pragma once

#include <QBrush>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QToolBar>
#include <QVector>

#include "KVConnection.h"

class KVCharTable;
class KVComboBoxFontSize;
class KVFileCard;
class KVFileCardEditView;
class KVTextEdit;
class QActionGroup;
class QFontComboBox;

// The formatting toolbar of the card editors. One toolbar serves several
// editors and always works on the one that last took the keyboard focus.
class KVEditToolbar : public QToolBar
{
    Q_OBJECT

public:
    static const QBrush DEFAULT_FOREGROUND;

    // The first editor decides the vocabulary mode; with seven editors the
    // last four are the question image, question audio, answer image and
    // answer audio panes of a vocabulary card.
    KVEditToolbar(QVector<KVTextEdit*> editors, QWidget* parent = nullptr);
    ~KVEditToolbar() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The multiple-choice editors, registered while they exist.
    void addMCEdit(KVTextEdit* edit);
    void removeMCEdit(KVTextEdit* edit);
    void removeAllMCEdits();
    // Back to the first editor.
    void invalidateCurrentActiveEdit();

    void add(KVTextEdit* edit);
    void remove(KVTextEdit* edit);

    KVTextEdit* getCurrentTextEdit() const;
    void setFilecardEditView(KVFileCardEditView* view);
    // The special-characters action opens the table; its characters go to
    // the current editor's cursor.
    void setCharTable(KVCharTable* table);
    void adjustIndention(int step);

    void updateToolbarState(const QTextCharFormat& format);
    void fontChanged(const QFont& font);
    void colorChanged(const QColor& color);
    void alignmentChanged(Qt::Alignment alignment);
    void updateToolbarStateFor(bool vocabulary);

    // Paging keeps its own state.
    void disableComponents(bool disable);
    void enableBWDButton(bool enable);
    void enableFWDButton(bool enable);

    // The font box lists the system's scalable fonts and the given lesson's own.
    void removeCustomFontsAndAddForLesson(int lessonId);

    // The items, for the view's wiring and for tests.
    QAction* charTableAction() const;
    QAction* boldAction() const;
    QAction* undoAction() const;
    QAction* redoAction() const;
    QAction* previousCardAction() const;
    QAction* nextCardAction() const;
    QFontComboBox* fontBox() const;
    KVComboBoxFontSize* sizeBox() const;

signals:
    void signalPageFWD();
    void signalPageBWD();
    // A picture for a vocabulary card: first the pane's old medium goes, after
    // the import the view shows the card again.
    void signalCheckForOldVocabMedia(KVConnection::KVTextEditType editType);
    void signalVocabMediaChanged();

public slots:
    void setCurrentMCEditActive(KVTextEdit* current);
    void retranslateUi();
    void slotBold();
    void slotItalic();
    void slotUnderline();
    void slotChangeColor();
    void slotChangeColorWaiting();
    void slotAlignText(QAction* action);
    void slotCurrentCharFormatChanged(QTextCharFormat format);
    void slotCursorPositionChanged();
    void slotChangeFontFamily(QString font);
    void slotChangeFontSize(QString font);
    void slotInsertOrderedList();
    void slotInsertUnorderedList();
    void slotIndentLeft();
    void slotIndentRight();
    void slotInsertPicture();
    void slotInsertLatexFormula();
    void slotInsertLink();
    void slotSelectionChanged();
    void slotInsertCloze();
    void slotSetVocab();
    void slotInsertCharacter(QString character);

private:
    QAction* createAction(const QString& icon, const QKeySequence& shortcut, bool checkable);
    void addSeparatorItem();
    void createItems();
    void connectAllSlots();
    void disconnectAllSlots();
    void connectCurrent(const QMetaObject::Connection& connection);
    KVTextEdit* findListedEditor(QObject* watched) const;
    void watchEditor(KVTextEdit* edit);
    void forgetEditor(QObject* edit);
    KVTextEdit* vocabularyPaneFor(KVConnection::KVTextEditType editType,
                                  KVConnection::KVTextEditType& paneType) const;
    KVFileCard* referenceCard() const;
    bool isReferenceCardOfType(KVConnection::FilecardType type) const;
    bool isCurrentCardOfType(KVConnection::FilecardType type) const;
    QList<QAction*> vocabularyHiddenItems() const;
    QList<QAction*> disableableItems() const;
    void followUndoSteps();

    QVector<KVTextEdit*> m_editors;
    QList<KVTextEdit*> m_mcEditors;
    QPointer<KVTextEdit> m_pCurrentEdit;
    QVector<KVTextEdit*> m_vocabularyPanes;
    KVFileCardEditView* m_pFilecardEditView = nullptr;
    QList<QAction*> m_separators;
    QList<QAction*> m_refocusActions;
    QList<QMetaObject::Connection> m_currentConnections;
    QActionGroup* m_pAlignmentGroup = nullptr;
    QFontComboBox* m_pFontBox = nullptr;
    KVComboBoxFontSize* m_pSizeBox = nullptr;
    QAction* m_pFontBoxAction = nullptr;
    QAction* m_pSizeBoxAction = nullptr;
    QAction* m_pColorAction = nullptr;
    QAction* m_pUndoAction = nullptr;
    QAction* m_pRedoAction = nullptr;
    QAction* m_pBoldAction = nullptr;
    QAction* m_pItalicAction = nullptr;
    QAction* m_pUnderlineAction = nullptr;
    QAction* m_pClozeAction = nullptr;
    QAction* m_pVocabAction = nullptr;
    QAction* m_pPictureAction = nullptr;
    QAction* m_pFormulaAction = nullptr;
    QAction* m_pLinkAction = nullptr;
    QAction* m_pAlignLeftAction = nullptr;
    QAction* m_pAlignCenterAction = nullptr;
    QAction* m_pAlignRightAction = nullptr;
    QAction* m_pOrderedListAction = nullptr;
    QAction* m_pBulletListAction = nullptr;
    QAction* m_pIndentRightAction = nullptr;
    QAction* m_pIndentLeftAction = nullptr;
    QAction* m_pPreviousCardAction = nullptr;
    QAction* m_pNextCardAction = nullptr;
    QAction* m_pCharTableAction = nullptr;
    bool m_colorDialogPending = false;
};
