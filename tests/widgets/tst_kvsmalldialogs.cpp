/*
 * Checks four small dialogs and the loading symbol against stored options, texts, geometry and
 * results. The print dialog tests write rows into the options table of a shared fixture database,
 * build the dialog and read the table back. Tests that need a modal run register a callback with
 * KVModalDialogDriver before exec(), and the callback operates the dialog and ends it. The fixture
 * is created once, while the options are emptied before every test and data row, so rows do not
 * influence each other.
 */
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QMovie>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "KVDialogStyle.h"
#include "KVLanguageText.h"
#include "KVLearnFixture.h"
#include "KVLoadingDialog.h"
#include "KVLoadingSymbol.h"
#include "KVModalDialogDriver.h"
#include "KVPostOnFacebookDialog.h"
#include "KVPrintDialog.h"
#include "KVScreenshot.h"
#include "KVShareDialog.h"
#include "KVTestMain.h"
#include "texts/widgets-kit.h"

namespace {

// A missing option is passed as a null string.
void storeOption(KVTestDatabase& database, const QString& key, const QString& value)
{
    // Null and empty differ here: a null string leaves the key out of the table, whereas an empty
    // one would be inserted as a value.
    if (value.isNull())
        return;
    QVERIFY(database.execute(QStringLiteral("INSERT INTO options (key, value, lastModified, changed) "
                                            "VALUES ('%1', '%2', 0, 0)")
                                 .arg(key, value)));
}

QVariant storedOption(KVTestDatabase& database, const QString& key)
{
    return database.scalar(QStringLiteral("SELECT value FROM options WHERE key = '%1'").arg(key));
}

// Returns null if the dialog has no checkbox of that name. The callers use the result unchecked,
// so the names must match the form.
QCheckBox* box(QDialog& dialog, const char* name)
{
    return dialog.findChild<QCheckBox*>(QLatin1String(name));
}

// isVisible() is also false for a button whose window is not shown. The dialog must therefore be
// open when this is called; otherwise the list is empty whatever the buttons' own settings are.
QList<QPushButton*> visibleButtons(QWidget& dialog)
{
    QList<QPushButton*> visible;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isVisible())
            visible << button;
    }
    return visible;
}

// The area of a picture that the blue spinner covers.
QRect paintedArea(const QImage& picture)
{
    // Starts as a null rectangle and grows by each matching pixel, so the result is the bounding
    // box, or still null if nothing matches.
    QRect area;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // White, grey and black have equal channels and a difference of 0, so they do not
            // count. The margin of 40 also leaves out pixels with just a slight blue tint.
            if (qBlue(pixel) > qRed(pixel) + 40)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

class TestKVSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void printDialogShowsStoredOptions_data();
    void printDialogShowsStoredOptions();
    void printDialogStoresOnlyOnOk_data();
    void printDialogStoresOnlyOnOk();
    void printDialogTexts();
    void shareDialogWithoutButtons();
    void shareDialogWrapsLongExplanation();
    void loadingSymbolRunsBetweenStartAndStop();
    void loadingAnimationFillsLabel_data();
    void loadingAnimationFillsLabel();
    void loadingDialogRunsAtOnce();
    void learnResultChart_data();
    void learnResultChart();
    void learnResultClosing_data();
    void learnResultClosing();

private:
    // Held by pointer so that it can be built in initTestCase() and released in cleanupTestCase(),
    // not together with the test object.
    std::unique_ptr<KVLearnFixture> m_pFixture;
};

void TestKVSmallDialogs::initTestCase()
{
    m_pFixture = std::make_unique<KVLearnFixture>();
}

// Qt Test calls this before every test function and every data row, so each starts with an empty
// options table.
void TestKVSmallDialogs::init()
{
    QVERIFY(m_pFixture->database().execute(QStringLiteral("DELETE FROM options")));
}

void TestKVSmallDialogs::cleanupTestCase()
{
    m_pFixture.reset();
}

