// The my-lessons page on a database of about 100,000 cards in 5,000 lessons,
// each figure beside the same work done straight through the facade or in
// plain SQL in the same run: a reload that restores a category, a 1,000-card
// lesson and a card; rebuilding the learn selection from 2,000 stored
// lessons; moving a lesson tree of 50,000 cards to a box; 1,000 cards
// dropped onto another lesson; deleting all 10,000 cards of a lesson.
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QDateTime>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include "KVBenchSetUp.h"
#include "KVBenchTiming.h"
#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVCLTreeItem.h"
#include "KVCLTreeLessonItem.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLearnSelection.h"
#include "KVLearnSelectionModel.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTableViewFilecards.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMyLessonsView.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
// Lesson 1 holds 1,000 cards; lesson 2 is the root of 2,500 sub-lessons of
// 20 cards (50,000); every other top-level lesson holds 20 cards.
const int LargeLesson = 1;
const int TreeRoot = 2;
const int SubLessons = 2500;
const int Lessons = 5000;
const int DropSource = 3000;
const int DropTarget = 3001;
// Two top-level lessons of 10,000 cards each, with a medium, statistics and
// user data per card: one deleted through the page, one by the baseline.
const int DeletedCards = 10000;
// Takes the ids 5001 and 5002, directly above the generated lessons, so neither collides with the
// sequence in fillDatabase.
const int PageDeleted = Lessons + 1;
const int BaselineDeleted = Lessons + 2;

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// Looks up the facade's own connection by name, so the raw SQL reaches the same database and runs
// inside whatever transaction the caller has opened there. A failing statement is printed and the
// run goes on. The baselines use it too, not just the setup.
void execute(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    if (!query.exec(statement))
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(statement));
}

// The ratio is ours divided by the baseline: 30 ms against 20 ms prints 1.50, and a figure below 1
// means the page was the faster one.
void report(const char* what, double ours, double baseline)
{
    std::printf("%-58s %10.1f ms   baseline %10.1f ms   ratio %5.2f\n", what, ours, baseline, ours / baseline);
}

// Gives the opening of a statement, not a whole one: the caller appends an INSERT ... SELECT that
// reads from n. The recursion adds a row while i is below count, so i runs from 1 to count
// inclusive; a count of 0 would still give the row 1.
QString sequence(int count)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(count);
}

