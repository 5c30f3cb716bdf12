/*
 * Runs a widget with four tabs of learning statistics, a category box and a lesson tree.
 * executeView computes only the visible tab: its loader asks KVStatisticsController, fills the
 * tab's chart and emits signalTabComputed. loadCategory rebuilds the tree and makes the category
 * row current but does not compute, so its callers run executeView afterwards. m_categoryIndex
 * remembers the category while the success and effort tabs show none in the box. Boxes are mostly
 * changed from code with their signals blocked, since those signals would start further loads.
 */
#include "KVStatisticsView.h"

#include <QHash>
#include <QItemSelection>
#include <QTabBar>

#include "KVBusinessLogicObjectList.h"
#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVClock.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVStatisticsController.h"
#include "KVTreeItemDelegate.h"
#include "KVUserController.h"
#include "texts/statistics.h"
#include "ui_KVStatisticsView.h"

namespace {
// The values are page positions in tabWidget and are also sent with signalTabComputed, so they
// must follow the order of the pages.
enum Tab { OverviewTab = 0, SuccessTab = 1, EffortTab = 2, LookoutTab = 3 };
// lessonIdsOfSelection recognises the tree's category row by this id and filters it out of the
// selected lessons.
const int WholeCategoryId = -1;

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// Builds the lesson tree from the flat list through a hash of the lessons
// by id. A lesson whose parent is not in the list is left out (and deleted
// with the list); every placed lesson leaves the list, which then owns none of them.
void loadSublesson(KVBusinessLogicObjectList<KVLesson>& categoryLessons, KVBusinessLogicObjectList<KVLesson>& lessons)
{
    // All ids are gathered before any lesson is placed, so a sub-lesson may come before its parent
    // in the list.
    QHash<int, KVLesson*> lessonsById;
    for (KVLesson* lesson : qAsConst(lessons))
        lessonsById.insert(lesson->getID(), lesson);
    for (int position = 0; position < lessons.size(); ++position) {
        KVLesson* lesson = lessons.at(position);
        const int parentKey = lesson->getParentlessonForeignkey();
        // Key 0 marks a top lesson. With lessons 1 (parent 0), 2 (parent 1) and 3 (parent 9), 1
        // joins the category, 2 joins 1, and 3 stays in the list.
        if (parentKey == 0) {
            categoryLessons.add(lesson);
        } else if (KVLesson* parent = lessonsById.value(parentKey)) {
            parent->addLesson(lesson);
        } else {
            continue;
        }
        lessons[position] = nullptr;
    }
}

void setIndexQuietly(QComboBox* comboBox, int index)
{
    const QSignalBlocker blocker(comboBox);
    comboBox->setCurrentIndex(index);
}
}

KVStatisticsView::KVStatisticsView(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_KVStatisticsView)
    , m_pModel(new KVCategoryLessonModel(this))
    , m_pDelegate(new KVTreeItemDelegate(true, this))
{
    ui->setupUi(this);
    ui->treeViewLessons->setItemDelegate(m_pDelegate);
    ui->treeViewLessons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->treeViewLessons->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The application style sheet's bold tab titles do not take effect alone;
    // set on the tab bar, the bold stays off the tabs' contents.
    QFont tabFont = ui->tabWidget->tabBar()->font();
    tabFont.setBold(true);
    ui->tabWidget->tabBar()->setFont(tabFont);
    // setModel gives the view a new selection model, so the connect below has to come after it.
    ui->treeViewLessons->setModel(m_pModel);
    connect(ui->treeViewLessons->selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
            SLOT(lessonIndexChanged(QItemSelection, QItemSelection)));
    connect(ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(tabChanged()));
    connect(ui->comboBoxLearningMethodOverview, SIGNAL(currentIndexChanged(int)), this,
            SLOT(loadAndShowDataForOverview()));
    connect(ui->comboBoxLearningMethodSuccess, SIGNAL(currentIndexChanged(int)), this,
            SLOT(loadAndShowDataForSuccess()));
    connect(ui->comboBoxTimePeriod, SIGNAL(currentIndexChanged(int)), this, SLOT(loadAndShowDataForSuccess()));
    connect(ui->comboBoxTimePeriodEffort, SIGNAL(currentIndexChanged(int)), this, SLOT(loadAndShowDataForEffort()));
    connect(ui->chartWidgetSuccess, SIGNAL(signalReloadChartView()), this, SLOT(loadAndShowDataForSuccess()));
    connect(ui->pushButtonSwitchToBarChart, SIGNAL(clicked()), this, SLOT(slotBarChartButtonToggled()));
    connect(ui->pushButtonSwitchToCakeChart, SIGNAL(clicked()), this, SLOT(slotCakeChartButtonToggled()));
    for (QPushButton* button : {ui->pushButtonSwitchToBarChart, ui->pushButtonSwitchToCakeChart}) {
        button->setProperty("overrideGlobalButtonStyle", true);
        button->setCheckable(true);
    }
    ui->pushButtonSwitchToBarChart->setChecked(true);
    retranslateUi();
}

