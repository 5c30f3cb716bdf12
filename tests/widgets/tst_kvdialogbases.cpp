/*
 * Tests the frameless dialog classes: dragging by the left button, background and style, margins,
 * the ways to end exec(), and the explanation box with its tick. Rows name a dialog class as text
 * and makeDialog() turns that into a window, so the same drag and look checks run against three
 * classes. Tests of a modal run register a lambda with KVModalDialogDriver::whenShown() before
 * exec(), because exec() blocks; the lambda works on the shown box and leaves what it saw in
 * captured locals, which are checked after exec() has returned.
 */
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVector>

#include "KVDialog.h"
#include "KVExplanationDialog.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVModalDialogDriver.h"
#include "KVScreenshot.h"
#include "KVTestMain.h"
#include "KVTranslucentDialog.h"
#include "texts/widgets.h"

namespace {

// One mouse event in Qt's terms. The button is the one that caused the event, so a move has
// NoButton; buttons are those still held after it, so a release does not list its own button.
struct MouseStep
{
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    QPoint globalPosition;
};

// A name other than the first two yields a KVInputDialog, so a misspelt kind in a row would test
// that class without a failure here.
std::unique_ptr<QDialog> makeDialog(const QString& kind)
{
    if (kind == QLatin1String("KVDialog"))
        return std::make_unique<KVDialog>(nullptr, Qt::black, Qt::FramelessWindowHint);
    if (kind == QLatin1String("KVTranslucentDialog"))
        return std::make_unique<KVTranslucentDialog>();
    return std::make_unique<KVInputDialog>();
}

// Hands the event straight to the window, so the real cursor stays where it is. The local position
// is worked out from the window's present place: with the window at (100, 100), the global point
// (110, 120) becomes (10, 20). After a move the next step is converted from the new place.
void send(QWidget& window, const MouseStep& step)
{
    QMouseEvent event(step.type, step.globalPosition - window.pos(), step.globalPosition, step.button,
                      step.buttons, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

// Looks the label up by its text, taken from the same language table as the dialog's own, so the
// search does not depend on an object name. Gives null if no label matches.
QLabel* captionOf(KVExplanationDialog& dialog)
{
    const QString caption = KVLanguageText::ui(KVTextId::ExplanationDialogDoNotShowAgain);
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == caption)
            return label;
    }
    return nullptr;
}

// T may be a layout as well as a widget, since findChild() searches the whole object tree. Gives
// null if the name or the type does not fit, and the tests use the result unchecked.
template<typename T>
T* child(QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QLatin1String(name));
}

} // namespace

// Lets a test data column hold the steps, which travel in a QVariant. The macro has to stand
// outside the anonymous namespace.
Q_DECLARE_METATYPE(QVector<MouseStep>)

class TestKVDialogBases : public QObject
{
    Q_OBJECT

private slots:
    void dragFollowsLeftButtonOnly_data();
    void dragFollowsLeftButtonOnly();
    void dialogLook_data();
    void dialogLook();
    void translucentDialogButtonsEndExec_data();
    void translucentDialogButtonsEndExec();
    void translucentDialogTitleAndMargins();
    void translucentCloseButtonStaysDrawn_data();
    void translucentCloseButtonStaysDrawn();
    void dialogColourHasNoEffect();
    void dialogMarginsErase();
    void explanationRemembersTickHoweverClosed_data();
    void explanationRemembersTickHoweverClosed();
    void explanationCaptionDoesNotTick();
    void explanationWithoutControls();
};