// The order matters: the later inserts select from KVFileCard and would find nothing before the
// cards exist. Integer division spreads the small lessons' cards: row 1001 becomes card 0 of
// lesson 3, row 1020 its card 19, row 1021 card 0 of lesson 4, and the last row, 100,960, lands in
// lesson 5000.
void fillDatabase()
{
    execute("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'Sprachen', 1)");
    // Lessons 3 to 2502 get lesson 2 as parent; the others get 0 and stand at the top level. The
    // order id equals the id.
    execute(sequence(Lessons) + "INSERT INTO KVLesson (id, orderID, title, fk_category, fk_parent_lesson) "
            "SELECT i, i, 'Lektion ' || i, 1, CASE WHEN i > 2 AND i <= 2 + " + QString::number(SubLessons)
            + " THEN 2 ELSE 0 END FROM n");
    // 1,000 cards in lesson 1, none in lesson 2, 20 in each other lesson.
    execute(sequence(1000 + (Lessons - 2) * 20) + "INSERT INTO KVFileCard (orderID, cardType, title, question, answer, "
            "crib, fk_lesson_filecard, deleted, changed, object_changed_timestamp) SELECT "
            "CASE WHEN i <= 1000 THEN i - 1 ELSE (i - 1001) % 20 END, 0, 't', 'Frage ' || i, 'Antwort ' || i, '', "
            "CASE WHEN i <= 1000 THEN 1 ELSE 3 + (i - 1001) / 20 END, 0, 0, 1 FROM n");
    execute(QString("INSERT INTO KVLesson (id, orderID, title, fk_category, fk_parent_lesson) VALUES "
                    "(%1, %1, 'Gelöscht', 1, 0), (%2, %2, 'Gelöscht roh', 1, 0)")
                .arg(PageDeleted)
                .arg(BaselineDeleted));
    // The first 10,000 rows go to the page's lesson and the rest to the baseline's. The modulo
    // restarts the order ids for the second lesson: row 10,001 gets 0 again.
    execute(sequence(2 * DeletedCards) + "INSERT INTO KVFileCard (orderID, cardType, title, question, answer, crib, "
            "fk_lesson_filecard, deleted, changed, object_changed_timestamp) SELECT (i - 1) % "
            + QString::number(DeletedCards) + ", 0, 't', 'Frage ' || i, 'Antwort ' || i, '', CASE WHEN i <= "
            + QString::number(DeletedCards) + " THEN " + QString::number(PageDeleted) + " ELSE "
            + QString::number(BaselineDeleted) + " END, 0, 0, 1 FROM n");
    const QString deletedLessons = QString("fk_lesson_filecard IN (%1, %2)").arg(PageDeleted).arg(BaselineDeleted);
    execute("INSERT INTO KVMedia (type, mediaName, fk_filecard, deleted, changed) SELECT 1, 'bild' || id || '.png', id, "
            "0, 0 FROM KVFileCard WHERE " + deletedLessons);
    execute("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, deleted, changed, "
            "object_changed_timestamp) SELECT id, 0, 0, 0, 0, 1 FROM KVFileCard WHERE " + deletedLessons);
    execute("INSERT INTO KVFilecardUserdata (fk_filecard, favourite, deleted, changed, object_changed_timestamp) "
            "SELECT id, 0, 0, 0, 1 FROM KVFileCard WHERE " + deletedLessons);
    // Comes after both card inserts, so that each card, those of the two lessons to be deleted
    // included, gets one row for each of the methods 0, 1 and 2, active and in box 1.
    for (int method = 0; method < 3; ++method)
        execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                        "fk_learning_method_id, active, deleted, changed, object_changed_timestamp) "
                        "SELECT id, 1, '1970-01-01T00:00:00.000Z', %1, 1, 0, 0, 1 FROM KVFileCard")
                    .arg(method));
}

// The id has to match the fk_user of the category that fillDatabase inserts.
void signIn()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->clear();
    user->setID(1);
}

// Position and flag live in a shared singleton and are set before reloadView, which is called
// without arguments. Callers that want no particular card pass -1.
void reloadAt(KVMyLessonsView& page, int lessonId, int cardId)
{
    KVMyLessonsGuiState::getInstance()->setCurrentState(1, lessonId, cardId);
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    page.reloadView();
}

// The first reload is not timed, so the figure is that of a repeated reload to the same place, not
// of the page's first filling.
void benchReload(KVMyLessonsView& page)
{
    const int card = 500;
    reloadAt(page, LargeLesson, card);
    const double ours = kvBenchMilliseconds([&] { reloadAt(page, LargeLesson, card); });
    // Comes before the baseline, which clears and refills the same shared user object.
    page.unsetUser();
    const double baseline = kvBenchMilliseconds([] {
        KVUser* user = KVUserController::instance()->getCurrentUser();
        user->clear();
        facade()->loadAllCategories(user, user->getCategorys());
        // Relies on the one category that fillDatabase inserted; first() must not be called on an
        // empty list.
        KVCategory* category = user->getCategorys().first();
        KVBusinessLogicObjectList<KVLesson> lessons;
        facade()->loadAllLessonsForCategory(category, lessons);
        for (KVLesson* lesson : lessons) {
            if (lesson->getID() == LargeLesson)
                facade()->loadAllFilecardsForLesson(lesson, true, false);
        }
        // Runs inside the timed part, so clearing up the lessons counts towards the baseline.
        lessons.deleteAll();
    });
    report("reloadView: category, 1,000-card lesson and card", ours, baseline);
}

