// The main window on a 100,000-card database with five news items, each
// figure beside its baseline in the same run: construction and show() to the
// first paint of the home page, beside a bare QMainWindow with a five-page
// QStackedWidget plus the due counts done raw through the SQLCipher C
// API; and a home-page entry, beside the raw due counts plus seven
// plain widget rows, also right after a change of the data, which makes the
// page count again; a statistics-page entry beside a home-page entry (with a
// small card count on the command line: the small account); and leaving the learn page for the my-lessons page
// through the tool bar after eight answers, with the 100,000-card lesson in
// the learn selection and on the my-lessons page, beside the same page change with a lesson of ten
// cards. Medians of several runs.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <sqlcipher/sqlite3.h>

#include "KVBenchCollection.h"
#include "KVBenchPaintWatcher.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchRawStatistics.h"
#include "KVBenchTiming.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVLearnView.h"
#include "KVMainToolBar.h"
#include "KVMediaContainer.h"
#include "KVMainView.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVNewHomeview.h"
#include "KVNews.h"
#include "KVOptionController.h"
#include "KVRestfulCommunicationService.h"
#include "KVSettingsService.h"
#include "KVStackedWidget.h"
#include "KVSystemInformation.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMainView.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QString UserName = QStringLiteral("bench@example.org");
const int Runs = 7;
const int Entries = 9;
const int Leaves = 5;
const int Answers = 8;
const int HomePage = 0;
const int StatisticsPage = 3;
const int LargeLesson = 1;
const int SmallLesson = 2;
const int SmallLessonCards = 10;

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// Long-time learning states learned over the last 60 days in boxes 1 to 6:
// the large lesson's cards, then the small lesson's, in one category of the
// user, with the learn selection of the long-time method.
void fillCards(int cards)
{
    KVBenchCollection::execute("INSERT INTO KVCategory (id, title, fk_user, deleted) VALUES (1, 'K', 1, 0)");
    KVBenchCollection::execute("INSERT INTO KVLesson (id, orderID, title, fk_category, fk_parent_lesson, deleted) "
                               "VALUES (1, 1, 'L', 1, 0, 0), (2, 2, 'S', 1, 0, 0)");
    KVBenchCollection::execute(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO KVFileCard (id, orderID, cardType, title, question, answer, crib, fk_lesson_filecard, "
                    "deleted, changed, object_changed_timestamp) SELECT i, i, 0, 't', 'q', 'a', '', "
                    "CASE WHEN i <= %2 THEN 1 ELSE 2 END, 0, 0, 1 FROM n")
                .arg(cards + SmallLessonCards)
                .arg(cards));
    KVBenchCollection::execute("INSERT INTO KVLearnSelection (id, fk_learning_method, fk_category, deleted) "
                               "VALUES (1, 1, 1, 0)");
    KVBenchCollection::execute("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, fk_learning_method_id, "
            "active, deleted, changed, object_changed_timestamp) SELECT id, 1 + id % 6, "
            "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || (id % 60) || ' days'), 1, 1, 0, 0, 1 FROM KVFileCard");
    // An answer counts on this computer's row: without one it is refused.
    KVBenchCollection::execute(QString("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, hardwareID, "
                                       "deleted, changed, object_changed_timestamp) SELECT id, 0, 0, '%1', 0, 0, 1 FROM "
                                       "KVFileCard")
                                   .arg(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString()));
}

void storeNews()
{
    QList<KVNews> news;
    for (int i = 1; i <= 5; ++i) {
        KVNews item;
        item.setNewsTitle(QStringLiteral("Neuigkeit %1").arg(i));
        item.setNewsBody(QStringLiteral("<p>Neue Lektionen sind da: Vokabeln, Grammatik und vieles mehr für alle, "
                                        "die heute weiterlernen wollen. Teil %1.</p>")
                             .arg(i));
        item.setCloudID(i);
        item.setCreationDate(QDateTime::currentDateTimeUtc());
        item.setLanguageShort(QStringLiteral("DE"));
        news.append(item);
    }
    facade()->updateAllNewsItems(news);
}

// The home page's due counts done raw as the program does them.
int rawDueCount(sqlite3* connection)
{
    return KVBenchRawStatistics::homeviewDue(connection).size();
}

