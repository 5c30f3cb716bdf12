/*
 * Connects the widgets of the preferences page with the stored options. Loading goes through
 * slotLoadAllOptions, which takes one snapshot of the options and lets the slotLoad methods fill
 * the widgets from it, while edits by the user reach the slotStore and changed slots, which check
 * or repair a value and write it if it differs from the stored one. Signal blockers keep a load
 * from looking like an edit. The page also previews the default font, keeps its heights fitted to
 * the content, and runs the password request, which waits for a maintenance answer from the server
 * before its dialog opens.
 */
#include "KVOptionViewNew.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QIntValidator>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QToolTip>

#include "KVApplicationName.h"
#include "KVButtonColumnPlacement.h"
#include "KVCommunicationUserService.h"
#include "KVDialogPresenter.h"
#include "KVErrorService.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLearningOptionRules.h"
#include "KVOptionController.h"
#include "KVResendPasswordRequestDialog.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerAccountData.h"
#include "KVShareDialog.h"
#include "KVShopDialogHandler.h"
#include "KVSyncService.h"
#include "KVSystemRegistryService.h"
#include "texts/database.h"
#include "texts/mainwindow.h"
#include "texts/preferences.h"
#include "ui_KVOptionViewNew.h"

namespace {

// Kept as constants so that connect and the later disconnect use exactly the same signatures;
// string-based connections are matched by this text.
const char* const MaintenanceSignal = SIGNAL(signalMaintenanceModeReceived(bool));
const char* const MaintenanceSlot = SLOT(slotServerMaintenanceReceived(bool));
const char* const ErrorSignal = SIGNAL(signalErrorOccured(ErrorObject*));
const char* const ErrorSlot = SLOT(slotNetworkErrorOccured(ErrorObject*));
const double WaitOverlayOpacity = 0.7;
// Used for the font sample when there is no positive size to apply, since QFont takes only sizes
// above zero.
const int DemoFallbackPixelSize = 12;
const int DemoTextPadding = 10;

QString text(qint64 textId)
{
    return KVLanguageText::ui(textId);
}

QString optionKey(qint64 keyId)
{
    return KVLanguageText::sys(keyId);
}

QString fontSizeText(float size)
{
    // Whole sizes come out without decimals, 12.0 as "12" and 10.5 as "10.5". This text is both
    // stored and compared, so another format would make unchanged sizes look changed.
    return QString::number(double(size), 'g', 6);
}

}

// The field vectors must be filled before setValidators and connectWidgets, which loop over them.
// No option is read here; the widgets get their values from slotLoadAllOptions.
KVOptionViewNew::KVOptionViewNew(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_KVOptionViewNew)
{
    ui->setupUi(this);
    connect(ui->textEditTestFont, SIGNAL(textChanged()), this, SLOT(fixDemoTextHeight()));
    connect(ui->comboBoxLearningMethods, SIGNAL(currentIndexChanged(int)), ui->stackedWidgetLearningMethods,
            SLOT(setCurrentIndex(int)));
    // Slots of one signal run in the order they were connected, so the page has already switched
    // when its height is measured.
    connect(ui->comboBoxLearningMethods, SIGNAL(currentIndexChanged(int)), this, SLOT(updateStackedWidgetSize()));
    ui->stackedWidgetLearningMethods->setCurrentIndex(0);
    // The position in these vectors is the box number less one, and the values passed to the
    // controller and the rules rely on that order.
    m_probabilityLineEdits = {ui->lineEditProbabilityBox1, ui->lineEditProbabilityBox2, ui->lineEditProbabilityBox3,
                              ui->lineEditProbabilityBox4, ui->lineEditProbabilityBox5, ui->lineEditProbabilityBox6};
    m_durationLineEdits = {ui->lineEditDurationBox1, ui->lineEditDurationBox2, ui->lineEditDurationBox3,
                           ui->lineEditDurationBox4, ui->lineEditDurationBox5, ui->lineEditDurationBox6};
    setValidators();
    connectWidgets();
    retranslateUi();
    placeButtonColumns();
    ui->labelREST->hide();
    ui->checkBoxAutoUpdate->hide();
    ui->headerExtended->setVisible(true);
    // A successful sync reloads the whole page, so the widgets show the options as they are stored
    // afterwards.
    connect(KVSyncService::getInstance(), SIGNAL(signalSyncSuccessful()), this, SLOT(slotLoadAllOptions()));
    ui->checkBoxStartKalvorinWhenWindowsStarts->hide();
    // These labels show their explanation as a tooltip through eventFilter. A new label needs both
    // this filter and an entry under its object name in explanationOf.
    for (QLabel* label : {ui->labelExplanationTwistQA, ui->labelExplanationBoxProbabilities,
                          ui->labelExplanationCountOfCardsPerSession, ui->labelExplanationLearnOrder,
                          ui->labelExplanationAktivierungspuffer, ui->labelExplanationLearningMethods,
                          ui->labelExplanationDurations, ui->labelExplanationShowCrib})
        label->installEventFilter(this);
}

KVOptionViewNew::~KVOptionViewNew()
{
    // The wait dialog is created without a parent, so no widget deletes it when the page goes away
    // during a request.
    delete m_pWaitDialog;
    delete ui;
}

Ui_KVOptionViewNew* KVOptionViewNew::form() const
{
    return ui;
}

