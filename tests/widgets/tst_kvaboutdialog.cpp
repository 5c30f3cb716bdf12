/*
 * Tests the about box: the pixel size of its logo at several screen scales, the reduced logo
 * pictures, its texts, the licence view and closing by Escape. A Qt process reads its scale factor
 * while the application object is built, so the size test starts this same executable again with
 * --child and compares what that process prints. The other dialog tests work in the test process
 * and find widgets by object name, so a widget renamed in the form breaks them at run time, not
 * while compiling.
 */
#include <cstdio>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "KVAboutDialog.h"
#include "KVApplicationName.h"
#include "KVModalDialogDriver.h"
#include "KVPictureDifference.h"
#include "KVScreenshot.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"

namespace {

// Gives null when the dialog has no label of that name. The callers use the result at once, so the
// name must match the object name in the form.
QLabel* label(KVAboutDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QLatin1String(name));
}

// Started with the screen scale the parent chose: prints the logo's pixel size.
int printLogoSize(int argc, char* argv[])
{
    // Has to come before the logo: a QPixmap needs the application object, and QT_SCALE_FACTOR
    // takes effect while that object is built.
    QApplication application(argc, argv);
    const QPixmap logo = KVAboutDialog::scaledLogo();
    // A pixmap's width and height count device pixels, so the scale shows in them.
    // logoAtScreenRatio() compares the whole standard output, so nothing else may be printed
    // there.
    std::printf("%dx%d\n", logo.width(), logo.height());
    return 0;
}

} // namespace

class TestKVAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void logoAtScreenRatio_data();
    void logoAtScreenRatio();
    void smallerLogoPicturesAreTheLargeOneScaled_data();
    void smallerLogoPicturesAreTheLargeOneScaled();
    void logoOnTheForm();
    void texts();
    void buildNumberIsTheVersionsLast();
    void licence();
    void escapeClosesTheBox();
};

void TestKVAboutDialog::logoAtScreenRatio_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("size");

    QTest::newRow("1") << "1" << "181x116";
    // 181 * 1.5 is 271.5 and loses its fraction; rounding would give 272. 116 * 1.5 is 174
    // exactly.
    QTest::newRow("1.5 truncates") << "1.5" << "271x174";
    QTest::newRow("2") << "2" << "362x232";
    QTest::newRow("3, from the large picture") << "3" << "543x348";
}

void TestKVAboutDialog::logoAtScreenRatio()
{
    QFETCH(QString, scale);
    QFETCH(QString, size);

    QProcess child;
    // setProcessEnvironment() replaces the whole environment, so the child gets a copy of the
    // parent's with one variable changed. Without the copy it would lose settings such as library
    // paths or the chosen Qt platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    // Also false when the child could not start or runs longer than a minute, so the exit code and
    // output below belong to a process that has ended.
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // trimmed() drops the line end that printf wrote, whichever form the platform gives it.
    QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(), size);
}

// The logo reads its picture at the screen's ratio from these; each must look
// as the large picture scaled down would, also where this machine's scaling
// lands a level away from the one that made the committed pictures.
void TestKVAboutDialog::smallerLogoPicturesAreTheLargeOneScaled_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("levelsApartHere");

    QTest::newRow("ratio 1") << ":/images/recources/img/assets/AboutDialog-1x.png" << QSize(181, 116) << 0;
    QTest::newRow("ratio 2") << ":/images/recources/img/assets/AboutDialog-2x.png" << QSize(362, 232) << 0;
    QTest::newRow("ratio 2, scaled a level apart")
        << ":/images/recources/img/assets/AboutDialog-2x.png" << QSize(362, 232) << 1;
}

void TestKVAboutDialog::smallerLogoPicturesAreTheLargeOneScaled()
{
    QFETCH(QString, picture);
    QFETCH(QSize, size);
    QFETCH(int, levelsApartHere);

    const QImage large(QString::fromLatin1(KVAboutDialog::LogoPath));
    // Format_ARGB32 holds eight unmultiplied bits for a channel, so flipping the lowest bit below
    // is a change of exactly one level. Smooth scaling can return a premultiplied picture.
    QImage scaled = large.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
    // Two pixels one level apart in one channel, as another processor scaled them.
    for (const QPoint at : {QPoint(10, 10), QPoint(size.width() / 2, size.height() / 2)}) {
        const QRgb pixel = scaled.pixel(at);
        // Xor with 1 turns a red of 200 into 201 and 201 into 200, one level apart without leaving
        // 0 to 255. In the rows that pass 0 the pixel keeps its colour.
        scaled.setPixel(at, qRgba(qRed(pixel) ^ levelsApartHere, qGreen(pixel), qBlue(pixel), qAlpha(pixel)));
    }
    const QImage small(picture);
    QCOMPARE(small.size(), size);
    const int difference = KVPictureDifference::largestChannel(small, scaled);
    // A negative result fails too, so that it cannot pass for a very small difference.
    QVERIFY2(difference >= 0 && difference <= KVPictureDifference::Unseen,
             qPrintable(QStringLiteral("largest difference of a channel: %1").arg(difference)));
}

