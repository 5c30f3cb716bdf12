/*
 * Checks the widgets of a learning view: a wrapping layout, a line edit that is filled by drag and
 * drop, and a pie that shows progress. Qt Test runs the private slots as test functions, and a
 * slot ending in _data feeds its rows to the slot of the same base name, one run per row. Each
 * test builds its own objects, so no state passes between them. Drag and drop is simulated by
 * sending events straight to the widget.
 */
#include <memory>

#include <QAction>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "FlowLayout.h"
#include "KVClozeLineEdit.h"
#include "KVPieWidget.h"
#include "KVTestMain.h"

namespace {
// A widget item of a fixed size hint.
QWidget* fixedWidget(QWidget* parent, int width, int height)
{
    // The parent owns the widget, so an owner on the stack frees its items when the test ends.
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    return widget;
}

// Sends the enter event first and the drop only if the gap accepted it. A failing QVERIFY returns
// from this helper alone, so the calling test goes on to its own checks. The events only point to
// the data, which stays the caller's.
void drop(KVClozeLineEdit& gap, QMimeData* data)
{
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&gap, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropEvent(QPointF(2, 2), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&gap, &dropEvent);
}
}

class TestKVLearnViewParts : public QObject
{
    Q_OBJECT

private slots:
    void flowLayoutPlacesItems_data();
    void flowLayoutPlacesItems();
    void flowLayoutEmptyAndOutOfRange();
    void tilePayloadIsUtf8Only();
    void dropReplacesTheText();
    void foreignDropEmptiesTheGap();
    void sizeFollowsTheText();
    void pieSectors_data();
    void pieSectors();
    void pieCountsUpToItsMaximum();
};

void TestKVLearnViewParts::flowLayoutPlacesItems_data()
{
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("height");
    // Margins 10, spacings 5, items 20 high: the last inner column is width - 11.
    QTest::newRow("one line") << QList<int>{30, 30} << 200 << QList<QPoint>{{10, 10}, {45, 10}} << 40;
    // Width 86 puts the last inner column at 75. The second item starts at 10 + 30 + 5 = 45 and
    // covers columns 45 to 74, so it still fits.
    QTest::newRow("ends one column before the last") << QList<int>{30, 30} << 86
                                                      << QList<QPoint>{{10, 10}, {45, 10}} << 40;
    // One pixel less makes 74 the last inner column. The item ending there goes to the next line,
    // at y = 10 + 20 + 5 = 35, and the height becomes 35 + 20 + 10 = 65.
    QTest::newRow("ends on the last inner column wraps") << QList<int>{30, 30} << 85
                                                         << QList<QPoint>{{10, 10}, {10, 35}} << 65;
    // An item wider than the whole line stays where it is, since wrapping it would only leave an
    // empty line above.
    QTest::newRow("first item never wraps") << QList<int>{300, 30} << 100
                                            << QList<QPoint>{{10, 10}, {10, 35}} << 65;
    QTest::newRow("three lines") << QList<int>{50, 50, 50} << 80
                                 << QList<QPoint>{{10, 10}, {10, 35}, {10, 60}} << 90;
}

void TestKVLearnViewParts::flowLayoutPlacesItems()
{
    QFETCH(QList<int>, widths);
    QFETCH(int, width);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);
    QWidget owner;
    auto* layout = new FlowLayout(&owner, 10, 5, 5);
    QList<QWidget*> items;
    for (int itemWidth : widths) {
        items << fixedWidget(&owner, itemWidth, 20);
        layout->addWidget(items.last());
    }
    // The height is asked for before any geometry is set, so it has to come from the width alone.
    QCOMPARE(layout->heightForWidth(width), height);
    layout->setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items.at(i)->geometry().topLeft(), positions.at(i));
}

