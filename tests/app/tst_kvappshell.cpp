/*
 * Checks the tray icon, two widget styles and the singleton that relays overlay requests as
 * signals. The style tests put a known style underneath and read back hints, layout geometry or a
 * dynamic property. The relay tests share the one object behind getInstance(), so their spies and
 * receivers are local and drop their connections when a test ends. The last test deletes that
 * shared object and asks for it again.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLineEdit>
#include <QObject>
#include <QPainter>
#include <QProxyStyle>
#include <QPointer>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "KVConnection.h"
#include "KVCustomStyleNoAnimation.h"
#include "KVLogger.h"
#include "KVProxyStyle.h"
#include "KVShopDialogHandler.h"
#include "KVTrayIcon.h"
#include "KVTestMain.h"

namespace {

// Answers form-layout hints the way a platform style that centres its forms
// does, so that a test can tell our answers from the platform's.
class CentringFormStyle : public QProxyStyle
{
public:
    // QProxyStyle takes ownership of the Fusion style, so nothing here deletes it.
    CentringFormStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The first two answers differ from what proxyStyleFormLayout expects, so a hint that
        // slips past KVProxyStyle shows up there. The label alignment is the one that has to come
        // through, as proxyStylePassesOtherHintsOn checks.
        switch (hint) {
        case SH_FormLayoutFieldGrowthPolicy:
            return QFormLayout::FieldsStayAtSizeHint;
        case SH_FormLayoutFormAlignment:
            return int(Qt::AlignHCenter | Qt::AlignTop);
        case SH_FormLayoutLabelAlignment:
            return int(Qt::AlignRight);
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

// Connected by the string form, as the main window does.
class OverlayReceiver : public QObject
{
    Q_OBJECT

public:
    // Requests in order of arrival, with the type as int so that a pair compares directly with a
    // qMakePair value.
    QList<QPair<double, int>> opacityRequests;

public slots:
    void slotShowOverlay(double opacity, KVConnection::KVOverlayType type)
    {
        opacityRequests.append(qMakePair(opacity, int(type)));
    }
};

// Counts in the whole log as it stands on disk. A log that cannot be opened counts as 0, so a test
// that expects a message fails instead of passing unnoticed.
int countInLog(const QString& text)
{
    // Path and name are joined as they are, so any separator has to come from one of the two.
    QFile log(KVLogger::instance()->logPath() + KVLogger::LogFileName);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(log.readAll()).count(text);
}

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the test it is named after.
class TestKVAppShell : public QObject
{
    Q_OBJECT

private slots:
    void trayIconIsNullWithoutSystemTray();
    void trayIconImageIsInResources();

    void proxyStyleFormLayout();
    void proxyStylePassesOtherHintsOn();

    void noAnimationMarksAnimatedControls_data();
    void noAnimationMarksAnimatedControls();

    void relayShowsOverlayByOpacity();
    void relayShowsOverlayWithContent();
    void relayHidesOverlay();
    void relayConnectsByEitherSpelling_data();
    void relayConnectsByEitherSpelling();
    void relayQueuesRequestFromWorkerThread();
    void relayIsRecreatedAfterDeletion();
};

void TestKVAppShell::trayIconIsNullWithoutSystemTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("This session has a system tray.");
    const QString warning = QStringLiteral("System Tray Icon Feature is unavailable.");

    QCOMPARE(KVTrayIcon::instance()->kalvorinTrayIcon(), nullptr);
    // The second call must return null again without logging again, hence one warning for two
    // calls.
    QCOMPARE(KVTrayIcon::instance()->kalvorinTrayIcon(), nullptr);
    QCOMPARE(countInLog(warning), 1);
}

void TestKVAppShell::trayIconImageIsInResources()
{
    // QImage is null both when the resource is missing and when it cannot be decoded, so this
    // check covers both.
    QVERIFY(!QImage(QStringLiteral(":/images/Kalvorin_Icon")).isNull());
}

void TestKVAppShell::proxyStyleFormLayout()
{
    // Declared before the form, so the form is destroyed first. QWidget::setStyle does not take
    // ownership, and the style has to outlive the widget that uses it.
    KVProxyStyle style;
    style.setBaseStyle(new CentringFormStyle);
    QWidget form;
    form.setStyle(&style);
    auto* layout = new QFormLayout(&form);
    auto* field = new QLineEdit;
    layout->addRow(QStringLiteral("Name"), field);
    form.resize(600, 300);
    // The form is never shown, so the layout is run by hand to give the field its geometry.
    layout->setGeometry(form.rect());

    // Neither property was set on the layout, so both getters ask the form's style. Answers other
    // than those of CentringFormStyle prove that KVProxyStyle gave them.
    QCOMPARE(layout->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
    QCOMPARE(layout->formAlignment(), Qt::AlignLeft | Qt::AlignTop);
    // A field wider than its size hint has grown. In a form 600 wide its right edge must also lie
    // beyond 560, which leaves less than 40 for the margin.
    QVERIFY(field->width() > field->sizeHint().width());
    QVERIFY(field->geometry().right() > form.width() - 40);
}

void TestKVAppShell::proxyStylePassesOtherHintsOn()
{
    KVProxyStyle style;
    style.setBaseStyle(new CentringFormStyle);

    QCOMPARE(style.styleHint(QStyle::SH_FormLayoutLabelAlignment), int(Qt::AlignRight));
}

void TestKVAppShell::noAnimationMarksAnimatedControls_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<bool>("optionNamesControl");
    // Expected only where a check box or radio button is drawn and the option names the control as
    // its object.
    QTest::addColumn<bool>("marked");

    QTest::newRow("check box") << int(QStyle::CE_CheckBox) << true << true;
    QTest::newRow("radio button") << int(QStyle::CE_RadioButton) << true << true;
    QTest::newRow("push button") << int(QStyle::CE_PushButton) << true << false;
    QTest::newRow("check box, option without object") << int(QStyle::CE_CheckBox) << false << false;
}

void TestKVAppShell::noAnimationMarksAnimatedControls()
{
    QFETCH(int, element);
    QFETCH(bool, optionNamesControl);
    QFETCH(bool, marked);

    KVCustomStyleNoAnimation style(QStyleFactory::create(QStringLiteral("Fusion")));
    QCheckBox control;
    QStyleOptionButton option;
    // initFrom sets styleObject to the control; the rows without an object clear it again.
    option.initFrom(&control);
    if (!optionNamesControl)
        option.styleObject = nullptr;
    QImage canvas(64, 32, QImage::Format_ARGB32);
    QPainter painter(&canvas);

    // The same check box is passed as widget in each row, so only the element and the option
    // decide. The last row thus shows that the mark follows the option's object and not the widget
    // argument.
    style.drawControl(QStyle::ControlElement(element), &option, &painter, &control);

    // A property that was never set reads as an invalid QVariant, which toBool turns into false.
    QCOMPARE(control.property("_q_no_animation").toBool(), marked);
}

void TestKVAppShell::relayShowsOverlayByOpacity()
{
    KVShopDialogHandler* relay = KVShopDialogHandler::getInstance();
    // The signal is overloaded for an opacity and for a widget; the string form picks the
    // overload.
    QSignalSpy spy(relay, SIGNAL(signalShowOverlay(double, KVConnection::KVOverlayType)));

    relay->slotShowOverlay(0.7, KVConnection::KVOverlayTypePlain);
    relay->slotShowOverlay(0.3, KVConnection::KVOverlayTypeRadialGradient);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toDouble(), 0.7);
    QCOMPARE(spy.at(0).at(1).value<KVConnection::KVOverlayType>(), KVConnection::KVOverlayTypePlain);
    QCOMPARE(spy.at(1).at(0).toDouble(), 0.3);
    QCOMPARE(spy.at(1).at(1).value<KVConnection::KVOverlayType>(), KVConnection::KVOverlayTypeRadialGradient);
}

void TestKVAppShell::relayShowsOverlayWithContent()
{
    KVShopDialogHandler* relay = KVShopDialogHandler::getInstance();
    QSignalSpy spy(relay, SIGNAL(signalShowOverlay(QWidget*, KVConnection::KVOverlayType)));
    QWidget content;

    relay->slotShowOverlay(&content, KVConnection::KVOverlayTypePlain);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QWidget*>(), &content);
    QCOMPARE(spy.at(0).at(1).value<KVConnection::KVOverlayType>(), KVConnection::KVOverlayTypePlain);
}

void TestKVAppShell::relayHidesOverlay()
{
    KVShopDialogHandler* relay = KVShopDialogHandler::getInstance();
    QSignalSpy hide(relay, &KVShopDialogHandler::signalHideOverlay);
    // Hiding must not arrive as a further opacity request, so this spy has to stay empty.
    QSignalSpy show(relay, SIGNAL(signalShowOverlay(double, KVConnection::KVOverlayType)));

    relay->slotRestoreWindowOpacity();

    QCOMPARE(hide.count(), 1);
    QCOMPARE(show.count(), 0);
}

void TestKVAppShell::relayConnectsByEitherSpelling_data()
{
    // SIGNAL turns its argument into text, so the rows hold two different strings that must find
    // the same signal.
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("qualified") << QByteArray(SIGNAL(signalShowOverlay(double, KVConnection::KVOverlayType)));
    QTest::newRow("short") << QByteArray(SIGNAL(signalShowOverlay(double, KVOverlayType)));
}

void TestKVAppShell::relayConnectsByEitherSpelling()
{
    QFETCH(QByteArray, signal);
    KVShopDialogHandler* relay = KVShopDialogHandler::getInstance();
    OverlayReceiver receiver;

    // String connections are matched at run time only. A spelling without a match still compiles
    // and just makes connect return an invalid connection, hence the check.
    QVERIFY(connect(relay, signal.constData(), &receiver, SLOT(slotShowOverlay(double, KVOverlayType))));
    // Sender and receiver are in the same thread, so the slot has run by the time this call
    // returns.
    relay->slotShowOverlay(0.5, KVConnection::KVOverlayTypeRadialGradient);

    QCOMPARE(receiver.opacityRequests.size(), 1);
    QCOMPARE(receiver.opacityRequests.first(), qMakePair(0.5, int(KVConnection::KVOverlayTypeRadialGradient)));
}

void TestKVAppShell::relayQueuesRequestFromWorkerThread()
{
    KVShopDialogHandler* relay = KVShopDialogHandler::getInstance();
    OverlayReceiver receiver;
    QVERIFY(connect(relay, SIGNAL(signalShowOverlay(double, KVOverlayType)), &receiver,
                    SLOT(slotShowOverlay(double, KVOverlayType))));

    // An automatic connection compares the emitting thread with the receiver's, so an emission
    // from the worker is queued even though the receiver belongs to the test's thread.
    QThread* worker = QThread::create([relay] { relay->slotShowOverlay(0.7, KVConnection::KVOverlayTypePlain); });
    worker->start();
    // A QThread must have finished before it is deleted. Waiting handles no events, so the queued
    // call is still pending when the list is checked.
    QVERIFY(worker->wait());
    delete worker;
    QVERIFY(receiver.opacityRequests.isEmpty());

    // Delivers the pending call for this receiver without running an event loop.
    QCoreApplication::sendPostedEvents(&receiver);
    QCOMPARE(receiver.opacityRequests.size(), 1);
    QCOMPARE(receiver.opacityRequests.first(), qMakePair(0.7, int(KVConnection::KVOverlayTypePlain)));
}

void TestKVAppShell::relayIsRecreatedAfterDeletion()
{
    // QPointer turns null when its object dies, so the check does not touch a dangling pointer.
    QPointer<KVShopDialogHandler> first = KVShopDialogHandler::getInstance();
    delete first.data();
    QVERIFY(first.isNull());

    // The two addresses are not compared, because a new object may be placed where the old one
    // was. A signal that arrives is the proof instead.
    KVShopDialogHandler* second = KVShopDialogHandler::getInstance();
    QVERIFY(second);
    QSignalSpy hide(second, &KVShopDialogHandler::signalHideOverlay);
    second->slotRestoreWindowOpacity();
    QCOMPARE(hide.count(), 1);
}

KV_TEST_MAIN(TestKVAppShell)
#include "tst_kvappshell.moc"
