/*
 * Creates the page's widgets and layouts and keeps them in public members, through which the page
 * reaches them. setupUi makes the outer grid and splitterOverall first, because setupLeftSide and
 * setupRightSide hang their panes on that splitter; then it adds the media panel in the grid's
 * second column. Texts come after all this, since retranslateUi writes to a label made on the left
 * side. Qt parents own all that is created, so nothing is deleted here.
 */
#include "Ui_KVMyLessonsView.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "KVComboBoxCategoryFilter.h"
#include "KVFileCardEditView.h"
#include "KVTableViewFilecards.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTreeViewLearnSelection.h"

// Replaces the widget's whole policy. A new QSizePolicy has no height-for-width flag, so the
// widget's own flag is copied over first; otherwise a widget whose height depends on its width
// would lose that. The horizontal stretch goes back to 0.
void Ui_KVMyLessonsView::setPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical,
                                   int verticalStretch)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setVerticalStretch(verticalStretch);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

namespace {

// Both arrows go through here so that they look alike. The Fixed policy keeps a button at its hint
// size, which leaves spare width in the row to the label between them.
QPushButton* arrowButton(QWidget* parent, const char* objectName, const QString& iconPath)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(button->sizePolicy().hasHeightForWidth());
    button->setSizePolicy(policy);
    QIcon icon;
    icon.addFile(iconPath, QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(icon);
    // Matches the 15x17 in the file names of both arrow images; change it together with the
    // images.
    button->setIconSize(QSize(15, 17));
    button->setFlat(true);
    // A dynamic property, which a style sheet can select on. It has to be set before the button is
    // first polished to count without a repolish.
    button->setProperty("overrideGlobalButtonStyle", true);
    return button;
}

// With an owner, the constructor installs the layout on that widget at once. Without one, the
// layout has no parent until the caller passes it to addLayout, so each such call needs a matching
// addLayout further down.
template <typename Layout>
Layout* namedLayout(const char* objectName, QWidget* owner = nullptr)
{
    auto* layout = owner ? new Layout(owner) : new Layout();
    layout->setObjectName(QLatin1String(objectName));
    return layout;
}

}

void Ui_KVMyLessonsView::setupUi(QWidget* page)
{
    // A name given by the caller is kept, so style sheet rules that select on it go on matching.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("KVMyLessonsView"));
    page->resize(866, 463);
    setPolicy(page, QSizePolicy::Preferred, QSizePolicy::Preferred);
    page->setMinimumSize(QSize(0, 0));
    gridLayout = namedLayout<QGridLayout>("gridLayout", page);
    gridLayout->setContentsMargins(5, 0, 5, 6);
    splitterOverall = new QSplitter(page);
    splitterOverall->setObjectName(QStringLiteral("splitterOverall"));
    // Maximum makes the size hint the upper limit of the splitter's width, so the grid gives spare
    // width to the media panel in column 1, whose Preferred policy lets it grow.
    setPolicy(splitterOverall, QSizePolicy::Maximum, QSizePolicy::Preferred);
    splitterOverall->setOrientation(Qt::Horizontal);
    splitterOverall->setHandleWidth(15);
    // The left side must come first: a splitter lines up its panes in the order in which they are
    // added.
    setupLeftSide();
    setupRightSide();
    gridLayout->addWidget(splitterOverall, 0, 0, 1, 1);
    mediaLessonLayout = namedLayout<QVBoxLayout>("mediaLessonLayout");
    mediaLessonWidget = new QWidget(page);
    mediaLessonWidget->setObjectName(QStringLiteral("mediaLessonWidget"));
    setPolicy(mediaLessonWidget, QSizePolicy::Preferred, QSizePolicy::Preferred);
    mediaLessonWidget->setStyleSheet(QString());
    // Starts without items; setupUi prepares only the frame and margins for what is placed in it
    // later.
    videoWidgetLayout = namedLayout<QHBoxLayout>("videoWidgetLayout", mediaLessonWidget);
    videoWidgetLayout->setSpacing(0);
    videoWidgetLayout->setContentsMargins(6, 6, 9, 6);
    mediaLessonLayout->addWidget(mediaLessonWidget);
    gridLayout->addLayout(mediaLessonLayout, 0, 1, 1, 1);
    retranslateUi(page);
    // Connects slots of the page named on_<object name>_<signal> to its children. It finds them by
    // object name, so all widgets must be named and parented before this call, and renaming one
    // can silently cut a connection.
    QMetaObject::connectSlotsByName(page);
}