void TestKVLearnViewParts::flowLayoutEmptyAndOutOfRange()
{
    QWidget owner;
    auto* layout = new FlowLayout(&owner, 7, 3, 3);
    QCOMPARE(layout->heightForWidth(100), 14);
    // One less than the two margins of 7: an invalid QSize is -1 by -1, and adding 14 gives 13.
    QCOMPARE(layout->minimumSize(), QSize(13, 13));
    QVERIFY(layout->hasHeightForWidth());
    QCOMPARE(layout->expandingDirections(), Qt::Orientations());
    layout->addWidget(fixedWidget(&owner, 10, 10));
    // Indexes just outside both ends must give null, and the count of 1 below shows that nothing
    // was removed.
    QVERIFY(!layout->takeAt(-1));
    QVERIFY(!layout->takeAt(layout->count()));
    QVERIFY(!layout->itemAt(1));
    QCOMPARE(layout->count(), 1);
    QCOMPARE(layout->horizontalSpacing(), 3);
    FlowLayout styled(-1, -1, -1);
    QCOMPARE(styled.horizontalSpacing(), -1);
}

void TestKVLearnViewParts::tilePayloadIsUtf8Only()
{
    std::unique_ptr<QMimeData> data(KVClozeLineEdit::createMimeData(QStringLiteral("Zürich €")));
    QCOMPARE(data->formats(), QStringList{"application/kalvorinCloze"});
    QCOMPARE(data->data("application/kalvorinCloze"), QStringLiteral("Zürich €").toUtf8());
    QVERIFY(!data->hasText());
    QMimeData withZero;
    // The explicit length of 8 keeps the bytes after the zero, which a plain C string would lose.
    // The decoded text is expected to end at the zero.
    withZero.setData("application/kalvorinCloze", QByteArray("Rom\0rest", 8));
    QCOMPARE(KVClozeLineEdit::textOfMimeData(&withZero), QStringLiteral("Rom"));
}

void TestKVLearnViewParts::dropReplacesTheText()
{
    KVClozeLineEdit gap;
    gap.setDroppable();
    QVERIFY(gap.isReadOnly());
    QCOMPARE(gap.focusPolicy(), Qt::NoFocus);
    gap.setText(QStringLiteral("Bern"));
    // The spy starts after the first text is set, so it records only what the drop causes. Several
    // signals are allowed, but the last must carry the final text.
    QSignalSpy changed(&gap, SIGNAL(textChanged(QString)));
    std::unique_ptr<QMimeData> data(KVClozeLineEdit::createMimeData(QStringLiteral("Paris")));
    drop(gap, data.get());
    QCOMPARE(gap.text(), QStringLiteral("Paris"));
    QVERIFY(gap.placeholderText().isEmpty());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral("Paris"));
}

// Data without the tile format is still accepted, but reads as empty text: it clears both the old
// answer and the placeholder.
void TestKVLearnViewParts::foreignDropEmptiesTheGap()
{
    KVClozeLineEdit gap;
    gap.setDroppable();
    QVERIFY(!gap.placeholderText().isEmpty());
    gap.setText(QStringLiteral("Rom"));
    QMimeData foreign;
    foreign.setText(QStringLiteral("plain text from elsewhere"));
    drop(gap, &foreign);
    QVERIFY(gap.text().isEmpty());
    QVERIFY(gap.placeholderText().isEmpty());
}

void TestKVLearnViewParts::sizeFollowsTheText()
{
    KVClozeLineEdit tile;
    tile.setDraggable();
    QVERIFY(tile.isDraggable());
    QVERIFY(!tile.isDroppable());
    tile.slotResizeToContent();
    const QFontMetrics metrics(tile.font());
    // With no text the width is just the fixed 22 pixels.
    QCOMPARE(tile.size(), QSize(22, metrics.height() + 12));
    tile.setText(QStringLiteral("Paris"));
    // No resize call comes before this check, so setting the text must itself adjust the width.
    QCOMPARE(tile.width(), metrics.horizontalAdvance(QStringLiteral("Paris")) + 22);

    KVClozeLineEdit editor;
    editor.slotResizeToContent();
    // An empty editor is measured by its placeholder instead.
    QCOMPARE(editor.width(), metrics.horizontalAdvance(editor.placeholderText()) + 22);
    const int plain = editor.width();
    editor.addAction(new QAction(&editor));
    editor.addAction(new QAction(&editor));
    editor.slotResizeToContent();
    // Two actions widen the editor by 50, that is 25 each.
    QCOMPARE(editor.width(), plain + 50);
}

