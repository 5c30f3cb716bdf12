/*
 * Checks the lesson tree model and the learn-selection model against a small category of stored
 * lessons that init() builds afresh for each run of a test function. A drag is played without a
 * view: a payload comes from mimeData() of the lesson model and goes straight into dropMimeData()
 * of the model under test. Afterwards the tests compare the titles shown, the lesson objects and
 * the database rows, since a move has to reach all three. The payload carries the addresses of
 * tree items, so the source model must stay unchanged between making a payload and dropping it.
 */
#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "KVCLTreeCategoryItem.h"
#include "KVCLTreeItemLearnSelection.h"
#include "KVCLTreeLessonItem.h"
#include "KVCategoryLessonModel.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLearnSelectionModel.h"
#include "KVModelMimeData.h"
#include "KVLessonTreeFixture.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/lessons-views.h"

// Lets a QVariant hold the pointer, which QSignalSpy needs to record a signal argument of this
// type.
Q_DECLARE_METATYPE(KVLesson*)

class TestKVLessonTrees : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init() and cleanup() around each test function, and around each row of a
    // data-driven one, so no test sees the lessons another has moved.
    void init();
    void cleanup();

    // Items and the base model
    void insertChildAtAppendsOutsideTheList_data();
    void insertChildAtAppendsOutsideTheList();
    void rowOfRootAndOfRemovedItem();
    void lessonItemWithoutLessonShowsPlaceholder();
    void learnSelectionItemLeavesOutMultimedia();
    void roleTable_data();
    void roleTable();
    void containsSearchesPreOrderWithoutStartItem();
    void walkTreeOnUnknownLessonChangesNothing();

    // The lesson payload
    void payloadBytes();
    void payloadRoundTripOfTwoRecords();

    // The lesson tree model
    void refusedDropsChangeNothing_data();
    void refusedDropsChangeNothing();
    void dropOntoMultimediaLessonOnlyCloses();
    void reorderAmongSiblingsStoresOnlyMovedLessons();
    void subLessonDroppedOnEmptyAreaBecomesTopLevel();
    void lessonMovedNextToEqualTitleIsRenamed();
    void titleLength_data();
    void titleLength();
    void siblingTitleIsRefusedWithSignal();
    void findLessonIndexAtAnyDepth();
    void categoryTitlesLoseLineBreaks();
    void foreignPayloadsAreRefused_data();
    void foreignPayloadsAreRefused();

    // The learn-selection model
    void dropShowsNonMultimediaTreeAndStoresAllIds();
    void dropUnderShownParentTakesOrderedPlace();
    void shownSubLessonMovesUnderDroppedLesson();
    void secondDropStoresTheSameUnion();
    void currentSelectionComesInPreOrder();
    void failedStoreLeavesTreeUnchanged();
    void foreignPayloadIsRefusedByLearnSelection();

private:
    QModelIndex indexOf(KVCategoryLessonModel& model, KVLesson* lesson);
    bool drop(KVTreeModel& target, KVCategoryLessonModel& source, KVLesson* lesson, int row,
              const QModelIndex& parent);
    // Ids that the database holds for the fixture category's selection under the given method, in
    // ascending order.
    QList<int> storedSelection(int method = 0);
    static QStringList titles(KVTreeModel& model, const QModelIndex& parent = QModelIndex());
    void slotGetCategory(int& category);

    // The fixture and both models are made in init() and deleted in cleanup(); the models must go
    // first, because their items refer to the fixture's lessons.
    KVLessonTreeFixture* m_pFixture = nullptr;
    KVCategoryLessonModel* m_pLessonModel = nullptr;
    KVLearnSelectionModel* m_pSelectionModel = nullptr;
    // One tester for each model; they check the rules of QAbstractItemModel again whenever the
    // model signals a change.
    QList<QAbstractItemModelTester*> m_testers;
    // A: A1 (A1a), A2; B (multimedia); C: C1, Cm (multimedia: Cm1); D
    KVLesson* m_a = nullptr;
    KVLesson* m_a1 = nullptr;
    KVLesson* m_a1a = nullptr;
    KVLesson* m_a2 = nullptr;
    KVLesson* m_b = nullptr;
    KVLesson* m_c = nullptr;
    KVLesson* m_c1 = nullptr;
    KVLesson* m_cm = nullptr;
    KVLesson* m_cm1 = nullptr;
    KVLesson* m_d = nullptr;
};

