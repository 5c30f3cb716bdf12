#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include "KVConnection.h"
#include "KVVocabMediaHolder.h"

class KVCategory;
class KVCharTable;
class KVEditToolbar;
class KVFileCard;
class KVFilecardUserdataNote;
class KVMedia;
class KVMediaContainer;
class KVMediaService;
class KVNoteEditor;
class KVTextEdit;
class KVDiskFullWatch;
class KVUnstoredCardEdit;
class KVUnstoredCardEdits;
class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QPushButton;
class QSignalMapper;
class Ui_KVFileCardEditView;

// The view in which one whole card of any type is written: its sides, its
// options or wrong alternatives, its vocabulary media, its type and its
// switches. Every change is stored at once through the media container; the
// only flush is the one before another card is shown.
class KVFileCardEditView : public QWidget, public KVVocabMediaHolder
{
    Q_OBJECT

public:
    explicit KVFileCardEditView(QWidget* parent = nullptr);
    ~KVFileCardEditView() override;

    bool event(QEvent* event) override;
    QSize minimumSizeHint() const override;

    void update();
    void clear();
    void saveFilecardChangedBeforeSettingNewCard();
    void retranslateUI();
    void toggleCribVisible();
    void toggleCribInvisible();
    void toggleAnswerVisible();
    void toggleAnswerInvisible();
    void toggleQuestionVisible();
    void toggleQuestionInvisible();
    void showImageAndAudioForVocab();
    void hideImageAndAudioForVocab();
    void initSplitterForVocab();
    void setVocabImageAndAudioSize();
    void disableNextAndPreviousCardButtons();
    KVEditToolbar* getEditToolbar() const;
    void lockContent(bool locked);
    void repositionStretchInToolbar(KVConnection::FilecardType type);
    void disableToolbar(bool disabled);
    bool storeCurrentFilecardChanges();
    // Tries the failed stores of every page again; true when no card keeps an unstored change.
    bool storeUnstoredCards();
    void adjustSplitterQuestionAnswer(const QList<int>& sizes);
    QList<int> getSplitterQuestionAnswerSizes() const;

    void makeQuestionVisible(bool loadMedia);
    void makeQuestionInvisible();
    void makeAnswerVisible(bool loadMedia);
    void makeAnswerInvisible();
    void checkForOldVocabMedia(KVConnection::KVTextEditType editType);
    void deleteVocabMedia(KVMedia* media);
    void setCurrentNotesButtonIcon(KVFileCard* card);
    void showNoteEditorElements();
    void hideNoteEditorElements();

