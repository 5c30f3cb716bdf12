// The lesson management views at scale, each figure beside a plain Qt model
// doing the same work in the same run: the card table over 100,000 cards
// (fill and first paint in both modes, sorting by question and by due date)
// against a QStandardItemModel in a QTableView; the lesson tree of 5,022
// lessons four levels deep and a drop of a 2,011-lesson subtree onto the
// learn selection against a QStandardItemModel tree of the same lessons; a
// card added to a 10,000-card lesson against storing that one card.
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>

#include "KVBenchSetUp.h"
#include "KVBenchTiming.h"
#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVCLTreeLessonItem.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardUserdata.h"
#include "KVLearnSelectionModel.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVTableViewFilecards.h"
#include "KVTreeViewCategoryLesson.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// The ratio divides our time by the baseline's: 300 ms beside 200 ms prints 1.50, so a figure
// above 1 means our view is the slower side.
void report(const char* what, double ours, double baseline)
{
    std::printf("%-52s %10.1f ms   baseline %10.1f ms   ratio %5.2f\n", what, ours, baseline, ours / baseline);
}

// Dates repeat every 300 cards, from 1 January 2024 (i = 0) to 26 October 2024 (i = 299), so a
// sort by date meets many equal keys.
QDateTime learnedOn(int i)
{
    return QDateTime(QDate(2024, 1, 1).addDays(i % 300), QTime(9, 0), Qt::UTC);
}

// Fills the lesson by formula alone, so two runs with the same count sort and paint the same
// cards. A count of 0 adds nothing and never reaches the modulo.
void addCards(KVLesson& lesson, int count)
{
    for (int i = 0; i < count; ++i) {
        // Multiplying by the prime 7919 scatters the question numbers, which gives the sort real
        // work: with 100,000 cards, card 1 asks "Frage 7919" and card 13 "Frage 2947". Each number
        // comes up once as long as count is no multiple of 7919. The largest product at 100,000
        // cards, 791,892,081, still fits an int.
        KVFileCard* card = lesson.createFileCard(QString(), QStringLiteral("Frage %1").arg((i * 7919) % count),
                                                 QStringLiteral("Antwort %1").arg(i), QString(), -1);
        // Boxes cycle through 1 to 6. As 6 divides 300, cards learned on the same date also share
        // their box.
        card->setLearningMethod({KVFilecardLearningMethod(1 + i % 6, learnedOn(i), KVLearningMethod::instanceLongTime(),
                                                          true)});
        // Every second card is a favourite, so favourite mode has half of the cards to show.
        card->getFilecardUserdata()->setFavourite(i % 2 == 0);
    }
}

// Builds the baseline from the same card getters, with question in column 3 and due date in column
// 7, the columns benchCardTable sorts on both sides. The model owns its items; the model itself
// has no parent and passes to the caller.
QStandardItemModel* plainCardModel(KVLesson& lesson)
{
    auto* model = new QStandardItemModel(0, 9);
    int row = 0;
    for (KVFileCard* card : lesson.getFileCards()) {
        QDateTime learned;
        card->getFilecardLearnMethodLastLearnedDate(1, learned);
        QList<QStandardItem*> items;
        items << new QStandardItem() << new QStandardItem(QString::number(++row)) << new QStandardItem()
              << new QStandardItem(card->getShortPlainTextQuestion())
              << new QStandardItem(card->getShortPlainTextAnswer())
              << new QStandardItem(QString::number(card->getBoxNr(KVLearningMethod::instanceLongTime())));
        auto* lastLearned = new QStandardItem;
        // Stored as a date value, not as text, so that the model sorts it by time; the same holds
        // for the due date below.
        lastLearned->setData(learned, Qt::DisplayRole);
        auto* due = new QStandardItem;
        // A fixed seven days stands in for the due date whatever the card's box, which is enough
        // to give the plain model a date column to sort.
        due->setData(learned.date().addDays(7), Qt::DisplayRole);
        items << lastLearned << due << new QStandardItem(QIcon(), QString());
        model->appendRow(items);
    }
    return model;
}

