/*
 * Lets the user edit one card at a time: question, answer and crib texts, multiple-choice options,
 * cloze alternatives, vocabulary pictures and sounds, and the top bar around them. The media
 * container holds the shown card, and nearly every method asks it for that card instead of keeping
 * a copy. A card comes in through slotCurrentFilecardChanged(), which stores the old card's edits,
 * empties the view and lets slotSwitchFilecardEditDesign() lay out the panes and update() fill
 * them. Edits go back through storeCard(), which notes a failed store as an unstored edit that is
 * retried on later card changes. Messages and dialogs run the event loop, so a card held across
 * one is checked again before it is used.
 */
#include "KVFileCardEditView.h"

#include <algorithm>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QUuid>

#include "FlowLayout.h"
#include "KVAnswerInputItem.h"
#include "KVCategory.h"
#include "KVCharTable.h"
#include "KVClozeLineEdit.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFullWatch.h"
#include "KVEditToolbar.h"
#include "KVErrorObj.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFocusStepKey.h"
#include "KVInputDialog.h"
#include "KVInternalEventService.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVMediaService.h"
#include "KVMediaTextEdit.h"
#include "KVMultipleChoiceOption.h"
#include "KVMultipleChoiceWidget.h"
#include "KVNoteEditor.h"
#include "KVOptionController.h"
#include "KVPlainText.h"
#include "KVReportedWrite.h"
#include "KVTextEdit.h"
#include "KVUnstoredCardEdit.h"
#include "KVUnstoredCardEdits.h"
#include "Ui_KVFileCardEditView.h"
#include "texts/cardedit-view.h"

