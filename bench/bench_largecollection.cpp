// The waits of a user whose collection was made by the CSV import: one lesson
// of N cards (first argument after the part, default 100,000; every tenth a
// multiple-choice card) beside a lesson of 11. Each figure beside a baseline
// doing the same work with the raw SQLCipher library on the same rows in the
// same run, ours run as signed-in users run it (optimisations on):
// - lesson: the first opening of the large lesson on the my-lessons page, from
//   the click on its row in the tree to the grabbed table, beside the raw read
//   of the same rows into the same objects (the table's rows; the drawn rows'
//   type and texts), and the heap both grow by beside the rows' bytes; for
//   reference also beside the raw read of the whole cards;
// - statistics: opening the statistics page to the grabbed overview, and each
//   tab change to its grabbed chart, beside the program's statements run raw
//   (the counts it keeps while nothing changed kept alike) and a plain chart
//   grabbed;
// - learning: the learn page's first card and the session's first answer
//   (given 3 s after the answer shows, as the learning time ticks), each
//   beside the statements it ran replayed raw (the states the start's load
//   read also counted per box and day, as the start counts them); and the
//   sign-in's script
//   that adds the index of the session start's states, beside it raw;
// - leave: leaving the learn page after a session of 20 cards with the large
//   lesson open on the my-lessons page, to the grabbed table, beside the
//   statements it ran replayed raw and the table grabbed;
// - search: "Frage 9998" and Return in the window's search field on the
//   my-lessons page with the large lesson open, to the grabbed table of the
//   cards found, beside the search's statements run raw; and the sign-in's
//   upgrade script that adds the search's indexes, beside its statements raw;
// - sort: clicks on the question header of the opened large lesson, from the
//   click to the grabbed table, the first sort and the later ones, each beside
//   the raw read of the same plain questions, the same lower-cased keys sorted
//   with std::sort and the same table grabbed;
// - delete: deleting the large lesson on the my-lessons page, from the
//   confirming click to the grabbed tree, beside the same statements run raw
//   on a copy of the file, their commit followed by the checkpoint the
//   program's connection takes after it, with the growth of the peak resident
//   memory and the write-ahead log each side leaves; and the file's size
//   before, after and once the freed pages went back at idle, with the time
//   that took and the window's longest wait meanwhile, beside the same steps
//   run raw on the copy; for reference also the same raw on a copy whose
//   cards keep their sides in a table of their own.
// - home: the sign-in's arrival on the home page, the main window built and
//   shown to its grabbed home page with the week's due counts counted afresh,
//   beside a bare five-page window shown after the same counts done raw; for
//   reference the learn page the window builds once the home page has painted,
//   outside that wait; and later entries of the home page after a change of
//   the data (median), beside the raw counts and seven plain rows grabbed.
// - bytes: the database file's size after the import divided by its cards,
//   where its pages go (each table and index, free pages, the cipher's bytes
//   of every page) and the card table's bytes by column; then the same import
//   into a new file with the peak its journal and the whole file reach on the
//   disk, beside the same rows written raw into the same schema of a new file
//   in one transaction, with its peaks and where its pages go; for reference
//   also the same rows exported into new files of 1 and 4 KiB pages, as they
//   are and with the sides' HTML frame left out.
// - memory: the process's resident memory (VmRSS) before the large lesson
//   opens on the my-lessons page, with it open, and after it was deleted
//   there (a part of its own only, as it deletes the lesson).
// A part named as the first argument (home, lesson, statistics, learning, leave,
// search, sort, delete, bytes, memory) runs alone; delete runs last, as it takes the
// large lesson away.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>

#include "BDBSchema.h"
#include "KVBarChartView.h"
#include "KVBenchPageCensus.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchRawSearch.h"
#include "KVBenchRawStatistics.h"
#include "KVBenchSetUp.h"
#include "KVBenchTiming.h"
#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVCsvFileImporter.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVDatabasePageSize.h"
#include "KVDialogPresenter.h"
#include "KVFileCard.h"
#include "KVFileCardsTableModel.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFreePageReturn.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLearningStateValues.h"
#include "KVLearnView.h"
#include "KVLesson.h"
#include "KVLessonDeletion.h"
#include "KVMainToolBar.h"
#include "KVMainView.h"
#include "KVMultipleChoiceOption.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVNewHomeview.h"
#include "KVOptionController.h"
#include "KVPeakMemory.h"
#include "KVRandomSource.h"
#include "KVRowState.h"
#include "KVRestfulCommunicationService.h"
#include "KVSearchBox.h"
#include "KVSettingsService.h"
#include "KVSqlCipherDriver.h"
#include "KVStatisticsView.h"
#include "KVSystemInformation.h"
#include "KVTableViewFilecards.h"
#include "KVTableViewItem.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/dao-cards.h"
#include "texts/dao-lessons.h"
#include "texts/database.h"
#include "texts/learning-lessons.h"
#include "texts/learning.h"
#include "Ui_KVMainView.h"
#include "Ui_KVMyLessonsView.h"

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

// The process's resident bytes, after the heap gave back what it holds free.
qint64 residentBytes()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() > 1 ? pages.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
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