KVStatisticsView::~KVStatisticsView()
{
    delete m_pCategory;
    delete m_pDelegate;
    delete ui;
}

void KVStatisticsView::initialize(int categoryIndex)
{
    retranslateUi();
    initCategories();
    // An index outside the box, such as 5 with three categories, falls back to the first.
    if (categoryIndex < 0 || categoryIndex >= ui->comboBoxCategories->count())
        categoryIndex = 0;
    m_categoryIndex = categoryIndex;
    // The box must stand on the category before loadCategory runs, which copies the box's index
    // back into m_categoryIndex at its end.
    setIndexQuietly(ui->comboBoxCategories, m_categoryIndex);
    loadCategory(m_categoryIndex);
    executeView();
    applyTreeState();
}

void KVStatisticsView::clear()
{
    // Without the disconnect, the jump to the first tab would run tabChanged and load the category
    // again.
    disconnect(ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(tabChanged()));
    ui->tabWidget->setCurrentIndex(OverviewTab);
    connect(ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(tabChanged()));
}

void KVStatisticsView::initCategories()
{
    // clear and the first addItem both change the current index and would otherwise load a
    // category while the list is being filled.
    const QSignalBlocker blocker(ui->comboBoxCategories);
    ui->comboBoxCategories->clear();
    const QList<KVCategory> categories =
        KVStatisticsController::getListOfCategories(KVUserController::instance()->getCurrentUser());
    for (const KVCategory& category : categories)
        ui->comboBoxCategories->addItem(category.getDisplayTitle(), category.getID());
}

void KVStatisticsView::on_comboBoxCategories_currentIndexChanged(int index)
{
    // disableTreeview sets -1 to blank the box; the loaded category stays as it is.
    if (index == -1)
        return;
    loadCategory(index);
    executeView();
}

void KVStatisticsView::loadCategory(int index)
{
    if (index == -1)
        return;
    const int categoryId = int(ui->comboBoxCategories->itemData(index, Qt::UserRole).toUInt());
    // Ids of the former category would otherwise stay in the list that the next query uses.
    m_lessonIds.clear();
    m_categoryId = categoryId;
    delete m_pCategory;
    m_pCategory = new KVCategory(nullptr);
    KVDatabase* database = KVDAOService::getDatabase();
    database->loadCategory(KVUserController::instance()->getCurrentUser(), categoryId, *m_pCategory);
    KVBusinessLogicObjectList<KVLesson> lessons;
    database->loadAllLessonsForCategory(m_pCategory, lessons);
    loadSublesson(m_pCategory->getLessons(), lessons);
    m_pModel->fill(m_pCategory, true);
    const QModelIndex categoryRow = m_pModel->index(0, 0, QModelIndex());
    ui->treeViewLessons->expand(categoryRow);
    // Selecting the row calls lessonIndexChanged at once, which records the row's id; the flag
    // keeps it from computing here, as the caller does so next.
    m_loading = true;
    ui->treeViewLessons->selectionModel()->setCurrentIndex(categoryRow, QItemSelectionModel::Select);
    m_loading = false;
    m_categoryIndex = ui->comboBoxCategories->currentIndex();
    emit signalCategoryIndexChanged(m_categoryIndex);
}