void TestKVLessonTrees::init()
{
    // QSignalSpy can copy the arguments of layoutAboutToBeChanged and layoutChanged only when
    // their types are registered.
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    m_pFixture = new KVLessonTreeFixture;
    m_a = m_pFixture->addLesson(QStringLiteral("A"));
    m_a1 = m_pFixture->addLesson(QStringLiteral("A1"), m_a);
    m_a1a = m_pFixture->addLesson(QStringLiteral("A1a"), m_a1);
    m_a2 = m_pFixture->addLesson(QStringLiteral("A2"), m_a);
    // The last argument makes the lesson a multimedia one, which the learn selection does not
    // show.
    m_b = m_pFixture->addLesson(QStringLiteral("B"), nullptr, true);
    m_c = m_pFixture->addLesson(QStringLiteral("C"));
    m_c1 = m_pFixture->addLesson(QStringLiteral("C1"), m_c);
    m_cm = m_pFixture->addLesson(QStringLiteral("Cm"), m_c, true);
    // Cm1 is not marked as multimedia itself, yet it lies below Cm and so has to stay out of the
    // learn selection's tree as well.
    m_cm1 = m_pFixture->addLesson(QStringLiteral("Cm1"), m_cm);
    m_d = m_pFixture->addLesson(QStringLiteral("D"));
    // Later checks read a changed value of 0 to show that a lesson was left alone, so the lessons
    // must count as stored before a test begins.
    m_pFixture->markAllStored();
    m_pLessonModel = new KVCategoryLessonModel;
    m_pSelectionModel = new KVLearnSelectionModel;
    // The testers are attached before fill(), so they watch the first build of the tree too. In
    // QtTest mode a broken model rule fails the running test.
    m_testers = {new QAbstractItemModelTester(m_pLessonModel, QAbstractItemModelTester::FailureReportingMode::QtTest),
                 new QAbstractItemModelTester(m_pSelectionModel,
                                              QAbstractItemModelTester::FailureReportingMode::QtTest)};
    // The slot answers through the signal's int reference. That needs a direct call, which the
    // default connection gives because both objects live in the same thread.
    connect(m_pSelectionModel, &KVLearnSelectionModel::signalGetCategory, this, &TestKVLessonTrees::slotGetCategory);
    m_pLessonModel->fill(&m_pFixture->category(), false);
    // A drop stores its selection under the current method, and storedSelection() reads method 0
    // by default.
    KVOptionController::setLearnEngineMode(0);
}

void TestKVLessonTrees::cleanup()
{
    // The testers hold on to the models, so they go before them.
    qDeleteAll(m_testers);
    m_testers.clear();
    delete m_pSelectionModel;
    delete m_pLessonModel;
    delete m_pFixture;
}

void TestKVLessonTrees::slotGetCategory(int& category)
{
    category = m_pFixture->category().getID();
}

// When the lesson is not in the model, findLessonIndex() leaves the result untouched and the
// caller gets an invalid index. Used as a drop's parent, such an index means the empty area, so a
// wrong lesson would silently turn into a top-level drop.
QModelIndex TestKVLessonTrees::indexOf(KVCategoryLessonModel& model, KVLesson* lesson)
{
    QModelIndex result;
    model.findLessonIndex(result, lesson);
    return result;
}

// Plays one drag of a single lesson. As usual in Qt, row -1 means a drop onto the parent itself,
// and a row from 0 on means a place among its children. The result tells whether the payload was
// taken, not whether something moved: drops that change nothing still give true.
bool TestKVLessonTrees::drop(KVTreeModel& target, KVCategoryLessonModel& source, KVLesson* lesson, int row,
                             const QModelIndex& parent)
{
    // mimeData() hands its object to the caller and dropMimeData() does not take it over, so it is
    // freed here.
    QScopedPointer<QMimeData> data(source.mimeData({indexOf(source, lesson)}));
    return target.dropMimeData(data.data(), Qt::MoveAction, row, 0, parent);
}

