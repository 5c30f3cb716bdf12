/*
 * Drives a statistics page through its widgets on a database filled for the purpose and compares
 * what labels, charts and signals then show. Before each test row a fixed clock, a database with
 * three nested lessons and a shown window with the page are set up, and torn down afterwards in
 * reverse. Most tests call initialize, click tabs or tree rows, and read the result back through
 * findChild, so object names of the page's widgets are part of what is tested. The figure tests
 * fill the tables by formula, turn the chart of one tab into a line of text, and compare it with
 * fixed text, with direct SQL counts or with a freshly made page.
 */
#include <cstring>
#include <memory>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QtCharts/QBarSet>
#include <QtCharts/QBarSeries>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>

#include "KVCategoryLessonModel.h"
#include "KVBarChartView.h"
#include "KVEffortChartView.h"
#include "KVFakeClock.h"
#include "KVStatementCount.h"
#include "KVLearnController.h"
#include "KVLearningMethod.h"
#include "KVScreenshot.h"
#include "KVLesson.h"
#include "KVLookoutChartview.h"
#include "KVMyLessonsPageFixture.h"
#include "KVOptionController.h"
#include "KVStatisticsView.h"
#include "KVSuccessChartView.h"
#include "KVTestMain.h"

using namespace QtCharts;

namespace {
// Used both as the method id written to and queried from the tables and as the index in the method
// combo boxes, so the tests rely on the two being equal.
const int LongTime = 1;
const int Random = 0;
// The label shows this text alone when the user has no category; otherwise a space and the total
// follow.
const QString TotalText = QStringLiteral("Karteikarten gesamt:");

// Noon keeps the calendar date when converted to UTC for zones less than twelve hours away, so day
// arithmetic on these times gives the same day in local and stored form.
QDateTime localNoon(const QDate& date)
{
    return QDateTime(date, QTime(12, 0));
}

// Six significant digits hide floating point noise and keep the expected texts short: 10451
// seconds are 174.18333... minutes and become 174.183.
QString numbers(const QList<qreal>& values)
{
    QStringList texts;
    for (qreal value : values)
        texts.append(QString::number(value, 'g', 6));
    return texts.join(QLatin1Char(' '));
}

// Flattens the chart in the order series, bar set, bar. A daily success chart thus gives seven
// values of its first set followed by seven of its second. Series that are not bars are skipped,
// so a chart without bars yields an empty list.
QList<qreal> barValues(QtCharts::QChart* chart)
{
    QList<qreal> values;
    for (QtCharts::QAbstractSeries* series : chart->series()) {
        if (auto* bars = qobject_cast<QtCharts::QAbstractBarSeries*>(series)) {
            for (const QtCharts::QBarSet* set : bars->barSets()) {
                for (int bar = 0; bar < set->count(); ++bar)
                    values.append(set->at(bar));
            }
        }
    }
    return values;
}

// Looks at the statement text only and respects case, so a statement that reaches the states
// through a JOIN alone is not matched.
bool readsStates(const char* sql)
{
    return std::strstr(sql, "FROM KVFilecardLearningMethod") != nullptr;
}

// Both searches are needed: the card table is spelled with a capital C and the state table with a
// small one, so the search for KVFileCard does not also find KVFilecardLearningMethod.
bool readsCardsOrStates(const char* sql)
{
    return readsStates(sql) || std::strstr(sql, "FROM KVFileCard") != nullptr;
}
}

// The statistics page on a real user database: the lesson tree, the lesson
// ids each tab counts, the page state across tabs and the texts it shows.
class TestKVStatisticsView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each data row, so no row sees cards, selections
    // or tab changes of another.
    void init();
    void cleanup();

    void treeLeavesOutAnOrphan();
    void overviewCounts_data();
    void overviewCounts();
    void ctrlSelectionKeepsTheOrder();
    void initializeShowsTheFirstCategory_data();
    void initializeShowsTheFirstCategory();
    void openingComputesOnce_data();
    void openingComputesOnce();
    void tabChangeResetsTheSelection();
    void clearReturnsToTheOverviewQuietly();
    void factorOfSuccessText_data();
    void factorOfSuccessText();
    void periodChoices();
    void chartButtons();
    void outlookOfACategory_data();
    void outlookOfACategory();
    void userWithoutCategories();
    void methodNamesFit_data();
    void methodNamesFit();
    void screenshotsOfALearningHistory();
    void shownFiguresOfEachTab_data();
    void shownFiguresOfEachTab();
    void everyTriggerCountsAgain_data();
    void everyTriggerCountsAgain();
    void overviewReadsTheStatesOnce();
    void tabChangesReadNothingUnchangedAgain();

private:
    // 300 cards in two lessons learned on 60 days with two methods, the
    // clock ending on the test's today.
    void learnSixtyDays(int first, int second);
    void shoot(const QString& name);
    void makePage();
    QComboBox* categories() const;
    QTreeView* tree() const;
    QTabWidget* tabs() const;
    QModelIndex categoryRow() const;
    QModelIndex lessonRow(int lessonId) const;
    void click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void showTab(int index);
    int rawCardCount(const QList<int>& lessonIds) const;
    // Returns count, or -1 as soon as an insert fails. Callers compare the result because QVERIFY
    // has a bare return and cannot be used in a function that returns a value.
    int addDueCards(int lessonId, int method, int daysFromToday, int count);
    QList<double> outlookBars() const;
    // Cards of all three methods in every box, learned or not, some deleted,
    // and a year of day records of each method, exams and deleted ones among them.
    void addAnswersAcrossDaysMethodsLessons();
    void showFigures(int tab, int method, int period, const QString& selection);
    QString shownFigures(int tab) const;
    QString oldOverviewCounts(int method, const QList<int>& lessonIds) const;

    // Declared in the order of creation, so that implicit destruction too takes down the window
    // with the page first, then the database, then the clock.
    std::unique_ptr<KVFakeClock> m_pClock;
    std::unique_ptr<KVMyLessonsPageFixture> m_pData;
    std::unique_ptr<QWidget> m_pWindow;
    // Owned by the window as its child. The pointer dangles from cleanup until the next makePage,
    // so nothing may use it in between.
    KVStatisticsView* m_pPage = nullptr;
    // Ids of the nested lessons: B lies in A, and C lies in B.
    int m_a = 0;
    int m_b = 0;
    int m_c = 0;
    // Runs on across calls and tests, as init does not reset it, so each card added by addDueCards
    // gets an id of its own.
    int m_nextCard = 100000;
};

