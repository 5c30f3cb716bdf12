#pragma once

#include <QIcon>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTime>
#include <QWidget>

#include "KVConnection.h"
#include "KVLearningMethod.h"

class KVBoxCountLabel;
class KVClozeLineEdit;
class KVException;
class KVFileCard;
class KVFilecardUserdataNote;
class KVEditToolbar;
class KVNoteEditor;
class KVInputTextObject;
class KVLearnController;
class KVLearnShortcutFilter;
class KVMediaContainer;
class KvLearnAnswerDiffView;
class KVTextEdit;
class QTextEdit;
class QTimer;
class Ui_KVLearnView;

// Page 1 of the main window: one learning session at a time over the lessons
// of the learn selection, every card laid out for its type and answered by
// self-rating, ticks, cloze gaps or a typed answer with its diff, with the
// box counters, the progress pie and the sequence method's clock.
class KVLearnView : public QWidget
{
    Q_OBJECT

public:
    explicit KVLearnView(QWidget* parent = nullptr);
    ~KVLearnView() override;

    // True while the user learns; false while the shown card is edited. The
    // editor's flag, which the card panes below this view read.
    static bool& isLearning;

    // False when the start was refused: the user is told why and the page shows no card.
    bool initializeLearnController(const KVLearningMethod& method);
    void drawNextFileCard();
    bool isTimerEnabled() const;
    bool isTestModeActive() const;
    void updateBoxes();
    void clearBoxes();
    QList<KVBoxCountLabel*> boxLabels() const;
    void getStringRepresentationOfExamResult(int count, QString& out);
    void showDialogAndChangeToEditview(const QString& title, const QString& text);
    void retranslateUI();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void clearLearnView();
    // What was typed in the edit view is stored, or kept with the unstored card edits.
    void saveCardChanges();
    void displayFC(KVFileCard* card);
    void setEditable(bool editable);
    // The main window leaves the page: the clock and the session stop.
    void leavePage();
    // The program closes: a checked answer is rated, the session stops
    // without the result dialog.
    void stopForClosing();
    // What the page stored since the last call: the ids of the cards it
    // showed, whose learning states, statistics and user data (favourite,
    // notes) it may have stored, and whether a card was opened for editing.
    QSet<int> takeShownCardIds();
    bool takeCardEdited();

    int cardState() const;
    bool lastAnswerRight() const;
    KVLearnController* learnController() const;
    KVMediaContainer* mediaContainer() const;
    // Null until the note button was first used.
    KVNoteEditor* noteEditor() const;
    KvLearnAnswerDiffView* answerDiffView() const;
    KvLearnAnswerDiffView* questionDiffView() const;
    // The gaps of the shown cloze card, in text order.
    QList<KVInputTextObject*> clozeGaps() const;
    QList<KVClozeLineEdit*> clozeTiles() const;

