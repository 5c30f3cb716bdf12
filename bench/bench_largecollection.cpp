// The waits of a user whose collection was made by the CSV import: one lesson
// of N cards (first argument after the part, default 100,000; every tenth a
// multiple-choice card) beside a lesson of 11. Each figure beside a baseline
// doing the same work with the raw SQLCipher library on the same rows in the
// same run, ours run as signed-in users run it (optimisations on):
// - lesson: the first opening of the large lesson on the my-lessons page, from
//   the tree's selection to the grabbed table, beside the raw read of the same
//   rows into the same objects (the table's rows; the drawn rows' type and
//   texts), and the heap both grow by beside the rows' bytes; for reference
//   also beside the raw read of the whole cards;
// - statistics: opening the statistics page to the grabbed overview, and each
//   tab change to its grabbed chart, beside the program's statements run raw
//   and a plain chart grabbed;
// - learning: the learn page's first card and the session's first answer,
//   each beside the statements it ran replayed raw; and the sign-in's script
//   that adds the index of the session start's states, beside it raw.
// A part named as the first argument (lesson, statistics, learning) runs alone.
#include <cstdio>
#include <cstring>
#include <functional>

#include <malloc.h>
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>

#include "BDBSchema.h"
#include "KVBarChartView.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchTiming.h"
#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVCsvFileImporter.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLearnView.h"
#include "KVLesson.h"
#include "KVMultipleChoiceOption.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVRandomSource.h"
#include "KVSqlCipherDriver.h"
#include "KVSettingsService.h"
#include "KVStatisticsView.h"
#include "KVSystemInformation.h"
#include "KVTableViewFilecards.h"
#include "KVTableViewItem.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KVLearningMethod.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/dao-cards.h"
#include "texts/dao-lessons.h"
#include "texts/learning.h"

using namespace QtCharts;

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QString User = QStringLiteral("bench@example.org");

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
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

// The bytes the process's heap holds in use.
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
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

QString columnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The bytes of a row's values: eight an integer.
qint64 rowBytesOf(sqlite3_stmt* row)
{
    qint64 bytes = 0;
    for (int column = 0; column < sqlite3_column_count(row); ++column)
        bytes += sqlite3_column_type(row, column) == SQLITE_INTEGER ? 8 : sqlite3_column_bytes(row, column);
    return bytes;
}

// A learning-state row (box, learned time, method and active flag in columns
// 2 to 5) into its card's states, each learned-time text made local once.
std::function<void(sqlite3_stmt*)> learningStateRow(int cardColumn, int idColumn, QHash<QString, QDateTime>& localTimes,
                                                    QHash<int, QList<KVFilecardLearningMethod>>& states)
{
    return [=, &localTimes, &states](sqlite3_stmt* row) {
        const QString text = columnText(row, 3);
        if (!localTimes.contains(text))
            localTimes.insert(text, QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime());
        KVFilecardLearningMethod state(sqlite3_column_int(row, 2), localTimes.value(text),
                                       KVLearningMethod(sqlite3_column_int(row, 4)), sqlite3_column_int(row, 5) != 0);
        state.setID(sqlite3_column_int(row, idColumn));
        states[sqlite3_column_int(row, cardColumn)].append(state);
    };
}

// Runs a statement bound to one lesson, hands each row over and returns the rows' bytes.
qint64 lessonRows(sqlite3* connection, const char* sql, int lessonId, const std::function<void(sqlite3_stmt*)>& row)
{
    qint64 bytes = 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, lessonId);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        bytes += rowBytesOf(statement);
        row(statement);
    }
    sqlite3_finalize(statement);
    return bytes;
}

// The cards of the lesson with their options, learning states, statistics
// and user data read into the program's objects, a table item per card, and
// the user data rows a first load makes inserted (undone afterwards, outside
// the time).
struct RawRead
{
    double milliseconds = 0;
    qint64 heapGrowth = 0;
    qint64 rowBytes = 0;
};

// Times a read from its start, in a transaction that is rolled back after
// it, outside the time.
class TimedRawRead
{
public:
    explicit TimedRawRead(sqlite3* connection)
        : m_connection(connection)
        , m_heapBefore(heapBytes())
    {
        m_timer.start();
        sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    }

    RawRead finish(qint64 rowBytes)
    {
        RawRead read;
        read.milliseconds = m_timer.nsecsElapsed() / 1e6;
        read.heapGrowth = heapBytes() - m_heapBefore;
        read.rowBytes = rowBytes;
        sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
        return read;
    }

private:
    sqlite3* m_connection;
    const qint64 m_heapBefore;
    QElapsedTimer m_timer;
};

