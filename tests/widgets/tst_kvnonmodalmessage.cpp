// kv-test: allow-warnings (the offscreen platform cannot raise a window and says so)
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "KVErrorObj.h"
#include "KVInputDialog.h"
#include "KVModalDialogDriver.h"
#include "KVTestMain.h"

// Puts one message box through four ways of ending it and checks its signals and its deletion.
// showMessageNonModal() has to come back while the box is still open, so the test body itself ends
// the box, without a callback.
class TestKVNonModalMessage : public QObject
{
    Q_OBJECT

private slots:
    void boxReturnsAtOnceAndDeletesItself_data();
    void boxReturnsAtOnceAndDeletesItself();
};

void TestKVNonModalMessage::boxReturnsAtOnceAndDeletesItself_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("yesClicks");

    QTest::newRow("button") << QStringLiteral("yes") << 1;
    QTest::newRow("close button") << QStringLiteral("close") << 0;
    QTest::newRow("Escape") << QStringLiteral("Escape") << 0;
    QTest::newRow("view changed") << QStringLiteral("view changed") << 0;
}

void TestKVNonModalMessage::boxReturnsAtOnceAndDeletesItself()
{
    QFETCH(QString, how);
    QFETCH(int, yesClicks);

    QWidget view;
    // A QPointer turns null when its object is destroyed, which is how the last check sees the
    // deletion.
    QPointer<KVInputDialog> box = KVInputDialog::giveKVInputDialogObjectForNonModalDialog(&view);
    QSignalSpy yesSpy(box.data(), SIGNAL(signalYesButtonClick()));
    QSignalSpy rejectedSpy(box.data(), SIGNAL(rejected()));

    KVInputDialog::showMessageNonModal(QStringLiteral("Richtig"), QStringLiteral("Gut gemacht"), box,
                                       QStringLiteral("Weiter"), KVErrorObj());
    QVERIFY(box->isVisible());
    QCOMPARE(box->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Gut gemacht"));

    if (how == QLatin1String("view changed"))
        box->slotViewChanged();
    else
        KVModalDialogDriver::finish(*box, how);
    QCOMPARE(yesSpy.count(), yesClicks);
    // Close and Escape reject the box once; the yes button and a changed view must not emit
    // rejected().
    QCOMPARE(rejectedSpy.count(), how == QLatin1String("close") || how == QLatin1String("Escape") ? 1 : 0);
    // No event loop runs in this test body, so a deletion posted by deleteLater() would stay
    // pending; this call delivers it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(box.isNull());
}

KV_TEST_MAIN(TestKVNonModalMessage)
#include "tst_kvnonmodalmessage.moc"