// Fills both tables from one lesson, then sorts both by the same columns. Both widgets have the
// same size, so that each paints a like number of rows.
void benchCardTable(int cards)
{
    KVLesson lesson;
    lesson.setID(1);
    addCards(lesson, cards);
    KVTableViewFilecards table;
    table.resize(1000, 600);
    table.setModel(&table.fileCardsModel());
    table.learningMethodChanged(KVLearningMethod::instanceLongTime());
    QStandardItemModel* plain = nullptr;
    QTableView plainTable;
    plainTable.resize(1000, 600);
    // grab() renders the widget at once, without showing it or running the event loop, so the
    // paint falls inside the measured time.
    const double plainFill = kvBenchMilliseconds([&] {
        plain = plainCardModel(lesson);
        plainTable.setModel(plain);
        plainTable.grab();
    });
    const double fill = kvBenchMilliseconds([&] {
        table.fillWithLesson(&lesson);
        table.grab();
    });
    report("card table: fill and first paint, all cards", fill, plainFill);
    const double favourites = kvBenchMilliseconds([&] {
        table.fileCardsModel().currentModelModeChanged(KVMainviewNamespace::FavouriteFilecards);
        table.grab();
    });
    // The plain table has no favourite mode, so its fill with all cards serves as the baseline
    // here too.
    report("card table: favourite mode, refill and paint", favourites, plainFill);
    std::printf("%-52s %10.2f (goal at most 1.5)\n", "card table: favourite mode against all cards", favourites / fill);
    // Back to all cards before the sorts, outside the clock, so that both sides sort the same
    // number of rows.
    table.fileCardsModel().currentModelModeChanged(KVMainviewNamespace::AllFilecards);
    for (int column : {3, 7}) {
        const double sorted = kvBenchMilliseconds([&] {
            table.sortByColumn(column, Qt::AscendingOrder);
            table.grab();
        });
        const double plainSorted = kvBenchMilliseconds([&] {
            plain->sort(column, Qt::AscendingOrder);
            plainTable.grab();
        });
        report(column == 3 ? "card table: sort by question" : "card table: sort by due date", sorted, plainSorted);
    }
    plainTable.setModel(nullptr);
    // Not deleted: once sorted, the model looks up each item's row among its
    // siblings as it lets it go, and 100,000 rows of nine items took minutes.
    // The process's end frees it.
}

// count lessons below parent (or the category), each with children per level.
void addLessons(KVCategory& category, KVLesson* parent, const QList<int>& perLevel, int& nextId)
{
    // An empty list ends the recursion: each call uses the first number and hands the rest down.
    if (perLevel.isEmpty())
        return;
    for (int i = 0; i < perLevel.first(); ++i) {
        const QString title = QStringLiteral("Lektion %1").arg(nextId);
        KVLesson* lesson = parent ? parent->createSubLesson(title) : category.createLesson(title);
        // nextId is shared by reference through the whole recursion, so ids run on without gaps, a
        // parent before its children, also across separate calls.
        lesson->setID(nextId++);
        lesson->setOrderId(i);
        addLessons(category, lesson, perLevel.mid(1), nextId);
    }
}

// Copies the lesson and its subtree. The item joins its parent before its children are added, so
// under a model's root each lesson is a separate insertion that an attached view hears of.
void appendPlainLessons(QStandardItem* parent, KVLesson* lesson)
{
    auto* item = new QStandardItem(lesson->getTitle());
    item->setData(lesson->getFilecardCount(), Qt::UserRole);
    parent->appendRow(item);
    for (KVLesson* subLesson : lesson->getSubLessons())
        appendPlainLessons(item, subLesson);
}

