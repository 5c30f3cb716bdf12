// kv-test: allow-warnings (the offscreen platform cannot raise the explanation tooltips it shows)
#include <random>

#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "KVComboBoxFontSize.h"
#include "KVComboBoxLearningMethods.h"
#include "KVLanguageText.h"
#include "KVLearningOptionRules.h"
#include "KVOptionController.h"
#include "KVOptionViewNew.h"
#include "KVPlaceHolderTextEdit.h"
#include "KVResizingStackedWidget.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "texts/database.h"
#include "texts/preferences.h"
#include "ui_KVOptionViewNew.h"

using IntList = QList<int>;

namespace {

const QString Yes = QStringLiteral("yes");
const QString No = QStringLiteral("no");

QString key(qint64 keyId)
{
    return KVLanguageText::sys(keyId);
}

// Reads through the controller and not from the page, so a check sees what was saved even where a
// field shows something else.
QString stored(qint64 keyId)
{
    QString value;
    KVOptionController::getOptionkey(key(keyId), value);
    return value;
}

void store(qint64 keyId, const QString& value)
{
    KVOptionController::setOptionkey(key(keyId), value);
}

// Keeps the order of the fields, so the result can be compared with a row's list box by box.
QStringList texts(const QList<QLineEdit*>& fields)
{
    QStringList result;
    for (QLineEdit* field : fields)
        result << field->text();
    return result;
}

IntList storedProbabilities()
{
    // The six elements must exist before the call, which fills them in place.
    QVector<int> values(6, 0);
    KVOptionController::getPropability(values[0], values[1], values[2], values[3], values[4], values[5]);
    return values.toList();
}

IntList storedIntervals()
{
    QVector<int> values(6, 0);
    KVOptionController::getDay(values[0], values[1], values[2], values[3], values[4], values[5]);
    return values.toList();
}

// Turns stored numbers into the form that texts() returns, so that fields and storage can be
// compared with the same expected set.
QStringList numbers(const IntList& values)
{
    QStringList result;
    for (int value : values)
        result << QString::number(value);
    return result;
}

// Takes the form as the page does: the by-name connection alone reaches the slot.
class PasswordButtonHost : public QWidget
{
    Q_OBJECT

public:
    int clicks = 0;

public slots:
    // The name is the connection: Qt's lookup by name splits it into the object name
    // pushButtonChangePassword and the signal clicked. Renaming the slot or the button breaks the
    // link without a compile error.
    void on_pushButtonChangePassword_clicked() { ++clicks; }
};

}

// Drives the options page through its widgets against a database that is new for each test and
// each data row. A typical test stores options, calls slotLoadAllOptions, acts on the form as a
// user would and then compares what the fields show with what the controller returns. The page
// takes its values from that explicit load, so a test that stores something must do so before
// loading.
class TestKVOptionViewNew : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void normalisingGivesTheTable_data();
    void normalisingGivesTheTable();
    void normalisedRandomSetsAreValid();

    void applyingProbabilities_data();
    void applyingProbabilities();
    void storingIntervals_data();
    void storingIntervals();
    void intervalFieldTakesOneToThreeDigits_data();
    void intervalFieldTakesOneToThreeDigits();
    void cardsPerSession_data();
    void cardsPerSession();
    void cardsPerDay_data();
    void cardsPerDay();
    void loadingRepairsInvalidSets_data();
    void loadingRepairsInvalidSets();

    void sequenceOrderLoads_data();
    void sequenceOrderLoads();
    void autoUpdateLoadsOnlyFromOne_data();
    void autoUpdateLoadsOnlyFromOne();
    void fontSizeLoads_data();
    void fontSizeLoads();
    void familyAfterSizeShowsTwelvePixels();
    void demoTextGrowsWithItsParagraphs();
    void sequenceMethodShrinksTheParameterArea();
    void retranslationKeepsHiddenWidgetsHidden();
    void explanationLabelsShowTheirTooltips();
    void fontComboBoxHasTheFocusAfterALoad();
    void fontChangedOncePerStoredChange();

    void loadingWritesNoOption_data();
    void loadingWritesNoOption();
    void homePageVisitStoresOnlyAChange();

    void formNamesAndProperties();
    void formShowsTheLongTimePageAfterSetUp();
    void passwordButtonReachesItsSlotByName();

private:
    void showPage();
    void finishEditing(QLineEdit* field, const QString& text);
    // Every option with its value, time stamp and change flag.
    QString optionTable() const;

    // Declared before the window, so that on destruction too the window and its page go first and
    // the database last.
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<QWidget> m_pWindow;
    // Owned by m_pWindow as its child. The pointer is stale after cleanup until init sets it
    // again, so it must not be deleted separately.
    KVOptionViewNew* m_pPage = nullptr;
};

// Qt Test calls this before every test function and again for each data row, so no row sees the
// options that another one stored.
void TestKVOptionViewNew::init()
{
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    // A window without layout: the page's size limits do not reach the
    // offscreen platform, which cannot pass them on.
    m_pWindow = std::make_unique<QWidget>();
    m_pWindow->resize(1163, 807);
    m_pPage = new KVOptionViewNew(m_pWindow.get());
    m_pPage->resize(1163, 807);
}

void TestKVOptionViewNew::cleanup()
{
    // Deletes the page along with its parent window, while the database is still there.
    m_pWindow.reset();
    m_pDatabase.reset();
}

// Needed by tests that depend on focus or visibility, since a widget gets the keyboard focus only
// in an active window. A failed QVERIFY returns from this helper alone: the failure is recorded,
// but the calling test runs on.
void TestKVOptionViewNew::showPage()
{
    m_pWindow->show();
    m_pWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_pWindow.get()));
}