QList<int> TestKVLessonTrees::storedSelection(int method)
{
    KVDatabase* database = KVTestDatabase::facade();
    int selectionId = 0;
    database->getLearnSelectionId(selectionId, m_pFixture->category().getID(), method);
    QList<int> ids;
    database->loadAllLessonsOfALearnSelection(ids, selectionId);
    // Sorted so that a comparison tests which ids are stored and does not depend on the order in
    // which the database gives them.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Writes each top-level row as one string with its sub-tree in brackets, by calling itself for the
// children. A with the sub-lessons A1 and A2, and A1a below A1, becomes "A(A1(A1a),A2)", so one
// comparison covers titles, nesting and order.
QStringList TestKVLessonTrees::titles(KVTreeModel& model, const QModelIndex& parent)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString title = model.data(index).toString();
        const QStringList below = titles(model, index);
        if (!below.isEmpty())
            title += QStringLiteral("(%1)").arg(below.join(QLatin1Char(',')));
        result.append(title);
    }
    return result;
}

void TestKVLessonTrees::insertChildAtAppendsOutsideTheList_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedRow");
    QTest::newRow("front") << 0 << 0;
    QTest::newRow("last existing") << 1 << 1;
    QTest::newRow("child count") << 2 << 2;
    // With two children there, the places 0 to 2 are taken as given. A position outside them, such
    // as -1 or 9, falls back to the end, which is row 2.
    QTest::newRow("minus one") << -1 << 2;
    QTest::newRow("far behind") << 9 << 2;
}

void TestKVLessonTrees::insertChildAtAppendsOutsideTheList()
{
    QFETCH(int, position);
    QFETCH(int, expectedRow);
    KVCLTreeItem root(nullptr);
    root.appendChild(new KVCLTreeItem(&root));
    root.appendChild(new KVCLTreeItem(&root));
    // Passing the parent to the constructor does not enter the item in the parent's list; only
    // insertChildAt() does. Hence the count of 3 below, not 4.
    auto* item = new KVCLTreeItem(&root);
    root.insertChildAt(item, position);
    QCOMPARE(item->row(), expectedRow);
    QCOMPARE(root.childCount(), 3);
}

void TestKVLessonTrees::rowOfRootAndOfRemovedItem()
{
    KVCLTreeItem root(nullptr);
    auto* item = new KVCLTreeItem(&root);
    root.appendChild(item);
    // An item without a parent has no list to look itself up in, and reports row 0.
    QCOMPARE(root.row(), 0);
    // removeChild() takes the item out of the list but neither deletes it nor clears its parent
    // pointer. The item can still be asked for its row, and -1 says that it is not among the
    // children.
    root.removeChild(item);
    QCOMPARE(item->row(), -1);
    QCOMPARE(item->parent(), &root);
}

void TestKVLessonTrees::lessonItemWithoutLessonShowsPlaceholder()
{
    KVCLTreeLessonItem item(nullptr, nullptr, false);
    QCOMPARE(item.title(), KVLanguageText::ui(KVTextId::TreeLessonWithoutLesson));
    QCOMPARE(item.childCount(), 0);
    // Without this check, a placeholder text that came back empty would pass the comparison above.
    QVERIFY(!item.title().isEmpty());
}

void TestKVLessonTrees::learnSelectionItemLeavesOutMultimedia()
{
    KVCLTreeLessonItem source(m_c, nullptr, false);
    // C has the sub-lessons C1 and Cm. The item is built from the lesson tree's item and skips the
    // multimedia Cm with its sub-tree, which leaves one child.
    KVCLTreeItemLearnSelection item(&source, nullptr);
    QCOMPARE(item.title(), QStringLiteral("C"));
    QCOMPARE(item.childCount(), 1);
    QCOMPARE(item.child(0)->title(), QStringLiteral("C1"));
    QCOMPARE(item.getPrimaryKey(), m_c->getID());
}

void TestKVLessonTrees::roleTable_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("editMode");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("lesson display") << "lessons" << int(Qt::DisplayRole) << 0 << QVariant(QStringLiteral("A"));
    QTest::newRow("lesson edit") << "lessons" << int(Qt::EditRole) << 0 << QVariant(QStringLiteral("A"));
    QTest::newRow("lesson count") << "lessons" << int(Qt::UserRole) << 0 << QVariant(3);
    // Edit mode 1 turns the same role from the number of cards into the number of favourites, and
    // one card is marked below.
    QTest::newRow("lesson favourites") << "lessons" << int(Qt::UserRole) << 1 << QVariant(1);
    QTest::newRow("lesson tool tip") << "lessons" << int(Qt::ToolTipRole) << 0 << QVariant();
    QTest::newRow("selection display") << "selection" << int(Qt::DisplayRole) << 0 << QVariant(QStringLiteral("A"));
    // The learn selection gives 0 here although the lesson's own count is 3, so the two models
    // must not be expected to agree on this role.
    QTest::newRow("selection count") << "selection" << int(Qt::UserRole) << 0 << QVariant(0);
    QTest::newRow("selection edit") << "selection" << int(Qt::EditRole) << 0 << QVariant();
}