RawRead rawLessonRead(sqlite3* connection, int lessonId)
{
    TimedRawRead timed(connection);
    qint64 rowBytes = 0;
    QObject owner;
    QHash<int, KVFileCard*> cards;
    rowBytes += lessonRows(connection, "SELECT * FROM KVFileCard WHERE fk_lesson_filecard = ? AND deleted = 0 ORDER BY orderID, id",
               lessonId, [&](sqlite3_stmt* row) {
                   auto* card = new KVFileCard(&owner, KVFileCard::NoLearningState);
                   card->setID(sqlite3_column_int(row, 0));
                   card->setOrderId(sqlite3_column_int(row, 1));
                   card->setFilecardType(KVConnection::FilecardType(sqlite3_column_int(row, 2)));
                   card->setTitle(columnText(row, 3));
                   card->setQuestion(columnText(row, 4));
                   card->setAnswer(columnText(row, 5));
                   card->setCrib(columnText(row, 6));
                   card->setLessonForeignKey(sqlite3_column_int(row, 7));
                   card->setFilecardCloudID(sqlite3_column_int64(row, 12));
                   card->setUserCardID(columnText(row, 18));
                   cards.insert(card->getID(), card);
                   new KVTableViewItem(card, &owner);
               });
    rowBytes += lessonRows(connection, "SELECT o.file_id, o.checkbox, o.answer, o.explanation FROM KVFileCardMC o WHERE o.file_id IN "
               "(SELECT id FROM KVFileCard WHERE fk_lesson_filecard = ? AND deleted = 0) ORDER BY o.file_id, o.id",
               lessonId, [&](sqlite3_stmt* row) {
                   KVFileCard* card = cards.value(sqlite3_column_int(row, 0));
                   auto* option = new KVMultipleChoiceOption(card);
                   option->setTrue(sqlite3_column_int(row, 1) != 0);
                   option->setAnswer(columnText(row, 2));
                   option->setExplanation(columnText(row, 3));
                   card->addOption(option);
               });
    QHash<QString, QDateTime> localTimes;
    QHash<int, QList<KVFilecardLearningMethod>> states;
    rowBytes += lessonRows(connection, "SELECT m.fk_filecard, m.id, m.currentBox, m.lastLearned, m.fk_learning_method_id, m.active "
               "FROM KVFilecardLearningMethod m WHERE m.fk_filecard IN (SELECT id FROM KVFileCard WHERE "
               "fk_lesson_filecard = ? AND deleted = 0)",
               lessonId, learningStateRow(0, 1, localTimes, states));
    QHash<int, QList<KVFilecardStatistics>> statistics;
    rowBytes += lessonRows(connection, "SELECT s.fk_filecard, s.id, s.rightCount, s.wrongCount FROM KVFilecardStatistics s WHERE "
               "s.fk_filecard IN (SELECT id FROM KVFileCard WHERE fk_lesson_filecard = ? AND deleted = 0)",
               lessonId, [&](sqlite3_stmt* row) {
                   KVFilecardStatistics record(sqlite3_column_int(row, 2), sqlite3_column_int(row, 3), QDateTime());
                   record.setID(sqlite3_column_int(row, 1));
                   statistics[sqlite3_column_int(row, 0)].append(record);
               });
    QHash<int, bool> favourites;
    rowBytes += lessonRows(connection, "SELECT u.fk_filecard, u.favourite FROM KVFilecardUserdata u WHERE u.fk_filecard IN "
               "(SELECT id FROM KVFileCard WHERE fk_lesson_filecard = ? AND deleted = 0)",
               lessonId, [&](sqlite3_stmt* row) { favourites.insert(sqlite3_column_int(row, 0), sqlite3_column_int(row, 1)); });
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(connection, "INSERT INTO KVFilecardUserdata (cloudID, object_changed_timestamp, deleted, changed, "
                       "favourite, fk_filecard) VALUES (0, 0, 0, 0, 0, ?)", -1, &insert, nullptr);
    for (KVFileCard* card : cards) {
        card->setLearningMethod(states.value(card->getID()));
        card->setStatistics(statistics.value(card->getID()));
        KVFilecardUserdata userdata;
        userdata.setFavourite(favourites.value(card->getID()));
        card->setFilecardUserdata(userdata);
        if (favourites.contains(card->getID()))
            continue;
        sqlite3_bind_int(insert, 1, card->getID());
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return timed.finish(rowBytes);
}

QString sys(qint64 id)
{
    return KVLanguageText::sys(id);
}

// The same work as ours: the program's statements for the table's rows
// (order ids and types, the user data made and read, the
// learning states), a card without sides and a table item per row, and the
// type and plain texts of the rows a first screen draws.
RawRead rawLessonRowsRead(sqlite3* connection, int lessonId, int drawnRows)
{
    const QString cardIds = sys(KVTextId::SqlCardIdsOfLesson);
    TimedRawRead timed(connection);
    qint64 rowBytes = 0;
    QObject owner;
    QList<KVFileCard*> cards;
    QHash<int, KVFileCard*> byId;
    lessonRows(connection, sys(KVTextId::SqlAddMissingUserdataOfLesson).toUtf8().constData(), lessonId,
               [](sqlite3_stmt*) {});
    rowBytes += lessonRows(connection, sys(KVTextId::SqlSelectCardRowsOfLesson).toUtf8().constData(), lessonId,
                                [&](sqlite3_stmt* row) {
                                    auto* card = new KVFileCard(&owner, KVFileCard::NoLearningState);
                                    card->setSidesLoaded(false);
                                    card->setID(sqlite3_column_int(row, 0));
                                    card->setOrderId(sqlite3_column_int(row, 1));
                                    card->setFilecardType(KVConnection::FilecardType(sqlite3_column_int(row, 2)));
                                    card->setLessonForeignKey(lessonId);
                                    cards.append(card);
                                    byId.insert(card->getID(), card);
                                    new KVTableViewItem(card, &owner);
                                });
    rowBytes += lessonRows(connection, sys(KVTextId::SqlSelectUserdataOfCards).arg(cardIds).toUtf8().constData(),
                                lessonId, [&](sqlite3_stmt* row) {
                                    KVFilecardUserdata userdata;
                                    userdata.setID(sqlite3_column_int(row, 0));
                                    userdata.setCloudID(sqlite3_column_int64(row, 1));
                                    userdata.setFavourite(sqlite3_column_int(row, 5) != 0);
                                    byId.value(sqlite3_column_int(row, 6))->setFilecardUserdata(userdata);
                                });
    QHash<QString, QDateTime> localTimes;
    QHash<int, QList<KVFilecardLearningMethod>> states;
    rowBytes += lessonRows(connection, sys(KVTextId::SqlSelectLearningStatesOfCards).arg(cardIds).toUtf8().constData(),
                                lessonId, learningStateRow(1, 0, localTimes, states));
    for (KVFileCard* card : qAsConst(cards))
        card->setLearningMethod(states.value(card->getID()));
    sqlite3_stmt* details = nullptr;
    sqlite3_prepare_v2(connection, sys(KVTextId::SqlSelectRowDetailsOfCards).arg(QStringLiteral("?")).toUtf8().constData(),
                       -1, &details, nullptr);
    for (int drawn = 0; drawn < drawnRows && drawn < cards.size(); ++drawn) {
        KVFileCard* card = cards.at(drawn);
        sqlite3_bind_int(details, 1, card->getID());
        if (sqlite3_step(details) == SQLITE_ROW)
            card->setRowDetails(KVConnection::FilecardType(sqlite3_column_int(details, 1)), columnText(details, 2),
                                columnText(details, 3));
        sqlite3_reset(details);
    }
    sqlite3_finalize(details);
    return timed.finish(rowBytes);
}

void benchLessonOpening(sqlite3* raw)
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
    const int largeId = tree->categoryLessonModel().lesson(large)->getID();
    const RawRead fullRead = rawLessonRead(raw, largeId);
    const int drawnRows = table->height() / table->verticalHeader()->defaultSectionSize() + 1;
    const RawRead baseline = rawLessonRowsRead(raw, largeId, drawnRows);
    const qint64 heapBefore = heapBytes();
    const double ours = kvBenchMilliseconds([&] {
        tree->selectionModel()->setCurrentIndex(large, QItemSelectionModel::ClearAndSelect);
        table->grab();
    });
    const qint64 heapGrowth = heapBytes() - heapBefore;
    report("first opening of the large lesson to the grabbed table", ours, baseline.milliseconds);
    std::printf("  %d rows shown; heap growth ours %.1f MiB, baseline %.1f MiB, rows' own bytes %.1f MiB "
                "(ours %.2f times them)\n",
                table->model()->rowCount(), mebibytes(heapGrowth), mebibytes(baseline.heapGrowth),
                mebibytes(baseline.rowBytes), double(heapGrowth) / baseline.rowBytes);
    std::printf("  beside the raw read of the whole cards: %.1f ms (ours %.2f times it), heap growth %.1f MiB, "
                "their bytes %.1f MiB\n",
                fullRead.milliseconds, ours / fullRead.milliseconds, mebibytes(fullRead.heapGrowth),
                mebibytes(fullRead.rowBytes));
}

