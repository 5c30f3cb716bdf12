/*
 * Checks the popup table of special characters together with the toolbar that opens it and the
 * text edits that receive its characters. Each test gets a fresh host window from init(); tests
 * that need focus or a visible popup call showHost() first. A click on a table button emits the
 * table's signal, and the character ends up in the text edit that the toolbar holds as current.
 * Besides this path, the tests cover the grid layout, the popup's position and its mask.
 */
#include <memory>

#include <QBitmap>
#include <QCursor>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "KVCharTable.h"
#include "KVEditToolbar.h"
#include "KVScreenshot.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"

// The offscreen platform warns that it takes no size hints when the popup's
// layout fixes its size.
// kv-test: allow-warnings

class TestKVCharTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void charactersInFourRowsOfThree_data();
    void charactersInFourRowsOfThree();
    void seventhCharacterGoesToTheCursorOnce();
    void showingAgainWhileOpenDoesNotMove();
    void maskFollowsTheSize();
    void screenshot();

private:
    void showHost();

    // Owns the whole widget tree. The raw pointers below refer to its children and are valid only
    // between init() and cleanup().
    std::unique_ptr<QWidget> m_pHost;
    KVTextEdit* m_pQuestion = nullptr;
    KVTextEdit* m_pAnswer = nullptr;
    KVEditToolbar* m_pToolbar = nullptr;
    KVCharTable* m_pTable = nullptr;
};

void TestKVCharTable::init()
{
    m_pHost = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_pHost.get());
    m_pAnswer = new KVTextEdit(m_pHost.get());
    m_pQuestion = new KVTextEdit(m_pHost.get());
    auto* crib = new KVTextEdit(m_pHost.get());
    // The toolbar gets all three edits, so a test can tell whether a character went to the focused
    // one or to another.
    m_pToolbar = new KVEditToolbar({m_pAnswer, m_pQuestion, crib}, m_pHost.get());
    for (QWidget* widget : {static_cast<QWidget*>(m_pToolbar), static_cast<QWidget*>(m_pAnswer),
                            static_cast<QWidget*>(m_pQuestion), static_cast<QWidget*>(crib)})
        layout->addWidget(widget);
    // As the card edit view makes it.
    m_pTable = new KVCharTable(m_pHost.get());
    m_pTable->setObjectName(QStringLiteral("charTable"));
    m_pTable->setAttribute(Qt::WA_TranslucentBackground);
    m_pTable->setStyleSheet(QStringLiteral("QWidget{background: rgba(0, 0, 0, 65%); border-radius: 4px;}"));
    // Links the two: from here on the toolbar's action opens this table, and clicked characters
    // reach the current text edit.
    m_pToolbar->setCharTable(m_pTable);
    m_pHost->resize(700, 500);
}

void TestKVCharTable::cleanup()
{
    m_pHost.reset();
}

void TestKVCharTable::showHost()
{
    m_pHost->show();
    // Focus changes take effect only in an active window, and the toolbar's current text edit
    // depends on them.
    QApplication::setActiveWindow(m_pHost.get());
    QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
}

void TestKVCharTable::charactersInFourRowsOfThree_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("character");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // Listed in reading order, row by row, so the position in this array is also the button's
    // index.
    const int characters[] = {0x221A, 0x2260, 0x2264, 0x2265, 0x03A3, 0x03BC,
                              0x00B1, 0x03C0, 0x03B1, 0x03B2, 0x03B3, 0x03BB};
    for (int index = 0; index < 12; ++index) {
        // Division gives the row and the remainder the column: index 6 is named "7" and belongs in
        // row 2, column 0.
        QTest::addRow("%d", index + 1) << index << characters[index] << index / 3 << index % 3;
    }
}