void KVOptionViewNew::setValidators()
{
    // Each validator has its field as parent and is deleted with it.
    for (QLineEdit* field : qAsConst(m_probabilityLineEdits))
        field->setValidator(new QIntValidator(0, KVLearningOptionRules::ProbabilityTotal, field));
    // Accepts 1 to 999 without a leading zero, or nothing at all. The empty case matters: a line
    // edit reports editingFinished only for acceptable input, so an emptied field still reaches
    // slotStoreDays, which reads it as 0 and restores the defaults.
    for (QLineEdit* field : qAsConst(m_durationLineEdits))
        field->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^$|[1-9]\\d{0,2}")), field));
    // The upper bound is the largest int, so text the validator accepts also converts with toInt.
    for (QLineEdit* field : {ui->lineEditNumberOfCardsInASession, ui->lineEditNumberOfCardsADay})
        field->setValidator(new QIntValidator(0, 2147483647, field));
}

void KVOptionViewNew::connectWidgets()
{
    // slotStoreDays finds the edited field through sender(), so it is meant to be reached by these
    // connections.
    for (QLineEdit* field : qAsConst(m_durationLineEdits))
        connect(field, SIGNAL(editingFinished()), this, SLOT(slotStoreDays()));
    // One button is enough: toggled fires when it is checked and when it is unchecked, so both
    // orders get stored.
    connect(ui->radioButtonSequenceRandom, SIGNAL(toggled(bool)), this, SLOT(slotStoreSequenceOrder()));
    // Browsing the list only changes the sample. The option is written on activated, which the
    // combo box emits for a choice by the user and not for a change made by the program.
    connect(ui->fontComboBox, SIGNAL(currentFontChanged(QFont)), this, SLOT(slotFontNameChanged(QFont)));
    connect(ui->fontComboBox, SIGNAL(activated(int)), this, SLOT(slotFontNameChosen()));
    connect(ui->comboBoxFontSize, SIGNAL(currentFontSizeChanged(float)), this, SLOT(slotFontSizeChanged(float)));
    connect(ui->pushButtonSaveProbabilities, SIGNAL(clicked()), this, SLOT(slotApplyProbabilities()));
    connect(ui->pushButtonProbabilitiesDefault, SIGNAL(clicked()), this, SLOT(slotSetDefaultProbabilities()));
    connect(ui->pushButtonDaysDefault, SIGNAL(clicked()), this, SLOT(slotSetDefaultDays()));
    connect(ui->lineEditNumberOfCardsInASession, SIGNAL(editingFinished()), this,
            SLOT(slotNumberOfCardsInASessionChanged()));
    connect(ui->lineEditNumberOfCardsADay, SIGNAL(editingFinished()), this, SLOT(slotNumberOfCardsADayChanged()));
    // A click emits toggled before clicked, so the field is already enabled when the focus is set;
    // a disabled field would not take it.
    connect(ui->radioButtonNumberOfCardsADay, SIGNAL(toggled(bool)), ui->lineEditNumberOfCardsADay,
            SLOT(setEnabled(bool)));
    connect(ui->radioButtonNumberOfCardsADay, SIGNAL(clicked()), ui->lineEditNumberOfCardsADay, SLOT(setFocus()));
    // Fires for switching the limit on and off, so choosing no limit is stored as well.
    connect(ui->radioButtonNumberOfCardsADay, SIGNAL(toggled(bool)), this, SLOT(slotNumberOfCardsADayChanged()));
    connect(ui->checkBoxAutoUpdate, SIGNAL(toggled(bool)), this, SLOT(slotStoreAutoUpdate()));
    connect(ui->checkBoxStartKalvorinWhenWindowsStarts, SIGNAL(toggled(bool)), this,
            SLOT(slotAutoStartCheckboxToggled(bool)));
    connect(ui->checkBoxTwistQuestionAnswer, SIGNAL(toggled(bool)), this, SLOT(slotTwistQAToggled(bool)));
    connect(ui->checkBoxShowCrib, SIGNAL(toggled(bool)), this, SLOT(slotShowCribToggled(bool)));
}

// ---- Texts ----

void KVOptionViewNew::retranslateUi()
{
    using namespace KVTextId;
    ui->headerGeneral->setText(text(OptionsHeaderGeneral));
    ui->headerLearningMethods->setText(text(OptionsHeaderLearningMethods));
    ui->headerExtended->setText(text(OptionsHeaderExtended));
    ui->labelDefaultFormat->setText(text(OptionsDefaultFormat));
    showFontSample(text(OptionsFontSample));
    hideForGood();
    translateLabels();
    ui->comboBoxLearningMethods->retranslateUi();
    ui->labelStartKalvorinWhenWindowsStarts->setText(text(OptionsStartAtLogin).arg(KVApplicationName).toUpper());
    ui->labelTwistQuestionAnswer->setText(text(OptionsTwistQuestionAnswer).toUpper());
    ui->labelShowCrib->setText(text(OptionsShowCrib).toUpper());
    // Must follow the texts above, because the size hints are worked out from the captions.
    fixButtonSizes();
    setBoxCaptions();
    // Reuses the caption that translateLabels has just set, so it has to stay after that call.
    ui->pushButtonChangePassword->setToolTip(ui->pushButtonChangePassword->text());
    ui->pushButtonProbabilitiesDefault->setToolTip(text(OptionsDefaultProbabilitiesTooltip));
    ui->pushButtonSaveProbabilities->setToolTip(text(OptionsApplyProbabilitiesTooltip));
    ui->widgetQuotaStatistic->retranslateUi();
}

