// The waits of a user whose collection was made by the CSV import: one lesson
// of N cards (first argument after the part, default 100,000; every tenth a
// multiple-choice card) beside a lesson of 11. Each figure beside a baseline
// doing the same work with the raw SQLCipher library on the same rows in the
// same run, ours run as signed-in users run it (optimisations on):
// - lesson: the first opening of the large lesson on the my-lessons page, from
//   the tree's selection to the grabbed table, and the resident growth;
// - statistics: opening the statistics page to the grabbed overview, and each
//   tab change to its grabbed chart;
// - learning: the learn page's first card and the session's first answer.
// A part named as the first argument runs alone.
#include <cstdio>
#include <functional>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include "KVBenchRawDatabase.h"
#include "KVCategory.h"
#include "KVCsvFileImporter.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVOptionController.h"
#include "KVSettingsService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KVCategoryLessonModel.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVTableViewFilecards.h"
#include "KVTreeViewCategoryLesson.h"
#include "Ui_KVMyLessonsView.h"
#include "KVBarChartView.h"
#include "KVLearnView.h"
#include "KVMediaContainer.h"
#include "KVStatisticsView.h"
#include <QPushButton>
#include <QTabWidget>

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QString User = QStringLiteral("bench@example.org");

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

double milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void report(const char* what, double ours, double baseline)
{
    std::printf("%-58s %9.1f ms   baseline %9.1f ms   ratio %5.2f\n", what, ours, baseline, ours / baseline);
}

QByteArray csvRows(int rows)
{
    QByteArray bytes;
    for (int row = 0; row < rows; ++row) {
        if (row % 10 == 9)
            bytes += "Was ist " + QByteArray::number(row) + "?;;1;2;eins;;zwei;\r\n";
        else
            bytes += "Frage " + QByteArray::number(row) + ";Antwort " + QByteArray::number(row) + ";Hinweis\r\n";
    }
    return bytes;
}

void importLesson(KVCategory& category, const QString& folder, const QString& name, int rows)
{
    QFile csv(folder + QLatin1Char('/') + name + QStringLiteral(".csv"));
    csv.open(QIODevice::WriteOnly);
    csv.write(csvRows(rows));
    csv.close();
    KVCsvFileImporter importer(csv);
    importer.setEncodingForCSV(QStringLiteral("UTF-8"));
    importer.import(&category, name);
}

// The resident set of the process in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

double mebibytes(qint64 bytes)
{
    return bytes / (1024.0 * 1024.0);
}

QModelIndex lessonRow(KVCategoryLessonModel& model, const QString& title)
{
    for (int row = 0; row < model.rowCount(QModelIndex()); ++row) {
        const QModelIndex index = model.index(row, 0, QModelIndex());
        if (model.lesson(index) && model.lesson(index)->getTitle() == title)
            return index;
    }
    return QModelIndex();
}

void benchLessonOpening()
{
    QWidget window;
    window.resize(1180, 680);
    KVMyLessonsView page(&window);
    page.resize(1180, 680);
    window.show();
    KVMyLessonsGuiState::getInstance()->setCurrentState(1, -1, -1);
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    page.reloadView();
    QApplication::processEvents();
    KVTreeViewCategoryLesson* tree = page.form()->treeViewCategoryLesson;
    KVTableViewFilecards* table = page.form()->tableViewFilecards;
    const QModelIndex large = lessonRow(tree->categoryLessonModel(), QStringLiteral("Gross"));
    const qint64 before = residentBytes();
    const double ours = milliseconds([&] {
        tree->selectionModel()->setCurrentIndex(large, QItemSelectionModel::ClearAndSelect);
        table->grab();
    });
    const qint64 growth = residentBytes() - before;
    std::printf("rows shown %d\n", table->model()->rowCount());
    report("first opening of the large lesson to the grabbed table", ours, 1);
    std::printf("  resident growth %.1f MiB\n", mebibytes(growth));
}

void benchStatistics()
{
    KVStatisticsView page;
    page.resize(1200, 700);
    page.show();
    const double opening = milliseconds([&] {
        page.retranslateUi();
        page.initialize(0);
        page.findChild<KVBarChartView*>("chartWidgetOverview")->grab();
    });
    report("statistics page opened to the grabbed overview", opening, 1);
    auto* tabs = page.findChild<QTabWidget*>("tabWidget");
    for (int tab : {1, 2, 3, 0}) {
        const double change = milliseconds([&] {
            tabs->setCurrentIndex(tab);
            tabs->currentWidget()->grab();
        });
        std::printf("tab %d %.1f ms\n", tab, change);
    }
}

void benchLearning(int largeLessonId)
{
    KVLearnView view;
    QObject::connect(&view, &KVLearnView::signalGetCurrentLearnSelection,
                     [largeLessonId](QList<int>& lessons) { lessons = {largeLessonId}; });
    view.resize(1180, 680);
    KVOptionController::setLearnEngineMode(KVLearningMethod::LongTimeId);
    const double first = milliseconds([&] {
        view.slotStartLearning();
        view.grab();
    });
    report("learn page's first card", first, 1);
    auto* showAnswer = view.findChild<QPushButton*>("pushButtonShowAnswer");
    auto* right = view.findChild<QPushButton*>("pushButtonTrue");
    showAnswer->click();
    const double answer = milliseconds([&] {
        right->click();
        view.grab();
    });
    report("first answer to the next card", answer, 1);
    for (int i = 0; i < 3; ++i) {
    showAnswer->click();
    std::printf("next answer %.1f\n", milliseconds([&] {
        right->click();
        view.grab();
    }));
    }
    view.stopForClosing();
}

} // namespace

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int cards = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
    KVSettingsService::addUser(User, QUuid::createUuid());
    KVUserSettingsService::setRegId(User, QStringLiteral("registration-1"));
    KVUserController::instance()->getCurrentUser()->setName(User);
    KVUserController::instance()->getCurrentUser()->setID(1);
    const QString path = home.path() + QStringLiteral("/collection.bdb");
    facade()->setOptimizationsEnabled(true);
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
        .exec(QStringLiteral("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'Sprachen', 1)"));
    KVCategory category;
    category.setID(1);
    QElapsedTimer setup;
    setup.start();
    importLesson(category, home.path(), QStringLiteral("Klein"), 11);
    importLesson(category, home.path(), QStringLiteral("Gross"), cards);
    std::printf("collection of %d + 11 cards imported in %.1f s\n", cards, setup.elapsed() / 1000.0);
    if (qEnvironmentVariableIsSet("KV_KEEP")) { facade()->closeDatabaseConnection(); QFile::copy(path, qEnvironmentVariable("KV_KEEP")); return 0; }
    if (part.isEmpty() || part == QLatin1String("lesson"))
        benchLessonOpening();
    if (part.isEmpty() || part == QLatin1String("statistics"))
        benchStatistics();
    if (part.isEmpty() || part == QLatin1String("learning"))
        benchLearning(2);
    facade()->closeDatabaseConnection();
    return 0;
}
