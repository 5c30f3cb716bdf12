// kv-test: allow-warnings (the offscreen platform cannot raise a popup menu and says so)
#include <functional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "KVComboBoxFontSize.h"
#include "KVComboBoxLearningMethods.h"
#include "KVLanguageText.h"
#include "KVResizingStackedWidget.h"
#include "KVScreenFit.h"
#include "KVDialogStyle.h"
#include "KVTestMain.h"
#include "KVTranslucentMenu.h"
#include "texts/widgets-kit.h"

namespace {

// What the popup menu of a context-menu event showed, if any.
struct ShownMenu
{
    // Stays false, with both lists empty, when the right click opened no popup.
    bool shown = false;
    bool translucent = false;
    // texts and enabled run in parallel, one entry per action in menu order. Separators count too
    // and appear as "|", so index 3 of an editable field's menu is the cut entry, after undo, redo
    // and a separator.
    QStringList texts;
    QList<bool> enabled;
};

// Sends a right click to the widget; while a popup it opens runs, action is
// called with it and the popup is closed.
ShownMenu rightClick(QWidget& widget, const std::function<void(QMenu&)>& action = {})
{
    ShownMenu result;
    // Queued before the event is sent, because a popup that runs its own event loop would hold
    // sendEvent until something closes it. The lambda holds result by reference, so it has to run
    // before this function returns.
    QTimer::singleShot(0, [&result, action] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a popup nothing is recorded and action is not called, so checks placed inside
        // action are skipped silently; test the shown field for that.
        if (!menu)
            return;
        result.shown = true;
        result.translucent = menu->testAttribute(Qt::WA_TranslucentBackground);
        for (QAction* entry : menu->actions()) {
            result.texts << (entry->isSeparator() ? QStringLiteral("|") : entry->text());
            result.enabled << entry->isEnabled();
        }
        // Called after the entries were recorded, so texts and enabled describe the menu before
        // action triggered anything.
        if (action)
            action(*menu);
        menu->close();
    });
    const QPoint position(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, widget.mapToGlobal(position));
    QApplication::sendEvent(&widget, &event);
    // If the popup did not block sendEvent, the timer fires here. Without this call it would fire
    // after the return and write into a local variable that is gone.
    QCoreApplication::processEvents();
    return result;
}

// The expected entries of an editable field's menu, in the notation of ShownMenu::texts. Id 0
// marks a separator; it is spelled qint64(0) because a braced list in a range-for needs a single
// element type.
QStringList editableTexts()
{
    using namespace KVTextId;
    QStringList texts;
    for (qint64 id : {MenuUndoText, MenuRedoText, qint64(0), MenuCutText, MenuCopyText, MenuPasteText,
                      MenuDeleteText, qint64(0), MenuSelectAllText})
        texts << (id ? KVLanguageText::ui(id) : QStringLiteral("|"));
    return texts;
}

// Compares the whole text, mnemonic ampersand included. Returns null when nothing matches; the
// callers here trigger the result at once and so rely on the entry being in the menu.
QAction* entryWithText(QMenu& menu, qint64 textId)
{
    for (QAction* entry : menu.actions()) {
        if (entry->text() == KVLanguageText::ui(textId))
            return entry;
    }
    return nullptr;
}

// A shown window with a line edit and an editable combo box, already passed to KVTranslucentMenu.
// Tests change texts and policies after construction, so they exercise menus that are opened later
// than apply() ran.
struct MenuWindow
{
    // Must stay the first member: the initializers below use its address as parent, and its
    // destructor deletes the three children.
    QWidget window;
    QLineEdit* lineEdit = new QLineEdit(&window);
    QComboBox* comboBox = new QComboBox(&window);
    QMenu* menu = new QMenu(&window);

    MenuWindow()
    {
        comboBox->setObjectName(QStringLiteral("comboBoxUserName"));
        // Creates the combo box's inner line edit; contextMenuPolicies() dereferences
        // comboBox->lineEdit(), which is null for a combo box that is not editable.
        comboBox->setEditable(true);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(lineEdit);
        layout->addWidget(comboBox);
        KVDialogStyle::settleSizeBeforeShowing(&window);
        window.show();
        // Comes last, when both fields and the inner line edit of the combo box exist.
        KVTranslucentMenu::getInstance()->apply(window);
    }
};