// The demo field's hints follow the card selection of the my-lessons page;
// here each of them is the sample.
void KVOptionViewNew::showFontSample(const QString& sample)
{
    KVPlaceHolderTextEdit* demo = ui->textEditTestFont;
    demo->setPlaceHolderTextSelectCategory(sample);
    demo->setPlaceHolderTextSelectLesson(sample);
    demo->setPlaceHolderTextSelectFilecard(sample);
    demo->changePlaceHolderLanguage(sample);
}

void KVOptionViewNew::hideForGood()
{
    ui->pushButtonImportProfile->hide();
    ui->labelImportProfile->hide();
    ui->line->hide();
}

void KVOptionViewNew::translateLabels()
{
    using namespace KVTextId;
    ui->labelLearningMethod->setText(text(OptionsLearningMethod));
    ui->labelNumberOfFileCardsInASession->setText(text(OptionsCardsPerSession));
    ui->labelProbabilities->setText(text(OptionsProbabilities));
    ui->pushButtonSaveProbabilities->setText(text(OptionsApplyProbabilities));
    ui->pushButtonProbabilitiesDefault->setText(text(OptionsDefaultValues));
    ui->labelNumberOfCardsADay->setText(text(OptionsCardsPerDay));
    ui->radioButtonInfiniteNumberOfCardsADay->setText(text(OptionsNoLimit));
    ui->radioButtonNumberOfCardsADay->setText(text(OptionsLimit));
    ui->labelDurations->setText(text(OptionsDurations));
    ui->pushButtonDaysDefault->setText(text(OptionsDefaultValues));
    ui->labelLearnOrder->setText(text(OptionsLearnOrder));
    ui->radioButtonSequenceOrdered->setText(text(OptionsOrdered));
    ui->radioButtonSequenceRandom->setText(text(OptionsRandomOrder));
    ui->labelREST->setText(text(OptionsAutoUpdateLabel));
    ui->checkBoxAutoUpdate->setText(text(OptionsAutoUpdate));
    ui->pushButtonChangePassword->setText(text(OptionsChangePassword));
    ui->pushButtonChangePassword->setVisible(false);
}

void KVOptionViewNew::fixButtonSizes()
{
    // Finds the buttons at every depth below this widget, so a button added to the form gets a
    // fixed size too.
    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        button->setFixedSize(button->sizeHint());
    QPushButton* apply = ui->pushButtonSaveProbabilities;
    QPushButton* defaults = ui->pushButtonProbabilitiesDefault;
    // Gives the two stacked buttons a common width: hints of 80 and 110 make both 110 wide. The
    // hint does not depend on the fixed size, so a later language with shorter captions can shrink
    // them again.
    const int width = qMax(apply->sizeHint().width(), defaults->sizeHint().width());
    apply->setFixedWidth(width);
    defaults->setFixedWidth(width);
}

void KVOptionViewNew::setBoxCaptions()
{
    // The three lists run in parallel, box 1 first, and must keep the same length and order,
    // because one index serves them all.
    const QList<qint64> boxTexts = {KVTextId::LearningBox1, KVTextId::LearningBox2, KVTextId::LearningBox3,
                                    KVTextId::LearningBox4, KVTextId::LearningBox5, KVTextId::LearningBox6};
    const QList<QLabel*> durationCaptions = {ui->labelBoxDuration1, ui->labelBoxDuration2, ui->labelBoxDuration3,
                                             ui->labelBoxDuration4, ui->labelBoxDuration5, ui->labelBoxDuration6};
    const QList<QLabel*> probabilityCaptions = {ui->labelBoxProbability1, ui->labelBoxProbability2,
                                                ui->labelBoxProbability3, ui->labelBoxProbability4,
                                                ui->labelBoxProbability5, ui->labelBoxProbability6};
    for (int box = 0; box < boxTexts.size(); ++box) {
        durationCaptions.at(box)->setText(text(boxTexts.at(box)));
        probabilityCaptions.at(box)->setText(text(boxTexts.at(box)));
    }
}

QString KVOptionViewNew::explanationOf(const QString& labelName)
{
    using namespace KVTextId;
    // Holds text ids and not texts, so the static table stays right after a change of language.
    // Take care with the names: the CountOfCardsPerSession label explains the cards per day, and
    // the Aktivierungspuffer label the cards per session.
    static const QHash<QString, qint64> explanations = {
        {QStringLiteral("labelExplanationTwistQA"), OptionsExplainTwist},
        {QStringLiteral("labelExplanationShowCrib"), OptionsExplainCrib},
        {QStringLiteral("labelExplanationLearningMethods"), OptionsExplainLearningMethods},
        {QStringLiteral("labelExplanationAktivierungspuffer"), OptionsExplainCardsPerSession},
        {QStringLiteral("labelExplanationBoxProbabilities"), OptionsExplainProbabilities},
        {QStringLiteral("labelExplanationCountOfCardsPerSession"), OptionsExplainCardsPerDay},
        {QStringLiteral("labelExplanationDurations"), OptionsExplainDurations},
        {QStringLiteral("labelExplanationLearnOrder"), OptionsExplainLearnOrder}};
    const auto found = explanations.constFind(labelName);
    // An empty result means the label has no explanation, and eventFilter then shows nothing.
    return found == explanations.constEnd() ? QString() : text(found.value());
}

