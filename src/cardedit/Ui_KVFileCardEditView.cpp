/*
 * Builds the widget tree of the card edit view from nested splitters and grids. setupUi makes the
 * outer frame and hands over to setupQuestionSide, setupAnswerSide and setupCrib, which hang their
 * parts into splitters stored in the members, so those splitters must exist first. The helpers at
 * the top create, name and lay out the repeated pieces. Texts and name-based slot connections come
 * last, when the widgets they refer to exist. Each widget gets a Qt parent that deletes it, so the
 * member pointers own nothing.
 */
#include "Ui_KVFileCardEditView.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "KVMediaTextEdit.h"
#include "KVMultipleChoiceWidget.h"
#include "KVTextEdit.h"

namespace {

// The parent owns the new widget, so callers never delete it. The object name is more than a
// label: connectSlotsByName and style sheet selectors find the widget by it.
template <typename Widget>
Widget* named(QWidget* parent, const char* objectName)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// Passing the owner to the constructor installs the layout on it at once. A widget takes only one
// layout, so call this once per owner; a second layout would be refused by Qt.
template <typename Layout>
Layout* tightLayout(QWidget* owner, const char* objectName)
{
    auto* layout = new Layout(owner);
    layout->setObjectName(QLatin1String(objectName));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The policy is built afresh, so stretch factors set on the widget earlier fall back to 0; only
// the height-for-width flag is carried over from the old policy.
void setPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

QLabel* caption(QWidget* parent, const char* objectName)
{
    auto* label = named<QLabel>(parent, objectName);
    label->setMinimumSize(QSize(0, 20));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton* expandButton(QWidget* parent, const char* objectName)
{
    auto* button = named<QPushButton>(parent, objectName);
    setPolicy(button, QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumSize(QSize(0, 20));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true);
    button->setFlat(true);
    button->setIconSize(QSize(20, 20));
    // A dynamic property, not one that QPushButton declares; it is found by its exact spelling
    // through property() or a style sheet selector.
    button->setProperty("overrideGlobalButtonStyle", true);
    QIcon icon;
    // The Off picture is drawn while the button is unchecked and the On picture while it is
    // checked, so toggling swaps the icon without further code.
    icon.addFile(QStringLiteral(":/images/recources/img/assets/toolbar/vergroesssern_oH.png"), QSize(), QIcon::Normal,
                 QIcon::Off);
    icon.addFile(QStringLiteral(":/images/recources/img/assets/toolbar/minimieren_oH.png"), QSize(), QIcon::Normal,
                 QIcon::On);
    button->setIcon(icon);
    return button;
}

// A side's caption row: its label and, at the right, its expand button.
QLabel* captionRow(QGridLayout* grid, int row, const char* labelName, QPushButton*& expand, const char* buttonName)
{
    // The grid must already be installed on a widget, as tightLayout does; otherwise
    // parentWidget() is null and the label and button would be created without a parent.
    QWidget* owner = grid->parentWidget();
    QLabel* label = caption(owner, labelName);
    grid->addWidget(label, row, 0, 1, 1);
    expand = expandButton(owner, buttonName);
    grid->addWidget(expand, row, 1, 1, 1);
    return label;
}

template <typename Editor>
Editor* editor(QWidget* parent, const char* objectName)
{
    auto* edit = named<Editor>(parent, objectName);
    edit->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Tab moves on to the next widget instead of inserting a tab character into the text.
    edit->setTabChangesFocus(true);
    return edit;
}

// One pane of a side: a widget whose grid holds the editor in row 2.
template <typename Editor>
QWidget* mediaPane(QSplitter* splitter, const char* paneName, QGridLayout*& grid, const char* gridName,
                   Editor*& edit, const char* editName)
{
    auto* pane = named<QWidget>(splitter, paneName);
    grid = tightLayout<QGridLayout>(pane, gridName);
    edit = editor<Editor>(pane, editName);
    // The editor spans both columns, as the editors under a caption row do. Rows 0 and 1 stay
    // empty and, with zero spacing, take no height.
    grid->addWidget(edit, 2, 0, 1, 2);
    // The pane is already a child of the splitter; addWidget puts it last, so the order of these
    // calls is the order of the panes on screen.
    splitter->addWidget(pane);
    return pane;
}

}

void Ui_KVFileCardEditView::setupUi(QWidget* view)
{
    // A name the caller has already given the view is kept, together with whatever looks the view
    // up by it.
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("KVFileCardEditView"));
    view->resize(889, 456);
    view->setFocusPolicy(Qt::NoFocus);
    view->setStyleSheet(QString());
    horizontalLayout = tightLayout<QHBoxLayout>(view, "horizontalLayout");
    // Replaces the zero margins just set by tightLayout: 15 pixels at the top, none on the other
    // sides.
    horizontalLayout->setContentsMargins(0, 15, 0, 0);
    splitterQACrib = named<QSplitter>(view, "splitterQACrib");
    splitterQACrib->setOrientation(Qt::Vertical);
    splitterQACrib->setHandleWidth(15);
    widgetQuestionAnswers = named<QWidget>(splitterQACrib, "widgetQuestionAnswers");
    setPolicy(widgetQuestionAnswers, QSizePolicy::Preferred, QSizePolicy::Expanding);
    gridLayout_4 = tightLayout<QGridLayout>(widgetQuestionAnswers, "gridLayout_4");
    splitterEditView = named<QSplitter>(widgetQuestionAnswers, "splitterEditView");
    setPolicy(splitterEditView, QSizePolicy::Expanding, QSizePolicy::Expanding);
    splitterEditView->setOrientation(Qt::Horizontal);
    splitterEditView->setOpaqueResize(true);
    splitterEditView->setHandleWidth(15);
    // Both calls need splitterEditView and append their side to it, so the question side comes
    // first and the answer side second.
    setupQuestionSide();
    setupAnswerSide();
    gridLayout_4->addWidget(splitterEditView, 0, 0, 1, 1);
    splitterQACrib->addWidget(widgetQuestionAnswers);
    // Runs after widgetQuestionAnswers has been added, which places the crib below it in the
    // vertical splitter.
    setupCrib();
    horizontalLayout->addWidget(splitterQACrib);
    retranslateUi(view);
    // Connects slots of the view named on_<object name>_<signal> to the child of that name, for
    // example on_buttonExpandCrib_clicked. It has to follow the creation of the children, and
    // renaming a widget would leave such a slot unconnected.
    QMetaObject::connectSlotsByName(view);
}

// Stacks three panes in splitter_2, from top to bottom: image, question text, audio. The finished
// side is then appended to splitterEditView.
void Ui_KVFileCardEditView::setupQuestionSide()
{
    widgetQuestions = named<QWidget>(splitterEditView, "widgetQuestions");
    verticalLayout_3 = tightLayout<QVBoxLayout>(widgetQuestions, "verticalLayout_3");
    splitter_2 = named<QSplitter>(widgetQuestions, "splitter_2");
    splitter_2->setOrientation(Qt::Vertical);
    // The editor class is deduced from the member pointer: KVMediaTextEdit here, KVTextEdit in the
    // other three media panes. Changing the member's type in the header therefore changes which
    // class is built.
    widgetQuestionImage =
        mediaPane(splitter_2, "widgetQuestionImage", gridQuestion_9, "gridQuestion_9", textEditQuestionImage,
                  "textEditQuestionImage");
    widgetQuestion = named<QWidget>(splitter_2, "widgetQuestion");
    gridQuestion = tightLayout<QGridLayout>(widgetQuestion, "gridQuestion");
    labelQuestion = captionRow(gridQuestion, 0, "labelQuestion", buttonExpandQuestion, "buttonExpandQuestion");
    labelQuestion->setText(QStringLiteral("I18N_FileCardsTableModel_Question_C"));
    textEditQuestion = editor<KVTextEdit>(widgetQuestion, "textEditQuestion");
    gridQuestion->addWidget(textEditQuestion, 2, 0, 1, 2);
    splitter_2->addWidget(widgetQuestion);
    widgetQuestionAudio =
        mediaPane(splitter_2, "widgetQuestionAudio", gridQuestion_7, "gridQuestion_7", textEditQuestionAudio,
                  "textEditQuestionAudio");
    // Neither Tab nor a click gives the audio editor the keyboard focus.
    textEditQuestionAudio->setFocusPolicy(Qt::NoFocus);
    verticalLayout_3->addWidget(splitter_2);
    splitterEditView->addWidget(widgetQuestions);
}

// Mirrors the question side, but its middle pane nests one grid in another: widgetAllAnswers holds
// widgetAnswer in row 0 and the multiple-choice editor in row 1. Both are built and placed, and
// nothing here hides either.
void Ui_KVFileCardEditView::setupAnswerSide()
{
    widgetAnswers = named<QWidget>(splitterEditView, "widgetAnswers");
    verticalLayout_4 = tightLayout<QVBoxLayout>(widgetAnswers, "verticalLayout_4");
    splitter = named<QSplitter>(widgetAnswers, "splitter");
    splitter->setOrientation(Qt::Vertical);
    widgetAnswerImage = mediaPane(splitter, "widgetAnswerImage", gridLayout_22, "gridLayout_22", textEditAnswerImage,
                                  "textEditAnswerImage");
    widgetAllAnswers = named<QWidget>(splitter, "widgetAllAnswers");
    gridLayout_18 = tightLayout<QGridLayout>(widgetAllAnswers, "gridLayout_18");
    widgetAnswer = named<QWidget>(widgetAllAnswers, "widgetAnswer");
    gridLayout_19 = tightLayout<QGridLayout>(widgetAnswer, "gridLayout_19");
    // The caption sits in row 1, not in row 0 as on the question side and in the crib; the editor
    // follows in row 2 and the cloze box in row 3.
    labelAnswer = captionRow(gridLayout_19, 1, "labelAnswer", buttonExpandAnswer, "buttonExpandAnswer");
    setPolicy(labelAnswer, QSizePolicy::Expanding, QSizePolicy::Fixed);
    textEditAnswer = editor<KVTextEdit>(widgetAnswer, "textEditAnswer");
    gridLayout_19->addWidget(textEditAnswer, 2, 0, 1, 2);
    addtionalClozes = named<QGroupBox>(widgetAnswer, "addtionalClozes");
    addtionalClozes->setEnabled(true);
    // Maximum keeps the box from growing past its size hint, so spare height goes to other rows.
    // The box is created empty and without a layout.
    setPolicy(addtionalClozes, QSizePolicy::Expanding, QSizePolicy::Maximum);
    addtionalClozes->setMinimumSize(QSize(0, 0));
    gridLayout_19->addWidget(addtionalClozes, 3, 0, 1, 2);
    gridLayout_18->addWidget(widgetAnswer, 0, 0, 1, 1);
    widgetMultipleChoice = named<KVMultipleChoiceWidget>(widgetAllAnswers, "widgetMultipleChoice");
    widgetMultipleChoice->setEnabled(true);
    widgetMultipleChoice->setFocusPolicy(Qt::NoFocus);
    gridLayout_18->addWidget(widgetMultipleChoice, 1, 0, 1, 1);
    splitter->addWidget(widgetAllAnswers);
    widgetAnswerAudio = mediaPane(splitter, "widgetAnswerAudio", gridLayout_21, "gridLayout_21", textEditAnswerAudio,
                                  "textEditAnswerAudio");
    textEditAnswerAudio->setFocusPolicy(Qt::NoFocus);
    verticalLayout_4->addWidget(splitter);
    splitterEditView->addWidget(widgetAnswers);
}

// Like the question pane, but the editor is in row 1, directly below the caption. The widget is
// appended to splitterQACrib, so that splitter must exist before the call.
void Ui_KVFileCardEditView::setupCrib()
{
    widgetCrib = named<QWidget>(splitterQACrib, "widgetCrib");
    gridLayout_3 = tightLayout<QGridLayout>(widgetCrib, "gridLayout_3");
    labelCrib = captionRow(gridLayout_3, 0, "labelCrib", buttonExpandCrib, "buttonExpandCrib");
    labelCrib->setText(QStringLiteral("I18N_FileCardEditView_CribEdit_C"));
    textEditCrib = editor<KVTextEdit>(widgetCrib, "textEditCrib");
    setPolicy(textEditCrib, QSizePolicy::Expanding, QSizePolicy::Preferred);
    gridLayout_3->addWidget(textEditCrib, 1, 0, 1, 2);
    splitterQACrib->addWidget(widgetCrib);
}

// Needs the label and buttons made by setupUi. It covers the window title, the answer caption and
// the button texts; the question and crib captions get their text where they are built.
void Ui_KVFileCardEditView::retranslateUi(QWidget* view)
{
    // Qt replaces the [*] with an asterisk while the window is marked as modified and leaves it
    // out otherwise.
    view->setWindowTitle(QCoreApplication::translate("KVFileCardEditView", "Form [*]"));
    labelAnswer->setText(QCoreApplication::translate("KVFileCardEditView", "I18N_FileCardsTableModel_Answer_C"));
    for (QPushButton* button : {buttonExpandQuestion, buttonExpandAnswer, buttonExpandCrib})
        button->setText(QString());
}