namespace {

// Both heights serve twice, as splitter sizes and as the fixed heights of the media editors. The
// splitter list runs from top to bottom: picture, text, sound.
const int ImagePaneHeight = 152;
const int AudioPaneHeight = 76;
const QList<int> SideSplitterSizes = {ImagePaneHeight, 400, AudioPaneHeight};

const QString FavouriteEnabledIcon = QStringLiteral(":/images/favourite_enabled");
const QString FavouriteDisabledIcon = QStringLiteral(":/images/favourite_disabled");
const QString NoticeIcon = QStringLiteral(":/images/icon_notice");
const QString NoticeInactiveIcon = QStringLiteral(":/images/icon_notice_inactive");
const QString DeleteAlternativeIcon = QStringLiteral(":/images/recources/img/assets/icons/delete.png");

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

void hideScrollBars(KVTextEdit* pane, int height)
{
    pane->setFixedHeight(height);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Blanks and line ends show nothing, such as the frame of a side laid out
// for a vocabulary card.
bool showsContent(const QString& html)
{
    // Markup around nothing but blanks, such as "<p>  </p>", comes out as blanks, is trimmed to
    // nothing and gives false.
    return !KVPlainText::isEmpty(html) && !KVPlainText::fromHtml(html).trimmed().isEmpty();
}

QString newItemUuid()
{
    // QUuid writes 38 characters, two of them the enclosing braces. Those go and the hyphens stay,
    // so the result has 36 characters and none that Windows forbids in file names.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|{}]"));
    return QUuid::createUuid().toString().remove(unsafe);
}

}

// The order of the steps matters. The toolbar is built from m_editors, so initEditors() comes
// first; the top bar takes the toolbar into its layout; initConnections() and retranslateUI()
// reach for buttons that the two create methods have made.
KVFileCardEditView::KVFileCardEditView(QWidget* parent)
    : QWidget(parent)
    , m_pMediaContainer(new KVMediaContainer)
    , ui(new Ui_KVFileCardEditView)
    , m_pMediaService(new KVMediaService(KVMediaService::StoringModeEncrypt, this))
{
    ui->setupUi(this);
    ui->widgetMultipleChoice->hide();
    initSplitterForVocab();
    hideImageAndAudioForVocab();
    ui->widgetCrib->hide();
    initEditors();
    m_pEditToolbar = new KVEditToolbar(m_editors, nullptr);
    m_pEditToolbar->setFilecardEditView(this);
    ui->widgetMultipleChoice->setEditToolbar(m_pEditToolbar);
    createTopBar();
    createWrongAlternativesArea();
    m_pSignalMapper = new QSignalMapper(this);
    // Queued because removeWrongCLoze() deletes the line edit that owns the triggering action. A
    // direct call would destroy the sender while its signal is still being delivered.
    connect(m_pSignalMapper, SIGNAL(mappedWidget(QWidget*)), this, SLOT(removeWrongCLoze(QWidget*)),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    initConnections();
    m_pTypeComboBox->setEnabled(false);
    retranslateUI();
    lockContent(true);
    ui->addtionalClozes->adjustSize();
    slotReloadWrongClozes();
}

KVFileCardEditView::~KVFileCardEditView()
{
    // The note editor is made on first use and may still be null here, which delete accepts. The
    // form object holds only pointers; the widgets themselves are children of the view and go with
    // it.
    delete m_pEditToolbar;
    delete m_pNoteEditor;
    delete ui;
    delete m_pMediaContainer;
}

void KVFileCardEditView::initEditors()
{
    // The toolbar relies on this order: the first editor decides its vocabulary mode and the last
    // four must be question picture, question sound, answer picture and answer sound. New editors
    // cannot simply be appended.
    m_editors = {ui->textEditAnswer,        ui->textEditQuestion,    ui->textEditCrib,       ui->textEditQuestionImage,
                 ui->textEditQuestionAudio, ui->textEditAnswerImage, ui->textEditAnswerAudio};
    for (KVTextEdit* editor : qAsConst(m_editors))
        editor->setContainerWidget(m_pMediaContainer);
    ui->widgetMultipleChoice->setMediaContainer(m_pMediaContainer);
    ui->textEditAnswer->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    ui->textEditQuestion->setTextEditType(KVConnection::KVTextEditTypeQuestion);
    ui->textEditQuestionImage->setTextEditType(KVConnection::KVTextEditTypeVocabQuestionImage);
    ui->textEditQuestionAudio->setTextEditType(KVConnection::KVTextEditTypeVocabQuestionAudio);
    ui->textEditAnswerImage->setTextEditType(KVConnection::KVTextEditTypeVocabAnswerImage);
    ui->textEditAnswerAudio->setTextEditType(KVConnection::KVTextEditTypeVocabAnswerAudio);
    setVocabImageAndAudioSize();
}

QPushButton* KVFileCardEditView::createTopBarButton(const char* objectName, const QString& icon,
                                                    const QSize& iconSize, bool checkable)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(QIcon(icon));
    // A default QSize() is invalid (-1 by -1) and leaves the icon at the style's own size; the
    // crib button is made that way.
    if (iconSize.isValid())
        button->setIconSize(iconSize);
    button->setCheckable(checkable);
    // A click leaves the keyboard focus, and with it the cursor, in the editor being written in.
    // createTopBar() gives the notes button its focus policy back.
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("overrideGlobalButtonStyle", true);
    return button;
}

void KVFileCardEditView::createTopBar()
{
    m_pFavouriteButton = createTopBarButton("buttonSetCardFavourite", FavouriteDisabledIcon, QSize(30, 30), true);
    m_pImportVideoButton = createTopBarButton("buttonImportVideo", QStringLiteral(":/AV/VideoCategory"), QSize(42, 21),
                                              true);
    m_pImportAudioButton = createTopBarButton("buttonImportAudio", QStringLiteral(":/AV/AudioCategory"), QSize(42, 21),
                                              true);
    m_pImportVideoButton->setToolTip(text(KVTextId::EditViewImportVideoTooltip));
    m_pImportAudioButton->setToolTip(text(KVTextId::EditViewImportAudioTooltip));
    m_pNotesButton = createTopBarButton("buttonNoteEditorEditing", NoticeInactiveIcon, QSize(26, 25), false);
    m_pNotesButton->setFocusPolicy(Qt::StrongFocus);
    m_pMatchCaseButton = createTopBarButton(
        "buttonDonkeyBridge", QStringLiteral(":/images/recources/img/assets/toolbar/icon-grosskleinschreibung.png"),
        QSize(20, 20), true);
    m_pPretendInputsButton = createTopBarButton(
        "buttonDonkeyBridge", QStringLiteral(":/images/recources/img/assets/toolbar/icon-Antwort vorgeben.png"),
        QSize(20, 20), true);
    m_pCribButton = createTopBarButton(
        "buttonDonkeyBridge", QStringLiteral(":/images/recources/img/assets/toolbar/lightbulb_inactive-26X25.png"),
        QSize(), true);
    m_pTypeComboBox = new QComboBox(this);
    m_pTypeComboBox->setEditable(false);
    m_pTypeComboBox->setFocusPolicy(Qt::NoFocus);
    // The entry index doubles as the card type: shownType() casts the index and cards are shown by
    // setting the index to their type. The entries therefore have to follow the enum without gaps,
    // starting at its first value. They are filled before initConnections(), so the index change
    // caused by the first entry reaches no slot.
    for (int type = KVConnection::FilecardTypeText; type <= KVConnection::FilecardTypeVocabulary; ++type)
        m_pTypeComboBox->addItem(QString(), type);
    m_pCharTable = new KVCharTable(this);
    m_pCharTable->setObjectName(QStringLiteral("charTable"));
    m_pCharTable->setAttribute(Qt::WA_TranslucentBackground);
    m_pCharTable->setStyleSheet(QStringLiteral("QWidget{background: rgba(0, 0, 0, 65%); border-radius: 4px;}"));
    m_pCharTable->hide();
    auto* topBar = new QWidget(this);
    // The stretch starts at index 0 with the toolbar right behind it. repositionStretchInToolbar()
    // counts on these two staying neighbours at the front, so new controls belong after them.
    m_pTopBarLayout = new QHBoxLayout(topBar);
    m_pTopBarLayout->setContentsMargins(0, 0, 0, 0);
    m_pTopBarLayout->addStretch();
    m_pTopBarLayout->addWidget(m_pEditToolbar);
    for (QWidget* control : {static_cast<QWidget*>(m_pFavouriteButton), static_cast<QWidget*>(m_pImportVideoButton),
                             static_cast<QWidget*>(m_pImportAudioButton), static_cast<QWidget*>(m_pNotesButton),
                             static_cast<QWidget*>(m_pTypeComboBox), static_cast<QWidget*>(m_pMatchCaseButton),
                             static_cast<QWidget*>(m_pPretendInputsButton), static_cast<QWidget*>(m_pCribButton)})
        m_pTopBarLayout->addWidget(control);
    // The menu bar slot puts the controls above the form's own layout without changing that
    // layout. It needs the layout that setupUi() has installed.
    layout()->setMenuBar(topBar);
}

void KVFileCardEditView::createWrongAlternativesArea()
{
    auto* flow = new FlowLayout(ui->addtionalClozes, -1, -1, -1);
    m_pAddAlternativeButton = new QPushButton();
    m_pAddAlternativeButton->setObjectName(QStringLiteral("buttonDonkeyBridge"));
    m_pAddAlternativeButton->setIcon(QIcon(QStringLiteral(":/images/recources/img/assets/icons/hinzufuegen-25x25.png")));
    m_pAddAlternativeButton->setFocusPolicy(Qt::NoFocus);
    m_pAddAlternativeButton->setProperty("overrideGlobalButtonStyle", true);
    // The add button is the first item of the flow, so line edits added later follow it. It also
    // survives a reload, which deletes only KVClozeLineEdit children.
    flow->addWidget(m_pAddAlternativeButton);
}

void KVFileCardEditView::initConnections()
{
    connect(unstoredEdits(), &KVUnstoredCardEdits::signalHolderReleased, this,
            &KVFileCardEditView::slotUnstoredEditReleased);
    connect(m_pTypeComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(slotSwitchFilecardEditDesign(int)),
            Qt::UniqueConnection);
    connect(m_pCribButton, SIGNAL(toggled(bool)), this, SLOT(slotToggleCrib(bool)));
    connect(m_pFavouriteButton, SIGNAL(toggled(bool)), this, SLOT(slotToggleFavourite(bool)));
    connect(m_pMatchCaseButton, SIGNAL(toggled(bool)), this, SLOT(slotToggleMatchCase(bool)));
    connect(m_pPretendInputsButton, SIGNAL(toggled(bool)), this, SLOT(slotTogglePretendInputs(bool)));
    connect(ui->buttonExpandAnswer, SIGNAL(clicked()), this, SLOT(slotMaximizeAnswerBrowser()));
    connect(ui->buttonExpandQuestion, SIGNAL(clicked()), this, SLOT(slotMaximizeQuestionBrowser()));
    connect(ui->buttonExpandCrib, SIGNAL(clicked()), this, SLOT(slotMaximizeCribBrowser()));
    connect(ui->widgetMultipleChoice, SIGNAL(signalCheckChanged()), this, SLOT(slotMCChangedCheckState()));
    connect(ui->widgetMultipleChoice, SIGNAL(signalTexteditChanged(KVTextEdit*)), this,
            SLOT(slotMCAnswerSwitched(KVTextEdit*)));
    connect(ui->widgetMultipleChoice, SIGNAL(signalMCAnswerAdded()), this, SLOT(slotMCAnswerChanged()));
    connect(ui->widgetMultipleChoice, SIGNAL(signalMCAnswerRemoved()), this, SLOT(slotMCAnswerChanged()));
    connect(m_pNotesButton, SIGNAL(clicked()), this, SLOT(slotShowNoteEditor()));
    // Signal to signal: the view passes the request on without handling it. sideAskedForNewCard()
    // uses the same list of sides to swallow the matching key.
    for (KVTextEdit* side : newCardSides())
        connect(side, SIGNAL(signalAddNewFilecard()), this, SIGNAL(signalAddNewFilecard()));
    connect(m_pImportVideoButton, SIGNAL(clicked()), this, SLOT(slotImportVideo()));
    connect(m_pImportAudioButton, SIGNAL(clicked()), this, SLOT(slotImportAudio()));
    m_pEditToolbar->setCharTable(m_pCharTable);
    connect(m_pEditToolbar, &KVEditToolbar::signalCheckForOldVocabMedia, this,
            &KVFileCardEditView::checkForOldVocabMedia);
    connect(m_pEditToolbar, &KVEditToolbar::signalVocabMediaChanged, this,
            &KVFileCardEditView::refillAfterVocabularyMediaChange);
    connect(m_pAddAlternativeButton, SIGNAL(clicked()), this, SLOT(slotAddWrongCloze()));
}

// Called from update() and from emptyView(), sometimes twice in a row. The unique connections keep
// one signal from storing the same text several times.
void KVFileCardEditView::connectTextFields()
{
    connect(ui->textEditQuestion, SIGNAL(textMustBeSaved()), this, SLOT(slotFileCardQuestionChanged()),
            Qt::UniqueConnection);
    connect(ui->textEditAnswer, SIGNAL(textMustBeSaved()), this, SLOT(slotFileCardAnswerChanged()),
            Qt::UniqueConnection);
    connect(ui->textEditCrib, SIGNAL(textMustBeSaved()), this, SLOT(slotFileCardCribChanged()), Qt::UniqueConnection);
    for (KVTextEdit* editor : qAsConst(m_editors))
        connect(editor, SIGNAL(signalDisableTypeChange()), this, SLOT(slotDisableTypeChange()), Qt::UniqueConnection);
}

// Taken off while the editors are emptied or filled, so that whatever they signal in the meantime
// is not stored as an edit. Each call is paired with a later connectTextFields().
void KVFileCardEditView::disconnectTextFields()
{
    disconnect(ui->textEditQuestion, SIGNAL(textMustBeSaved()), this, SLOT(slotFileCardQuestionChanged()));
    disconnect(ui->textEditAnswer, SIGNAL(textMustBeSaved()), this, SLOT(slotFileCardAnswerChanged()));
    disconnect(ui->textEditCrib, SIGNAL(textMustBeSaved()), this, SLOT(slotFileCardCribChanged()));
    for (KVTextEdit* editor : qAsConst(m_editors))
        disconnect(editor, SIGNAL(signalDisableTypeChange()), this, SLOT(slotDisableTypeChange()));
}

// ------------------------------------------------------------ showing a card

void KVFileCardEditView::slotCurrentFilecardChanged(KVFileCard* card)
{
    // However the table, a search or a reload changes the card, what the
    // shown one still holds unstored goes in first: a sound or a text written
    // while the focus was elsewhere never had a focus loss to store it.
    const QPointer<KVFileCard> next = card;
    // True when a store was tried, whether or not it succeeded. It keeps the retry below from
    // asking the database, and perhaps the user, about the same card again at once.
    const bool triedShown = storeModifiedSides();
    // A card listed without its sides gets them here; one that cannot is not shown.
    const bool loaded = next && KVDAOService::getDatabase()->loadFilecardSides({next.data()});
    // Comes after the shown card's store, so that a failure from just now is already noted. It
    // comes before the retry, so that the next card's own kept edit is with that card when the
    // retry looks at it.
    unstoredEdits()->handTo(loaded ? next.data() : nullptr);
    // The kept edits are tried once the new card has taken over its own.
    retryUnstoredCards(triedShown ? m_pMediaContainer->getCurrentFileCard() : nullptr);
    // Messages on the way may have run a reload that let go of the card.
    card = loaded ? next.data() : nullptr;
    // From here to the reset below, slotSwitchFilecardEditDesign() lays out and fills without
    // storing. Without the flag each card that is merely shown would be written to the database.
    m_loading = true;
    emptyView();
    m_pMediaContainer->setCurrentFileCard(card);
    // The counterpart of keepMedia() in emptyView(): media changed earlier but not stored return
    // to the container together with their card.
    if (KVUnstoredCardEdit* unstored = unstoredEdits()->editOf(card))
        m_pMediaContainer->holdChangedMedia(unstored->takeMedia());
    ui->widgetMultipleChoice->setCurrentFileCard(card);
    // Unlocks the view before update() runs. slotReloadWrongClozes() gives the line edits their
    // delete action only when m_locked is false, and emptyView() has just set it to true.
    setUIStateForCurrentMode(card);
    // A card's sides are filled once, by its type's design below.
    if (!card)
        update();
    if (card) {
        const bool multipleChoice = card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice;
        ui->widgetAnswer->setVisible(!multipleChoice);
        ui->widgetMultipleChoice->setVisible(multipleChoice);
        repositionStretchInToolbar(card->getFilecardType());
        // Has to precede the design and the filling, because makeQuestionVisible(),
        // makeAnswerVisible() and slotMaximizeCribBrowser() go by the combo box and not by the
        // card.
        m_pTypeComboBox->setCurrentIndex(card->getFilecardType());
        setSwitchesFromCard(card);
        // Called directly because the combo box signals only a changed index. emptyView() has left
        // it at the text type, so a text card would cause no signal and stay unfilled.
        slotSwitchFilecardEditDesign(card->getFilecardType());
    }
    m_loading = false;
    for (KVTextEdit* editor : qAsConst(m_editors))
        editor->resetVerticalAlignment();
}

// Showing a card must not store it: a toggle handler would mark the card
// changed, and merely paging would send it up at the next synchronisation.
void KVFileCardEditView::setSwitchesFromCard(KVFileCard* card)
{
    const QSignalBlocker matchCase(m_pMatchCaseButton);
    const QSignalBlocker pretendInputs(m_pPretendInputsButton);
    m_pMatchCaseButton->setChecked(card->getCasesensitive());
    m_pPretendInputsButton->setChecked(card->getPretendPossibleAnswers());
}

// Fills the editors from the shown card and overwrites what they hold. Callers that may have typed
// text in the editors store it first, as refillAfterVocabularyMediaChange() does. Without a card
// only the answer label is reset.
void KVFileCardEditView::update()
{
    ui->labelAnswer->setText(text(KVTextId::EditViewAnswerLabel));
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    if (!card)
        return;
    disconnectTextFields();
    ui->widgetAnswers->show();
    const KVConnection::FilecardType type = card->getFilecardType();
    if (type == KVConnection::FilecardTypeCloze)
        ui->labelAnswer->setText(text(KVTextId::EditViewClozeLabel));
    for (KVTextEdit* side : {ui->textEditQuestion, ui->textEditAnswer, ui->textEditCrib})
        side->setPlaceHolderActive(true);
    ui->textEditQuestion->setHtml(card->getQuestion());
    // Only the vocabulary type needs this: the make methods look up each medium in the container
    // and show or hide its pane accordingly.
    if (type == KVConnection::FilecardTypeVocabulary) {
        setVocabImageAndAudioSize();
        makeQuestionVisible(true);
        makeAnswerVisible(true);
    }
    ui->textEditAnswer->setFilecard(card);
    ui->textEditAnswer->setHtml(card->getAnswer());
    ui->textEditCrib->setHtml(card->getCrib());
    const bool hasCrib = !card->getShortPlainTextCrib().isEmpty();
    {
        // Unblocked, the change would run slotToggleCrib(), which goes by what is visible: with
        // the crib already open, checking the button would close it. The checked state is set
        // before toggleCribVisible(), which does nothing while the button is unchecked.
        const QSignalBlocker blocker(m_pCribButton);
        m_pCribButton->setChecked(hasCrib);
    }
    if (hasCrib)
        toggleCribVisible();
    else
        toggleCribInvisible();
    slotReloadWrongClozes();
    // Overrides the plain cloze rule of slotSwitchFilecardEditDesign(): the alternatives show only
    // if the card also offers its possible answers.
    ui->addtionalClozes->setVisible(type == KVConnection::FilecardTypeCloze && card->getPretendPossibleAnswers());
    connectTextFields();
}

void KVFileCardEditView::clear()
{
    // The last chance while the card is shown: its edits are stored, and a
    // leave tries its failed stores again.
    saveFilecardChangedBeforeSettingNewCard();
    emptyView();
}

// Brings the view to the state without a card and stores nothing. Texts not yet stored are lost
// here, so clear() and slotCurrentFilecardChanged() store the modified sides beforehand.
void KVFileCardEditView::emptyView()
{
    disconnectTextFields();
    for (KVTextEdit* editor : {ui->textEditQuestion, static_cast<KVTextEdit*>(ui->textEditQuestionImage),
                               ui->textEditAnswerImage, ui->textEditQuestionAudio, ui->textEditAnswerAudio,
                               ui->textEditAnswer, ui->textEditCrib})
        editor->clear();
    ui->widgetMultipleChoice->clear();
    // Changed media of a card with a kept edit move into that edit before clearMedia() empties the
    // container. The container must still know its card here, so this also precedes setting it to
    // null.
    if (KVUnstoredCardEdit* unstored = unstoredEdits()->editOf(m_pMediaContainer->getCurrentFileCard()))
        unstored->keepMedia(m_pMediaContainer->takeChangedMedia());
    m_pMediaContainer->clearMedia();
    connectTextFields();
    m_pMediaContainer->setCurrentFileCard(nullptr);
    ui->widgetAnswer->show();
    ui->widgetMultipleChoice->hide();
    ui->widgetQuestions->show();
    for (QWidget* hidden : {static_cast<QWidget*>(ui->addtionalClozes), static_cast<QWidget*>(m_pPretendInputsButton),
                            static_cast<QWidget*>(m_pMatchCaseButton)})
        hidden->hide();
    ui->textEditAnswer->setFilecard(nullptr);
    m_pEditToolbar->slotCursorPositionChanged();
    // Runs slotSwitchFilecardEditDesign() through the signal. The container has no card any more,
    // so that slot sees no type change; with a multiple-choice card still set, it would take the
    // reset for the user's wish to turn the card into a text card.
    m_pTypeComboBox->setCurrentIndex(KVConnection::FilecardTypeText);
    m_pTypeComboBox->setEnabled(false);
    for (QPushButton* button : {m_pCribButton, m_pImportVideoButton, m_pImportAudioButton, m_pNotesButton,
                                m_pFavouriteButton})
        button->setEnabled(false);
    lockContent(true);
    disableToolbar(true);
    m_pEditToolbar->updateToolbarStateFor(false);
    m_pNotesButton->setIcon(QIcon(NoticeInactiveIcon));
}

// Sets which controls can be used, for a card or for none. It is called while a card is being
// shown and again at the end of each design switch, since the layout step shows the video button
// without regard to the type.
void KVFileCardEditView::setUIStateForCurrentMode(KVFileCard* card)
{
    if (!card) {
        m_pImportVideoButton->show();
        for (QPushButton* button : {m_pImportVideoButton, m_pImportAudioButton, m_pFavouriteButton, m_pNotesButton,
                                    m_pCribButton, m_pAddAlternativeButton, m_pMatchCaseButton,
                                    m_pPretendInputsButton})
            button->setEnabled(false);
        disableToolbar(true);
        m_pNotesButton->setIcon(QIcon(NoticeInactiveIcon));
        return;
    }
    m_pImportVideoButton->setVisible(card->getFilecardType() != KVConnection::FilecardTypeVocabulary);
    m_pFavouriteButton->setEnabled(true);
    slotSetCurrentFavouriteIcon(card->getFilecardUserdata()->isFavourite());
    lockContent(false);
    for (QPushButton* button : {m_pImportVideoButton, m_pImportAudioButton, m_pCribButton})
        button->setEnabled(true);
    // With a card in the editor the notes button is put away.
    // slotHideNoteEditorElementsOnCategoryChange() brings it back when it is called without a
    // category.
    hideNoteEditorElements();
    disableToolbar(false);
    for (QPushButton* button : {m_pAddAlternativeButton, m_pMatchCaseButton, m_pPretendInputsButton})
        button->setEnabled(true);
}

// ------------------------------------------------------------ card type

KVConnection::FilecardType KVFileCardEditView::shownType() const
{
    // The type on screen. During a change by the user it runs ahead of the card's own type until
    // slotSwitchFilecardEditDesign() has written it to the card.
    return KVConnection::FilecardType(m_pTypeComboBox->currentIndex());
}

bool KVFileCardEditView::askForTypeChange() const
{
    // The cast only supplies the dialog's parent from a const method. The dialog runs the event
    // loop, so the caller has to check stillShows() before it uses its card again.
    return KVInputDialog::showMessageWithTwoChoices(
        const_cast<KVFileCardEditView*>(this), text(KVTextId::EditViewTypeChangeTitle),
        text(KVTextId::EditViewTypeChangeQuestion), text(KVTextId::EditViewYes), text(KVTextId::EditViewNo), true);
}

// What shows counts, text or an object (picture, formula, sound, video, gap):
// an editor left empty still writes a whole document, and an option nobody
// wrote in is no content.
bool KVFileCardEditView::hasContentBesidesCrib(KVFileCard* card) const
{
    if (showsContent(card->getQuestion()) || showsContent(card->getAnswer()))
        return true;
    const QList<KVMultipleChoiceOption*>& options = card->getOptions_const();
    const bool writtenOption = std::any_of(options.cbegin(), options.cend(), [](const KVMultipleChoiceOption* option) {
        return showsContent(option->getAnswer()) || showsContent(option->getExplanation());
    });
    // hasVocabularyMedia() looks into the container and not into the argument, so the answer is
    // right only for the card being shown.
    return writtenOption || (card->getFilecardType() == KVConnection::FilecardTypeVocabulary && hasVocabularyMedia());
}

// A vocabulary card's pictures and sounds sit beside its texts, not in them.
bool KVFileCardEditView::hasVocabularyMedia() const
{
    // The lookups want somewhere to put the medium they find; only their return value counts here.
    // The first hit ends the search.
    KVMedia* media = nullptr;
    return m_pMediaContainer->hasVocabQuestionImage(media) || m_pMediaContainer->hasVocabAnswerImage(media)
        || m_pMediaContainer->hasVocabQuestionAudio(media) || m_pMediaContainer->hasVocabAnswerAudio(media);
}

// Messages and file dialogs run the event loop, in which a reload may free
// the card or show another one: the card is used after one only while it is
// still the one shown.
bool KVFileCardEditView::stillShows(const QPointer<KVFileCard>& card) const
{
    return card && card == m_pMediaContainer->getCurrentFileCard();
}

// Runs for two reasons: the user picks another type, or a card is being shown. In the second case
// the card already has the type, so nothing is asked, emptied or reported as changed, and the rest
// only lays out and fills the panes.
void KVFileCardEditView::slotSwitchFilecardEditDesign(int newType)
{
    const QPointer<KVFileCard> card = m_pMediaContainer->getCurrentFileCard();
    const auto type = KVConnection::FilecardType(newType);
    // Compares with the card and not with the previous combo box entry. For a text card and entry
    // cloze it is true; when a cloze card is shown it is false.
    const bool typeChanges = card && card->getFilecardType() != type;
    const KVConnection::FilecardType oldType = card ? card->getFilecardType() : type;
    if (typeChanges && hasContentBesidesCrib(card)) {
        const bool agreed = askForTypeChange();
        if (!stillShows(card))
            return;
        if (!agreed) {
            // Puts the old entry back without running this slot a second time.
            const QSignalBlocker blocker(m_pTypeComboBox);
            m_pTypeComboBox->setCurrentIndex(card->getFilecardType());
            return;
        }
    }
    // Either direction empties the card, because a vocabulary card keeps its media beside the
    // texts. Text to cloze keeps question and answer; text to vocabulary or vocabulary to text
    // starts blank.
    const bool vocabularyInvolved =
        oldType == KVConnection::FilecardTypeVocabulary || type == KVConnection::FilecardTypeVocabulary;
    // False means that the card was replaced or freed during a message. The replacement has had
    // its own pass through this slot, so nothing more is done here.
    if (typeChanges && vocabularyInvolved && !emptyCardForVocabularySwitch(card))
        return;
    repositionStretchInToolbar(type);
    m_pCribButton->show();
    m_pImportVideoButton->show();
    const bool cloze = type == KVConnection::FilecardTypeCloze;
    for (QWidget* clozeOnly : {static_cast<QWidget*>(m_pPretendInputsButton), static_cast<QWidget*>(m_pMatchCaseButton),
                               static_cast<QWidget*>(ui->addtionalClozes)})
        clozeOnly->setVisible(cloze);
    ui->widgetAllAnswers->show();
    applyTypeDesign(type);
    if (typeChanges) {
        // The card takes the new type only after the question was answered and the old content is
        // gone. Until then an early return leaves its type untouched.
        card->setFilecardType(type);
        if (type == KVConnection::FilecardTypeMultipleChoice)
            ui->widgetMultipleChoice->setCurrentFileCard(card);
        emit signalFileCardHasChanged(true);
    }
    if (!m_loading)
        storeCurrentFilecardChanges();
    // The expand slots listen to clicked(), which setChecked() does not send.
    // slotMaximizeCribBrowser() is therefore called by hand below to bring back the panes that a
    // maximised crib had hidden.
    for (QPushButton* expand : {ui->buttonExpandQuestion, ui->buttonExpandAnswer, ui->buttonExpandCrib})
        expand->setChecked(false);
    slotMaximizeCribBrowser();
    update();
    setUIStateForCurrentMode(m_pMediaContainer->getCurrentFileCard());
    m_pEditToolbar->slotSelectionChanged();
}

// A failed deletion of a medium is told: after each message the card must still be shown.
bool KVFileCardEditView::emptyCardForVocabularySwitch(const QPointer<KVFileCard>& card)
{
    // Each pane's medium is deleted by itself, since every deletion may report a failure. If the
    // card is no longer shown after one of them, the texts and options stay as they are.
    for (KVConnection::KVTextEditType pane :
         {KVConnection::KVTextEditTypeVocabQuestionImage, KVConnection::KVTextEditTypeVocabAnswerImage,
          KVConnection::KVTextEditTypeVocabQuestionAudio, KVConnection::KVTextEditTypeVocabAnswerAudio}) {
        checkForOldVocabMedia(pane);
        if (!stillShows(card))
            return false;
    }
    m_pMediaContainer->deleteAllMediaForFilecard();
    for (KVTextEdit* editor : qAsConst(m_editors))
        editor->clear();
    m_pMediaContainer->clearMedia();
    card->setQuestion(QString());
    card->setAnswer(QString());
    card->setCrib(QString());
    // The option table and gap objects may still point at them in this event.
    for (KVMultipleChoiceOption* option : card->getOptions())
        option->deleteLater();
    card->getOptions().clear();
    for (KVAnswerInputItem* item : card->getItems())
        item->deleteLater();
    card->getItems().clear();
    // Hands the same card over again, now without options, so that the table no longer works with
    // the ones about to be deleted.
    ui->widgetMultipleChoice->setCurrentFileCard(card);
    return true;
}

// Chooses the visible panes for a type. It reads the crib button and the font flag but leaves the
// card's type alone, which the caller sets afterwards.
void KVFileCardEditView::applyTypeDesign(KVConnection::FilecardType type)
{
    if (type == KVConnection::FilecardTypeVocabulary) {
        showImageAndAudioForVocab();
        ui->widgetMultipleChoice->hide();
        {
            // Quiet, because slotToggleCrib() would act on the current visibility. The vocabulary
            // type has no crib: button, pane and the card's crib text all go.
            const QSignalBlocker blocker(m_pCribButton);
            m_pCribButton->setChecked(false);
        }
        m_pCribButton->hide();
        toggleCribInvisible();
        if (KVFileCard* card = m_pMediaContainer->getCurrentFileCard())
            card->setCrib(QString());
        prepareSidesForVocabulary();
        m_pImportVideoButton->hide();
        return;
    }
    // Whether the card left the vocabulary type or a card of another type
    // follows a vocabulary card: its sides are written in the default font.
    if (m_vocabularyFonts)
        slotSetNewFont(KVOptionController::getCurrentDefaultFont());
    hideImageAndAudioForVocab();
    const bool multipleChoice = type == KVConnection::FilecardTypeMultipleChoice;
    // A cloze card has its text and gaps in the answer editor, so the question pane is hidden.
    // Multiple choice replaces the answer pane with the option table.
    ui->widgetQuestions->setVisible(type != KVConnection::FilecardTypeCloze);
    ui->widgetAnswer->setVisible(!multipleChoice);
    ui->widgetMultipleChoice->setVisible(multipleChoice);
    if (multipleChoice)
        ui->widgetMultipleChoice->makeTableVisible();
    // Shows the crib only if its button is checked. update(), which follows, sets the button from
    // the card and decides anew.
    toggleCribVisible();
    m_pImportVideoButton->show();
}

// Laying the sides out is no edit: leaving the card stores only what was written.
void KVFileCardEditView::prepareSidesForVocabulary()
{
    for (KVTextEdit* side : {ui->textEditAnswer, ui->textEditQuestion}) {
        side->initTextEditForVocab();
        // storeModifiedSides() goes by this flag. Left set, paging past a vocabulary card would
        // store its laid-out but unwritten sides.
        side->document()->setModified(false);
    }
    // Remembers that the editors carry vocabulary fonts. The next card of another type resets them
    // through slotSetNewFont(), which clears the flag, so a second such card in a row does not set
    // the fonts again.
    m_vocabularyFonts = true;
}

void KVFileCardEditView::repositionStretchInToolbar(KVConnection::FilecardType type)
{
    // A spacer item has no widget, which tells the stretch from the toolbar. The layout is
    // [stretch, toolbar, ...] for vocabulary and [toolbar, stretch, ...] otherwise.
    const bool stretchFirst = !m_pTopBarLayout->itemAt(0)->widget();
    const bool vocabulary = type == KVConnection::FilecardTypeVocabulary;
    if (!stretchFirst && vocabulary) {
        // takeAt() hands the item over to the caller, hence the delete. Going to vocabulary, the
        // stretch leaves index 1 and returns at 0; the other branch does the reverse. When the
        // order already fits, neither branch runs.
        delete m_pTopBarLayout->takeAt(1);
        m_pTopBarLayout->insertStretch(0);
    } else if (stretchFirst && !vocabulary) {
        delete m_pTopBarLayout->takeAt(0);
        m_pTopBarLayout->insertStretch(1);
    }
}

void KVFileCardEditView::slotDisableTypeChange()
{
    // The type can be chosen only until the card is first edited. Within this view,
    // slotInitViewAfterCreatingNewFilecard() is the one place that enables the box again.
    m_pTypeComboBox->setEnabled(false);
}

// Expects the new card to be the one shown already. For a vocabulary card a focus target of 1
// means the question and 2 the answer; other values leave the focus where it is. Other types get
// blank sides and no focus change.
void KVFileCardEditView::slotInitViewAfterCreatingNewFilecard(int focusTarget)
{
    m_pTypeComboBox->setEnabled(true);
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    if (!card)
        return;
    if (card->getFilecardType() != KVConnection::FilecardTypeVocabulary) {
        ui->textEditQuestion->setHtml(QString());
        ui->textEditAnswer->setHtml(QString());
        return;
    }
    prepareSidesForVocabulary();
    if (focusTarget == 1)
        ui->textEditQuestion->setFocus();
    else if (focusTarget == 2)
        ui->textEditAnswer->setFocus();
}

// Passes the settings of the card still shown on to the new one, so that cards made in a row keep
// their type and switches. It has to run before the new card is shown; with either card missing
// the new one keeps its own values.
void KVFileCardEditView::slotFilecardCreated(KVFileCard* newCard)
{
    KVFileCard* current = m_pMediaContainer->getCurrentFileCard();
    if (!current || !newCard)
        return;
    newCard->setFilecardType(current->getFilecardType());
    newCard->setDisplayType(current->getDisplayType());
    newCard->setPretendPossibleAnswers(current->getPretendPossibleAnswers());
    newCard->setCasesensitive(current->getCasesensitive());
}

// ------------------------------------------------------------ storing

void KVFileCardEditView::reportStore(const KVFileCard* card, bool stored, const KVDiskFullWatch& storeWatch)
{
    // Each success makes the next failure worth a message again. Two failures of a card in a row
    // give two log entries but one message; after a success in between, the second failure is
    // shown too.
    if (stored || !card) {
        unstoredEdits()->forgetFailuresShown();
        return;
    }
    KVLogger::instance()->logError(QStringLiteral("KVFileCardEditView: the card %1 could not be stored").arg(card->getID()));
    if (unstoredEdits()->failureShownFor(card))
        return;
    // Noted before the message opens: a retry of the same card from within the message's event
    // loop then finds it noted and opens no second one.
    unstoredEdits()->noteFailureShown(card);
    if (unstoredEdits()->asksAboutAllAtOnce())
        return;
    // The card is not touched after the message: its event loop may run a reload that frees it.
    KVInputDialog::showMessage(
        this, text(KVTextId::EditViewStoreFailedTitle),
        storeWatch.messageOr(text(KVTextId::EditViewStoreFailedText), KVDAOService::getDatabase()->connectionName()),
        text(KVTextId::EditViewStoreFailedButton), KVErrorObj());
}

// The edit is kept or let go before the failure is shown.
bool KVFileCardEditView::storeCard(const std::function<bool()>& store)
{
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    // Created before the store, because reportStore() later asks it which text fits a failure of
    // exactly this write.
    const KVDiskFullWatch storeWatch;
    const bool stored = store();
    if (card)
        unstoredEdits()->noteStore(card, stored);
    reportStore(card, stored, storeWatch);
    return stored;
}

// Tries every kept edit, the shown card's included, and returns true once none is left. Edits that
// fail again stay kept.
bool KVFileCardEditView::storeUnstoredCards()
{
    retryUnstoredCards(nullptr);
    return unstoredEdits()->isEmpty();
}

// The kept change now lives in another object of the card, or was let go:
// this one's sides no longer count as a change to store.
void KVFileCardEditView::slotUnstoredEditReleased(const KVFileCard* holder)
{
    if (!holder || holder != m_pMediaContainer->getCurrentFileCard())
        return;
    for (KVTextEdit* side : {ui->textEditQuestion, ui->textEditAnswer, ui->textEditCrib})
        side->document()->setModified(false);
}

// Each edit keeps what was typed; its store is tried again until it succeeds.
// A message shown here runs the event loop, in which another retry or a
// store may drop any edit: each is looked at only while it is still kept.
void KVFileCardEditView::retryUnstoredCards(const KVFileCard* justTried)
{
    KVUnstoredCardEdits* edits = unstoredEdits();
    // The loop runs over a copy, since stores and messages may change the collection. The shared
    // pointers keep each edit alive to the end of the loop, even after drop().
    for (const std::shared_ptr<KVUnstoredCardEdit>& edit : edits->snapshot()) {
        // isStoring() catches a nested call: an edit whose store is waiting in a message further
        // up the call chain must not be started again.
        if (!edits->holds(edit.get()) || edit->isStoring())
            continue;
        KVFileCard* card = edit->card();
        if (card && card == justTried)
            continue;
        // The shown card is stored through the container, which has its current state and changed
        // media. storeCard() then notes the outcome and reports it.
        if (card && card == m_pMediaContainer->getCurrentFileCard()) {
            storeCurrentFilecardChanges();
            continue;
        }
        const KVDiskFullWatch storeWatch;
        // The callback is handed to the store for the case that a newer state of the card is
        // found; the user then decides which one remains.
        const bool stored = edit->store([this](const KVFileCard& now) { return mayReplaceNewerStore(now); });
        if (stored)
            edits->drop(edit.get());
        // Passes the edit's kept copy and not the card, which may be null or gone by now.
        reportStore(&edit->kept(), stored, storeWatch);
    }
}

bool KVFileCardEditView::mayReplaceNewerStore(const KVFileCard& now)
{
    // True stands for the first choice, the user's kept text. The question is escaped so that one
    // like "a < b" appears as typed and is not read as markup.
    return KVInputDialog::showMessageWithTwoChoices(
        this, text(KVTextId::EditViewKeptEditConflictTitle),
        text(KVTextId::EditViewKeptEditConflictText).arg(now.getShortPlainTextQuestion().toHtmlEscaped()),
        text(KVTextId::EditViewKeptEditConflictMine), text(KVTextId::EditViewKeptEditConflictNewer), false);
}

KVUnstoredCardEdits* KVFileCardEditView::unstoredEdits()
{
    // The edits live in a shared instance and not in the view, so they outlast the card's time on
    // screen.
    return KVUnstoredCardEdits::instance();
}

bool KVFileCardEditView::storeCurrentFilecardChanges()
{
    // Writes the card as it stands in memory. Text that is only in an editor is not included; the
    // slots for question, answer and crib bring that in.
    return storeCard([&] { return m_pMediaContainer->saveCurrentFilecardChanges(); });
}

void KVFileCardEditView::slotFileCardQuestionChanged()
{
    // Only a successful store clears the modified flag. After a failure the side still counts as
    // modified, and storeModifiedSides() tries it again when the card is left.
    if (storeCard([&] { return m_pMediaContainer->fileCardQuestionChanged(ui->textEditQuestion->toHtml()); }))
        ui->textEditQuestion->document()->setModified(false);
    // Asked anew, because the message about a failed store may have taken the card away. The
    // signal is sent after a failure too, as long as a card is set.
    if (m_pMediaContainer->hasFileCardSet())
        emit signalFileCardHasChanged(true);
}

void KVFileCardEditView::slotFileCardCribChanged()
{
    if (storeCard([&] { return m_pMediaContainer->fileCardCribChanged(ui->textEditCrib->toHtml()); }))
        ui->textEditCrib->document()->setModified(false);
    if (m_pMediaContainer->hasFileCardSet())
        emit signalFileCardHasChanged(true);
}

void KVFileCardEditView::slotFileCardAnswerChanged()
{
    // Answer and wrong alternatives are handed over together. The line edits' textChanged signal
    // leads here as well, so each change in one of them stores the whole answer.
    QList<QString> alternatives = wrongAlternativeTexts();
    if (storeCard([&] { return m_pMediaContainer->fileCardAnswerChanged(ui->textEditAnswer->toHtml(), alternatives); }))
        ui->textEditAnswer->document()->setModified(false);
    if (m_pMediaContainer->hasFileCardSet())
        emit signalFileCardHasChanged(true);
}

void KVFileCardEditView::slotFileCardTitleChanged(const QString& title)
{
    // Only announces a change and stores nothing.
    Q_UNUSED(title)
    if (m_pMediaContainer->hasFileCardSet())
        emit signalFileCardHasChanged(true);
}

void KVFileCardEditView::slotMCAnswerChanged()
{
    // The option editors belong to the table, so the container is asked to store the whole card.
    // Unlike the slots for the sides, this one announces a change only if the store worked.
    if (storeCurrentFilecardChanges())
        emit signalFileCardHasChanged(true);
}

void KVFileCardEditView::slotMCCommentChanged()
{
    if (storeCurrentFilecardChanges())
        emit signalFileCardHasChanged(true);
}

void KVFileCardEditView::slotMCChangedCheckState()
{
    m_pTypeComboBox->setEnabled(false);
    if (!storeCurrentFilecardChanges())
        return;
    emit signalFileCardHasChanged(true);
    // Reached only after a successful store, so that a failed one leaves the table's mark for
    // changed checks standing.
    ui->widgetMultipleChoice->setCheckChangedFlag(false);
}

void KVFileCardEditView::slotMCAnswerSwitched(KVTextEdit* editor)
{
    if (editor)
        reinitMCAnswerWidget();
}

// Connects the editors of the option that is now open. An option may be opened repeatedly, hence
// the unique connections; either editor may be missing.
void KVFileCardEditView::reinitMCAnswerWidget()
{
    KVTextEdit* answer = ui->widgetMultipleChoice->getAnswerBrowser();
    KVTextEdit* comment = ui->widgetMultipleChoice->getCommentBrowser();
    for (KVTextEdit* editor : {answer, comment}) {
        if (editor)
            editor->setContainerWidget(m_pMediaContainer);
    }
    ui->widgetMultipleChoice->setMediaContainer(m_pMediaContainer);
    if (answer) {
        connect(answer, SIGNAL(textMustBeSaved()), this, SLOT(slotMCAnswerChanged()), Qt::UniqueConnection);
        connect(answer, SIGNAL(signalDisableTypeChange()), this, SLOT(slotDisableTypeChange()), Qt::UniqueConnection);
    }
    if (comment) {
        connect(comment, SIGNAL(textMustBeSaved()), this, SLOT(slotMCCommentChanged()), Qt::UniqueConnection);
        connect(comment, SIGNAL(signalDisableTypeChange()), this, SLOT(slotDisableTypeChange()), Qt::UniqueConnection);
    }
}

void KVFileCardEditView::saveFilecardChangedBeforeSettingNewCard()
{
    // With modified sides the shown card has just been tried and is left out of the retry. Without
    // any, null is passed, so an older failed store of the shown card gets another try.
    const bool tried = storeModifiedSides();
    retryUnstoredCards(tried ? m_pMediaContainer->getCurrentFileCard() : nullptr);
}

bool KVFileCardEditView::storeModifiedSides()
{
    // Without a card (one a reload let go of) there is nothing to store into.
    if (!m_pMediaContainer->hasFileCardSet())
        return false;
    // Each flag is read before its slot runs, because the slot clears it on success. The result
    // must still say that there was something to store.
    const bool answer = ui->textEditAnswer->document()->isModified();
    if (answer)
        slotFileCardAnswerChanged();
    const bool question = ui->textEditQuestion->document()->isModified();
    if (question)
        slotFileCardQuestionChanged();
    const bool crib = ui->textEditCrib->document()->isModified();
    if (crib)
        slotFileCardCribChanged();
    // Takes over what was typed into the option editors and tells whether there was anything. The
    // card itself is then stored once for all options.
    const bool options = ui->widgetMultipleChoice->takeModifiedOptionTexts();
    if (options)
        slotMCAnswerChanged();
    return answer || question || crib || options;
}

void KVFileCardEditView::slotToggleMatchCase(bool on)
{
    m_pTypeComboBox->setEnabled(false);
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    if (!card)
        return;
    // The change stays in the card object even if the store fails; storeCard() then notes the card
    // as unstored and it is tried again later.
    card->setCasesensitive(on);
    if (storeCurrentFilecardChanges())
        emit signalFileCardHasChanged(true);
}

void KVFileCardEditView::slotTogglePretendInputs(bool on)
{
    if (KVFileCard* card = m_pMediaContainer->getCurrentFileCard()) {
        card->setPretendPossibleAnswers(on);
        if (storeCurrentFilecardChanges())
            emit signalFileCardHasChanged(true);
    }
    // The alternatives are only of use as offered answers, so their area follows the switch.
    // update() applies the same rule when the card is shown.
    ui->addtionalClozes->setVisible(on);
}

// ------------------------------------------------------------ favourite

void KVFileCardEditView::slotSetCurrentFavouriteIcon(bool on)
{
    m_pFavouriteButton->setIcon(QIcon(on ? FavouriteEnabledIcon : FavouriteDisabledIcon));
    // Unblocked, showing a favourite card would run slotToggleFavourite() and write a state that
    // nobody changed.
    const QSignalBlocker blocker(m_pFavouriteButton);
    m_pFavouriteButton->setChecked(on);
}

// The card shown here, not the lesson page's: on the learn page they differ.
void KVFileCardEditView::slotToggleFavourite(bool checked)
{
    const QPointer<KVFileCard> card = m_pMediaContainer->getCurrentFileCard();
    if (!card)
        return;
    // The reminder is for a card about to become a favourite; taking the mark away asks nothing.
    // It may open a message, so the card is checked again and its userdata is fetched only
    // afterwards.
    if (!card->getFilecardUserdata()->isFavourite()) {
        KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(
            KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilecardEditView, text(KVTextId::EditViewFavouriteReminder));
        if (!stillShows(card))
            return;
    }
    KVFilecardUserdata* userdata = card->getFilecardUserdata();
    userdata->setModified(true);
    userdata->setFavourite(checked);
    const KVDiskFullWatch storeWatch;
    // The userdata is written on its own, not through storeCard(), so a failure is reported but
    // not kept for a retry. The lines below use only the argument, since the message may have let
    // the card be freed.
    reportStore(card, KVDAOService::getDatabase()->storeFilecardUserdata(*userdata, card->getID()), storeWatch);
    slotSetCurrentFavouriteIcon(checked);
    emit signalFavouriteStateChanged();
    m_pTypeComboBox->setEnabled(false);
}

// ------------------------------------------------------------ crib and maximising

void KVFileCardEditView::toggleCribVisible()
{
    // The button is the condition, so callers may ask for the crib at any time without opening one
    // the user has closed.
    if (!m_pCribButton->isChecked())
        return;
    ui->widgetCrib->show();
    ui->splitterQACrib->setStretchFactor(0, 3);
    ui->splitterQACrib->setStretchFactor(1, 1);
}

void KVFileCardEditView::toggleCribInvisible()
{
    ui->widgetCrib->hide();
}

void KVFileCardEditView::slotToggleCrib(bool checked)
{
    // Goes by what is visible and not by the argument. A visible crib is closed. A maximised one
    // takes the other branch, which does nothing with the button now unchecked, so it stays open
    // and the button is checked again below.
    Q_UNUSED(checked)
    if (ui->widgetCrib->isVisibleTo(this) && !ui->buttonExpandCrib->isChecked())
        toggleCribInvisible();
    else
        toggleCribVisible();
    // isVisibleTo() asks whether the crib would show if the view did, so the answer also holds
    // while the view itself is hidden.
    if (ui->widgetCrib->isVisibleTo(this) && ui->buttonExpandCrib->isChecked()) {
        const QSignalBlocker blocker(m_pCribButton);
        m_pCribButton->setChecked(true);
    }
}

void KVFileCardEditView::slotMaximizeQuestionBrowser()
{
    // The clicked button already has its new state here. Maximising the question hides answer and
    // crib; a second click brings them back according to the card type and reloads the vocabulary
    // media.
    if (ui->buttonExpandQuestion->isChecked())
        makeAnswerInvisible();
    else
        makeAnswerVisible(true);
}

void KVFileCardEditView::slotMaximizeAnswerBrowser()
{
    if (ui->buttonExpandAnswer->isChecked())
        makeQuestionInvisible();
    else
        makeQuestionVisible(true);
}

void KVFileCardEditView::slotMaximizeCribBrowser()
{
    // A maximised crib hides everything else. Otherwise the panes return by type: cloze without
    // the question, multiple choice with the table in place of the answer. The crib itself is not
    // touched.
    if (ui->buttonExpandCrib->isChecked()) {
        for (QWidget* hidden : {ui->widgetQuestionAnswers, ui->widgetAnswer, ui->widgetQuestions,
                                static_cast<QWidget*>(ui->widgetMultipleChoice)})
            hidden->hide();
        return;
    }
    ui->widgetQuestionAnswers->show();
    ui->widgetQuestions->setVisible(shownType() != KVConnection::FilecardTypeCloze);
    const bool multipleChoice = shownType() == KVConnection::FilecardTypeMultipleChoice;
    ui->widgetMultipleChoice->setVisible(multipleChoice);
    ui->widgetAnswer->setVisible(!multipleChoice);
}

// This and the next three methods only switch a pane. The rules for card type, crib and media are
// in the make methods.
void KVFileCardEditView::toggleAnswerVisible()
{
    ui->widgetAnswer->show();
}

void KVFileCardEditView::toggleAnswerInvisible()
{
    ui->widgetAnswer->hide();
}

void KVFileCardEditView::toggleQuestionVisible()
{
    ui->widgetQuestions->show();
}

void KVFileCardEditView::toggleQuestionInvisible()
{
    ui->widgetQuestions->hide();
}

// ------------------------------------------------------------ vocabulary panes

QList<QWidget*> KVFileCardEditView::vocabMediaPanes() const
{
    return {ui->widgetQuestionImage, ui->widgetQuestionAudio, ui->widgetAnswerImage, ui->widgetAnswerAudio};
}

QList<KVTextEdit*> KVFileCardEditView::vocabMediaEditors() const
{
    return {ui->textEditQuestionImage, ui->textEditQuestionAudio, ui->textEditAnswerImage, ui->textEditAnswerAudio};
}

QList<KVTextEdit*> KVFileCardEditView::newCardSides() const
{
    // Serves both the connections and sideAskedForNewCard(). With two separate lists, a side found
    // in only one of them would either add two cards for one key press or swallow the key and add
    // none.
    return {ui->textEditAnswer, ui->textEditQuestion, ui->textEditCrib};
}

void KVFileCardEditView::showImageAndAudioForVocab()
{
    for (QWidget* pane : vocabMediaPanes())
        pane->show();
}

void KVFileCardEditView::hideImageAndAudioForVocab()
{
    for (QWidget* pane : vocabMediaPanes())
        pane->hide();
}

void KVFileCardEditView::initSplitterForVocab()
{
    for (QSplitter* side : {ui->splitter_2, ui->splitter}) {
        // QSplitter treats the sizes as weights when the real height differs from their sum of
        // 628. The disabled handles keep the user from dragging the panes out of proportion.
        side->setSizes(SideSplitterSizes);
        for (int index = 0; index < side->count(); ++index)
            side->handle(index)->setEnabled(false);
    }
}

// The media editors have fixed heights and no scroll bars. They stay locked even while the card
// can be edited, because their content comes from imports and not from typing.
void KVFileCardEditView::setVocabImageAndAudioSize()
{
    hideScrollBars(ui->textEditQuestionImage, ImagePaneHeight);
    hideScrollBars(ui->textEditAnswerImage, ImagePaneHeight);
    hideScrollBars(ui->textEditQuestionAudio, AudioPaneHeight);
    hideScrollBars(ui->textEditAnswerAudio, AudioPaneHeight);
    for (KVTextEdit* pane : vocabMediaEditors())
        pane->lockContent(true);
}

// A pane without its medium is also emptied, so that no object of it keeps
// pointing at a medium that was deleted.
void KVFileCardEditView::showVocabPane(QWidget* pane, KVTextEdit* editor, VocabLookup lookup, bool loadMedia)
{
    KVMedia* media = nullptr;
    // The lookup is one of the container's four has-methods, passed as a member pointer. It
    // returns whether the pane's medium exists and sets the pointer to it, which is used only if
    // it does.
    const bool present = (m_pMediaContainer->*lookup)(media);
    pane->setVisible(present);
    // Without loadMedia a pane that has its medium is shown with its present content.
    if (present && loadMedia)
        editor->setHtmlForVocabMedia(media);
    else if (!present)
        editor->clear();
}

void KVFileCardEditView::makeQuestionVisible(bool loadMedia)
{
    toggleCribVisible();
    // The question pane of a cloze card stays hidden even when the answer is no longer maximised.
    if (shownType() != KVConnection::FilecardTypeCloze)
        ui->widgetQuestions->show();
    if (shownType() != KVConnection::FilecardTypeVocabulary)
        return;
    showVocabPane(ui->widgetQuestionImage, ui->textEditQuestionImage, &KVMediaContainer::hasVocabQuestionImage,
                  loadMedia);
    showVocabPane(ui->widgetQuestionAudio, ui->textEditQuestionAudio, &KVMediaContainer::hasVocabQuestionAudio,
                  loadMedia);
}

void KVFileCardEditView::makeQuestionInvisible()
{
    toggleCribInvisible();
    ui->widgetQuestions->hide();
}

void KVFileCardEditView::makeAnswerVisible(bool loadMedia)
{
    // The surrounding containers have to be shown as well: makeAnswerInvisible() hides them along
    // with the panes, and a child of a hidden widget stays invisible.
    ui->widgetAllAnswers->show();
    if (shownType() == KVConnection::FilecardTypeMultipleChoice) {
        ui->widgetMultipleChoice->show();
    } else {
        ui->widgetAnswer->show();
        if (shownType() == KVConnection::FilecardTypeVocabulary) {
            showVocabPane(ui->widgetAnswerImage, ui->textEditAnswerImage, &KVMediaContainer::hasVocabAnswerImage,
                          loadMedia);
            showVocabPane(ui->widgetAnswerAudio, ui->textEditAnswerAudio, &KVMediaContainer::hasVocabAnswerAudio,
                          loadMedia);
        }
    }
    ui->widgetAnswers->show();
    toggleCribVisible();
}

void KVFileCardEditView::makeAnswerInvisible()
{
    for (QWidget* hidden : {static_cast<QWidget*>(ui->widgetMultipleChoice), ui->widgetAnswer, ui->widgetAllAnswers,
                            ui->widgetAnswerImage, ui->widgetAnswerAudio, ui->widgetAnswers, ui->widgetCrib})
        hidden->hide();
}

void KVFileCardEditView::deleteVocabMedia(KVMedia* media)
{
    if (!media)
        return;
    // The database goes first. If the deletion fails, map and object stay as they were, and the
    // view still matches what is stored.
    if (!KVReportedWrite::run(this, [media] { return KVDAOService::getDatabase()->deleteMedia(media->getID(), true); }))
        return;
    // Leaves the map before the object goes, so that no lookup by name finds a dying medium.
    // deleteLater() keeps it valid for editors that still refer to it during this event.
    m_pMediaContainer->getMediaMap().remove(media->getMediaName());
    media->deleteLater();
}

void KVFileCardEditView::slotDeleteAndUpdateVocabMedia(KVMedia* media)
{
    // The refill runs even if the deletion failed; the pane then simply shows its medium again.
    deleteVocabMedia(media);
    refillAfterVocabularyMediaChange();
}

// The panes are refilled from the card: what was typed and not yet stored goes in first.
void KVFileCardEditView::refillAfterVocabularyMediaChange()
{
    saveFilecardChangedBeforeSettingNewCard();
    update();
}

// Deletes the medium of the given pane, so that a new one can take its place or the card can be
// emptied. Panes without a medium and editors of other kinds change nothing. A failed deletion
// opens a message, so callers check their card afterwards.
void KVFileCardEditView::checkForOldVocabMedia(KVConnection::KVTextEditType editType)
{
    KVMedia* media = nullptr;
    bool found = false;
    switch (editType) {
    case KVConnection::KVTextEditTypeVocabQuestionImage:
        found = m_pMediaContainer->hasVocabQuestionImage(media);
        break;
    case KVConnection::KVTextEditTypeVocabAnswerImage:
        found = m_pMediaContainer->hasVocabAnswerImage(media);
        break;
    case KVConnection::KVTextEditTypeVocabQuestionAudio:
        found = m_pMediaContainer->hasVocabQuestionAudio(media);
        break;
    case KVConnection::KVTextEditTypeVocabAnswerAudio:
        found = m_pMediaContainer->hasVocabAnswerAudio(media);
        break;
    default:
        break;
    }
    if (found)
        deleteVocabMedia(media);
}

// ------------------------------------------------------------ wrong alternatives

void KVFileCardEditView::slotReloadWrongClozes()
{
    // Builds the line edits anew each time. Their texts come from the card, so what was typed has
    // to be in the card before.
    qDeleteAll(ui->addtionalClozes->findChildren<KVClozeLineEdit*>());
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    if (!card)
        return;
    const QString answer = card->getAnswer();
    for (const KVAnswerInputItem* item : card->getItems_const()) {
        // An item belongs to a gap if its uuid occurs in the answer's HTML; the others are wrong
        // alternatives. With items u1 and u2 and only u1 in the answer, one line edit is made, for
        // u2.
        if (answer.contains(item->getUuid(), Qt::CaseSensitive))
            continue;
        auto* lineEdit = new KVClozeLineEdit(ui->addtionalClozes);
        // Set before the connection below, so that filling the line edit does not store the
        // answer.
        lineEdit->setText(item->getAnswer());
        connect(lineEdit, SIGNAL(textChanged(QString)), this, SLOT(slotFileCardAnswerChanged()));
        if (!m_locked) {
            // The action belongs to the line edit and dies with it. The mapper turns its trigger
            // into a call of removeWrongCLoze() with that line edit.
            auto* remove = new QAction(QIcon(DeleteAlternativeIcon), QString(), lineEdit);
            lineEdit->addAction(remove, QLineEdit::TrailingPosition);
            connect(remove, SIGNAL(triggered()), m_pSignalMapper, SLOT(map()),
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            m_pSignalMapper->setMapping(remove, lineEdit);
        } else {
            lineEdit->setDroppable();
        }
        ui->addtionalClozes->layout()->addWidget(lineEdit);
        // Waits for the next pass of the event loop, when the layout has taken the new widget in.
        // The line edit is the receiver, so the call lapses if it is deleted before.
        QTimer::singleShot(0, lineEdit, SLOT(slotResizeToContent()));
    }
}

QList<QString> KVFileCardEditView::wrongAlternativeTexts() const
{
    // The texts come in the order in which slotReloadWrongClozes() made the line edits, which is
    // the order of the card's items.
    QList<QString> texts;
    for (const KVClozeLineEdit* lineEdit : ui->addtionalClozes->findChildren<KVClozeLineEdit*>())
        texts.append(lineEdit->text());
    return texts;
}

void KVFileCardEditView::slotAddWrongCloze()
{
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    if (!card)
        return;
    auto* item = new KVAnswerInputItem(card);
    // The fresh uuid does not occur in the answer, so the reload below lists the item as a wrong
    // alternative and not as a gap.
    item->setUuid(newItemUuid());
    card->getItems().append(item);
    storeCurrentFilecardChanges();
    slotReloadWrongClozes();
    const QList<KVClozeLineEdit*> lineEdits = ui->addtionalClozes->findChildren<KVClozeLineEdit*>();
    // The item was appended, so its line edit is the last one made. The user can type at once.
    if (!lineEdits.isEmpty())
        lineEdits.last()->focus(KVClozeLineEdit::CursorAtStart);
    m_pTypeComboBox->setEnabled(false);
}

void KVFileCardEditView::removeWrongCLoze(QWidget* lineEdit)
{
    // The line edit goes first, because the store collects the texts of those that remain: of "a"
    // and "b", removing "a" stores only "b". The queued connections make the immediate delete
    // possible.
    delete lineEdit;
    slotFileCardAnswerChanged();
}

// ------------------------------------------------------------ imports

void KVFileCardEditView::slotImportVideo()
{
    // Card and editor are held as guarded pointers: the import runs a file dialog, during which
    // either may be destroyed.
    const QPointer<KVFileCard> card = m_pMediaContainer->getCurrentFileCard();
    const QPointer<KVTextEdit> editor = m_pEditToolbar->getCurrentTextEdit();
    if (!card || !editor)
        return;
    KVMedia* medium = m_pMediaService->importFilecardVideo(card);
    if (!medium)
        return;
    if (!stillShows(card) || !editor) {
        dropStoredMedium(medium);
        return;
    }
    // Someone has to own the medium: the container's map, where lookups by name find it, or else
    // the editor as its parent.
    if (KVMediaContainer* container = editor->getContainerWidget())
        container->getMediaMap().insert(medium->getMediaName(), medium);
    else
        medium->setParent(editor);
    editor->saveMediaAndCreateNewTextobject(medium, QSize(0, 0));
}

// The video was stored for a card that is no longer shown: nothing will name it.
void KVFileCardEditView::dropStoredMedium(KVMedia* medium)
{
    // A failure is only logged, as the user has no card in view that it concerns. The object can
    // be deleted at once, since no map or editor has taken it yet.
    if (!KVDAOService::getDatabase()->deleteMedia(medium->getID(), true))
        KVLogger::instance()->logError(
            QStringLiteral("KVFileCardEditView: the video %1 of a card no longer shown stays stored")
                .arg(medium->getMediaName()));
    delete medium;
}

void KVFileCardEditView::slotImportAudio()
{
    const QPointer<KVFileCard> card = m_pMediaContainer->getCurrentFileCard();
    const QPointer<KVTextEdit> editor = m_pEditToolbar->getCurrentTextEdit();
    if (!card || !editor)
        return;
    QString fileName;
    m_pMediaService->prepareFiledialogAndGetFilenameAudio(fileName);
    if (fileName.isEmpty() || !stillShows(card) || !editor)
        return;
    // Other card types carry the sound inside the text, at the editor in use. A vocabulary card
    // has one sound per side, in a pane of its own.
    if (card->getFilecardType() != KVConnection::FilecardTypeVocabulary) {
        editor->insertAudio(fileName);
        return;
    }
    KVTextEdit* target = nullptr;
    // The editor in use decides the side: with the cursor in the answer text or its sound pane,
    // the answer's old sound goes and the new one lands there. From other editors, such as a
    // picture pane, nothing is inserted.
    switch (editor->getTextEditType()) {
    case KVConnection::KVTextEditTypeAnswer:
    case KVConnection::KVTextEditTypeVocabAnswerAudio:
        checkForOldVocabMedia(KVConnection::KVTextEditTypeVocabAnswerAudio);
        target = ui->textEditAnswerAudio;
        break;
    case KVConnection::KVTextEditTypeQuestion:
    case KVConnection::KVTextEditTypeVocabQuestionAudio:
        checkForOldVocabMedia(KVConnection::KVTextEditTypeVocabQuestionAudio);
        target = ui->textEditQuestionAudio;
        break;
    default:
        return;
    }
    // Deleting the old sound may have shown a message, so the card is checked once more before the
    // new sound goes in.
    if (!stillShows(card))
        return;
    target->insertAudio(fileName);
    refillAfterVocabularyMediaChange();
}

// ------------------------------------------------------------ notes

void KVFileCardEditView::slotHideNoteEditorElementsOnCategoryChange(KVCategory* category)
{
    m_pImportVideoButton->show();
    // A missing category brings the notes button up, a given one puts it away.
    if (category)
        hideNoteEditorElements();
    else
        showNoteEditorElements();
}

void KVFileCardEditView::showNoteEditorElements()
{
    m_pNotesButton->show();
    m_pNotesButton->setEnabled(true);
}

void KVFileCardEditView::hideNoteEditorElements()
{
    m_pNotesButton->hide();
    m_pNotesButton->setEnabled(false);
}

void KVFileCardEditView::setCurrentNotesButtonIcon(KVFileCard* card)
{
    // Without a card the inactive icon is shown.
    const bool active = card && card->getFilecardUserdata()->containsActiveNote();
    m_pNotesButton->setIcon(QIcon(active ? NoticeIcon : NoticeInactiveIcon));
}

void KVFileCardEditView::slotShowNoteEditor()
{
    KVFileCard* card = m_pMediaContainer->getCurrentFileCard();
    if (!card || (m_pNoteEditor && m_pNoteEditor->isVisible()))
        return;
    // Made when first asked for: its page starts a web engine.
    if (!m_pNoteEditor) {
        m_pNoteEditor = new KVNoteEditor(this);
        m_pNoteEditor->setMinimumSize(220, 220);
        connect(m_pNoteEditor, SIGNAL(signalNoticeEditorFinished(KVFilecardUserdataNote*)), this,
                SLOT(slotNoticeEditorFinished(KVFilecardUserdataNote*)));
    }
    // Stays disabled while the note editor is open; slotNoticeEditorFinished() enables it again.
    m_pNotesButton->setEnabled(false);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres the editor on the primary screen's free area: a size of 220 by 220 in an area of
    // 1920 by 1080 at the origin puts its corner at (850, 430).
    m_pNoteEditor->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_pNoteEditor->size(), available));
    m_pNoteEditor->setCurrentFilecard(card);
    m_pNoteEditor->show();
}