void Ui_KVMyLessonsView::setupLeftSide()
{
    // A splitter takes widgets, not layouts, so a plain widget carries the column's layout.
    // layoutWidget and gridLayoutWidget serve the same purpose in the other splitters.
    layoutWidgetLeft = new QWidget(splitterOverall);
    layoutWidgetLeft->setObjectName(QStringLiteral("layoutWidgetLeft"));
    verticalLayoutLeft = namedLayout<QVBoxLayout>("verticalLayoutLeft", layoutWidgetLeft);
    verticalLayoutLeft->setContentsMargins(0, 0, 0, 0);
    comboBoxCategoryFilter = new KVComboBoxCategoryFilter(layoutWidgetLeft);
    comboBoxCategoryFilter->setObjectName(QStringLiteral("comboBoxCategoryFilter"));
    // The limits set below are Qt's defaults, so the height follows from the Fixed policy: the box
    // stays at its hint height in spite of the stretch of 22, and the splitter under it takes the
    // rest.
    setPolicy(comboBoxCategoryFilter, QSizePolicy::Preferred, QSizePolicy::Fixed, 22);
    comboBoxCategoryFilter->setMinimumSize(QSize(0, 0));
    comboBoxCategoryFilter->setMaximumSize(QSize(16777215, 16777215));
    comboBoxCategoryFilter->setEditable(false);
    verticalLayoutLeft->addWidget(comboBoxCategoryFilter);
    splitter = new QSplitter(layoutWidgetLeft);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Vertical);
    splitter->setHandleWidth(15);
    treeViewCategoryLesson = new KVTreeViewCategoryLesson(splitter);
    treeViewCategoryLesson->setObjectName(QStringLiteral("treeViewCategoryLesson"));
    setPolicy(treeViewCategoryLesson, QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Delivers move events even when no button is held down, which hover effects depend on.
    treeViewCategoryLesson->setMouseTracking(true);
    treeViewCategoryLesson->setContextMenuPolicy(Qt::DefaultContextMenu);
    treeViewCategoryLesson->setStyleSheet(QString());
    treeViewCategoryLesson->setFrameShape(QFrame::NoFrame);
    treeViewCategoryLesson->setDragEnabled(true);
    // A drop goes in as an item of its own and does not overwrite the data of the item it lands
    // on. With MoveAction as the default, a drag without modifier keys asks to move, not to copy.
    treeViewCategoryLesson->setDragDropOverwriteMode(false);
    treeViewCategoryLesson->setDragDropMode(QAbstractItemView::DragDrop);
    treeViewCategoryLesson->setDefaultDropAction(Qt::MoveAction);
    treeViewCategoryLesson->setAlternatingRowColors(false);
    treeViewCategoryLesson->setSelectionMode(QAbstractItemView::SingleSelection);
    treeViewCategoryLesson->setSelectionBehavior(QAbstractItemView::SelectItems);
    treeViewCategoryLesson->setIconSize(QSize(10, 10));
    // Cuts long names at the front, so the end stays readable, where names such as "Unit 1" and
    // "Unit 2" differ.
    treeViewCategoryLesson->setTextElideMode(Qt::ElideLeft);
    treeViewCategoryLesson->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    treeViewCategoryLesson->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    // A negative delay turns off the opening of closed branches while a drag hovers over them.
    treeViewCategoryLesson->setAutoExpandDelay(-1);
    // The view measures one row and uses its height for all, which spares it measuring each item
    // in a big tree. Word wrap therefore cannot make a single long entry taller than the others.
    treeViewCategoryLesson->setUniformRowHeights(true);
    treeViewCategoryLesson->setAnimated(true);
    treeViewCategoryLesson->setWordWrap(true);
    // A double click leaves the branch as it is, so it stays free for another action.
    treeViewCategoryLesson->setExpandsOnDoubleClick(false);
    // The tree is already a child of the splitter through its constructor; addWidget moves it to
    // the last place, which fixes the order: lesson tree above, learn selection below.
    splitter->addWidget(treeViewCategoryLesson);
    layoutWidget = new QWidget(splitter);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    verticalLayoutLeftLower = namedLayout<QVBoxLayout>("verticalLayoutLeftLower", layoutWidget);
    verticalLayoutLeftLower->setSpacing(15);
    verticalLayoutLeftLower->setContentsMargins(0, 0, 0, 0);
    // Has no owner yet; verticalLayoutLeftLower adopts it once the add arrow, the label and the
    // remove arrow are in it from left to right.
    horizontalLayoutAddRemoveControls = namedLayout<QHBoxLayout>("horizontalLayoutAddRemoveControls");
    pushButtonAddToLearnselection = arrowButton(layoutWidget, "pushButtonAddToLearnselection",
                                                QStringLiteral(":/images/recources/img/assets/toolbar/addArrow-15x17.png"));
    horizontalLayoutAddRemoveControls->addWidget(pushButtonAddToLearnselection);
    labelLearnSelection = new QLabel(layoutWidget);
    labelLearnSelection->setObjectName(QStringLiteral("labelLearnSelection"));
    setPolicy(labelLearnSelection, QSizePolicy::Preferred, QSizePolicy::Fixed);
    labelLearnSelection->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    horizontalLayoutAddRemoveControls->addWidget(labelLearnSelection);
    pushButtonRemoveFromLearnselection = arrowButton(
        layoutWidget, "pushButtonRemoveFromLearnselection",
        QStringLiteral(":/images/recources/img/assets/toolbar/removeArrow-15x17.png"));
    horizontalLayoutAddRemoveControls->addWidget(pushButtonRemoveFromLearnselection);
    verticalLayoutLeftLower->addLayout(horizontalLayoutAddRemoveControls);
    treeViewLearnSelection = new KVTreeViewLearnSelection(layoutWidget);
    treeViewLearnSelection->setObjectName(QStringLiteral("treeViewLearnSelection"));
    setPolicy(treeViewLearnSelection, QSizePolicy::Preferred, QSizePolicy::Expanding);
    treeViewLearnSelection->setAutoFillBackground(false);
    treeViewLearnSelection->setStyleSheet(QString());
    treeViewLearnSelection->setFrameShape(QFrame::NoFrame);
    treeViewLearnSelection->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Scrolls by pixels, whereas the lesson tree above moves by whole items. This suits rows that
    // word wrap makes differ in height.
    treeViewLearnSelection->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    treeViewLearnSelection->setWordWrap(true);
    treeViewLearnSelection->setHeaderHidden(false);
    // These settings belong to the header object installed at this moment. If setHeader puts in
    // another one later, they must be applied to that one again.
    treeViewLearnSelection->header()->setVisible(true);
    treeViewLearnSelection->header()->setHighlightSections(true);
    treeViewLearnSelection->header()->setMinimumSectionSize(30);
    verticalLayoutLeftLower->addWidget(treeViewLearnSelection);
    splitter->addWidget(layoutWidget);
    verticalLayoutLeft->addWidget(splitter);
    splitterOverall->addWidget(layoutWidgetLeft);
}

