// The palette windows fix their size, which the offscreen platform warns
// about.
// kv-test: allow-warnings
#include <csignal>
#include <memory>

#include <QAction>
#include <QEventLoop>
#include <QCursor>
#include <QFile>
#include <QGridLayout>
#include <QRegion>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QWebEngineScript>
#include <QWindow>

#include "KVCharTable.h"
#include "KVExpandingButton.h"
#include "KVFixedPlatformIdentity.h"
#include "KVFormulaButton.h"
#include "KVFormulaDialogPresenter.h"
#include "KVLatexFormulaDialog.h"
#include "KVMultilineToolBar.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScreenshot.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUrlRecorder.h"
#include "KVUserSettingsService.h"
#include "KvLatexFormulaLineEdit.h"
#include "KvLatexFormulaPage.h"
#include "KvLatexFormulaWebEngineView.h"

namespace {

// Drives the formula dialog, its parts and the character table with simulated keys, clicks and
// scripts, and checks the signals, geometry and results that follow. Text goes from the input
// field to the preview page as a render request, after a typing delay or at once on Return; the
// page reports when it has finished, and that report allows OK, which hands back the LaTeX text
// and an SVG. The tests share the stored settings of two users, set up once, and the current user,
// reset before each test. Static helpers open the dialog, find palette buttons and wait for a
// rendering, so most dialog tests begin from the same state.
const int RenderWait = 30000;
// Two users with separate stored settings; init() makes the first one current, and the geometry
// test switches to the second.
const QString Anna = QStringLiteral("anna@example.org");
const QString Bert = QStringLiteral("bert@example.org");

// Turns the asynchronous runJavaScript() into a blocking call: the local event loop runs until the
// callback has stored the value. The callback captures locals by reference, which holds because
// the function leaves exec() only after the callback has quit the loop. Scripts in
// ApplicationWorld share the DOM with the page but not its JavaScript globals.
QVariant runInPage(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    QEventLoop loop;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value;
        loop.quit();
    });
    loop.exec();
    return result;
}

// MathJax keeps the source of a formula in a script element whose type begins with math/tex, so
// this reads back what the page was really given, not what the field holds. Only the first such
// element is read; without one the script throws and the result is an empty string.
QString typesetSource(QWebEnginePage* page)
{
    return runInPage(page, QStringLiteral("document.querySelector('script[type^=\"math/tex\"]').text")).toString();
}

// Makes actions labelled 0 to count - 1 that belong to the owner. Callers declare the owner before
// the toolbar or button that takes the actions, so the actions outlive it.
QList<QAction*> plainActions(int count, QObject* owner)
{
    QList<QAction*> actions;
    for (int index = 0; index < count; ++index)
        actions.append(new QAction(QString::number(index), owner));
    return actions;
}

// Lengths of the rows from top to bottom. Widgets placed in a QToolBar are counted too, because
// the toolbar keeps an action for each of them.
QList<int> rowSizes(const KVMultilineToolBar& block)
{
    QList<int> sizes;
    for (QToolBar* row : block.rows())
        sizes.append(row->actions().size());
    return sizes;
}

}

// The formula field, the preview page, the palette widgets and the formula
// dialog with the packaged MathJax laid out beside the test programs, and the
// special-character table.
class TestKVLatexFormulaDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once at the start, init() before each
    // test and each data row, and a slot ending in _data supplies the rows for the test of the
    // same name.
    void initTestCase();
    void init();

    void returnRendersAtOnce_data();
    void returnRendersAtOnce();
    void typingPostponesRendering();
    void clearButtonFollowsText();
    void pageReportsMarkerAndRefusesLinks();
    void newWindowsReachOnlyTheBrowser_data();
    void newWindowsReachOnlyTheBrowser();

    void blockRows_data();
    void blockRows();
    void popupIsPlacedBelowLeft();
    void formulaButtonEmitsItsSnippetOnce();

    void okWaitsForTheRenderingReport();
    void formulasComeBackUnchanged_data();
    void formulasComeBackUnchanged();
    void reportForAnOlderTextKeepsOkDisabled();
    void previewLoadsItsPageOnce();
    void previewComesBackAfterItsRenderProcessEnds();
    void closingIsCancel();
    void askingRunsTheDialogOnce_data();
    void askingRunsTheDialogOnce();
    void eachUserHasOwnGeometry();
    void paletteIsFourByFour();
    void snippets_data();
    void snippets();
    void tooltipsAreOwnTexts();
    void snippetReplacesSelection();
    void onePopupOpenAtATime();
    void palettFollowsTheDialog();
    void paletteOpensAsToolWindowOfTheDialog();
    void screenshot();

    void charTableIsFourByThree();
    void charTableButtonEmitsItsCharacterOnce();
    void charTableShownAgainStaysPut();
    void charTableMaskFollowsItsSize();

private:
    static std::unique_ptr<KVLatexFormulaDialog> shownDialog();
    static KVFormulaButton* buttonFor(const KVLatexFormulaDialog& dialog, const QString& snippet);
    static void renderAndWait(KVLatexFormulaDialog& dialog, const QString& formula);
    // The preview as the dialog sets it up, with x^2 rendered.
    static void renderInPreview(KvLatexFormulaWebEngineView& view, KvLatexFormulaPage& page);
};

// The order matters: the fixed platform identity is in place before the system id is reloaded, and
// the settings are emptied before the users are added, since clearing them later would drop
// whatever addUser() had stored there. Starting from empty settings also keeps values of an
// earlier run, such as a window size, out of the results.
void TestKVLatexFormulaDialog::initTestCase()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    QSettings().clear();
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVSettingsService::addUser(Bert, QUuid::createUuid());
}

void TestKVLatexFormulaDialog::init()
{
    // Needed before each test because eachUserHasOwnGeometry() leaves the other user current.
    KVUserController::instance()->getCurrentUser()->setName(Anna);
}

// The renderings column is the number of render signals expected directly after the key. Return
// gives one; keypad Enter and a letter give none at that moment. Keys and modifiers travel as int
// and are cast back to their Qt types in the test.
void TestKVLatexFormulaDialog::returnRendersAtOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("renderings");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
}

