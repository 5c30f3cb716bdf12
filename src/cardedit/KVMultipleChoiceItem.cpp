/*
 * Ties one multiple-choice option to an answer editor, an explanation editor and a check box. The
 * constructor builds the widgets, fills the editors from the option and folds the explanation
 * away; initConnects has to be called afterwards, because height fitting and activation by focus
 * are wired only there. Text goes back into the option through the two text slots, run by an
 * editor's textMustBeSaved or called directly by the owner. Text and size changes end in
 * fitHeight, whose signalContentChanged lets the owner lay out its rows again.
 */
#include "KVMultipleChoiceItem.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include "KVConnection.h"
#include "KVImageTextObject.h"
#include "KVLanguageText.h"
#include "KVMultipleChoiceOption.h"
#include "KVOptionController.h"
#include "KVTextEdit.h"
#include "texts/cardedit-choice.h"

namespace {
// Pixels fitHeight adds to the height of the document, so a text 40 pixels high gets an editor of
// 50.
const int EditorHeightMargin = 10;
const char* HighlightColour = "#6892c0";

// Every row shows one of the same two icons: their files are read once, not per row.
const QIcon& explanationIcon(bool open)
{
    static const QIcon openIcon(QStringLiteral(":/images/openExplanation"));
    static const QIcon closedIcon(QStringLiteral(":/images/closedExplanation"));
    return open ? openIcon : closedIcon;
}
}

KVMultipleChoiceItem::KVMultipleChoiceItem(KVMultipleChoiceOption* option, KVMediaContainer* container, bool learn,
                                           QWidget* parent)
    : QWidget(parent)
    , m_learn(learn)
    , m_pOption(option)
    , ui(new Ui_KVMultipleChoiceItem)
{
    // Creates the child widgets that the calls below dereference, so it has to come first.
    ui->setupUi(this);
    setMouseTracking(true);
    initUiItems();
    setContainerWidget(container);
    // The click that ends the constructor inverts this flag, so it must be true here for the row
    // to come out collapsed. That click also needs the connection made in initUiItems.
    m_explanationVisible = true;
    ui->widgetAnswerTextedit->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    ui->widgetExplanationTextedit->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    loadTexts();
    // Every row starts with its explanation collapsed.
    ui->pushbuttonShowExplanation->click();
}

KVMultipleChoiceItem::~KVMultipleChoiceItem()
{
    // Only the struct of pointers is deleted here. The widgets belong to their Qt parents, which
    // for the check-box holder and the input frame is the table once they are cell widgets. The
    // option is not deleted either.
    m_pOption = nullptr;
    delete ui;
}

QSize KVMultipleChoiceItem::sizeHint() const
{
    return QSize(10000, 10);
}

QSize KVMultipleChoiceItem::minimumSizeHint() const
{
    return QSize(100, 10);
}

void KVMultipleChoiceItem::initUiItems()
{
    const QFont font = KVOptionController::getCurrentDefaultFont();
    ui->widgetAnswerTextedit->setFont(font);
    ui->widgetExplanationTextedit->setFont(font);
    ui->widgetAnswerTextedit->setObjectName(QStringLiteral("textBrowserAnswer"));
    ui->widgetExplanationTextedit->setObjectName(QStringLiteral("textBrowserComment"));
    ui->widgetInput->setObjectName(QStringLiteral("widgetInput"));
    // changeStyle selects the holder as QWidget#verticalWidget; under another name the coloured
    // border would not apply.
    ui->verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    // KVMultipleChoiceWidget::checkBoxOfRow finds the check box by this name, so the two strings
    // must stay equal.
    ui->checkBoxRightWrong->setObjectName(QStringLiteral("checkBoxRightWrong"));
    for (KVTextEdit* edit : {ui->widgetAnswerTextedit, ui->widgetExplanationTextedit}) {
        edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit->setLineWrapMode(QTextEdit::WidgetWidth);
        ui->widgetInputLayout->setAlignment(edit, Qt::AlignTop);
    }
    ui->verticalLayout_2->setAlignment(ui->pushbuttonShowExplanation, Qt::AlignBottom);
    ui->gridLayout_2->setAlignment(ui->checkBoxRightWrong, Qt::AlignTop);
    // Without focus of its own, the button leaves the cursor in the editor when it is clicked.
    ui->pushbuttonShowExplanation->setFocusPolicy(Qt::NoFocus);
    connect(ui->widgetAnswerTextedit, &KVTextEdit::textMustBeSaved, this, &KVMultipleChoiceItem::slotAnswerTextChanged,
            Qt::UniqueConnection);
    connect(ui->widgetExplanationTextedit, &KVTextEdit::textMustBeSaved, this,
            &KVMultipleChoiceItem::slotExplanationTextChanged, Qt::UniqueConnection);
    connect(ui->pushbuttonShowExplanation, &QPushButton::clicked, this,
            &KVMultipleChoiceItem::slotToggleExplanationVisible, Qt::UniqueConnection);
    // pressed is emitted before toggled, so on a mouse click the row is already current when the
    // new tick is handled. A tick set from code emits no pressed and does not activate the row.
    connect(ui->checkBoxRightWrong, &QCheckBox::pressed, this, &KVMultipleChoiceItem::slotItemActivated,
            Qt::UniqueConnection);
}