// The clock comes first, since the fixture and the page are to see the fixed date from the start.
// The date matters to the expected figures: 18 March 2026 is a Wednesday, so the running week has
// three days. A failed check here makes Qt Test skip the test body.
void TestKVStatisticsView::init()
{
    m_pClock = std::make_unique<KVFakeClock>(localNoon(QDate(2026, 3, 18)));
    m_pData = std::make_unique<KVMyLessonsPageFixture>();
    m_a = m_pData->addLesson(QStringLiteral("A"));
    m_b = m_pData->addLesson(QStringLiteral("B"), m_a);
    m_c = m_pData->addLesson(QStringLiteral("C"), m_b);
    m_pData->addCards(m_a, 3);
    m_pData->addCards(m_b, 2);
    m_pData->addCards(m_c, 1);
    // A lesson whose parent is not in its category.
    QVERIFY(m_pData->database().execute(
        QStringLiteral("INSERT INTO KVLesson (orderID, title, fk_category, fk_parent_lesson) VALUES (9, 'Waise', %1, 99999)")
            .arg(m_pData->categoryId())));
    m_pWindow = std::make_unique<QWidget>();
    m_pWindow->resize(983, 430);
    makePage();
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
}

// Does not show the page: in init the window is shown afterwards and takes its child along. A page
// made while the window is already visible needs its own show().
void TestKVStatisticsView::makePage()
{
    m_pPage = new KVStatisticsView(m_pWindow.get());
    m_pPage->setGeometry(0, 0, 983, 430);
}

// The window goes first because it owns the page, which works on the database and the clock; both
// have to outlive it.
void TestKVStatisticsView::cleanup()
{
    m_pWindow.reset();
    m_pData.reset();
    m_pClock.reset();
}

QComboBox* TestKVStatisticsView::categories() const
{
    return m_pPage->findChild<QComboBox*>(QStringLiteral("comboBoxCategories"));
}

QTreeView* TestKVStatisticsView::tree() const
{
    return m_pPage->findChild<QTreeView*>(QStringLiteral("treeViewLessons"));
}

QTabWidget* TestKVStatisticsView::tabs() const
{
    return m_pPage->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
}

QModelIndex TestKVStatisticsView::categoryRow() const
{
    return tree()->model()->index(0, 0);
}

// Searches breadth first from the category row, by lesson id and not by title. Rows for which the
// model returns no lesson are passed over, but their children are still searched. An unknown id
// gives an invalid index, which click() reports as a failure.
QModelIndex TestKVStatisticsView::lessonRow(int lessonId) const
{
    auto* model = static_cast<KVCategoryLessonModel*>(tree()->model());
    QList<QModelIndex> rows{categoryRow()};
    while (!rows.isEmpty()) {
        const QModelIndex row = rows.takeFirst();
        if (model->lesson(row) && model->lesson(row)->getID() == lessonId)
            return row;
        for (int child = 0; child < model->rowCount(row); ++child)
            rows.append(model->index(child, 0, row));
    }
    return QModelIndex();
}

// A failed check here ends only this helper and marks the test as failed; the calling test runs
// on.
void TestKVStatisticsView::click(const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    QVERIFY(index.isValid());
    // visualRect gives viewport coordinates and is empty for a row that is not laid out, so the
    // row is scrolled into view before its centre is taken.
    tree()->scrollTo(index);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, modifiers, tree()->visualRect(index).center());
}

// Clicks the tab bar as a user does, in contrast to the tests that call setCurrentIndex to choose
// the tab before the page is opened. The comparison catches a click that did not land on the tab.
void TestKVStatisticsView::showTab(int index)
{
    QTabBar* bar = tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    QCOMPARE(tabs()->currentIndex(), index);
}

// Counts independently of the page, straight from the tables, the cards of the given lessons that
// are in box 1 to 6 of the random method. Sublessons count only if their ids are passed too.
int TestKVStatisticsView::rawCardCount(const QList<int>& lessonIds) const
{
    QStringList ids;
    for (int id : lessonIds)
        ids.append(QString::number(id));
    return m_pData->database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM KVFilecardLearningMethod m JOIN KVFileCard f ON f.id = m.fk_filecard "
                               "WHERE m.fk_learning_method_id = %1 AND m.currentBox BETWEEN 1 AND 6 "
                               "AND f.fk_lesson_filecard IN (%2)")
                    .arg(Random)
                    .arg(ids.join(QLatin1Char(','))))
        .toInt();
}

// Cards whose state of that method falls due on that day, by the method's box intervals.
int TestKVStatisticsView::addDueCards(int lessonId, int method, int daysFromToday, int count)
{
    // getDay writes the interval of each of the six boxes into its arguments, so the test follows
    // the configured intervals and does not fix them itself.
    int intervals[6] = {0, 0, 0, 0, 0, 0};
    KVOptionController::getDay(intervals[0], intervals[1], intervals[2], intervals[3], intervals[4], intervals[5]);
    const int box = 3;
    const QDate today = m_pClock->currentDateLocal();
    // Works backwards from the due day: due is last learned plus the interval of the box. If box 3
    // had an interval of 7 days, a card due in 2 days would have been learned 5 days ago. The
    // index is box - 1 because boxes count from 1.
    const QString learned =
        localNoon(today.addDays(daysFromToday - intervals[box - 1])).toUTC().toString(Qt::ISODateWithMs);
    for (int card = 0; card < count; ++card) {
        const int id = m_nextCard++;
        if (!m_pData->database().execute(QStringLiteral("INSERT INTO KVFileCard (id, orderID, fk_lesson_filecard, deleted) "
                                                        "VALUES (%1, %1, %2, 0)")
                                             .arg(id)
                                             .arg(lessonId))
            || !m_pData->database().execute(
                QStringLiteral("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                               "fk_learning_method_id) VALUES (%1, %2, '%3', %4)")
                    .arg(id)
                    .arg(box)
                    .arg(learned)
                    .arg(method)))
            return -1;
    }
    return count;
}

