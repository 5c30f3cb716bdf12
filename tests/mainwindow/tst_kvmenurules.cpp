/*
 * Checks which menu entries of the main window are enabled and visible for each kind of selection.
 * For every test init() builds a new database and window, select() puts categories, lessons and
 * cards into shared singletons, and emitting aboutToShow() on a menu makes the window bring its
 * entries up to date. The expected lists build on one another, from a category to a lesson to a
 * card. Two tests work on a KVMenuStateHandler of their own, with no selection made. Because the
 * singletons outlive a test, cleanup() has to reset them before the next data row.
 */
#include <memory>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "KVCategory.h"
#include "KVCopyPasteService.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVMainView.h"
#include "KVMenuStateHandler.h"
#include "KVMyLessonsGuiState.h"
#include "KVScreenshot.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMainView.h"

namespace {

// The situations select() can build. They are steps along one path rather than independent flags:
// a lesson implies a category, and Card or ClipboardFilled implies a lesson that holds a card.
enum Selection { Nothing, Category, Lesson, MultimediaLesson, LessonInCloud, EmptyLesson, Card, ClipboardFilled };

// The registered entries, in registration order; rows 13 to 16 hide when disabled.
const QStringList Entries{"actionRemoveCategory", "actionRenameCategory", "actionCreateLesson", "actionImportContent",
                          "actionImportFromCSV", "actionExportCategory", "actionExportContent", "viewWithoutSidebar",
                          "viewSingleCard", "actionRemoveLesson", "actionRenameLesson", "submenuShareLesson",
                          "actionImportVideoLesson", "actionImportfromEpub", "actionImportEpubLesson",
                          "actionImportAttachmentLesson", "actionExportLessonToXML", "actionNewFilecard",
                          "actionCopyFilecard", "actionPasteFilecard", "actionPrintLesson", "subMenuMoveLesson",
                          "submenuMoveCardsToBoxFromLesson", "actionRemoveFilecard",
                          "submenuMoveCardToBoxFromFilecard"};
const QStringList HiddenWhenDisabled{"actionImportVideoLesson", "actionImportfromEpub", "actionImportEpubLesson",
                                     "actionImportAttachmentLesson"};

// Takes the first seven of Entries by position, actionRemoveCategory to actionExportContent, and
// adds the four import entries. Inserting or moving a name near the top of Entries therefore
// changes what these tests expect.
QStringList categoryEntries()
{
    return Entries.mid(0, 7) + HiddenWhenDisabled;
}

// A current lesson implies a current category, so the lesson's nine entries come on top of the
// category's eleven. Of the 25 entries five stay out: sharing, copying, pasting, and removing or
// moving a single card need more than a lesson.
QStringList lessonEntries()
{
    return categoryEntries()
           + QStringList{"viewWithoutSidebar", "viewSingleCard", "actionRemoveLesson", "actionRenameLesson",
                         "actionExportLessonToXML", "actionNewFilecard", "actionPrintLesson", "subMenuMoveLesson",
                         "submenuMoveCardsToBoxFromLesson"};
}

}

// addColumn() and QFETCH need the enum as a meta type, and the macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Selection)

class TestKVMenuRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registrationsFollowTheSelection_data();
    void registrationsFollowTheSelection();
    void completeViewStaysEnabled();
    void emptyRuleListHolds();
    void removeMenuRemovesTheFirstMatchOnly();
    void screenshotOfTheLessonMenu();

private:
    void select(Selection selection);
    QObject* entry(const QString& name) const;
    bool isEnabled(const QString& name) const;

    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<KVMainView> m_pWindow;
};

void TestKVMenuRules::init()
{
    // The database and an emptied user are in place before the window is built, so the window
    // starts without any category.
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    KVUserController::instance()->getCurrentUser()->clear();
    m_pWindow = std::make_unique<KVMainView>();
}

