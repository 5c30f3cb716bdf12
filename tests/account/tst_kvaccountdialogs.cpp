/*
 * Tests the re-authentication dialog through the object names of its form fields and through its
 * getters. The tests build their own dialog, with or without an address and a password. Most of
 * the checks work on a dialog that was never shown; those on focus, typing and the picture show it
 * and wait for the window first.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "KVLanguageText.h"
#include "KVReauthenticationDialog.h"
#include "KVScreenshot.h"
#include "KVTestMain.h"
#include "texts/account-login.h"

// The small dialogs of the accounts: re-authentication.
class TestKVAccountDialogs : public QObject
{
    Q_OBJECT

private slots:
    void reauthenticationFields_data();
    void reauthenticationFields();
    void reauthenticationTypingReplacesTheGivenPassword();
    void reauthenticationLabelSettersReplaceTheTexts();
    void reauthenticationScreenshot();
};

void TestKVAccountDialogs::reauthenticationFields_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("editable");
    // Without an address the user has to type one, so the field is open; a given address is fixed.
    QTest::newRow("no address") << QString() << true;
    QTest::newRow("address") << QStringLiteral("anna@example.org") << false;
}

void TestKVAccountDialogs::reauthenticationFields()
{
    QFETCH(QString, email);
    QFETCH(bool, editable);
    KVReauthenticationDialog dialog(nullptr, email, QStringLiteral("alt"));
    auto* emailField = dialog.findChild<QLineEdit*>(QStringLiteral("lineEditEmail"));
    QCOMPARE(emailField->isEnabled(), editable);
    QCOMPARE(emailField->text(), email);
    QCOMPARE(dialog.getNewEmailAddress(), email);
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))->echoMode(), QLineEdit::Password);
    // The dialog isn't shown here, so this size must already hold after construction.
    QCOMPARE(dialog.getContentWidget()->size(), QSize(400, 200));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelReMail"))->text(),
             KVLanguageText::ui(KVTextId::LoginUserNameLabel));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_3"))->text(),
             KVLanguageText::ui(KVTextId::ReauthenticationDescription));
}

void TestKVAccountDialogs::reauthenticationTypingReplacesTheGivenPassword()
{
    KVReauthenticationDialog dialog(nullptr, QStringLiteral("anna@example.org"), QStringLiteral("alt"));
    dialog.show();
    // A widget reports focus only in the active window, so the check has to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("lineEditPassword"));
    QVERIFY(password->hasFocus());
    // The given password is selected, so the first key replaces it: typing gives "neu", not
    // "altneu".
    QCOMPARE(password->selectedText(), QStringLiteral("alt"));
    QTest::keyClicks(password, QStringLiteral("neu"));
    QCOMPARE(dialog.getNewPassword(), QStringLiteral("neu"));
}

void TestKVAccountDialogs::reauthenticationLabelSettersReplaceTheTexts()
{
    KVReauthenticationDialog dialog(nullptr, QString(), QString());
    // The one-letter texts differ from each other, so a setter that writes to the wrong label is
    // noticed.
    dialog.setEmailLabelText(QStringLiteral("E"));
    dialog.setPasswordLabelText(QStringLiteral("P"));
    dialog.setDescriptionLabelText(QStringLiteral("D"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelReMail"))->text(), QStringLiteral("E"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelRePass"))->text(), QStringLiteral("P"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("D"));
}

void TestKVAccountDialogs::reauthenticationScreenshot()
{
    KVReauthenticationDialog dialog(nullptr, QStringLiteral("anna@example.org"), QStringLiteral("geheim"));
    dialog.show();
    // Saving before the window is exposed could catch an unpainted dialog. The picture isn't
    // compared with anything here.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    KVScreenshot::save(dialog, QStringLiteral("reauthentication-dialog"));
}

KV_TEST_MAIN(TestKVAccountDialogs)
#include "tst_kvaccountdialogs.moc"