    // One gap's outcome: its uuid named an item, the text was right, and the
    // expected answer as compared.
    struct GapResult
    {
        QString uuid;
        bool known;
        bool right;
        QString expected;
    };
    // Checks (uuid, given text) pairs against the card's input items.
    static QList<GapResult> checkClozeAnswers(const KVFileCard& card, const QList<QPair<QString, QString>>& given);


signals:
    void signalGetCurrentLearnSelection(QList<int>& pio_learnSelection);
    void signalLearnViewFileCardPath(QString category, QString lesson);
    void signalUpdateTimer(QTime elapsedTime);
    void signalTimerActive(bool active);
    void signalLearnDialogClosed();
    void signalViewChanged();
    void signalHideNoteButton();
    void signalShowNoteButton(bool hasNotes);
    void signalEnableNoteButtonLearning(bool enabled);

public slots:
    void slotControllerDrewFileCard(KVFileCard* fileCard);
    void slotFileCardTrue();
    void slotFileCardFalse();
    void slotGetNextFileCardAfterMC();
    void slotShowAnswer();
    void slotSplitterMove(int position, int index);
    void slotToggleCrib();
    void slotTimerUpdated();
    void slotTwistButtonClicked();
    void slotFavouriteClicked(bool isChecked);
    void slotPostOnFacebook();
    void slotTestbutton();
    void setVisible(bool visible) override;
    void slotStartLearning();
    void slotStopLearning(bool sync = false);
    void slotStartEditing(bool checked);
    void slotStartTimer();
    void slotPauseTimer();
    void slotStopTimer();
    void slotDiffMatchPatchFinished(int amountOfErrors = 0, bool answerEntered = false);
    void slotShowNoteEditor();
    void slotNoteEditorFinished(KVFilecardUserdataNote* currentActiveNotice);

private:
    void initCardPanes();
    QList<KVTextEdit*> vocabMediaPanes() const;
    void initVocabLearnWebViews();
    KvLearnAnswerDiffView* createDiffView(QWidget*& wrapper, const QString& name, QLayout* paneLayout);
    void setVocabImageAndAudioSize();
    void initSplitterForVocab();
    void initSplitterForTextcard();
    void saveSplitterState();
    void restoreSplitterState();
    void connectControls();
    void setShortcuts();
    void showBoxIntervals();
    void showStartFailure(const KVException& exception);
    void refuseStart(const QString& title, const QString& message);
    void endLastSession();
    void endOfSession();
    void endOfTest();
    void stopLearning(bool withResultDialog);
    bool rate(bool right, bool drawNext);
    // False, with the user told why, when the answer could not be stored.
    bool storeRating(bool right);
    void displayFCVocabImageAndAudio(KVFileCard* card);
    void prepareVocabAnswerPane();
    void showVocabAnswer(KVFileCard* card);
    void showVocabMedia(bool questionSide, bool inAnswerPanes);
    void layOutCloze(KVFileCard* card);
    void addClozeTiles(KVFileCard* card);
    void prepareClozeGaps(KVFileCard* card);
    void checkClozeCard();
    void deleteClozeTiles();
    void showStandardPaneCaptions();
    void emitCardPath(KVFileCard* card);
    void twistQuestionAnswer();
    void restoreOrderQuestionAnswer();
    void showSides(bool twisted);
    void setCurrentFavouriteIcon();
    bool askToShareResult(int right, int wrong);
    void shareResult(int count);
    KVFileCard* currentCard() const;
    void setCardSide(KVTextEdit* pane, const QString& html);
    static void makeReadOnlyPane(QTextEdit* pane);
    void setRightButtonText(bool standard);
    void saveOpenNote();
    void initEditing();
    void leaveEditView();

    Ui_KVLearnView* ui;
    KVLearnController* m_pLearnController = nullptr;
    KVMediaContainer* m_pMediaContainer;
    // Made when first asked for: its page starts a browser process.
    KVNoteEditor* m_pNoteEditor = nullptr;
    KVEditToolbar* m_pPaneToolbar = nullptr;
    KVLearnShortcutFilter* m_pShortcutFilter = nullptr;
    KVLearningMethod m_currentLearningMethod;
    QTimer* m_pSessionTimer = nullptr;
    QTime m_sessionStart;
    QTime m_accumulatedTime;
    bool m_testFinished = false;
    QIcon m_cribIconInactive;
    QIcon m_cribIconActive;
    QIcon m_favouriteIconEnabled;
    QIcon m_favouriteIconDisabled;
    bool m_lastAnswerRight = false;
    bool m_questionAnswerTwisted = false;
    bool m_cribAlwaysVisible = false;
    bool m_answerCheckedAwaitingNext = false;
    QWidget* m_pVocabLearnQuestionViewWrapper = nullptr;
    QWidget* m_pVocabLearnAnswerViewWrapper = nullptr;
    KvLearnAnswerDiffView* m_pVocabLearnQuestionView = nullptr;
    KvLearnAnswerDiffView* m_pVocabLearnAnswerView = nullptr;
    QString m_savedOwnAnswerHtml;
    int m_cardState = 0;
    QSet<int> m_shownCardIds;
    bool m_cardEdited = false;
    bool m_splitterStatesRead = false;
    QByteArray m_storedQuestionState;
    QByteArray m_storedAnswerState;
};