bool KVOptionViewNew::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    const QString explanation = explanationOf(watched->objectName());
    if (explanation.isEmpty())
        return false;
    if (event->type() == QEvent::Enter)
        QToolTip::showText(QCursor::pos(), explanation);
    else
        QToolTip::hideText();
    // Returns false after showing or hiding the tooltip as well, so the label still handles the
    // event itself.
    return false;
}

// ---- Loading ----

void KVOptionViewNew::slotLoadAllOptions()
{
    // Fetches every option at once. While m_loadingAll is set, storedText, storeChanged and the
    // box value methods work on this copy, which spares a separate query for each value.
    m_loadingOptions = KVOptionController::getAllOptions();
    m_loadingAll = true;
    slotLoadProbabilities();
    slotLoadDays();
    slotLoadAutoUpdate();
    slotLoadSequenceOrder();
    slotLoadFontName();
    slotLoadFontSize();
    slotLoadNumberOfCardsADay();
    slotLoadNumberOfCardsInASession();
    slotLoadTwistedQAState();
    slotLoadAlwaysShowCribState();
    // From here reads go to the controller again. The copy is dropped with the flag, since it
    // would go stale with the next edit.
    m_loadingAll = false;
    m_loadingOptions.clear();
    updateStackedWidgetSize();
    {
        // Without the blocker, showing the state would run slotAutoStartCheckboxToggled and write
        // the autorun setting back.
        const QSignalBlocker blocker(ui->checkBoxStartKalvorinWhenWindowsStarts);
        ui->checkBoxStartKalvorinWhenWindowsStarts->setChecked(KVSystemRegistryService::instance()->getAutorun());
    }
    ui->fontComboBox->setFocus();
    // Set last, because it allows slotNumberOfCardsADayChanged to store; before this the field
    // does not yet show this user's limit.
    m_optionsLoaded = true;
}

void KVOptionViewNew::slotUserSignedOut()
{
    // Stops the daily limit from being stored until the options of the next user have been loaded.
    m_optionsLoaded = false;
}

QString KVOptionViewNew::storedText(qint64 keyId) const
{
    // A key missing from the copy gives an empty string, which the loaders turn into 0 or an
    // unchecked box.
    if (m_loadingAll)
        return m_loadingOptions.value(optionKey(keyId));
    QString value;
    KVOptionController::getOptionkey(optionKey(keyId), value);
    return value;
}

void KVOptionViewNew::storeChanged(qint64 keyId, const QString& value)
{
    // An equal value causes no write, so slots may call this whenever they run.
    if (storedText(keyId) == value)
        return;
    KVOptionController::setOptionkey(optionKey(keyId), value);
    // Keeps the copy in step with the controller, so a later read in the same load sees the new
    // value.
    if (m_loadingAll)
        m_loadingOptions.insert(optionKey(keyId), value);
}

void KVOptionViewNew::slotLoadAutoUpdate()
{
    // Setting the box would otherwise run slotStoreAutoUpdate in the middle of a load.
    const QSignalBlocker blocker(ui->checkBoxAutoUpdate);
    ui->checkBoxAutoUpdate->setChecked(storedText(KVTextId::OptionAutoUpdate) == QLatin1String("1"));
}

void KVOptionViewNew::slotLoadSequenceOrder()
{
    // Only the number 1 means random order. A missing or unreadable value converts to 0 and gives
    // the ordered sequence.
    const int order = storedText(KVTextId::OptionRandomOrderSequence).toInt();
    // Both buttons are blocked, because checking one of a pair can also uncheck the other and
    // report it.
    const QSignalBlocker randomBlocker(ui->radioButtonSequenceRandom);
    const QSignalBlocker orderedBlocker(ui->radioButtonSequenceOrdered);
    ui->radioButtonSequenceRandom->setChecked(order == 1);
    ui->radioButtonSequenceOrdered->setChecked(order != 1);
}

void KVOptionViewNew::slotLoadFontName()
{
    {
        const QSignalBlocker blocker(ui->fontComboBox);
        ui->fontComboBox->setCurrentFont(QFont(storedText(KVTextId::OptionDefaultFontName)));
    }
    // showStoredFont applies family and size together, so in a full load the size loader that
    // follows normally finds nothing left to change and the signal is not sent twice.
    if (showStoredFont())
        emit signalFontChanged();
}

void KVOptionViewNew::slotLoadFontSize()
{
    {
        const QSignalBlocker blocker(ui->comboBoxFontSize);
        ui->comboBoxFontSize->setCurrentFontSize(storedText(KVTextId::OptionDefaultFontSize).toFloat());
    }
    if (showStoredFont())
        emit signalFontChanged();
}

// The family the combo box shows stands in for a stored one this system lacks.
bool KVOptionViewNew::showStoredFont()
{
    QFont font;
    font.setFamily(ui->fontComboBox->currentFont().family());
    const float size = storedText(KVTextId::OptionDefaultFontSize).toFloat();
    if (size > 0)
        font.setPointSizeF(double(size));
    else
        font.setPixelSize(DemoFallbackPixelSize);
    const QFont shown = ui->textEditTestFont->font();
    // A QFont holds its size either in points or in pixels and reports -1 for the other, so both
    // are compared to notice a change of unit as well.
    const bool changed = shown.family() != font.family() || shown.pointSizeF() != font.pointSizeF()
                         || shown.pixelSize() != font.pixelSize();
    if (changed) {
        ui->textEditTestFont->setFont(font);
        // The line height depends on the font, so the height limits have to follow it.
        fixDemoTextHeight();
    }
    return changed;
}