void TestKVLearnViewParts::pieSectors_data()
{
    // Values must have exactly the column's type, hence the f suffixes: a double literal would not
    // match a float column.
    QTest::addColumn<float>("maximum");
    QTest::addColumn<float>("learned");
    QTest::addColumn<QList<int>>("sectors");
    // Qt measures pie angles in sixteenths of a degree: 360 * 16 = 5760. Zero is at three o'clock,
    // and negative spans run clockwise.
    const int full = 5760;
    QTest::newRow("nothing answered") << 4.0f << 0.0f << QList<int>{0, 0, full};
    QTest::newRow("4 with one") << 4.0f << 1.0f << QList<int>{1, 1440, -1440, 0, 0, -4320};
    // Each sector is listed as green flag, start and span. A third is 5760 / 3 = 1920, so green
    // runs clockwise from twelve o'clock (1440) to 1440 - 1920 = -480, where the other sector
    // takes over with the remaining 3840.
    QTest::newRow("3 with one") << 3.0f << 1.0f << QList<int>{1, 1440, -1920, 0, -480, -3840};
    QTest::newRow("maximum 0") << 0.0f << 0.0f << QList<int>{0, 0, full};
    QTest::newRow("negative maximum") << -2.0f << 1.0f << QList<int>{0, 0, full};
    QTest::newRow("all answered") << 4.0f << 4.0f << QList<int>{1, 0, full};
}

void TestKVLearnViewParts::pieSectors()
{
    QFETCH(float, maximum);
    QFETCH(float, learned);
    QFETCH(QList<int>, sectors);
    QList<int> seen;
    for (const KVPieWidget::Sector& sector : KVPieWidget::sectors(maximum, learned))
        seen << (sector.green ? 1 : 0) << sector.start << sector.span;
    QCOMPARE(seen, sectors);
}

void TestKVLearnViewParts::pieCountsUpToItsMaximum()
{
    KVPieWidget pie;
    pie.slotFileCardLearned();
    // Until a maximum is set, learned cards are not counted.
    QCOMPARE(pie.learnedFileCards(), 0.0f);
    pie.setMaxFileCards(2);
    pie.slotFileCardLearned();
    pie.slotFileCardLearned();
    pie.slotFileCardLearned();
    // The third card exceeds the maximum of 2 and is ignored.
    QCOMPARE(pie.learnedFileCards(), 2.0f);
    pie.setMaxFileCards(-1);
    pie.slotFileCardLearned();
    QCOMPARE(pie.learnedFileCards(), 0.0f);
    pie.resize(65, 65);
    pie.setMaxFileCards(4);
    pie.slotFileCardLearned();
    // One card of four fills the quarter clockwise from twelve o'clock. With the centre near (32,
    // 32), both sample points lie well inside their quarters, away from smoothed edges.
    const QImage picture = pie.grab().toImage();
    // Green in the upper right quarter, grey in the lower left.
    const QColor green = picture.pixelColor(45, 20);
    const QColor grey = picture.pixelColor(20, 45);
    QVERIFY(green.green() > green.red() + 40);
    QVERIFY(qAbs(grey.red() - grey.green()) < 10);
}

// The class is declared in a .cpp file, so the moc output must be included below it, or its
// meta-object would be missing at link time.
KV_TEST_MAIN(TestKVLearnViewParts)
#include "tst_kvlearnviewparts.moc"