void TestKVLessonTrees::roleTable()
{
    QFETCH(QString, model);
    QFETCH(int, role);
    QFETCH(int, editMode);
    QFETCH(QVariant, expected);
    m_a->setFilecardCount(3);
    KVFileCard* favourite = m_a->createFileCard(QString(), QString(), QString(), QString(), -1);
    favourite->getFilecardUserdata()->setFavourite(true);
    m_a->createFileCard(QString(), QString(), QString(), QString(), -1);
    // Two cards are created but the count is set to 3, so the expected 3 can only come from the
    // count and not from the list of cards. Setting it again undoes whatever creating the cards
    // did to it.
    m_a->setFilecardCount(3);
    KVMyLessonsGuiState::getInstance()->setCurrentEditMode(KVMainviewNamespace::KVSpecialFilecardFilter(editMode));
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a, -1, QModelIndex()));
    // The casts give both branches of the conditional the same type, which two different model
    // classes do not have by themselves.
    KVTreeModel& tree = model == QLatin1String("lessons") ? static_cast<KVTreeModel&>(*m_pLessonModel)
                                                          : static_cast<KVTreeModel&>(*m_pSelectionModel);
    QCOMPARE(tree.data(tree.index(0, 0), role), expected);
}

void TestKVLessonTrees::containsSearchesPreOrderWithoutStartItem()
{
    KVCLTreeItem* root = m_pLessonModel->rootItem();
    KVCLTreeItem* itemA = root->child(0);
    QCOMPARE(m_pLessonModel->contains(m_a1a->getID(), root), itemA->child(0)->child(0));
    // The start item is not compared, only what lies below it: A is not found from A's own item,
    // and neither is D, which stands beside it.
    QCOMPARE(m_pLessonModel->contains(m_a->getID(), itemA), nullptr);
    QCOMPARE(m_pLessonModel->contains(m_d->getID(), itemA), nullptr);
    // The path reads row 2 for C, then row 1 for Cm, then row 0 for Cm1.
    QCOMPARE(m_pLessonModel->contains_const(m_cm1->getID(), root), root->child(2)->child(1)->child(0));
}

void TestKVLessonTrees::walkTreeOnUnknownLessonChangesNothing()
{
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a, -1, QModelIndex()));
    KVLesson stranger;
    // An id that no lesson of the fixture is expected to have.
    stranger.setID(9999);
    KVCLTreeLessonItem strangerItem(&stranger, nullptr, false);
    strangerItem.appendChild(new KVCLTreeLessonItem(&stranger, &strangerItem, false));
    m_pSelectionModel->walkTree(&strangerItem);
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("A(A1(A1a),A2)")});
    // Here walkTree() does find its lesson and takes A1 out together with A1a. The item passed in
    // belongs to the lesson model, so the match cannot rest on the item's address.
    m_pSelectionModel->walkTree(m_pLessonModel->rootItem()->child(0)->child(0));
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("A(A2)")});
}

// Pins the payload byte by byte, so that a change to the order or width of a field shows up here
// and not in a failed drag.
void TestKVLessonTrees::payloadBytes()
{
    KVTreeModel::KVMimeDataInput record;
    record.itemHandle = Q_UINT64_C(0x0102030405060708);
    record.row = 2;
    record.column = 0;
    const QByteArray withNullText = KVTreeModel::encodeLessonRecords({record});
    // QDataStream writes big-endian: eight bytes of handle, four each for row and column, then the
    // text. A null QString has no characters, only the length ffffffff. No record count stands in
    // front.
    QCOMPARE(withNullText.toHex(), QByteArray("0102030405060708" "00000002" "00000000" "ffffffff"));
    record.text = QStringLiteral("Ab");
    // The length counts bytes, not characters: "Ab" is two UTF-16 units, so 4, followed by 0041
    // and 0062.
    QCOMPARE(KVTreeModel::encodeLessonRecords({record}).toHex(),
             QByteArray("0102030405060708" "00000002" "00000000" "00000004" "00410062"));
}