// Walks the tree depth first and files every item below the given one under its lesson id; the
// starting item itself is left out. Each child is asked for its lesson object without a check, so
// none may lack one.
void collect(KVCLTreeItem* item, QHash<int, KVCLTreeItem*>& items)
{
    for (KVCLTreeItem* child : item->children()) {
        items.insert(child->lessonObject()->getID(), child);
        collect(child, items);
    }
}

// Stores a selection first and then times the page rebuilding it. The baseline does the same work
// in three steps: load the ids, index the whole tree once by lesson id, then look up each id in
// the hash instead of searching the tree for each.
void benchLearnSelection(KVMyLessonsView& page)
{
    reloadAt(page, LargeLesson, -1);
    int selectionId = 0;
    facade()->createEmptyLearnSelection(selectionId, 1, 1);
    KVLearnSelection selection;
    selection.setID(selectionId);
    selection.setCategoryId(1);
    selection.setLearningMethodId(1);
    // Runs from 3001 to 5000, both included, which makes 2,000 lessons, all of them above the
    // sub-lessons' last id of 2502.
    for (int id = Lessons - 1999; id <= Lessons; ++id)
        selection.appendLessonId(id);
    selection.setModified(true);
    facade()->storeLearnSelection(selection);
    KVOptionController::setLearnEngineMode(1);
    const double ours = kvBenchMilliseconds([&] { page.reloadLearnSelection(); });
    QList<int> shown;
    page.slotGetCurrentLearnSelection(shown);
    KVCategoryLessonModel& model = page.form()->treeViewCategoryLesson->categoryLessonModel();
    int found = 0;
    const double baseline = kvBenchMilliseconds([&] {
        QList<int> ids;
        facade()->loadAllLessonsOfALearnSelection(ids, selectionId);
        QHash<int, KVCLTreeItem*> items;
        collect(model.rootItem(), items);
        for (int id : ids)
            found += items.contains(id) ? 1 : 0;
    });
    std::printf("(%d lessons shown, %d found by the baseline)\n", int(shown.size()), found);
    report("learn selection rebuilt from 2,000 stored lessons", ours, baseline);
}

// Covers lessons 3 to 2502 and so leaves out the root, which holds no cards itself: 2,500 lessons
// of 20 cards give 50,000 ids.
QList<int> treeCardIds()
{
    QList<int> ids;
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    query.exec(QString("SELECT id FROM KVFileCard WHERE fk_lesson_filecard > 2 AND fk_lesson_filecard <= %1")
                   .arg(2 + SubLessons));
    while (query.next())
        ids.append(query.value(0).toInt());
    return ids;
}

// The page's part passes one list through all its calls: the root's keys and the sub-lessons are
// handled with it first, then the two facade calls work on what it holds.
void benchMoveToBox(KVMyLessonsView& page)
{
    reloadAt(page, TreeRoot, -1);
    KVLesson* root = page.currentLesson();
    // Mode 0 goes with the method id 0 that the facade calls below and the baseline's WHERE
    // clauses use.
    KVOptionController::setLearnEngineMode(0);
    QList<int> moved;
    const double ours = kvBenchMilliseconds([&] {
        facade()->getFilecardPrivateKeysForLesson(root->getID(), moved);
        page.moveCardsOfLessonsToBox(root->getSubLessons(), moved);
        facade()->moveFilecardsToBox(moved, 0, 1);
        facade()->deactivateFilecardsFirstBox(moved, 0, 1);
    });
    // The ids are read and joined before the clock starts, so the baseline times only the two
    // updates and their commit.
    const QList<int> ids = treeCardIds();
    QStringList list;
    for (int id : ids)
        list.append(QString::number(id));
    const QString idList = list.join(QLatin1Char(','));
    const double baseline = kvBenchMilliseconds([&] {
        QSqlDatabase connection = QSqlDatabase::database(facade()->connectionName());
        // One transaction spans both updates; without it SQLite would commit each by itself and
        // the baseline would pay for two commits.
        connection.transaction();
        execute("UPDATE KVFilecardLearningMethod SET currentBox = 2, changed = 1 WHERE fk_learning_method_id = 0 "
                "AND fk_filecard IN (" + idList + ")");
        execute("UPDATE KVFilecardLearningMethod SET active = 0, changed = 1 WHERE fk_learning_method_id = 0 "
                "AND fk_filecard IN (" + idList + ")");
        connection.commit();
    });
    std::printf("(%d cards moved, %d by the baseline)\n", int(moved.size()), int(ids.size()));
    report("lesson tree of 50,000 cards to box 1 (without the reload)", ours, baseline);
}