void TestKVSmallDialogs::printDialogShowsStoredOptions_data()
{
    QTest::addColumn<QString>("printCrib");
    QTest::addColumn<QString>("printSubLessons");
    QTest::addColumn<bool>("cribChecked");
    QTest::addColumn<bool>("subLessonsChecked");

    QTest::newRow("1 and missing") << "1" << QString() << true << false;
    QTest::newRow("0 and 1") << "0" << "1" << false << true;
    QTest::newRow("both missing") << QString() << QString() << false << false;
    // Just the exact string "1" checks a box: "true" does not, and " 1" shows that the value is
    // not trimmed.
    QTest::newRow("other values") << "true" << " 1" << false << false;
}

void TestKVSmallDialogs::printDialogShowsStoredOptions()
{
    QFETCH(QString, printCrib);
    QFETCH(QString, printSubLessons);
    QFETCH(bool, cribChecked);
    QFETCH(bool, subLessonsChecked);

    // The options have to be in the table before the dialog is built, since its boxes are checked
    // right after construction, without showing it.
    storeOption(m_pFixture->database(), KVPrintDialog::PrintCribOption, printCrib);
    storeOption(m_pFixture->database(), KVPrintDialog::PrintSubLessonsOption, printSubLessons);
    KVPrintDialog dialog;
    QCOMPARE(box(dialog, "checkBoxPrintCrib")->isChecked(), cribChecked);
    QCOMPARE(box(dialog, "checkBoxPrintSubLessons")->isChecked(), subLessonsChecked);
}

void TestKVSmallDialogs::printDialogStoresOnlyOnOk_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stored");

    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("close") << "close" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void TestKVSmallDialogs::printDialogStoresOnlyOnOk()
{
    QFETCH(QString, how);
    QFETCH(bool, stored);

    // The crib option starts as "1" and the sub-lessons option has no row. The two clicks below
    // flip both boxes, so OK must store "0" and "1", and every other way out must leave "1" and no
    // row.
    storeOption(m_pFixture->database(), KVPrintDialog::PrintCribOption, QStringLiteral("1"));
    KVPrintDialog dialog;
    // Registered before exec(), which blocks until the dialog ends; finish() inside the callback
    // is what lets it return.
    KVModalDialogDriver::whenShown([how](QDialog& shown) {
        box(shown, "checkBoxPrintSubLessons")->click();
        box(shown, "checkBoxPrintCrib")->click();
        KVScreenshot::save(shown, QStringLiteral("print-dialog"));
        KVModalDialogDriver::finish(shown, how);
    });
    const int result = dialog.exec();

    QCOMPARE(result == QDialog::Accepted, stored);
    QCOMPARE(storedOption(m_pFixture->database(), KVPrintDialog::PrintCribOption).toString(),
             stored ? QStringLiteral("0") : QStringLiteral("1"));
    // An invalid QVariant stands for a key without a row, so cancelling must not even insert a
    // default value.
    QCOMPARE(storedOption(m_pFixture->database(), KVPrintDialog::PrintSubLessonsOption),
             stored ? QVariant(QStringLiteral("1")) : QVariant());
}

void TestKVSmallDialogs::printDialogTexts()
{
    KVPrintDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Druckoptionen"));
    QCOMPARE(box(dialog, "checkBoxPrintCrib")->text(), KVLanguageText::ui(KVTextId::PrintDialogPrintCrib));
    QCOMPARE(box(dialog, "checkBoxPrintSubLessons")->text(),
             KVLanguageText::ui(KVTextId::PrintDialogPrintSubLessons));
    QCOMPARE(dialog.getContentWidget()->objectName(), QStringLiteral("contentPlaceholder"));
}

void TestKVSmallDialogs::shareDialogWithoutButtons()
{
    KVShareDialog dialog;
    QString explanation = QStringLiteral("Die Lektion wird geteilt.");
    dialog.setExplanation(explanation);
    dialog.setButtonsVisible(false);
    // Needed for the next check: in a dialog that is not shown, no button counts as visible and
    // the test would pass for nothing.
    dialog.show();
    QVERIFY(visibleButtons(dialog).isEmpty());
    QCOMPARE(dialog.windowTitle(), KVLanguageText::ui(KVTextId::ShareDialogTitle));
}