// One value per day, today first. An empty list means that the chart has no horizontal bar series:
// value(0) gives null on a chart without series, and the cast passes null on.
QList<double> TestKVStatisticsView::outlookBars() const
{
    auto* view = m_pPage->findChild<KVLookoutChartview*>(QStringLiteral("chartWidgetLookout"));
    auto* series = qobject_cast<QHorizontalBarSeries*>(view->chart()->series().value(0));
    QList<double> values;
    if (!series)
        return values;
    const QBarSet* bars = series->barSets().at(0);
    for (int day = 0; day < bars->count(); ++day)
        values.append(bars->at(day));
    return values;
}

// The lesson 'Waise' from init points to a parent that does not exist and must appear nowhere. The
// row counts of 1 at each level prove this, as the nested lessons alone account for them.
void TestKVStatisticsView::treeLeavesOutAnOrphan()
{
    m_pPage->retranslateUi();
    m_pPage->initialize(0);
    QAbstractItemModel* model = tree()->model();
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex a = model->index(0, 0, categoryRow());
    QCOMPARE(model->rowCount(categoryRow()), 1);
    // Only the beginning is compared, so the row may show more than the title.
    QVERIFY(a.data().toString().startsWith(QLatin1Char('A')));
    QCOMPARE(model->rowCount(a), 1);
    const QModelIndex b = model->index(0, 0, a);
    QVERIFY(b.data().toString().startsWith(QLatin1Char('B')));
    QCOMPARE(model->rowCount(b), 1);
    QVERIFY(model->index(0, 0, b).data().toString().startsWith(QLatin1Char('C')));
    QVERIFY(tree()->isExpanded(categoryRow()));
    // -1 stands for the category row in the list of selected ids; it is selected after opening
    // without any click.
    QCOMPARE(m_pPage->getLessonIds(), QList<int>{-1});
    QCOMPARE(m_pPage->treeToList(m_pPage->checkIfValuesAreValid()), QList<int>{-1});
}

// The letters in the second column name the lessons to be counted: the category row takes in A, B
// and C, while a selected lesson counts alone, without its sublessons.
void TestKVStatisticsView::overviewCounts_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("lessons");
    QTest::newRow("category row") << "category" << "ABC";
    QTest::newRow("A alone") << "A" << "A";
    QTest::newRow("B alone") << "B" << "B";
}

void TestKVStatisticsView::overviewCounts()
{
    QFETCH(QString, selection);
    QFETCH(QString, lessons);
    m_pPage->retranslateUi();
    m_pPage->initialize(0);
    if (selection == QLatin1String("A"))
        click(lessonRow(m_a));
    else if (selection == QLatin1String("B"))
        click(lessonRow(m_b));
    QList<int> ids;
    for (QChar lesson : lessons)
        ids.append(lesson == QLatin1Char('A') ? m_a : lesson == QLatin1Char('B') ? m_b : m_c);
    // getLessonIds would still hold -1 for the category row; lessonIdsOfSelection has resolved it
    // to the lessons, in the order A, B, C.
    QCOMPARE(m_pPage->lessonIdsOfSelection(), ids);
    const QString expected = TotalText + QLatin1Char(' ') + QString::number(rawCardCount(ids));
    QCOMPARE(m_pPage->findChild<QLabel*>(QStringLiteral("labelTotalCount"))->text(), expected);
}

// The category row is selected from the start, so its -1 stays in the list while Ctrl clicks add A
// and C. A second Ctrl click on A takes only A out again.
void TestKVStatisticsView::ctrlSelectionKeepsTheOrder()
{
    m_pPage->initialize(0);
    click(lessonRow(m_a), Qt::ControlModifier);
    QCOMPARE(m_pPage->getLessonIds(), (QList<int>{-1, m_a}));
    click(lessonRow(m_c), Qt::ControlModifier);
    QCOMPARE(m_pPage->getLessonIds(), (QList<int>{-1, m_a, m_c}));
    click(lessonRow(m_a), Qt::ControlModifier);
    QCOMPARE(m_pPage->getLessonIds(), (QList<int>{-1, m_c}));
}

// The test adds a second category, so valid positions are 0 and 1. That makes 2 the first one too
// high.
void TestKVStatisticsView::initializeShowsTheFirstCategory_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("-1") << -1;
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far beyond") << 40;
}

void TestKVStatisticsView::initializeShowsTheFirstCategory()
{
    QFETCH(int, position);
    m_pData->addCategory(QStringLiteral("Zweite"));
    // The spy is attached before initialize so that it catches the change made there. One signal
    // carrying 0 shows that the corrected position is reported, not the one passed in.
    QSignalSpy moved(m_pPage, &KVStatisticsView::signalCategoryIndexChanged);
    m_pPage->initialize(position);
    QCOMPARE(categories()->count(), 2);
    QCOMPARE(categories()->currentIndex(), 0);
    QCOMPARE(categories()->currentData().toInt(), m_pData->categoryId());
    QVERIFY(lessonRow(m_a).isValid());
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().first().toInt(), 0);
}

void TestKVStatisticsView::openingComputesOnce_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("leftSideEnabled");
    // The lesson tree and the category box belong to tabs 0 and 3. On tabs 1 and 2 they are
    // disabled, as the figures there are not chosen by lesson.
    for (int tab = 0; tab < 4; ++tab)
        QTest::newRow(qPrintable(QStringLiteral("tab %1").arg(tab))) << tab << (tab == 0 || tab == 3);
}

// Entering the page on tabs 1 and 2 leaves the category box blank.
void TestKVStatisticsView::openingComputesOnce()
{
    QFETCH(int, tab);
    QFETCH(bool, leftSideEnabled);
    // The tab is chosen before the spy exists, so a computation caused by this change is not
    // counted. The single signal expected below must come from retranslateUi and initialize
    // together.
    tabs()->setCurrentIndex(tab);
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);
    m_pPage->retranslateUi();
    m_pPage->initialize(0);
    QCOMPARE(computed.count(), 1);
    QCOMPARE(computed.first().first().toInt(), tab);
    QCOMPARE(tree()->isEnabled(), leftSideEnabled);
    QCOMPARE(categories()->currentIndex(), leftSideEnabled ? 0 : -1);
    QCOMPARE(tree()->itemDelegate() != nullptr, leftSideEnabled);
}

