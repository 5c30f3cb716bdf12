/*
 * Runs the learn page: it starts a session over the selected lessons, lays out each drawn card by
 * its type, checks the answer or lets the learner rate it, and has the rating stored. Cards arrive
 * by signal from the learn controller, and a null card ends the session. The media container holds
 * the current card, which the slots read back through currentCard. m_cardState is 1 while the
 * question is shown, 2 once the answer is shown and 0 after a stop; showing, rating and drawing
 * follow each other in that order.
 */
#include "KVLearnView.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "FlowLayout.h"
#include "KVAnswerInputItem.h"
#include "KVAnswerStatistics.h"
#include "KVBoxCountLabel.h"
#include "KVCategory.h"
#include "KVClozeLineEdit.h"
#include "KVDAOService.h"
#include "KVDiskFullWatch.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVEditToolbar.h"
#include "KVErrorObj.h"
#include "KVFileCardEditView.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVImageTextObject.h"
#include "KVInputTextObject.h"
#include "KVInputDialog.h"
#include "KVInternalEventService.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVLearnShortcutFilter.h"
#include "KVLearningInProgress.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVMultipleChoiceWidget.h"
#include "KVNoteEditor.h"
#include "KVOptionController.h"
#include "KVReportedWrite.h"
#include "KVPieWidget.h"
#include "KVPostOnFacebookDialog.h"
#include "KVRandomSource.h"
#include "KVSettingsService.h"
#include "KVTextEdit.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KvLearnAnswerDiffView.h"
#include "texts/learning.h"
#include "texts/learnview.h"
#include "ui_KVLearnView.h"

// A reference, not a copy: writing it here changes the flag in KVLearningInProgress, which can be
// read without knowing the page.
bool& KVLearnView::isLearning = KVLearningInProgress::on;

namespace {
const QString CribIconActive = QStringLiteral(":/images/recources/img/assets/toolbar/lightbulb_active-26X25.png");
const QString FavouriteEnabled = QStringLiteral(":/images/favourite_enabled");
const QString FavouriteDisabled = QStringLiteral(":/images/favourite_disabled");
// Elapsed time is kept as a QTime counted from midnight, so this value means no time at all.
const QTime ClockZero(0, 0, 0, 0);
// With 4 cards a random session is refused, with 5 it starts.
const int MinimumRandomCards = 5;
const int ResultDialogMinimumAnswers = 10;
// The values endOfTest compares the three-way dialog's result with: the first repeats the wrong
// cards, the second starts the test again, and anything else finishes it.
const int YesResult = 0x4000;
const int NoResult = 0x10000;

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}
}

KVLearnView::KVLearnView(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_KVLearnView)
    , m_pMediaContainer(new KVMediaContainer)
    , m_sessionStart(ClockZero)
    , m_accumulatedTime(ClockZero)
{
    ui->setupUi(this);
    // Needs setupUi first, because the diff views are added to layouts that the form creates.
    initVocabLearnWebViews();
    setVocabImageAndAudioSize();
    ui->pushButtonShowMindMap->hide();
    ui->widgetMCAnswers->setMediaContainer(m_pMediaContainer);
    initCardPanes();
    // The tray of the cloze answer tiles.
    new FlowLayout(ui->textEditQuestion, -1, -1, -1);
    connectControls();
    initSplitterForVocab();
    // The casts give the list one element type, which the compiler cannot deduce from mixed widget
    // classes.
    for (QWidget* hidden : {static_cast<QWidget*>(ui->widgetMCAnswers), ui->widgetQuestionImage, ui->widgetQuestionAudio,
                            ui->widgetAnswerImage, ui->widgetAnswerAudio, ui->widgetCrib, static_cast<QWidget*>(ui->widgetEditFileCard),
                            static_cast<QWidget*>(ui->pushButtonGetNextFileCardAfterMC),
                            static_cast<QWidget*>(ui->labelSelectPossibleAnswers)})
        hidden->hide();
    retranslateUI();
    initSplitterForTextcard();
    // Stays disabled until displayFC shows a card whose two sides can be swapped.
    ui->pushButtonTwistQuestionAnswer->setEnabled(false);
    m_cribIconActive = QIcon(CribIconActive);
    // The form's own icon is the inactive one, so it is remembered before
    // slotControllerDrewFileCard first replaces it.
    m_cribIconInactive = ui->pushButtonShowCrib->icon();
    // Made once: a QIcon from a file name looks up the file's type every time.
    m_favouriteIconEnabled = QIcon(FavouriteEnabled);
    m_favouriteIconDisabled = QIcon(FavouriteDisabled);
    ui->pushButtonFavourite->setProperty("overrideGlobalButtonStyle", true);
    ui->pushButtonFavourite->setFocusPolicy(Qt::NoFocus);
    ui->pushButtonFavourite->setCheckable(true);
    ui->widgetLearnProgress->installEventFilter(this);
    initEditing();
}

// The panes get a toolbar of their own that is never shown: it only follows
// their focus; editing happens in the embedded card edit view.
void KVLearnView::initEditing()
{
    ui->widgetEditFileCard->disableNextAndPreviousCardButtons();
    m_pPaneToolbar = new KVEditToolbar({ui->textEditQuestionImage, ui->textEditQuestion, ui->textEditQuestionAudio,
                                        ui->textEditAnswerImage, ui->textEditAnswer, ui->textEditAnswerAudio},
                                       this);
    if (layout())
        layout()->setMenuBar(m_pPaneToolbar);
    m_pPaneToolbar->hide();
}

// The scroll area sizes itself by the strip's first size hint; the strip
// grows with its style sheet and fonts and would lose its bottom edge.
bool KVLearnView::eventFilter(QObject* watched, QEvent* event)
{
    // A strip with a hint of 90 in a frame 1 pixel wide needs 92, as the frame takes its width at
    // the top and at the bottom.
    if (watched == ui->widgetLearnProgress && event->type() == QEvent::LayoutRequest)
        ui->scrollArea->setMinimumHeight(ui->widgetLearnProgress->sizeHint().height()
                                         + 2 * ui->scrollArea->frameWidth());
    return QWidget::eventFilter(watched, event);
}

KVLearnView::~KVLearnView()
{
    // The controller goes first, while the page is still whole. Deleting ui frees only the struct
    // of pointers; the widgets are children of the page and go with the QWidget base afterwards.
    delete m_pLearnController;
    m_pLearnController = nullptr;
    delete ui;
    delete m_pMediaContainer;
}

void KVLearnView::initCardPanes()
{
    // The crib pane shares the answer's type, while the four vocabulary media panes have a type
    // each. All of them work on the one media container of the page.
    const QList<QPair<KVTextEdit*, KVConnection::KVTextEditType>> panes = {
        {ui->textEditQuestion, KVConnection::KVTextEditTypeQuestion},
        {ui->textEditAnswer, KVConnection::KVTextEditTypeAnswer},
        {ui->textEditCrib, KVConnection::KVTextEditTypeAnswer},
        {ui->textEditQuestionImage, KVConnection::KVTextEditTypeVocabQuestionImage},
        {ui->textEditQuestionAudio, KVConnection::KVTextEditTypeVocabQuestionAudio},
        {ui->textEditAnswerImage, KVConnection::KVTextEditTypeVocabAnswerImage},
        {ui->textEditAnswerAudio, KVConnection::KVTextEditTypeVocabAnswerAudio}};
    for (const auto& pane : panes) {
        pane.first->setContainerWidget(m_pMediaContainer);
        pane.first->setTextEditType(pane.second);
        pane.first->m_learnViewMode = 1;
    }
    for (KVTextEdit* media : vocabMediaPanes())
        media->lockContent(true);
}

QList<KVTextEdit*> KVLearnView::vocabMediaPanes() const
{
    return {ui->textEditQuestionImage, ui->textEditQuestionAudio, ui->textEditAnswerImage, ui->textEditAnswerAudio};
}

void KVLearnView::connectControls()
{
    connect(ui->pushButtonGetNextFileCardAfterMC, SIGNAL(clicked()), this, SLOT(slotGetNextFileCardAfterMC()));
    connect(ui->pushButtonShowMindMap, SIGNAL(clicked()), this, SLOT(slotTestbutton()));
    connect(ui->pushButtonShowCrib, SIGNAL(clicked()), this, SLOT(slotToggleCrib()));
    connect(ui->splitterQuestionAnswer, SIGNAL(splitterMoved(int, int)), this, SLOT(slotSplitterMove(int, int)));
    // Connected ahead of the page's own slots. Qt calls slots in the order of connection, so the
    // pie has counted the card before the next one is drawn.
    for (QPushButton* counted : {ui->pushButtonTrue, ui->pushButtonFalse, ui->pushButtonGetNextFileCardAfterMC})
        connect(counted, SIGNAL(clicked()), ui->widgetPie, SLOT(slotFileCardLearned()));
    connect(ui->pushButtonTrue, SIGNAL(clicked()), this, SLOT(slotFileCardTrue()));
    connect(ui->pushButtonFalse, SIGNAL(clicked()), this, SLOT(slotFileCardFalse()));
    connect(ui->pushButtonShowAnswer, SIGNAL(clicked()), this, SLOT(slotShowAnswer()));
    connect(ui->pushButtonFavourite, SIGNAL(toggled(bool)), this, SLOT(slotFavouriteClicked(bool)));
    connect(ui->pushButtonTwistQuestionAnswer, SIGNAL(clicked()), this, SLOT(slotTwistButtonClicked()));
    // The filter lets the four answering shortcuts pass through the text boxes. The gaps of a
    // cloze text are created per card and get it in prepareClozeGaps.
    m_pShortcutFilter = new KVLearnShortcutFilter({ui->pushButtonShowAnswer, ui->pushButtonTrue, ui->pushButtonFalse,
                                                   ui->pushButtonGetNextFileCardAfterMC},
                                                  this);
    ui->textEditAnswerSelf->installEventFilter(m_pShortcutFilter);
    ui->textEditAnswer->installEventFilter(m_pShortcutFilter);
}