// Keeps m_lessonIds in step with the selection from its changes alone. With several columns a row
// can deliver several indexes; the id is still added once, and a repeated removal finds nothing.
void KVStatisticsView::lessonIndexChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    for (const QModelIndex& index : deselected.indexes()) {
        if (KVLesson* lesson = m_pModel->lesson(index))
            m_lessonIds.removeOne(lesson->getID());
    }
    for (const QModelIndex& index : selected.indexes()) {
        KVLesson* lesson = m_pModel->lesson(index);
        if (lesson && !m_lessonIds.contains(lesson->getID()))
            m_lessonIds.append(lesson->getID());
    }
    // A category load computes once it is complete.
    if (!m_loading)
        executeView();
}

void KVStatisticsView::executeView()
{
    switch (ui->tabWidget->currentIndex()) {
    case OverviewTab:
        loadAndShowDataForOverview();
        break;
    case SuccessTab:
        loadAndShowDataForSuccess();
        break;
    case EffortTab:
        loadAndShowDataForEffort();
        break;
    case LookoutTab:
        loadAndShowDataForLookout();
        break;
    default:
        break;
    }
}

// Null means there is no usable category or no current row; the overview loader uses the result
// only as a yes or no.
KVLesson* KVStatisticsView::checkIfValuesAreValid()
{
    if (ui->comboBoxCategories->currentIndex() < 0 || !ui->comboBoxCategories->currentData().isValid())
        return nullptr;
    const QModelIndex current = ui->treeViewLessons->currentIndex();
    if (!current.isValid())
        return nullptr;
    return m_pModel->lesson(current);
}

QList<int> KVStatisticsView::treeToList(KVLesson* lesson)
{
    // Parent first, then each branch to its end: lesson 4 with sub-lessons 5 and 6, where 5
    // contains 7, gives 4, 5, 7, 6.
    QList<int> ids{lesson->getID()};
    for (KVLesson* subLesson : lesson->getSubLessons())
        ids.append(treeToList(subLesson));
    return ids;
}

QList<int> KVStatisticsView::treeToList(KVCategory* category)
{
    QList<int> ids;
    for (KVLesson* lesson : category->getLessons())
        ids.append(treeToList(lesson));
    return ids;
}

// The category row stands for every lesson of the category at any depth;
// otherwise the selected lessons count, without their sub-lessons.
QList<int> KVStatisticsView::lessonIdsOfSelection()
{
    // The current row decides, not the whole selection: if the category row is current, single
    // lessons selected besides it change nothing. If lesson 7 is current while 7, 9 and the
    // category row are selected, the ids are 7 and 9.
    const KVLesson* current = m_pModel->lesson(ui->treeViewLessons->currentIndex());
    if (current && current->getID() == WholeCategoryId && m_pCategory)
        return treeToList(m_pCategory);
    QList<int> ids = m_lessonIds;
    ids.removeAll(WholeCategoryId);
    return ids;
}

// Returns the raw selection, which may still contain the category row's id; lessonIdsOfSelection
// gives the filtered form.
QList<int> KVStatisticsView::getLessonIds() const
{
    return m_lessonIds;
}

void KVStatisticsView::loadAndShowDataForOverview()
{
    if (ui->comboBoxLearningMethodOverview->currentIndex() == -1)
        return;
    const int method = ui->comboBoxLearningMethodOverview->getCurrentLearningMethod().getID();
    if (!checkIfValuesAreValid())
        return;
    int box1 = 0, box2 = 0, box3 = 0, box4 = 0, box5 = 0, box6 = 0, neverSeen = 0, total = 0;
    // The counts come back through the arguments; the chart gets the six boxes in order and the
    // unseen cards last.
    KVStatisticsController::getStatisticsSummary(method, lessonIdsOfSelection(), box1, box2, box3, box4, box5, box6,
                                                 neverSeen, total);
    ui->labelTotalCount->setText(text(KVTextId::StatisticsTotalCount) + QLatin1Char(' ') + QString::number(total));
    ui->chartWidgetOverview->setData({box1, box2, box3, box4, box5, box6, neverSeen}, total);
    emit signalTabComputed(OverviewTab);
}

// A factor of 0.756 becomes 75.60%.
QString KVStatisticsView::percentText(double factor)
{
    return QString::number(factor * 100.0, 'f', 2) + QLatin1Char('%');
}