void TestKVLatexFormulaDialog::returnRendersAtOnce()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, renderings);
    KvLatexFormulaLineEdit field;
    field.show();
    // Typed before the spy exists, and the count below is taken without waiting for the typing
    // delay, so a counted signal comes from the tested key itself.
    QTest::keyClicks(&field, QStringLiteral("x^2"));
    QSignalSpy rendered(&field, &KvLatexFormulaLineEdit::signalRenderFormulaAfterTyping);
    QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(rendered.count(), renderings);
    if (renderings)
        QCOMPARE(rendered.first().first().toString(), QStringLiteral("x^2"));
}

// Shows that a key restarts the delay instead of leaving the first one running. The three keys are
// half a delay apart and the check comes half a delay after the last, so 1.5 delays have passed
// since the first key; a timer that was not restarted would have fired at 1.0.
void TestKVLatexFormulaDialog::typingPostponesRendering()
{
    KvLatexFormulaLineEdit field;
    field.show();
    QSignalSpy rendered(&field, &KvLatexFormulaLineEdit::signalRenderFormulaAfterTyping);
    QSignalSpy disabled(&field, &KvLatexFormulaLineEdit::signalDisableOkButton);
    for (const QChar letter : QStringLiteral("abc")) {
        QTest::keyClick(&field, letter.toLatin1());
        QTest::qWait(KvLatexFormulaLineEdit::TypingDelay / 2);
    }
    // Unlike the rendering, the request to disable OK is not postponed: it comes once per typed
    // letter.
    QCOMPARE(disabled.count(), 3);
    QCOMPARE(rendered.count(), 0);
    // About half a delay is still to run here, so twice the delay leaves ample room. The signal
    // carries the whole text, not the last letter.
    QVERIFY(rendered.wait(KvLatexFormulaLineEdit::TypingDelay * 2));
    QCOMPARE(rendered.first().first().toString(), QStringLiteral("abc"));
    // Waits longer than one more full delay to show that the timer does not repeat.
    QTest::qWait(KvLatexFormulaLineEdit::TypingDelay + 200);
    QCOMPARE(rendered.count(), 1);
}

void TestKVLatexFormulaDialog::clearButtonFollowsText()
{
    KvLatexFormulaLineEdit field;
    field.show();
    // The field's tool buttons are told apart by their order among its children: the first one
    // clears the text, and palettFollowsTheDialog() uses the last one to bring back the palette.
    // Adding a button before or after them would change what both tests click.
    auto* clearButton = field.findChildren<QToolButton*>().first();
    QVERIFY(clearButton->isHidden());
    QTest::keyClicks(&field, QStringLiteral("x"));
    QVERIFY(clearButton->isVisible());
    QTest::mouseClick(clearButton, Qt::LeftButton);
    QVERIFY(field.text().isEmpty());
    QVERIFY(clearButton->isHidden());
}

// The spy is created before showFormula(), so that the report cannot be missed. A failing QVERIFY
// leaves only this helper and not the calling test, although the test is still recorded as failed.
void TestKVLatexFormulaDialog::renderInPreview(KvLatexFormulaWebEngineView& view, KvLatexFormulaPage& page)
{
    view.setPage(&page);
    view.initWebViewSettings();
    QSignalSpy finished(&page, &KvLatexFormulaPage::signalSVGRenderingFinished);
    page.showFormula(QStringLiteral("x^2"));
    QVERIFY(finished.wait(RenderWait));
}

// Builds a link inside the rendered page and clicks it by script. The page must stay at its
// address, and the refused navigation must not lead to a second rendering report.
void TestKVLatexFormulaDialog::pageReportsMarkerAndRefusesLinks()
{
    KvLatexFormulaWebEngineView view;
    KvLatexFormulaPage page(view.getBasePath());
    // This spy is set up before the helper renders, so it counts the report of that rendering as
    // well; the expected total at the end is therefore one.
    QSignalSpy finished(&page, &KvLatexFormulaPage::signalSVGRenderingFinished);
    renderInPreview(view, page);
    const QString before = runInPage(&page, QStringLiteral("location.href")).toString();
    runInPage(&page, QStringLiteral("var a = document.createElement('a'); a.href = 'other.html';"
                                    "document.body.appendChild(a); a.click(); true"));
    // Navigation would happen asynchronously, so the address is read again only after a pause.
    QTest::qWait(500);
    QCOMPARE(runInPage(&page, QStringLiteral("location.href")).toString(), before);
    QCOMPARE(finished.count(), 1);
}

// The handedOn column tells whether the address has to arrive at the system's URL handling or must
// be dropped.
void TestKVLatexFormulaDialog::newWindowsReachOnlyTheBrowser_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handedOn");
    QTest::newRow("https") << "https://example.org/formel" << true;
    QTest::newRow("local file") << "file:///etc/hostname" << false;
}

// A formula can come from a card: a window it opens goes to the system, and only for the editor's link schemes.
void TestKVLatexFormulaDialog::newWindowsReachOnlyTheBrowser()
{
    QFETCH(QString, address);
    QFETCH(bool, handedOn);
    // Listens for both schemes, because an empty list in the local file row proves something only
    // if a file address would have been recorded.
    KVUrlRecorder recorder({"https", "file"});
    KvLatexFormulaWebEngineView view;
    KvLatexFormulaPage page(view.getBasePath());
    renderInPreview(view, page);
    runInPage(&page, QStringLiteral("window.open('%1'); true").arg(address));
    if (handedOn) {
        // The window request travels through the event loop, so its arrival is polled for. In the
        // other case nothing will arrive that could be waited for, hence the fixed pause of one
        // second.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.urls.size(), 1, 10000);
        QCOMPARE(recorder.urls.first(), QUrl(address));
    } else {
        QTest::qWait(1000);
        QVERIFY(recorder.urls.isEmpty());
    }
}

// The expected row length is the square root of the number of entries, rounded up: 9 gives 3, 10
// and 12 give 4, 23 gives 5. Rows are filled from the top and the last takes the remainder, so 10
// becomes 4, 4, 2 and 23 becomes 5, 5, 5, 5, 3.
void TestKVLatexFormulaDialog::blockRows_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("widgets");
    QTest::addColumn<QList<int> >("rows");
    QTest::newRow("9") << 9 << 0 << QList<int>{3, 3, 3};
    QTest::newRow("10") << 10 << 0 << QList<int>{4, 4, 2};
    QTest::newRow("12") << 12 << 0 << QList<int>{4, 4, 4};
    // Actions and widgets are counted together: 11 and 5 make 16, thus four rows of four.
    QTest::newRow("16 with widgets last") << 11 << 5 << QList<int>{4, 4, 4, 4};
    QTest::newRow("23") << 23 << 0 << QList<int>{5, 5, 5, 5, 3};
    // Without any entries there is still one row, with nothing in it.
    QTest::newRow("empty") << 0 << 0 << QList<int>{0};
}