// Types into the field and leaves it with Return, as the user finishes an edit.
void TestKVOptionViewNew::finishEditing(QLineEdit* field, const QString& text)
{
    field->setFocus();
    // Clears the old text by keyboard. An empty text then sends no further characters, which is
    // how the rows with a cleared field work.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

QString TestKVOptionViewNew::optionTable() const
{
    // The inner ORDER BY hands the rows over by key, so two snapshots can be compared as plain
    // strings. Time stamp and change flag are included to catch a write that leaves the value as
    // it was. Rows are separated by one space, and loadingWritesNoOption relies on that to count
    // them.
    return m_pDatabase
        ->scalar("SELECT group_concat(key || '=' || value || '@' || lastModified || '/' || changed, ' ') "
                 "FROM (SELECT * FROM options ORDER BY key)")
        .toString();
}

// ---- The normalising rule ----

void TestKVOptionViewNew::normalisingGivesTheTable_data()
{
    QTest::addColumn<IntList>("fields");
    QTest::addColumn<IntList>("normalised");
    // Each box is scaled to its share of the sum and rounded, and box 6 takes what is left: 10 of
    // 60 gives 16.7, so 17 five times, and 100 - 85 = 15.
    QTest::newRow("six tens") << IntList{10, 10, 10, 10, 10, 10} << IntList{17, 17, 17, 17, 17, 15};
    // 60 of 110 is 54.5 and becomes 55; the others give 27, 9, 5 and 3. These five make 99, which
    // leaves 1 for box 6.
    QTest::newRow("sum 110") << IntList{60, 30, 10, 5, 3, 2} << IntList{55, 27, 9, 5, 3, 1};
    QTest::newRow("box 6 raised, first largest lowered")
        << IntList{50, 50, 50, 50, 50, 0} << IntList{19, 20, 20, 20, 20, 1};
    // The three 33s stay at 33 and boxes 4 and 5 are raised to 1, which already makes 101. Box 6
    // still needs its 1, so 2 are too many, and both come off the first of the largest boxes: 33
    // becomes 31.
    QTest::newRow("three empty boxes") << IntList{33, 33, 33, 0, 0, 0} << IntList{31, 33, 33, 1, 1, 1};
    QTest::newRow("only box 6") << IntList{0, 0, 0, 0, 0, 50} << IntList{1, 1, 1, 1, 1, 95};
    // With a sum of 0 there are no shares to compute. The minimum of 1 for the first five boxes
    // still holds, and box 6 gets the remaining 95.
    QTest::newRow("all empty") << IntList{0, 0, 0, 0, 0, 0} << IntList{1, 1, 1, 1, 1, 95};
}

void TestKVOptionViewNew::normalisingGivesTheTable()
{
    QFETCH(IntList, fields);
    QFETCH(IntList, normalised);
    const QVector<int> values = fields.toVector();
    // The sum is a separate argument, so it has to be taken from the same values that are passed.
    QCOMPARE(KVLearningOptionRules::normalisedProbabilities(values, KVLearningOptionRules::sumOf(values)).toList(),
             normalised);
}

void TestKVOptionViewNew::normalisedRandomSetsAreValid()
{
    // A fixed seed gives the same sets on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 generator(20261217);
    // Both ends are included, so empty boxes occur and the sums can lie anywhere from 0 to 600.
    std::uniform_int_distribution<int> percent(0, 100);
    for (int set = 0; set < 10000; ++set) {
        QVector<int> values;
        for (int box = 0; box < 6; ++box)
            values << percent(generator);
        const QVector<int> result =
            KVLearningOptionRules::normalisedProbabilities(values, KVLearningOptionRules::sumOf(values));
        QCOMPARE(KVLearningOptionRules::sumOf(result), 100);
        // Reports the input set and not the result, because the input is what is needed to repeat
        // the case.
        QVERIFY2(*std::min_element(result.cbegin(), result.cend()) >= 1, qPrintable(numbers(values.toList()).join(',')));
    }
}

// ---- The rules through the page ----

void TestKVOptionViewNew::applyingProbabilities_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("answer");
    // 0 means that no dialog is expected. The next column holds what box 6 shows while the dialog
    // is open, before any adjustment.
    QTest::addColumn<qint64>("message");
    QTest::addColumn<QString>("boxSixOnMessage");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<IntList>("storedAfter");
    // Must match the set that applyingProbabilities stores first; the row answered with no expects
    // it unchanged.
    const IntList before{40, 30, 15, 10, 3, 2};
    QTest::newRow("sum 100") << QStringList{"50", "30", "10", "5", "3", "2"} << QString() << qint64(0) << QString()
                             << QStringList{"50", "30", "10", "5", "3", "2"} << IntList{50, 30, 10, 5, 3, 2};
    // The sum is 98 here as well as a box being empty, and the expected message is the one for the
    // empty box. Scaling gives 51, 31, 10, 5 and 3, which is already 100, so box 6 is raised to 1
    // and the largest box drops to 50.
    QTest::newRow("box 6 empty") << QStringList{"50", "30", "10", "5", "3", ""} << Yes << qint64(KVTextId::OptionsZeroBox)
                                 << "0" << QStringList{"50", "31", "10", "5", "3", "1"} << IntList{50, 31, 10, 5, 3, 1};
    QTest::newRow("sum 110, adjusted") << QStringList{"60", "30", "10", "5", "3", "2"} << Yes
                                       << qint64(KVTextId::OptionsWrongSum) << "2"
                                       << QStringList{"55", "27", "9", "5", "3", "1"} << IntList{55, 27, 9, 5, 3, 1};
    // Declining leaves the typed numbers in the fields but stores none of them, so shown and
    // stored differ.
    QTest::newRow("sum 110, kept") << QStringList{"60", "30", "10", "5", "3", "2"} << No
                                   << qint64(KVTextId::OptionsWrongSum) << "2"
                                   << QStringList{"60", "30", "10", "5", "3", "2"} << before;
    QTest::newRow("six ones, adjusted") << QStringList{"1", "1", "1", "1", "1", "1"} << Yes
                                        << qint64(KVTextId::OptionsWrongSum) << "1"
                                        << QStringList{"17", "17", "17", "17", "17", "15"}
                                        << IntList{17, 17, 17, 17, 17, 15};
    // Empty fields count as 0, and the zero-box message takes precedence over the wrong sum.
    QTest::newRow("six empty") << QStringList{"", "", "", "", "", ""} << Yes << qint64(KVTextId::OptionsZeroBox) << "0"
                               << QStringList{"1", "1", "1", "1", "1", "95"} << IntList{1, 1, 1, 1, 1, 95};
}