double median(const std::function<double()>& run, int runs)
{
    QVector<double> times;
    for (int i = 0; i < runs; ++i)
        times.append(run());
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void report(const char* what, double ours, double baseline)
{
    std::printf("%-44s %9.1f ms   baseline %9.1f ms   ratio %6.2f\n", what, ours, baseline, ours / baseline);
}

double firstPaint()
{
    return kvBenchMilliseconds([] {
        KVMainView window;
        KVBenchPaintWatcher watcher;
        window.form()->homeView->installEventFilter(&watcher);
        window.show();
        watcher.waitForPaint();
    });
}

double bareFirstPaint(sqlite3* raw)
{
    return kvBenchMilliseconds([raw] {
        QMainWindow window;
        auto* pages = new QStackedWidget();
        for (int page = 0; page < 5; ++page)
            pages->addWidget(new QWidget());
        window.setCentralWidget(pages);
        window.resize(1119, 800);
        KVBenchPaintWatcher watcher;
        pages->widget(0)->installEventFilter(&watcher);
        rawDueCount(raw);
        window.show();
        watcher.waitForPaint();
    });
}

double homeEntry(KVMainView& window)
{
    return kvBenchMilliseconds([&window] {
        window.slotHomeView();
        window.form()->homeView->grab();
    });
}

// Another page first, so that each entry changes the page.
double pageEntry(KVMainView& window, int page)
{
    KVMainToolBar* toolBar = window.toolBar();
    QAction* away = page == HomePage ? toolBar->m_pStatisticsAction : toolBar->m_pHomeAction;
    QAction* entry = page == HomePage ? toolBar->m_pHomeAction : toolBar->m_pStatisticsAction;
    away->trigger();
    QApplication::processEvents();
    return kvBenchMilliseconds([&window, entry] {
        entry->trigger();
        QApplication::processEvents();
        window.form()->stackedWidget->currentWidget()->grab();
    });
}

double bareHomeEntry(sqlite3* raw, QWidget& container)
{
    return kvBenchMilliseconds([raw, &container] {
        rawDueCount(raw);
        qDeleteAll(container.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        for (int day = 0; day < 7; ++day)
            container.layout()->addWidget(new QWidget());
        container.grab();
    });
}

// One lesson in the learn selection and first in the my-lessons page's tree,
// which shows it.
void selectLesson(KVMainView& window, int lessonId)
{
    KVBenchCollection::execute("DELETE FROM KVLearnSelection_Lesson");
    KVBenchCollection::execute(QString("INSERT INTO KVLearnSelection_Lesson (fk_learn_selection, fk_lesson) "
                                       "VALUES (1, %1)").arg(lessonId));
    KVBenchCollection::execute(QString("UPDATE KVLesson SET orderID = CASE WHEN id = %1 THEN 1 ELSE 2 END").arg(lessonId));
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    window.toolBar()->m_pEditAction->trigger();
}

// From the learn page, after a session of some answers, to the my-lessons
// page drawn, through the tool bar as the user goes; the events the change
// leaves run in the figure.
double leaveLearnPage(KVMainView& window)
{
    window.toolBar()->m_pLearnAction->trigger();
    QApplication::processEvents();
    KVLearnView* learnView = window.form()->learnView;
    if (!learnView->learnController())
        std::fprintf(stderr, "the learn page started no session\n");
    auto* showAnswer = learnView->findChild<QPushButton*>(QStringLiteral("pushButtonShowAnswer"));
    auto* right = learnView->findChild<QPushButton*>(QStringLiteral("pushButtonTrue"));
    for (int answer = 0; answer < Answers && learnView->mediaContainer()->getCurrentFileCard(); ++answer) {
        showAnswer->click();
        right->click();
    }
    return kvBenchMilliseconds([&window] {
        window.toolBar()->m_pEditAction->trigger();
        QApplication::processEvents();
        window.form()->myLessonsMainView->grab();
    });
}

double leaveLearnPageWith(KVMainView& window, int lessonId)
{
    selectLesson(window, lessonId);
    return median([&window] { return leaveLearnPage(window); }, Leaves);
}

// The user database of the signed-in user: the cards, their long-time
// intervals and the stored news.
void createDatabase(const QString& path, int cards)
{
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVOptionController::setDay(1, 3, 7, 14, 30, 60);
    KVOptionController::setLearnEngineMode(1);
    fillCards(cards);
    storeNews();
}

}

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The learn page in the window holds web views.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    const QString path = home.path() + QStringLiteral("/bench.bdb");
    // A card count on the command line replaces the 100,000 (a short run).
    createDatabase(path, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000);
    KVSettingsService::addUser(UserName, QUuid::createUuid());
    KVUserController::instance()->getCurrentUser()->setName(UserName);
    KVUserController::instance()->getCurrentUser()->setID(1);
    // The news check goes to a closed port: it fails at once and is no part of the figures.
    KVRestfulCommunicationService::instance()->setBaseUrl(QStringLiteral("http://127.0.0.1:9/"));
    sqlite3* raw = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(raw);

    report("construction and show() to first paint", median(firstPaint, Runs),
           median([raw] { return bareFirstPaint(raw); }, Runs));

    KVMainView window;
    window.show();
    QWidget container;
    container.setLayout(new QVBoxLayout());
    container.resize(340, 500);
    const double entry = median([&window] { return homeEntry(window); }, Entries);
    const double bareEntry = median([raw, &container] { return bareHomeEntry(raw, container); }, Entries);
    report("home-page entry (slotHomeView)", entry, bareEntry);
    const double changedEntry = median([&window] {
        KVBenchCollection::execute("UPDATE KVFilecardLearningMethod SET changed = 0 WHERE id = 1");
        return homeEntry(window);
    }, Entries);
    report("home-page entry after a change of the data", changedEntry, bareEntry);
    std::printf("%-44s %9.1f ms   (goal under 30 ms)\n", "home-page entry", entry);
    const double statisticsEntry = median([&window] { return pageEntry(window, StatisticsPage); }, Entries);
    report("statistics-page entry beside the home page's", statisticsEntry,
           median([&window] { return pageEntry(window, HomePage); }, Entries));
    const double smallLeave = leaveLearnPageWith(window, SmallLesson);
    const double largeLeave = leaveLearnPageWith(window, LargeLesson);
    report("leaving the learn page, 100,000-card lesson", largeLeave, smallLeave);
    std::printf("%-44s %9.1f ms   (goal under 300 ms)\n", "leaving the learn page", largeLeave);
    sqlite3_close(raw);
    facade()->closeDatabaseConnection();
    return 0;
}