void TestKVDialogBases::dragFollowsLeftButtonOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVector<MouseStep>>("steps");
    QTest::addColumn<QPoint>("position");

    // The window starts at (100, 100) and is grabbed at (110, 120).
    const QPoint grab(110, 120);
    const QPoint target(150, 170);
    const QPoint start(100, 100);
    // The cursor goes from (110, 120) to (150, 170), 40 to the right and 50 down, so a window that
    // follows it goes from (100, 100) to (140, 150).
    const QPoint moved(140, 150);
    const MouseStep leftPress{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grab};
    const MouseStep leftHeldMove{QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, target};
    const MouseStep leftRelease{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grab};
    const MouseStep rightPress{QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, grab};
    const MouseStep rightHeldMove{QEvent::MouseMove, Qt::NoButton, Qt::RightButton, target};
    // The left button is still held while the right one comes up, so the drag has to go on.
    const MouseStep rightRelease{QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, grab};

    // In the last two scenarios the same move follows a release. After the right button's release
    // the window still follows; after the left one's it must stay, although the move still reports
    // the left button as held. The window therefore has to remember the press and cannot rely on
    // the held buttons alone.
    const struct
    {
        const char* name;
        QVector<MouseStep> steps;
        QPoint position;
    } scenarios[] = {
        {"left drag keeps the grabbed point under the cursor", {leftPress, leftHeldMove}, moved},
        {"right drag", {rightPress, rightHeldMove}, start},
        {"move without a press", {leftHeldMove}, start},
        {"release of another button", {leftPress, rightRelease, leftHeldMove}, moved},
        {"left release ends the drag", {leftPress, leftRelease, leftHeldMove}, start},
    };
    // Three kinds with five scenarios give 15 rows, tagged for example "KVDialog: right drag".
    for (const char* kind : {"KVDialog", "KVTranslucentDialog", "KVInputDialog"}) {
        for (const auto& scenario : scenarios) {
            QTest::addRow("%s: %s", kind, scenario.name)
                << QString::fromLatin1(kind) << scenario.steps << scenario.position;
        }
    }
}

void TestKVDialogBases::dragFollowsLeftButtonOnly()
{
    QFETCH(QString, kind);
    QFETCH(QVector<MouseStep>, steps);
    QFETCH(QPoint, position);

    std::unique_ptr<QDialog> dialog = makeDialog(kind);
    dialog->move(100, 100);
    dialog->show();
    // The starting place is checked after the window is on screen, because a window manager may
    // put it elsewhere and the expected positions count from (100, 100).
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->pos(), QPoint(100, 100));

    for (const MouseStep& step : steps)
        send(*dialog, step);

    QCOMPARE(dialog->pos(), position);
}

void TestKVDialogBases::dialogLook_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("translucentBackground");
    QTest::addColumn<bool>("darkBoxStyle");

    // The two looks are independent: KVDialog has the translucent background, KVTranslucentDialog
    // the dark box style, and KVInputDialog both.
    QTest::newRow("KVDialog") << QStringLiteral("KVDialog") << true << false;
    QTest::newRow("KVTranslucentDialog") << QStringLiteral("KVTranslucentDialog") << false << true;
    QTest::newRow("KVInputDialog") << QStringLiteral("KVInputDialog") << true << true;
}

void TestKVDialogBases::dialogLook()
{
    QFETCH(QString, kind);
    QFETCH(bool, translucentBackground);
    QFETCH(bool, darkBoxStyle);

    std::unique_ptr<QDialog> dialog = makeDialog(kind);
    QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(dialog->testAttribute(Qt::WA_TranslucentBackground), translucentBackground);
    // Searches for the rule as literal text, so a style sheet that differs just in its blanks
    // fails as well.
    QCOMPARE(dialog->styleSheet().contains(QStringLiteral("background: rgba(0, 0, 0, 83%)")), darkBoxStyle);
}

void TestKVDialogBases::translucentDialogButtonsEndExec_data()
{
    QTest::addColumn<bool>("buttonsVisible");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    QTest::newRow("OK") << true << QStringLiteral("ok") << int(QDialog::Accepted);
    QTest::newRow("cancel") << true << QStringLiteral("cancel") << int(QDialog::Rejected);
    QTest::newRow("close") << true << QStringLiteral("close") << int(QDialog::Rejected);
    QTest::newRow("Escape") << true << QStringLiteral("Escape") << int(QDialog::Rejected);
    // With OK and cancel hidden, the close button still has to end the box.
    QTest::newRow("close with OK and cancel hidden") << false << QStringLiteral("close") << int(QDialog::Rejected);
}

void TestKVDialogBases::translucentDialogButtonsEndExec()
{
    QFETCH(bool, buttonsVisible);
    QFETCH(QString, how);
    QFETCH(int, result);

    KVTranslucentDialog dialog;
    dialog.setAllButtonsVisible(buttonsVisible);
    // Both flags start as the opposite of what is expected, so the comparisons after exec() fail
    // if the lambda did not run.
    bool okShown = !buttonsVisible;
    bool cancelShown = !buttonsVisible;
    KVModalDialogDriver::whenShown([&](QDialog& shown) {
        // Read while the box is open, since after exec() it is hidden and isVisible() would be
        // false in either case.
        okShown = child<QPushButton>(shown, "ok")->isVisible();
        cancelShown = child<QPushButton>(shown, "cancel")->isVisible();
        KVModalDialogDriver::finish(shown, how);
    });

    QCOMPARE(dialog.exec(), result);
    QCOMPARE(okShown, buttonsVisible);
    QCOMPARE(cancelShown, buttonsVisible);
}