void TestKVOptionViewNew::applyingProbabilities()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, answer);
    QFETCH(qint64, message);
    QFETCH(QString, boxSixOnMessage);
    QFETCH(QStringList, shown);
    QFETCH(IntList, storedAfter);
    // Stored before the load, so that the page starts from a valid set that differs from what the
    // rows type.
    KVOptionController::setProbability(40, 30, 15, 10, 3, 2);
    m_pPage->slotLoadAllOptions();
    Ui_KVOptionViewNew* ui = m_pPage->form();
    const QList<QLineEdit*> fields = {ui->lineEditProbabilityBox1, ui->lineEditProbabilityBox2,
                                      ui->lineEditProbabilityBox3, ui->lineEditProbabilityBox4,
                                      ui->lineEditProbabilityBox5, ui->lineEditProbabilityBox6};
    for (int box = 0; box < 6; ++box)
        fields.at(box)->setText(typed.at(box));
    // Has to exist before the click, since the answer must be ready when the dialog opens. The
    // callback runs at that moment and records box 6, which the adjustment may change afterwards.
    KVScriptedDialogPresenter dialogs;
    QString boxSixShown;
    dialogs.answer(answer, [&](QDialog&) { boxSixShown = fields.at(5)->text(); });
    QTest::mouseClick(ui->pushButtonSaveProbabilities, Qt::LeftButton);
    const QList<KVScriptedDialogPresenter::PresentedDialog> presented = dialogs.presented();
    // Checks the exact number, so an unexpected dialog fails the row, and so does a second one.
    QCOMPARE(presented.size(), message ? 1 : 0);
    if (message) {
        QString expected = KVLanguageText::ui(message);
        // Of the two messages, the one about the sum has a placeholder for it. The rows using it
        // add up to 6 for the six ones and to 110 otherwise.
        if (message == KVTextId::OptionsWrongSum)
            expected = expected.arg(typed.join(QString()) == "111111" ? 6 : 110);
        QCOMPARE(presented.first().text, expected);
        QCOMPARE(boxSixShown, boxSixOnMessage);
    }
    // Fields and storage are compared separately because the declined row expects them to differ.
    QCOMPARE(texts(fields), shown);
    QCOMPARE(storedProbabilities(), storedAfter);
}

void TestKVOptionViewNew::storingIntervals_data()
{
    QTest::addColumn<QStringList>("typed");
    // Index of the box that is edited by keyboard, counted from 0. The other five are filled
    // directly.
    QTest::addColumn<int>("editedBox");
    QTest::addColumn<IntList>("storedAfter");
    QTest::addColumn<int>("notices");
    const IntList defaults{1, 3, 10, 30, 50, 80};
    // An interval may equal the one before it; only a shorter one breaks the rule.
    QTest::newRow("equal neighbours") << QStringList{"1", "1", "1", "1", "1", "1"} << 5 << IntList{1, 1, 1, 1, 1, 1} << 0;
    QTest::newRow("rising") << QStringList{"2", "4", "8", "16", "32", "64"} << 0 << IntList{2, 4, 8, 16, 32, 64} << 0;
    // Box 3 with 2 days falls below box 2 with 3 days. The whole set goes back to the defaults,
    // not just the box at fault.
    QTest::newRow("shorter than the box before") << QStringList{"1", "3", "2", "30", "50", "80"} << 2 << defaults << 1;
    QTest::newRow("cleared field") << QStringList{"2", "4", "", "16", "32", "64"} << 2 << defaults << 1;
}

void TestKVOptionViewNew::storingIntervals()
{
    QFETCH(QStringList, typed);
    QFETCH(int, editedBox);
    QFETCH(IntList, storedAfter);
    QFETCH(int, notices);
    // Differs from the defaults and from each row's result, so the test cannot pass on values that
    // were simply left in place.
    KVOptionController::setDay(2, 5, 11, 31, 51, 81);
    showPage();
    m_pPage->slotLoadAllOptions();
    // Brings up the page with the interval fields. A field on a page that is not shown could not
    // take the focus that finishEditing needs.
    m_pPage->form()->comboBoxLearningMethods->setCurrentIndex(1);
    Ui_KVOptionViewNew* ui = m_pPage->form();
    const QList<QLineEdit*> fields = {ui->lineEditDurationBox1, ui->lineEditDurationBox2, ui->lineEditDurationBox3,
                                      ui->lineEditDurationBox4, ui->lineEditDurationBox5, ui->lineEditDurationBox6};
    for (int box = 0; box < 6; ++box) {
        // setText does not send editingFinished, so the set can be filled box by box without
        // ending an edit on a half-filled state.
        if (box != editedBox)
            fields.at(box)->setText(typed.at(box));
    }
    KVScriptedDialogPresenter dialogs;
    // The message box takes the focus from the field it reports on.
    dialogs.answer(Yes, [&](QDialog&) { ui->pushButtonDaysDefault->setFocus(); });
    finishEditing(fields.at(editedBox), typed.at(editedBox));
    // Leaves the field after Return has already ended the edit. The exact count below makes sure
    // that Return and the loss of focus together do not report the same mistake twice.
    ui->pushButtonDaysDefault->setFocus();
    QCOMPARE(dialogs.presented().size(), notices);
    if (notices)
        QCOMPARE(dialogs.presented().first().text, KVLanguageText::ui(KVTextId::OptionsIntervalRule));
    QCOMPARE(storedIntervals(), storedAfter);
    // The fields must follow the storage, which for a rejected set means that they show the
    // defaults.
    QCOMPARE(texts(fields), numbers(storedAfter));
}

