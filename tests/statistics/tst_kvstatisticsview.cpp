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
#include <QtCharts/QHorizontalBarSeries>

#include "KVCategoryLessonModel.h"
#include "KVFakeClock.h"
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
const int LongTime = 1;
const int Random = 0;
const QString TotalText = QStringLiteral("Karteikarten gesamt:");

QDateTime localNoon(const QDate& date)
{
    return QDateTime(date, QTime(12, 0));
}
}

// The statistics page on a real user database: the lesson tree, the lesson
// ids each tab counts, the page state across tabs and the texts it shows.
class TestKVStatisticsView : public QObject
{
    Q_OBJECT

private slots:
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

private:
    // 300 cards in two lessons learned on 60 days with two methods, the
    // clock ending on the test's today.
    void learnSixtyDays(int first, int second);
    void shoot(const QString& name);
    QComboBox* categories() const;
    QTreeView* tree() const;
    QTabWidget* tabs() const;
    QModelIndex categoryRow() const;
    QModelIndex lessonRow(int lessonId) const;
    void click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void showTab(int index);
    int rawCardCount(const QList<int>& lessonIds) const;
    int addDueCards(int lessonId, int method, int daysFromToday, int count);
    QList<double> outlookBars() const;

    std::unique_ptr<KVFakeClock> m_pClock;
    std::unique_ptr<KVMyLessonsPageFixture> m_pData;
    std::unique_ptr<QWidget> m_pWindow;
    KVStatisticsView* m_pPage = nullptr;
    int m_a = 0;
    int m_b = 0;
    int m_c = 0;
    int m_nextCard = 100000;
};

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
    m_pPage = new KVStatisticsView(m_pWindow.get());
    m_pPage->setGeometry(0, 0, 983, 430);
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
}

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

void TestKVStatisticsView::click(const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    QVERIFY(index.isValid());
    tree()->scrollTo(index);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, modifiers, tree()->visualRect(index).center());
}

void TestKVStatisticsView::showTab(int index)
{
    QTabBar* bar = tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    QCOMPARE(tabs()->currentIndex(), index);
}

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
    int intervals[6] = {0, 0, 0, 0, 0, 0};
    KVOptionController::getDay(intervals[0], intervals[1], intervals[2], intervals[3], intervals[4], intervals[5]);
    const int box = 3;
    const QDate today = m_pClock->currentDateLocal();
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

void TestKVStatisticsView::treeLeavesOutAnOrphan()
{
    m_pPage->retranslateUi();
    m_pPage->initialize(0);
    QAbstractItemModel* model = tree()->model();
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex a = model->index(0, 0, categoryRow());
    QCOMPARE(model->rowCount(categoryRow()), 1);
    QVERIFY(a.data().toString().startsWith(QLatin1Char('A')));
    QCOMPARE(model->rowCount(a), 1);
    const QModelIndex b = model->index(0, 0, a);
    QVERIFY(b.data().toString().startsWith(QLatin1Char('B')));
    QCOMPARE(model->rowCount(b), 1);
    QVERIFY(model->index(0, 0, b).data().toString().startsWith(QLatin1Char('C')));
    QVERIFY(tree()->isExpanded(categoryRow()));
    QCOMPARE(m_pPage->getLessonIds(), QList<int>{-1});
    QCOMPARE(m_pPage->treeToList(m_pPage->checkIfValuesAreValid()), QList<int>{-1});
}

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
    QCOMPARE(m_pPage->lessonIdsOfSelection(), ids);
    const QString expected = TotalText + QLatin1Char(' ') + QString::number(rawCardCount(ids));
    QCOMPARE(m_pPage->findChild<QLabel*>(QStringLiteral("labelTotalCount"))->text(), expected);
}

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
    for (int tab = 0; tab < 4; ++tab)
        QTest::newRow(qPrintable(QStringLiteral("tab %1").arg(tab))) << tab << (tab == 0 || tab == 3);
}

// Entering the page on tabs 1 and 2 leaves the category box blank.
void TestKVStatisticsView::openingComputesOnce()
{
    QFETCH(int, tab);
    QFETCH(bool, leftSideEnabled);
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
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);
    m_pPage->clear();
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(computed.count(), 0);
    showTab(2);
    QCOMPARE(computed.count(), 1);
}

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
    QTest::mouseClick(cake, Qt::LeftButton);
    QVERIFY(cake->isChecked());
    QCOMPARE(computed.count(), 1);
    QTest::mouseClick(bars, Qt::LeftButton);
    QVERIFY(!view->isCakeVisible());
    QVERIFY(bars->isChecked());
    QVERIFY(!cake->isChecked());
    QCOMPARE(computed.count(), 2);
}

void TestKVStatisticsView::outlookOfACategory_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<double>>("bars");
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

    tabs()->setCurrentIndex(3);
    m_pPage->initialize(position);
    QCOMPARE(categories()->count(), 3);
    QTEST(outlookBars(), "bars");
}

void TestKVStatisticsView::userWithoutCategories()
{
    QVERIFY(m_pData->database().execute(QStringLiteral("DELETE FROM KVCategory")));
    QSignalSpy computed(m_pPage, &KVStatisticsView::signalTabComputed);
    m_pPage->initialize(0);
    QCOMPARE(categories()->count(), 0);
    QCOMPARE(m_pPage->findChild<QLabel*>(QStringLiteral("labelTotalCount"))->text(), TotalText);
    QCOMPARE(computed.count(), 0);
}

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
            const int answers = 10 + (day * 7 + method * 5) % 25;
            for (int given = 0; given < answers && session.getCurrentFileCard(); ++given) {
                m_pClock->advanceSecs(9);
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
        methods->setCurrentIndex(LongTime);
        QTest::qWait(50);
        KVScreenshot::save(*m_pWindow, QStringLiteral("statistics-methods-%1-%2")
                                           .arg(QLatin1String(combo.second), mainStyle ? "styled" : "bare"));
        for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods()) {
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

    QVERIFY(m_pData->database().execute(QStringLiteral("DELETE FROM KVCategory")));
    showTab(0);
    m_pPage->initialize(0);
    shoot(QStringLiteral("without-categories"));
}

KV_TEST_MAIN(TestKVStatisticsView)
#include "tst_kvstatisticsview.moc"