void TestKVAboutDialog::logoOnTheForm()
{
    KVAboutDialog dialog;
    // The tag selects the overload that returns a pixmap by value. A label without a picture then
    // gives a null pixmap, which fails the size check.
    const QPixmap logo = label(dialog, "logo")->pixmap(Qt::ReturnByValue);
    // Holds for a test process at scale 1; logoAtScreenRatio() covers the other scales.
    QCOMPARE(logo.size(), QSize(181, 116));
    QVERIFY(!logo.toImage().isNull());
}

void TestKVAboutDialog::texts()
{
    KVAboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Über ") + KVApplicationName);
    QVERIFY(label(dialog, "labelProgramName")->text().startsWith(KVApplicationName));
    QCOMPARE(label(dialog, "title")->text(), dialog.windowTitle());
    // The dialog is not shown here, so isVisible() would be false for the three buttons alike.
    // isVisibleTo() tells whether a button would appear together with the dialog.
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("ok"))->isVisibleTo(&dialog));
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->isVisibleTo(&dialog));
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("close"))->isVisibleTo(&dialog));
}

// Two blanks stand between the number and "RELEASE BUILD": the build text begins with one.
void TestKVAboutDialog::buildNumberIsTheVersionsLast()
{
    KVAboutDialog dialog;
    const QRegularExpression build(QStringLiteral(
        "^Build: (\\d+)  RELEASE BUILD [A-Z][a-z]{2} \\d{1,2} \\d{4} \\d{2}:\\d{2}:\\d{2}$"));
    const QRegularExpressionMatch buildMatch = build.match(label(dialog, "labelBuildNumber")->text());
    QVERIFY2(buildMatch.hasMatch(), qPrintable(label(dialog, "labelBuildNumber")->text()));
    const QRegularExpression version(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.(\\d+)$"));
    const QRegularExpressionMatch versionMatch = version.match(label(dialog, "labelProgramVersion")->text());
    QVERIFY2(versionMatch.hasMatch(), qPrintable(label(dialog, "labelProgramVersion")->text()));
    QCOMPARE(buildMatch.captured(1), versionMatch.captured(1));
    QCOMPARE(versionMatch.captured(0).section(QStringLiteral(": "), 1),
             KVSystemInformation::instance()->getProgramVersionString());
}

void TestKVAboutDialog::licence()
{
    KVAboutDialog dialog;
    auto* view = dialog.findChild<QWebEngineView*>(QStringLiteral("licenseEdit"));
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!view->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!view->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));

    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    dialog.show();
    // The second condition accepts a signal that was recorded before wait() began to listen.
    QVERIFY(loaded.wait(20000) || loaded.count() == 1);
    QString text;
    // The page answers later through the lambda, so the text is still empty when this call
    // returns; QTRY_VERIFY runs the event loop until it is filled.
    view->page()->toPlainText([&text](const QString& plain) { text = plain; });
    QTRY_VERIFY(!text.isEmpty());
    QVERIFY(text.contains(QStringLiteral("Lizenzvereinbarung")));
    // loadFinished does not mean that the page has been painted, so the view gets a moment to draw
    // before the screenshot.
    QTest::qWait(300);
    KVScreenshot::save(dialog, QStringLiteral("about-dialog"));
}

// The key goes where a user's key goes: to the box's window, which hands it
// to the focused widget, the licence view.
void TestKVAboutDialog::escapeClosesTheBox()
{
    KVAboutDialog dialog;
    auto* view = dialog.findChild<QWebEngineView*>(QStringLiteral("licenseEdit"));
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // Has to be registered before exec(), which blocks until the box closes; the lambda runs
    // meanwhile.
    KVModalDialogDriver::whenShown([&](QDialog& shown) {
        // Closed anyway in the end, so that the test fails instead of hanging in exec().
        QTimer::singleShot(30000, &shown, &QDialog::accept);
        QVERIFY(loaded.count() == 1 || loaded.wait(20000));
        // The focus sits on an inner widget that the web view creates, hence isAncestorOf().
        // Without this wait the key could reach the dialog directly and bypass the view.
        QTRY_VERIFY(view->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(shown.windowHandle(), Qt::Key_Escape);
    });
    // Rejected can tell Escape from the emergency timer, which ends the box with Accepted.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

KV_TEST_MAIN_WITH_CHILD(TestKVAboutDialog, printLogoSize)
#include "tst_kvaboutdialog.moc"