void TestKVOptionViewNew::intervalFieldTakesOneToThreeDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("999") << "999" << "999";
    // The fourth digit is refused, and the three already typed stay.
    QTest::newRow("1000") << "1000" << "100";
    QTest::newRow("0") << "0" << "";
    // The zero is refused as a first character, so the 1 that follows becomes the first digit.
    QTest::newRow("leading zero") << "01" << "1";
}

void TestKVOptionViewNew::intervalFieldTakesOneToThreeDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QLineEdit* field = m_pPage->form()->lineEditDurationBox4;
    field->clear();
    // Sends one key at a time, so each character is accepted or refused on its own. Setting the
    // text in one go would not test this.
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), shown);
}

void TestKVOptionViewNew::cardsPerSession_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("storedAfter");
    // A number below 5 is not raised to the minimum but replaced by 30, with a notice.
    QTest::newRow("below the minimum") << "4" << true << "30" << "30";
    QTest::newRow("the minimum") << "5" << false << "5" << "5";
    // The number is judged as 7, but the text is stored as typed, so code reading this option can
    // meet leading zeros.
    QTest::newRow("leading zeros kept") << "007" << false << "007" << "007";
}

void TestKVOptionViewNew::cardsPerSession()
{
    QFETCH(QString, typed);
    QFETCH(bool, notice);
    QFETCH(QString, shown);
    QFETCH(QString, storedAfter);
    showPage();
    m_pPage->slotLoadAllOptions();
    KVScriptedDialogPresenter dialogs;
    QLineEdit* field = m_pPage->form()->lineEditNumberOfCardsInASession;
    finishEditing(field, typed);
    QCOMPARE(dialogs.presented().size(), notice ? 1 : 0);
    if (notice)
        QCOMPARE(dialogs.presented().first().text, KVLanguageText::ui(KVTextId::OptionsSessionMinimum));
    QCOMPARE(field->text(), shown);
    // Compared as text; a comparison of numbers would miss the kept zeros.
    QCOMPARE(stored(KVTextId::OptionActivationBufferSize), storedAfter);
}

void TestKVOptionViewNew::cardsPerDay_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("clickNoLimit");
    QTest::addColumn<bool>("clickLimit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("storedAfter");
    // No limit is stored as -1, while the field is emptied and disabled.
    QTest::newRow("no limit") << "25" << true << false << QString() << "" << false << "-1";
    // A limit of 0 is not accepted and becomes 40.
    QTest::newRow("zero") << "25" << false << false << "0" << "40" << true << "40";
    QTest::newRow("25") << "30" << false << false << "25" << "25" << true << "25";
    // Starts without a limit, so the field is empty when the limit is chosen; it is then filled
    // with 40 and enabled.
    QTest::newRow("limit with an empty field") << "-1" << false << true << QString() << "40" << true << "40";
}

void TestKVOptionViewNew::cardsPerDay()
{
    QFETCH(QString, before);
    QFETCH(bool, clickNoLimit);
    QFETCH(bool, clickLimit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, enabled);
    QFETCH(QString, storedAfter);
    store(KVTextId::OptionFilecardsPerDayLongterm, before);
    showPage();
    Ui_KVOptionViewNew* ui = m_pPage->form();
    ui->comboBoxLearningMethods->setCurrentIndex(1);
    m_pPage->slotLoadAllOptions();
    if (clickNoLimit)
        QTest::mouseClick(ui->radioButtonInfiniteNumberOfCardsADay, Qt::LeftButton);
    if (clickLimit)
        QTest::mouseClick(ui->radioButtonNumberOfCardsADay, Qt::LeftButton);
    // A null text means that the row does no typing at all, which differs from typing an empty
    // text.
    if (!typed.isNull())
        finishEditing(ui->lineEditNumberOfCardsADay, typed);
    QCOMPARE(ui->lineEditNumberOfCardsADay->text(), shown);
    QCOMPARE(ui->lineEditNumberOfCardsADay->isEnabled(), enabled);
    QCOMPARE(stored(KVTextId::OptionFilecardsPerDayLongterm), storedAfter);
    // Choosing the limit should let the user type the number at once.
    if (clickLimit)
        QVERIFY(ui->lineEditNumberOfCardsADay->hasFocus());
}

void TestKVOptionViewNew::loadingRepairsInvalidSets_data()
{
    // The damage is done by SQL on the table itself, so the set reaches the load exactly as
    // written here.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("probabilities");
    QTest::newRow("a probability of 0") << "UPDATE options SET value = '0' WHERE key = 'box_3_prob'" << true;
    QTest::newRow("a missing probability") << "DELETE FROM options WHERE key = 'box_2_prob'" << true;
    QTest::newRow("a probability not a number") << "UPDATE options SET value = 'x' WHERE key = 'box_6_prob'" << true;
    // Sets box 1 to 3 days and box 2 to 1 day in one statement, which makes the intervals fall.
    QTest::newRow("a shorter interval") << "UPDATE options SET value = CASE key WHEN 'box_1_days' THEN '3' ELSE '1' END "
                                           "WHERE key IN ('box_1_days', 'box_2_days')"
                                        << false;
    QTest::newRow("a missing interval") << "DELETE FROM options WHERE key = 'box_4_days'" << false;
}