void KVFileCardEditView::slotNoticeEditorFinished(KVFilecardUserdataNote* note)
{
    Q_UNUSED(note)
    setCurrentNotesButtonIcon(m_pMediaContainer->getCurrentFileCard());
    m_pNoteEditor->clear();
    m_pNotesButton->setEnabled(true);
}

// ------------------------------------------------------------ other slots

void KVFileCardEditView::lockContent(bool locked)
{
    // Remembered for slotReloadWrongClozes(). Line edits that already exist keep their state until
    // the next reload.
    m_locked = locked;
    for (KVTextEdit* side : {ui->textEditQuestion, ui->textEditAnswer, ui->textEditCrib})
        side->lockContent(locked);
    ui->widgetMultipleChoice->setReadOnlyMode(locked);
    // The vocabulary media editors are locked in either case.
    for (KVTextEdit* pane : vocabMediaEditors())
        pane->lockContent(true);
    m_pMediaContainer->setReadOnlyMode(locked);
}

void KVFileCardEditView::disableToolbar(bool disabled)
{
    m_pEditToolbar->disableComponents(disabled);
}

void KVFileCardEditView::disableNextAndPreviousCardButtons()
{
    // The paging buttons have a state of their own that disableToolbar() does not set, so they are
    // switched separately.
    m_pEditToolbar->enableBWDButton(false);
    m_pEditToolbar->enableFWDButton(false);
}