// Names in stack order, so one comparison checks both which pages are in the stack and how many.
QStringList pageNames(const QStackedWidget& stack)
{
    QStringList names;
    for (int index = 0; index < stack.count(); ++index)
        names << stack.widget(index)->objectName();
    return names;
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot with a _data twin once per row
// of it. The tests build their own widgets, so no widget state passes from one to the next.
class TestKVWidgetKit : public QObject
{
    Q_OBJECT

private slots:
    void editableLineEditMenuSpeaksProgramLanguage();
    void menuEntriesStillAct();
    void readOnlyLineEditMenu();
    void contextMenuPolicies_data();
    void contextMenuPolicies();
    void rightClickBesideComboBoxTextShowsNothing();
    void applyOnMenuOnlySetsTranslucency();
    void roundedCorners_data();
    void roundedCorners();
    void resizingStackHoldsOnePage_data();
    void resizingStackHoldsOnePage();
    void resizingStackSizeHintFollowsPage();
    void fontSizeLookup_data();
    void fontSizeLookup();
    void fontSizePickedByUserEmitsOnce();
    void learningMethodsAfterConstruction();
    void learningMethodsRetranslateEmissions();
    void windowFittedToTheScreen_data();
    void windowFittedToTheScreen();
    void windowCentredOnTheScreen_data();
    void windowCentredOnTheScreen();
};

void TestKVWidgetKit::editableLineEditMenuSpeaksProgramLanguage()
{
    MenuWindow window;
    window.lineEdit->setText(QStringLiteral("Wort"));
    const ShownMenu menu = rightClick(*window.lineEdit);
    QVERIFY(menu.shown);
    QVERIFY(menu.translucent);
    QCOMPARE(menu.texts, editableTexts());
    // Pins the language with a literal. The comparison above takes both sides from the program's
    // texts or their lookup and would also hold in another language.
    QCOMPARE(KVLanguageText::ui(KVTextId::MenuPasteText), QStringLiteral("&Einfügen"));
}

// Three right clicks on one field, each building on the text the previous one left: undo empties
// it, paste fills it, select all marks it.
void TestKVWidgetKit::menuEntriesStillAct()
{
    MenuWindow window;
    QApplication::clipboard()->setText(QStringLiteral("Hallo"));
    // Typed rather than set, because QLineEdit::setText() clears the undo history and the undo
    // entry would then be disabled.
    QTest::keyClicks(window.lineEdit, QStringLiteral("ab"));

    const ShownMenu afterTyping = rightClick(*window.lineEdit, [](QMenu& menu) {
        entryWithText(menu, KVTextId::MenuUndoText)->trigger();
    });
    // Nothing selected: cut, copy and delete are off, as the toolkit decides.
    QCOMPARE(afterTyping.enabled, (QList<bool>{true, false, true, false, false, true, false, true, true}));
    // One undo takes back both letters, since typing without a break forms a single undo step. The
    // enabled flags checked above were recorded before this undo, which is why undo is on and redo
    // off there.
    QCOMPARE(window.lineEdit->text(), QString());

    // The field is empty at this point, so the result is exactly the clipboard text.
    rightClick(*window.lineEdit, [](QMenu& menu) { entryWithText(menu, KVTextId::MenuPasteText)->trigger(); });
    QCOMPARE(window.lineEdit->text(), QStringLiteral("Hallo"));

    const ShownMenu withText = rightClick(*window.lineEdit, [](QMenu& menu) {
        entryWithText(menu, KVTextId::MenuSelectAllText)->trigger();
    });
    // Index 0 is undo, available again because the paste can be taken back.
    QVERIFY(withText.enabled.at(0));
    QCOMPARE(window.lineEdit->selectedText(), QStringLiteral("Hallo"));
}

// A read-only field offers only what leaves the text alone: copy, a separator and select all, in
// the program's language.
void TestKVWidgetKit::readOnlyLineEditMenu()
{
    MenuWindow window;
    window.lineEdit->setText(QStringLiteral("fest"));
    window.lineEdit->setReadOnly(true);
    const ShownMenu menu = rightClick(*window.lineEdit);
    QCOMPARE(menu.texts, (QStringList{KVLanguageText::ui(KVTextId::MenuCopyText), QStringLiteral("|"),
                                      KVLanguageText::ui(KVTextId::MenuSelectAllText)}));
}

// Eight rows: four policies, each for the line edit and the combo box. The expected column
// describes the line edit; for the combo box the test replaces it in all rows but the default one.
void TestKVWidgetKit::contextMenuPolicies_data()
{
    QTest::addColumn<bool>("onComboBox");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("expected");

    const struct
    {
        const char* name;
        Qt::ContextMenuPolicy policy;
        const char* expected;
    } policies[] = {
        {"default", Qt::DefaultContextMenu, "translated"},
        {"none", Qt::NoContextMenu, "nothing"},
        {"custom", Qt::CustomContextMenu, "signal"},
        {"actions", Qt::ActionsContextMenu, "actions"},
    };
    for (bool onComboBox : {false, true}) {
        for (const auto& policy : policies)
            QTest::addRow("%s: %s", onComboBox ? "combo box" : "line edit", policy.name)
                << onComboBox << int(policy.policy) << QString::fromLatin1(policy.expected);
    }
}

// On the combo box, its policy governs the text field as long as it is the
// default one; otherwise the text field follows its own (default) policy.
void TestKVWidgetKit::contextMenuPolicies()
{
    QFETCH(bool, onComboBox);
    QFETCH(int, policy);
    QFETCH(QString, expected);

    MenuWindow window;
    // governing receives the policy, the action and the signal spy, while field is the widget that
    // is clicked. For the line edit rows they are the same object.
    QWidget* governing = onComboBox ? static_cast<QWidget*>(window.comboBox) : window.lineEdit;
    QLineEdit* field = onComboBox ? window.comboBox->lineEdit() : window.lineEdit;
    // With NoContextMenu a widget leaves the right click to its parent, which makes the combo
    // box's policy the one that counts.
    if (onComboBox)
        field->setContextMenuPolicy(Qt::NoContextMenu);
    governing->setContextMenuPolicy(Qt::ContextMenuPolicy(policy));
    // Added under every policy, not just ActionsContextMenu. The default rows therefore also show
    // that a widget's own action does not slip into the translated menu.
    governing->addAction(new QAction(QStringLiteral("Eigene Aktion"), governing));
    QSignalSpy requests(governing, &QWidget::customContextMenuRequested);
    // The text field goes back to its own default policy and should open the toolkit's menu. For
    // example, the row "combo box: custom" starts with "signal", becomes "untranslated" here, and
    // must then show a menu without the program's undo text and emit no request.
    if (onComboBox && policy != Qt::DefaultContextMenu) {
        field->setContextMenuPolicy(Qt::DefaultContextMenu);
        expected = QStringLiteral("untranslated");
    }

    const ShownMenu menu = rightClick(*field);

    // The last branch takes the "nothing" and "signal" rows of the line edit: a custom policy
    // opens no popup by itself, it only emits the request counted below.
    if (expected == QLatin1String("translated"))
        QCOMPARE(menu.texts, editableTexts());
    else if (expected == QLatin1String("untranslated"))
        QVERIFY(menu.shown && !menu.texts.contains(KVLanguageText::ui(KVTextId::MenuUndoText)));
    else if (expected == QLatin1String("actions") && !onComboBox)
        QCOMPARE(menu.texts, QStringList{QStringLiteral("Eigene Aktion")});
    else
        QVERIFY(!menu.shown);
    QCOMPARE(requests.count(), expected == QLatin1String("signal") && !onComboBox ? 1 : 0);
}

// Sends the click to the combo box itself instead of its text field. The same policy with the same
// kind of action does open a popup on the line edit in contextMenuPolicies(), so here its absence
// is the point.
void TestKVWidgetKit::rightClickBesideComboBoxTextShowsNothing()
{
    MenuWindow window;
    window.comboBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    window.comboBox->addAction(new QAction(QStringLiteral("Eigene Aktion"), window.comboBox));
    QVERIFY(!rightClick(*window.comboBox).shown);
}

void TestKVWidgetKit::applyOnMenuOnlySetsTranslucency()
{
    QMenu menu;
    // Set beforehand so that a style sheet written by apply() would show up as a difference.
    menu.setStyleSheet(QStringLiteral("QMenu { color: red; }"));
    KVTranslucentMenu::getInstance()->apply(menu);
    QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(menu.styleSheet(), QStringLiteral("QMenu { color: red; }"));
    // An empty mask means none was set: apply() on a bare menu that was not shown leaves its shape
    // alone.
    QVERIFY(menu.mask().isEmpty());
}

void TestKVWidgetKit::roundedCorners_data()
{
    QTest::addColumn<bool>("bottomRight");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<bool>("covered");

    // A 100 x 40 region covers x 0 to 99 and y 0 to 39, so (99, 39) is its outermost bottom-right
    // pixel, the first to go when that corner is rounded.
    QTest::newRow("rounded corner pixel") << true << QPoint(99, 39) << false;
    // Six pixels in from both edges, equal to the radius of 6 used in the test, and therefore
    // beyond the reach of the arc.
    QTest::newRow("inside the rounding") << true << QPoint(93, 33) << true;
    QTest::newRow("square top-left corner") << true << QPoint(0, 0) << true;
    QTest::newRow("square top-right corner") << true << QPoint(99, 0) << true;
    QTest::newRow("square bottom-left corner") << true << QPoint(0, 39) << true;
    QTest::newRow("all square: bottom-right") << false << QPoint(99, 39) << true;
}

void TestKVWidgetKit::roundedCorners()
{
    QFETCH(bool, bottomRight);
    QFETCH(QPoint, pixel);
    QFETCH(bool, covered);

    // The last flag is the bottom-right corner. The other three stay false, so the remaining
    // corners must be square in every row.
    const QRegion region = KVTranslucentMenu::roundedCorners(QSize(100, 40), 6, false, false, false, bottomRight);
    QCOMPARE(region.contains(pixel), covered);
    // Rounding takes pixels only near the corner; the region still touches all four edges and
    // keeps its full bounding rectangle.
    QCOMPARE(region.boundingRect(), QRect(0, 0, 100, 40));
    if (!bottomRight)
        QCOMPARE(region, QRegion(0, 0, 100, 40));
}

// The indexes count the five pages in the order they were added, not what the stack holds at the
// moment: after 2 only C is left, yet 0 still finds A. Indexes outside 0 to 4 empty the stack, and
// a later valid one fills it again, as in "7, 4".
void TestKVWidgetKit::resizingStackHoldsOnePage_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("2") << QList<int>{2} << QStringLiteral("C");
    QTest::newRow("2, 0") << QList<int>{2, 0} << QStringLiteral("A");
    QTest::newRow("2, 0, 7") << QList<int>{2, 0, 7} << QString();
    QTest::newRow("2, -1") << QList<int>{2, -1} << QString();
    QTest::newRow("7, 4") << QList<int>{7, 4} << QStringLiteral("E");
}