void KVOptionViewNew::slotLoadTwistedQAState()
{
    const QSignalBlocker blocker(ui->checkBoxTwistQuestionAnswer);
    // storedText cannot tell a missing key from an empty value. The copy is therefore used only if
    // it holds the key; otherwise the controller's getter decides what an unset option means.
    const bool known = m_loadingAll && m_loadingOptions.contains(optionKey(KVTextId::OptionTwistQuestionAnswer));
    ui->checkBoxTwistQuestionAnswer->setChecked(
        known ? KVOptionController::twistQuestionAnswerFrom(storedText(KVTextId::OptionTwistQuestionAnswer))
              : KVOptionController::getOptionTwistQuestionAnswer());
}

void KVOptionViewNew::slotLoadAlwaysShowCribState()
{
    const QSignalBlocker blocker(ui->checkBoxShowCrib);
    // Same rule as for the twist option: a key missing from the copy is left to the controller.
    const bool known = m_loadingAll && m_loadingOptions.contains(optionKey(KVTextId::OptionAlwaysShowCrib));
    ui->checkBoxShowCrib->setChecked(
        known ? KVOptionController::cribAlwaysVisibleFrom(storedText(KVTextId::OptionAlwaysShowCrib))
              : KVOptionController::getOptionIsCribAlwaysVisible());
}

// ---- Simple options ----