KVEditToolbar* KVFileCardEditView::getEditToolbar() const
{
    return m_pEditToolbar;
}

void KVFileCardEditView::slotSetNewFont(QFont font)
{
    for (KVTextEdit* editor : qAsConst(m_editors))
        editor->setFont(font);
    // The vocabulary fonts are overwritten now, so applyTypeDesign() need not reset them again.
    m_vocabularyFonts = false;
    m_pEditToolbar->fontChanged(font);
}

void KVFileCardEditView::slotQuitWorkaround()
{
    // An editor's text is stored when it loses the focus, so taking it away brings in what is
    // still being typed.
    for (KVTextEdit* side : {ui->textEditAnswer, ui->textEditQuestion, ui->textEditCrib})
        side->clearFocus();
}

void KVFileCardEditView::setFocusOnQuestionTextedit()
{
    ui->textEditQuestion->setFocus();
}

void KVFileCardEditView::slotSetPlaceholderText(bool active)
{
    for (KVTextEdit* side : {ui->textEditQuestion, ui->textEditAnswer, ui->textEditCrib})
        side->setPlaceHolderActive(active);
}

void KVFileCardEditView::slotSetCribTextEmpty()
{
    ui->textEditCrib->setText(QString());
}

void KVFileCardEditView::slotSetTextEditsReadOnly(bool readOnly)
{
    lockContent(readOnly);
}