void TestKVWidgetKit::resizingStackHoldsOnePage()
{
    QFETCH(QList<int>, indexes);
    QFETCH(QString, shown);

    KVResizingStackedWidget stack;
    // Keeps the pages reachable after the stack has taken them out of its layout. It does not own
    // them; addWidget() made the stack their parent.
    QList<QWidget*> pages;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        auto* page = new QLabel(QString::fromLatin1(name));
        page->setObjectName(QString::fromLatin1(name));
        stack.addWidget(page);
        pages << page;
    }
    // isVisible() is false for every child of a hidden parent, so the visibility check below needs
    // the stack on screen.
    stack.show();
    for (int index : indexes)
        stack.setCurrentIndex(index);

    QCOMPARE(pageNames(stack), shown.isEmpty() ? QStringList() : QStringList{shown});
    for (QWidget* page : pages) {
        // Pages taken out of the stack remain its children, so they are still deleted with it and
        // can be brought back by index.
        QCOMPARE(page->parentWidget(), static_cast<QWidget*>(&stack));
        // Page names are never empty, so an empty shown means that all five pages must be hidden.
        QCOMPARE(page->isVisible(), page->objectName() == shown);
    }
    // An emptied stack has no current widget, and currentWidget() would be null.
    if (!shown.isEmpty())
        QCOMPARE(stack.currentWidget()->objectName(), shown);
}