void TestKVMenuRules::cleanup()
{
    // The window goes first, while the state it shows is still there, and the database last.
    // Without the resets between them the category, lesson or clipboard of one data row would
    // still count in the next.
    m_pWindow.reset();
    KVMyLessonsGuiState::getInstance()->reset();
    KVCopyPasteService::instance()->clearFilecards();
    KVUserController::instance()->getCurrentUser()->clear();
    m_pDatabase.reset();
}

// Builds the selection level by level and returns as soon as the wanted level is reached, so
// whatever lies deeper stays as cleanup() left it.
void TestKVMenuRules::select(Selection selection)
{
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    if (selection == Nothing)
        return;
    KVCategory* category = KVUserController::instance()->getCurrentUser()->createCategory(QStringLiteral("Sprachen"), 1);
    state->setCurrentCategory(category);
    if (selection == Category)
        return;
    KVLesson* lesson = category->createLesson(QStringLiteral("Verben"));
    // Both values are set for every lesson, so the rows for a multimedia lesson and a lesson with
    // a server id differ from the plain lesson in just one property.
    lesson->setMultimediaLesson(selection == MultimediaLesson);
    lesson->setLessonCloudID(selection == LessonInCloud ? 42 : 0);
    state->setCurrentLesson(lesson);
    // Leaves before the card is added: the lesson is current but holds nothing, which is what
    // disables submenuMoveCardsToBoxFromLesson.
    if (selection == EmptyLesson)
        return;
    auto* card = new KVFileCard();
    lesson->addFilecard(card);
    // Adding a card to the lesson does not make it the current one. The plain lesson row relies on
    // this when it expects copying and removing a card to be disabled.
    if (selection == Card)
        state->setCurrentFilecard(card);
    if (selection == ClipboardFilled)
        KVCopyPasteService::instance()->setFilecardIds({7});
}

// Finds a registered entry, which may be a menu or an action, and gives null if the name fits
// neither. The two view entries are found by their position in the view menu, so that menu's order
// matters here.
QObject* TestKVMenuRules::entry(const QString& name) const
{
    const QList<QAction*> views = m_pWindow->viewMenu()->actions();
    if (name == QLatin1String("viewWithoutSidebar"))
        return views.at(1);
    if (name == QLatin1String("viewSingleCard"))
        return views.at(2);
    if (auto* menu = m_pWindow->findChild<QMenu*>(name))
        return menu;
    return m_pWindow->findChild<QAction*>(name);
}

// The name has to resolve, because the result of entry() is used without a check; the loop over
// Entries verifies it first.
bool TestKVMenuRules::isEnabled(const QString& name) const
{
    QObject* object = entry(name);
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu->isEnabled();
    return qobject_cast<QAction*>(object)->isEnabled();
}

void TestKVMenuRules::registrationsFollowTheSelection_data()
{
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("nothing") << Nothing << QStringList();
    QTest::newRow("category") << Category << categoryEntries();
    QTest::newRow("lesson") << Lesson << lessonEntries();
    // Starts from the category's entries because a multimedia lesson lacks five of the plain
    // lesson's: both views, the XML export, the new card and printing.
    QTest::newRow("multimedia lesson")
        << MultimediaLesson
        << categoryEntries()
               + QStringList{"actionRemoveLesson", "actionRenameLesson", "subMenuMoveLesson",
                             "submenuMoveCardsToBoxFromLesson"};
    QTest::newRow("lesson with server id") << LessonInCloud << lessonEntries() + QStringList{"submenuShareLesson"};
    QStringList empty = lessonEntries();
    empty.removeAll(QStringLiteral("submenuMoveCardsToBoxFromLesson"));
    QTest::newRow("lesson without sub-lessons and cards") << EmptyLesson << empty;
    QTest::newRow("card") << Card
                          << lessonEntries()
                                 + QStringList{"actionCopyFilecard", "actionRemoveFilecard",
                                               "submenuMoveCardToBoxFromFilecard"};
    QTest::newRow("card clipboard filled") << ClipboardFilled << lessonEntries() + QStringList{"actionPasteFilecard"};
}