void KVStatisticsView::loadAndShowDataForSuccess()
{
    if (ui->comboBoxLearningMethodSuccess->currentIndex() == -1)
        return;
    const int method = ui->comboBoxLearningMethodSuccess->getCurrentLearningMethod().getID();
    // The mode is found by looking up the shown text in the map; an unknown text gives Daily. Two
    // periods with the same text could not be told apart.
    const KVStatistic::KVStatisticPeriodMode mode =
        m_successPeriods.key(ui->comboBoxTimePeriod->currentText(), KVStatistic::Daily);
    double factor = 0.0;
    // No lesson ids are passed, so the figures do not depend on the tree, which applyTreeState
    // disables on this tab.
    KVStatistic* statistic = KVStatisticsController::getStatisticOfSuccess(method, factor, mode);
    ui->chartWidgetSuccess->setData(statistic);
    ui->labelFactorOfSuccess->clear();
    ui->labelFactorOfSuccess->setText(
        text(KVTextId::StatisticsFactorOfSuccess).arg(ui->comboBoxLearningMethodSuccess->currentText(), percentText(factor)));
    statistic->deleteLater();
    emit signalTabComputed(SuccessTab);
}

void KVStatisticsView::loadAndShowDataForEffort()
{
    KVStatistic::KVStatisticPeriodMode mode =
        m_effortPeriods.key(ui->comboBoxTimePeriodEffort->currentText(), KVStatistic::Daily);
    KVStatistic* statistic = KVStatisticsController::getStatisticOfEffort(mode);
    ui->chartWidgetEffort->setData(statistic);
    statistic->deleteLater();
    emit signalTabComputed(EffortTab);
}

// Due dates follow the long-time method's box intervals. Without lessons
// nothing is asked: an empty list would read as every lesson.
void KVStatisticsView::loadAndShowDataForLookout()
{
    QMap<QDate, int> dueCards;
    const QList<int> lessonIds = lessonIdsOfSelection();
    if (lessonIds.isEmpty()) {
        // The chart still gets a row for each day: with LookoutDays at 7, today up to six days
        // ahead, all 0.
        const QDate today = KVClock::instance()->currentDateLocal();
        for (int day = 0; day < KVStatisticsController::LookoutDays; ++day)
            dueCards.insert(today.addDays(day), 0);
    } else {
        KVStatisticsController::getStatisticOfLookout(dueCards, lessonIds,
                                                      KVLearningMethod::instanceLongTime().getID());
    }
    ui->chartWidgetLookout->setData(dueCards);
    emit signalTabComputed(LookoutTab);
}

// Every tab change reloads the category and starts again from the category row.
void KVStatisticsView::tabChanged()
{
    // After the success or effort tab the box stands at -1. It is set back first, because
    // loadCategory would copy that -1 into m_categoryIndex and the overview loader would return
    // without computing.
    setIndexQuietly(ui->comboBoxCategories, m_categoryIndex);
    m_lessonIds.clear();
    loadCategory(m_categoryIndex);
    executeView();
    // Comes last, since on two tabs it blanks the box that loadCategory reads.
    applyTreeState();
}

void KVStatisticsView::applyTreeState()
{
    const int tab = ui->tabWidget->currentIndex();
    disableTreeview(tab == SuccessTab || tab == EffortTab);
}

void KVStatisticsView::disableTreeview(bool disable)
{
    ui->widget->setEnabled(!disable);
    ui->treeViewLessons->setEnabled(!disable);
    if (disable) {
        // With category 2 in the box, 2 is remembered and the box goes to -1; its signal reaches
        // the category slot, which returns at once. A box already at -1 is remembered as 0.
        const int remembered = qMax(ui->comboBoxCategories->currentIndex(), 0);
        ui->treeViewLessons->setItemDelegate(nullptr);
        ui->comboBoxCategories->setCurrentIndex(-1);
        m_categoryIndex = remembered;
    } else {
        setIndexQuietly(ui->comboBoxCategories, m_categoryIndex);
        ui->treeViewLessons->setItemDelegate(m_pDelegate);
    }
}

void KVStatisticsView::slotCakeChartButtonToggled()
{
    // A click toggles a checkable button by itself, so pressing the active one would uncheck it;
    // setting both states keeps exactly one on. setChecked does not emit clicked, so the slots do
    // not call each other.
    ui->pushButtonSwitchToCakeChart->setChecked(true);
    ui->pushButtonSwitchToBarChart->setChecked(false);
    if (!ui->chartWidgetSuccess->isCakeVisible())
        ui->chartWidgetSuccess->changeToCakeChart();
}