// One of the program's statements, its arguments put in, run with integer
// bindings; every value of every row is read.
void rawStatement(sqlite3* connection, const QString& sql, const QList<qint64>& bindings)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &statement, nullptr);
    for (int index = 0; index < bindings.size(); ++index)
        sqlite3_bind_int64(statement, index + 1, bindings.at(index));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            sqlite3_column_value(statement, column);
    }
    sqlite3_finalize(statement);
}

// The category load of each tab: its lessons and the card counts of all lessons.
void rawCategoryLoad(sqlite3* connection)
{
    rawStatement(connection, sys(KVTextId::SqlLessonCardCounts), {});
    rawStatement(connection, sys(KVTextId::SqlLessonsOfCategory).arg(QStringLiteral("KVLesson")), {1});
}

void grabPlainBars(QChartView& view, int bars)
{
    auto* series = new QBarSeries();
    auto* set = new QBarSet(QString());
    for (int bar = 0; bar < bars; ++bar)
        set->append(bar + 1);
    series->append(set);
    auto* chart = new QChart();
    chart->addSeries(series);
    chart->createDefaultAxes();
    QChart* previous = view.chart();
    view.setChart(chart);
    delete previous;
    view.grab();
}

// Each tab's statements, as the program runs them for the category row, and
// a plain chart of as many bars grabbed.
void rawTab(sqlite3* connection, int tab, QChartView& view)
{
    const QString lessons = QStringLiteral("1, 2");
    const qint64 yearAgo = QDateTime::currentDateTimeUtc().addYears(-1).toMSecsSinceEpoch();
    rawCategoryLoad(connection);
    switch (tab) {
    case 0:
        rawStatement(connection, sys(KVTextId::SqlCountCardsInBoxes).arg(lessons), {0});
        rawStatement(connection, sys(KVTextId::SqlCountCardsNeverSeen).arg(lessons).replace(QStringLiteral("julianday(?)"),
                                                                                       QStringLiteral("julianday('1970-01-01T00:00:00')")),
                     {0});
        grabPlainBars(view, 7);
        break;
    case 1:
        rawStatement(connection, sys(KVTextId::SqlBoxCount).arg(QString(), QString()), {0});
        rawStatement(connection, sys(KVTextId::SqlFactorOfSuccess).arg(QStringLiteral("KVLearningHistory")), {0, 0, 0});
        rawStatement(connection, sys(KVTextId::SqlRightWrongPerDayOfMethod)
                                     .arg(QStringLiteral("KVLearningHistory"), sys(KVTextId::SqlMethodCondition).arg(0)),
                     {yearAgo});
        grabPlainBars(view, 14);
        break;
    case 2:
        rawStatement(connection, sys(KVTextId::SqlLearnDurationPerDay).arg(QStringLiteral("KVLearningHistory")), {yearAgo});
        grabPlainBars(view, 7);
        break;
    default:
        rawStatement(connection, sys(KVTextId::SqlCardsDueOfLessons)
                                     .arg(QStringLiteral("KVFilecardLearningMethod"), QStringLiteral("KVFileCard"),
                                          QLatin1Char('(') + lessons + QLatin1Char(')')),
                     {1});
        grabPlainBars(view, 7);
        break;
    }
}