void TestKVOptionViewNew::loadingRepairsInvalidSets()
{
    QFETCH(QString, statement);
    QFETCH(bool, probabilities);
    QVERIFY(m_pDatabase->execute(statement));
    m_pPage->slotLoadAllOptions();
    Ui_KVOptionViewNew* ui = m_pPage->form();
    // One bad value replaces the whole set, since the rules apply to the six values together.
    const IntList defaults = probabilities ? IntList{50, 30, 10, 5, 3, 2} : IntList{1, 3, 10, 30, 50, 80};
    const QList<QLineEdit*> fields =
        probabilities ? QList<QLineEdit*>{ui->lineEditProbabilityBox1, ui->lineEditProbabilityBox2,
                                          ui->lineEditProbabilityBox3, ui->lineEditProbabilityBox4,
                                          ui->lineEditProbabilityBox5, ui->lineEditProbabilityBox6}
                      : QList<QLineEdit*>{ui->lineEditDurationBox1, ui->lineEditDurationBox2, ui->lineEditDurationBox3,
                                          ui->lineEditDurationBox4, ui->lineEditDurationBox5, ui->lineEditDurationBox6};
    QCOMPARE(texts(fields), numbers(defaults));
    QCOMPARE(probabilities ? storedProbabilities() : storedIntervals(), defaults);
    const QString pattern = probabilities ? "box_%_prob" : "box_%_days";
    // All six rows must be marked as changed, including those whose value was already the default.
    // In the rows that delete an option, the count of 6 also shows that it was created again.
    QCOMPARE(m_pDatabase->scalar(QString("SELECT COUNT(*) FROM options WHERE key LIKE '%1' AND changed = 1").arg(pattern))
                 .toInt(),
             6);
}

// ---- The page ----

void TestKVOptionViewNew::sequenceOrderLoads_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("random");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    // Anything other than 1 loads as ordered, be it another number or no number.
    QTest::newRow("2") << "2" << false;
    QTest::newRow("not a number") << "x" << false;
}

void TestKVOptionViewNew::sequenceOrderLoads()
{
    QFETCH(QString, value);
    QFETCH(bool, random);
    store(KVTextId::OptionRandomOrderSequence, value);
    m_pPage->slotLoadAllOptions();
    QCOMPARE(m_pPage->form()->radioButtonSequenceRandom->isChecked(), random);
    QCOMPARE(m_pPage->form()->radioButtonSequenceOrdered->isChecked(), !random);
    // Loading interprets the value but does not tidy it up: 2 or x stays stored as it was.
    QCOMPARE(stored(KVTextId::OptionRandomOrderSequence), value);
}

void TestKVOptionViewNew::autoUpdateLoadsOnlyFromOne_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("checked");
    QTest::newRow("1") << "1" << true;
    // A plain yes does not count as switched on for this option; only 1 does.
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("0") << "0" << false;
}

void TestKVOptionViewNew::autoUpdateLoadsOnlyFromOne()
{
    QFETCH(QString, value);
    QFETCH(bool, checked);
    store(KVTextId::OptionAutoUpdate, value);
    m_pPage->slotLoadAllOptions();
    QCOMPARE(m_pPage->form()->checkBoxAutoUpdate->isChecked(), checked);
    QCOMPARE(stored(KVTextId::OptionAutoUpdate), value);
}

void TestKVOptionViewNew::fontSizeLoads_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("selected");
    QTest::newRow("7.5") << "7.5" << "7.5";
    // A size missing from the list shows as 12, while 13.3 stays stored.
    QTest::newRow("13.3 is no entry") << "13.3" << "12";
}

void TestKVOptionViewNew::fontSizeLoads()
{
    QFETCH(QString, value);
    QFETCH(QString, selected);
    // Loads once beforehand, so the load under test meets a page that already shows another state,
    // and whatever a first load adds is done before the time stamp is taken.
    m_pPage->slotLoadAllOptions();
    store(KVTextId::OptionDefaultFontSize, value);
    const QString timeBefore =
        m_pDatabase->scalar("SELECT lastModified FROM options WHERE key = 'default_font_size'").toString();
    m_pPage->slotLoadAllOptions();
    QCOMPARE(m_pPage->form()->comboBoxFontSize->currentText(), selected);
    QCOMPARE(stored(KVTextId::OptionDefaultFontSize), value);
    // The time stamp is compared as well as the value, to notice a write that puts the same value
    // back.
    QCOMPARE(m_pDatabase->scalar("SELECT lastModified FROM options WHERE key = 'default_font_size'").toString(),
             timeBefore);
}