void Ui_KVMyLessonsView::setupRightSide()
{
    // The right side is split top to bottom: the card table with its scroll bars above, the card
    // view below.
    splitterRight = new QSplitter(splitterOverall);
    splitterRight->setObjectName(QStringLiteral("splitterRight"));
    splitterRight->setOrientation(Qt::Vertical);
    splitterRight->setHandleWidth(15);
    gridLayoutWidget = new QWidget(splitterRight);
    gridLayoutWidget->setObjectName(QStringLiteral("gridLayoutWidget"));
    horizontalLayout = namedLayout<QHBoxLayout>("horizontalLayout", gridLayoutWidget);
    horizontalLayout->setSpacing(7);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Encloses the table and its horizontal bar only. The vertical bar sits beside this widget, in
    // horizontalLayout, and so outside any border drawn around it.
    tableViewFilecardsBorder = new QWidget(gridLayoutWidget);
    tableViewFilecardsBorder->setObjectName(QStringLiteral("tableViewFilecardsBorder"));
    verticalLayout_2 = namedLayout<QVBoxLayout>("verticalLayout_2", tableViewFilecardsBorder);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    tableViewFilecards = new KVTableViewFilecards(tableViewFilecardsBorder);
    tableViewFilecards->setObjectName(QStringLiteral("tableViewFilecards"));
    tableViewFilecards->setFrameShape(QFrame::NoFrame);
    // The built-in bars stay hidden because separate ones are placed below and beside the table.
    // The form only positions those; their ranges and values have to be coupled to the table
    // outside this class.
    tableViewFilecards->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableViewFilecards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableViewFilecards->setDragEnabled(true);
    tableViewFilecards->setDragDropMode(QAbstractItemView::DragDrop);
    tableViewFilecards->setDefaultDropAction(Qt::MoveAction);
    tableViewFilecards->setAlternatingRowColors(false);
    tableViewFilecards->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableViewFilecards->setIconSize(QSize(20, 20));
    // With scrolling per item, the table's scroll values count rows and columns, not pixels. A bar
    // coupled to it must use the same units.
    tableViewFilecards->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    tableViewFilecards->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    tableViewFilecards->setShowGrid(false);
    tableViewFilecards->setGridStyle(Qt::NoPen);
    tableViewFilecards->setWordWrap(false);
    tableViewFilecards->setCornerButtonEnabled(true);
    tableViewFilecards->horizontalHeader()->setCascadingSectionResizes(false);
    tableViewFilecards->horizontalHeader()->setStretchLastSection(true);
    tableViewFilecards->verticalHeader()->setVisible(false);
    // The hidden vertical header still governs the row heights, so 30 pixels per row is set on it
    // and not on the table.
    tableViewFilecards->verticalHeader()->setDefaultSectionSize(30);
    tableViewFilecards->verticalHeader()->setHighlightSections(false);
    verticalLayout_2->addWidget(tableViewFilecards);
    tableViewFilecardsHScrollLayout = namedLayout<QHBoxLayout>("tableViewFilecardsHScrollLayout");
    tableViewFilecardsHScrollLayout->setSpacing(0);
    tableViewFilecardsHScrollLayout->setContentsMargins(6, 7, 6, 8);
    tableViewFilecardsHScroll = new QScrollBar(tableViewFilecardsBorder);
    tableViewFilecardsHScroll->setObjectName(QStringLiteral("tableViewFilecardsHScroll"));
    tableViewFilecardsHScroll->setOrientation(Qt::Horizontal);
    tableViewFilecardsHScrollLayout->addWidget(tableViewFilecardsHScroll);
    verticalLayout_2->addLayout(tableViewFilecardsHScrollLayout);
    horizontalLayout->addWidget(tableViewFilecardsBorder);
    verticalLayout_3 = namedLayout<QVBoxLayout>("verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    // The margins are left, top, right, bottom: the vertical bar starts 21 pixels below the top
    // and ends 18 above the bottom. In a row 400 pixels high it is 361 long.
    verticalLayout_3->setContentsMargins(0, 21, 0, 18);
    tableViewFilecardsVScroll = new QScrollBar(gridLayoutWidget);
    tableViewFilecardsVScroll->setObjectName(QStringLiteral("tableViewFilecardsVScroll"));
    tableViewFilecardsVScroll->setOrientation(Qt::Vertical);
    verticalLayout_3->addWidget(tableViewFilecardsVScroll);
    horizontalLayout->addLayout(verticalLayout_3);
    splitterRight->addWidget(gridLayoutWidget);
    fileCardEditView = new KVFileCardEditView(splitterRight);
    fileCardEditView->setObjectName(QStringLiteral("fileCardEditView"));
    setPolicy(fileCardEditView, QSizePolicy::Preferred, QSizePolicy::Preferred);
    splitterRight->addWidget(fileCardEditView);
    splitterOverall->addWidget(splitterRight);
}

// Only sets texts, so it can run again after a change of language, but not before setupUi has made
// the label. The context "KVMyLessonsView" is part of the lookup key and must match the
// translation files; without a translation the key itself is shown.
void Ui_KVMyLessonsView::retranslateUi(QWidget* page)
{
    page->setWindowTitle(QCoreApplication::translate("KVMyLessonsView", "Form"));
    labelLearnSelection->setText(
        QCoreApplication::translate("KVMyLessonsView", "I18N_MyLessonsView_ChangeLearnSelection_C"));
}