void benchStatistics(sqlite3* raw)
{
    KVStatisticsView page;
    page.resize(1200, 700);
    page.show();
    QChartView plain;
    plain.resize(900, 500);
    plain.show();
    const double opening = kvBenchMilliseconds([&] {
        page.retranslateUi();
        page.initialize(0);
        page.findChild<KVBarChartView*>("chartWidgetOverview")->grab();
    });
    report("statistics page opened to the grabbed overview", opening, kvBenchMilliseconds([&] { rawTab(raw, 0, plain); }));
    auto* tabs = page.findChild<QTabWidget*>("tabWidget");
    const char* names[] = {"tab change to the overview", "tab change to success", "tab change to effort",
                           "tab change to the outlook"};
    for (int tab : {1, 2, 3, 0}) {
        const double change = kvBenchMilliseconds([&] {
            tabs->setCurrentIndex(tab);
            tabs->currentWidget()->grab();
        });
        report(names[tab], change, kvBenchMilliseconds([&] { rawTab(raw, tab, plain); }));
    }
}

// Every statement the facade's connection starts while work runs, with its
// values in place, and how many of them count the cards per box.
struct KVRecordedStatements
{
    QVector<QByteArray> texts;
    int boxCounts = 0;
};

int recordStatement(unsigned, void* recorded, void* statement, void*)
{
    auto* statements = static_cast<KVRecordedStatements*>(recorded);
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    statements->texts.append(expanded);
    if (std::strstr(expanded, "count(currentBox)") != nullptr)
        ++statements->boxCounts;
    sqlite3_free(expanded);
    return 0;
}