// Selecting A first is what gives the test its meaning: after leaving for tab 1 and returning, the
// selection has to be the category row (-1) again and not A. Each of the two tab changes may
// compute only once.
void TestKVStatisticsView::tabChangeResetsTheSelection()
{
    m_pPage->initialize(0);
    click(lessonRow(m_a));
    QCOMPARE(m_pPage->getLessonIds(), QList<int>{m_a});
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);

    showTab(1);
    QCOMPARE(computed.count(), 1);
    QCOMPARE(categories()->currentIndex(), -1);
    QVERIFY(categories()->currentText().isEmpty());
    QVERIFY(!m_pPage->findChild<QWidget*>(QStringLiteral("widget"))->isEnabled());
    QVERIFY(!tree()->isEnabled());
    QCOMPARE(m_pPage->getLessonIds(), QList<int>{-1});

    showTab(0);
    QCOMPARE(computed.count(), 2);
    QCOMPARE(categories()->currentIndex(), 0);
    QVERIFY(tree()->isEnabled());
    QCOMPARE(m_pPage->getLessonIds(), QList<int>{-1});
    QCOMPARE(tree()->currentIndex(), categoryRow());
    QVERIFY(tree()->itemDelegate());
}

void TestKVStatisticsView::clearReturnsToTheOverviewQuietly()
{
    m_pPage->initialize(0);
    showTab(3);
    // Attached after the change to tab 3, so that only signals from clear() onwards count. The
    // later change to tab 2 shows that clear() silences its own tab change and not the ones after
    // it.
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);
    m_pPage->clear();
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(computed.count(), 0);
    showTab(2);
    QCOMPARE(computed.count(), 1);
}

// The factor is a share from 0 to 1, shown with two decimals: 0.12345 is 12.345 percent and reads
// 12.35%.
void TestKVStatisticsView::factorOfSuccessText_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 0.5 << "50.00%";
    QTest::newRow("rounded") << 0.12345 << "12.35%";
    QTest::newRow("none") << 0.0 << "0.00%";
    QTest::newRow("all") << 1.0 << "100.00%";
}

void TestKVStatisticsView::factorOfSuccessText()
{
    QFETCH(double, factor);
    QTEST(KVStatisticsView::percentText(factor), "text");
}

void TestKVStatisticsView::periodChoices()
{
    m_pPage->initialize(0);
    auto* success = m_pPage->findChild<QComboBox*>(QStringLiteral("comboBoxTimePeriod"));
    auto* effort = m_pPage->findChild<QComboBox*>(QStringLiteral("comboBoxTimePeriodEffort"));
    QStringList successItems;
    for (int item = 0; item < success->count(); ++item)
        successItems.append(success->itemText(item));
    QStringList effortItems;
    for (int item = 0; item < effort->count(); ++item)
        effortItems.append(effort->itemText(item));
    QCOMPARE(successItems, (QStringList{"Täglich", "Wöchentlich", "Monatlich", "Jährlich"}));
    QCOMPARE(effortItems, (QStringList{"Letzte 7 Tage", "Letzte 4 Wochen", "Letzte 12 Monate"}));
    auto* methods = m_pPage->findChild<QComboBox*>(QStringLiteral("comboBoxLearningMethodSuccess"));
    QCOMPARE(methods->count(), 3);
    QCOMPARE(methods->currentIndex(), 0);

    // A period chosen by the user computes its tab; the next opening starts daily again.
    showTab(1);
    // From here one signal is allowed for the user's choice of a period. retranslateUi then sets
    // the box back to index 0, and the count must stay at 1, so that reset has to happen without a
    // computation.
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);
    success->setCurrentIndex(3);
    QCOMPARE(computed.count(), 1);
    QVERIFY(m_pPage->findChild<QLabel*>(QStringLiteral("labelFactorOfSuccess"))
                ->text()
                .startsWith(QStringLiteral("Erfolgsquote (%1): ").arg(methods->currentText())));
    m_pPage->retranslateUi();
    QCOMPARE(success->currentIndex(), 0);
    QCOMPARE(computed.count(), 1);
}

void TestKVStatisticsView::chartButtons()
{
    m_pPage->initialize(0);
    showTab(1);
    auto* cake = m_pPage->findChild<QPushButton*>(QStringLiteral("pushButtonSwitchToCakeChart"));
    auto* bars = m_pPage->findChild<QPushButton*>(QStringLiteral("pushButtonSwitchToBarChart"));
    auto* view = m_pPage->findChild<KVSuccessChartView*>(QStringLiteral("chartWidgetSuccess"));
    QCOMPARE(cake->property("overrideGlobalButtonStyle").toBool(), true);
    QVERIFY(bars->isChecked());
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);
    QTest::mouseClick(cake, Qt::LeftButton);
    QVERIFY(view->isCakeVisible());
    QVERIFY(cake->isChecked());
    QVERIFY(!bars->isChecked());
    QCOMPARE(computed.count(), 1);
    // A second click on the button already checked must neither uncheck it nor compute again,
    // hence the unchanged count of 1.
    QTest::mouseClick(cake, Qt::LeftButton);
    QVERIFY(cake->isChecked());
    QCOMPARE(computed.count(), 1);
    QTest::mouseClick(bars, Qt::LeftButton);
    QVERIFY(!view->isCakeVisible());
    QVERIFY(bars->isChecked());
    QVERIFY(!cake->isChecked());
    QCOMPARE(computed.count(), 2);
}

// Seven bars, today first. The random cards due in 3 days must not show: in the first row the bar
// at index 3 is only a sliver, because the outlook covers the long-time method alone.
void TestKVStatisticsView::outlookOfACategory_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<double>>("bars");
    // Length given to an empty day in a chart with small or no figures. With a longest bar of 6 it
    // is 0.002 * 6 = 0.012; with 4 that product would be 0.008, and the expected bar stays at
    // 0.01.
    const double zero = 0.01;
    // The six cards the fixture made are never learned, so due today; the
    // sliver follows the axis maximum of 6.
    const double sliver = 0.012;
    QTest::newRow("its long-time cards") << 0 << QList<double>{6, sliver, 3, sliver, sliver, sliver, sliver};
    QTest::newRow("without lessons") << 1 << QList<double>(QVector<double>(7, zero).toList());
    QTest::newRow("the other category") << 2 << QList<double>{zero, zero, zero, zero, 4, zero, zero};
}