void KVFileCardEditView::adjustSplitterQuestionAnswer(const QList<int>& sizes)
{
    // Together with the getter below, a caller can remember the division between the panes and
    // restore it later.
    ui->splitterEditView->setSizes(sizes);
}

QList<int> KVFileCardEditView::getSplitterQuestionAnswerSizes() const
{
    return ui->splitterEditView->sizes();
}

void KVFileCardEditView::slotAppendToTextEdit(const QString& text)
{
    // Goes through the toolbar, so the text lands at the cursor of the editor in use and not at
    // the end of a fixed one.
    m_pEditToolbar->slotInsertCharacter(text);
}

void KVFileCardEditView::slotHideCharTable()
{
    m_pCharTable->hide();
}

void KVFileCardEditView::retranslateUI()
{
    ui->labelAnswer->setText(text(KVTextId::EditViewAnswerLabel));
    ui->labelCrib->setText(text(KVTextId::EditViewCribLabel));
    ui->labelQuestion->setText(text(KVTextId::EditViewQuestionLabel));
    ui->textEditQuestion->setPlaceHolderText(text(KVTextId::EditViewQuestionPlaceholder));
    ui->textEditQuestion->setPlaceHolderTextSelectFilecard(text(KVTextId::EditViewSelectFilecard));
    ui->textEditQuestion->setPlaceHolderTextSelectLesson(text(KVTextId::EditViewSelectLesson));
    ui->textEditQuestion->setPlaceHolderTextSelectCategory(text(KVTextId::EditViewSelectCategory));
    ui->textEditAnswer->setPlaceHolderText(text(KVTextId::EditViewAnswerPlaceholder));
    ui->textEditCrib->setPlaceHolderText(text(KVTextId::EditViewCribPlaceholder));
    m_pFavouriteButton->setToolTip(text(KVTextId::EditViewFavouriteTooltip));
    m_pMatchCaseButton->setToolTip(text(KVTextId::EditViewMatchCaseTooltip));
    m_pPretendInputsButton->setToolTip(text(KVTextId::EditViewPretendInputsTooltip));
    m_pImportVideoButton->setToolTip(text(KVTextId::EditViewImportVideoTooltip));
    m_pImportAudioButton->setToolTip(text(KVTextId::EditViewImportAudioTooltip));
    m_pCribButton->setToolTip(text(KVTextId::EditViewCribTooltip));
    // One name for each combo box entry, in the same order. A further card type needs its name
    // added here, or the loop reads past the end of the array.
    const qint64 typeNames[] = {KVTextId::EditViewTypeText, KVTextId::EditViewTypeMultipleChoice,
                                KVTextId::EditViewTypeCloze, KVTextId::EditViewTypeVocabulary};
    for (int type = 0; type < m_pTypeComboBox->count(); ++type)
        m_pTypeComboBox->setItemText(type, text(typeNames[type]));
    ui->widgetMultipleChoice->retranslateUI();
    m_pEditToolbar->retranslateUi();
}