void KVStatisticsView::slotBarChartButtonToggled()
{
    ui->pushButtonSwitchToCakeChart->setChecked(false);
    ui->pushButtonSwitchToBarChart->setChecked(true);
    if (ui->chartWidgetSuccess->isCakeVisible())
        ui->chartWidgetSuccess->changeToBarChart();
}

// Resets more than words: the total loses its number and the period and method boxes return to
// their first entry, so a computation has to follow.
void KVStatisticsView::retranslateUi()
{
    ui->tabWidget->setTabText(OverviewTab, text(KVTextId::StatisticsTabOverview));
    ui->tabWidget->setTabText(SuccessTab, text(KVTextId::StatisticsTabSuccess));
    ui->tabWidget->setTabText(EffortTab, text(KVTextId::StatisticsTabEffort));
    ui->tabWidget->setTabText(LookoutTab, text(KVTextId::StatisticsTabLookout));
    ui->labelTotalCount->setText(text(KVTextId::StatisticsTotalCount));
    // These maps fill the period boxes and also turn the shown text back into a mode, so
    // refillChoices has to run after they are set, or box and map would differ in language.
    m_successPeriods = {{KVStatistic::Daily, text(KVTextId::StatisticsDaily)},
                        {KVStatistic::Weekly, text(KVTextId::StatisticsWeekly)},
                        {KVStatistic::Monthly, text(KVTextId::StatisticsMonthly)},
                        {KVStatistic::Yearly, text(KVTextId::StatisticsYearly)}};
    m_effortPeriods = {{KVStatistic::Daily, text(KVTextId::StatisticsEffortDaily)},
                       {KVStatistic::Weekly, text(KVTextId::StatisticsEffortWeekly)},
                       {KVStatistic::Yearly, text(KVTextId::StatisticsEffortYearly)}};
    ui->statisticsTitleLable_Overview->setText(text(KVTextId::StatisticsOverviewTitle));
    ui->statisticsSubtitleLable_Overview->setText(text(KVTextId::StatisticsOverviewSubtitle));
    ui->statisticsTitleLable_Success->setText(text(KVTextId::StatisticsSuccessTitle));
    ui->statisticsSubtitleLable_Success->setText(text(KVTextId::StatisticsSuccessSubtitle));
    ui->statisticsTitleLable_Effort->setText(text(KVTextId::StatisticsEffortTitle));
    ui->statisticsSubtitleLable_Effort->setText(text(KVTextId::StatisticsEffortSubtitle));
    ui->statisticsTitleLable_Lookout->setText(text(KVTextId::StatisticsLookoutTitle));
    ui->statisticsSubtitleLable_Lookout->setText(text(KVTextId::StatisticsLookoutSubtitle));
    refillChoices();
    ui->chartWidgetOverview->retranslateUi();
    ui->labelTooltipSuccessStatistic->setToolTip(text(KVTextId::StatisticsTooltip));
    ui->labelTooltipDiligenceStatistic->setToolTip(text(KVTextId::StatisticsTooltip));
}

// Refilled quietly: the caller computes the tab once it is complete.
void KVStatisticsView::refillChoices()
{
    const QList<QPair<QComboBox*, QStringList>> periodChoices = {
        {ui->comboBoxTimePeriod, m_successPeriods.values()}, {ui->comboBoxTimePeriodEffort, m_effortPeriods.values()}};
    for (const auto& choice : periodChoices) {
        const QSignalBlocker blocker(choice.first);
        choice.first->clear();
        choice.first->addItems(choice.second);
        choice.first->setCurrentIndex(0);
    }
    // The casts to the common base give the braced list a single element type.
    for (QComboBox* methods : {static_cast<QComboBox*>(ui->comboBoxLearningMethodOverview),
                               static_cast<QComboBox*>(ui->comboBoxLearningMethodSuccess)}) {
        const QSignalBlocker blocker(methods);
        methods->clear();
        for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods())
            methods->addItem(method.getName());
        methods->setCurrentIndex(0);
    }
}