// ------------------------------------------------------------ answer-diff views

void KVLearnView::initVocabLearnWebViews()
{
    m_pVocabLearnQuestionView = createDiffView(m_pVocabLearnQuestionViewWrapper,
                                               QStringLiteral("m_pVocabLearnQuestionView"), ui->verticalLayout);
    m_pVocabLearnAnswerView =
        createDiffView(m_pVocabLearnAnswerViewWrapper, QStringLiteral("m_pVocabLearnAnswerView"), ui->verticalLayout_3);
    // The comparison of a typed vocabulary answer reports back by this signal, not as a return
    // value of showAnswerResult.
    connect(m_pVocabLearnAnswerView, SIGNAL(signalDiffMatchPatchFinished(int, bool)), this,
            SLOT(slotDiffMatchPatchFinished(int, bool)));
}

// Builds the view inside a wrapper and returns the view, handing the wrapper out through the
// reference. The page shows and hides the wrapper alone; the view inside stays visible.
KvLearnAnswerDiffView* KVLearnView::createDiffView(QWidget*& wrapper, const QString& name, QLayout* paneLayout)
{
    wrapper = new QWidget;
    wrapper->setObjectName(name + QStringLiteral("Wrapper"));
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    wrapper->hide();
    auto* view = new KvLearnAnswerDiffView(wrapper);
    view->setObjectName(name);
    view->initWebViewSettings();
    view->setVisible(true);
    layout->addWidget(view);
    paneLayout->addWidget(wrapper);
    return view;
}