void KVOptionViewNew::slotStoreSequenceOrder()
{
    // The "1" for random is the value slotLoadSequenceOrder tests for; the two must change
    // together.
    storeChanged(KVTextId::OptionRandomOrderSequence,
                 ui->radioButtonSequenceRandom->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void KVOptionViewNew::slotStoreAutoUpdate()
{
    storeChanged(KVTextId::OptionAutoUpdate, ui->checkBoxAutoUpdate->isChecked() ? QStringLiteral("1")
                                                                                 : QStringLiteral("0"));
}

void KVOptionViewNew::slotTwistQAToggled(bool checked)
{
    // Compares first, so that a state equal to the stored one causes no write.
    if (KVOptionController::getOptionTwistQuestionAnswer() != checked)
        KVOptionController::setOptionTwistQuestionAnswer(checked);
}

void KVOptionViewNew::slotShowCribToggled(bool checked)
{
    if (KVOptionController::getOptionIsCribAlwaysVisible() != checked)
        KVOptionController::setOptionIsCribAlwaysVisible(checked);
}

void KVOptionViewNew::slotAutoStartCheckboxToggled(bool checked)
{
    KVSystemRegistryService::instance()->setAutorun(checked);
}

void KVOptionViewNew::slotImportWizard()
{
}

// ---- Default font ----

void KVOptionViewNew::slotFontNameChanged(QFont fontName)
{
    // Previews the family in the sample and stores nothing; slotFontNameChosen does that when the
    // user settles on an entry.
    QFont font;
    font.setFamily(fontName.family());
    const int shownPixelSize = ui->textEditTestFont->font().pixelSize();
    // A sample whose font was set in points reports the pixel size -1, which setPixelSize cannot
    // take, so the fallback of 12 is used then.
    font.setPixelSize(shownPixelSize > 0 ? shownPixelSize : DemoFallbackPixelSize);
    ui->textEditTestFont->setFont(font);
    fixDemoTextHeight();
}

void KVOptionViewNew::slotFontNameChosen()
{
    const QString family = ui->fontComboBox->currentFont().family();
    // Choosing the stored family again neither writes nor tells the listeners.
    if (storedText(KVTextId::OptionDefaultFontName) == family)
        return;
    KVOptionController::setOptionkey(optionKey(KVTextId::OptionDefaultFontName), family);
    emit signalFontChanged();
}

void KVOptionViewNew::slotFontSizeChanged(float fontSize)
{
    QFont font;
    // The family is taken from the sample, so a font being previewed is kept while its size
    // changes.
    font.setFamily(ui->textEditTestFont->font().family());
    if (fontSize > 0)
        font.setPointSizeF(double(fontSize));
    else
        font.setPixelSize(DemoFallbackPixelSize);
    ui->textEditTestFont->setFont(font);
    fixDemoTextHeight();
    // The sample is updated even when the size is the stored one; just the write and the signal
    // are skipped. The comparison is on text, so 12.0 matches a stored "12".
    if (storedText(KVTextId::OptionDefaultFontSize) == fontSizeText(fontSize))
        return;
    KVOptionController::setOptionkey(optionKey(KVTextId::OptionDefaultFontSize), fontSizeText(fontSize));
    emit signalFontChanged();
}

// Bounds the sample between one line and one line for each paragraph, plus padding. With a line
// spacing of 15 and three paragraphs the minimum is 25 and the maximum 55. Lines wrapped within a
// paragraph do not count. Needed after every change of font or text.
void KVOptionViewNew::fixDemoTextHeight()
{
    KVPlaceHolderTextEdit* demo = ui->textEditTestFont;
    const int lineHeight = QFontMetrics(demo->font()).lineSpacing();
    // Keeps the maximum from falling below the minimum set next.
    const int paragraphs = qMax(1, demo->document()->blockCount());
    demo->setMinimumHeight(lineHeight + DemoTextPadding);
    demo->setMaximumHeight(lineHeight * paragraphs + DemoTextPadding);
}

// ---- Method parameter area ----

// The default buttons beside the box fields, or below them where the page would
// not fit its area (large fonts, a small screen).
void KVOptionViewNew::placeButtonColumns()
{
    const QList<QPair<QGridLayout*, QBoxLayout*>> columns = {{ui->gridLayout_2, ui->verticalLayout},
                                                              {ui->gridLayout_3, ui->verticalLayout_2}};
    for (const auto& column : columns) {
        // The placement has the scroll area as its parent and is deleted with it, so no pointer is
        // kept here.
        auto* placement = new KVButtonColumnPlacement(column.first, column.second, ui->scrollArea_3);
        // Queued, so the height is measured after control returns to the event loop and not in the
        // middle of moving the buttons.
        connect(placement, &KVButtonColumnPlacement::buttonsMoved, this, &KVOptionViewNew::updateStackedWidgetSize,
                Qt::QueuedConnection);
    }
}

void KVOptionViewNew::updateStackedWidgetSize()
{
    // Caps the stack at the height it asks for, so it takes no spare room from the page. The cap
    // does not follow by itself: whatever changes the content, such as a page switch, a load or
    // moved buttons, must call this again.
    ui->stackedWidgetLearningMethods->setMaximumHeight(ui->stackedWidgetLearningMethods->sizeHint().height());
}

void KVOptionViewNew::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateStackedWidgetSize();
    fixDemoTextHeight();
}

// ---- Box probabilities ----

QVector<int> KVOptionViewNew::fieldValues(const QVector<QLineEdit*>& fields)
{
    QVector<int> values;
    for (QLineEdit* field : fields)
        values.append(field->text().toInt());
    return values;
}

void KVOptionViewNew::showValues(const QVector<QLineEdit*>& fields, const QVector<int>& values)
{
    // Needs at least as many values as fields. Setting text from code does not emit
    // editingFinished, so showing values does not store them.
    for (int box = 0; box < fields.size(); ++box)
        fields.at(box)->setText(QString::number(values.at(box)));
}

QVector<int> KVOptionViewNew::storedBoxValues(qint64 keyPatternId) const
{
    QVector<int> values(KVLearningOptionRules::BoxCount, 0);
    if (!m_loadingAll) {
        // Any other id is read as the intervals, so a third kind of box value would need its own
        // branch here.
        if (keyPatternId == KVTextId::OptionBoxProbability)
            KVOptionController::getPropability(values[0], values[1], values[2], values[3], values[4], values[5]);
        else
            KVOptionController::getDay(values[0], values[1], values[2], values[3], values[4], values[5]);
        return values;
    }
    for (int box = 0; box < values.size(); ++box) {
        // The key is a pattern whose placeholder takes the box number, counted from 1 while the
        // vector counts from 0.
        const auto found = m_loadingOptions.constFind(optionKey(keyPatternId).arg(box + 1));
        // Stops at the first missing box and leaves the rest at 0. If boxes 1 to 3 hold 50, 30, 10
        // and box 4 is missing, the result is 50, 30, 10, 0, 0, 0, which the loader sees as
        // incomplete and replaces with the defaults.
        if (found == m_loadingOptions.constEnd())
            break;
        values[box] = found.value().toInt(nullptr, 10);
    }
    return values;
}

void KVOptionViewNew::storeProbabilities(const QVector<int>& values)
{
    if (storedBoxValues(KVTextId::OptionBoxProbability) == values)
        return;
    KVOptionController::setProbability(values[0], values[1], values[2], values[3], values[4], values[5]);
    // During a load the copy must learn the new values too, or a second read would return the old
    // ones.
    rememberBoxValues(KVTextId::OptionBoxProbability, values);
}

void KVOptionViewNew::storeIntervals(const QVector<int>& days)
{
    if (storedBoxValues(KVTextId::OptionBoxDays) == days)
        return;
    // Hands over exactly six values, so the vector must hold BoxCount entries.
    KVOptionController::setDay(days[0], days[1], days[2], days[3], days[4], days[5]);
    rememberBoxValues(KVTextId::OptionBoxDays, days);
}

void KVOptionViewNew::rememberBoxValues(qint64 keyPatternId, const QVector<int>& values)
{
    // Outside a load there is no copy to maintain, and entries added now would linger until the
    // next one.
    if (!m_loadingAll)
        return;
    for (int box = 0; box < values.size(); ++box)
        m_loadingOptions.insert(optionKey(keyPatternId).arg(box + 1), QString::number(values.at(box)));
}

void KVOptionViewNew::showNotice(qint64 textId)
{
    KVInputDialog::showMessage(nullptr, text(KVTextId::OptionsNoticeTitle), text(textId),
                               text(KVTextId::OptionsConfirm), KVErrorObj());
}

void KVOptionViewNew::slotLoadProbabilities()
{
    const QVector<int> values = storedBoxValues(KVTextId::OptionBoxProbability);
    // One zero, be it stored or from a missing key, replaces all six values, and the defaults are
    // written at once. The sum is not tested here, so a stored set that does not add up to 100 is
    // shown as it is.
    if (KVLearningOptionRules::hasEmptyBox(values)) {
        slotSetDefaultProbabilities();
        return;
    }
    showValues(m_probabilityLineEdits, values);
}

void KVOptionViewNew::slotSetDefaultProbabilities()
{
    const QVector<int> defaults = KVLearningOptionRules::defaultProbabilities();
    showValues(m_probabilityLineEdits, defaults);
    // Stored without a click on the apply button; pressing the default button is the user's
    // confirmation.
    storeProbabilities(defaults);
}

void KVOptionViewNew::slotApplyProbabilities()
{
    QVector<int> values;
    for (QLineEdit* field : qAsConst(m_probabilityLineEdits)) {
        bool isNumber = false;
        const int value = field->text().toInt(&isNumber);
        // Shows the 0 the box is counted as, so the field agrees with the notice that follows.
        if (!isNumber)
            field->setText(QStringLiteral("0"));
        values.append(isNumber ? value : 0);
    }
    int sum = KVLearningOptionRules::sumOf(values);
    // Tested before the sum, since a set with an empty box is refused even if it adds up to 100.
    // This case is repaired after a notice, without asking, whereas a wrong sum leaves the choice
    // to the user.
    if (KVLearningOptionRules::hasEmptyBox(values)) {
        showNotice(KVTextId::OptionsZeroBox);
        fixProbabilities(sum);
    } else if (sum != KVLearningOptionRules::ProbabilityTotal) {
        const bool adjust = KVInputDialog::showMessageWithTwoChoices(
            nullptr, text(KVTextId::OptionsNoticeTitle), text(KVTextId::OptionsWrongSum).arg(sum),
            text(KVTextId::OptionsAdjust), text(KVTextId::OptionsKeep), true);
        // The user keeps the numbers: they stay in the fields for further editing and nothing is
        // stored.
        if (!adjust)
            return;
        fixProbabilities(sum);
    }
    // Read from the fields again, because fixProbabilities puts its result there and leaves the
    // local vector as it was.
    storeProbabilities(fieldValues(m_probabilityLineEdits));
}

void KVOptionViewNew::fixProbabilities(int& sum)
{
    // The sum passed in must belong to the current fields, as it is the divisor for scaling.
    // Fields of 100, 60, 20, 10, 6, 4 with sum 200 become 50, 30, 10, 5, 3, 2.
    const QVector<int> values = KVLearningOptionRules::normalisedProbabilities(fieldValues(m_probabilityLineEdits), sum);
    showValues(m_probabilityLineEdits, values);
    // Returned through the reference, so the caller's sum matches the repaired fields.
    sum = KVLearningOptionRules::sumOf(values);
}

// ---- Box intervals ----

void KVOptionViewNew::slotLoadDays()
{
    const QVector<int> days = storedBoxValues(KVTextId::OptionBoxDays);
    // Missing keys read as 0 and fail this check, so a user without stored intervals gets the
    // defaults, which are also written.
    if (!KVLearningOptionRules::areValidIntervals(days)) {
        slotSetDefaultDays();
        return;
    }
    showValues(m_durationLineEdits, days);
}

void KVOptionViewNew::slotSetDefaultDays()
{
    const QVector<int> defaults = KVLearningOptionRules::defaultIntervals();
    showValues(m_durationLineEdits, defaults);
    // Takes effect immediately, both for the button and for the repairs in slotLoadDays and
    // slotStoreDays.
    storeIntervals(defaults);
}

void KVOptionViewNew::slotStoreDays()
{
    // The message box takes the focus: the edited field must not report again.
    const QSignalBlocker blocker(qobject_cast<QLineEdit*>(sender()));
    const QVector<int> days = fieldValues(m_durationLineEdits);
    // All six boxes are checked after each edited field. With the defaults, raising box 2 from 3
    // to 12 fails against the 10 of box 3 and resets everything, so longer intervals have to be
    // entered from the last box backwards.
    if (!KVLearningOptionRules::areValidIntervals(days)) {
        // Done before the notice, so valid intervals are already shown and stored while the
        // message is open.
        slotSetDefaultDays();
        showNotice(KVTextId::OptionsIntervalRule);
        return;
    }
    storeIntervals(days);
}

// ---- Card counts ----

void KVOptionViewNew::slotLoadNumberOfCardsInASession()
{
    ui->lineEditNumberOfCardsInASession->setText(storedText(KVTextId::OptionActivationBufferSize));
}

void KVOptionViewNew::slotNumberOfCardsInASessionChanged()
{
    QLineEdit* field = ui->lineEditNumberOfCardsInASession;
    // The notice below takes the focus from the field, which would otherwise report
    // editingFinished again and open a second one.
    const QSignalBlocker blocker(field);
    bool isNumber = false;
    const int cards = field->text().toInt(&isNumber);
    const QString stored = storedText(KVTextId::OptionActivationBufferSize);
    // The minimum is 5: an entry of 5 is stored, while 3 brings the notice and then the stored
    // number back.
    if (isNumber && KVLearningOptionRules::isValidSessionSize(cards)) {
        storeChanged(KVTextId::OptionActivationBufferSize, field->text());
        return;
    }
    // Text that is no number is replaced by the stored value without a message.
    if (isNumber)
        showNotice(KVTextId::OptionsSessionMinimum);
    field->setText(stored);
}

void KVOptionViewNew::slotLoadNumberOfCardsADay()
{
    const int cards = storedText(KVTextId::OptionFilecardsPerDayLongterm).toInt();
    // Only -1 means unlimited. A missing option converts to 0 and is shown as a limit of 0, which
    // slotNumberOfCardsADayChanged turns into 40 when it next runs.
    const bool unlimited = cards == KVLearningOptionRules::NoDailyLimit;
    QLineEdit* field = ui->lineEditNumberOfCardsADay;
    field->setText(unlimited ? QString() : QString::number(cards));
    // Set by hand, because the blockers below also silence the toggled signal that otherwise
    // enables the field.
    field->setEnabled(!unlimited);
    const QSignalBlocker unlimitedBlocker(ui->radioButtonInfiniteNumberOfCardsADay);
    const QSignalBlocker limitBlocker(ui->radioButtonNumberOfCardsADay);
    ui->radioButtonInfiniteNumberOfCardsADay->setChecked(unlimited);
    ui->radioButtonNumberOfCardsADay->setChecked(!unlimited);
}

// Also run at every visit of the home page: only a value the user changed is
// stored, and nothing before the options of this user are shown.
void KVOptionViewNew::slotNumberOfCardsADayChanged()
{
    if (!m_optionsLoaded)
        return;
    QLineEdit* field = ui->lineEditNumberOfCardsADay;
    // The unlimited case is decided by the radio button before any repair, since
    // repairedCardsPerDay would turn -1 into 40. With a limit, an empty field or 0 becomes 40, and
    // 25 stays 25.
    int cards = KVLearningOptionRules::NoDailyLimit;
    if (ui->radioButtonInfiniteNumberOfCardsADay->isChecked()) {
        field->setText(QString());
    } else {
        cards = KVLearningOptionRules::repairedCardsPerDay(field->text().toInt());
        // Writes the repaired number back, so the field shows what is stored.
        field->setText(QString::number(cards));
    }
    storeChanged(KVTextId::OptionFilecardsPerDayLongterm, QString::number(cards));
}

// ---- Quota and password change ----

void KVOptionViewNew::loadQuotaStatistic()
{
    ui->widgetQuotaStatistic->initFromServer();
}

void KVOptionViewNew::on_pushButtonChangePassword_clicked()
{
    // Starts a request that ends in one of two slots: slotServerMaintenanceReceived for an answer
    // or slotNetworkErrorOccured for a failure. Both call endPasswordWait, which undoes the
    // overlay, the dialog and the connections made here.
    QString waiting = text(KVTextId::OptionsPasswordWait).arg(KVApplicationName);
    // Removes a dialog left from an earlier request before its pointer is overwritten.
    delete m_pWaitDialog;
    m_pWaitDialog = new KVShareDialog(nullptr);
    m_pWaitDialog->setExplanation(waiting);
    // The dialog offers no button, so every way the request can end has to close it through
    // endPasswordWait.
    m_pWaitDialog->setButtonsVisible(false);
    m_pWaitDialog->setWindowModality(Qt::ApplicationModal);
    KVShopDialogHandler::getInstance()->slotShowOverlay(WaitOverlayOpacity, KVConnection::KVOverlayTypePlain);
    m_pWaitDialog->show();
    m_pWaitDialog->open();
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    // The services are shared, so the page listens just while it waits. Connecting before the
    // request means no answer can be missed, and the unique flag keeps a repeated click from
    // running the slots twice.
    connect(rest, MaintenanceSignal, this, MaintenanceSlot, Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), ErrorSignal, this, ErrorSlot, Qt::UniqueConnection);
    rest->isServerInMaintenanceMode();
}