void TestKVLatexFormulaDialog::blockRows()
{
    QFETCH(int, actions);
    QFETCH(int, widgets);
    QFETCH(QList<int>, rows);
    // Declared before the block so that it is destroyed after it, together with the actions it
    // owns.
    QObject owner;
    QList<QWidget*> buttons;
    for (int index = 0; index < widgets; ++index)
        buttons.append(new QToolButton());
    KVMultilineToolBar block(plainActions(actions, &owner), buttons);
    QCOMPARE(rowSizes(block), rows);
    // Checks that the widgets follow the actions. Counting from 0, the third row holds entries 8
    // to 11; entries 0 to 10 are the 11 actions, so entry 11 is the first widget.
    if (widgets)
        QCOMPARE(block.rows().at(2)->widgetForAction(block.rows().at(2)->actions().last()), buttons.first());
}

// The button reacts to the press, not to the release. It places its popup and emits a signal, but
// leaves the popup hidden and does not stay pressed; opening it is up to whoever receives the
// signal.
void TestKVLatexFormulaDialog::popupIsPlacedBelowLeft()
{
    QObject owner;
    KVExpandingButton button(QIcon(), plainActions(12, &owner), QStringLiteral("group"));
    button.resize(40, 40);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy expand(&button, &KVExpandingButton::signalExpandButton);
    QSignalSpy closing(button.popup(), &KVMultilineToolBar::signalCloseExpandedButton);
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(expand.count(), 1);
    QVERIFY(!button.popup()->isVisible());
    QVERIFY(!button.isDown());
    const QPoint corner = button.mapToGlobal(QPoint(0, 0));
    // The popup stands 170 px left of the button's corner and 13 px below its lower edge. With the
    // corner at (500, 300) and a height of 40 that is (330, 353).
    QCOMPARE(button.popup()->pos(), QPoint(corner.x() - 170, corner.y() + button.height() + 13));
    // The move reaches the popup when it is shown, and asks for it to close.
    button.popup()->show();
    // Showing a window can deliver more than one move event, so the number of requests is only
    // bounded from below.
    QVERIFY(closing.count() >= 1);
}

// An action cannot be clicked by itself, so it is put into a toolbar, which creates a widget for
// it. The toolbar is declared second and so goes away before the action it refers to.
void TestKVLatexFormulaDialog::formulaButtonEmitsItsSnippetOnce()
{
    KVFormulaButton button(QStringLiteral("frac.png"), QStringLiteral("\\frac{a}{b}"), QStringLiteral("tip"));
    QToolBar row;
    row.addAction(&button);
    QSignalSpy clicked(&button, &KVFormulaButton::signalClicked);
    QTest::mouseClick(row.widgetForAction(&button), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("\\frac{a}{b}"));
}

// The caller owns the dialog, which has no parent. initDialog() has to come before show(). Here
// palette() is the dialog's separate window of snippet buttons, not the colour palette of QWidget;
// waiting for it keeps later checks of positions and popups from running ahead of it.
std::unique_ptr<KVLatexFormulaDialog> TestKVLatexFormulaDialog::shownDialog()
{
    auto dialog = std::make_unique<KVLatexFormulaDialog>(nullptr, Qt::WindowFlags());
    dialog->initDialog();
    dialog->show();
    // The palette follows once the dialog's window is up.
    QTest::qWaitFor([&dialog] { return dialog->palette()->isVisible(); });
    return dialog;
}

// Compares the exact snippet text over all lists, which include the buttons inside groups whose
// popup is closed. Actions of another type fail the cast and are skipped; nullptr means that no
// button carries the snippet.
KVFormulaButton* TestKVLatexFormulaDialog::buttonFor(const KVLatexFormulaDialog& dialog, const QString& snippet)
{
    for (const QList<QAction*>& buttons : dialog.allButtonLists()) {
        for (QAction* action : buttons) {
            auto* button = qobject_cast<KVFormulaButton*>(action);
            if (button && button->formula() == snippet)
                return button;
        }
    }
    return nullptr;
}

// Return skips the typing delay. OK has to be disabled directly afterwards, otherwise a state left
// by an earlier formula could pass for the end of this rendering. As in any helper, a failed check
// returns to the test, which then goes on.
void TestKVLatexFormulaDialog::renderAndWait(KVLatexFormulaDialog& dialog, const QString& formula)
{
    dialog.setLatexFormulaAsString(formula);
    QTest::keyClick(dialog.formulaField(), Qt::Key_Return);
    QVERIFY(!dialog.okButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.okButton()->isEnabled(), RenderWait);
}

// Follows OK through its states: disabled for a fresh dialog, disabled after typing, still
// disabled after Return while the page works, and enabled once the page has reported.
void TestKVLatexFormulaDialog::okWaitsForTheRenderingReport()
{
    auto dialog = shownDialog();
    QVERIFY(!dialog->okButton()->isEnabled());
    // page() returns the base class QWebEnginePage, which does not declare this signal, so the spy
    // connects by signal name.
    QSignalSpy finished(dialog->preview()->page(), SIGNAL(signalSVGRenderingFinished()));
    QTest::keyClicks(dialog->formulaField(), QStringLiteral("x^2"));
    QVERIFY(!dialog->okButton()->isEnabled());
    QTest::keyClick(dialog->formulaField(), Qt::Key_Return);
    QVERIFY(!dialog->okButton()->isEnabled());
    QVERIFY(finished.wait(RenderWait));
    // Polled, because OK may be enabled a little later than the report itself arrives.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->okButton()->isEnabled(), RenderWait);
    QVERIFY(dialog->isVisible());
}

