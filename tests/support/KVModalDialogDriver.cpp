/*
 * Lets a test act on a dialog whose exec() blocks the test itself. whenShown() has to be called
 * before exec(), and the action it queues can end the dialog through finish().
 */
#include "KVModalDialogDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

void KVModalDialogDriver::whenShown(const std::function<void(QDialog&)>& action)
{
    // The zero timer waits for the next event loop to run. If that is not a modal dialog's loop,
    // the check fails and the action is not called.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no modal dialog is running");
        action(*dialog);
    });
}

void KVModalDialogDriver::finish(QDialog& dialog, const QString& how)
{
    if (how == QLatin1String("Escape")) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return;
    }
    if (how == QLatin1String("Return")) {
        QTest::keyClick(&dialog, Qt::Key_Return);
        return;
    }
    auto* button = dialog.findChild<QPushButton*>(how);
    if (!button || !button->isVisible()) {
        // Close it anyway, so that the test fails instead of hanging in exec().
        QTest::qFail(qPrintable(QStringLiteral("no visible button \"%1\"").arg(how)), __FILE__, __LINE__);
        dialog.reject();
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}
