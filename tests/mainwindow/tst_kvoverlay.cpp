/*
 * Checks the overlay that covers a window: how it paints, where it puts its content, and that it
 * keeps clicks from the page beneath. Most tests use a bare KVOverlay, alone or on a plain widget,
 * and judge it by rendered pixels, geometry or signals. The last one builds the real main window
 * with a test database and a named user, and shows and hides the overlay through the
 * KVShopDialogHandler singleton.
 */
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "KVMainView.h"
#include "KVOverlay.h"
#include "KVScreenshot.h"
#include "KVSettingsService.h"
#include "KVShopDialogHandler.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"

class TestKVOverlay : public QObject
{
    Q_OBJECT

private slots:
    void paintsByType_data();
    void paintsByType();
    void contentSitsBetweenSpacersAndStaysAChild();
    void clearWithoutContentChangesNothing();
    void clicksDoNotReachThePageBeneath();
    void relayReachesTheMainWindow();

private:
    static QImage paintOverWhite(KVOverlay& overlay, const QSize& size);
};

// Draws the overlay onto an opaque white image, so a pixel darker than white is the overlay's
// doing. Passing DrawChildren alone leaves out the widget's own window background, which would
// otherwise hide the white.
QImage TestKVOverlay::paintOverWhite(KVOverlay& overlay, const QSize& size)
{
    overlay.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void TestKVOverlay::paintsByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("centre");
    QTest::addColumn<QColor>("edge");
    // 30 % of white shows through black at 0.7.
    QTest::newRow("plain") << 0 << QColor(77, 77, 77) << QColor(77, 77, 77);
    // Neither of these types darkens the middle or the edge, so the white comes through unchanged.
    QTest::newRow("radial") << 1 << QColor(255, 255, 255) << QColor(255, 255, 255);
    QTest::newRow("other") << 2 << QColor(255, 255, 255) << QColor(255, 255, 255);
}

void TestKVOverlay::paintsByType()
{
    QFETCH(int, type);
    QFETCH(QColor, centre);
    QFETCH(QColor, edge);
    KVOverlay overlay;
    overlay.setOverlayType(KVConnection::KVOverlayType(type));
    const QImage image = paintOverWhite(overlay, QSize(600, 200));
    // In an image of 600 by 200 this is the exact middle; the other sample lies two pixels from
    // the left edge at the same height.
    const QColor centrePixel = image.pixelColor(300, 100);
    const QColor edgePixel = image.pixelColor(2, 100);
    // The expected colours are greys, so the red channel is enough. The margin of 2 takes up
    // rounding: 30 % of 255 is 76.5, written as 77 in the table.
    QVERIFY2(qAbs(centrePixel.red() - centre.red()) <= 2, qPrintable(centrePixel.name()));
    QVERIFY2(qAbs(edgePixel.red() - edge.red()) <= 2, qPrintable(edgePixel.name()));
}

void TestKVOverlay::contentSitsBetweenSpacersAndStaysAChild()
{
    QWidget window;
    window.resize(900, 300);
    auto* overlayPointer = new KVOverlay(&window);
    KVOverlay& overlay = *overlayPointer;
    // Created without a parent; the overlay adopts it, as the check of parentWidget() after
    // clear() shows.
    auto* content = new QLabel(QStringLiteral("Bitte warten"));
    overlay.setContentWidget(content);
    overlay.resize(900, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // At least 250 pixels stay free on either side, which leaves the label at most about 400 of
    // the 900, and it has to sit in the middle within 2 pixels.
    QVERIFY(content->geometry().left() >= 250);
    QVERIFY(overlay.width() - content->geometry().right() >= 250);
    QVERIFY(qAbs(content->geometry().center().x() - overlay.width() / 2) <= 2);
    overlay.clear();
    // clear() empties the layout, spacers included, but the label remains a child and is therefore
    // freed together with the overlay.
    QCOMPARE(content->parentWidget(), &overlay);
    QCOMPARE(overlay.layout()->count(), 0);
}

void TestKVOverlay::clearWithoutContentChangesNothing()
{
    KVOverlay overlay;
    // Nothing was ever set here, so clear() has to cope with a missing content widget.
    overlay.clear();
    QCOMPARE(overlay.layout()->count(), 0);
}

void TestKVOverlay::clicksDoNotReachThePageBeneath()
{
    QWidget page;
    page.resize(400, 300);
    auto* button = new QPushButton(QStringLiteral("Lernen"), &page);
    button->setGeometry(100, 100, 200, 60);
    auto* overlay = new KVOverlay(&page);
    overlay->resize(page.size());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy clicked(button, SIGNAL(clicked()));
    overlay->show();
    // The point (200, 130) lies inside the button, which spans 100 to 299 across and 100 to 159
    // down. The click goes to the widget childAt() finds there; sending it to the button itself
    // would bypass the stacking order under test.
    QTest::mouseClick(page.childAt(QPoint(200, 130)), Qt::LeftButton);
    QCOMPARE(page.childAt(QPoint(200, 130)), overlay);
    QCOMPARE(clicked.count(), 0);
}

void TestKVOverlay::relayReachesTheMainWindow()
{
    KVTestDatabase database;
    database.create();
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->clear();
    user->setName(QStringLiteral("anna@example.org"));
    // The settings may already hold this name from an earlier run, so it is added only if it is
    // absent.
    if (!KVSettingsService::getUserNames().contains(user->getName()))
        KVSettingsService::addUser(user->getName(), QUuid::createUuid());
    KVMainView window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window has to exist by now, since the call goes to the singleton and reaches the window
    // only through their connection.
    KVShopDialogHandler::getInstance()->slotShowOverlay(0.7, KVConnection::KVOverlayTypePlain);
    QVERIFY(window.overlay()->isVisible());
    QCOMPARE(window.overlay()->size(), window.size());
    KVScreenshot::save(window, QStringLiteral("mainwindow-overlay"));
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
    QVERIFY(!window.overlay()->isVisible());
    user->clear();
}

KV_TEST_MAIN(TestKVOverlay)
#include "tst_kvoverlay.moc"