// Texts that would change or run if they were pasted unescaped into HTML, into a quoted script
// string, into a QString::arg() template or over a placeholder word in the page. The last row has
// outer spaces, which the dialog drops: it returns "x + 1".
void TestKVLatexFormulaDialog::formulasComeBackUnchanged_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("script end") << QStringLiteral("x</script><script>document.title='pwned'</script>");
    QTest::newRow("quote") << QStringLiteral("\\text{\"}\" y");
    QTest::newRow("argument marker") << QStringLiteral("a %1");
    QTest::newRow("placeholder") << QStringLiteral("latexPlaceHolder + 1");
    QTest::newRow("spaces") << QStringLiteral("  x + 1  ");
}

void TestKVLatexFormulaDialog::formulasComeBackUnchanged()
{
    QFETCH(QString, formula);
    auto dialog = shownDialog();
    renderAndWait(*dialog, formula);
    // Both sides are trimmed, so white space around the source in the page does not count, while a
    // change inside the formula does.
    QCOMPARE(typesetSource(dialog->preview()->page()).trimmed(), formula.trimmed());
    // This title would mean that the script element within the formula had been run instead of
    // being typeset as text.
    QVERIFY(runInPage(dialog->preview()->page(), QStringLiteral("document.title")).toString() != QLatin1String("pwned"));
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // wait() counts only a signal that arrives after it has started, so this relies on the click
    // not accepting the dialog at once; acceptance follows through the event loop.
    QVERIFY(accepted.wait(RenderWait));
    QCOMPARE(dialog->getLatexFormulaAsString(), formula.trimmed());
    QVERIFY(dialog->getFormulaGraphics().startsWith("<svg"));
}

// A rendering report counts only for the text the field holds now. The field goes from x to xy,
// and a report is then sent by hand while the page still shows x.
void TestKVLatexFormulaDialog::reportForAnOlderTextKeepsOkDisabled()
{
    auto dialog = shownDialog();
    renderAndWait(*dialog, QStringLiteral("x"));
    QTest::keyClick(dialog->formulaField(), Qt::Key_Y);
    QVERIFY(!dialog->okButton()->isEnabled());
    // The page still holds "x" when its report comes late.
    auto* page = static_cast<KvLatexFormulaPage*>(dialog->preview()->page());
    emit page->signalSVGRenderingFinished();
    // The script's result does not matter. The round trip runs the event loop until the page has
    // answered, which gives anything the dialog asked the page on that report the chance to be
    // handled before OK is checked.
    runInPage(page, QStringLiteral("true"));
    QCOMPARE(dialog->formulaField()->text(), QStringLiteral("xy"));
    QVERIFY(!dialog->okButton()->isEnabled());
    // Return is not pressed here: the delayed rendering of xy, started by the typed y, is what
    // finally enables OK.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->okButton()->isEnabled(), RenderWait);
    QCOMPARE(typesetSource(page), QStringLiteral("xy"));
}

// Each formula is typeset on the page the preview loaded first.
void TestKVLatexFormulaDialog::previewLoadsItsPageOnce()
{
    auto dialog = shownDialog();
    renderAndWait(*dialog, QStringLiteral("x"));
    QWebEnginePage* page = dialog->preview()->page();
    // Created after the first rendering, so the initial load is not counted and any load seen from
    // here on is a repeated one.
    QSignalSpy loads(page, &QWebEnginePage::loadStarted);
    for (const QString& formula : {QStringLiteral("y^2"), QStringLiteral("\\frac{1}{z}"), QStringLiteral("w")}) {
        renderAndWait(*dialog, formula);
        QCOMPARE(typesetSource(page), formula);
    }
    QCOMPARE(loads.count(), 0);
    QCOMPARE(dialog->preview()->page(), page);
}

// The preview's render process ends: the page loads again and shows the
// formula of the field once more, and OK follows it.
void TestKVLatexFormulaDialog::previewComesBackAfterItsRenderProcessEnds()
{
    auto dialog = shownDialog();
    renderAndWait(*dialog, QStringLiteral("x^3"));
    QWebEnginePage* page = dialog->preview()->page();
    const qint64 renderProcess = page->renderProcessPid();
    // Guards the kill below: with a process id of 0 the signal would go to the whole process group
    // of the test, and a negative id would also address more than one process.
    QVERIFY(renderProcess > 0);
    // Turns x^3 into x^4 and asks for it to be rendered directly before the process is ended. The
    // new text has therefore not been reported yet, and finding x^4 in the page at the end shows
    // that the field's current formula was used, not the last finished one.
    QTest::keyClick(dialog->formulaField(), Qt::Key_Backspace);
    QTest::keyClick(dialog->formulaField(), Qt::Key_4);
    QTest::keyClick(dialog->formulaField(), Qt::Key_Return);
    ::kill(pid_t(renderProcess), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->okButton()->isEnabled(), RenderWait);
    // A different process id confirms that the page was brought back in a new process and that OK
    // was not enabled by the old one.
    QVERIFY(page->renderProcessPid() != renderProcess);
    QCOMPARE(typesetSource(page), QStringLiteral("x^4"));
}

// close() returns false because the close event is not accepted; the dialog ends through reject()
// instead, and exactly once. The graphics stay empty although a formula had already been rendered,
// so they are filled only on the way through OK.
void TestKVLatexFormulaDialog::closingIsCancel()
{
    auto dialog = shownDialog();
    renderAndWait(*dialog, QStringLiteral("x"));
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    QVERIFY(dialog->close() == false);
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(dialog->getFormulaGraphics().isEmpty());
}

// Both answers are tried through both ways in: the static askForFormula() and the presenter that
// the editor uses.
void TestKVLatexFormulaDialog::askingRunsTheDialogOnce_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("fromTheEditor");
    QTest::newRow("accepted") << true << false;
    QTest::newRow("cancelled") << false << false;
    QTest::newRow("accepted, the editor's formula seam") << true << true;
    QTest::newRow("cancelled, the editor's formula seam") << false << true;
}