void TestKVSmallDialogs::shareDialogWrapsLongExplanation()
{
    KVShareDialog dialog;
    QString explanation;
    // Twelve sentences make a text far wider than a sensible dialog if it were set on one line.
    for (int sentence = 0; sentence < 12; ++sentence)
        explanation += QStringLiteral("Die Lektion wird gerade mit deinen Freunden geteilt, bitte warte kurz. ");
    dialog.setExplanation(explanation);
    dialog.setButtonsVisible(false);
    dialog.show();
    KVScreenshot::save(dialog, QStringLiteral("share-dialog"));

    QLabel* label = nullptr;
    for (QLabel* candidate : dialog.findChildren<QLabel*>()) {
        // The label is found by its text, not its object name. If none carries the full
        // explanation, the pointer stays null and the next check fails before it is used.
        if (candidate->text() == explanation)
            label = candidate;
    }
    QVERIFY(label && label->wordWrap());
    const int oneLine = label->fontMetrics().horizontalAdvance(explanation);
    // If the dialog is narrower than a third of the single line, the text needs more than three
    // lines. The height check below confirms that the label really has room for them.
    QVERIFY2(dialog.width() < oneLine / 3, qPrintable(QString::number(dialog.width())));
    QVERIFY(label->height() > 3 * label->fontMetrics().height());
}

void TestKVSmallDialogs::loadingSymbolRunsBetweenStartAndStop()
{
    KVLoadingSymbol symbol;
    QVERIFY(!symbol.isRunning());
    symbol.start();
    QVERIFY(symbol.isRunning());
    symbol.stop();
    QVERIFY(!symbol.isRunning());
}

void TestKVSmallDialogs::loadingAnimationFillsLabel_data()
{
    QTest::addColumn<QSize>("size");

    // Two sizes show that the animation scales with the symbol and does not just happen to fit one
    // of them.
    QTest::newRow("form size") << QSize(400, 300);
    QTest::newRow("small") << QSize(120, 90);
}

void TestKVSmallDialogs::loadingAnimationFillsLabel()
{
    QFETCH(QSize, size);

    KVLoadingSymbol symbol;
    symbol.resize(size);
    KVDialogStyle::settleSizeBeforeShowing(&symbol);
    symbol.show();
    symbol.start();
    auto* label = symbol.findChild<QLabel*>(QStringLiteral("loadingSymbolLabel"));
    QVERIFY(label->movie() && label->movie()->isValid());
    QVERIFY(label->hasScaledContents());

    // The spinner's dots reach out to about 85 % of the frame, its faintest ones a little less.
    const QRect painted = paintedArea(label->grab().toImage());
    // Three quarters leaves a margin below the 85 % named above: in a label 400 pixels wide, the
    // dots would span about 340 and more than 300 are required. An unscaled or cropped animation
    // would fall short.
    QVERIFY2(painted.width() > label->width() * 3 / 4, qPrintable(QString::number(painted.width())));
    QVERIFY2(painted.height() > label->height() * 3 / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(painted.height()).arg(label->height())));
}

void TestKVSmallDialogs::loadingDialogRunsAtOnce()
{
    KVLoadingDialog dialog;
    auto* symbol = dialog.findChild<KVLoadingSymbol*>(QStringLiteral("widget"));
    // Nobody calls start() here, unlike with the bare symbol: the dialog must have its symbol
    // running once it is constructed.
    QVERIFY(symbol && symbol->isRunning());
    KVDialogStyle::settleSizeBeforeShowing(&dialog);
    dialog.show();
    KVScreenshot::save(dialog, QStringLiteral("loading-dialog"));
}

// A tie counts as a success: with 7 right and 7 wrong the right slice is pulled out, and with 3
// against 8 it is the wrong one.
void TestKVSmallDialogs::learnResultChart_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<bool>("rightExploded");

    QTest::newRow("7/7 explodes the right answers") << 7 << 7 << true;
    QTest::newRow("3/8 explodes the wrong answers") << 3 << 8 << false;
    QTest::newRow("12/0") << 12 << 0 << true;
    QTest::newRow("0/12") << 0 << 12 << false;
}