// While learning the texts can only be read; an option without text shows nothing
// (learning) or its placeholder (editing).
void KVMultipleChoiceItem::loadTexts()
{
    // The plain text decides whether there is anything to show, because the HTML of an empty
    // document still contains markup and would not test as empty.
    const QString answer = m_pOption->getPlainTextAnswer().isEmpty() ? QString() : m_pOption->getAnswer();
    const QString explanation =
        m_pOption->getPlainTextExplanation().isEmpty() ? QString() : m_pOption->getExplanation();
    if (m_learn) {
        for (KVTextEdit* edit : {ui->widgetAnswerTextedit, ui->widgetExplanationTextedit}) {
            edit->setHtml(edit == ui->widgetAnswerTextedit ? answer : explanation);
            KVImageTextObject::setResizeAllowedForAll(edit, false);
            edit->setFocusPolicy(Qt::NoFocus);
            edit->setTextInteractionFlags(Qt::NoTextInteraction);
            edit->setContextMenuPolicy(Qt::NoContextMenu);
        }
        return;
    }
    ui->widgetAnswerTextedit->setPlaceHolderText(KVLanguageText::ui(KVTextId::ChoiceAnswerPlaceholder));
    ui->widgetExplanationTextedit->setPlaceHolderText(KVLanguageText::ui(KVTextId::ChoiceExplanationPlaceholder));
    if (!answer.isEmpty())
        ui->widgetAnswerTextedit->setHtml(answer);
    if (!explanation.isEmpty())
        ui->widgetExplanationTextedit->setHtml(explanation);
}

// Call once the item is built. The constructor's own click comes before these connections, so it
// collapses the explanation without reporting the row as activated.
void KVMultipleChoiceItem::initConnects()
{
    connectContentNotifications(ui->widgetAnswerTextedit, SLOT(slotAnswerContentsChanged()));
    connectContentNotifications(ui->widgetExplanationTextedit, SLOT(slotExplanationContentsChanged()));
    for (KVTextEdit* edit : {ui->widgetAnswerTextedit, ui->widgetExplanationTextedit}) {
        // Taking the filter off first keeps it installed once if this method runs again, as
        // Qt::UniqueConnection does for the signals.
        edit->removeEventFilter(this);
        edit->installEventFilter(this);
    }
    connect(ui->pushbuttonShowExplanation, &QPushButton::clicked, this, &KVMultipleChoiceItem::slotItemActivated,
            Qt::UniqueConnection);
}

void KVMultipleChoiceItem::connectContentNotifications(KVTextEdit* edit, const char* slot)
{
    // The slot arrives as a SLOT string, so these connections use the string form. The signals may
    // carry arguments the slot does not take; Qt drops them.
    for (const char* notification : {SIGNAL(textChanged()), SIGNAL(signalTexteditIsVisible()),
                                     SIGNAL(signalSizeChanged(QSize)), SIGNAL(cursorPositionChanged())})
        connect(edit, notification, this, slot, Qt::UniqueConnection);
    // This follows the document the editor holds now; a document set on the editor later would
    // need its own connection.
    connect(edit->document(), SIGNAL(modificationChanged(bool)), this, slot, Qt::UniqueConnection);
    connect(edit, &KVTextEdit::signalScrollpointChanged, this, &KVMultipleChoiceItem::signalScrollpointChanged,
            Qt::UniqueConnection);
    connect(edit, &KVTextEdit::signalTexteditClicked, this, &KVMultipleChoiceItem::slotItemActivated,
            Qt::UniqueConnection);
}

// An editor the user moves to, by the keyboard too, makes its row current as
// a click does, so that what is typed there is stored with the card. Focus
// that only comes back after a menu or another window moves nothing.
bool KVMultipleChoiceItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && !m_learn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            slotItemActivated();
    }
    // The base class returns false, so the editor still receives the focus event itself.
    return QWidget::eventFilter(watched, event);
}

void KVMultipleChoiceItem::initCheckboxByRow(int row)
{
    // The row is kept twice: getRow reads the member, while slotCheckBoxToggled reads the property
    // from the check box that sent the signal. Both must be renewed for every row that moves up
    // after a removal.
    m_row = row;
    ui->checkBoxRightWrong->setProperty("row", row);
    ui->checkBoxRightWrong->setFocusPolicy(Qt::NoFocus);
}

void KVMultipleChoiceItem::setnormal()
{
    changeStyle(QStringLiteral("white"));
}

void KVMultipleChoiceItem::setHighlighted()
{
    changeStyle(QColor(HighlightColour).name());
}