void TestKVLessonTrees::payloadRoundTripOfTwoRecords()
{
    QScopedPointer<QMimeData> data(
        m_pLessonModel->mimeData({indexOf(*m_pLessonModel, m_a), indexOf(*m_pLessonModel, m_a1a)}));
    QVERIFY(data->hasFormat(KVTreeModel::LessonMimeType));
    // With no plain text in the payload, a text field has nothing to take from a lesson drag.
    QVERIFY(!data->hasText());
    const QList<KVTreeModel::KVMimeDataInput> records
        = KVTreeModel::decodeLessonRecords(data->data(KVTreeModel::LessonMimeType));
    QCOMPARE(records.size(), 2);
    // The handle is the address of the source model's item, widened to 64 bits so that the format
    // is the same for each pointer size.
    QCOMPARE(records.at(0).itemHandle, quint64(reinterpret_cast<quintptr>(m_pLessonModel->rootItem()->child(0))));
    QCOMPARE(records.at(0).text, QStringLiteral("A"));
    // The row counts within the item's own parent: A1a is the first child of A1.
    QCOMPARE(records.at(1).row, 0);
    QCOMPARE(records.at(1).text, QStringLiteral("A1a"));
    QCOMPARE(KVTreeModel::encodeLessonRecords(records), data->data(KVTreeModel::LessonMimeType));
}

void TestKVLessonTrees::refusedDropsChangeNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("onto itself") << "A" << "A";
    QTest::newRow("onto its sub-lesson") << "A" << "A1a";
    // A1 already lies below A, so this drop would change nothing; it is treated like the two
    // impossible ones.
    QTest::newRow("onto its direct parent") << "A1" << "A";
}

void TestKVLessonTrees::refusedDropsChangeNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    const QHash<QString, KVLesson*> lessons{{"A", m_a}, {"A1", m_a1}, {"A1a", m_a1a}};
    const QStringList before = titles(*m_pLessonModel);
    QSignalSpy dropped(m_pLessonModel, &KVCategoryLessonModel::signalLessonDragAndDropped);
    QSignalSpy layout(m_pLessonModel, &QAbstractItemModel::layoutChanged);
    // The model takes the payload and still leaves everything as it was, so the refusal shows only
    // in the missing signals and in the unchanged tree and row.
    QVERIFY(drop(*m_pLessonModel, *m_pLessonModel, lessons.value(source), -1,
                 indexOf(*m_pLessonModel, lessons.value(target))));
    QCOMPARE(titles(*m_pLessonModel), before);
    QCOMPARE(dropped.count(), 0);
    QCOMPARE(layout.count(), 0);
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("changed"), lessons.value(source)->getID()), 0);
}

// Unlike the refused drops above, this one runs through the whole sequence of signals although the
// tree stays the same. The two layout signals have to come as a pair, or views would be left
// waiting for the second.
void TestKVLessonTrees::dropOntoMultimediaLessonOnlyCloses()
{
    const QStringList before = titles(*m_pLessonModel);
    QSignalSpy dropped(m_pLessonModel, &KVCategoryLessonModel::signalLessonDragAndDropped);
    QSignalSpy aboutToChange(m_pLessonModel, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy layout(m_pLessonModel, &QAbstractItemModel::layoutChanged);
    QVERIFY(drop(*m_pLessonModel, *m_pLessonModel, m_d, -1, indexOf(*m_pLessonModel, m_b)));
    QCOMPARE(titles(*m_pLessonModel), before);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(aboutToChange.count(), 1);
    QCOMPARE(layout.count(), 1);
}

void TestKVLessonTrees::reorderAmongSiblingsStoresOnlyMovedLessons()
{
    // D goes between A and B: A keeps its place, D, B and C move.
    QVERIFY(drop(*m_pLessonModel, *m_pLessonModel, m_d, 1, QModelIndex()));
    QCOMPARE(titles(*m_pLessonModel).join(QLatin1Char(';')),
             QStringLiteral("A(A1(A1a),A2);D;B;C(C1,Cm(Cm1))"));
    // Each lesson's new row must agree in three places: the object's order id, the stored order id
    // and the category's own list.
    const QList<KVLesson*> order{m_a, m_d, m_b, m_c};
    for (int row = 0; row < order.size(); ++row) {
        QCOMPARE(order.at(row)->getOrderId(), row);
        QCOMPARE(m_pFixture->storedInt(QStringLiteral("orderID"), order.at(row)->getID()), row);
        QCOMPARE(m_pFixture->category().getLessons().at(row), order.at(row));
    }
    // A is still in row 0, so its row must not be written. C went from row 2 to row 3 and is
    // marked as changed.
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("changed"), m_a->getID()), 0);
    QVERIFY(!m_a->isModified());
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("changed"), m_a1->getID()), 0);
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("changed"), m_c->getID()), 1);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), m_d);
}