// Three categories: this one with due cards of both methods, one without
// lessons and one whose lesson has due cards of its own.
void TestKVStatisticsView::outlookOfACategory()
{
    QFETCH(int, position);
    QCOMPARE(addDueCards(m_b, LongTime, 2, 3), 3);
    QCOMPARE(addDueCards(m_a, Random, 3, 2), 2);
    m_pData->addCategory(QStringLiteral("Leer"));
    const int other = m_pData->addCategory(QStringLiteral("Andere"));
    QVERIFY(m_pData->database().execute(
        QStringLiteral("INSERT INTO KVLesson (orderID, title, fk_category, fk_parent_lesson) VALUES (0, 'Fremd', %1, 0)")
            .arg(other)));
    const int otherLesson =
        m_pData->database().scalar(QStringLiteral("SELECT id FROM KVLesson WHERE title = 'Fremd'")).toInt();
    QCOMPARE(addDueCards(otherLesson, LongTime, 4, 4), 4);

    // The outlook tab is set before initialize, so opening the page at the position computes this
    // tab directly.
    tabs()->setCurrentIndex(3);
    m_pPage->initialize(position);
    QCOMPARE(categories()->count(), 3);
    QTEST(outlookBars(), "bars");
}

// The categories are deleted after the page was made but before it is initialized. The page must
// then leave the total without a number, not even 0, and compute nothing.
void TestKVStatisticsView::userWithoutCategories()
{
    QVERIFY(m_pData->database().execute(QStringLiteral("DELETE FROM KVCategory")));
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);
    m_pPage->initialize(0);
    QCOMPARE(categories()->count(), 0);
    QCOMPARE(m_pPage->findChild<QLabel*>(QStringLiteral("labelTotalCount"))->text(), TotalText);
    QCOMPARE(computed.count(), 0);
}

// Plays real learning sessions under the moved clock, oldest day first, so that box changes and
// history records build on each other as they would for a user. Both methods learn the same two
// lessons on each day.
void TestKVStatisticsView::learnSixtyDays(int first, int second)
{
    m_pData->addCards(first, 180);
    m_pData->addCards(second, 120);
    const QDate today = m_pClock->currentDateLocal();
    for (int day = 59; day >= 0; --day) {
        m_pClock->set(QDateTime(today.addDays(-day), QTime(18, 0)));
        for (int method : {LongTime, Random}) {
            KVLearnController session(KVLearningMethod(method), {first, second});
            session.startLearning();
            // Between 10 and 34 answers, varying by day and method without randomness, so that
            // each run gives the same pictures. Day 59 with the long-time method gives (413 + 5) %
            // 25 = 18, hence 28 answers.
            const int answers = 10 + (day * 7 + method * 5) % 25;
            // The session can run out of cards before the planned number of answers is reached;
            // the null check ends the loop then.
            for (int given = 0; given < answers && session.getCurrentFileCard(); ++given) {
                m_pClock->advanceSecs(9);
                // Every fourth answer is wrong. Adding the day shifts which one it is, so the
                // mistakes do not fall on the same places of a session each day.
                if ((given + day) % 4 == 0)
                    session.currentFileCardFalse();
                else
                    session.currentFileCardTrue();
                session.drawNextFileCardFromLearnEngine();
            }
            session.stopLearning();
        }
    }
    // The session clock counts on timer ticks, which a fake clock does not drive.
    QVERIFY(m_pData->database().execute(
        QStringLiteral("UPDATE KVLearningHistory SET durationSecs = 240 + (id * 7919) % 1700")));
    // The last session left the clock in the evening; setting it back restores the noon that init
    // chose.
    m_pClock->set(localNoon(today));
}

void TestKVStatisticsView::shoot(const QString& name)
{
    // The series animations of the charts run for about a second.
    QTest::qWait(1500);
    KVScreenshot::save(*m_pWindow, QStringLiteral("statistics-%1").arg(name));
}

void TestKVStatisticsView::methodNamesFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("mainStyle");

    // Each language is measured with the bare style and with the application's style sheet, since
    // padding and fonts from a sheet change the room left for the text.
    for (const QString& language : {QStringLiteral("DE"), QStringLiteral("EN"), QStringLiteral("PT")}) {
        QTest::addRow("%s, bare", qPrintable(language)) << language << false;
        QTest::addRow("%s, main window style", qPrintable(language)) << language << true;
    }
}

// Every method name of a language is shown whole in the field of the closed
// combo box.
void TestKVStatisticsView::methodNamesFit()
{
    QFETCH(QString, language);
    QFETCH(bool, mainStyle);
    if (mainStyle) {
        QFile style(QStringLiteral(":/qss/mainview_style"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        m_pWindow->setStyleSheet(QString::fromUtf8(style.readAll()));
    }
    m_pPage->initialize(0);
    const QList<QPair<int, const char*>> combos = {{0, "comboBoxLearningMethodOverview"},
                                                   {1, "comboBoxLearningMethodSuccess"}};
    for (const auto& combo : combos) {
        showTab(combo.first);
        auto* methods = m_pPage->findChild<QComboBox*>(QLatin1String(combo.second));
        // Selecting an entry fixes the text in the saved picture only. The measurement below puts
        // each name into a style option of its own and does not depend on the selection.
        methods->setCurrentIndex(LongTime);
        QTest::qWait(50);
        KVScreenshot::save(*m_pWindow, QStringLiteral("statistics-methods-%1-%2")
                                           .arg(QLatin1String(combo.second), mainStyle ? "styled" : "bare"));
        for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods()) {
            // Asks the style for the text field of a closed combo box of the current size, without
            // the arrow and the frame. This way names of languages that the page is not showing
            // can be measured as well.
            QStyleOptionComboBox option;
            option.initFrom(methods);
            option.currentText = method.getNameIn(language);
            const QRect field = methods->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                 QStyle::SC_ComboBoxEditField, methods);
            const int needed = methods->fontMetrics().horizontalAdvance(option.currentText);
            QVERIFY2(field.width() >= needed, qPrintable(QStringLiteral("%1 in %2: %3 < %4")
                                                             .arg(option.currentText, QLatin1String(combo.second))
                                                             .arg(field.width())
                                                             .arg(needed)));
        }
    }
}