void TestKVLatexFormulaDialog::askingRunsTheDialogOnce()
{
    QFETCH(bool, accept);
    QFETCH(bool, fromTheEditor);
    // Answers the modal dialog once its preview allows OK.
    QTimer answer;
    // The call under test blocks in the modal dialog's own event loop, so the answer has to come
    // from a timer running inside it. Ticks pass without effect until the dialog is the active
    // modal widget and its OK is enabled.
    connect(&answer, &QTimer::timeout, [&answer, accept]() {
        auto* dialog = qobject_cast<KVLatexFormulaDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->okButton()->isEnabled())
            return;
        // Stopped before answering, because acceptance takes a moment after the click and another
        // tick in between would click OK a second time.
        answer.stop();
        QCOMPARE(dialog->formulaField()->text(), QStringLiteral("x^2"));
        if (accept)
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        else
            dialog->close();
    });
    answer.start(50);
    // A marker value: after a cancel it must still be there, which shows that the output argument
    // was left alone.
    QString latex = QStringLiteral("untouched");
    QByteArray graphics;
    if (fromTheEditor) {
        const KVFormulaDialogPresenter::Answer given = KVFormulaDialogPresenter().present(nullptr, QStringLiteral("x^2"));
        QCOMPARE(given.accepted, accept);
        // Copies the answer into the same variables that askForFormula() fills, so that the checks
        // at the end serve both ways in.
        if (given.accepted) {
            latex = given.latex;
            graphics = given.graphics;
        }
    } else {
        QCOMPARE(KVLatexFormulaDialog::askForFormula(nullptr, QStringLiteral("x^2"), latex, graphics), accept);
    }
    QCOMPARE(latex, accept ? QStringLiteral("x^2") : QStringLiteral("untouched"));
    // After a cancel the graphics are empty and the comparison is false, which then equals accept.
    QCOMPARE(graphics.startsWith("<svg"), accept);
}

// The first dialog is destroyed before the size is read back, so the value can come only from the
// settings. A newly constructed dialog already has the stored size, without initDialog() or
// show(). The second user has nothing stored and gets the default of 400 by 400.
void TestKVLatexFormulaDialog::eachUserHasOwnGeometry()
{
    {
        auto dialog = shownDialog();
        dialog->resize(520, 430);
        dialog->storeWindowPosition();
    }
    QCOMPARE(KVLatexFormulaDialog().size(), QSize(520, 430));
    KVUserController::instance()->getCurrentUser()->setName(Bert);
    QCOMPARE(KVLatexFormulaDialog().size(), QSize(400, 400));
}

// The 16 places are 11 single snippet buttons followed by five group buttons. The first group is
// entry 11 counting from 0, which is the last place of the third row. Equal minimum and maximum
// sizes mean that the window cannot be resized.
void TestKVLatexFormulaDialog::paletteIsFourByFour()
{
    auto dialog = shownDialog();
    KVMultilineToolBar* palette = dialog->palette();
    QVERIFY(palette->isWindow());
    QVERIFY(palette->isVisible());
    QCOMPARE(rowSizes(*palette), (QList<int>{4, 4, 4, 4}));
    QToolBar* third = palette->rows().at(2);
    QCOMPARE(third->widgetForAction(third->actions().last()), dialog->groupButtons().first());
    QCOMPARE(palette->minimumSize(), palette->maximumSize());
}