void TestKVLessonTrees::subLessonDroppedOnEmptyAreaBecomesTopLevel()
{
    // An invalid parent with row -1 is the empty area below the tree: the lesson goes to the end
    // of the top level.
    QVERIFY(drop(*m_pLessonModel, *m_pLessonModel, m_a1, -1, QModelIndex()));
    QCOMPARE(titles(*m_pLessonModel).join(QLatin1Char(';')),
             QStringLiteral("A(A2);B;C(C1,Cm(Cm1));D;A1(A1a)"));
    QCOMPARE(m_a1->getParentlessonForeignkey(), 0);
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("fk_parent_lesson"), m_a1->getID()), 0);
    // A1a moves along without a change of its own parent key. A2 closes the gap that A1 left,
    // going from order 1 to 0.
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("fk_parent_lesson"), m_a1a->getID()), m_a1->getID());
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("orderID"), m_a2->getID()), 0);
    QCOMPARE(m_a->getSubLessons().size(), 1);
}

void TestKVLessonTrees::lessonMovedNextToEqualTitleIsRenamed()
{
    KVLesson* twin = m_pFixture->addLesson(QStringLiteral("A2"), m_c);
    // The model built in init() does not know the new lesson, so it is filled again before
    // indexOf() looks for it.
    m_pLessonModel->fill(&m_pFixture->category(), false);
    QVERIFY(drop(*m_pLessonModel, *m_pLessonModel, twin, -1, indexOf(*m_pLessonModel, m_a)));
    // A already has a sub-lesson A2, so the newcomer is given a number: "A2" becomes "A2 2". The
    // lesson that was there first keeps its title.
    QCOMPARE(twin->getTitle(), QStringLiteral("A2 2"));
    QCOMPARE(twin->getParentlessonForeignkey(), m_a->getID());
    QCOMPARE(m_pFixture->storedInt(QStringLiteral("fk_parent_lesson"), twin->getID()), m_a->getID());
}

void TestKVLessonTrees::titleLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    // The longest title accepted has 254 characters; one more is refused with a message.
    QTest::newRow("254") << 254 << true;
    QTest::newRow("255") << 255 << false;
}

void TestKVLessonTrees::titleLength()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);
    // Has to exist before setData(), which reports a title that is too long through a dialog.
    KVScriptedDialogPresenter presenter;
    const QString title(length, QLatin1Char('x'));
    QCOMPARE(m_pLessonModel->setData(indexOf(*m_pLessonModel, m_d), title, Qt::EditRole), accepted);
    QCOMPARE(m_d->getTitle(), accepted ? title : QStringLiteral("D"));
    QCOMPARE(presenter.presented().size(), accepted ? 0 : 1);
    if (!accepted)
        QCOMPARE(presenter.presented().at(0).text, KVLanguageText::ui(KVTextId::LessonTitleTooLong));
}