void TestKVOptionViewNew::familyAfterSizeShowsTwelvePixels()
{
    m_pPage->slotLoadAllOptions();
    Ui_KVOptionViewNew* ui = m_pPage->form();
    ui->comboBoxFontSize->setCurrentText(QStringLiteral("20"));
    // The demo text is sized in points here; the choice of a family below switches it to pixels.
    QCOMPARE(ui->textEditTestFont->font().pointSizeF(), 20.0);
    showPage();
    ui->fontComboBox->setFocus();
    // Moves to a neighbouring family whatever the current one is: Up would do nothing on the first
    // entry, so Down is used there.
    QTest::keyClick(ui->fontComboBox, ui->fontComboBox->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    // Picking a family replaces the 20 points by 12 pixels, although the size box was not touched.
    QCOMPARE(ui->textEditTestFont->font().pixelSize(), 12);
    QCOMPARE(ui->textEditTestFont->font().family(), ui->fontComboBox->currentFont().family());
    QCOMPARE(stored(KVTextId::OptionDefaultFontName), ui->fontComboBox->currentFont().family());
    // Choosing a size afterwards puts the demo text back to points.
    ui->comboBoxFontSize->setCurrentText(QStringLiteral("14"));
    QCOMPARE(ui->textEditTestFont->font().pointSizeF(), 14.0);
    QCOMPARE(stored(KVTextId::OptionDefaultFontSize), QStringLiteral("14"));
}

void TestKVOptionViewNew::demoTextGrowsWithItsParagraphs()
{
    m_pPage->slotLoadAllOptions();
    KVPlaceHolderTextEdit* demo = m_pPage->form()->textEditTestFont;
    demo->setPlainText(QStringLiteral("one\ntwo\nthree"));
    // Taken after the load, because loading sets the font that the height depends on.
    const int lineHeight = QFontMetrics(demo->font()).lineSpacing();
    // The maximum grows by one line per paragraph and the minimum stays at one line, each with 10
    // pixels added. With a line height of 15, three paragraphs give 55 and 25.
    QCOMPARE(demo->maximumHeight(), 3 * lineHeight + 10);
    QCOMPARE(demo->minimumHeight(), lineHeight + 10);
}

void TestKVOptionViewNew::sequenceMethodShrinksTheParameterArea()
{
    showPage();
    m_pPage->slotLoadAllOptions();
    // Taken after the load, so that options added by a first load do not count as written by the
    // change of method.
    const QString tableBefore = optionTable();
    Ui_KVOptionViewNew* ui = m_pPage->form();
    ui->comboBoxLearningMethods->setCurrentIndex(2);
    QCOMPARE(ui->stackedWidgetLearningMethods->currentWidget(), ui->pageSequence);
    // The area is capped at the height its current page asks for; without the cap it would keep
    // the room that the taller random page needs.
    QCOMPARE(ui->stackedWidgetLearningMethods->maximumHeight(), ui->stackedWidgetLearningMethods->sizeHint().height());
    QVERIFY(ui->stackedWidgetLearningMethods->maximumHeight() < ui->pageRandom->sizeHint().height());
    QCOMPARE(optionTable(), tableBefore);
}

void TestKVOptionViewNew::retranslationKeepsHiddenWidgetsHidden()
{
    // Must come first: in a window that is not shown, no child is visible, and the checks for
    // hidden widgets would prove nothing.
    showPage();
    m_pPage->retranslateUi();
    Ui_KVOptionViewNew* ui = m_pPage->form();
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui->pushButtonImportProfile, ui->labelImportProfile, ui->line,
                                                           ui->pushButtonChangePassword, ui->labelREST,
                                                           ui->checkBoxAutoUpdate,
                                                           ui->checkBoxStartKalvorinWhenWindowsStarts})
        QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
    // The label stays visible although its check box is hidden. It also confirms that the page
    // itself is on screen.
    QVERIFY(ui->labelStartKalvorinWhenWindowsStarts->isVisible());
    // Translated texts differ in length, so the two buttons must be given a common width again
    // after each retranslation.
    QCOMPARE(ui->pushButtonSaveProbabilities->width(), ui->pushButtonProbabilitiesDefault->width());
    QCOMPARE(ui->headerGeneral->text(), KVLanguageText::ui(KVTextId::OptionsHeaderGeneral));
    QVERIFY(ui->labelStartKalvorinWhenWindowsStarts->text().contains(QStringLiteral("OSKERRA-RADUZERERI")));
}

void TestKVOptionViewNew::explanationLabelsShowTheirTooltips()
{
    showPage();
    QLabel* label = m_pPage->form()->labelExplanationDurations;
    // The label belongs to the interval parameters, so their page has to be the current one.
    m_pPage->form()->comboBoxLearningMethods->setCurrentIndex(1);
    QEvent enter(QEvent::Enter);
    // The event is sent directly, which makes the test independent of where the mouse pointer is.
    QCoreApplication::sendEvent(label, &enter);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), KVLanguageText::ui(KVTextId::OptionsExplainDurations));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
    // Waits instead of checking once, because a tooltip may take a moment to disappear.
    QTRY_VERIFY(!QToolTip::isVisible());
    // The page only watches: the label still gets its clicks.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A return value of false passes the event on to the label; true would swallow the click.
    QVERIFY(!m_pPage->eventFilter(label, &press));
}

void TestKVOptionViewNew::fontComboBoxHasTheFocusAfterALoad()
{
    showPage();
    // Puts the focus elsewhere first, so that the check below shows the effect of the load.
    m_pPage->form()->lineEditNumberOfCardsInASession->setFocus();
    m_pPage->slotLoadAllOptions();
    QVERIFY(m_pPage->form()->fontComboBox->hasFocus());
}

void TestKVOptionViewNew::fontChangedOncePerStoredChange()
{
    QSignalSpy changes(m_pPage, SIGNAL(signalFontChanged()));
    m_pPage->slotLoadAllOptions();
    // The first load counts as a change because the page had no font before. Loading the same font
    // again must stay silent, or listeners would redo their work on every load.
    QCOMPARE(changes.count(), 1);
    m_pPage->slotLoadAllOptions();
    QCOMPARE(changes.count(), 1);
    m_pPage->form()->comboBoxFontSize->setCurrentText(QStringLiteral("16"));
    QCOMPARE(changes.count(), 2);
    // A synchronisation that brings another size.
    store(KVTextId::OptionDefaultFontSize, QStringLiteral("9"));
    m_pPage->slotLoadAllOptions();
    // A load also announces a font that changed in storage behind the page's back.
    QCOMPARE(changes.count(), 3);
    QCOMPARE(m_pPage->form()->textEditTestFont->font().pointSizeF(), 9.0);
}

// ---- Loading writes nothing ----

void TestKVOptionViewNew::loadingWritesNoOption_data()
{
    QTest::addColumn<bool>("everyOptionStored");
    QTest::newRow("first-run options") << false;
    QTest::newRow("every option stored") << true;
}