// A plain QStackedWidget takes its size hint from the largest page; this one must follow the
// current page.
void TestKVWidgetKit::resizingStackSizeHintFollowsPage()
{
    KVResizingStackedWidget stack;
    auto* low = new QLabel(QStringLiteral("eine Zeile"));
    auto* high = new QLabel(QStringLiteral("eins\nzwei\ndrei\nvier\nfünf"));
    stack.addWidget(low);
    stack.addWidget(high);
    // Guards the test itself: with equally high pages the loop below would pass without showing
    // anything.
    QVERIFY(high->sizeHint().height() > low->sizeHint().height());

    // Ends on the low page again, so the hint has to shrink as well as grow.
    for (QLabel* page : {low, high, low}) {
        stack.setCurrentIndex(page == low ? 0 : 1);
        QCOMPARE(stack.sizeHint().height(), page->sizeHint().height());
    }
}

void TestKVWidgetKit::fontSizeLookup_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("emissions");

    QTest::newRow("12 has no point") << 12.0f << QStringLiteral("12") << 1;
    QTest::newRow("7.5") << 7.5f << QStringLiteral("7.5") << 1;
    QTest::newRow("7.25 is not in the list") << 7.25f << QStringLiteral("6") << 0;
    QTest::newRow("100 is not in the list") << 100.0f << QStringLiteral("6") << 0;
    QTest::newRow("6 is already selected") << 6.0f << QStringLiteral("6") << 0;
}