void TestKVMenuRules::registrationsFollowTheSelection()
{
    QFETCH(Selection, selection);
    QFETCH(QStringList, enabled);
    select(selection);
    // Emitting the signal directly updates the entries without popping the menu up.
    m_pWindow->form()->menuLesson->aboutToShow();
    for (const QString& name : Entries) {
        QVERIFY2(entry(name), qPrintable(name));
        QVERIFY2(isEnabled(name) == enabled.contains(name), qPrintable(name));
        // Visibility is checked for actions and not for menus. With nothing selected
        // actionImportFromCSV is disabled but still visible, while actionImportVideoLesson is
        // disabled and hidden.
        if (auto* action = qobject_cast<QAction*>(entry(name)))
            QVERIFY2(action->isVisible() == (!HiddenWhenDisabled.contains(name) || enabled.contains(name)),
                     qPrintable(name));
    }
    QVERIFY(!m_pWindow->form()->actionImportAudioLesson->isVisible());
}

// With nothing selected the first view entry stays enabled although its neighbour is disabled by
// the same update.
void TestKVMenuRules::completeViewStaysEnabled()
{
    m_pWindow->viewMenu()->aboutToShow();
    QVERIFY(m_pWindow->viewMenu()->actions().at(0)->isEnabled());
    QVERIFY(!m_pWindow->viewMenu()->actions().at(1)->isEnabled());
}

void TestKVMenuRules::emptyRuleListHolds()
{
    QAction action(nullptr);
    // Disabled and hidden to begin with, so that the two checks can pass only if the update itself
    // enables and shows the action.
    action.setEnabled(false);
    action.setVisible(false);
    KVMenuStateHandler handler;
    handler.addAction(&action, {}, true);
    handler.updateMenuState();
    QVERIFY(action.isEnabled());
    QVERIFY(action.isVisible());
    QVERIFY(KVMenuRuleHandler().checkRules({}));
}

void TestKVMenuRules::removeMenuRemovesTheFirstMatchOnly()
{
    QMenu first;
    QMenu second;
    QMenu third;
    QMenu unregistered;
    KVMenuStateHandler handler;
    // No category is selected in this test, so this rule fails and disables the menu.
    handler.addMenu(&first, {KVMenuRuleHandler::CategorySelected});
    handler.addMenu(&second, {KVMenuRuleHandler::CategorySelected});
    handler.addMenu(&third, {});
    handler.addMenu(&third, {KVMenuRuleHandler::CategorySelected});
    handler.removeMenu(&unregistered);
    handler.updateMenuState();
    QVERIFY(!first.isEnabled());
    // The third menu is registered twice. Its empty rule list would enable it, but the later
    // record is applied after that and disables it.
    QVERIFY(!third.isEnabled());
    // The record at the third place goes; the later one of the same menu
    // still disables it, and the other menus keep theirs.
    handler.removeMenu(&third);
    // All three are enabled by hand, so a menu found disabled after the next update must still
    // have a record.
    for (QMenu* menu : {&first, &second, &third})
        menu->setEnabled(true);
    handler.updateMenuState();
    QVERIFY(!third.isEnabled());
    QVERIFY(!first.isEnabled());
    QVERIFY(!second.isEnabled());
}

void TestKVMenuRules::screenshotOfTheLessonMenu()
{
    select(Card);
    m_pWindow->retranslateUi();
    QMenu* menu = m_pWindow->form()->menuLesson;
    menu->aboutToShow();
    // The menu is never popped up, so it is given its style and its full size here before it is
    // drawn into the picture.
    menu->ensurePolished();
    menu->adjustSize();
    KVScreenshot::save(*menu, QStringLiteral("mainwindow-lesson-menu"));
    QVERIFY(m_pWindow->form()->actionNewFilecard->isEnabled());
}

KV_TEST_MAIN(TestKVMenuRules)
#include "tst_kvmenurules.moc"