void TestKVOptionViewNew::loadingWritesNoOption()
{
    QFETCH(bool, everyOptionStored);
    // Guards the premise of the test: with the family installed, the font box could simply select
    // it, and the case where it has to show another one would not be covered.
    QVERIFY2(!QFontDatabase().families().contains(stored(KVTextId::OptionDefaultFontName)),
             "the stored default family must be missing here");
    // Stores five options, which is the number of changed rows expected further down. An option
    // added here has to be added to that count.
    if (everyOptionStored) {
        for (qint64 keyId : {KVTextId::OptionTwistQuestionAnswer, KVTextId::OptionAlwaysShowCrib})
            store(keyId, QStringLiteral("1"));
        store(KVTextId::OptionFilecardsPerDayLongterm, QStringLiteral("25"));
        store(KVTextId::OptionRandomOrderSequence, QStringLiteral("1"));
        store(KVTextId::OptionAutoUpdate, QStringLiteral("1"));
    }
    const QString before = optionTable();
    m_pPage->slotLoadAllOptions();
    // The reference for the later comparisons, since on a first run this load may add rows that
    // the earlier snapshot lacks.
    const QString afterFirst = optionTable();
    m_pPage->slotLoadAllOptions();
    QCOMPARE(optionTable(), afterFirst);
    // New fonts make the font combo box pick its font again.
    QVERIFY(QFontDatabase::addApplicationFont(QStringLiteral(":/font/DoulosSIL")) >= 0);
    // Lets pending events reach the font box before the table is compared, so that a write caused
    // by the new font would show.
    QCoreApplication::processEvents();
    QCOMPARE(optionTable(), afterFirst);
    // The first load only adds the two switches a first run lacks, as defaults.
    QCOMPARE(m_pDatabase->scalar("SELECT COUNT(*) FROM options WHERE changed = 1").toInt(), everyOptionStored ? 5 : 0);
    if (!everyOptionStored) {
        // A snapshot of n rows has n - 1 spaces, so the number of spaces plus 1 is the earlier row
        // count. With 20 rows before and 22 now, 22 - 19 - 1 = 2 were added. This holds as long as
        // no key or value contains a space.
        QCOMPARE(m_pDatabase->scalar("SELECT COUNT(*) FROM options").toInt() - before.count(' ') - 1, 2);
        // The added defaults carry a time stamp no higher than 1, so they look older than anything
        // a user has set.
        QCOMPARE(m_pDatabase->scalar("SELECT MAX(lastModified) FROM options").toLongLong(), 1LL);
    } else {
        QCOMPARE(afterFirst, before);
    }
    // The missing family stays stored, although the font box has to show another one.
    QCOMPARE(stored(KVTextId::OptionDefaultFontName), QStringLiteral("Arial"));
}

void TestKVOptionViewNew::homePageVisitStoresOnlyAChange()
{
    const auto table = [this] { return optionTable(); };
    const QString fresh = table();
    // Called before any load, when the fields do not reflect the stored options yet, so nothing
    // may be written.
    m_pPage->slotNumberOfCardsADayChanged();
    QCOMPARE(table(), fresh);
    store(KVTextId::OptionFilecardsPerDayLongterm, QStringLiteral("25"));
    m_pPage->slotLoadAllOptions();
    const QString loaded = table();
    // The fields match the storage after the load, so there is nothing to save. Even the time
    // stamp must stay.
    m_pPage->slotNumberOfCardsADayChanged();
    QCOMPARE(table(), loaded);
    // Another user signs in: until the load, the page shows the old user's value.
    m_pPage->slotUserSignedOut();
    store(KVTextId::OptionFilecardsPerDayLongterm, QStringLiteral("-1"));
    const QString otherUser = table();
    // The page still holds 25 from the first user. Writing it here would overwrite the other
    // user's -1.
    m_pPage->slotNumberOfCardsADayChanged();
    QCOMPARE(table(), otherUser);
    m_pPage->form()->lineEditNumberOfCardsADay->setText(QStringLiteral("33"));
    m_pPage->slotLoadAllOptions();
    // The stored -1 means no limit, so the limit has to be switched on before a number can count.
    m_pPage->form()->radioButtonNumberOfCardsADay->setChecked(true);
    m_pPage->form()->lineEditNumberOfCardsADay->setText(QStringLiteral("33"));
    // After the load the page may save again, and the 33 is a real change, so it replaces the -1.
    m_pPage->slotNumberOfCardsADayChanged();
    QCOMPARE(stored(KVTextId::OptionFilecardsPerDayLongterm), QStringLiteral("33"));
}

// ---- The form ----