void KVOptionViewNew::endPasswordWait()
{
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
    if (m_pWaitDialog) {
        m_pWaitDialog->hide();
        // Deleted from the event loop, as events of the dialog may still be in progress. The
        // pointer is cleared at once, so neither the destructor nor the next click deletes it a
        // second time.
        m_pWaitDialog->deleteLater();
        m_pWaitDialog = nullptr;
    }
    // Without this, an answer requested by another part of the program would open the password
    // dialog.
    disconnect(KVRestfulCommunicationService::instance(), MaintenanceSignal, this, MaintenanceSlot);
    disconnect(KVErrorService::getInstance(), ErrorSignal, this, ErrorSlot);
}

void KVOptionViewNew::slotServerMaintenanceReceived(bool isMaintenance)
{
    // The overlay and wait dialog go first, because either branch opens a window of its own.
    endPasswordWait();
    if (isMaintenance) {
        KVInputDialog::showMessage(nullptr, text(KVTextId::OptionsMaintenanceTitle),
                                   text(KVTextId::OptionsMaintenanceText).arg(KVApplicationName),
                                   text(KVTextId::OptionsConfirm), KVErrorObj());
        return;
    }
    const KVServerAccountData account = KVCommunicationUserService::getInstance()->getAccountData();
    // Lives on the stack and is destroyed when this slot returns, so nothing may keep a pointer to
    // it.
    KVResendPasswordRequestDialog dialog(account.getEmail(), QString(), nullptr);
    KVDialogPresenter::active()->present(dialog);
}

// Errors of other calls that fail meanwhile are left to their own handlers.
void KVOptionViewNew::slotNetworkErrorOccured(ErrorObject* error_obj)
{
    // For an error of another call the wait dialog and the connections stay, as the maintenance
    // answer is still due.
    if (error_obj->getFunctionType() != KVConnection::KVFunctionTypeIsServerInMaintenanceMode)
        return;
    // Ends the wait before the notice opens, which also disconnects this slot, so errors arriving
    // meanwhile do not come back here.
    endPasswordWait();
    error_obj->setHandledBy(QStringLiteral("KVOptionViewNew"), QStringLiteral("slotNetworkErrorOccured"), true);
    KVInputDialog::showMessage(nullptr, text(KVTextId::OptionsNetworkErrorTitle),
                               text(KVTextId::OptionsNetworkErrorText), text(KVTextId::OptionsConfirm), KVErrorObj());
}