// Checks little by itself and is skipped unless KV_SCREENSHOT_DIR is set, because the sixty days
// of sessions and the waits for animations take time.
void TestKVStatisticsView::screenshotsOfALearningHistory()
{
    if (qEnvironmentVariableIsEmpty("KV_SCREENSHOT_DIR"))
        QSKIP("pictures for the developer only");
    const int verbs = m_pData->addLesson(QStringLiteral("Verben"), m_a);
    const int nouns = m_pData->addLesson(QStringLiteral("Nomen"), m_a);
    learnSixtyDays(verbs, nouns);
    m_pWindow->resize(1200, 700);
    m_pPage->setGeometry(0, 0, 1200, 700);
    m_pPage->retranslateUi();
    m_pPage->initialize(0);
    shoot(QStringLiteral("overview-category"));
    click(lessonRow(verbs));
    // The plain click before has replaced the category row with the first lesson; Ctrl adds the
    // second. Without Ctrl the picture would show one lesson only.
    click(lessonRow(nouns), Qt::ControlModifier);
    QCOMPARE(m_pPage->getLessonIds(), (QList<int>{verbs, nouns}));
    shoot(QStringLiteral("overview-two-lessons"));

    showTab(1);
    auto* successPeriods = m_pPage->findChild<QComboBox*>(QStringLiteral("comboBoxTimePeriod"));
    auto* successMethods = m_pPage->findChild<QComboBox*>(QStringLiteral("comboBoxLearningMethodSuccess"));
    successMethods->setCurrentIndex(LongTime);
    for (int period : {0, 1, 3}) {
        successPeriods->setCurrentIndex(period);
        shoot(QStringLiteral("success-bars-%1").arg(period));
    }
    QTest::mouseClick(m_pPage->findChild<QPushButton*>(QStringLiteral("pushButtonSwitchToCakeChart")), Qt::LeftButton);
    shoot(QStringLiteral("success-donut"));

    showTab(2);
    auto* effortPeriods = m_pPage->findChild<QComboBox*>(QStringLiteral("comboBoxTimePeriodEffort"));
    for (int period : {0, 1, 2}) {
        effortPeriods->setCurrentIndex(period);
        shoot(QStringLiteral("effort-%1").arg(period));
    }
    showTab(3);
    shoot(QStringLiteral("outlook"));

    // Comes last, since the pictures before it need the category. After this the page is opened
    // once more to show its empty state.
    QVERIFY(m_pData->database().execute(QStringLiteral("DELETE FROM KVCategory")));
    showTab(0);
    m_pPage->initialize(0);
    shoot(QStringLiteral("without-categories"));
}

// All values follow from ids and row numbers by modulo, so the same data arises on each run and
// fixed texts can be compared. Changing a formula, a card count or the order of the calls changes
// the expected figures.
void TestKVStatisticsView::addAnswersAcrossDaysMethodsLessons()
{
    m_pData->addCards(m_a, 40);
    m_pData->addCards(m_b, 25);
    m_pData->addCards(m_c, 15);
    const QDate today = m_pClock->currentDateLocal();
    const QString learned = localNoon(today).toUTC().toString(Qt::ISODateWithMs);
    KVTestDatabase& database = m_pData->database();
    // NULL, the epoch and the empty text are the three forms in which a state counts as not yet
    // learned; the other states were learned 0 to 22 days ago. Boxes run from 1 to 6, and every
    // seventeenth id is deleted. The strftime codes survive arg(), which replaces only a percent
    // sign followed by a digit.
    QVERIFY(database.execute(QStringLiteral(
        "UPDATE KVFilecardLearningMethod SET currentBox = 1 + (fk_filecard * 5 + fk_learning_method_id) % 6, lastLearned = "
        "CASE (fk_filecard + fk_learning_method_id) % 5 WHEN 0 THEN NULL WHEN 1 THEN '1970-01-01T00:00:00.000Z' WHEN 2 THEN '' "
        "ELSE strftime('%Y-%m-%dT%H:%M:%S.000Z', '%1', '-' || (id % 23) || ' days') END, "
        "deleted = (id % 17 = 0)").arg(learned)));
    QVERIFY(database.execute(QStringLiteral("UPDATE KVFileCard SET deleted = 1 WHERE id % 13 = 0")));
    // Row i lies i / 3 days back and belongs to method i % 3, so 1200 rows give 400 days with one
    // record per method. The methods sit at noon and one and two hours earlier, far enough from
    // midnight that a clock change of an hour leaves them on their day.
    const qint64 noon = localNoon(today).toMSecsSinceEpoch();
    // Row 18 is six days old and of method 0: 126 % 11 = 5 right and 90 % 7 = 6 wrong answers,
    // which open the two halves of the daily chart. Row 0, the record of method 0 for today, is
    // marked deleted because 0 % 41 = 0, so today's bars are empty there.
    QVERIFY(database.execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
        "INSERT INTO KVLearningHistory (fk_user, durationSecs, rightAnswers, wrongAnswers, dateTimestamp, "
        "fk_learning_method_id, deleted, exam) SELECT 1, 60 + (i * 37) % 900, (i * 7) % 11, (i * 5) % 7, "
        "%1 - (i / 3) * 86400000 - (i % 3) * 3600000, i % 3, i % 41 = 0, CASE WHEN i % 29 = 0 THEN 5 ELSE 0 END "
        "FROM n").arg(noon)));
}

// The tab is set first so that opening computes it. Method and period have to follow
// retranslateUi, which sets the period back to the first choice, and the selection has to follow
// initialize, which starts on the category row. Method counts only for tabs 0 and 1, period only
// for tabs 1 and 2.
void TestKVStatisticsView::showFigures(int tab, int method, int period, const QString& selection)
{
    tabs()->setCurrentIndex(tab);
    m_pPage->retranslateUi();
    m_pPage->initialize(0);
    const char* methods = tab == 0 ? "comboBoxLearningMethodOverview" : "comboBoxLearningMethodSuccess";
    const char* periods = tab == 1 ? "comboBoxTimePeriod" : "comboBoxTimePeriodEffort";
    if (tab <= 1)
        m_pPage->findChild<QComboBox*>(QLatin1String(methods))->setCurrentIndex(method);
    if (tab == 1 || tab == 2)
        m_pPage->findChild<QComboBox*>(QLatin1String(periods))->setCurrentIndex(period);
    // A selection other than the category works only on tabs 0 and 3, where the tree is enabled
    // for clicks.
    if (selection == QLatin1String("A"))
        click(lessonRow(m_a));
    else if (selection == QLatin1String("B and C")) {
        click(lessonRow(m_b));
        click(lessonRow(m_c), Qt::ControlModifier);
    }
}