void TestKVSmallDialogs::learnResultChart()
{
    QFETCH(int, right);
    QFETCH(int, wrong);
    QFETCH(bool, rightExploded);

    KVPostOnFacebookDialog dialog;
    dialog.initStatistics(right, wrong);
    const QList<QtCharts::QPieSlice*> slices = dialog.series()->slices();
    QCOMPARE(slices.size(), 2);
    // The order of the slices is part of the check: the right answers come first, the wrong ones
    // second.
    QtCharts::QPieSlice& rightSlice = *slices.at(0);
    QtCharts::QPieSlice& wrongSlice = *slices.at(1);
    QCOMPARE(rightSlice.isExploded(), rightExploded);
    // Exactly one of the two slices is pulled out, never both or neither.
    QCOMPARE(wrongSlice.isExploded(), !rightExploded);
    QCOMPARE(wrongSlice.explodeDistanceFactor(), 0.075);
    QCOMPARE(rightSlice.value(), qreal(right));
    QCOMPARE(wrongSlice.value(), qreal(wrong));
    QCOMPARE(rightSlice.label(), QStringLiteral("Richtig: %1").arg(right));
    QCOMPARE(wrongSlice.label(), QStringLiteral("Falsch: %1").arg(wrong));
    QVERIFY(rightSlice.isLabelVisible() && wrongSlice.isLabelVisible());
    QCOMPARE(rightSlice.color(), QColor(135, 185, 32));
    QCOMPARE(wrongSlice.color(), QColor(207, 39, 31));
    QCOMPARE(rightSlice.borderColor(), QColor(Qt::gray));
    QCOMPARE(dialog.series()->holeSize(), 0.1);
    // One row is enough for the picture; the others check the chart without showing the dialog.
    if (right == 3) {
        dialog.show();
        KVScreenshot::save(dialog, QStringLiteral("learn-result-dialog"));
    }
}

// The status runs against the dialog code: posting gives Accepted, which is 1, with status 0,
// while proceeding or Escape gives Rejected, which is 0, with status 1.
void TestKVSmallDialogs::learnResultClosing_data()
{
    QTest::addColumn<bool>("postButtonHidden");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("status");

    QTest::newRow("post") << false << "pushButtonPostOnFacebook" << int(QDialog::Accepted) << 0;
    QTest::newRow("proceed") << false << "pushButtonProceedNormal" << int(QDialog::Rejected) << 1;
    QTest::newRow("Escape") << false << "Escape" << int(QDialog::Rejected) << 1;
    QTest::newRow("post hidden: proceed") << true << "pushButtonProceedNormal" << int(QDialog::Rejected) << 1;
}

void TestKVSmallDialogs::learnResultClosing()
{
    QFETCH(bool, postButtonHidden);
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(int, status);

    KVPostOnFacebookDialog dialog;
    dialog.initStatistics(9, 3);
    // Passing true hides the post button, despite the method's name; the check on shownButtons
    // below relies on this.
    if (postButtonHidden)
        dialog.setFacebookButtonEnabled(true);
    QStringList shownButtons;
    KVModalDialogDriver::whenShown([how, &shownButtons](QDialog& shown) {
        // The names are collected while the dialog is open, because once exec() has returned its
        // buttons no longer count as visible.
        for (QPushButton* button : visibleButtons(shown))
            shownButtons << button->objectName();
        KVModalDialogDriver::finish(shown, how);
    });
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(dialog.getStatus(), status);
    QCOMPARE(shownButtons.contains(QStringLiteral("pushButtonPostOnFacebook")), !postButtonHidden);
    QVERIFY(shownButtons.contains(QStringLiteral("pushButtonProceedNormal")));
}

KV_TEST_MAIN(TestKVSmallDialogs)
#include "tst_kvsmalldialogs.moc"