    // For the pages that hold the view and for tests.
    Ui_KVFileCardEditView* form() const;
    KVMediaContainer* mediaContainer() const;
    KVNoteEditor* noteEditor() const;
    KVCharTable* charTable() const;
    QComboBox* typeComboBox() const;
    QPushButton* favouriteButton() const;
    QPushButton* matchCaseButton() const;
    QPushButton* pretendInputsButton() const;
    QPushButton* cribButton() const;
    QPushButton* addAlternativeButton() const;
    QPushButton* notesButton() const;
    QPushButton* importVideoButton() const;
    QPushButton* importAudioButton() const;
    const QVector<KVTextEdit*>& editors() const;

signals:
    void signalFileCardHasChanged(bool changed);
    void stepToNextFilecard(bool forward);
    void signalAddNewFilecard();
    void signalFavouriteStateChanged();

public slots:
    void slotCurrentFilecardChanged(KVFileCard* card);
    void slotSetNewFont(QFont font);
    void slotQuitWorkaround();
    void slotInitViewAfterCreatingNewFilecard(int focusTarget);
    void slotFilecardCreated(KVFileCard* newCard);
    void setFocusOnQuestionTextedit();
    void slotHideNoteEditorElementsOnCategoryChange(KVCategory* category);
    void slotSetCurrentFavouriteIcon(bool on);
    void slotSetPlaceholderText(bool active);
    void slotSetCribTextEmpty();
    void slotSetTextEditsReadOnly(bool readOnly);
    void slotDeleteAndUpdateVocabMedia(KVMedia* media) override;
    void slotSwitchFilecardEditDesign(int newType);
    void slotFileCardQuestionChanged();
    void slotFileCardAnswerChanged();
    void slotFileCardCribChanged();
    void slotFileCardTitleChanged(const QString& title);
    void slotMCAnswerChanged();
    void slotMCCommentChanged();
    void slotMCChangedCheckState();
    void slotMCAnswerSwitched(KVTextEdit* editor);
    void slotToggleCrib(bool checked);
    void slotToggleFavourite(bool checked);
    void slotToggleMatchCase(bool on);
    void slotTogglePretendInputs(bool on);
    void slotDisableTypeChange();
    void slotMaximizeQuestionBrowser();
    void slotMaximizeAnswerBrowser();
    void slotMaximizeCribBrowser();
    void slotReloadWrongClozes();
    void slotAddWrongCloze();
    void removeWrongCLoze(QWidget* lineEdit);
    void slotImportVideo();
    void slotImportAudio();
    void slotShowNoteEditor();
    void slotNoticeEditorFinished(KVFilecardUserdataNote* note);
    void slotAppendToTextEdit(const QString& text);
    void slotHideCharTable();
    void slotUnstoredEditReleased(const KVFileCard* holder);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initEditors();
    // Empties and locks the view without storing what it shows.
    void emptyView();
    // Stores every side whose document is modified; true when one was.
    bool storeModifiedSides();
    void refillAfterVocabularyMediaChange();
    void createTopBar();
    void createWrongAlternativesArea();
    void initConnections();
    void connectTextFields();
    void disconnectTextFields();
    void reinitMCAnswerWidget();
    void setUIStateForCurrentMode(KVFileCard* card);
    void applyTypeDesign(KVConnection::FilecardType type);
    void prepareSidesForVocabulary();
    bool askForTypeChange() const;
    bool hasContentBesidesCrib(KVFileCard* card) const;
    bool hasVocabularyMedia() const;
    bool stillShows(const QPointer<KVFileCard>& card) const;
    // False when a message on the way let go of the card.
    bool emptyCardForVocabularySwitch(const QPointer<KVFileCard>& card);
    void dropStoredMedium(KVMedia* medium);
    void setSwitchesFromCard(KVFileCard* card);
    void setSidePaneVisible(bool question, bool loadMedia);
    using VocabLookup = bool (KVMediaContainer::*)(KVMedia*&);
    void showVocabPane(QWidget* pane, KVTextEdit* editor, VocabLookup lookup, bool loadMedia);
    KVConnection::FilecardType shownType() const;
    QList<QWidget*> vocabMediaPanes() const;
    QList<KVTextEdit*> vocabMediaEditors() const;
    // The sides that turn Control+N into signalAddNewFilecard().
    QList<KVTextEdit*> newCardSides() const;
    bool sideAskedForNewCard(const QKeyEvent* key) const;
    // A failed store is shown once for each card, on a full disk with the
    // folder where space must be freed.
    void reportStore(const KVFileCard* card, bool stored, const KVDiskFullWatch& storeWatch);
    // A store of the shown card: one that fails keeps the card's edit among
    // the unstored edits until a store of it succeeds.
    bool storeCard(const std::function<bool()>& store);
    void retryUnstoredCards(const KVFileCard* justTried);
    bool mayReplaceNewerStore(const KVFileCard& now);
    static KVUnstoredCardEdits* unstoredEdits();
    QList<QString> wrongAlternativeTexts() const;
    QPushButton* createTopBarButton(const char* objectName, const QString& icon, const QSize& iconSize,
                                    bool checkable);

    KVMediaContainer* m_pMediaContainer;
    Ui_KVFileCardEditView* ui;
    QVector<KVTextEdit*> m_editors;
    KVEditToolbar* m_pEditToolbar = nullptr;
    QPushButton* m_pNotesButton = nullptr;
    KVNoteEditor* m_pNoteEditor = nullptr;
    QPushButton* m_pMatchCaseButton = nullptr;
    QPushButton* m_pPretendInputsButton = nullptr;
    QComboBox* m_pTypeComboBox = nullptr;
    QPushButton* m_pCribButton = nullptr;
    QPushButton* m_pAddAlternativeButton = nullptr;
    QPushButton* m_pImportVideoButton = nullptr;
    QPushButton* m_pImportAudioButton = nullptr;
    QPushButton* m_pFavouriteButton = nullptr;
    QHBoxLayout* m_pTopBarLayout = nullptr;
    KVCharTable* m_pCharTable = nullptr;
    KVMediaService* m_pMediaService;
    QSignalMapper* m_pSignalMapper = nullptr;
    bool m_locked = false;
    bool m_loading = false;
    // The question and answer sides carry the vocabulary card's font.
    bool m_vocabularyFonts = false;
};