double recordedRun(const std::function<void()>& work, KVRecordedStatements& statements)
{
    sqlite3* connection
        = qobject_cast<KVSqlCipherDriver*>(QSqlDatabase::database(facade()->connectionName()).driver())->connection();
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, recordStatement, &statements);
    const double milliseconds = kvBenchMilliseconds(work);
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    return milliseconds;
}

// The same statements on the raw connection: each prepared once, stepped to
// its end, every value of every row read in its stored type (texts decoded,
// as the program's driver decodes them; summed, so that no read is left out).
double replayed(sqlite3* connection, const QVector<QByteArray>& statements)
{
    qint64 bytes = 0;
    return kvBenchMilliseconds([&] {
        for (const QByteArray& text : statements) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(connection, text.constData(), text.size(), &statement, nullptr);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
                        bytes += sqlite3_column_int64(statement, column) & 1;
                    else
                        bytes += columnText(statement, column).size();
                }
            }
            sqlite3_finalize(statement);
        }
    });
}

// The script that adds the index of the session start's states (the last
// one), run as the sign-in runs it on a database one version behind, beside
// its statements raw.
void benchStateIndexScript(sqlite3* raw)
{
    const int latest = int(KVSystemInformation::instance()->getDatabaseUserVersion());
    const QByteArray drop = "DROP INDEX KVFilecardLearningMethod_method_card_state";
    QSqlQuery(QSqlDatabase::database(facade()->connectionName())).exec(QString::fromLatin1(drop));
    QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
        .exec(QStringLiteral("PRAGMA user_version = %1").arg(latest - 1));
    const double ours = kvBenchMilliseconds([] { facade()->updateDatabase(); });
    QStringList statements = BDBSchema(facade()->connectionName()).loadSqlStatementsForVersion(latest);
    statements.prepend(QStringLiteral("BEGIN"));
    statements << QStringLiteral("COMMIT") << QStringLiteral("PRAGMA user_version = %1").arg(latest);
    sqlite3_exec(raw, drop.constData(), nullptr, nullptr, nullptr);
    const double baseline = kvBenchMilliseconds([&] {
        for (const QString& statement : statements)
            sqlite3_exec(raw, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
    });
    report("sign-in's script of the session start's index", ours, baseline);
}

// The first card and the first answer, each beside the statements it ran,
// replayed raw once both are taken (the replay's writes would make the
// session's counts stale).
void benchLearning(sqlite3* raw, int largeLessonId)
{
    KVLearnView view;
    QObject::connect(&view, &KVLearnView::signalGetCurrentLearnSelection,
                     [largeLessonId](QList<int>& lessons) { lessons = {largeLessonId}; });
    view.resize(1180, 680);
    KVOptionController::setLearnEngineMode(KVLearningMethod::LongTimeId);
    // Every run draws the same cards.
    KVRandomSource::fixSeed(1);
    KVRecordedStatements start;
    const double first = recordedRun(
        [&] {
            view.slotStartLearning();
            view.grab();
        },
        start);
    auto* showAnswer = view.findChild<QPushButton*>("pushButtonShowAnswer");
    auto* right = view.findChild<QPushButton*>("pushButtonTrue");
    showAnswer->click();
    KVRecordedStatements answer;
    const double answered = recordedRun(
        [&] {
            right->click();
            view.grab();
        },
        answer);
    view.stopForClosing();
    report("learn page's first card", first, replayed(raw, start.texts));
    report("first answer to the next card", answered, replayed(raw, answer.texts));
    std::printf("statements: session start %d (%d box counts), first answer %d (%d box counts)\n",
                int(start.texts.size()), start.boxCounts, int(answer.texts.size()), answer.boxCounts);
    benchStateIndexScript(raw);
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
    sqlite3* raw = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(raw);
    if (part.isEmpty() || part == QLatin1String("lesson"))
        benchLessonOpening(raw);
    if (part.isEmpty() || part == QLatin1String("statistics"))
        benchStatistics(raw);
    if (part.isEmpty() || part == QLatin1String("learning"))
        benchLearning(raw, 2);
    sqlite3_close(raw);
    facade()->closeDatabaseConnection();
    return 0;
}