void TestKVCharTable::charactersInFourRowsOfThree()
{
    QFETCH(int, index);
    QFETCH(int, character);
    QFETCH(int, row);
    QFETCH(int, column);

    QCOMPARE(m_pTable->buttons().size(), 12);
    auto* grid = qobject_cast<QGridLayout*>(m_pTable->layout());
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 3);
    QPushButton* button = m_pTable->buttons().at(index);
    QCOMPARE(button->text(), QString(QChar(character)));
    // Starts from positions that no cell has, so a button missing from the grid cannot pass by
    // chance.
    int foundRow = -1;
    int foundColumn = -1;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(button), &foundRow, &foundColumn, &rowSpan, &columnSpan);
    QCOMPARE(foundRow, row);
    QCOMPARE(foundColumn, column);
    QVERIFY(button->property("overrideGlobalButtonStyle").toBool());
}

void TestKVCharTable::seventhCharacterGoesToTheCursorOnce()
{
    showHost();
    m_pQuestion->setFocus();
    // Waits until the toolbar has noticed the focus change; otherwise the character could go to
    // another edit.
    QTRY_COMPARE(m_pToolbar->getCurrentTextEdit(), m_pQuestion);
    QTest::keyClicks(m_pQuestion, "a b");
    QTextCursor cursor = m_pQuestion->textCursor();
    // Puts the cursor between "a" and the space, so the expected text "a± b" shows that the
    // character lands at the cursor and not at the end.
    cursor.setPosition(1);
    m_pQuestion->setTextCursor(cursor);
    QSignalSpy clicked(m_pTable, &KVCharTable::signalCharTableButtonClicked);

    m_pToolbar->charTableAction()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(m_pTable));
    QTest::mouseClick(m_pTable->buttons().at(6), Qt::LeftButton);
    // Exactly one signal per click; a button connected twice would show up here and as a doubled
    // character below.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), QString(QChar(0x00B1)));
    QCOMPARE(m_pQuestion->toPlainText(), QStringLiteral("a") + QChar(0x00B1) + QStringLiteral(" b"));
    QVERIFY(m_pAnswer->toPlainText().isEmpty());
    // A click on a character leaves the table open.
    QVERIFY(m_pTable->isVisible());
}

void TestKVCharTable::showingAgainWhileOpenDoesNotMove()
{
    showHost();
    // The table opens at the mouse pointer, so the pointer is placed first to give a known
    // position.
    QCursor::setPos(QPoint(120, 80));
    m_pTable->slotShow();
    QVERIFY(QTest::qWaitForWindowExposed(m_pTable));
    QCOMPARE(m_pTable->pos(), QPoint(120, 80));

    QCursor::setPos(QPoint(300, 260));
    // The pointer has moved, but the table is still open and has to stay at its first position.
    m_pToolbar->charTableAction()->trigger();
    QVERIFY(m_pTable->isVisible());
    QCOMPARE(m_pTable->pos(), QPoint(120, 80));

    // Only after hiding does a new call take up the current pointer position.
    m_pTable->hide();
    m_pTable->slotShow();
    QCOMPARE(m_pTable->pos(), QPoint(300, 260));
}

void TestKVCharTable::maskFollowsTheSize()
{
    showHost();
    m_pTable->slotShow();
    QVERIFY(QTest::qWaitForWindowExposed(m_pTable));
    // The second size is smaller than the first, so a mask that only grows or is set once would
    // fail.
    for (const QSize& size : {QSize(70, 90), QSize(50, 60)}) {
        m_pTable->resize(size);
        // Lets any pending resize handling run before the mask is read.
        QCoreApplication::processEvents();
        const QRegion mask = m_pTable->mask();
        QCOMPARE(mask.boundingRect(), QRect(QPoint(0, 0), size));
        // The corners are cut off, the middle is kept.
        QVERIFY(!mask.contains(QPoint(0, 0)));
        // The last pixel lies at width - 1 and height - 1, for example (69, 89) for the first
        // size.
        QVERIFY(!mask.contains(QPoint(size.width() - 1, size.height() - 1)));
        QVERIFY(mask.contains(QPoint(size.width() / 2, size.height() / 2)));
    }
}

void TestKVCharTable::screenshot()
{
    showHost();
    m_pToolbar->charTableAction()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(m_pTable));
    KVScreenshot::save(*m_pTable, QStringLiteral("chartable-open"));
}

KV_TEST_MAIN(TestKVCharTable)

#include "tst_kvchartable.moc"