// Reads the widgets only and runs no query, so it can be called between the marks of a statement
// count. Each tab gives its figures in chart order, for tabs 0 and 1 followed by the label text.
QString TestKVStatisticsView::shownFigures(int tab) const
{
    switch (tab) {
    case 0: {
        QList<qreal> counts = barValues(m_pPage->findChild<KVBarChartView*>(QStringLiteral("chartWidgetOverview"))->chart());
        // Empty bars have a small length so that they stay visible. Real counts are whole numbers,
        // so anything below 1 is an empty bar and becomes 0, as the SQL counts have it. The other
        // tabs keep the small lengths in their texts.
        for (qreal& count : counts)
            count = count < 1.0 ? 0.0 : count;
        return numbers(counts) + QStringLiteral(" | ") + m_pPage->findChild<QLabel*>(QStringLiteral("labelTotalCount"))->text();
    }
    case 1:
        return numbers(barValues(m_pPage->findChild<KVSuccessChartView*>(QStringLiteral("chartWidgetSuccess"))->chart()))
            + QStringLiteral(" | ") + m_pPage->findChild<QLabel*>(QStringLiteral("labelFactorOfSuccess"))->text();
    // The line has an extra point of 0 at each end, so seven days give nine values.
    case 2: {
        auto* line = qobject_cast<QLineSeries*>(
            m_pPage->findChild<KVEffortChartView*>(QStringLiteral("chartWidgetEffort"))->chart()->series().value(0));
        QList<qreal> minutes;
        for (const QPointF& point : line->points())
            minutes.append(point.y());
        return numbers(minutes);
    }
    default:
        return numbers(outlookBars());
    }
}

// The statements the overview counted with before it read the states once.
QString TestKVStatisticsView::oldOverviewCounts(int method, const QList<int>& lessonIds) const
{
    QStringList ids;
    for (int id : lessonIds)
        ids.append(QString::number(id));
    // The unary plus keeps SQLite from using an index for this term and leaves the result
    // unchanged. Deleted cards are left out here, deleted states in the statements below.
    const QString cards = QStringLiteral("+m.fk_filecard IN (SELECT f.id FROM KVFileCard f WHERE f.deleted = 0 AND "
                                         "f.fk_lesson_filecard IN (%1))").arg(ids.join(QLatin1Char(',')));
    QStringList counts;
    int total = 0;
    for (int box = 1; box <= 6; ++box) {
        const int count = m_pData->database()
                              .scalar(QStringLiteral("SELECT COUNT(*) FROM KVFilecardLearningMethod m WHERE "
                                                     "m.fk_learning_method_id = %1 AND m.deleted = 0 AND %2 AND "
                                                     "m.currentBox = %3").arg(method).arg(cards).arg(box))
                              .toInt();
        counts.append(QString::number(count));
        // Only the six boxes add up to the total. The count of cards not yet learned, appended
        // afterwards as the seventh figure, covers cards that already lie in one of the boxes.
        total += count;
    }
    counts.append(m_pData->database()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM KVFilecardLearningMethod m WHERE "
                                             "m.fk_learning_method_id = %1 AND m.deleted = 0 AND %2 AND (m.lastLearned "
                                             "IS NULL OR m.lastLearned = '' OR julianday(m.lastLearned) <= "
                                             "julianday('1970-01-01T00:00:00.000Z'))").arg(method).arg(cards))
                      .toString());
    return counts.join(QLatin1Char(' ')) + QStringLiteral(" | ") + TotalText + QLatin1Char(' ') + QString::number(total);
}

void TestKVStatisticsView::shownFiguresOfEachTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("figures");
    // The overview rows leave the figures empty, because the test works them out from the database
    // with oldOverviewCounts.
    QTest::newRow("overview, random, category") << 0 << 0 << 0 << "category" << "";
    QTest::newRow("overview, long-time, A") << 0 << 1 << 0 << "A" << "";
    QTest::newRow("overview, sequence, B and C") << 0 << 2 << 0 << "B and C" << "";
    // As the page showed them when it counted with one statement per figure.
    QTest::newRow("success, method 0, daily") << 1 << 0 << 0 << "category"
        << QString::fromUtf8("5 6 7 8 9 10 0.02 6 5 4 3 2 1 0.02 | Erfolgsquote (Zufallsmodus): 56.88%");
    // Four weeks of right answers, then the same weeks of wrong ones. The running week has only
    // Monday to Wednesday: 0 + 10 + 9 = 19 right and 0 + 1 + 2 = 3 wrong. The rate is the same for
    // all periods of a method, so it does not follow the period; the daily bars alone would give
    // 45 of 66, or 68.18%.
    QTest::newRow("success, method 0, weekly") << 1 << 0 << 1 << "category"
        << QString::fromUtf8("25 41 35 19 21 21 21 3 | Erfolgsquote (Zufallsmodus): 56.88%");
    QTest::newRow("success, method 0, monthly") << 1 << 0 << 2 << "category"
        << QString::fromUtf8("155 147 123 100 79 97 77 48 | Erfolgsquote (Zufallsmodus): 56.88%");
    QTest::newRow("success, method 0, yearly") << 1 << 0 << 3 << "category"
        << QString::fromUtf8("140 150 130 143 154 136 142 139 155 147 123 100 74 95 84 89 94 81 87 83 79 97 77 48 | Erfolgsquote (Zufallsmodus): 56.88%");
    // The empty bar is 0.014 here, 0.002 times the longest bar of 7. It stands for a record with
    // no wrong answer: row 7, two days back, has 35 % 7 = 0.
    QTest::newRow("success, method 1, daily") << 1 << 1 << 0 << "category"
        << QString::fromUtf8("1 2 3 4 5 6 7 4 3 2 1 0.014 6 5 | Erfolgsquote (Langzeitged\u00e4chtnis): 56.26%");
    QTest::newRow("success, method 1, weekly") << 1 << 1 << 1 << "category"
        << QString::fromUtf8("31 35 29 18 18 21 21 11 | Erfolgsquote (Langzeitged\u00e4chtnis): 56.26%");
    QTest::newRow("success, method 1, monthly") << 1 << 1 << 2 << "category"
        << QString::fromUtf8("141 144 138 83 84 86 77 54 | Erfolgsquote (Langzeitged\u00e4chtnis): 56.26%");
    QTest::newRow("success, method 1, yearly") << 1 << 1 << 3 << "category"
        << QString::fromUtf8("137 151 151 131 145 146 152 142 141 144 138 83 95 83 75 89 87 88 94 85 84 86 77 54 | Erfolgsquote (Langzeitged\u00e4chtnis): 56.26%");
    QTest::newRow("success, method 2, daily") << 1 << 2 << 0 << "category"
        << QString::fromUtf8("8 9 10 0.02 1 2 3 2 1 0.02 6 5 4 3 | Erfolgsquote (Reihenfolge): 55.62%");
    QTest::newRow("success, method 2, weekly") << 1 << 2 << 1 << "category"
        << QString::fromUtf8("35 28 40 6 21 19 16 12 | Erfolgsquote (Reihenfolge): 55.62%");
    QTest::newRow("success, method 2, monthly") << 1 << 2 << 2 << "category"
        << QString::fromUtf8("143 154 128 82 95 86 78 53 | Erfolgsquote (Reihenfolge): 55.62%");
    QTest::newRow("success, method 2, yearly") << 1 << 2 << 3 << "category"
        << QString::fromUtf8("151 154 133 142 153 153 143 124 143 154 128 82 88 84 95 84 82 84 87 82 95 86 78 53 | Erfolgsquote (Reihenfolge): 55.62%");
    // Minutes per day over all methods. Today holds rows 1 and 2 with 97 and 134 seconds, 231 in
    // all or 3.85 minutes; row 0 is deleted and adds nothing.
    QTest::newRow("effort, choice 0") << 2 << 0 << 0 << "category"
        << QString::fromUtf8("0 38.15 32.6 27.05 21.5 15.95 10.4 3.85 0");
    // The last week again has three days: 3.85 + 10.4 + 15.95 = 30.2 minutes.
    QTest::newRow("effort, choice 1") << 2 << 0 << 1 << "category"
        << QString::fromUtf8("0 174.183 182.717 188.167 30.2 0");
    QTest::newRow("effort, choice 2") << 2 << 0 << 2 << "category"
        << QString::fromUtf8("0 701.117 723.1 724.933 755.05 769.967 686.25 729.083 750.65 744.7 730.95 658.533 773.233 0");
    QTest::newRow("outlook, category") << 3 << 0 << 0 << "category"
        << QString::fromUtf8("34 0.068 0.068 5 0.068 0.068 1");
}