void KVLearnView::setVocabImageAndAudioSize()
{
    // The fixed heights match the first and last sizes that initSplitterForVocab gives the image
    // and audio sections.
    for (QTextEdit* image : QList<QTextEdit*>{ui->textEditQuestionImage, ui->textEditAnswerImage})
        image->setFixedHeight(152);
    for (QTextEdit* audio : {ui->textEditQuestionAudio, ui->textEditAnswerAudio})
        audio->setFixedHeight(76);
    for (QTextEdit* pane : vocabMediaPanes()) {
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void KVLearnView::initSplitterForVocab()
{
    ui->splitterQuestionAnswer->setSizes({200, 200});
    for (QSplitter* side : {ui->splitter_2, ui->splitter_21}) {
        side->setSizes({152, 400, 76});
        // The sections of a vocabulary card are fixed in proportion, so their handles cannot be
        // dragged.
        for (int handle = 0; handle < side->count(); ++handle)
            side->handle(handle)->setEnabled(false);
    }
}

void KVLearnView::initSplitterForTextcard()
{
    const int w = ui->splitterQuestionAnswer->width();
    // A splitter 900 pixels wide gives the question 300 and the answer 600.
    ui->splitterQuestionAnswer->setSizes({w / 3, (w / 3) * 2});
    const int v = ui->splitterAnswerAnswer->width();
    ui->splitterAnswerAnswer->setSizes({v / 2, v / 2});
    // The row of buttons has no handle of its own to drag; slotSplitterMove copies the sizes from
    // the panes above it.
    ui->splitterQuestionAnswerButtons->handle(1)->setEnabled(false);
}

void KVLearnView::slotSplitterMove(int, int)
{
    ui->splitterQuestionAnswerButtons->setSizes(ui->splitterQuestionAnswer->sizes());
}

// The states live in the settings file, which is written whole: they are
// written when they changed and read once, then kept here.
void KVLearnView::saveSplitterState()
{
    const QByteArray question = ui->splitterQuestionAnswer->saveState();
    const QByteArray answer = ui->splitterAnswerAnswer->saveState();
    // Skipping is right only once the stored values are known. Before the first read or write they
    // say nothing about the file, so the states are written.
    if (m_splitterStatesRead && question == m_storedQuestionState && answer == m_storedAnswerState)
        return;
    try {
        KVUserSettingsService::setUserLearnViewGeometry(KVUserController::instance()->getCurrentUser()->getName(),
                                                        question, answer);
        m_storedQuestionState = question;
        m_storedAnswerState = answer;
        m_splitterStatesRead = true;
    } catch (const KVException&) {
        // Without a profile the kept values stay as they were, so the next rating tries to store
        // the states again.
        KVLogger::instance()->logWarning(QStringLiteral("KVLearnView: no profile to store the splitter states in"));
    }
}

// Runs after each drawn card, because displayFC sets the splitters back to the standard sizes.
void KVLearnView::restoreSplitterState()
{
    if (!m_splitterStatesRead) {
        const QString user = KVUserController::instance()->getCurrentUser()->getName();
        try {
            m_storedQuestionState = KVUserSettingsService::getUserLearnViewGeometryQuestion(user);
            m_storedAnswerState = KVUserSettingsService::getUserLearnViewGeometryAnswer(user);
            m_splitterStatesRead = true;
        } catch (const KVException&) {
            // The flag stays false after a failure, so the next card reads the settings again.
            return;
        }
    }
    // An empty state means that nothing was stored yet; the splitter then keeps the sizes it has.
    if (!m_storedQuestionState.isEmpty())
        ui->splitterQuestionAnswer->restoreState(m_storedQuestionState);
    if (!m_storedAnswerState.isEmpty())
        ui->splitterAnswerAnswer->restoreState(m_storedAnswerState);
}

void KVLearnView::slotTestbutton()
{
    m_pVocabLearnAnswerView->setHtmlTemplate();
    m_pVocabLearnQuestionView->setHtmlTemplate();
}

// ------------------------------------------------------------ texts

void KVLearnView::retranslateUI()
{
    ui->labelLearnAnswer->setText(text(KVTextId::LearnCaptionAnswer));
    ui->labelLearnAnswerSelf->setText(text(KVTextId::LearnCaptionOwnAnswer));
    ui->labelLearnQuestion->setText(text(KVTextId::LearnCaptionQuestion));
    ui->pushButtonShowAnswer->setText(text(KVTextId::LearnShowAnswer));
    ui->pushButtonShowAnswer->setToolTip(text(KVTextId::LearnShowAnswerTooltip));
    ui->pushButtonShowMindMap->setText(text(KVTextId::LearnReloadTemplates));
    ui->labelCurrentLearning->setText(text(KVTextId::LearnCurrentProgress));
    ui->labelLearnCrib->setText(text(KVTextId::LearnCaptionCrib));
    ui->labelSelectPossibleAnswers->setText(text(KVTextId::LearnSelectAnswers));
    setRightButtonText(true);
    ui->pushButtonTrue->setToolTip(text(KVTextId::LearnRightTooltip));
    ui->pushButtonFalse->setText(text(KVTextId::LearnWrong));
    ui->pushButtonFalse->setToolTip(text(KVTextId::LearnWrongTooltip));
    ui->pushButtonGetNextFileCardAfterMC->setText(text(KVTextId::LearnNextCard));
    ui->pushButtonGetNextFileCardAfterMC->setToolTip(text(KVTextId::LearnNextCardTooltip));
    ui->labelProgress->setText(text(KVTextId::LearnProgress));
    ui->pushButtonTwistQuestionAnswer->setToolTip(text(KVTextId::LearnTwistTooltip));
    ui->pushButtonShowCrib->setToolTip(text(KVTextId::LearnCribTooltip));
    ui->pushButtonFavourite->setToolTip(text(KVTextId::LearnFavouriteTooltip));
    // Has to follow the new button texts, which would otherwise leave the buttons without their
    // shortcuts.
    setShortcuts();
}

// Each box's caption states the interval in force, so it follows the preferences.
void KVLearnView::showBoxIntervals()
{
    const QList<QLabel*> captions = {ui->labelBoxDuration1, ui->labelBoxDuration2, ui->labelBoxDuration3,
                                     ui->labelBoxDuration4, ui->labelBoxDuration5, ui->labelBoxDuration6};
    QList<int> days = {0, 0, 0, 0, 0, 0};
    // getDay fills the six entries through references, so the list must already have six elements.
    KVOptionController::getDay(days[0], days[1], days[2], days[3], days[4], days[5]);
    for (int box = 0; box < captions.size(); ++box) {
        // An interval of 1 reads as daily; for one of 3 the number is put into the text for days.
        captions.at(box)->setText(days.at(box) == 1 ? text(KVTextId::LearnBoxDurationDaily)
                                                    : text(KVTextId::LearnBoxDurationDays).arg(days.at(box)));
    }
}

void KVLearnView::setShortcuts()
{
    ui->pushButtonShowAnswer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    ui->pushButtonTrue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    ui->pushButtonFalse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ui->pushButtonGetNextFileCardAfterMC->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
}

// The standard text belongs to a fresh card. The other one is for a typed vocabulary answer that
// was found wrong but that the learner may still count as known.
void KVLearnView::setRightButtonText(bool standard)
{
    ui->pushButtonTrue->setText(text(standard ? KVTextId::LearnRight : KVTextId::LearnKnownAllTheSame));
    // A new text takes the button's shortcut away.
    ui->pushButtonTrue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
}

// Hiding works as usual, but setVisible(true) only empties the page and renews its texts.
// slotStartLearning calls QWidget::setVisible directly to get past this override; code that wants
// the page on screen has to start a session.
void KVLearnView::setVisible(bool visible)
{
    if (!visible) {
        QWidget::setVisible(false);
        return;
    }
    // The page shows itself when a session starts.
    clearLearnView();
    ui->labelSelectPossibleAnswers->hide();
    retranslateUI();
    showBoxIntervals();
}

// ------------------------------------------------------------ session

void KVLearnView::slotStartLearning()
{
    // Set ahead of the checks; a refused start takes it back through stopLearning.
    isLearning = true;
    m_questionAnswerTwisted = KVOptionController::getOptionTwistQuestionAnswer();
    ui->pushButtonTwistQuestionAnswer->setChecked(m_questionAnswerTwisted);
    clearBoxes();
    showBoxIntervals();
    const QFont font = KVOptionController::getCurrentDefaultFont();
    for (QTextEdit* pane :
         QList<QTextEdit*>{ui->textEditAnswerSelf, ui->textEditQuestion, ui->textEditAnswer, ui->textEditCrib})
        pane->setFont(font);
    int mode = 0;
    KVOptionController::getLearnEngineMode(mode);
    if (mode == KVLearningMethod::RandomId || mode == KVLearningMethod::LongTimeId) {
        initializeLearnController(KVLearningMethod(mode));
    } else if (mode == KVLearningMethod::SequenceId) {
        // Opens the test before the start is tried. If the start is refused, stopLearning sees the
        // sequence method, already stored by then, and marks the test finished again.
        m_testFinished = false;
        // The clock belongs to the test method and starts only when its session did.
        if (initializeLearnController(KVLearningMethod::instanceSequence()))
            slotStartTimer();
    }
    // Also reached after a refused start, so the notice appears over the emptied page.
    QWidget::setVisible(true);
}

// Checks the selection, then replaces the controller and starts it. Each failing path runs
// endLastSession, shows a message and returns false, so the caller has nothing to tidy up.
bool KVLearnView::initializeLearnController(const KVLearningMethod& method)
{
    m_currentLearningMethod = method;
    // Closes the card editor first, which stores what was typed there before the new controller
    // loads the cards.
    setEditable(false);
    QList<int> lessonIds;
    // The receiver fills the list through the reference. It has to be connected directly, or the
    // ids would still be missing at the check below.
    emit signalGetCurrentLearnSelection(lessonIds);
    if (lessonIds.isEmpty()) {
        refuseStart(text(KVTextId::LearnNoticeTitle), text(KVTextId::LearnNoLessonsSelected));
        return false;
    }
    // The controller's engine loads the selection once; its count decides
    // whether the session may start.
    std::unique_ptr<KVLearnController> controller;
    // Until it is accepted, the new controller belongs to the unique_ptr, so each early return
    // below destroys it.
    try {
        controller = std::make_unique<KVLearnController>(method, lessonIds);
    } catch (const KVException& exception) {
        endLastSession();
        showStartFailure(exception);
        return false;
    }
    const int cardCount = controller->getSelectionCardCount();
    if (cardCount == 0) {
        refuseStart(text(KVTextId::LearnNoticeTitle), text(KVTextId::LearnSelectionWithoutCards));
        return false;
    }
    // The minimum holds for the random method alone; the others run with a single card.
    if (cardCount < MinimumRandomCards && method.getID() == KVLearningMethod::RandomId) {
        refuseStart(text(KVTextId::LearnRandomNeedsFiveTitle), text(KVTextId::LearnRandomNeedsFive));
        return false;
    }
    try {
        // The old controller is replaced only now, when the selection has passed the checks.
        delete m_pLearnController;
        m_pLearnController = controller.release();
        // Connected before startLearning, so that a card drawn during the start reaches the page.
        connect(m_pLearnController, SIGNAL(signalFileCardDrawn(KVFileCard*)), this,
                SLOT(slotControllerDrewFileCard(KVFileCard*)));
        const bool withPie = method.getID() != KVLearningMethod::RandomId;
        ui->widgetPie->setVisible(withPie);
        ui->labelProgress->setVisible(withPie);
        // Both widgets are taken out of the grid at each start and put back only where they are
        // shown, so repeated starts do not add them twice and a random session leaves no gap for
        // them.
        ui->gridLayout_2->removeWidget(ui->widgetPie);
        ui->gridLayout_2->removeWidget(ui->labelProgress);
        if (withPie) {
            ui->gridLayout_2->addWidget(ui->widgetPie, 1, 13, 1, 1);
            ui->gridLayout_2->addWidget(ui->labelProgress, 0, 8, 1, 6);
            // The pie needs its total before the first answer is counted.
            ui->widgetPie->setMaxFileCards(m_pLearnController->getFilecardCount());
        }
        m_pLearnController->startLearning();
        m_cribAlwaysVisible = KVOptionController::getOptionIsCribAlwaysVisible();
        ui->pushButtonShowCrib->setChecked(m_cribAlwaysVisible);
        ui->widgetCrib->setVisible(m_cribAlwaysVisible);
        updateBoxes();
        return true;
    } catch (const KVException& exception) {
        // The new controller is already the page's own here, so endLastSession also disposes of
        // it.
        endLastSession();
        showStartFailure(exception);
        return false;
    }
}

void KVLearnView::refuseStart(const QString& title, const QString& message)
{
    endLastSession();
    showDialogAndChangeToEditview(title, message);
}

// A refused start ends what the page still showed: no card of the last
// session stays to be answered under the method just chosen.
void KVLearnView::endLastSession()
{
    // No result dialog: the user is about to see the reason for the refusal instead.
    stopLearning(false);
    clearLearnView();
}

void KVLearnView::showStartFailure(const KVException& exception)
{
    KVInputDialog::showMessage(this, text(KVTextId::LearnStartFailedTitle),
                               text(KVTextId::LearnStartFailed).arg(KVException::getMessage(exception.getErrorCode())),
                               text(KVTextId::LearnConfirm), KVErrorObj());
}

// Only asks for a card; the card itself comes back through slotControllerDrewFileCard, possibly
// before this returns. A failed draw is logged and leaves the page as it is.
void KVLearnView::drawNextFileCard()
{
    if (!m_pLearnController)
        return;
    try {
        m_pLearnController->drawNextFileCardFromLearnEngine();
    } catch (const KVException&) {
        KVLogger::instance()->logError(text(KVTextId::LearnDrawFailed));
    }
}

void KVLearnView::slotControllerDrewFileCard(KVFileCard* fileCard)
{
    if (fileCard) {
        // The question is up and the answer still hidden. This has to be set before displayFC,
        // where showSides reads it to decide whether the back may be seen.
        m_cardState = 1;
        // Collects the ids until takeShownCardIds fetches them.
        m_shownCardIds.insert(fileCard->getID());
        displayFC(fileCard);
    } else {
        endOfSession();
    }
    // Read again instead of using the argument: ending a session may have emptied the page, and
    // starting a test again may have put another card on it.
    KVFileCard* shown = m_pMediaContainer->getCurrentFileCard();
    ui->pushButtonShowCrib->setIcon(shown && !shown->getCrib().isEmpty() ? m_cribIconActive : m_cribIconInactive);
    // Comes after displayFC, which clears the answer pane and would undo the centring.
    if (shown && shown->getFilecardType() == KVConnection::FilecardTypeVocabulary)
        prepareVocabAnswerPane();
    restoreSplitterState();
}

// A test ends with its summary and a choice; the other methods end with a notice whose closing
// leaves the learn page.
void KVLearnView::endOfSession()
{
    if (m_currentLearningMethod.getID() == KVLearningMethod::SequenceId) {
        endOfTest();
        return;
    }
    clearLearnView();
    showDialogAndChangeToEditview(text(KVTextId::LearnNoticeTitle), text(KVTextId::LearnNoMoreCards));
}

void KVLearnView::endOfTest()
{
    const int total = m_pLearnController->getFilecardCount();
    const int wrong = m_pLearnController->getWrongAnswerdFilecardCount();
    // With 20 cards and 3 wrong answers the three places read 20, 17 and 3.
    const QString summary = text(KVTextId::LearnTestSummary).arg(total).arg(total - wrong).arg(wrong);
    // Paused before the dialog opens, so the time spent reading the summary does not count.
    slotPauseTimer();
    int choice = 0;
    // Repeating the wrong cards is offered only if there are some.
    if (wrong > 0) {
        choice = KVInputDialog::showMessageWithThreeChoices(
            this, text(KVTextId::LearnTestFinishedTitle), summary, text(KVTextId::LearnTestRepeatWrong),
            text(KVTextId::LearnTestStartAgain), text(KVTextId::LearnTestFinish));
    } else {
        // The yes button starts again, as its text says.
        const bool again = KVInputDialog::showMessageWithTwoChoices(this, text(KVTextId::LearnTestFinishedTitle), summary,
                                                                    text(KVTextId::LearnTestStartAgain),
                                                                    text(KVTextId::LearnTestFinish), false);
        // In the three-way dialog starting again sits on the second button, so a yes here is
        // translated into that button's value.
        choice = again ? NoResult : 0;
    }
    clearLearnView();
    if (choice == YesResult) {
        // The same controller goes on with the wrong cards, and the clock continues from the time
        // collected so far.
        slotStartTimer();
        drawNextFileCard();
    } else if (choice == NoResult) {
        // The finished session is ended first, since slotStartLearning builds a new controller
        // from the selection in force now.
        slotStopLearning(false);
        slotStartLearning();
    } else {
        m_testFinished = true;
        // Reset ahead of the stop: slotStopLearning would otherwise only pause the clock and keep
        // its time.
        slotStopTimer();
        slotStopLearning(false);
        emit signalLearnDialogClosed();
    }
}

void KVLearnView::slotStopLearning(bool)
{
    // The slot's argument has no effect; each stop through this slot may offer the result dialog.
    stopLearning(true);
}

void KVLearnView::stopLearning(bool withResultDialog)
{
    isLearning = false;
    // The open note and the card editor are saved first, while the card and the controller they
    // belong to still exist.
    saveOpenNote();
    leaveEditView();
    // The checked card is rated, but no next card is drawn for a session that ends.
    if (m_answerCheckedAwaitingNext && m_cardState == 2)
        rate(m_lastAnswerRight, false);
    m_answerCheckedAwaitingNext = false;
    m_pMediaContainer->clearMedia();
    if (m_pLearnController) {
        // Asked before the controller goes, because the counts of right and wrong answers come
        // from it.
        if (withResultDialog)
            slotPostOnFacebook();
        slotPauseTimer();
        m_pLearnController->stopLearning();
        // This can run inside the controller's own signal, when the last card leads through
        // endOfTest to here. Deleting it at once would destroy the sender while it is still
        // emitting.
        m_pLearnController->deleteLater();
        m_pLearnController = nullptr;
    }
    ui->pushButtonTwistQuestionAnswer->setChecked(false);
    m_questionAnswerTwisted = false;
    // From here on isTestModeActive answers false.
    if (m_currentLearningMethod.getID() == KVLearningMethod::SequenceId)
        m_testFinished = true;
    m_cardState = 0;
    emit signalUpdateTimer(ClockZero);
}

void KVLearnView::leavePage()
{
    // Zeroes the clock first; the pause inside stopLearning then finds the timer stopped and adds
    // nothing.
    slotStopTimer();
    slotStopLearning(false);
}

void KVLearnView::stopForClosing()
{
    // Ends the session as usual, but keeps the result dialog from opening while the program
    // closes.
    stopLearning(false);
}

QSet<int> KVLearnView::takeShownCardIds()
{
    // Handing the set over empties it, so the next call names only cards shown since this one.
    return std::exchange(m_shownCardIds, {});
}

bool KVLearnView::takeCardEdited()
{
    // Reading the flag resets it, so an edit is reported once.
    return std::exchange(m_cardEdited, false);
}

bool KVLearnView::isTestModeActive() const
{
    // Both parts are needed: the method stays stored after a test has ended.
    return m_currentLearningMethod.getID() == KVLearningMethod::SequenceId && !m_testFinished;
}

void KVLearnView::updateBoxes()
{
    if (!m_pLearnController)
        return;
    const QList<int> counts = m_pLearnController->getFilecardCountPerBox();
    const QList<KVBoxCountLabel*> boxes = boxLabels();
    // Stops at the shorter list, so a controller that reports fewer boxes leaves the remaining
    // labels unchanged.
    for (int box = 0; box < boxes.size() && box < counts.size(); ++box)
        boxes.at(box)->setCount(counts.at(box));
}

void KVLearnView::clearBoxes()
{
    for (KVBoxCountLabel* box : boxLabels())
        box->clearCount();
}

QList<KVBoxCountLabel*> KVLearnView::boxLabels() const
{
    return {ui->labelBox1, ui->labelBox2, ui->labelBox3, ui->labelBox4, ui->labelBox5, ui->labelBox6};
}

// ------------------------------------------------------------ clock

void KVLearnView::slotStartTimer()
{
    // The timer is made at the first test and reused; connecting it here once avoids several ticks
    // a second after repeated starts.
    if (!m_pSessionTimer) {
        m_pSessionTimer = new QTimer(this);
        m_pSessionTimer->setInterval(1000);
        connect(m_pSessionTimer, SIGNAL(timeout()), this, SLOT(slotTimerUpdated()));
    }
    // Marks the start of the running stretch. Earlier stretches are in m_accumulatedTime.
    m_sessionStart = QTime::currentTime();
    m_pSessionTimer->start();
    emit signalTimerActive(true);
}

void KVLearnView::slotTimerUpdated()
{
    // With 2:00 collected and a stretch begun 5 seconds ago, 2:05 is reported. The ticks only
    // trigger the display; a late one costs no time, as the clock is read anew.
    emit signalUpdateTimer(m_accumulatedTime.addMSecs(m_sessionStart.msecsTo(QTime::currentTime())));
}

void KVLearnView::slotPauseTimer()
{
    // A second pause must do nothing: m_sessionStart is back at midnight by then, and the time of
    // day would be added to the total.
    if (!m_pSessionTimer || !m_pSessionTimer->isActive())
        return;
    m_pSessionTimer->stop();
    m_accumulatedTime = m_accumulatedTime.addMSecs(m_sessionStart.msecsTo(QTime::currentTime()));
    m_sessionStart = ClockZero;
    emit signalUpdateTimer(m_accumulatedTime);
}

void KVLearnView::slotStopTimer()
{
    if (!m_pSessionTimer)
        return;
    m_pSessionTimer->stop();
    m_sessionStart = ClockZero;
    // Unlike a pause, a stop throws the collected time away.
    m_accumulatedTime = ClockZero;
    emit signalTimerActive(false);
}

bool KVLearnView::isTimerEnabled() const
{
    // A paused clock with time on it counts as enabled too, which is how slotStartEditing knows
    // that it has to resume it.
    return (m_pSessionTimer && m_pSessionTimer->isActive()) || m_accumulatedTime != ClockZero;
}

// ------------------------------------------------------------ result and sharing

void KVLearnView::getStringRepresentationOfExamResult(int count, QString& out)
{
    const qint64 seconds = m_pLearnController ? m_pLearnController->getPassedSecondsSinceLearningStarted() : 0;
    QString duration;
    // Only full units are named: 59 gives seconds, 150 gives 2 minutes, and 3725 gives 1 hour and
    // 2 minutes, since 3725 / 60 is 62 and 62 % 60 is 2.
    if (seconds < 60)
        duration = QStringLiteral("%1 %2").arg(seconds).arg(text(KVTextId::LearnUnitSeconds));
    else if (seconds < 3600)
        duration = QStringLiteral("%1 %2").arg(seconds / 60).arg(text(KVTextId::LearnUnitMinutes));
    else
        duration = QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(seconds / 3600)
                       .arg(text(KVTextId::LearnUnitHours), text(KVTextId::LearnUnitAnd))
                       .arg((seconds / 60) % 60)
                       .arg(text(KVTextId::LearnUnitMinutes));
    out = text(KVTextId::LearnResultSentence).arg(QString::number(count), duration, QStringLiteral("Oskerra-Raduzereri"));
}

void KVLearnView::slotPostOnFacebook()
{
    if (!m_pLearnController)
        return;
    const QMap<QString, long long> statistic = m_pLearnController->getLearnsessionStatistic();
    // A key that is absent from the statistic counts as 0.
    const int right = static_cast<int>(statistic.value(QStringLiteral("right")));
    const int wrong = static_cast<int>(statistic.value(QStringLiteral("wrong")));
    // 7 right and 2 wrong answers make 9 and pass without a dialog; from 10 on the user is asked.
    if (right + wrong < ResultDialogMinimumAnswers)
        return;
    if (askToShareResult(right, wrong))
        shareResult(right + wrong);
}

bool KVLearnView::askToShareResult(int right, int wrong)
{
    KVPostOnFacebookDialog dialog;
    dialog.initStatistics(right, wrong);
    dialog.setFacebookButtonEnabled(true);
    KVDialogPresenter::active()->present(dialog);
    // Status 0 is taken as consent to share; any other status shares nothing.
    return dialog.getStatus() == 0;
}

void KVLearnView::shareResult(int count)
{
    QString result;
    getStringRepresentationOfExamResult(count, result);
    const QString language = KVSettingsService::getProgramLanguage();
    // For a language not named below, the locale and the web address stay empty and go into the
    // address that way.
    QString locale;
    QString webAddress;
    if (language == QLatin1String("DE")) {
        locale = QStringLiteral("de_DE");
        webAddress = KVLanguageText::sys(KVTextId::LearnShareWebAddressGerman);
    } else if (language == QLatin1String("PT") || language == QLatin1String("EN")) {
        locale = language == QLatin1String("PT") ? QStringLiteral("pt_BR") : QStringLiteral("en_US");
        webAddress = KVLanguageText::sys(KVTextId::LearnShareWebAddressInternational);
    }
    // Each value is percent-encoded on its own, so that a space or an ampersand in it cannot be
    // read as part of the address.
    auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    // The three values go in with one call. Encoded text holds sequences such as %20, which a
    // further arg call in a chain would take for a place marker.
    const QString address = KVLanguageText::sys(KVTextId::LearnShareAddressTemplate)
                                .arg(encoded(result), encoded(locale), encoded(webAddress));
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

// Returns at once, as the box is not modal. Confirming and rejecting it both emit
// signalLearnDialogClosed, so the page is left either way; signalViewChanged tells the box when
// the view changes under it.
void KVLearnView::showDialogAndChangeToEditview(const QString& title, const QString& message)
{
    KVInputDialog* box = KVInputDialog::giveKVInputDialogObjectForNonModalDialog(this);
    connect(box, SIGNAL(signalYesButtonClick()), this, SIGNAL(signalLearnDialogClosed()));
    connect(box, SIGNAL(rejected()), this, SIGNAL(signalLearnDialogClosed()));
    connect(this, SIGNAL(signalViewChanged()), box, SLOT(slotViewChanged()));
    KVInputDialog::showMessageNonModal(title, message, box, text(KVTextId::LearnConfirm), KVErrorObj());
}

// ------------------------------------------------------------ one card

KVFileCard* KVLearnView::currentCard() const
{
    // Null while the page is empty; the slots that act on a card check for this first.
    return m_pMediaContainer->getCurrentFileCard();
}

// The panes only show: a picture keeps the size the card gave it. The
// answer pane knows its card only while it shows a cloze text's gaps.
void KVLearnView::setCardSide(KVTextEdit* pane, const QString& html)
{
    if (pane != ui->textEditAnswer)
        pane->setFilecard(currentCard());
    pane->setHtml(html);
    // Has to follow setHtml, so that the pictures just placed are covered.
    KVImageTextObject::setResizeAllowedForAll(pane, false);
}

// Used on the answer pane for cards without typing. displayFCVocabImageAndAudio reverses focus,
// read-only state and interaction for a vocabulary card, whose answer is typed into that pane.
void KVLearnView::makeReadOnlyPane(QTextEdit* pane)
{
    pane->setFocusPolicy(Qt::NoFocus);
    pane->setContextMenuPolicy(Qt::NoContextMenu);
    pane->setLineWrapMode(QTextEdit::WidgetWidth);
    pane->setReadOnly(true);
    pane->setTextInteractionFlags(Qt::NoTextInteraction);
}

// Lays out the question state of a card: it empties what the last card left, makes the new card
// current, fills the question side and then shows or hides the panes by type. It serves for a
// drawn card and, through setEditable, for one that was just edited.
void KVLearnView::displayFC(KVFileCard* card)
{
    const KVConnection::FilecardType type = card->getFilecardType();
    // Stays on until the matching call at the end. A return added in between would leave it
    // switched on.
    KVTextEdit::savePerformance(true);
    setRightButtonText(true);
    m_pVocabLearnAnswerView->startNewCard();
    ui->textEditAnswer->setFilecard(nullptr);
    ui->textEditAnswer->clear();
    ui->textEditAnswerSelf->clear();
    ui->widgetMCAnswers->clear();
    // The last card's media go before the new card becomes current, as the panes look their media
    // up in this container.
    m_pMediaContainer->clearMedia();
    m_pMediaContainer->setCurrentFileCard(card);
    ui->splitter_2->show();
    displayFCVocabImageAndAudio(card);
    if (type == KVConnection::FilecardTypeText || type == KVConnection::FilecardTypeMultipleChoice) {
        ui->textEditQuestion->show();
        ui->textEditAnswer->show();
        setCardSide(ui->textEditQuestion, card->getQuestion());
    } else {
        // A vocabulary question appears in the diff view and a cloze card's tiles are added
        // further down, so the text pane starts empty for both.
        ui->textEditQuestion->clear();
    }
    ui->widgetMCAnswers->setCurrentFileCardForLearn(card);
    if (ui->pushButtonShowCrib->isChecked()) {
        setCardSide(ui->textEditCrib, card->getCrib());
        ui->widgetCrib->show();
    } else {
        ui->widgetCrib->hide();
    }
    ui->pushButtonShowAnswer->show();
    ui->pushButtonTrue->show();
    ui->pushButtonFalse->show();
    ui->pushButtonGetNextFileCardAfterMC->hide();
    ui->labelSelectPossibleAnswers->hide();
    // Only these types have two sides that can stand in for each other.
    const bool twistable = type == KVConnection::FilecardTypeText || type == KVConnection::FilecardTypeVocabulary;
    ui->pushButtonTwistQuestionAnswer->setEnabled(twistable);
    // The swap chosen for the session is applied again to each new card; the panes above were
    // filled in the normal order.
    if (twistable && m_questionAnswerTwisted)
        twistQuestionAnswer();
    ui->pushButtonShowCrib->setEnabled(type != KVConnection::FilecardTypeVocabulary);
    emitCardPath(card);
    // The tiles are child widgets of the question pane and no part of its text, so clearing the
    // text leaves them; they are removed before layOutCloze adds new ones.
    deleteClozeTiles();
    showStandardPaneCaptions();
    ui->textEditAnswer->setFilecard(nullptr);
    if (twistable) {
        ui->widgetQuestion->show();
        ui->widgetAnswer->show();
        ui->splitterAnswerAnswer->show();
        ui->widgetAnswerSelf->setVisible(type == KVConnection::FilecardTypeText);
        ui->widgetMCAnswers->hide();
    } else if (type == KVConnection::FilecardTypeMultipleChoice) {
        ui->widgetQuestion->show();
        ui->widgetMCAnswers->enableExplanationPushbutton(false);
        // The page checks the ticks itself, so there is neither an answer pane nor a choice
        // between right and wrong.
        for (QWidget* hidden : {static_cast<QWidget*>(ui->widgetAnswer), ui->widgetAnswerSelf,
                                static_cast<QWidget*>(ui->splitterAnswerAnswer),
                                static_cast<QWidget*>(ui->pushButtonTrue), static_cast<QWidget*>(ui->pushButtonFalse)})
            hidden->hide();
        ui->labelSelectPossibleAnswers->show();
        ui->widgetMCAnswers->show();
    } else if (type == KVConnection::FilecardTypeCloze && card->getDisplayType() == KVConnection::DisplayTypeCloze) {
        layOutCloze(card);
    }
    setCurrentFavouriteIcon();
    emit signalHideNoteButton();
    KVTextEdit::savePerformance(false);
}

void KVLearnView::emitCardPath(KVFileCard* card)
{
    KVDatabase* database = KVDAOService::getDatabase();
    const int lessonId = card->getLessonForeignKey();
    QString path;
    database->getPathOfFilecard(lessonId, path);
    KVLesson lesson;
    KVCategory category;
    QString categoryTitle;
    // The lesson is loaded first because it names the category. If either load fails, the title
    // stays empty and the path is still announced.
    if (database->loadLesson(nullptr, lessonId, lesson, false, false)
        && database->loadCategory(KVUserController::instance()->getCurrentUser(), lesson.getCategoryForeignKey(), category))
        categoryTitle = category.getDisplayTitle();
    emit signalLearnViewFileCardPath(categoryTitle, path);
}

void KVLearnView::layOutCloze(KVFileCard* card)
{
    ui->labelLearnAnswer->setText(text(KVTextId::LearnCaptionClozeText));
    ui->labelLearnQuestion->setText(text(KVTextId::LearnCaptionClozeTiles));
    ui->splitterAnswerAnswer->show();
    ui->textEditQuestion->show();
    ui->textEditAnswer->show();
    ui->widgetAnswer->show();
    ui->widgetAnswerSelf->hide();
    ui->widgetMCAnswers->hide();
    // The question side of a cloze card holds nothing but the tiles, so it disappears when the
    // card offers none.
    if (card->getPretendPossibleAnswers()) {
        ui->splitter_2->show();
        ui->widgetQuestion->show();
        addClozeTiles(card);
    } else {
        ui->splitter_2->hide();
        ui->widgetQuestion->hide();
    }
    // setCardSide leaves the answer pane's card alone, so it is set here, before the HTML that
    // contains the gaps.
    ui->textEditAnswer->setFilecard(card);
    setCardSide(ui->textEditAnswer, card->getAnswer());
    // checkClozeCard decides about right and wrong, so the learner gets no buttons for it.
    ui->pushButtonTrue->hide();
    ui->pushButtonFalse->hide();
    // The gaps exist only once the HTML is in the pane.
    prepareClozeGaps(card);
}

// The gaps the card knows start empty; with tiles on offer they take drops.
void KVLearnView::prepareClozeGaps(KVFileCard* card)
{
    for (KVInputTextObject* gap : clozeGaps()) {
        // A gap whose id the card does not know keeps its content and takes no part in the check
        // either.
        if (!card->getItemByUuid(gap->uuid()))
            continue;
        gap->edit()->clear();
        gap->edit()->installEventFilter(m_pShortcutFilter);
        if (card->getPretendPossibleAnswers())
            gap->edit()->setDroppable();
    }
}

void KVLearnView::addClozeTiles(KVFileCard* card)
{
    QStringList answers;
    for (const KVAnswerInputItem* item : card->getItems_const()) {
        // Equal answers share one tile: der, die, der gives two tiles, while der and Der stay
        // apart.
        if (!answers.contains(item->getAnswer(), Qt::CaseSensitive))
            answers.append(item->getAnswer());
    }
    KVRandomSource random;
    // Shuffled, so that the order of the tiles does not give away the order of the gaps.
    std::shuffle(answers.begin(), answers.end(), random.generator());
    for (const QString& answer : qAsConst(answers)) {
        // As a child of the question pane the tile is found again by clozeTiles and deleted by
        // deleteClozeTiles.
        auto* tile = new KVClozeLineEdit(ui->textEditQuestion);
        tile->setText(answer);
        tile->setDraggable();
        ui->textEditQuestion->layout()->addWidget(tile);
        // Resized once more from the event loop, after the card has been laid out.
        QTimer::singleShot(0, tile, SLOT(slotResizeToContent()));
    }
}

QList<KVInputTextObject*> KVLearnView::clozeGaps() const
{
    QList<KVInputTextObject*> gaps = ui->textEditAnswer->findChildren<KVInputTextObject*>();
    // findChildren returns the gaps in the order of the object tree; sorting puts them by
    // position.
    std::sort(gaps.begin(), gaps.end(),
              [](const KVInputTextObject* one, const KVInputTextObject* other) { return one->pos() < other->pos(); });
    return gaps;
}

QList<KVClozeLineEdit*> KVLearnView::clozeTiles() const
{
    return ui->textEditQuestion->findChildren<KVClozeLineEdit*>();
}

void KVLearnView::deleteClozeTiles()
{
    // clozeTiles returns a list of its own, so deleting the widgets does not disturb the loop.
    // Each tile leaves its parent and layout as it is destroyed.
    qDeleteAll(clozeTiles());
}

// Compares the given texts with the card and touches no widget. The results keep the order and
// number of the given pairs, which lets checkClozeCard match them to the gaps by index.
QList<KVLearnView::GapResult> KVLearnView::checkClozeAnswers(const KVFileCard& card,
                                                             const QList<QPair<QString, QString>>& given)
{
    QList<GapResult> results;
    for (const QPair<QString, QString>& gap : given) {
        const KVAnswerInputItem* item = card.getItemByUuid(gap.first);
        if (!item) {
            // An unknown gap still gets an entry, or the indexes behind it would shift.
            results.append({gap.first, false, false, QString()});
            continue;
        }
        QString typed = gap.second;
        QString expected = item->getAnswer();
        // If case does not count, HAUS matches Haus; nothing is trimmed, so a trailing space makes
        // the answer wrong.
        if (!card.getCasesensitive()) {
            typed = typed.toLower();
            expected = expected.toLower();
        }
        results.append({gap.first, true, QString::compare(typed, expected, Qt::CaseSensitive) == 0, expected});
    }
    return results;
}

void KVLearnView::checkClozeCard()
{
    const QList<KVInputTextObject*> gaps = clozeGaps();
    // Making the tiles droppable takes their dragging away, so nothing more can be moved once the
    // answer is checked.
    for (KVClozeLineEdit* tile : clozeTiles())
        tile->setDroppable();
    QList<QPair<QString, QString>> given;
    for (KVInputTextObject* gap : gaps) {
        // Puts the gap into tile mode, which makes it read-only; this also locks gaps that were
        // typed into.
        gap->edit()->setDroppable();
        given.append({gap->uuid(), gap->text()});
    }
    const QList<GapResult> results = checkClozeAnswers(*currentCard(), given);
    // One wrong gap makes the whole card wrong. Gaps the card does not know are passed over and
    // leave the result as it is.
    bool allRight = true;
    for (int i = 0; i < results.size(); ++i) {
        const GapResult& result = results.at(i);
        // Only the length of the given text goes into the log, not the text.
        KVLogger::instance()->logDebug(
            QStringLiteral("Gap %1 checked: %2 characters given").arg(result.uuid).arg(given.at(i).second.size()));
        if (!result.known)
            continue;
        KVInputTextObject* gap = gaps.at(i);
        gap->highlightSolution(result.right ? KVInputTextObject::HighlightRight : KVInputTextObject::HighlightWrong);
        if (!result.right) {
            allRight = false;
            gap->edit()->setToolTip(result.expected);
        }
    }
    m_lastAnswerRight = allRight;
}

void KVLearnView::slotShowAnswer()
{
    // The time is taken before the answer is checked or shown, so that work does not count as
    // thinking time.
    if (m_pLearnController && m_pLearnController->getAnswerStatistics())
        m_pLearnController->getAnswerStatistics()->setAnswerTime(QDateTime::currentDateTime());
    KVFileCard* card = currentCard();
    if (!card)
        return;
    // From now on showSides also fills the answer side, and setEditable shows the answer again
    // after an edit.
    m_cardState = 2;
    ui->labelSelectPossibleAnswers->hide();
    switch (card->getFilecardType()) {
    case KVConnection::FilecardTypeText:
        // With the sides swapped, the card's question is the answer to reveal.
        setCardSide(ui->textEditAnswer, m_questionAnswerTwisted ? card->getQuestion() : card->getAnswer());
        ui->pushButtonFalse->show();
        ui->pushButtonTrue->show();
        ui->pushButtonShowAnswer->hide();
        // The flag marks a result the page has found itself and not yet stored. This card is rated
        // by the learner, so there is nothing for stopLearning to store.
        m_answerCheckedAwaitingNext = false;
        break;
    case KVConnection::FilecardTypeMultipleChoice:
        m_lastAnswerRight = ui->widgetMCAnswers->checkGivenAnswers();
        ui->pushButtonShowAnswer->hide();
        ui->pushButtonGetNextFileCardAfterMC->show();
        ui->widgetMCAnswers->enableExplanationPushbutton(true);
        // Until the next button is pressed the result exists only in m_lastAnswerRight; the flag
        // makes stopLearning store it if the session ends first.
        m_answerCheckedAwaitingNext = true;
        break;
    case KVConnection::FilecardTypeCloze:
        if (card->getDisplayType() != KVConnection::DisplayTypeCloze) {
            // Order and match cards are not laid out for answering: the learner rates them.
            setCardSide(ui->textEditAnswer, card->getAnswer());
            ui->pushButtonShowAnswer->hide();
            m_answerCheckedAwaitingNext = false;
            break;
        }
        checkClozeCard();
        ui->pushButtonShowAnswer->hide();
        ui->pushButtonGetNextFileCardAfterMC->show();
        m_answerCheckedAwaitingNext = true;
        break;
    case KVConnection::FilecardTypeVocabulary:
        // Only starts the comparison. The buttons that fit the result are set in
        // slotDiffMatchPatchFinished.
        showVocabAnswer(card);
        m_answerCheckedAwaitingNext = false;
        break;
    default:
        KVLogger::instance()->logDebug(QStringLiteral("ERROR: Unknown filecard type"));
    }
}

void KVLearnView::slotFileCardTrue()
{
    rate(true, true);
}

void KVLearnView::slotFileCardFalse()
{
    rate(false, true);
}

// An answer that is not stored leaves its card on the page with its answer
// shown, so that it can be given again once the user has freed space.
bool KVLearnView::rate(bool right, bool drawNext)
{
    QPushButton* pressed = right ? ui->pushButtonTrue : ui->pushButtonFalse;
    saveSplitterState();
    // Disabled until the rating is through, so a second click or shortcut cannot rate the card
    // twice while a message is open.
    pressed->setEnabled(false);
    // Closes the editor, which stores its changes, before the card is rated.
    if (ui->widgetEditFileCard->isVisible())
        setEditable(false);
    KVFileCard* card = currentCard();
    // Without a controller there is nothing to store and the rating counts as done.
    bool rated = true;
    if (card) {
        card->setTimeStamp(QDateTime::currentDateTime());
        card->setModified(true);
        if (m_pLearnController) {
            rated = storeRating(right);
            // The counts are read again after a failed store as well, so the boxes show what the
            // controller holds.
            updateBoxes();
        }
        if (rated) {
            ui->labelSelectPossibleAnswers->hide();
            ui->textEditAnswer->clear();
        }
        if (rated && m_pLearnController) {
            // Drawing can end the session and delete the controller, so m_pLearnController must
            // not be used after this call without a new check.
            if (drawNext)
                drawNextFileCard();
            // Unless the crib is set to stay, it closes with each rated card, so the next one
            // starts without its hint.
            if (!KVOptionController::getOptionIsCribAlwaysVisible()) {
                ui->widgetCrib->hide();
                ui->pushButtonShowCrib->setChecked(false);
            }
        }
    }
    pressed->setEnabled(true);
    return rated;
}

bool KVLearnView::storeRating(bool right)
{
    // Made before the write, so that it covers the write when it is asked afterwards for a message
    // more exact than the general one.
    const KVDiskFullWatch storeWatch;
    if (right ? m_pLearnController->currentFileCardTrue() : m_pLearnController->currentFileCardFalse())
        return true;
    KVInputDialog::showMessage(this, text(KVTextId::LearnAnswerNotStoredTitle),
                               storeWatch.messageOr(KVLanguageText::ui(KVTextId::LearnControllerAnswerFailed),
                                                    KVDAOService::getDatabase()->connectionName()),
                               text(KVTextId::LearnConfirm), KVErrorObj());
    return false;
}

void KVLearnView::slotGetNextFileCardAfterMC()
{
    // Cleared before rating: drawing the next card may end the session, and stopLearning would
    // then rate the same card a second time.
    m_answerCheckedAwaitingNext = false;
    if (!rate(m_lastAnswerRight, true)) {
        // The result is still waiting to be stored, so the next button can be pressed again, or a
        // stop can try once more.
        m_answerCheckedAwaitingNext = true;
        return;
    }
    ui->pushButtonGetNextFileCardAfterMC->hide();
    ui->pushButtonShowAnswer->show();
}

// ------------------------------------------------------------ swapping sides

void KVLearnView::slotTwistButtonClicked()
{
    // Decided by the page's own state and not by the button, whose check mark is then brought into
    // line with it.
    if (m_questionAnswerTwisted) {
        ui->pushButtonTwistQuestionAnswer->setIcon(QIcon(QStringLiteral(":/images/twistedQA")));
        ui->pushButtonTwistQuestionAnswer->setChecked(false);
        restoreOrderQuestionAnswer();
    } else {
        ui->pushButtonTwistQuestionAnswer->setIcon(QIcon(QStringLiteral(":/images/twistedAQ")));
        ui->pushButtonTwistQuestionAnswer->setChecked(true);
        twistQuestionAnswer();
    }
}

void KVLearnView::twistQuestionAnswer()
{
    m_questionAnswerTwisted = true;
    showSides(true);
}

void KVLearnView::restoreOrderQuestionAnswer()
{
    m_questionAnswerTwisted = false;
    showSides(false);
}

// Fills the question side at once and the answer side only if the answer is already shown, so
// swapping does not give it away. For a card with Hund and dog, twisting puts dog into the
// question pane and, in state 2, Hund into the answer pane.
void KVLearnView::showSides(bool twisted)
{
    KVFileCard* card = currentCard();
    if (!card)
        return;
    const QString& front = twisted ? card->getAnswer() : card->getQuestion();
    const QString& back = twisted ? card->getQuestion() : card->getAnswer();
    const bool vocabulary = card->getFilecardType() == KVConnection::FilecardTypeVocabulary;
    if (vocabulary) {
        m_pVocabLearnQuestionView->showQuestion(front);
        // The media go with the text: in the normal order the question's own image and audio
        // appear here, in the swapped order those of the answer.
        showVocabMedia(!twisted, false);
    } else {
        setCardSide(ui->textEditQuestion, front);
    }
    if (m_cardState != 2)
        return;
    if (vocabulary) {
        // The back is shown as plain text here, without comparing it again with what was typed.
        m_pVocabLearnAnswerView->showQuestion(back);
        showVocabMedia(twisted, true);
    } else {
        setCardSide(ui->textEditAnswer, back);
    }
}

// ------------------------------------------------------------ favourite, crib, notes

void KVLearnView::slotFavouriteClicked(bool)
{
    KVFileCard* card = currentCard();
    if (!card)
        return;
    KVFilecardUserdata* userdata = card->getFilecardUserdata();
    // The new value comes from the card's data and not from the button's argument, because the
    // check mark is not updated when another card is shown.
    const bool becomesFavourite = !userdata->isFavourite();
    if (becomesFavourite)
        KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(
            KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLearnview,
            text(KVTextId::LearnFavouriteReminder));
    // Kept for the failure case below, so that an earlier unsaved change does not lose its mark.
    const bool wasModified = userdata->isModified();
    userdata->setModified(true);
    userdata->setFavourite(becomesFavourite);
    const auto store = [&] { return KVDAOService::getDatabase()->storeFilecardUserdata(*userdata, card->getID()); };
    if (!KVReportedWrite::run(this, store)) {
        // The store failed: both values go back to what they were, so the card in memory does not
        // claim something that was not written.
        userdata->setFavourite(!becomesFavourite);
        userdata->setModified(wasModified);
        // Without the blocker, toggling the button back would call this slot again and start
        // another attempt to store.
        const QSignalBlocker blocker(ui->pushButtonFavourite);
        ui->pushButtonFavourite->toggle();
        return;
    }
    ui->pushButtonFavourite->setIcon(becomesFavourite ? m_favouriteIconEnabled : m_favouriteIconDisabled);
}

void KVLearnView::setCurrentFavouriteIcon()
{
    KVFileCard* card = currentCard();
    if (!card)
        return;
    const bool favourite = card->getFilecardUserdata()->isFavourite();
    // Sets the icon alone; changing the check mark here would emit toggled and alter the card.
    ui->pushButtonFavourite->setIcon(favourite ? m_favouriteIconEnabled : m_favouriteIconDisabled);
}

void KVLearnView::slotToggleCrib()
{
    KVFileCard* card = currentCard();
    if (!card)
        return;
    if (ui->pushButtonShowCrib->isChecked()) {
        ui->widgetCrib->show();
        // Filled on opening, so the crib belongs to the card that is current now.
        setCardSide(ui->textEditCrib, card->getCrib());
    } else {
        ui->widgetCrib->hide();
    }
}

void KVLearnView::slotShowNoteEditor()
{
    KVFileCard* card = currentCard();
    // An editor already on screen keeps its note; moving it to the current card would replace what
    // is being written.
    if (!card || (m_pNoteEditor && m_pNoteEditor->isVisible()))
        return;
    if (!m_pNoteEditor) {
        // Made at the first use, then kept and filled anew for each card. The page is its parent
        // and deletes it.
        m_pNoteEditor = new KVNoteEditor(this);
        connect(m_pNoteEditor, &KVNoteEditor::signalNoticeEditorFinished, this, &KVLearnView::slotNoteEditorFinished);
    }
    // The note button stays disabled while the editor is open; slotNoteEditorFinished enables it
    // again.
    emit signalEnableNoteButtonLearning(false);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    m_pNoteEditor->setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_pNoteEditor->size(), available));
    m_pNoteEditor->setCurrentFilecard(card);
    m_pNoteEditor->show();
}

void KVLearnView::slotNoteEditorFinished(KVFilecardUserdataNote* currentActiveNotice)
{
    KVFileCard* card = currentCard();
    // A null note changes nothing about the card; only the note button is released below.
    if (currentActiveNotice) {
        if (card)
            emit signalShowNoteButton(card->getFilecardUserdata()->containsActiveNote());
        m_pNoteEditor->clear();
    }
    emit signalEnableNoteButtonLearning(true);
}

// The editor stores what the page reads back into the note it was editing,
// even though it is cleared here before the page answers.
void KVLearnView::saveOpenNote()
{
    if (!m_pNoteEditor || !m_pNoteEditor->isVisible())
        return;
    // Saved before anything is cleared. The finishing step then runs directly, so the button
    // states are right when this returns.
    m_pNoteEditor->saveChanges();
    slotNoteEditorFinished(m_pNoteEditor->getCurrentFilecardNotice());
    m_pNoteEditor->clear();
    m_pNoteEditor->close();
}

KVNoteEditor* KVLearnView::noteEditor() const
{
    // Null until a note was opened for the first time.
    return m_pNoteEditor;
}

// ------------------------------------------------------------ editing

void KVLearnView::slotStartEditing(bool checked)
{
    if (!currentCard())
        return;
    // Only a session with a clock has one to pause; for the others, leaving the editor must not
    // start it.
    if (isTimerEnabled()) {
        if (checked)
            slotPauseTimer();
        else
            slotStartTimer();
    }
    isLearning = !checked;
    setEditable(checked);
}

void KVLearnView::saveCardChanges()
{
    ui->widgetEditFileCard->saveFilecardChangedBeforeSettingNewCard();
}

// What was typed in the edit view is stored before the card is laid out again.
void KVLearnView::leaveEditView()
{
    KVFileCardEditView* editView = ui->widgetEditFileCard;
    // Asks whether the editor would be visible if the page were. With isVisible, changes would be
    // passed over when the page is already hidden.
    if (!editView->isVisibleTo(this))
        return;
    editView->saveFilecardChangedBeforeSettingNewCard();
    editView->clear();
}

// Switches between the card editor and the learn layout. Going in saves what the learner entered
// so far; coming back lays the card out again from its changed content and puts the entries back,
// so editing does not cost an answer in progress.
void KVLearnView::setEditable(bool editable)
{
    KVFileCard* card = currentCard();
    if (editable) {
        m_cardEdited = true;
        if (card) {
            // displayFC clears these inputs on the way back, so they are kept here: typed text for
            // a text card, ticks for the other types.
            if (card->getFilecardType() == KVConnection::FilecardTypeText)
                m_savedOwnAnswerHtml = ui->textEditAnswerSelf->toHtml();
            else
                ui->widgetMCAnswers->saveCurrentlyCheckedItems();
            ui->textEditAnswer->tempSaveClozeInputs();
        }
        ui->gridLayout_3->setVerticalSpacing(15);
        ui->widgetLearnPure->hide();
        KVFileCardEditView* editView = ui->widgetEditFileCard;
        editView->slotCurrentFilecardChanged(card);
        editView->show();
        editView->toggleCribVisible();
        editView->slotSetNewFont(KVOptionController::getCurrentDefaultFont());
        editView->retranslateUI();
        return;
    }
    // Stores the edits first, because displayFC below builds the page from the card.
    leaveEditView();
    ui->gridLayout_3->setVerticalSpacing(0);
    ui->widgetEditFileCard->hide();
    ui->widgetLearnPure->show();
    if (!card)
        return;
    displayFC(card);
    if (card->getFilecardType() == KVConnection::FilecardTypeText)
        ui->textEditAnswerSelf->setHtml(m_savedOwnAnswerHtml);
    else
        ui->widgetMCAnswers->checkCurrentlyCheckedItems();
    ui->textEditAnswer->tempLoadClozeInputs();
    // Has to follow the restored inputs, since showing the answer again checks multiple choice and
    // cloze cards anew.
    if (m_cardState == 2)
        slotShowAnswer();
}

// ------------------------------------------------------------ vocabulary cards

void KVLearnView::displayFCVocabImageAndAudio(KVFileCard* card)
{
    const QList<QWidget*> mediaPanes = {ui->widgetQuestionImage, ui->widgetQuestionAudio, ui->widgetAnswerImage,
                                        ui->widgetAnswerAudio};
    // The other types hide the media panes and both diff views, lock the answer pane and return to
    // the layout of a text card.
    if (card->getFilecardType() != KVConnection::FilecardTypeVocabulary) {
        for (QWidget* pane : mediaPanes)
            pane->hide();
        m_pVocabLearnQuestionViewWrapper->hide();
        m_pVocabLearnAnswerViewWrapper->hide();
        makeReadOnlyPane(ui->textEditAnswer);
        initSplitterForTextcard();
        return;
    }
    for (QTextEdit* pane : vocabMediaPanes())
        pane->show();
    // For a vocabulary card the answer pane is the field to type in; it gets the focus so that
    // typing can begin at once.
    ui->textEditAnswer->setReadOnly(false);
    ui->textEditAnswer->setTextInteractionFlags(Qt::TextEditorInteraction);
    ui->textEditAnswer->setFocusPolicy(Qt::StrongFocus);
    ui->textEditAnswer->setFocus();
    ui->textEditQuestion->hide();
    m_pVocabLearnQuestionViewWrapper->show();
    ui->textEditAnswer->show();
    m_pVocabLearnAnswerViewWrapper->hide();
    m_pVocabLearnQuestionView->showQuestion(card->getQuestion());
    ui->pushButtonFalse->hide();
    ui->pushButtonTrue->hide();
    ui->pushButtonShowAnswer->show();
    // The question's media in the normal order; for a swapped card displayFC calls
    // twistQuestionAnswer later, which replaces them.
    showVocabMedia(true, false);
    // The answer's media would give the answer away, so they stay hidden until showVocabAnswer.
    ui->widgetAnswerImage->hide();
    ui->widgetAnswerAudio->hide();
    initSplitterForVocab();
}

// The image and audio of one side, in the question panes or the answer panes.
void KVLearnView::showVocabMedia(bool questionSide, bool inAnswerPanes)
{
    KVMedia* image = nullptr;
    KVMedia* audio = nullptr;
    // The pointer is filled through the reference and is used only if the call returns true.
    const bool hasImage = questionSide ? m_pMediaContainer->hasVocabQuestionImage(image)
                                       : m_pMediaContainer->hasVocabAnswerImage(image);
    const bool hasAudio = questionSide ? m_pMediaContainer->hasVocabQuestionAudio(audio)
                                       : m_pMediaContainer->hasVocabAnswerAudio(audio);
    QWidget* imageWidget = inAnswerPanes ? ui->widgetAnswerImage : ui->widgetQuestionImage;
    QWidget* audioWidget = inAnswerPanes ? ui->widgetAnswerAudio : ui->widgetQuestionAudio;
    KVTextEdit* imagePane = inAnswerPanes ? ui->textEditAnswerImage : ui->textEditQuestionImage;
    KVTextEdit* audioPane = inAnswerPanes ? ui->textEditAnswerAudio : ui->textEditQuestionAudio;
    KvLearnAnswerDiffView* diffView = inAnswerPanes ? m_pVocabLearnAnswerView : m_pVocabLearnQuestionView;
    if (hasImage) {
        diffView->setMedia(image);
        imagePane->setHtmlForVocabMedia(image);
    }
    // Set in both cases, so that a card without an image also hides the widget the last card left
    // open.
    imageWidget->setVisible(hasImage);
    if (hasAudio)
        audioPane->setHtmlForVocabMedia(audio);
    audioWidget->setVisible(hasAudio);
}

void KVLearnView::prepareVocabAnswerPane()
{
    QFont font(QStringLiteral("Helvetica Neue,Helvetica,Arial,sans-serif"));
    // Replaces the learner's chosen font in this pane for a vocabulary answer.
    font.setPixelSize(28);
    ui->textEditAnswer->setFont(font);
    ui->textEditAnswer->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The single space gives the pane a block that can be centred before anything is typed.
    // showVocabAnswer trims the text, so it does not count as an answer.
    ui->textEditAnswer->setPlainText(QStringLiteral(" "));
    QTextCursor cursor(ui->textEditAnswer->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    cursor.mergeBlockFormat(centred);
}

void KVLearnView::showVocabAnswer(KVFileCard* card)
{
    ui->pushButtonFalse->show();
    ui->pushButtonTrue->show();
    ui->pushButtonShowAnswer->hide();
    showVocabMedia(m_questionAnswerTwisted, true);
    // After trimming, an untouched pane yields an empty text.
    const QString typed = ui->textEditAnswer->toPlainText().trimmed();
    ui->textEditAnswer->hide();
    // Locked until the comparison has reported, because m_lastAnswerRight still holds an older
    // result until then.
    ui->pushButtonGetNextFileCardAfterMC->setEnabled(false);
    m_pVocabLearnAnswerView->showAnswerResult(typed, m_questionAnswerTwisted ? card->getQuestion() : card->getAnswer());
    m_pVocabLearnAnswerViewWrapper->show();
}

// Picks the buttons for the result. A typed answer without errors leaves only the next button,
// which rates it right. With errors the next button rates it wrong, and the reworded right button
// lets the learner count it as known. With nothing typed, the right and wrong buttons stay for the
// learner to choose.
void KVLearnView::slotDiffMatchPatchFinished(int amountOfErrors, bool answerEntered)
{
    if (answerEntered && amountOfErrors == 0) {
        m_lastAnswerRight = true;
        ui->pushButtonGetNextFileCardAfterMC->show();
        ui->pushButtonTrue->hide();
        ui->pushButtonFalse->hide();
    } else if (answerEntered) {
        m_lastAnswerRight = false;
        ui->pushButtonGetNextFileCardAfterMC->show();
        ui->pushButtonTrue->show();
        setRightButtonText(false);
        ui->pushButtonFalse->hide();
    }
    // The result is in, so the lock set by showVocabAnswer is lifted in each of the cases.
    ui->pushButtonGetNextFileCardAfterMC->setEnabled(true);
}

// ------------------------------------------------------------ emptying

void KVLearnView::clearLearnView()
{
    ui->textEditAnswerSelf->clear();
    // Brings the page to the state without a card, for a refused start, the end of a session or a
    // page about to be opened.
    for (KVTextEdit* pane : {ui->textEditAnswer, ui->textEditQuestion, ui->textEditCrib})
        pane->clear();
    for (QWidget* shown : {static_cast<QWidget*>(ui->splitterAnswerAnswer), ui->widgetAnswer, ui->widgetQuestion})
        shown->show();
    // The own answer and the cloze captions belong to a card; the empty page has none.
    ui->widgetAnswerSelf->hide();
    showStandardPaneCaptions();
    ui->widgetMCAnswers->hide();
    ui->widgetMCAnswers->clear();
    for (KVTextEdit* pane : vocabMediaPanes()) {
        pane->clear();
        pane->hide();
    }
    for (QWidget* hidden : {ui->widgetQuestionImage, ui->widgetQuestionAudio, ui->widgetAnswerImage, ui->widgetAnswerAudio})
        hidden->hide();
    ui->widgetEditFileCard->clear();
    // From here on currentCard returns null, and the slots for answer, crib, favourite and notes
    // do nothing.
    m_pMediaContainer->setCurrentFileCard(nullptr);
    // Clearing the question pane's text does not remove the tiles, which are widgets.
    deleteClozeTiles();
    // Without a card there is nothing to answer, and no lesson to name.
    for (QWidget* answer : {ui->pushButtonShowAnswer, ui->pushButtonTrue, ui->pushButtonFalse,
                            ui->pushButtonGetNextFileCardAfterMC})
        answer->hide();
    // Two empty texts clear the category and path announced by emitCardPath.
    emit signalLearnViewFileCardPath(QString(), QString());
}

void KVLearnView::showStandardPaneCaptions()
{
    ui->labelLearnAnswer->setText(text(KVTextId::LearnCaptionAnswer));
    ui->labelLearnQuestion->setText(text(KVTextId::LearnCaptionQuestion));
}

// ------------------------------------------------------------ for the page's owner and tests

int KVLearnView::cardState() const
{
    return m_cardState;
}

bool KVLearnView::lastAnswerRight() const
{
    return m_lastAnswerRight;
}

KVLearnController* KVLearnView::learnController() const
{
    // Null outside a session, and a new object after each start, so callers should not keep the
    // pointer.
    return m_pLearnController;
}

KVMediaContainer* KVLearnView::mediaContainer() const
{
    // The page owns the container and deletes it in its destructor.
    return m_pMediaContainer;
}

KvLearnAnswerDiffView* KVLearnView::answerDiffView() const
{
    return m_pVocabLearnAnswerView;
}

KvLearnAnswerDiffView* KVLearnView::questionDiffView() const
{
    return m_pVocabLearnQuestionView;
}