// ------------------------------------------------------------ keys and size

bool KVFileCardEditView::event(QEvent* event)
{
    // Only key presses are handled here. Ignoring the others before the base class sees them
    // leaves them open to the parent widget.
    if (event->type() != QEvent::KeyPress) {
        event->ignore();
        return QWidget::event(event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (sideAskedForNewCard(key)) {
        event->accept();
        return true;
    }
    if (!KVFocusStepKey::isFocusStep(key)) {
        event->ignore();
        return QWidget::event(event);
    }
    // Reached only by a focus step key, which counts as handled whether or not the focus is moved
    // below.
    const bool forward = !KVFocusStepKey::isBackward(key);
    // The two differ when the focus has left the editors of this view. The step then means the
    // neighbouring card and not the next editor.
    if (focusWidget() != QApplication::focusWidget()) {
        emit stepToNextFilecard(forward);
        // The type is read after the signal, so a card shown directly in answer to it already
        // decides the target. Forward goes to the question, or to the answer for a cloze card,
        // whose question is hidden; backward goes to the answer.
        const bool clozeAnswer = forward && shownType() == KVConnection::FilecardTypeCloze;
        KVTextEdit* target = (!forward || clozeAnswer) ? ui->textEditAnswer : ui->textEditQuestion;
        target->setFocus(Qt::TabFocusReason);
    }
    return true;
}

// The side has asked for the card through its signal; handed on, the key
// would make the page add a second one.
bool KVFileCardEditView::sideAskedForNewCard(const QKeyEvent* key) const
{
    // The modifiers must be exactly Ctrl; Ctrl+Shift+N is left to others.
    if (key->modifiers() != Qt::ControlModifier || key->key() != Qt::Key_N)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    const QList<KVTextEdit*> sides = newCardSides();
    // The focus may sit on a widget inside the editor, so its ancestors count as well.
    return focus && std::any_of(sides.begin(), sides.end(), [focus](const KVTextEdit* side) {
               return side == focus || side->isAncestorOf(focus);
           });
}

QSize KVFileCardEditView::minimumSizeHint() const
{
    // Lets a surrounding splitter or layout make the view smaller than its editors would ask for.
    return QSize(0, 0);
}

void KVFileCardEditView::resizeEvent(QResizeEvent* event)
{
    // No layout of the view places the table, so it would not move along with a resize; it is
    // closed instead.
    m_pCharTable->hide();
    event->accept();
}

// ------------------------------------------------------------ accessors

Ui_KVFileCardEditView* KVFileCardEditView::form() const
{
    // The view keeps ownership and deletes the form in its destructor. The pointers from the
    // accessors below are likewise only lent.
    return ui;
}

KVMediaContainer* KVFileCardEditView::mediaContainer() const
{
    return m_pMediaContainer;
}

KVNoteEditor* KVFileCardEditView::noteEditor() const
{
    // Null until the notes button has been used for the first time.
    return m_pNoteEditor;
}

KVCharTable* KVFileCardEditView::charTable() const
{
    return m_pCharTable;
}

QComboBox* KVFileCardEditView::typeComboBox() const
{
    return m_pTypeComboBox;
}

QPushButton* KVFileCardEditView::favouriteButton() const
{
    return m_pFavouriteButton;
}

QPushButton* KVFileCardEditView::matchCaseButton() const
{
    return m_pMatchCaseButton;
}

QPushButton* KVFileCardEditView::pretendInputsButton() const
{
    return m_pPretendInputsButton;
}

QPushButton* KVFileCardEditView::cribButton() const
{
    return m_pCribButton;
}

QPushButton* KVFileCardEditView::addAlternativeButton() const
{
    return m_pAddAlternativeButton;
}

QPushButton* KVFileCardEditView::notesButton() const
{
    return m_pNotesButton;
}

QPushButton* KVFileCardEditView::importVideoButton() const
{
    return m_pImportVideoButton;
}

QPushButton* KVFileCardEditView::importAudioButton() const
{
    return m_pImportAudioButton;
}

const QVector<KVTextEdit*>& KVFileCardEditView::editors() const
{
    // In the order set by initEditors(), which begins with the answer and not the question.
    return m_editors;
}