// One row for each of the 81 buttons that tooltipsAreOwnTexts() counts, with the snippet as its
// name. The folder in the icon path follows the group a button belongs to. A button added to the
// dialog needs a row here and a higher count there.
void TestKVLatexFormulaDialog::snippets_data()
{
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QString>("iconFile");
    // The 11 buttons that stand directly in the palette; their icons have no subfolder.
    QTest::newRow("\\frac{a}{b}") << QStringLiteral("\\frac{a}{b}") << QStringLiteral("frac.png");
    QTest::newRow("x^{a}") << QStringLiteral("x^{a}") << QStringLiteral("sup.png");
    QTest::newRow("x_{a}") << QStringLiteral("x_{a}") << QStringLiteral("sub.png");
    QTest::newRow("\\sqrt[n]{x}") << QStringLiteral("\\sqrt[n]{x}") << QStringLiteral("sqrt.png");
    QTest::newRow("\\int_{a}^{b}") << QStringLiteral("\\int_{a}^{b}") << QStringLiteral("int.png");
    QTest::newRow("\\sum_{a}^{b}") << QStringLiteral("\\sum_{a}^{b}") << QStringLiteral("sum.png");
    QTest::newRow("\\prod_{a}^{b}") << QStringLiteral("\\prod_{a}^{b}") << QStringLiteral("prod.png");
    QTest::newRow("\\lim_{x \\to 0}") << QStringLiteral("\\lim_{x \\to 0}") << QStringLiteral("lim.png");
    QTest::newRow("\\binom{n}{k}") << QStringLiteral("\\binom{n}{k}") << QStringLiteral("binom.png");
    QTest::newRow("\\infty") << QStringLiteral("\\infty") << QStringLiteral("infty.png");
    QTest::newRow("\\{ \\}") << QStringLiteral("\\{ \\}") << QStringLiteral("brackets.png");
    // The 12 operators, the group behind the first group button.
    QTest::newRow("\\widehat{=}") << QStringLiteral("\\widehat{=}") << QStringLiteral("operators/corresp.png");
    QTest::newRow("\\approx") << QStringLiteral("\\approx") << QStringLiteral("operators/approx.png");
    QTest::newRow("\\neq") << QStringLiteral("\\neq") << QStringLiteral("operators/neq.png");
    QTest::newRow("\\equiv") << QStringLiteral("\\equiv") << QStringLiteral("operators/equiv.png");
    QTest::newRow("\\propto") << QStringLiteral("\\propto") << QStringLiteral("operators/propto.png");
    QTest::newRow("\\sim") << QStringLiteral("\\sim") << QStringLiteral("operators/sim.png");
    QTest::newRow("\\geq") << QStringLiteral("\\geq") << QStringLiteral("operators/geq.png");
    QTest::newRow("\\leq") << QStringLiteral("\\leq") << QStringLiteral("operators/leq.png");
    QTest::newRow("\\pm") << QStringLiteral("\\pm") << QStringLiteral("operators/pm.png");
    QTest::newRow("\\times") << QStringLiteral("\\times") << QStringLiteral("operators/times.png");
    QTest::newRow("\\cdot") << QStringLiteral("\\cdot") << QStringLiteral("operators/cdot.png");
    QTest::newRow("\\circ") << QStringLiteral("\\circ") << QStringLiteral("operators/circ.png");
    // The 10 logic symbols, the second group.
    QTest::newRow("\\land") << QStringLiteral("\\land") << QStringLiteral("logic/land.png");
    QTest::newRow("\\lor") << QStringLiteral("\\lor") << QStringLiteral("logic/lor.png");
    QTest::newRow("\\oplus") << QStringLiteral("\\oplus") << QStringLiteral("logic/oplus.png");
    QTest::newRow("\\lnot") << QStringLiteral("\\lnot") << QStringLiteral("logic/lnot.png");
    QTest::newRow("\\exists") << QStringLiteral("\\exists") << QStringLiteral("logic/exists.png");
    QTest::newRow("\\forall") << QStringLiteral("\\forall") << QStringLiteral("logic/forall.png");
    QTest::newRow("\\rightarrow") << QStringLiteral("\\rightarrow") << QStringLiteral("logic/rarrow.png");
    QTest::newRow("\\Rightarrow") << QStringLiteral("\\Rightarrow") << QStringLiteral("logic/rdarrow.png");
    QTest::newRow("\\leftrightarrow") << QStringLiteral("\\leftrightarrow") << QStringLiteral("logic/lrarrow.png");
    QTest::newRow("\\Leftrightarrow") << QStringLiteral("\\Leftrightarrow") << QStringLiteral("logic/lrdarrow.png");
    // The 14 set symbols, the third group.
    QTest::newRow("\\in") << QStringLiteral("\\in") << QStringLiteral("set/in.png");
    QTest::newRow("\\notin") << QStringLiteral("\\notin") << QStringLiteral("set/notin.png");
    QTest::newRow("\\cap") << QStringLiteral("\\cap") << QStringLiteral("set/cap.png");
    QTest::newRow("\\cup") << QStringLiteral("\\cup") << QStringLiteral("set/cup.png");
    QTest::newRow("\\subset") << QStringLiteral("\\subset") << QStringLiteral("set/subset.png");
    QTest::newRow("\\subseteq") << QStringLiteral("\\subseteq") << QStringLiteral("set/subseteq.png");
    QTest::newRow("\\supset") << QStringLiteral("\\supset") << QStringLiteral("set/supset.png");
    QTest::newRow("\\supseteq") << QStringLiteral("\\supseteq") << QStringLiteral("set/supseteq.png");
    QTest::newRow("\\emptyset") << QStringLiteral("\\emptyset") << QStringLiteral("set/emptyset.png");
    QTest::newRow("\\Bbb{Z}") << QStringLiteral("\\Bbb{Z}") << QStringLiteral("set/Z.png");
    QTest::newRow("\\Bbb{N}") << QStringLiteral("\\Bbb{N}") << QStringLiteral("set/N.png");
    QTest::newRow("\\Bbb{Q}") << QStringLiteral("\\Bbb{Q}") << QStringLiteral("set/Q.png");
    QTest::newRow("\\Bbb{R}") << QStringLiteral("\\Bbb{R}") << QStringLiteral("set/R.png");
    QTest::newRow("\\Bbb{C}") << QStringLiteral("\\Bbb{C}") << QStringLiteral("set/C.png");
    // The 23 small Greek letters, the fourth group. Omicron is absent; it looks like a Latin o and
    // standard LaTeX has no command for it.
    QTest::newRow("\\alpha") << QStringLiteral("\\alpha") << QStringLiteral("greek/alpha.png");
    QTest::newRow("\\beta") << QStringLiteral("\\beta") << QStringLiteral("greek/beta.png");
    QTest::newRow("\\gamma") << QStringLiteral("\\gamma") << QStringLiteral("greek/gamma.png");
    QTest::newRow("\\delta") << QStringLiteral("\\delta") << QStringLiteral("greek/delta.png");
    QTest::newRow("\\epsilon") << QStringLiteral("\\epsilon") << QStringLiteral("greek/epsilon.png");
    QTest::newRow("\\zeta") << QStringLiteral("\\zeta") << QStringLiteral("greek/zeta.png");
    QTest::newRow("\\eta") << QStringLiteral("\\eta") << QStringLiteral("greek/eta.png");
    QTest::newRow("\\theta") << QStringLiteral("\\theta") << QStringLiteral("greek/theta.png");
    QTest::newRow("\\iota") << QStringLiteral("\\iota") << QStringLiteral("greek/iota.png");
    QTest::newRow("\\kappa") << QStringLiteral("\\kappa") << QStringLiteral("greek/kappa.png");
    QTest::newRow("\\lambda") << QStringLiteral("\\lambda") << QStringLiteral("greek/lambda.png");
    QTest::newRow("\\mu") << QStringLiteral("\\mu") << QStringLiteral("greek/mu.png");
    QTest::newRow("\\nu") << QStringLiteral("\\nu") << QStringLiteral("greek/nu.png");
    QTest::newRow("\\xi") << QStringLiteral("\\xi") << QStringLiteral("greek/xi.png");
    QTest::newRow("\\pi") << QStringLiteral("\\pi") << QStringLiteral("greek/pi.png");
    QTest::newRow("\\rho") << QStringLiteral("\\rho") << QStringLiteral("greek/rho.png");
    QTest::newRow("\\sigma") << QStringLiteral("\\sigma") << QStringLiteral("greek/sigma.png");
    QTest::newRow("\\tau") << QStringLiteral("\\tau") << QStringLiteral("greek/tau.png");
    QTest::newRow("\\upsilon") << QStringLiteral("\\upsilon") << QStringLiteral("greek/upsilon.png");
    QTest::newRow("\\phi") << QStringLiteral("\\phi") << QStringLiteral("greek/phi.png");
    QTest::newRow("\\chi") << QStringLiteral("\\chi") << QStringLiteral("greek/chi.png");
    QTest::newRow("\\psi") << QStringLiteral("\\psi") << QStringLiteral("greek/psi.png");
    QTest::newRow("\\omega") << QStringLiteral("\\omega") << QStringLiteral("greek/omega.png");
    // The 11 capital Greek letters that have their own LaTeX command; the others look like Latin
    // capitals.
    QTest::newRow("\\Delta") << QStringLiteral("\\Delta") << QStringLiteral("greek_big/Delta.png");
    QTest::newRow("\\Gamma") << QStringLiteral("\\Gamma") << QStringLiteral("greek_big/Gamma.png");
    QTest::newRow("\\Theta") << QStringLiteral("\\Theta") << QStringLiteral("greek_big/Theta.png");
    QTest::newRow("\\Lambda") << QStringLiteral("\\Lambda") << QStringLiteral("greek_big/Lambda.png");
    QTest::newRow("\\Xi") << QStringLiteral("\\Xi") << QStringLiteral("greek_big/Xi.png");
    QTest::newRow("\\Pi") << QStringLiteral("\\Pi") << QStringLiteral("greek_big/Pi.png");
    QTest::newRow("\\Sigma") << QStringLiteral("\\Sigma") << QStringLiteral("greek_big/Sigma.png");
    QTest::newRow("\\Upsilon") << QStringLiteral("\\Upsilon") << QStringLiteral("greek_big/Upsilon.png");
    QTest::newRow("\\Phi") << QStringLiteral("\\Phi") << QStringLiteral("greek_big/Phi.png");
    QTest::newRow("\\Psi") << QStringLiteral("\\Psi") << QStringLiteral("greek_big/Psi.png");
    QTest::newRow("\\Omega") << QStringLiteral("\\Omega") << QStringLiteral("greek_big/Omega.png");
}