void TestKVLessonTrees::siblingTitleIsRefusedWithSignal()
{
    QSignalSpy inUse(m_pLessonModel, &KVCategoryLessonModel::signalLessonTitleAlreadyInUse);
    QSignalSpy changed(m_pLessonModel, &QAbstractItemModel::dataChanged);
    // The result is true although the title is refused; callers learn of the refusal from the
    // signal. The dataChanged signal comes as well, while the title stays A2.
    QVERIFY(m_pLessonModel->setData(indexOf(*m_pLessonModel, m_a2), QStringLiteral("A1"), Qt::EditRole));
    QCOMPARE(inUse.count(), 1);
    QCOMPARE(inUse.at(0).at(0).toString(), QStringLiteral("A1"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_a2->getTitle(), QStringLiteral("A2"));
    // "Z" would be a free title, so the refusal here is due to the role alone.
    QVERIFY(!m_pLessonModel->setData(indexOf(*m_pLessonModel, m_a2), QStringLiteral("Z"), Qt::DisplayRole));
}

void TestKVLessonTrees::findLessonIndexAtAnyDepth()
{
    QModelIndex result;
    QVERIFY(m_pLessonModel->findLessonIndex(result, m_a1a));
    QCOMPARE(m_pLessonModel->lesson(result), m_a1a);
    QVERIFY(m_pLessonModel->lessonIndex(result, m_cm1));
    QCOMPARE(m_pLessonModel->lesson(result), m_cm1);
    KVLesson stranger;
    stranger.setID(9999);
    // A failed search must leave the caller's index as it was; indexOf() relies on that.
    const QModelIndex untouched = result;
    QVERIFY(!m_pLessonModel->findLessonIndex(result, &stranger));
    QCOMPARE(result, untouched);
    // Filled with true, the tree has one more level on top, an item whose lesson has the id -1.
    // From C1 the first parent is C and the second is that item.
    m_pLessonModel->fill(&m_pFixture->category(), true);
    QVERIFY(m_pLessonModel->findLessonIndex(result, m_c1));
    QCOMPARE(m_pLessonModel->lesson(result.parent().parent())->getID(), -1);
}

void TestKVLessonTrees::categoryTitlesLoseLineBreaks()
{
    m_pFixture->category().setTitle(QStringLiteral("Spra\nchen\r"));
    m_pLessonModel->fill(KVUserController::instance()->getCurrentUser());
    QCOMPARE(m_pLessonModel->data(m_pLessonModel->index(0, 0)).toString(), QStringLiteral("Sprachen"));
    // The line breaks are taken out of the category object too, not just out of the shown text.
    QCOMPARE(m_pFixture->category().getTitle(), QStringLiteral("Sprachen"));
    QVERIFY(!m_pLessonModel->data(m_pLessonModel->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    // Below the category stand its four top-level lessons A, B, C and D.
    QCOMPARE(m_pLessonModel->rowCount(m_pLessonModel->index(0, 0)), 4);
}

void TestKVLessonTrees::foreignPayloadsAreRefused_data()
{
    // Each row breaks one condition and keeps the other: a real item's handle in a plain
    // QMimeData, then the program's own data class with a handle that belongs to no item.
    QTest::addColumn<bool>("ownMimeData");
    QTest::newRow("another program's data") << false;
    QTest::newRow("handle of no live item") << true;
}

void TestKVLessonTrees::foreignPayloadsAreRefused()
{
    QFETCH(bool, ownMimeData);
    KVTreeModel::KVMimeDataInput record;
    // 0x10 is not the address of an object, so the model has to find out that the handle is
    // unknown without reading through it.
    record.itemHandle = ownMimeData ? Q_UINT64_C(0x10) : reinterpret_cast<quintptr>(m_pLessonModel->rootItem()->child(3));
    record.text = QStringLiteral("D");
    QScopedPointer<QMimeData> data(ownMimeData ? new KVModelMimeData(m_pLessonModel) : new QMimeData);
    data->setData(KVTreeModel::LessonMimeType, KVTreeModel::encodeLessonRecords({record}));
    const QStringList before = titles(*m_pLessonModel);
    // Here the result is false, unlike for drops of a known lesson onto a place that does not suit
    // it.
    QVERIFY(!m_pLessonModel->dropMimeData(data.data(), Qt::MoveAction, 0, 0, QModelIndex()));
    QCOMPARE(titles(*m_pLessonModel), before);
}

void TestKVLessonTrees::dropShowsNonMultimediaTreeAndStoresAllIds()
{
    QCOMPARE(storedSelection(), QList<int>());
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_c, -1, QModelIndex()));
    // The tree shows only C with C1, but the stored selection below also holds the multimedia Cm
    // and its sub-lesson Cm1.
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("C(C1)")});
    QList<int> expected{m_c->getID(), m_c1->getID(), m_cm->getID(), m_cm1->getID()};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(storedSelection(), expected);
    // B is multimedia and has no sub-lessons, so its drop alters neither the tree nor the stored
    // ids.
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_b, -1, QModelIndex()));
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("C(C1)")});
    QCOMPARE(storedSelection(), expected);
}