// The figures each tab shows over the same answers stay as they were.
void TestKVStatisticsView::shownFiguresOfEachTab()
{
    QFETCH(int, tab);
    QFETCH(int, method);
    QFETCH(int, period);
    QFETCH(QString, selection);
    QFETCH(QString, figures);
    addAnswersAcrossDaysMethodsLessons();
    showFigures(tab, method, period, selection);
    // Replaces the empty column by counts taken from the tables after the data was added. A
    // selected lesson stands for itself, and the category row for all three nested lessons.
    if (tab == 0) {
        const QList<int> ids = selection == QLatin1String("A")          ? QList<int>{m_a}
                               : selection == QLatin1String("B and C") ? QList<int>{m_b, m_c}
                                                                        : QList<int>{m_a, m_b, m_c};
        figures = oldOverviewCounts(method, ids);
    }
    QCOMPARE(shownFigures(tab), figures);
}

// Each statement changes a column that the figures of its tab depend on; the other tabs need not
// react to it.
void TestKVStatisticsView::everyTriggerCountsAgain_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("change");
    QTest::newRow("overview") << 0 << "UPDATE KVFilecardLearningMethod SET currentBox = 6 WHERE currentBox = 2";
    QTest::newRow("success") << 1 << "UPDATE KVLearningHistory SET rightAnswers = rightAnswers + 50";
    QTest::newRow("effort") << 2 << "UPDATE KVLearningHistory SET durationSecs = durationSecs + 600";
    QTest::newRow("outlook") << 3 << "UPDATE KVFilecardLearningMethod SET currentBox = 2";
}

// A change of the answers or states shows at the next tab change, as on a page made afresh.
void TestKVStatisticsView::everyTriggerCountsAgain()
{
    QFETCH(int, tab);
    QFETCH(QString, change);
    addAnswersAcrossDaysMethodsLessons();
    showFigures(tab, 0, 0, QStringLiteral("category"));
    const QString before = shownFigures(tab);
    // Written straight to the database, so the page is not told of the change and has to notice it
    // by itself at the next tab change.
    QVERIFY(m_pData->database().execute(change));
    showTab(tab == 0 ? 1 : 0);
    showTab(tab);
    const QString after = shownFigures(tab);
    // Guards the comparison below: if the change had no effect on the figures, a page that kept
    // its old ones would pass unnoticed.
    QVERIFY2(after != before, qPrintable(after));
    // Deleting the page also takes it out of the window, so the window does not delete it again.
    // The new page has to be shown explicitly, as its parent is already visible.
    delete m_pPage;
    makePage();
    m_pPage->show();
    showFigures(tab, 0, 0, QStringLiteral("category"));
    QCOMPARE(after, shownFigures(tab));
}

// One overview reads the learning states once, whatever it counts of them.
void TestKVStatisticsView::overviewReadsTheStatesOnce()
{
    addAnswersAcrossDaysMethodsLessons();
    // Counts from here on, through the predicate, the statements on this connection that read the
    // states. It is created after the data was added, so that only the opening of the page is
    // measured.
    const KVStatementCount reads(m_pData->database().connection(), readsStates);
    m_pPage->initialize(0);
    QCOMPARE(reads.count(), 1);
}

// Tab changes load the category and count again; while nothing changed,
// neither reads the cards or their states a second time.
void TestKVStatisticsView::tabChangesReadNothingUnchangedAgain()
{
    addAnswersAcrossDaysMethodsLessons();
    m_pPage->initialize(0);
    // Computes the outlook once before the counting starts, so that both tabs have read their data
    // and any later read would be a repeated one.
    showTab(3);
    const QString overview = shownFigures(0);
    const QString outlook = shownFigures(3);
    const KVStatementCount reads(m_pData->database().connection(), readsCardsOrStates);
    showTab(2);
    showTab(0);
    // The figures are compared as well as the reads, since a page that simply stopped computing
    // would also read nothing.
    QCOMPARE(shownFigures(0), overview);
    showTab(3);
    QCOMPARE(shownFigures(3), outlook);
    QCOMPARE(reads.count(), 0);
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included here, after the class definition.
KV_TEST_MAIN(TestKVStatisticsView)
#include "tst_kvstatisticsview.moc"