void TestKVLatexFormulaDialog::snippets()
{
    QFETCH(QString, snippet);
    QFETCH(QString, iconFile);
    // The buttons exist from construction on, so neither initDialog() nor show() is needed, and no
    // preview has to load for the 81 rows.
    KVLatexFormulaDialog dialog;
    KVFormulaButton* button = buttonFor(dialog, snippet);
    QVERIFY(button);
    const QString path = KVFormulaButton::IconFolder + iconFile;
    // The file and its size are checked before the icons are compared, since two icons made from
    // the same missing file would be equally empty and would compare as the same.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QCOMPARE(QImage(path).size(), QSize(200, 200));
    QCOMPARE(button->icon().pixmap(40).toImage(), QIcon(path).pixmap(40).toImage());
    QVERIFY(!button->toolTip().isEmpty());
}

// Collects the tooltips in a set, where equal texts fall together. The 81 buttons and five groups
// have to give 86 entries; two buttons sharing one text would leave 85.
void TestKVLatexFormulaDialog::tooltipsAreOwnTexts()
{
    KVLatexFormulaDialog dialog;
    QSet<QString> tooltips;
    int buttons = 0;
    for (const QList<QAction*>& list : dialog.allButtonLists()) {
        for (QAction* action : list) {
            tooltips.insert(action->toolTip());
            ++buttons;
        }
    }
    for (QWidget* group : dialog.groupButtons())
        tooltips.insert(group->toolTip());
    QCOMPARE(buttons, 81);
    QCOMPARE(tooltips.size(), 86);
    QVERIFY(!tooltips.contains(QString()));
}

void TestKVLatexFormulaDialog::snippetReplacesSelection()
{
    auto dialog = shownDialog();
    dialog->setLatexFormulaAsString(QStringLiteral("a+b"));
    // Position 2, length 1: this selects the b of a+b, which the snippet then replaces.
    dialog->formulaField()->setSelection(2, 1);
    buttonFor(*dialog, QStringLiteral("\\alpha"))->trigger();
    QCOMPARE(dialog->formulaField()->text(), QStringLiteral("a+\\alpha"));
    // Without a selection the snippet goes in at the cursor. No space is added, so \pm ends up
    // directly against the a that follows it.
    dialog->formulaField()->setCursorPosition(0);
    buttonFor(*dialog, QStringLiteral("\\pm"))->trigger();
    QCOMPARE(dialog->formulaField()->text(), QStringLiteral("\\pma+\\alpha"));
}

// Opening a group closes the one that was open, a second press on the same group closes it again,
// and using a snippet closes its group as well. The casts rely on the group buttons being
// KVExpandingButton objects, and the indexes on their order: operators, logic, sets, small Greek
// letters.
void TestKVLatexFormulaDialog::onePopupOpenAtATime()
{
    auto dialog = shownDialog();
    auto* logic = static_cast<KVExpandingButton*>(dialog->groupButtons().at(1));
    auto* sets = static_cast<KVExpandingButton*>(dialog->groupButtons().at(2));
    QTest::mousePress(logic, Qt::LeftButton);
    QVERIFY(logic->popup()->isVisible());
    QTest::mousePress(sets, Qt::LeftButton);
    QVERIFY(!logic->popup()->isVisible());
    QVERIFY(sets->popup()->isVisible());
    QTest::mousePress(sets, Qt::LeftButton);
    QVERIFY(!sets->popup()->isVisible());
    QTest::mousePress(sets, Qt::LeftButton);
    buttonFor(*dialog, QStringLiteral("\\cap"))->trigger();
    QVERIFY(!sets->popup()->isVisible());
    QCOMPARE(dialog->formulaField()->text(), QStringLiteral("\\cap"));
}

void TestKVLatexFormulaDialog::palettFollowsTheDialog()
{
    auto dialog = shownDialog();
    auto* greek = static_cast<KVExpandingButton*>(dialog->groupButtons().at(3));
    QTest::mousePress(greek, Qt::LeftButton);
    QVERIFY(greek->popup()->isVisible());
    dialog->move(600, 300);
    // The palette's right edge stays PaletteGap to the left of the dialog, with both tops level.
    // For a dialog at x = 600, a palette 200 wide and a gap of 10, the palette stands at x = 390.
    const QPoint expected(dialog->x() - dialog->palette()->width() - KVLatexFormulaDialog::PaletteGap, dialog->y());
    // The palette follows through window events, so its position is polled. By then the move must
    // also have closed the open group, whose popup would otherwise be left behind at the old
    // place.
    QTRY_COMPARE(dialog->palette()->pos(), expected);
    QVERIFY(!greek->popup()->isVisible());
    dialog->palette()->close();
    QVERIFY(!dialog->palette()->isVisible());
    // Taken while the palette is closed; bringing it back with the field's last tool button must
    // not change its size.
    const QSize fixed = dialog->palette()->size();
    QTest::mouseClick(dialog->formulaField()->findChildren<QToolButton*>().last(), Qt::LeftButton);
    QVERIFY(dialog->palette()->isVisible());
    QCOMPARE(dialog->palette()->size(), fixed);
}