void benchTrees()
{
    KVCategory category;
    category.setID(1);
    int nextId = 1;
    // Two subtrees of 2,011 lessons four levels deep, and 1,000 single lessons.
    addLessons(category, nullptr, {2, 10, 10, 19}, nextId);
    // The first call made 2 + 20 + 200 + 3,800 = 4,022 lessons, so these start at id 4,023 and end
    // at 5,022.
    addLessons(category, nullptr, {1000}, nextId);
    KVMyLessonsGuiState::getInstance()->setCurrentCategory(&category);
    KVTreeViewCategoryLesson tree;
    // Both trees get their models before the clock starts, so the views' reaction to the new rows
    // is timed on both sides.
    tree.setModel(&tree.categoryLessonModel());
    QTreeView plainTree;
    QStandardItemModel plainModel;
    plainTree.setModel(&plainModel);
    const double plainFill = kvBenchMilliseconds([&] {
        for (KVLesson* lesson : category.getLessons())
            appendPlainLessons(plainModel.invisibleRootItem(), lesson);
    });
    const double fill = kvBenchMilliseconds([&] { tree.categoryLessonModel().fill(&category, false); });
    report(QStringLiteral("lesson tree: fill with %1 lessons").arg(nextId - 1).toUtf8().constData(), fill, plainFill);

    KVLearnSelectionModel selection;
    // The model asks for the category through a reference argument; the answer is the id given to
    // the category above.
    QObject::connect(&selection, &KVLearnSelectionModel::signalGetCategory, [](int& id) { id = 1; });
    QTreeView selectionTree;
    selectionTree.setModel(&selection);
    const QModelIndex subtree = tree.categoryLessonModel().index(0, 0);
    QScopedPointer<QMimeData> data(tree.categoryLessonModel().mimeData({subtree}));
    QStandardItemModel plainSelection;
    QTreeView plainSelectionTree;
    plainSelectionTree.setModel(&plainSelection);
    const double plainDrop = kvBenchMilliseconds(
        [&] { appendPlainLessons(plainSelection.invisibleRootItem(), category.getLessons().first()); });
    // Row -1 with an invalid parent is Qt's form for a drop on the view's empty area, not between
    // or onto items.
    const double drop = kvBenchMilliseconds([&] { selection.dropMimeData(data.data(), Qt::MoveAction, -1, 0, QModelIndex()); });
    report("learn selection: drop of a 2,011-lesson subtree", drop, plainDrop);
    // The shared state still points at the local category, so it is cleared before that goes out
    // of scope.
    KVMyLessonsGuiState::getInstance()->reset();
}

void benchCardInsert()
{
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    query.exec("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1)");
    // Counts i from 0 to 9,999, giving ids 1 to 10,000 and gapless order numbers from 0.
    query.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
               "INSERT INTO KVFileCard (id, orderID, cardType, title, question, answer, crib, fk_lesson_filecard, "
               "deleted, changed, object_changed_timestamp) "
               "SELECT i + 1, i, 0, 't', 'q' || i, 'a', '', 1, 0, 0, 1 FROM n");
    KVLesson lesson;
    facade()->loadLesson(nullptr, 1, lesson, false);
    facade()->loadAllFilecardsForLesson(&lesson, false, false);
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(&lesson);
    KVFileCardsTableModel model;
    model.fillWithLesson(&lesson);
    // rowCount() as the row places the card behind the last one, so no other card has to move.
    const double atEnd = kvBenchMilliseconds([&] { model.insertTableViewItemAndCreateFilecard(model.rowCount(), 1, &lesson); });
    KVFileCard single(&lesson);
    single.setOrderId(lesson.getFileCards().size());
    const double oneStore = kvBenchMilliseconds([&] { kvBenchRequire(facade()->storeFilecard(&single, 1, true), "storeFilecard"); });
    report("card added last to a 10,000-card lesson", atEnd, oneStore);
    // The lesson now holds 10,001 cards; inserting at row 5,000 shifts 5,001 of them, and with the
    // new card 5,002 take a new position. The baseline stays the single store, so the ratio shows
    // what the renumbering adds.
    const double inMiddle = kvBenchMilliseconds([&] { model.insertTableViewItemAndCreateFilecard(5000, 1, &lesson); });
    report("card added at row 5,000 (5,002 cards renumbered)", inMiddle, oneStore);
    KVMyLessonsGuiState::getInstance()->reset();
}

}

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    // The home and platform variables must be in place before QApplication is built and settings
    // are read: the run then stays in the temporary folder and needs no display.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    const QString path = home.path() + QStringLiteral("/bench.bdb");
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVOptionController::setDay(1, 3, 7, 14, 30, 60);
    KVOptionController::setLearnEngineMode(1);
    // A card count on the command line replaces the 100,000 (a short run).
    benchCardTable(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000);
    benchTrees();
    benchCardInsert();
    // Closed while the temporary folder still exists; home removes it, database included, when
    // main returns.
    facade()->closeDatabaseConnection();
    return 0;
}