void TestKVWidgetKit::fontSizeLookup()
{
    QFETCH(float, size);
    QFETCH(QString, selected);
    QFETCH(int, emissions);

    KVComboBoxFontSize comboBox;
    QCOMPARE(comboBox.count(), 57);
    // Attached after construction, so only emissions caused by setCurrentFontSize() are counted.
    QSignalSpy changes(&comboBox, &KVComboBoxFontSize::currentFontSizeChanged);
    comboBox.setCurrentFontSize(size);
    QCOMPARE(comboBox.currentText(), selected);
    QCOMPARE(changes.count(), emissions);
    // first() may only be called on a list that has an element, hence the check on the rows
    // without emissions.
    if (emissions)
        QCOMPARE(changes.first().first().toFloat(), size);
    QCOMPARE(comboBox.getCurrentFontSize(), selected.toFloat());
}

void TestKVWidgetKit::fontSizePickedByUserEmitsOnce()
{
    KVComboBoxFontSize comboBox;
    comboBox.show();
    // The key press is sent once the box is on screen, as it would be for a user.
    QVERIFY(QTest::qWaitForWindowExposed(&comboBox));
    QSignalSpy changes(&comboBox, &KVComboBoxFontSize::currentFontSizeChanged);
    // End jumps to the last item, 72, as a user's key press in the closed box.
    QTest::keyClick(&comboBox, Qt::Key_End);
    QCOMPARE(comboBox.currentText(), QStringLiteral("72"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().first().toFloat(), 72.0f);
}

void TestKVWidgetKit::learningMethodsAfterConstruction()
{
    int emissions = 0;
    KVComboBoxLearningMethods comboBox;
    // Connected after the constructor has filled the box, so the zero checked at the end says that
    // reading items and the current method emits nothing; it says nothing about the constructor.
    connect(&comboBox, &KVComboBoxLearningMethods::currentLearningMethodChanged, [&emissions] { ++emissions; });
    QCOMPARE(comboBox.count(), 3);
    QCOMPARE(comboBox.currentIndex(), 0);
    QVERIFY(comboBox.getCurrentLearningMethod() == KVLearningMethod::instanceRandom());
    // Position, stored item data and method id are the same number, which lets a method be
    // selected by its index.
    for (int index = 0; index < 3; ++index) {
        QCOMPARE(comboBox.itemText(index), KVLearningMethod(index).getName());
        QCOMPARE(comboBox.itemData(index).toInt(), index);
    }
    QCOMPARE(emissions, 0);
}

// Refilling the items passes through "random" twice before the kept method returns.
void TestKVWidgetKit::learningMethodsRetranslateEmissions()
{
    KVComboBoxLearningMethods comboBox;
    // Moves away from the default entry before the connection is made, so this change is not among
    // the recorded ids and the refill has a selection to restore.
    comboBox.setCurrentIndex(1);
    QList<int> emitted;
    connect(&comboBox, &KVComboBoxLearningMethods::currentLearningMethodChanged,
            [&emitted](KVLearningMethod method) { emitted << method.getID(); });
    comboBox.retranslateUi();
    // The exact sequence matters to listeners: they see the random method twice before the
    // long-time one, although the selection is the same before and after.
    QCOMPARE(emitted, (QList<int>{KVLearningMethod::RandomId, KVLearningMethod::RandomId,
                                  KVLearningMethod::LongTimeId}));
    QCOMPARE(comboBox.currentIndex(), 1);
    QVERIFY(comboBox.getCurrentLearningMethod() == KVLearningMethod::instanceLongTime());
}

// Each side is first cut to the available size, then the frame is moved just far enough to lie
// inside. For "moved up and left", 900 + 1119 passes 1920, so x becomes 1920 - 1119 = 801, and 400
// + 800 passes 1040, so y becomes 240.
void TestKVWidgetKit::windowFittedToTheScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("fitted");
    const QRect netbook(0, 0, 1024, 600);
    QTest::newRow("form on a netbook") << QRect(0, 0, 1119, 800) << netbook << netbook;
    QTest::newRow("form on a full HD screen") << QRect(0, 0, 1119, 800) << QRect(0, 0, 1920, 1040)
                                              << QRect(0, 0, 1119, 800);
    QTest::newRow("form kept, moved up and left") << QRect(900, 400, 1119, 800) << QRect(0, 0, 1920, 1040)
                                                  << QRect(801, 240, 1119, 800);
    QTest::newRow("stored on a larger screen") << QRect(300, 200, 1800, 1100) << netbook << netbook;
    QTest::newRow("title bar above, panel at the top") << QRect(0, -84, 1024, 768) << QRect(0, 27, 1024, 573)
                                                      << QRect(0, 27, 1024, 573);
    // The available area need not start at 0. The width of 1119 fits into 1366 and stays, the
    // height drops from 800 to 768, and x moves from 100 to the left edge at 1920.
    QTest::newRow("right-hand screen") << QRect(100, 100, 1119, 800) << QRect(1920, 0, 1366, 768)
                                       << QRect(1920, 0, 1119, 768);
    QTest::newRow("fits as it is") << QRect(50, 60, 700, 500) << netbook << QRect(50, 60, 700, 500);
}

void TestKVWidgetKit::windowFittedToTheScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, fitted);
    // Works on plain rectangles, so the screens in the rows need not exist on the machine running
    // the test.
    QCOMPARE(KVScreenFit::fitted(frame, available), fitted);
}

// The leftover space is halved on each axis: (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 = 156.
void TestKVWidgetKit::windowCentredOnTheScreen_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("centred");
    QTest::newRow("portal on a large screen") << QSize(1024, 768) << QRect(0, 0, 1920, 1080)
                                              << QRect(448, 156, 1024, 768);
    QTest::newRow("portal on a netbook") << QSize(1024, 768) << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600);
    // Cutting and offset together: x is (1280 - 1024) / 2 = 128, while the height is cut from 768
    // to 741 and leaves y at the area's top, 27.
    QTest::newRow("portal below a panel") << QSize(1024, 768) << QRect(0, 27, 1280, 741) << QRect(128, 27, 1024, 741);
}

void TestKVWidgetKit::windowCentredOnTheScreen()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, centred);
    QCOMPARE(KVScreenFit::centred(frame, available), centred);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
KV_TEST_MAIN(TestKVWidgetKit)
#include "tst_kvwidgetkit.moc"