void TestKVLessonTrees::dropUnderShownParentTakesOrderedPlace()
{
    KVLesson* a3 = m_pFixture->addLesson(QStringLiteral("A3"), m_a);
    m_pLessonModel->fill(&m_pFixture->category(), false);
    // Puts A into the selection without its sub-lessons: A2 is never dropped and is missing from
    // the result.
    m_pSelectionModel->addLessonToRoot(static_cast<KVCLTreeLessonItem*>(m_pLessonModel->rootItem()->child(0)));
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, a3, -1, QModelIndex()));
    // A1 is dropped after A3 but must stand before it, since children follow the order of the
    // lessons and not that of the drops.
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a1, -1, QModelIndex()));
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("A(A1(A1a),A3)")});
}

void TestKVLessonTrees::shownSubLessonMovesUnderDroppedLesson()
{
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a1, -1, QModelIndex()));
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("A1(A1a)")});
    // A1 stood at the top level while its parent was not shown. Once A comes in, A1 must move
    // below it and not appear twice.
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a, -1, QModelIndex()));
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("A(A1(A1a),A2)")});
}

void TestKVLessonTrees::secondDropStoresTheSameUnion()
{
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_d, -1, QModelIndex()));
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a1, -1, QModelIndex()));
    const QList<int> stored = storedSelection();
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a1, -1, QModelIndex()));
    QCOMPARE(storedSelection(), stored);
    // D is one id, and A1 brings A1a along, which makes three. Dropping A1 again adds none.
    QCOMPARE(stored.size(), 3);
    // The extra brackets keep the macro from taking the comma inside the braces as the end of an
    // argument.
    QCOMPARE(titles(*m_pSelectionModel), (QStringList{QStringLiteral("A1(A1a)"), QStringLiteral("D")}));
}

void TestKVLessonTrees::currentSelectionComesInPreOrder()
{
    QList<int> ids;
    m_pSelectionModel->getCurrentLearnSelection(ids);
    QVERIFY(ids.isEmpty());
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_d, -1, QModelIndex()));
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a, -1, QModelIndex()));
    m_pSelectionModel->getCurrentLearnSelection(ids);
    // Each lesson comes before its sub-lessons. A and its sub-tree stand before D although D was
    // dropped first.
    QCOMPARE(ids, (QList<int>{m_a->getID(), m_a1->getID(), m_a1a->getID(), m_a2->getID(), m_d->getID()}));
}

void TestKVLessonTrees::failedStoreLeavesTreeUnchanged()
{
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_d, -1, QModelIndex()));
    // Without this table the next selection cannot be stored.
    QVERIFY(m_pFixture->database().execute(QStringLiteral("DROP TABLE KVLearnSelection_Lesson")));
    KVScriptedDialogPresenter presenter;
    // The payload is taken, so the result is still true. The failure shows in the message and in
    // the tree, which must keep D alone so that it matches what was stored.
    QVERIFY(drop(*m_pSelectionModel, *m_pLessonModel, m_a, -1, QModelIndex()));
    QCOMPARE(titles(*m_pSelectionModel), QStringList{QStringLiteral("D")});
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().at(0).text, KVLanguageText::ui(KVTextId::LearnSelectionNotStored));
}

void TestKVLessonTrees::foreignPayloadIsRefusedByLearnSelection()
{
    QScopedPointer<QMimeData> data(m_pLessonModel->mimeData({indexOf(*m_pLessonModel, m_a)}));
    QMimeData copy;
    // The same bytes with a live handle, only in a plain QMimeData: the class of the container
    // alone makes the model refuse.
    copy.setData(KVTreeModel::LessonMimeType, data->data(KVTreeModel::LessonMimeType));
    QVERIFY(!m_pSelectionModel->dropMimeData(&copy, Qt::MoveAction, -1, 0, QModelIndex()));
    QCOMPARE(m_pSelectionModel->rowCount(), 0);
    QCOMPARE(storedSelection(), QList<int>());
}

KV_TEST_MAIN(TestKVLessonTrees)
#include "tst_kvlessontrees.moc"
