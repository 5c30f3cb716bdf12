/*
 * Builds the form of one answer option from the outside in. A container grid holds the check box
 * holder in column 0 and the input frame in column 1, both in row 3. The frame's own grid puts the
 * answer editor at the top, the explanation button to its right, and the explanation editor with a
 * small gap below. Everything is built in place and visible; opening and closing the explanation
 * is left to the user of the form. Widgets belong to their parents, and spacers to the layouts
 * that hold them.
 */
#include "Ui_KVMultipleChoiceItem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include "KVTextEdit.h"

namespace {

// The same for every row: its files are read once, not per row.
const QIcon& explanationButtonIcon()
{
    // Built on the first call, which comes from setupUi when the application object already
    // exists, and kept until the program ends. Rows that call setIcon with it share the same
    // picture data.
    static const QIcon icon = [] {
        QIcon both;
        both.addFile(QStringLiteral(":/images/closedExplanation"), QSize(), QIcon::Normal, QIcon::Off);
        // The open picture is filed under the Selected mode and not under the On state, so it is
        // reached by asking the icon for that mode, not by checking the button.
        both.addFile(QStringLiteral(":/images/openExplanation"), QSize(), QIcon::Selected, QIcon::Off);
        return both;
    }();
    return icon;
}

}

void Ui_KVMultipleChoiceItem::setupUi(QWidget* item)
{
    if (item->objectName().isEmpty())
        item->setObjectName(QStringLiteral("KVMultipleChoiceItem"));
    item->resize(594, 157);
    // Maximum stops the row from growing taller than its size hint, so a long list of options
    // leaves no slack inside its rows.
    item->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    verticalLayout = new QVBoxLayout(item);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalContainerWidget = new QWidget(item);
    horizontalContainerWidget->setObjectName(QStringLiteral("horizontalContainerWidget"));
    horizontalContainerWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // With tracking on, the container gets mouse move events even while no button is pressed.
    horizontalContainerWidget->setMouseTracking(true);
    horizontalContainerWidget->setFocusPolicy(Qt::StrongFocus);
    gridLayout = new QGridLayout(horizontalContainerWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    verticalWidget = new QWidget(horizontalContainerWidget);
    verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    verticalWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    verticalWidget->setMinimumSize(0, 0);
    gridLayout_2 = new QGridLayout(verticalWidget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setHorizontalSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    checkBoxRightWrong = new QCheckBox(verticalWidget);
    checkBoxRightWrong->setObjectName(QStringLiteral("checkBoxRightWrong"));
    checkBoxRightWrong->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Equal minimum and maximum sizes pin the check box at 42 by 42 pixels, whatever the style
    // would suggest.
    checkBoxRightWrong->setMinimumSize(42, 42);
    checkBoxRightWrong->setMaximumSize(42, 42);
    checkBoxRightWrong->setIconSize(QSize(14, 14));
    gridLayout_2->addWidget(checkBoxRightWrong, 0, 0);
    // Rows 0 to 2 of this grid are empty and take no height because the spacing is 0.
    gridLayout->addWidget(verticalWidget, 3, 0);

    widgetInput = new QFrame(horizontalContainerWidget);
    widgetInput->setObjectName(QStringLiteral("widgetInput"));
    widgetInputLayout = new QGridLayout(widgetInput);
    widgetInputLayout->setObjectName(QStringLiteral("widgetInputLayout"));
    widgetInputLayout->setSpacing(0);
    widgetInputLayout->setContentsMargins(0, 0, 0, 0);
    // The frame cannot be made larger than the maximum size its layout reports.
    widgetInputLayout->setSizeConstraint(QLayout::SetMaximumSize);
    widgetAnswerTextedit = new KVTextEdit(widgetInput);
    widgetAnswerTextedit->setObjectName(QStringLiteral("widgetAnswerTextedit"));
    widgetAnswerTextedit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // There is no vertical bar to reach hidden text by, so the editor's height has to follow its
    // content.
    widgetAnswerTextedit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widgetAnswerTextedit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    widgetAnswerTextedit->setTabChangesFocus(true);
    widgetInputLayout->addWidget(widgetAnswerTextedit, 0, 0);

    // Created without a parent because widgetInput already has a layout; addLayout below nests
    // this one and takes it over. The button still needs widgetInput as its explicit parent.
    verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // The style's left margin is used for left, top and bottom, while the right is fixed at 7. A
    // style that reports 9 gives margins of 9, 9, 7 and 9. The value is read once, so a later
    // change of style does not alter it.
    const int margin = widgetInput->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    verticalLayout_2->setContentsMargins(margin, margin, 7, margin);
    verticalLayout_2->addItem(new QSpacerItem(20, 3, QSizePolicy::Minimum, QSizePolicy::Fixed));
    // The only spacer of the three here that can grow: extra height collects above the button and
    // keeps it at the bottom, with the fixed 6 pixel spacer under it.
    verticalLayout_2->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    pushbuttonShowExplanation = new QPushButton(widgetInput);
    pushbuttonShowExplanation->setObjectName(QStringLiteral("pushbuttonShowExplanation"));
    pushbuttonShowExplanation->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushbuttonShowExplanation->setMinimumSize(35, 28);
    pushbuttonShowExplanation->setMaximumSize(35, 28);
    pushbuttonShowExplanation->setCursor(Qt::PointingHandCursor);
    pushbuttonShowExplanation->setFlat(true);
    pushbuttonShowExplanation->setIcon(explanationButtonIcon());
    pushbuttonShowExplanation->setIconSize(QSize(28, 32));
    pushbuttonShowExplanation->setProperty("overrideGlobalButtonStyle", true);
    verticalLayout_2->addWidget(pushbuttonShowExplanation);
    verticalLayout_2->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    widgetInputLayout->addLayout(verticalLayout_2, 0, 2);

    widgetExplanationTextedit = new KVTextEdit(widgetInput);
    widgetExplanationTextedit->setObjectName(QStringLiteral("widgetExplanationTextedit"));
    widgetExplanationTextedit->setMinimumSize(0, 0);
    widgetExplanationTextedit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widgetExplanationTextedit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Placed in column 0 under the answer editor, so the button's column 2 stays beside the answer
    // only.
    widgetInputLayout->addWidget(widgetExplanationTextedit, 3, 0);
    // A spacer cannot be hidden like a widget. It is kept in a member so that its height can be
    // altered with changeSize, after which the layout must be invalidated to take notice.
    explanationGap = new QSpacerItem(509, 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
    widgetInputLayout->addItem(explanationGap, 4, 0);
    gridLayout->addWidget(widgetInput, 3, 1);
    // Takes up spare height below the frame, so that row 3 stays at the top of the container.
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    verticalLayout->addWidget(horizontalContainerWidget);
    retranslateUi(item);
}

// Runs at the end of setupUi because it uses the button and the check box. Both show no text, only
// their icon or indicator.
void Ui_KVMultipleChoiceItem::retranslateUi(QWidget* item)
{
    item->setWindowTitle(QCoreApplication::translate("KVMultipleChoiceItem", "Form"));
    pushbuttonShowExplanation->setText(QString());
    checkBoxRightWrong->setText(QString());
}