// Opened from a maximised main window, as the card editor opens it: the
// palette belongs to the dialog's window, which a window manager keeps it
// above, and stands 10 px to its left with the tops level.
void TestKVLatexFormulaDialog::paletteOpensAsToolWindowOfTheDialog()
{
    QWidget mainWindow;
    mainWindow.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    KVLatexFormulaDialog dialog(&mainWindow, Qt::WindowFlags());
    dialog.initDialog();
    // initDialog() alone does not open the palette; that waits until the dialog's own window is
    // up.
    QVERIFY(!dialog.palette()->isVisible());
    // open() shows the dialog modally but returns at once, whereas exec() would block here until
    // the dialog was closed.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    KVMultilineToolBar* palette = dialog.palette();
    QTRY_VERIFY(palette->isVisible());
    QVERIFY(palette->windowFlags() & Qt::Tool);
    // A widget has no window handle before its native window exists, so this is checked before the
    // handle is used.
    QVERIFY(palette->windowHandle());
    QCOMPARE(palette->windowHandle()->transientParent(), dialog.windowHandle());
    QCOMPARE(dialog.windowHandle()->transientParent(), mainWindow.windowHandle());
    // Polled, because the window system may still be moving the dialog; the expected point is
    // worked out anew from its current position at each try.
    QTRY_COMPARE(palette->pos(), QPoint(dialog.x() - palette->width() - KVLatexFormulaDialog::PaletteGap, dialog.y()));
    QTest::qWait(300);
    KVScreenshot::saveScreen(QStringLiteral("formula-palette-over-the-main-window"));
    dialog.reject();
}

// Saves pictures of the dialog, of the dialog with an open group, and of the character table. The
// pauses let the windows finish painting before the screen is captured.
void TestKVLatexFormulaDialog::screenshot()
{
    auto dialog = shownDialog();
    dialog->move(420, 120);
    renderAndWait(*dialog, QStringLiteral("\\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}"));
    QTest::qWait(500);
    KVScreenshot::saveScreen(QStringLiteral("formula-dialog"));
    auto* operators = static_cast<KVExpandingButton*>(dialog->groupButtons().first());
    QTest::mousePress(operators, Qt::LeftButton);
    QVERIFY(operators->popup()->isVisible());
    QTest::qWait(500);
    KVScreenshot::saveScreen(QStringLiteral("formula-dialog-group-open"));
    // Destroys the dialog together with its palette before the table is shown; the operators
    // pointer must not be used after this.
    dialog.reset();

    // As the card edit view dresses it.
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    KVCharTable table(&owner);
    table.setObjectName(QStringLiteral("charTable"));
    table.setAttribute(Qt::WA_TranslucentBackground);
    table.setStyleSheet(QStringLiteral("QWidget{background: rgba(0, 0, 0, 65%); border-radius: 4px;}"));
    // Set before slotShow(), because a hidden table opens at the cursor.
    QCursor::setPos(owner.mapToGlobal(QPoint(100, 80)));
    table.slotShow();
    QTest::qWait(300);
    KVScreenshot::save(table, QStringLiteral("char-table"));
}

void TestKVLatexFormulaDialog::charTableIsFourByThree()
{
    QWidget owner;
    KVCharTable table(&owner);
    QVERIFY(table.isHidden());
    QVERIFY(table.windowFlags() & Qt::Popup);
    auto* grid = qobject_cast<QGridLayout*>(table.layout());
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 3);
    // The 12 characters row by row, three to a row, so the first row is made of the first three.
    // The loop below reads the grid in the same order.
    const QString expected = QString::fromUtf8("\u221a\u2260\u2264\u2265\u03a3\u03bc\u00b1\u03c0\u03b1\u03b2\u03b3\u03bb");
    QString shown;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            shown += qobject_cast<QPushButton*>(grid->itemAtPosition(row, column)->widget())->text();
    }
    QCOMPARE(shown, expected);
    QCOMPARE(table.buttons().size(), 12);
    // property() gives an invalid value for a name that was never set, which toBool() turns into
    // false, so this fails if the mark is missing.
    QVERIFY(table.buttons().first()->property("overrideGlobalButtonStyle").toBool());
}

void TestKVLatexFormulaDialog::charTableButtonEmitsItsCharacterOnce()
{
    QWidget owner;
    KVCharTable table(&owner);
    table.slotShow();
    QSignalSpy clicked(&table, &KVCharTable::signalCharTableButtonClicked);
    // Index 6 is row 2, column 0 counting from 0 (2 * 3 + 0), which holds the plus-minus sign
    // U+00B1. The table stays open after the click, so further characters can be picked.
    QTest::mouseClick(table.buttons().at(6), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), QString(QChar(0x00B1)));
    QVERIFY(table.isVisible());
}

void TestKVLatexFormulaDialog::charTableShownAgainStaysPut()
{
    QWidget owner;
    KVCharTable table(&owner);
    QCursor::setPos(300, 200);
    table.slotShow();
    QVERIFY(table.isVisible());
    // Compared with the cursor position as read back, not with the requested 300, 200, which the
    // platform may not have applied exactly.
    QCOMPARE(table.pos(), QCursor::pos());
    const QPoint shownAt = table.pos();
    // Moves the cursor well away, so that a table placed anew by the second slotShow() would be
    // noticed. A table that is already visible keeps its place.
    QCursor::setPos(shownAt + QPoint(150, 90));
    table.slotShow();
    QCOMPARE(table.pos(), shownAt);
}

// The mask has to be made again on each resize. It covers the full width and height but leaves out
// the corner point (0, 0), as a rounded shape does, while the centre (40, 50) of the 80 by 100
// table is inside.
void TestKVLatexFormulaDialog::charTableMaskFollowsItsSize()
{
    QWidget owner;
    KVCharTable table(&owner);
    table.show();
    // The grid's buttons bound the table's size from above.
    table.resize(80, 100);
    QTRY_COMPARE(table.mask().boundingRect().size(), QSize(80, 100));
    QVERIFY(!table.mask().contains(QPoint(0, 0)));
    QVERIFY(table.mask().contains(QPoint(40, 50)));
    // Shrinking shows that the mask is replaced: one left from before would still measure 80 by
    // 100.
    table.resize(60, 70);
    QTRY_COMPARE(table.mask().boundingRect().size(), QSize(60, 70));
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included after it, as the line below does.
KV_TEST_MAIN(TestKVLatexFormulaDialog)
#include "tst_kvlatexformuladialog.moc"