void TestKVDialogBases::translucentDialogTitleAndMargins()
{
    KVTranslucentDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Export"));
    // The arguments are not in the order of QMargins: 8, 15, 15, 0 becomes left 15, top 8, right
    // 15, bottom 0. The first is the top margin and the last the bottom one.
    dialog.resetMarginsTo(8, 15, 15, 0);

    // The label inside the box has to follow setWindowTitle(), as a frameless window has no title
    // bar to show it.
    QCOMPARE(child<QLabel>(dialog, "title")->text(), QStringLiteral("Export"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Export"));
    QCOMPARE(child<QLayout>(dialog, "verticalLayout_2")->contentsMargins(), QMargins(15, 8, 15, 0));
    QCOMPARE(child<QLayout>(dialog, "horizontalLayout_2")->contentsMargins(), QMargins(15, 8, 15, 0));
    QCOMPARE(child<QPushButton>(dialog, "ok")->text(), KVLanguageText::ui(KVTextId::DialogOkText));
    QCOMPARE(child<QPushButton>(dialog, "cancel")->text(), KVLanguageText::ui(KVTextId::DialogCancelText));
}

void TestKVDialogBases::translucentCloseButtonStaysDrawn_data()
{
    QTest::addColumn<QString>("state");

    QTest::newRow("hovered") << QStringLiteral("hovered");
    QTest::newRow("pressed") << QStringLiteral("pressed");
    QTest::newRow("clicked and shown again") << QStringLiteral("clicked");
}

// The close cross is grabbed with the dialog, as the user sees it.
void TestKVDialogBases::translucentCloseButtonStaysDrawn()
{
    QFETCH(QString, state);

    KVTranslucentDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* close = child<QPushButton>(dialog, "close");
    // The button's place is mapped to the dialog's coordinates, because grab() below expects a
    // rectangle of the dialog.
    const QRect area(close->mapTo(&dialog, QPoint(0, 0)), close->size());
    // The picture before the mouse touches the button; the later one must equal it pixel for
    // pixel.
    const QImage idle = dialog.grab(area).toImage();

    const QPoint centre = close->rect().center();
    if (state == QLatin1String("hovered")) {
        QTest::mouseMove(close, centre);
    } else if (state == QLatin1String("pressed")) {
        QTest::mousePress(close, Qt::LeftButton, Qt::NoModifier, centre);
    } else {
        // The click closes the dialog, so it is shown again before the second picture. The button
        // must not keep a changed look from the click.
        QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(!dialog.isVisible());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // Pending style changes and repaints have to be handled first, or the second picture could
    // still show the old state.
    QCoreApplication::processEvents();
    const QImage now = dialog.grab(area).toImage();
    // Released after the grab, since an earlier release would end the pressed state under test.
    if (state == QLatin1String("pressed"))
        QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, centre);
    // Saved before the comparison, because a failing QCOMPARE leaves the function and the picture
    // is wanted then too.
    KVScreenshot::save(dialog, QStringLiteral("translucent-close-%1").arg(state));
    QCOMPARE(now, idle);
}

void TestKVDialogBases::dialogColourHasNoEffect()
{
    QImage pictures[3];
    const QColor colours[3] = {Qt::red, Qt::black, Qt::white};
    for (int i = 0; i < 3; ++i) {
        KVDialog dialog(nullptr, colours[i], Qt::FramelessWindowHint);
        // The central widget owns the layout and, through it, the label, so both go with the
        // dialog at the end of each round.
        auto* layout = new QVBoxLayout(dialog.centralWidget());
        layout->addWidget(new QLabel(QStringLiteral("Inhalt")));
        // Images of different size are unequal, so the dialogs get one fixed size and can differ
        // in nothing but the colour passed in.
        dialog.resize(200, 100);
        pictures[i] = dialog.grab().toImage();
    }
    QCOMPARE(pictures[0], pictures[1]);
    QCOMPARE(pictures[1], pictures[2]);
}

void TestKVDialogBases::dialogMarginsErase()
{
    KVDialog dialog(nullptr, Qt::black, Qt::FramelessWindowHint);
    QCOMPARE(dialog.centralWidget()->objectName(), QStringLiteral("widgetCentral"));
    // A layout added from outside, after the dialog was built. eraseMarginTo() has to reach it as
    // well as the two layouts of the form.
    auto* centralLayout = new QVBoxLayout(dialog.centralWidget());
    // The 19 at the top before the call shows that the 3 found there afterwards comes from
    // eraseMarginTo().
    QCOMPARE(child<QLayout>(dialog, "verticalLayout_2")->contentsMargins(), QMargins(0, 19, 0, 0));

    dialog.eraseMarginTo(3);

    QCOMPARE(child<QLayout>(dialog, "verticalLayout")->contentsMargins(), QMargins(3, 3, 3, 3));
    QCOMPARE(child<QLayout>(dialog, "verticalLayout_2")->contentsMargins(), QMargins(3, 3, 3, 3));
    QCOMPARE(centralLayout->contentsMargins(), QMargins(3, 3, 3, 3));
}

void TestKVDialogBases::explanationRemembersTickHoweverClosed_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("how");

    QTest::newRow("ticked, OK") << true << QStringLiteral("ok");
    QTest::newRow("ticked, close button") << true << QStringLiteral("close");
    QTest::newRow("ticked, Escape") << true << QStringLiteral("Escape");
    QTest::newRow("not ticked, OK") << false << QStringLiteral("ok");
}

// The reminder is marked done by the box alone, whatever exec() returns.
void TestKVDialogBases::explanationRemembersTickHoweverClosed()
{
    QFETCH(bool, tick);
    QFETCH(QString, how);

    KVExplanationDialog dialog;
    dialog.setExplanation(QStringLiteral("Karten lassen sich mit Medien anreichern."));
    KVModalDialogDriver::whenShown([&](QDialog& shown) {
        // The check box is found by its type alone, so a second one in the dialog could be ticked
        // in its place. The click has to come before finish(), which ends the box.
        if (tick)
            QTest::mouseClick(shown.findChild<QCheckBox*>(), Qt::LeftButton);
        KVModalDialogDriver::finish(shown, how);
    });

    dialog.exec();

    QCOMPARE(dialog.doNotShowAgain(), tick);
}

// The caption is a label of its own and not the check box's text, so a click on it must leave the
// box unticked.
void TestKVDialogBases::explanationCaptionDoesNotTick()
{
    KVExplanationDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel* caption = captionOf(dialog);
    QVERIFY(caption);

    QTest::mouseClick(caption, Qt::LeftButton);

    QVERIFY(!dialog.doNotShowAgain());
}

void TestKVDialogBases::explanationWithoutControls()
{
    KVExplanationDialog dialog;
    const QString explanation = QStringLiteral("Die Datenbank wird aktualisiert.");
    dialog.setExplanation(explanation);
    // The state before hideControls(): the box offers OK but no cancel.
    QVERIFY(!child<QPushButton>(dialog, "cancel")->isVisibleTo(&dialog));
    QVERIFY(child<QPushButton>(dialog, "ok")->isVisibleTo(&dialog));
    QCOMPARE(child<QLabel>(dialog, "title")->text(), KVLanguageText::ui(KVTextId::ExplanationDialogTitle));

    dialog.hideControls();

    // Gathers what a user would see. Labels give their text, while a button or check box gives a
    // fixed marker that is not among the expected texts, so one left visible fails the comparison.
    // So does an extra visible label, even an empty one.
    QStringList visibleTexts;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&dialog))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            visibleTexts.append(label->text());
        else if (qobject_cast<QAbstractButton*>(widget))
            visibleTexts.append(QStringLiteral("a button"));
    }
    // findChildren() follows the object tree and the title depends on the language, so both lists
    // are sorted to compare content without order.
    visibleTexts.sort();
    QStringList expected{KVLanguageText::ui(KVTextId::ExplanationDialogTitle), explanation};
    expected.sort();
    QCOMPARE(visibleTexts, expected);
}

// The test class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
KV_TEST_MAIN(TestKVDialogBases)
#include "tst_kvdialogbases.moc"