void TestKVOptionViewNew::formNamesAndProperties()
{
    Ui_KVOptionViewNew* ui = m_pPage->form();
    QCOMPARE(m_pPage->objectName(), QStringLiteral("KVOptionViewNew"));
    int formLabels = 0;
    // Labels inside the quota statistic widget are left out, because they are not the form's own.
    // A label added to the form changes the expected 45.
    for (QLabel* label : m_pPage->findChildren<QLabel*>())
        formLabels += ui->widgetQuotaStatistic->isAncestorOf(label) ? 0 : 1;
    QCOMPARE(formLabels, 45);
    // The form's own chain: from each widget, the next one of the chain that
    // focus reaches is the following one.
    QWidget bare;
    Ui_KVOptionViewNew form;
    // Uses a bare widget and not the page, so the focus order checked is the one the form itself
    // sets up.
    form.setupUi(&bare);
    const QList<QWidget*> chain = {
        form.scrollArea_3, form.fontComboBox, form.comboBoxFontSize, form.textEditTestFont,
        form.pushButtonImportProfile, form.checkBoxTwistQuestionAnswer, form.checkBoxShowCrib,
        form.comboBoxLearningMethods, form.radioButtonInfiniteNumberOfCardsADay, form.radioButtonNumberOfCardsADay,
        form.lineEditNumberOfCardsADay, form.lineEditDurationBox1, form.lineEditDurationBox2, form.lineEditDurationBox3,
        form.lineEditDurationBox4, form.lineEditDurationBox5, form.lineEditDurationBox6, form.pushButtonDaysDefault,
        form.checkBoxAutoUpdate, form.lineEditProbabilityBox1, form.lineEditProbabilityBox2,
        form.lineEditProbabilityBox3, form.lineEditProbabilityBox4, form.lineEditProbabilityBox5,
        form.lineEditProbabilityBox6, form.pushButtonProbabilitiesDefault, form.pushButtonSaveProbabilities,
        form.lineEditNumberOfCardsInASession, form.radioButtonSequenceOrdered, form.radioButtonSequenceRandom,
        form.pushButtonChangePassword, form.checkBoxStartKalvorinWhenWindowsStarts};
    QCOMPARE(chain.size(), 32);
    // Stops before the last widget: the focus chain is a ring, and its way back to the start is
    // not part of the check.
    for (int link = 0; link + 1 < chain.size(); ++link) {
        QWidget* next = chain.at(link)->nextInFocusChain();
        // Passes over widgets that are not listed, such as labels, containers and the inner parts
        // of composite widgets. The loop ends because the ring leads back to a listed widget.
        while (!chain.contains(next))
            next = next->nextInFocusChain();
        // Compares names and not pointers, so a failure says which widget is out of place.
        QCOMPARE(next->objectName(), chain.at(link + 1)->objectName());
    }
    const QList<QLineEdit*> boxes = {ui->lineEditProbabilityBox1, ui->lineEditProbabilityBox2, ui->lineEditProbabilityBox3,
                                     ui->lineEditProbabilityBox4, ui->lineEditProbabilityBox5, ui->lineEditProbabilityBox6,
                                     ui->lineEditDurationBox1,    ui->lineEditDurationBox2,    ui->lineEditDurationBox3,
                                     ui->lineEditDurationBox4,    ui->lineEditDurationBox5,    ui->lineEditDurationBox6};
    for (QLineEdit* box : boxes) {
        QCOMPARE(box->maxLength(), 3);
        QCOMPARE(box->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(box->property("isBox").toBool(), true);
    }
    for (QWidget* other : std::initializer_list<QWidget*>{ui->lineEditNumberOfCardsInASession,
                                                          ui->lineEditNumberOfCardsADay, ui->textEditTestFont})
        QCOMPARE(other->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(ui->lineEditNumberOfCardsADay->placeholderText(), QString(QChar(0x2013)));
    // 32767 is the default of QLineEdit, so this field has no length limit of its own, unlike the
    // box fields with 3.
    QCOMPARE(ui->lineEditNumberOfCardsADay->maxLength(), 32767);
    QCOMPARE(ui->textEditTestFont->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(ui->textEditTestFont->tabChangesFocus());
    QCOMPARE(ui->labelArrow1->pixmap(Qt::ReturnByValue).size(), QSize(32, 22));
    // Radio buttons of two pages do not exclude each other.
    ui->radioButtonNumberOfCardsADay->setChecked(true);
    ui->radioButtonSequenceRandom->setChecked(true);
    QVERIFY(ui->radioButtonNumberOfCardsADay->isChecked());
    // Each pair must stay exclusive within itself while leaving the other alone, so both pairs are
    // checked after every switch.
    ui->radioButtonSequenceOrdered->setChecked(true);
    QVERIFY(!ui->radioButtonSequenceRandom->isChecked());
    QVERIFY(ui->radioButtonNumberOfCardsADay->isChecked());
    ui->radioButtonInfiniteNumberOfCardsADay->setChecked(true);
    QVERIFY(!ui->radioButtonNumberOfCardsADay->isChecked());
    QVERIFY(ui->radioButtonSequenceOrdered->isChecked());
}

void TestKVOptionViewNew::formShowsTheLongTimePageAfterSetUp()
{
    QWidget bare;
    // A widget that already has a name keeps it through setupUi.
    bare.setObjectName(QStringLiteral("named"));
    Ui_KVOptionViewNew form;
    form.setupUi(&bare);
    QCOMPARE(bare.objectName(), QStringLiteral("named"));
    // The form brings a single parameter page; the other methods' pages exist only once the
    // options page has been built.
    QCOMPARE(form.stackedWidgetLearningMethods->count(), 1);
    QCOMPARE(form.stackedWidgetLearningMethods->currentWidget(), form.pageLongTime);
    // Right after setupUi the header holds a placeholder, which the page replaces with the text
    // from KVLanguageText.
    QCOMPARE(form.headerGeneral->text(), QStringLiteral("I18N KALVORIN ALLGEMEIN"));
    // The page itself starts on the random method's parameters.
    QCOMPARE(m_pPage->form()->stackedWidgetLearningMethods->currentWidget(), m_pPage->form()->pageRandom);
    // Building the page does not load the options. The fields stay empty until slotLoadAllOptions
    // is called.
    QVERIFY(m_pPage->form()->lineEditDurationBox1->text().isEmpty());
}

void TestKVOptionViewNew::passwordButtonReachesItsSlotByName()
{
    PasswordButtonHost host;
    Ui_KVOptionViewNew form;
    // The host has to be the widget passed to setupUi, because the lookup by name searches the
    // slots of that object.
    form.setupUi(&host);
    form.pushButtonChangePassword->click();
    // Exactly one call: a second, explicit connection to the same slot would run it twice per
    // click.
    QCOMPARE(host.clicks, 1);
}

// The moc file is included after this because the classes with Q_OBJECT are defined in this source
// file and not in a header.
KV_TEST_MAIN(TestKVOptionViewNew)
#include "tst_kvoptionviewnew.moc"