// Scrolls first because visualRect answers in viewport coordinates, which shift with the scroll
// position; the events need a point that lies inside the viewport.
QPoint centreOf(KVTreeViewCategoryLesson* tree, int lessonId)
{
    KVCategoryLessonModel& model = tree->categoryLessonModel();
    const QModelIndex index = model.indexOfItem(model.contains(static_cast<unsigned int>(lessonId), model.rootItem()));
    tree->scrollTo(index);
    return tree->visualRect(index).center();
}

void benchCardDrop(KVMyLessonsView& page)
{
    // Fills the source by SQL, so it holds its own 20 cards and the 1,000 of lesson 1, which is
    // empty from here on. The reload has to follow, as the page knows nothing of the change.
    execute(QString("UPDATE KVFileCard SET fk_lesson_filecard = %1 WHERE fk_lesson_filecard = %2")
                .arg(DropSource)
                .arg(LargeLesson));
    reloadAt(page, DropSource, -1);
    KVTableViewFilecards* table = page.form()->tableViewFilecards;
    KVTreeViewCategoryLesson* tree = page.form()->treeViewCategoryLesson;
    QModelIndexList rows;
    for (int row = 0; row < 1000; ++row)
        rows.append(table->model()->index(row, 0));
    // The caller owns the object that mimeData returns. Both events only point to it, so it is
    // deleted after the drop has been handled; later only the drop's accepted flag is read.
    QMimeData* data = table->model()->mimeData(rows);
    const QPoint target = centreOf(tree, DropTarget);
    // A real drop is preceded by a drag enter, so the view gets one too, outside the timing.
    QDragEnterEvent enter(target, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDropEvent drop(target, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns once the handler is done, so the whole drop is timed, but not work the
    // handler may post for later.
    const double ours = kvBenchMilliseconds([&] { QApplication::sendEvent(tree->viewport(), &drop); });
    delete data;
    // The same 1,000 cards, now in the target behind its own 20.
    KVLesson lesson;
    lesson.setID(DropTarget);
    facade()->loadAllFilecardsForLesson(&lesson, true, false);
    QList<KVFileCard*> cards;
    // Order ids 0 to 19 belong to the target's own cards, so the filter keeps those that came with
    // the drop. After a refused drop the list stays empty, and the printed line shows it with a
    // count of 0.
    for (KVFileCard* card : lesson.getFileCards()) {
        if (card->getOrderId() < 20)
            continue;
        // The cards come fresh from the database, so they are marked as modified by hand before
        // being stored.
        card->setModified(true);
        cards.append(card);
    }
    const double baseline = kvBenchMilliseconds([&] { kvBenchRequire(facade()->storeFilecard(cards, DropTarget, false), "storeFilecard"); });
    std::printf("(drop %s, %d cards stored by the baseline)\n", drop.isAccepted() ? "taken" : "refused",
                int(cards.size()));
    report("1,000 cards dropped onto another lesson", ours, baseline);
}


// Builds the text for an IN (...) list. A lesson without cards gives an empty string, and SQLite
// accepts the resulting empty list as matching nothing.
QString cardIdsOf(int lessonId)
{
    QStringList ids;
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    query.exec(QString("SELECT id FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(lessonId));
    while (query.next())
        ids.append(query.value(0).toString());
    return ids.join(QLatin1Char(','));
}

// Deleting here means setting a flag: the rows stay in the table and keep their lesson, so they
// can still be counted by it.
int deletedCardsOf(int lessonId)
{
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    query.exec(QString("SELECT count(*) FROM KVFileCard WHERE deleted = 1 AND fk_lesson_filecard = %1").arg(lessonId));
    return query.next() ? query.value(0).toInt() : 0;
}

void benchCardDelete(KVMyLessonsView& page)
{
    reloadAt(page, PageDeleted, -1);
    KVTableViewFilecards* table = page.form()->tableViewFilecards;
    table->selectAll();
    table->setCurrentIndex(table->model()->index(0, 0));
    // In Qt's usual selection modes setCurrentIndex replaces the selection with the one index, so
    // everything is selected again; the current index stays on the first row.
    table->selectAll();
    KVScriptedDialogPresenter presenter;
    // The answer is given before the action starts, so the timed call does not wait for a person.
    presenter.answer(QStringLiteral("yes"));
    KVDialogPresenter* previous = KVDialogPresenter::install(&presenter);
    const double ours = kvBenchMilliseconds([&] { page.menuActionRemoveFilecard(); });
    // The presenter lives on this function's stack, so the previous one must be back in place
    // before the function returns, or a dangling pointer would remain installed.
    KVDialogPresenter::install(previous);
    const QString ids = cardIdsOf(BaselineDeleted);
    const QString now = QString::number(QDateTime::currentMSecsSinceEpoch());
    const double baseline = kvBenchMilliseconds([&] {
        QSqlDatabase connection = QSqlDatabase::database(facade()->connectionName());
        // All five updates share one commit. For each card they touch one medium, three
        // learning-method rows, one statistics row, one user-data row and the card itself: 70,000
        // rows for 10,000 cards.
        connection.transaction();
        for (const char* table : {"KVMedia", "KVFilecardLearningMethod", "KVFilecardStatistics", "KVFilecardUserdata"})
            execute(QString("UPDATE %1 SET deleted = 1, changed = 1, object_changed_timestamp = %2 "
                            "WHERE fk_filecard IN (%3)")
                        .arg(table, now, ids));
        execute(QString("UPDATE KVFileCard SET deleted = 1, changed = 1, object_changed_timestamp = %1 "
                        "WHERE id IN (%2)")
                    .arg(now, ids));
        connection.commit();
    });
    // Both counts are read back from the database, so a deletion that fell short shows beside its
    // time.
    std::printf("(%d cards deleted, %d by the baseline)\n", deletedCardsOf(PageDeleted), deletedCardsOf(BaselineDeleted));
    report("10,000 selected cards deleted (question answered)", ours, baseline);
}
}

// Builds a throwaway database and runs the measurements on it one after another. They share that
// database and change it, so their order counts: the card drop empties lesson 1, which the reload
// and the learn selection open before it.
int main(int argc, char* argv[])
{
    // Line buffering lets each result appear as soon as it is printed, even when the output goes
    // to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    // The environment is set before QApplication is constructed, since Qt picks its platform
    // plugin there. The home directory is temporary and removed when main ends, so the run leaves
    // the real user's settings alone.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    // The tables have to exist before fillDatabase writes to them, and the connection before the
    // tables.
    facade()->initDatabaseConnectionPrivate(home.path() + QStringLiteral("/bench.bdb"), Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVOptionController::setLearnEngineMode(1);
    fillDatabase();
    signIn();
    {
        QWidget window;
        window.resize(1180, 680);
        // Declared after its parent window, so it is destroyed first and detaches itself; the
        // other way round the window would delete an object on the stack. The enclosing block ends
        // both before the user is cleared and the connection closed.
        KVMyLessonsView page(&window);
        page.resize(1180, 680);
        window.show();
        benchReload(page);
        benchLearnSelection(page);
        benchMoveToBox(page);
        benchCardDrop(page);
        benchCardDelete(page);
    }
    KVUserController::instance()->getCurrentUser()->clear();
    facade()->closeDatabaseConnection();
    return 0;
}