void KVMultipleChoiceItem::changeStyle(const QString& colour)
{
    // Normal and highlighted rows both have a left border of 4 pixels and differ only in its
    // colour, so highlighting does not shift the check box.
    ui->verticalWidget->setStyleSheet(
        QStringLiteral("QWidget#verticalWidget{border: 0px solid blue;border-left: 4px solid %1;}").arg(colour));
    reloadStyle(ui->verticalWidget);
}

void KVMultipleChoiceItem::reloadStyle(QWidget* widget)
{
    // Unpolishing and polishing again makes the style evaluate its rules anew for this widget.
    style()->unpolish(widget);
    style()->polish(widget);
}

void KVMultipleChoiceItem::hideInfoButton()
{
    ui->pushbuttonShowExplanation->hide();
}

void KVMultipleChoiceItem::setContainerWidget(KVMediaContainer* container)
{
    ui->widgetAnswerTextedit->setContainerWidget(container);
    ui->widgetExplanationTextedit->setContainerWidget(container);
}

QCheckBox* KVMultipleChoiceItem::getCheckboxRightWrong() const
{
    return ui->checkBoxRightWrong;
}

QWidget* KVMultipleChoiceItem::getCheckboxWidget() const
{
    return ui->verticalWidget;
}

QWidget* KVMultipleChoiceItem::getInputWidget() const
{
    return ui->widgetInput;
}

KVTextEdit* KVMultipleChoiceItem::getAnswerEdit() const
{
    return ui->widgetAnswerTextedit;
}

KVTextEdit* KVMultipleChoiceItem::getExplanationEdit() const
{
    return ui->widgetExplanationTextedit;
}

KVTextEdit* KVMultipleChoiceItem::getCurrentActiveEdit() const
{
    // The answer editor is returned whichever of the two has the focus.
    return ui->widgetAnswerTextedit;
}

QWidget* KVMultipleChoiceItem::getShowExplanationButton() const
{
    return ui->pushbuttonShowExplanation;
}

KVMultipleChoiceOption* KVMultipleChoiceItem::getAccordingOption() const
{
    return m_pOption;
}

void KVMultipleChoiceItem::setAccordingOption(KVMultipleChoiceOption* option)
{
    // Only the pointer changes: the editors keep their text, and the next save writes that text
    // into the new option.
    m_pOption = option;
}

int KVMultipleChoiceItem::getRow() const
{
    return m_row;
}

bool KVMultipleChoiceItem::isExplanationVisible() const
{
    return m_explanationVisible;
}

void KVMultipleChoiceItem::slotAnswerTextChanged()
{
    if (!m_pOption)
        return;
    // The option is filled before the signal goes out, because the owner may hand the option over
    // to the card in response, and it should then already contain the text.
    m_pOption->setAnswer(ui->widgetAnswerTextedit->document()->toHtml());
    emit signalOptionEdited();
}

void KVMultipleChoiceItem::slotExplanationTextChanged()
{
    if (!m_pOption)
        return;
    m_pOption->setExplanation(ui->widgetExplanationTextedit->document()->toHtml());
    // The explanation carries a changed mark of its own, which the answer does not have here.
    m_pOption->setExplanationChanged(true);
    emit signalOptionEdited();
}

void KVMultipleChoiceItem::slotAnswerContentsChanged()
{
    fitHeight(ui->widgetAnswerTextedit);
}

void KVMultipleChoiceItem::slotExplanationContentsChanged()
{
    fitHeight(ui->widgetExplanationTextedit);
}

// Without a vertical scroll bar the editor always shows its whole text.
void KVMultipleChoiceItem::fitHeight(KVTextEdit* edit)
{
    // The cast drops the fraction: a document 33.6 pixels high gives 43.
    edit->setFixedHeight(static_cast<int>(edit->document()->size().height() + EditorHeightMargin));
    emit signalContentChanged();
}

void KVMultipleChoiceItem::slotToggleExplanationVisible()
{
    m_explanationVisible = !m_explanationVisible;
    const int gapHeight = m_explanationVisible ? 10 : 0;
    ui->explanationGap->changeSize(m_explanationVisible ? 1 : 0, gapHeight, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A spacer's changeSize does not tell its layout, so the layout has to be invalidated for the
    // new gap to count.
    ui->widgetInputLayout->invalidate();
    ui->pushbuttonShowExplanation->setIcon(explanationIcon(m_explanationVisible));
    ui->widgetExplanationTextedit->setVisible(m_explanationVisible);
    // The text is measured again on opening, since its height may have been fitted for a different
    // width while it was hidden.
    if (m_explanationVisible)
        fitHeight(ui->widgetExplanationTextedit);
    // Sent after the gap and the editor have their new sizes, because the owner measures the rows
    // as soon as it receives this.
    emit signalExplanationVisible(m_explanationVisible);
}

void KVMultipleChoiceItem::slotItemActivated()
{
    // The answer editor is passed on even when the explanation or the button caused the
    // activation.
    emit signalActivated(this, ui->widgetAnswerTextedit);
}