// A whole learning-state row into its card's states, each learned-time text
// made local once.
std::function<void(sqlite3_stmt*)> learningStateRow(QHash<QString, QDateTime>& localTimes,
                                                    QHash<int, QVector<KVLearningStateValues>>& states)
{
    return [&localTimes, &states](sqlite3_stmt* row) {
        const QString text = columnText(row, 3);
        if (!localTimes.contains(text))
            localTimes.insert(text, QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime());
        KVLearningStateValues state;
        state.id = sqlite3_column_int(row, 0);
        state.box = sqlite3_column_int(row, 2);
        state.lastLearned = localTimes.value(text);
        state.methodId = qint8(KVLearningMethod(sqlite3_column_int(row, 4)).getID());
        state.active = sqlite3_column_int(row, 5) != 0;
        state.cloudId = sqlite3_column_int64(row, 6);
        state.lastModified = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(row, 7), Qt::UTC);
        state.status = qint8(sqlite3_column_int(row, 8) == 1 ? KVConnection::KVObjectStatusRemoved
                                                              : KVConnection::KVObjectStatusActive);
        state.modified = sqlite3_column_int(row, 9) == 1;
        QVector<KVLearningStateValues>& ofCard = states[sqlite3_column_int(row, 1)];
        if (ofCard.isEmpty())
            ofCard.reserve(KVLearningMethod::SequenceId + 1);
        ofCard.append(state);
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
// the user data rows a first load makes inserted and committed, as the
// program's are (deleted afterwards, outside the time).
struct RawRead
{
    double milliseconds = 0;
    qint64 heapGrowth = 0;
    qint64 rowBytes = 0;
};

qint64 lastUserdataId(sqlite3* connection)
{
    return KVBenchRawDatabase::integerOf(connection, "SELECT coalesce(max(id), 0) FROM KVFilecardUserdata");
}

// Times a read from its start, on a heap that gave back what it held free,
// as ours starts; the user data it made are deleted after it, outside the time.
class TimedRawRead
{
public:
    explicit TimedRawRead(sqlite3* connection)
        : m_connection(connection)
        , m_lastUserdataBefore(lastUserdataId(connection))
        , m_heapBefore((malloc_trim(0), heapBytes()))
    {
        m_timer.start();
    }

    RawRead finish(qint64 rowBytes)
    {
        RawRead read;
        read.milliseconds = m_timer.nsecsElapsed() / 1e6;
        read.heapGrowth = heapBytes() - m_heapBefore;
        read.rowBytes = rowBytes;
        const QByteArray undo = "DELETE FROM KVFilecardUserdata WHERE id > " + QByteArray::number(m_lastUserdataBefore);
        sqlite3_exec(m_connection, undo.constData(), nullptr, nullptr, nullptr);
        return read;
    }

private:
    sqlite3* m_connection;
    const qint64 m_lastUserdataBefore;
    const qint64 m_heapBefore;
    QElapsedTimer m_timer;
};

RawRead rawLessonRead(sqlite3* connection, int lessonId)
{
    TimedRawRead timed(connection);
    qint64 rowBytes = 0;
    QObject owner;
    std::vector<std::unique_ptr<KVTableViewItem>> items;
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
                   items.emplace_back(new KVTableViewItem(card));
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
    QHash<int, QVector<KVLearningStateValues>> states;
    rowBytes += lessonRows(connection, "SELECT m.* FROM KVFilecardLearningMethod m WHERE m.fk_filecard IN "
               "(SELECT id FROM KVFileCard WHERE fk_lesson_filecard = ? AND deleted = 0)",
               lessonId, learningStateRow(localTimes, states));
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
    sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    for (KVFileCard* card : cards) {
        card->setLearningStateValues(states.value(card->getID()));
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
    sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    return timed.finish(rowBytes);
}

QString sys(qint64 id)
{
    return KVLanguageText::sys(id);
}

// A state row's columns from idColumn on (id, box, last learned time, active
// flag), each learned-time text made local once.
KVLearningStateValues listedState(sqlite3_stmt* row, int idColumn, int methodId, QHash<QString, QDateTime>& localTimes)
{
    const QString text = columnText(row, idColumn + 2);
    if (!localTimes.contains(text))
        localTimes.insert(text, QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime());
    KVLearningStateValues state;
    state.id = sqlite3_column_int(row, idColumn);
    state.box = sqlite3_column_int(row, idColumn + 1);
    state.lastLearned = localTimes.value(text);
    state.methodId = qint8(methodId);
    state.active = sqlite3_column_int(row, idColumn + 3) != 0;
    return state;
}

// The same work as ours: the program's one statement for the table's rows
// (order ids, favourite flags, the learning state under the shown method,
// each the lowest id of several), a card without sides and a table item per
// row, and the type and plain texts of the rows a first screen draws.
RawRead rawLessonRowsRead(sqlite3* connection, int lessonId, int drawnRows)
{
    TimedRawRead timed(connection);
    const int methodId = KVOptionController::getLearningMethod().getID();
    qint64 rowBytes = 0;
    QObject owner;
    std::vector<std::unique_ptr<KVTableViewItem>> items;
    QList<KVFileCard*> cards;
    QHash<QString, QDateTime> localTimes;
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(connection, sys(KVTextId::SqlSelectListedRowsOfLesson).toUtf8().constData(), -1, &rows, nullptr);
    sqlite3_bind_int(rows, 1, methodId);
    sqlite3_bind_int(rows, 2, lessonId);
    KVFileCard* card = nullptr;
    int userdataId = 0;
    bool favourite = false;
    KVLearningStateValues state;
    const auto finishCard = [&] {
        if (!card)
            return;
        card->setListedFavourite(favourite);
        card->setListedLearningState(methodId, state.id == 0 ? nullptr : &state);
    };
    while (sqlite3_step(rows) == SQLITE_ROW) {
        rowBytes += rowBytesOf(rows);
        if (!card || card->getID() != sqlite3_column_int(rows, 0)) {
            finishCard();
            card = new KVFileCard(&owner, KVFileCard::NoLearningState);
            card->setSidesLoaded(false);
            card->setID(sqlite3_column_int(rows, 0));
            card->setOrderId(sqlite3_column_int(rows, 1));
            card->setLessonForeignKey(lessonId);
            cards.append(card);
            items.emplace_back(new KVTableViewItem(card));
            userdataId = 0;
            favourite = false;
            state = KVLearningStateValues();
        }
        const int userdata = sqlite3_column_int(rows, 2);
        if (userdata != 0 && (userdataId == 0 || userdata < userdataId)) {
            userdataId = userdata;
            favourite = sqlite3_column_int(rows, 3) != 0;
        }
        const int stateId = sqlite3_column_int(rows, 4);
        if (stateId != 0 && (state.id == 0 || stateId < state.id))
            state = listedState(rows, 4, methodId, localTimes);
    }
    finishCard();
    sqlite3_finalize(rows);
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

// The my-lessons page shown in its window with the category's lessons, and
// the large lesson's row in its tree.
struct LessonsPage {
    QWidget window;
    KVMyLessonsView page{&window};
    KVTreeViewCategoryLesson* tree = page.form()->treeViewCategoryLesson;
    KVTableViewFilecards* table = page.form()->tableViewFilecards;
    QModelIndex large;
    int largeId = 0;

    LessonsPage()
    {
        window.resize(1180, 680);
        page.resize(1180, 680);
        window.show();
        KVMyLessonsGuiState::getInstance()->setCurrentState(1, -1, -1);
        KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
        page.reloadView();
        QApplication::processEvents();
        large = lessonRow(tree->categoryLessonModel(), QStringLiteral("Gross"));
        largeId = tree->categoryLessonModel().lesson(large)->getID();
    }
};

// A press and release of the left button at a point of a widget.
void leftClick(QWidget& widget, const QPoint& point)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

void benchLessonOpening(sqlite3* raw)
{
    LessonsPage lessons;
    KVTreeViewCategoryLesson* tree = lessons.tree;
    KVTableViewFilecards* table = lessons.table;
    const QModelIndex large = lessons.large;
    const int largeId = lessons.largeId;
    const RawRead fullRead = rawLessonRead(raw, largeId);
    const int drawnRows = table->height() / table->verticalHeader()->defaultSectionSize() + 1;
    const RawRead baseline = rawLessonRowsRead(raw, largeId, drawnRows);
    const qint64 residentBefore = residentBytes();
    const qint64 heapBefore = heapBytes();
    const QPoint largeRow = tree->visualRect(large).center();
    const double ours = kvBenchMilliseconds([&] {
        leftClick(*tree->viewport(), largeRow);
        table->grab();
    });
    const qint64 heapGrowth = heapBytes() - heapBefore;
    const qint64 residentOpen = residentBytes();
    report("first opening of the large lesson to the grabbed table", ours, baseline.milliseconds);
    std::printf("  %d rows shown; heap growth ours %.1f MiB, baseline %.1f MiB, rows' own bytes %.1f MiB "
                "(ours %.2f times them)\n",
                table->model()->rowCount(), mebibytes(heapGrowth), mebibytes(baseline.heapGrowth),
                mebibytes(baseline.rowBytes), double(heapGrowth) / baseline.rowBytes);
    std::printf("  beside the raw read of the whole cards: %.1f ms (ours %.2f times it), heap growth %.1f MiB, "
                "their bytes %.1f MiB\n",
                fullRead.milliseconds, ours / fullRead.milliseconds, mebibytes(fullRead.heapGrowth),
                mebibytes(fullRead.rowBytes));
    std::printf("  resident with the lesson open %.1f MiB, %.1f MiB more than before it opened\n",
                mebibytes(residentOpen), mebibytes(residentOpen - residentBefore));
}

// A click of the left button in the middle of a header section.
void clickHeaderSection(QHeaderView& header, int section)
{
    leftClick(*header.viewport(),
              QPoint(header.sectionViewportPosition(section) + header.sectionSize(section) / 2, header.height() / 2));
}

// The lesson's plain questions read raw with their card ids.
std::vector<std::pair<QString, int>> rawPlainQuestions(sqlite3* connection, int lessonId)
{
    std::vector<std::pair<QString, int>> questions;
    lessonRows(connection, "SELECT id, plain_question FROM KVFileCard WHERE fk_lesson_filecard = ? AND deleted = 0",
               lessonId, [&](sqlite3_stmt* row) { questions.emplace_back(columnText(row, 1), sqlite3_column_int(row, 0)); });
    return questions;
}

// The sort's work raw on the texts read: each lower-cased once, sorted with
// std::sort, and the table grabbed.
void rawQuestionSort(std::vector<std::pair<QString, int>> keyed, KVTableViewFilecards& table, bool ascending)
{
    for (auto& key : keyed)
        key.first = key.first.toLower();
    std::sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    table.grab();
}

void benchQuestionSort(sqlite3* raw)
{
    LessonsPage lessons;
    KVTreeViewCategoryLesson* tree = lessons.tree;
    KVTableViewFilecards* table = lessons.table;
    const QModelIndex large = lessons.large;
    const int largeId = lessons.largeId;
    tree->selectionModel()->setCurrentIndex(large, QItemSelectionModel::ClearAndSelect);
    table->grab();
    QApplication::processEvents();
    QHeaderView& header = *table->horizontalHeader();
    // Every sort reads the texts again, as ours does.
    const auto timedSort = [&](const char* what, bool ascending) {
        const double ours = kvBenchMilliseconds([&] {
            clickHeaderSection(header, KVFileCardsTableModel::ColumnQuestion);
            table->grab();
        });
        const double baseline
            = kvBenchMilliseconds([&] { rawQuestionSort(rawPlainQuestions(raw, largeId), *table, ascending); });
        report(what, ours, baseline);
    };
    timedSort("first sort by the question (ascending) to the grabbed table", true);
    timedSort("second sort by the question (descending)", false);
    // The third click shows the stored order again.
    clickHeaderSection(header, KVFileCardsTableModel::ColumnQuestion);
    timedSort("a later sort by the question (ascending)", true);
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

// What the program keeps of its counts while nothing changed: the card
// counts of all lessons and the counts of the tabs that read the cards.
struct KVRawKeptCounts
{
    bool lessonCards = false;
    QSet<int> tabs;
};

// The category load of each tab: its lessons and the card counts of all lessons.
void rawCategoryLoad(sqlite3* connection, KVRawKeptCounts& kept)
{
    KVBenchRawDatabase::readChangeMark(connection);
    if (!kept.lessonCards)
        rawStatement(connection, sys(KVTextId::SqlLessonCardCounts), {});
    kept.lessonCards = true;
    rawStatement(connection, sys(KVTextId::SqlLessonsOfCategory).arg(QStringLiteral("KVLesson")), {1});
}

// Whether the tab's counts are to be made, not kept.
bool rawCountsToMake(sqlite3* connection, int tab, KVRawKeptCounts& kept)
{
    KVBenchRawDatabase::readChangeMark(connection);
    const bool make = !kept.tabs.contains(tab);
    kept.tabs.insert(tab);
    return make;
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
void rawTab(sqlite3* connection, int tab, QChartView& view, KVRawKeptCounts& kept)
{
    const QString lessons = QStringLiteral("1, 2");
    const qint64 yearAgo = QDateTime::currentDateTimeUtc().addYears(-1).toMSecsSinceEpoch();
    rawCategoryLoad(connection, kept);
    switch (tab) {
    case 0: {
        int neverSeen = 0;
        if (rawCountsToMake(connection, tab, kept))
            KVBenchRawStatistics::cardsInBoxesAndNeverSeen(connection, lessons, 0, neverSeen);
        grabPlainBars(view, 7);
        break;
    }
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
    default: {
        int intervals[6] = {0, 0, 0, 0, 0, 0};
        KVOptionController::getDay(intervals[0], intervals[1], intervals[2], intervals[3], intervals[4], intervals[5]);
        QMap<QDate, int> due;
        for (int day = 0; day < 7; ++day)
            due.insert(QDate::currentDate().addDays(day), 0);
        if (rawCountsToMake(connection, tab, kept))
            KVBenchRawStatistics::cardsDue(connection, lessons, 1, intervals, due);
        grabPlainBars(view, 7);
        break;
    }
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
    KVRawKeptCounts kept;
    report("statistics page opened to the grabbed overview", opening,
           kvBenchMilliseconds([&] { rawTab(raw, 0, plain, kept); }));
    auto* tabs = page.findChild<QTabWidget*>("tabWidget");
    const char* names[] = {"tab change to the overview", "tab change to success", "tab change to effort",
                           "tab change to the outlook"};
    for (int tab : {1, 2, 3, 0}) {
        const double change = kvBenchMilliseconds([&] {
            tabs->setCurrentIndex(tab);
            tabs->currentWidget()->grab();
        });
        report(names[tab], change, kvBenchMilliseconds([&] { rawTab(raw, tab, plain, kept); }));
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
// as the program's driver decodes them; summed, so that no read is left out),
// then the row handed to eachRow when given.
double replayed(sqlite3* connection, const QVector<QByteArray>& statements,
                const std::function<void(sqlite3_stmt*)>& eachRow = {})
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
                if (eachRow)
                    eachRow(statement);
            }
            sqlite3_finalize(statement);
        }
    });
}

// What the latest script replaces: the due and search indexes that held the
// deleted rows too. It undoes that script only.
const int LatestScriptUndone = 35;
const char* const BeforeLatestScript[] = {
    "DROP INDEX KVFilecardLearningMethod_method_learned_live",
    "CREATE INDEX KVFilecardLearningMethod_method_learned_deleted ON KVFilecardLearningMethod (fk_learning_method_id, "
    "lastLearned, currentBox, fk_filecard, deleted)",
    "DROP INDEX KVFileCard_search",
    "CREATE INDEX KVFileCard_search ON KVFileCard (fk_lesson_filecard, deleted, plain_question, plain_answer, "
    "plain_crib)"};

// The latest script, run as the sign-in runs it on a database one version
// behind, beside its statements raw.
void benchLatestScript(sqlite3* raw)
{
    const int latest = int(KVSystemInformation::instance()->getDatabaseUserVersion());
    if (latest != LatestScriptUndone) {
        std::printf("sign-in's latest script: not timed, the bench undoes script %d, the latest is %d\n",
                    LatestScriptUndone, latest);
        return;
    }
    for (const char* statement : BeforeLatestScript)
        QSqlQuery(QSqlDatabase::database(facade()->connectionName())).exec(QString::fromLatin1(statement));
    QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
        .exec(QStringLiteral("PRAGMA user_version = %1").arg(latest - 1));
    const double ours = kvBenchMilliseconds([] { facade()->updateDatabase(); });
    QStringList statements = BDBSchema(facade()->connectionName()).loadSqlStatementsForVersion(latest);
    statements.prepend(QStringLiteral("BEGIN"));
    statements << QStringLiteral("COMMIT") << QStringLiteral("PRAGMA user_version = %1").arg(latest);
    // The raw connection reads the same file: it undoes what ours just did.
    for (const char* statement : BeforeLatestScript)
        sqlite3_exec(raw, statement, nullptr, nullptr, nullptr);
    const double baseline = kvBenchMilliseconds([&] {
        for (const QString& statement : statements)
            sqlite3_exec(raw, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
    });
    report("sign-in's script of the live rows' indexes", ours, baseline);
}

const int ReadingMilliseconds = 3000;

// The session start counts the states its lessons' load read, per box and
// those learned today, for the learning history: the baseline counts the
// rows of the same load's states statement (card, box, learned, active) alike.
std::function<void(sqlite3_stmt*)> countingLoadedStates(QMap<int, int>& boxes, int& learnedToday)
{
    const QPair<QString, QString> today = KVRowState::learnedDayBounds(QDateTime::currentDateTimeUtc().date());
    return [&boxes, &learnedToday, today](sqlite3_stmt* row) {
        if (sqlite3_column_count(row) != 4 || std::strcmp(sqlite3_column_name(row, 1), "currentBox") != 0)
            return;
        ++boxes[sqlite3_column_int(row, 1)];
        const QString learned = columnText(row, 2);
        if (learned >= today.first && learned < today.second)
            ++learnedToday;
    };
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
    // The user reads the answer for a while: the learning time's ticks run first.
    QEventLoop reading;
    QTimer::singleShot(ReadingMilliseconds, &reading, &QEventLoop::quit);
    reading.exec();
    KVRecordedStatements answer;
    const double answered = recordedRun(
        [&] {
            right->click();
            view.grab();
        },
        answer);
    view.stopForClosing();
    QMap<int, int> loadedBoxes;
    int loadedToday = 0;
    report("learn page's first card", first, replayed(raw, start.texts, countingLoadedStates(loadedBoxes, loadedToday)));
    report("first answer to the next card", answered, replayed(raw, answer.texts));
    std::printf("statements: session start %d (%d box counts), first answer %d (%d box counts)\n",
                int(start.texts.size()), start.boxCounts, int(answer.texts.size()), answer.boxCounts);
    benchLatestScript(raw);
}

// Leaving the learn page with the large lesson open on the my-lessons page:
// the cards of a session, spread over the lesson, take over what learning
// stored, to the grabbed table; beside the statements it ran replayed raw and
// the table grabbed.
void benchLeavingLearning(sqlite3* raw)
{
    const int learnedCards = 20;
    LessonsPage lessons;
    lessons.tree->selectionModel()->setCurrentIndex(lessons.large, QItemSelectionModel::ClearAndSelect);
    lessons.table->grab();
    QApplication::processEvents();
    const QList<KVTableViewItem*>& rows = lessons.table->fileCardsModel().items();
    QSet<int> learned;
    for (int card = 0; card < learnedCards; ++card)
        learned.insert(rows.at(card * (rows.size() / learnedCards))->getFileCard()->getID());
    KVRecordedStatements statements;
    const double ours = recordedRun(
        [&] {
            lessons.page.refreshLearningDataOfCards(learned);
            lessons.table->grab();
        },
        statements);
    const double baseline = replayed(raw, statements.texts) + kvBenchMilliseconds([&] { lessons.table->grab(); });
    report("leaving the learn page after 20 cards, to the grabbed table", ours, baseline);
    std::printf("  %d rows listed, %d statements\n", int(rows.size()), int(statements.texts.size()));
}

// The search the user runs: the window's default filter (the open lesson's
// questions, answers and cribs).
const QString SearchText = QStringLiteral("Frage 9998");
const KVMainviewNamespace::SearchFilters SearchFilter =
    KVMainviewNamespace::SearchQuestion | KVMainviewNamespace::SearchAnswer | KVMainviewNamespace::SearchCrib;
const int LaterSearches = 5;

double medianOf(QVector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures.at(figures.size() / 2);
}

// For reference: the card rows' own texts compared, as a search of the card
// table itself reads them (the lesson's cards through their index in order,
// each row whole), with the program's comparisons.
const int HomeEntries = 5;

// Seven plain rows of a bare page, each day's count, grabbed.
void grabPlainDays(QWidget& page, const QMap<QDate, int>& due)
{
    qDeleteAll(page.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly));
    for (int day = 0; day < 7; ++day)
        page.layout()->addWidget(new QLabel(QString::number(due.value(QDate::currentDate().addDays(day)))));
    page.grab();
}

void benchHome(sqlite3* raw)
{
    // The news check goes to a closed port: it fails at once and is no part of the figures.
    KVRestfulCommunicationService::instance()->setBaseUrl(QStringLiteral("http://127.0.0.1:9/"));
    // The import left every card changed; the user was asked to synchronise just now.
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setLastSyncTryMSecondsSince1970(QDateTime::currentMSecsSinceEpoch());
    kvBenchRequire(facade()->storeUser(user), "storeUser");
    std::unique_ptr<KVMainView> window;
    const double shown = kvBenchMilliseconds([&] {
        window = std::make_unique<KVMainView>();
        window->resize(1180, 800);
        window->show();
        window->form()->homeView->grab();
    });
    QMainWindow bare;
    auto* pages = new QStackedWidget();
    auto* homePage = new QWidget();
    homePage->setLayout(new QVBoxLayout());
    pages->addWidget(homePage);
    for (int page = 1; page < 5; ++page)
        pages->addWidget(new QWidget());
    bare.setCentralWidget(pages);
    bare.resize(1180, 800);
    const double bareShown = kvBenchMilliseconds([&] {
        const QMap<QDate, int> due = KVBenchRawStatistics::homeviewDue(raw);
        bare.show();
        grabPlainDays(*homePage, due);
    });
    report("sign-in's window shown to the grabbed home page", shown, bareShown);
    const double learnPageBuilt = kvBenchMilliseconds([&] { window->learnPage(); });
    std::printf("  the learn page built after the home page's paint, outside the wait: %.1f ms\n", learnPageBuilt);
    QVector<double> ours;
    QVector<double> baseline;
    for (int entry = 0; entry < HomeEntries; ++entry) {
        kvBenchRequire(QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
                           .exec(QStringLiteral("UPDATE KVFilecardLearningMethod SET changed = changed WHERE id = 1")),
                       "change of the data");
        ours.append(kvBenchMilliseconds([&] {
            window->slotHomeView();
            window->form()->homeView->grab();
        }));
        baseline.append(kvBenchMilliseconds([&] { grabPlainDays(*homePage, KVBenchRawStatistics::homeviewDue(raw)); }));
    }
    report("home-page entry after a change of the data (median)", medianOf(ours), medianOf(baseline));
    QMap<QDate, int> due;
    facade()->loadCountCardsToLearnForWeekHomeview(due);
    std::printf("  due counts the same raw: %s\n", due == KVBenchRawStatistics::homeviewDue(raw) ? "yes" : "no");
}

double rawWholeRowSearch(sqlite3* connection, int lessonId)
{
    const QString comparisons = QStringList{sys(KVTextId::SqlSearchPlainQuestion), sys(KVTextId::SqlSearchPlainAnswer),
                                            sys(KVTextId::SqlSearchPlainCrib)}
                                    .join(QStringLiteral(" OR "));
    const QByteArray pattern = KVLikePattern::containing(SearchText).toUtf8();
    return kvBenchMilliseconds([&] {
        sqlite3_stmt* statement = KVBenchRawSearch::prepared(
            connection, QStringLiteral("SELECT * FROM KVFileCard INDEXED BY KVFileCard_lesson_order WHERE deleted = 0 "
                                       "AND fk_lesson_filecard = ? AND (%1) ORDER BY shared, orderID")
                            .arg(comparisons));
        sqlite3_bind_int(statement, 1, lessonId);
        for (int index = 2; index <= 4; ++index)
            sqlite3_bind_text(statement, index, pattern.constData(), pattern.size(), SQLITE_TRANSIENT);
        KVBenchRawSearch::stepAll(statement);
    });
}

void benchSearchInWindow(sqlite3* raw, int largeLessonId)
{
    // The news check goes to a closed port: it fails at once and is no part of the figures.
    KVRestfulCommunicationService::instance()->setBaseUrl(QStringLiteral("http://127.0.0.1:9/"));
    // The import left every card changed; the user was asked to synchronise just now.
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setLastSyncTryMSecondsSince1970(QDateTime::currentMSecsSinceEpoch());
    kvBenchRequire(facade()->storeUser(user), "storeUser");
    KVMainView window;
    window.resize(1180, 800);
    window.show();
    KVMyLessonsGuiState::getInstance()->setCurrentState(1, -1, -1);
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    window.toolBar()->m_pEditAction->trigger();
    QApplication::processEvents();
    KVMyLessonsView* page = window.form()->myLessonsMainView;
    KVTreeViewCategoryLesson* tree = page->form()->treeViewCategoryLesson;
    tree->selectionModel()->setCurrentIndex(lessonRow(tree->categoryLessonModel(), QStringLiteral("Gross")),
                                            QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    KVSearchBox* box = window.form()->lineEditSearch;
    box->setText(SearchText);
    KVTableViewFilecards* table = page->form()->tableViewFilecards;
    const auto search = [&] {
        return kvBenchMilliseconds([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            table->grab();
        });
    };
    int rawFound = 0;
    const int lessonCards = KVMyLessonsGuiState::getInstance()->getCurrentLesson()->getFilecardCount();
    const auto rawSearch = [&] {
        return kvBenchMilliseconds(
            [&] { rawFound = KVBenchRawSearch::run(raw, SearchText, largeLessonId, lessonCards, SearchFilter).size(); });
    };
    const double first = search();
    report("first search, Return to the grabbed table", first, rawSearch());
    QVector<double> ours;
    QVector<double> baseline;
    for (int run = 0; run < LaterSearches; ++run) {
        ours.append(search());
        baseline.append(rawSearch());
    }
    report("later searches (median), Return to the grabbed table", medianOf(ours), medianOf(baseline));
    std::printf("  %d rows shown, %d found raw, the lesson's %d cards as its tree counts them; the card rows' texts "
                "read raw: %.1f ms\n",
                table->model()->rowCount(), rawFound, lessonCards, rawWholeRowSearch(raw, largeLessonId));
}

// The sign-in's upgrade script that adds the search's indexes, run as the
// sign-in runs it, beside its statements run raw in one transaction; the
// indexes are dropped before each.
void benchSearchIndexScript(sqlite3* raw)
{
    const QStringList drops{QStringLiteral("DROP INDEX KVFileCard_search"), QStringLiteral("DROP INDEX KVFileCardMC_search")};
    BDBSchema schema(facade()->connectionName());
    QList<QString> statements = schema.loadSqlStatementsForVersion(33);
    QSqlQuery drop(QSqlDatabase::database(facade()->connectionName()));
    for (const QString& statement : drops) {
        if (!drop.exec(statement))
            std::fprintf(stderr, "%s failed\n", qPrintable(statement));
    }
    drop.finish();
    const double ours = kvBenchMilliseconds([&] { schema.executeSQLStatements(statements); });
    for (const QString& statement : drops) {
        if (sqlite3_exec(raw, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s failed raw: %s\n", qPrintable(statement), sqlite3_errmsg(raw));
    }
    const double baseline = kvBenchMilliseconds([&] {
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        for (const QString& statement : qAsConst(statements))
            sqlite3_exec(raw, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    });
    report("upgrade script adding the search's indexes", ours, baseline);
}

void benchSearch(sqlite3* raw, int largeLessonId)
{
    benchSearchInWindow(raw, largeLessonId);
    benchSearchIndexScript(raw);
}

double walMebibytes(const QString& databasePath)
{
    return mebibytes(QFileInfo(databasePath + QStringLiteral("-wal")).size());
}

// Answers the deletion's question with its yes button, the moment the user's
// click starts the figures; the deletion's progress runs as in the program.
class ConfirmingPresenter : public KVDialogPresenter
{
public:
    ConfirmingPresenter()
        : m_pPrevious(install(this))
    {
    }
    ~ConfirmingPresenter() override { install(m_pPrevious); }

    int present(QDialog& dialog) override
    {
        auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("yes"));
        if (!yes) {
            ++progressShown;
            return presentWatchingTheLoop(dialog);
        }
        memory.start();
        clicked.start();
        yes->click();
        return dialog.result();
    }

    QElapsedTimer clicked;
    KVPeakMemory memory;
    int progressShown = 0;
    // The longest time the window's events waited while the dialog ran.
    double longestWaitMs = 0;

private:
    int presentWatchingTheLoop(QDialog& dialog)
    {
        QElapsedTimer sinceLast;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&]() {
            if (sinceLast.isValid())
                longestWaitMs = std::max(longestWaitMs, sinceLast.nsecsElapsed() / 1e6);
            sinceLast.start();
        });
        watch.start(0);
        return m_pPrevious ? m_pPrevious->present(dialog) : KVDialogPresenter::present(dialog);
    }

    KVDialogPresenter* m_pPrevious;
};

// The program's deletion statements for one lesson without sub-lessons, in
// its steps of at most stepCards card ids, in its order and with its
// bindings, in one transaction.
// Where a raw deletion's time goes: each card statement summed over its
// steps, then the lesson's own statements, the commit and the checkpoint.
struct DeletionShares
{
    static constexpr int CardStatements = 7;
    double cardStatementMs[CardStatements] = {};
    double lessonMs = 0;
    double commitMs = 0;
    double checkpointMs = 0;
};

const qint64 DeletionCardStatements[DeletionShares::CardStatements] = {
    KVTextId::SqlLessonDeleteLearningStates, KVTextId::SqlLessonDeleteStatistics, KVTextId::SqlLessonDeleteNotes,
    KVTextId::SqlLessonDeleteUserData,       KVTextId::SqlLessonDeleteCards,      KVTextId::SqlLessonRemoveOptions,
    KVTextId::SqlLessonRemoveInputItems};

QVector<qint64> sortedCardIdsOfLesson(sqlite3* connection, int lessonId)
{
    QVector<qint64> ids;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(connection, sys(KVTextId::SqlLessonCardIds).toUtf8().constData(), -1, &select, nullptr);
    sqlite3_bind_int(select, 1, lessonId);
    while (sqlite3_step(select) == SQLITE_ROW)
        ids.append(sqlite3_column_int(select, 0));
    sqlite3_finalize(select);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void runRawCardStatements(sqlite3* connection, int lessonId, const QVector<qint64>& ids, int stepCards,
                          DeletionShares& shares)
{
    QVector<sqlite3_stmt*> marks;
    for (qint64 id : DeletionCardStatements) {
        marks.append(nullptr);
        sqlite3_prepare_v2(connection, sys(id).toUtf8().constData(), -1, &marks.last(), nullptr);
    }
    for (int first = 0; first < ids.size(); first += stepCards) {
        const qint64 last = ids.at(std::min(first + stepCards, int(ids.size())) - 1);
        for (int kind = 0; kind < marks.size(); ++kind) {
            sqlite3_stmt* mark = marks.at(kind);
            // The marks bind the time first, the removals start with the lesson.
            const bool stamped = sqlite3_bind_parameter_count(mark) == 4;
            const QVector<qint64> values = stamped ? QVector<qint64>{QDateTime::currentMSecsSinceEpoch(), lessonId,
                                                                     ids.at(first), last}
                                                   : QVector<qint64>{lessonId, ids.at(first), last};
            for (int index = 0; index < values.size(); ++index)
                sqlite3_bind_int64(mark, index + 1, values.at(index));
            shares.cardStatementMs[kind] += kvBenchMilliseconds([mark] { sqlite3_step(mark); });
            sqlite3_reset(mark);
        }
    }
    std::for_each(marks.begin(), marks.end(), sqlite3_finalize);
}

void runRawLessonStatements(sqlite3* connection, int lessonId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    rawStatement(connection, sys(KVTextId::SqlLessonDeleteMedia), {now, lessonId});
    rawStatement(connection, sys(KVTextId::SqlLearnSelectionStampHoldingLesson), {now, lessonId});
    rawStatement(connection, sys(KVTextId::SqlLearnSelectionRemoveLessonLinks), {lessonId});
    rawStatement(connection, sys(KVTextId::SqlMarkRowDeleted).arg(QStringLiteral("KVLesson")), {now, lessonId});
}

DeletionShares rawLessonDeletion(sqlite3* connection, int lessonId, int stepCards)
{
    DeletionShares shares;
    sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    const QVector<qint64> ids = sortedCardIdsOfLesson(connection, lessonId);
    runRawCardStatements(connection, lessonId, ids, stepCards, shares);
    shares.lessonMs = kvBenchMilliseconds([&] { runRawLessonStatements(connection, lessonId); });
    shares.commitMs =
        kvBenchMilliseconds([connection] { sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr); });
    // The program's connection empties the grown log after so large a commit.
    shares.checkpointMs =
        kvBenchMilliseconds([connection] { KVBenchRawDatabase::checkpointAsTheProgram(connection); });
    return shares;
}

void reportDeletionShares(const char* which, const DeletionShares& shares)
{
    const char* const names[DeletionShares::CardStatements] = {"states",     "statistics", "notes",      "user data",
                                                               "cards",      "options",    "input items"};
    std::printf("    where %s raw deletion's time goes (ms):", which);
    for (int kind = 0; kind < DeletionShares::CardStatements; ++kind)
        std::printf(" %s %.0f,", names[kind], shares.cardStatementMs[kind]);
    std::printf(" the lesson's own %.0f, commit %.0f, checkpoint %.0f\n", shares.lessonMs, shares.commitMs,
                shares.checkpointMs);
}

// The file's size and free pages as a second connection reads them, once
// the write-ahead log is written back.
struct FileSpace
{
    double mebibytes = 0;
    qint64 freePages = 0;
};

qint64 freePages(sqlite3* connection)
{
    qint64 pages = 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sys(KVTextId::SqlFreePageCount).toUtf8().constData(), -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW)
        pages = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return pages;
}

FileSpace fileSpace(sqlite3* connection)
{
    sqlite3_wal_checkpoint_v2(connection, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    FileSpace space;
    space.mebibytes = mebibytes(QFileInfo(QFile::decodeName(sqlite3_db_filename(connection, "main"))).size());
    space.freePages = freePages(connection);
    return space;
}

// The program's return of the free pages at idle after its deletion: the
// time until the last step, and the longest the window's events waited.
struct SpaceReturn
{
    double milliseconds = 0;
    double longestWaitMs = 0;
};

SpaceReturn awaitOurSpaceReturn()
{
    SpaceReturn spaceReturn;
    QElapsedTimer sinceLast;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        spaceReturn.longestWaitMs = std::max(spaceReturn.longestWaitMs, sinceLast.nsecsElapsed() / 1e6);
        sinceLast.start();
    });
    sinceLast.start();
    watch.start(0);
    spaceReturn.milliseconds = kvBenchMilliseconds([] {
        while (facade()->isReturningFreePages())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    return spaceReturn;
}

// The same steps raw: free pages given back in the program's step size until
// none is left, then the log written back.
double rawSpaceReturn(sqlite3* connection)
{
    const QByteArray step = sys(KVTextId::SqlReturnFreePages).arg(KVFreePageReturn::stepPages()).toUtf8();
    return kvBenchMilliseconds([&] {
        while (freePages(connection) > 0)
            sqlite3_exec(connection, step.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(connection, sys(KVTextId::SqlTruncateJournal).toUtf8().constData(), nullptr, nullptr, nullptr);
    });
}

void reportSpaceReturn(const FileSpace& before, const FileSpace& ours, const FileSpace& oursReturned,
                       const SpaceReturn& ourReturn, const FileSpace& raw, const FileSpace& rawReturned,
                       double rawReturnMs)
{
    std::printf("  file before the deletion %.1f MiB; after it ours %.1f MiB with %lld free pages, baseline %.1f MiB "
                "with %lld; once the free pages went back at idle ours %.1f MiB (%lld free) after %.1f ms, the "
                "window's events waited %.1f ms at the most meanwhile; baseline %.1f MiB (%lld free) after %.1f ms\n",
                before.mebibytes, ours.mebibytes, ours.freePages, raw.mebibytes, raw.freePages,
                oursReturned.mebibytes, oursReturned.freePages, ourReturn.milliseconds, ourReturn.longestWaitMs,
                rawReturned.mebibytes, rawReturned.freePages, rawReturnMs);
}

// The raw deletion on a copy of the file: its time, peak resident growth and
// the write-ahead log it leaves.
struct RawDeletion
{
    double milliseconds = 0;
    qint64 growth = 0;
    double walMebibytes = 0;
    FileSpace after;
    FileSpace returned;
    double returnMilliseconds = 0;
    DeletionShares shares;
};

RawDeletion rawDeletionOfCopy(const QString& copyPath, int lessonId, int stepCards, const char* preparation = nullptr)
{
    RawDeletion deletion;
    sqlite3* copy = KVBenchRawDatabase::open(copyPath, Key);
    KVBenchRawDatabase::applySignedInSettings(copy);
    if (preparation)
        sqlite3_exec(copy, preparation, nullptr, nullptr, nullptr);
    KVPeakMemory memory;
    memory.start();
    deletion.milliseconds = kvBenchMilliseconds([&] { deletion.shares = rawLessonDeletion(copy, lessonId, stepCards); });
    deletion.growth = memory.growth();
    deletion.walMebibytes = walMebibytes(copyPath);
    deletion.after = fileSpace(copy);
    deletion.returnMilliseconds = rawSpaceReturn(copy);
    deletion.returned = fileSpace(copy);
    sqlite3_close(copy);
    QFile::remove(copyPath);
    return deletion;
}

// What a card table whose rows keep their sides apart would leave the
// deletion: the sides moved into a table of their own, the file packed as a
// new one would be.
const char* const SidesApart = "CREATE TABLE KVFileCardSides (id INTEGER PRIMARY KEY, question TEXT, answer TEXT, "
                               "crib TEXT); INSERT INTO KVFileCardSides SELECT id, question, answer, crib FROM "
                               "KVFileCard; UPDATE KVFileCard SET question = NULL, answer = NULL, crib = NULL; VACUUM;";

void benchDeletion(sqlite3* raw, const QString& path)
{
    // The raw sides delete the same rows from copies of the file as it is now.
    const QString stepsPath = path + QStringLiteral(".steps");
    const QString wholePath = path + QStringLiteral(".whole");
    const QString apartPath = path + QStringLiteral(".apart");
    const FileSpace before = fileSpace(raw);
    for (const QString& copyPath : {stepsPath, wholePath, apartPath})
        QFile::copy(path, copyPath);
    LessonsPage lessons;
    KVMyLessonsView& page = lessons.page;
    KVTreeViewCategoryLesson* tree = lessons.tree;
    const QModelIndex large = lessons.large;
    const int largeId = lessons.largeId;
    // The user opened the lesson before deleting it.
    tree->selectionModel()->setCurrentIndex(large, QItemSelectionModel::ClearAndSelect);
    page.grab();
    double ours = 0;
    qint64 ourGrowth = 0;
    int progressShown = 0;
    double longestWait = 0;
    {
        ConfirmingPresenter presenter;
        tree->slotMenuActionRemoveLesson();
        QApplication::processEvents();
        tree->grab();
        ours = presenter.clicked.nsecsElapsed() / 1e6;
        ourGrowth = presenter.memory.growth();
        progressShown = presenter.progressShown;
        longestWait = presenter.longestWaitMs;
    }
    const double ourWal = walMebibytes(path);
    const FileSpace ourAfter = fileSpace(raw);
    const SpaceReturn ourReturn = awaitOurSpaceReturn();
    const FileSpace ourReturned = fileSpace(raw);
    const RawDeletion steps = rawDeletionOfCopy(stepsPath, largeId, KVLessonDeletion::stepCards());
    const RawDeletion whole = rawDeletionOfCopy(wholePath, largeId, std::numeric_limits<int>::max());
    const RawDeletion apart = rawDeletionOfCopy(apartPath, largeId, KVLessonDeletion::stepCards(), SidesApart);
    report("deleting the large lesson to the grabbed tree", ours, steps.milliseconds);
    std::printf("  progress dialog shown %d times, the window's events waited %.1f ms at the most; peak resident "
                "growth ours %.1f MiB, baseline %.1f MiB; write-ahead log left ours %.1f MiB, baseline %.1f MiB\n",
                progressShown, longestWait, mebibytes(ourGrowth), mebibytes(steps.growth), ourWal,
                steps.walMebibytes);
    reportDeletionShares("the baseline's", steps.shares);
    std::printf("  for reference the same statements raw over all cards at once: %.1f ms (ours %.2f times it), "
                "peak resident growth %.1f MiB\n",
                whole.milliseconds, ours / whole.milliseconds, mebibytes(whole.growth));
    std::printf("  for reference the same statements raw in the same steps with the cards' sides in a table of their "
                "own: %.1f ms (ours %.2f times it)\n",
                apart.milliseconds, ours / apart.milliseconds);
    reportDeletionShares("this", apart.shares);
    reportSpaceReturn(before, ourAfter, ourReturned, ourReturn, steps.after, steps.returned,
                      steps.returnMilliseconds);
}

// The process's resident memory as the system counts it (VmRSS), without
// giving back anything the heap holds free first.
qint64 vmRssBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The main process's memory as the user meets it: before the large lesson is
// opened, with it open, and after it was deleted on the page.
void benchMemoryWithTheLessonOpen(sqlite3*)
{
    LessonsPage lessons;
    const qint64 before = vmRssBytes();
    lessons.tree->selectionModel()->setCurrentIndex(lessons.large, QItemSelectionModel::ClearAndSelect);
    lessons.page.grab();
    const qint64 open = vmRssBytes();
    {
        ConfirmingPresenter presenter;
        lessons.tree->slotMenuActionRemoveLesson();
        QApplication::processEvents();
        lessons.tree->grab();
    }
    const qint64 deleted = vmRssBytes();
    std::printf("resident (VmRSS) before opening the large lesson %.1f MiB, with it open %.1f MiB (%.1f MiB more), "
                "after deleting it %.1f MiB (%.1f MiB of the opening's given back)\n",
                mebibytes(before), mebibytes(open), mebibytes(open - before), mebibytes(deleted),
                mebibytes(open - deleted));
}

// The largest size a database file with its journals reached on the disk
// while the watch ran, and the largest its journal alone reached.
class DiskWatch
{
public:
    explicit DiskWatch(const QString& databasePath)
        : m_paths{QFile::encodeName(databasePath), QFile::encodeName(databasePath + QStringLiteral("-wal")),
                  QFile::encodeName(databasePath + QStringLiteral("-journal"))}
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                look();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~DiskWatch() { stop(); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
        look();
    }

    qint64 journalPeak = 0;
    qint64 diskPeak = 0;

private:
    static qint64 sizeOf(const QByteArray& path)
    {
        struct stat status;
        return ::stat(path.constData(), &status) == 0 ? qint64(status.st_size) : 0;
    }

    void look()
    {
        const qint64 journals = sizeOf(m_paths[1]) + sizeOf(m_paths[2]);
        journalPeak = std::max(journalPeak, journals);
        diskPeak = std::max(diskPeak, sizeOf(m_paths[0]) + journals);
    }

    const QByteArray m_paths[3];
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

qint64 cardCount(sqlite3* connection)
{
    return KVBenchRawDatabase::integerOf(connection, "SELECT count(*) FROM KVFileCard");
}

// The file's bytes a card and each tree's share of them.
void printCensus(sqlite3* connection, const QString& path)
{
    sqlite3_exec(connection, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    const double cards = double(cardCount(connection));
    const KVBenchPageCensus::Census census = KVBenchPageCensus::take(connection, path, Key);
    const qint64 fileBytes = QFileInfo(path).size();
    std::printf("  file %.1f MiB for %.0f cards: %.0f B a card; pages of %d B, %d of them the cipher's (%.0f B a card)\n",
                mebibytes(fileBytes), cards, fileBytes / cards, census.pageSize, census.reserve,
                double(census.filePages) * census.reserve / cards);
    std::printf("    %-48s %8s %9s %10s %10s\n", "tree", "pages", "B a card", "payload", "unused %");
    qint64 counted = 0;
    for (const KVBenchPageCensus::Tree& tree : census.trees) {
        counted += tree.pages();
        if (tree.pages() < 8)
            continue;
        const qint64 usable = qint64(tree.pages()) * (census.pageSize - census.reserve);
        std::printf("    %-48s %8d %9.0f %10.0f %10.1f\n", tree.name.toUtf8().constData(), tree.pages(),
                    double(tree.pages()) * census.pageSize / cards, tree.payload / cards,
                    100.0 * tree.unused / usable);
    }
    std::printf("    %-48s %8d %9.0f\n", "free pages", census.freePages, double(census.freePages) * census.pageSize / cards);
    std::printf("    %-48s %8lld\n", "pages of small trees and others",
                qint64(census.filePages) - counted - census.freePages);
}

// The card table's bytes a card, column by column, as the records store them.
void printCardColumns(sqlite3* connection)
{
    QStringList sums;
    sqlite3_stmt* info = nullptr;
    QStringList names;
    sqlite3_prepare_v2(connection, "PRAGMA table_info(KVFileCard)", -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        names.append(columnText(info, 1));
    sqlite3_finalize(info);
    for (const QString& name : qAsConst(names))
        sums.append(QStringLiteral("avg(CASE typeof(%1) WHEN 'text' THEN length(CAST(%1 AS BLOB)) ELSE 0 END)").arg(name));
    sqlite3_stmt* averages = nullptr;
    sqlite3_prepare_v2(connection, QStringLiteral("SELECT %1 FROM KVFileCard").arg(sums.join(',')).toUtf8().constData(),
                       -1, &averages, nullptr);
    QStringList texts;
    if (sqlite3_step(averages) == SQLITE_ROW) {
        for (int column = 0; column < names.size(); ++column) {
            if (sqlite3_column_double(averages, column) > 0)
                texts.append(QStringLiteral("%1 %2").arg(names.at(column)).arg(sqlite3_column_double(averages, column), 0, 'f', 0));
        }
    }
    sqlite3_finalize(averages);
    std::printf("  text bytes a card by column: %s\n", texts.join(QStringLiteral(", ")).toUtf8().constData());
}

// The bytes a card of the frame the rich-text HTML puts around each side's
// text (its head, body style and paragraph), the same in every side.
void printSideFrames(sqlite3* connection)
{
    const QString frame = QStringLiteral("avg(CASE WHEN instr(%1, '</p></body></html>') > 0 "
                                         "THEN instr(%1, 'text-indent:0px;\">') + 17 + 18 ELSE 0 END)");
    const QString sql = QStringLiteral("SELECT %1 + %2 + %3, (SELECT (SELECT count(*) FROM KVFileCardMC) * (%4 + %5) "
                                       "FROM KVFileCardMC) / count(*) FROM KVFileCard")
                            .arg(frame.arg(QStringLiteral("question")), frame.arg(QStringLiteral("answer")),
                                 frame.arg(QStringLiteral("crib")), frame.arg(QStringLiteral("answer")),
                                 frame.arg(QStringLiteral("explanation")));
    sqlite3_stmt* frames = nullptr;
    sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &frames, nullptr);
    if (sqlite3_step(frames) == SQLITE_ROW)
        std::printf("  of these the HTML frame around the sides' texts: %.0f B a card, and %.0f B a card in the "
                    "options' texts\n",
                    sqlite3_column_double(frames, 0), sqlite3_column_double(frames, 1));
    sqlite3_finalize(frames);
}

// The facade on a new file at path, its tables made, with the category the lessons go into.
KVCategory openNewCollection(const QString& path)
{
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
        .exec(QStringLiteral("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'Sprachen', 1)"));
    KVCategory category;
    category.setID(1);
    return category;
}

// The program's import of the collection into a new file through the facade,
// watched on the disk; the facade is back on its file afterwards.
DiskWatch* importIntoNewFile(const QString& newPath, const QString& path, int cards)
{
    facade()->closeDatabaseConnection();
    KVCategory category = openNewCollection(newPath);
    auto* watch = new DiskWatch(newPath);
    importLesson(category, QFileInfo(newPath).path(), QStringLiteral("Klein"), 11);
    importLesson(category, QFileInfo(newPath).path(), QStringLiteral("Gross"), cards);
    watch->stop();
    facade()->closeDatabaseConnection();
    facade()->initDatabaseConnectionPrivate(path, Key);
    return watch;
}

void attachWithKey(sqlite3* connection, const QString& path, const QByteArray& name, const QByteArray& key)
{
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(connection, "ATTACH DATABASE ? AS " + name + " KEY ?", -1, &attach, nullptr);
    const QByteArray fileName = QFile::encodeName(path);
    sqlite3_bind_text(attach, 1, fileName.constData(), fileName.size(), SQLITE_STATIC);
    sqlite3_bind_text(attach, 2, key.constData(), key.size(), SQLITE_STATIC);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
}

// The attach reads the file's schema at once, so its page size must be the
// default by then; the default goes back afterwards.
void attachAtItsPageSize(sqlite3* connection, const QString& sourcePath)
{
    const QByteArray pageSize = QByteArray::number(KVDatabasePageSize::candidatesFor(sourcePath).first());
    const QByteArray earlierSize = QByteArray::number(KVDatabasePageSize::OfEarlierFiles);
    sqlite3_exec(connection, "PRAGMA cipher_default_page_size = " + pageSize, nullptr, nullptr, nullptr);
    QByteArray sourceKey = KVSqlCipherKey::rawKeyFor(Key.toLatin1(), sourcePath, KVSqlCipherKey::SaltOfFileOnly);
    attachWithKey(connection, sourcePath, "source", sourceKey);
    OPENSSL_cleanse(sourceKey.data(), size_t(sourceKey.size()));
    sqlite3_exec(connection, "PRAGMA cipher_default_page_size = " + earlierSize, nullptr, nullptr, nullptr);
}

// The rows of every table of the file at sourcePath written raw into the same
// schema of a new file, table after table, in one transaction: in the log of
// the signed-in settings, or in the rollback journal the import writes in.
DiskWatch* rawCopyIntoNewFile(const QString& sourcePath, const QString& copyPath, bool rollbackJournal)
{
    sqlite3* source = KVBenchRawDatabase::open(sourcePath, Key);
    const QVector<QByteArray> schema = KVBenchRawDatabase::textColumn(
        source, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    const QVector<QByteArray> tables = KVBenchRawDatabase::textColumn(
        source, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    sqlite3_close(source);
    sqlite3* copy = nullptr;
    sqlite3_open_v2(QFile::encodeName(copyPath).constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    KVBenchRawDatabase::setKey(copy, copyPath, Key);
    KVBenchRawDatabase::applySignedInSettings(copy);
    attachAtItsPageSize(copy, sourcePath);
    auto* watch = new DiskWatch(copyPath);
    if (rollbackJournal)
        KVBenchRawDatabase::useRollbackJournal(copy);
    sqlite3_exec(copy, "BEGIN", nullptr, nullptr, nullptr);
    for (const QByteArray& statement : schema)
        sqlite3_exec(copy, statement.constData(), nullptr, nullptr, nullptr);
    for (const QByteArray& table : tables)
        sqlite3_exec(copy, "INSERT INTO main." + table + " SELECT * FROM source." + table, nullptr, nullptr, nullptr);
    sqlite3_exec(copy, "COMMIT", nullptr, nullptr, nullptr);
    if (rollbackJournal)
        KVBenchRawDatabase::useWriteAheadLog(copy);
    KVBenchRawDatabase::checkpointAsTheProgram(copy);
    watch->stop();
    sqlite3_exec(copy, "DETACH DATABASE source", nullptr, nullptr, nullptr);
    sqlite3_close(copy);
    return watch;
}

sqlite3* openWithPageSize(const QString& path, int pageSize)
{
    sqlite3* connection = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    KVBenchRawDatabase::setKey(connection, path, Key);
    sqlite3_exec(connection, QByteArray("PRAGMA cipher_page_size = " + QByteArray::number(pageSize)).constData(), nullptr,
                 nullptr, nullptr);
    return connection;
}

// A side's text without the frame of a one-paragraph rich-text side, marked by one byte.
QString sideWithoutFrame(const QString& column)
{
    return QStringLiteral("CASE WHEN instr(%1, '</p></body></html>') > 0 THEN char(1) || substr(%1, "
                          "instr(%1, 'text-indent:0px;\">') + 18, instr(%1, '</p></body></html>') - "
                          "instr(%1, 'text-indent:0px;\">') - 18) ELSE %1 END")
        .arg(column);
}

// The bytes a card of the same rows exported into a new file of pages of the
// given size, and as a store would hold them that kept the sides' HTML frame
// once, not in every side.
double exportedBytesPerCard(const QString& sourcePath, const QString& exportPath, int pageSize, bool withoutFrame)
{
    // Opened to create the file it attaches.
    sqlite3* source = openWithPageSize(sourcePath, KVDatabasePageSize::candidatesFor(sourcePath).first());
    QFile::remove(exportPath);
    // A new file's key: SQLCipher derives it from the passphrase over a new salt.
    const QByteArray passphrase = Key.toLatin1();
    attachWithKey(source, exportPath, "exported", passphrase);
    sqlite3_exec(source, QByteArray("PRAGMA exported.cipher_page_size = " + QByteArray::number(pageSize)).constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(source, "SELECT sqlcipher_export('exported')", nullptr, nullptr, nullptr);
    sqlite3_exec(source, "DETACH DATABASE exported", nullptr, nullptr, nullptr);
    const double cards = double(cardCount(source));
    sqlite3_close(source);
    if (withoutFrame) {
        sqlite3* stripped = openWithPageSize(exportPath, pageSize);
        const QString sides = QStringLiteral("UPDATE KVFileCard SET question = %1, answer = %2, crib = %3; "
                                             "UPDATE KVFileCardMC SET answer = %2, explanation = %4; VACUUM")
                                  .arg(sideWithoutFrame(QStringLiteral("question")), sideWithoutFrame(QStringLiteral("answer")),
                                       sideWithoutFrame(QStringLiteral("crib")), sideWithoutFrame(QStringLiteral("explanation")));
        sqlite3_exec(stripped, sides.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(stripped);
    }
    const double bytes = QFileInfo(exportPath).size() / cards;
    QFile::remove(exportPath);
    return bytes;
}

void printExports(const QString& sourcePath, const QString& folder)
{
    const QString exportPath = folder + QStringLiteral("/exported.bdb");
    std::printf("  for reference the same rows exported into a new file, B a card: pages of 1 KiB %.0f, of 4 KiB %.0f; "
                "the sides' HTML frame left out: pages of 1 KiB %.0f, of 4 KiB %.0f\n",
                exportedBytesPerCard(sourcePath, exportPath, 1024, false),
                exportedBytesPerCard(sourcePath, exportPath, 4096, false),
                exportedBytesPerCard(sourcePath, exportPath, 1024, true),
                exportedBytesPerCard(sourcePath, exportPath, 4096, true));
}

void printPeaks(const char* what, const DiskWatch& watch, const QString& path)
{
    const qint64 fileBytes = QFileInfo(path).size();
    std::printf("  %s: journal's peak %.1f MiB, the disk's peak %.1f MiB (%.2f times the file of %.1f MiB)\n", what,
                mebibytes(watch.journalPeak), mebibytes(watch.diskPeak), double(watch.diskPeak) / fileBytes,
                mebibytes(fileBytes));
}

void benchBytes(sqlite3* raw, const QString& path, int cards)
{
    std::printf("database per CSV card after the import:\n");
    printCensus(raw, path);
    printCardColumns(raw);
    printSideFrames(raw);
    QTemporaryDir folder;
    const QString ourPath = folder.path() + QStringLiteral("/imported.bdb");
    const QString rawPath = folder.path() + QStringLiteral("/written-raw.bdb");
    const QString loggedPath = folder.path() + QStringLiteral("/written-raw-in-the-log.bdb");
    const std::unique_ptr<DiskWatch> ours(importIntoNewFile(ourPath, path, cards));
    const std::unique_ptr<DiskWatch> baseline(rawCopyIntoNewFile(ourPath, rawPath, true));
    const std::unique_ptr<DiskWatch> logged(rawCopyIntoNewFile(ourPath, loggedPath, false));
    printPeaks("the import into a new file", *ours, ourPath);
    printPeaks("baseline, the same rows written raw into a new file", *baseline, rawPath);
    printPeaks("for reference the same raw in the write-ahead log", *logged, loggedPath);
    printExports(rawPath, folder.path());
    sqlite3* written = KVBenchRawDatabase::open(rawPath, Key);
    std::printf("baseline, the same rows written raw:\n");
    printCensus(written, rawPath);
    sqlite3_close(written);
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
    KVCategory category = openNewCollection(path);
    QElapsedTimer setup;
    setup.start();
    importLesson(category, home.path(), QStringLiteral("Klein"), 11);
    importLesson(category, home.path(), QStringLiteral("Gross"), cards);
    std::printf("collection of %d + 11 cards imported in %.1f s, write-ahead log %.1f MiB\n", cards,
                setup.elapsed() / 1000.0, walMebibytes(path));
    sqlite3* raw = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(raw);
    if (part.isEmpty() || part == QLatin1String("home"))
        benchHome(raw);
    if (part.isEmpty() || part == QLatin1String("lesson"))
        benchLessonOpening(raw);
    if (part.isEmpty() || part == QLatin1String("statistics"))
        benchStatistics(raw);
    if (part.isEmpty() || part == QLatin1String("learning"))
        benchLearning(raw, 2);
    if (part.isEmpty() || part == QLatin1String("leave"))
        benchLeavingLearning(raw);
    if (part.isEmpty() || part == QLatin1String("search"))
        benchSearch(raw, 2);
    if (part.isEmpty() || part == QLatin1String("sort"))
        benchQuestionSort(raw);
    if (part.isEmpty() || part == QLatin1String("bytes"))
        benchBytes(raw, path, cards);
    if (part == QLatin1String("memory"))
        benchMemoryWithTheLessonOpen(raw);
    if (part.isEmpty() || part == QLatin1String("delete"))
        benchDeletion(raw, path);
    sqlite3_close(raw);
    facade()->closeDatabaseConnection();
    return 0;
}
