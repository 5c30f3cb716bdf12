/*
 * Tests the dialog in which a user confirms changed legal texts: which boxes OK needs, what the
 * links open, the German texts, and where the keyboard focus goes after a message. initTestCase()
 * runs first and prepares the state the tests share, the Qt translator and a database with three
 * German documents. Some tests use a scripted presenter to see the dialogs that would otherwise
 * wait for a user, while the focus test runs the real event loops and drives them with timers.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVLanguageText.h"
#include "KVLegalsChangedDialog.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVStartup.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "texts/account-signin.h"

namespace {
// Holds copies of what was read from a document dialog, so that the test can compare them after
// the dialog is done.
struct ShownDocument
{
    QString title;
    QString windowTitle;
    QString text;
};

// The title and the plain text of a legal-text dialog, once its page shows the text.
void readDocumentDialog(QDialog& dialog, ShownDocument& shown)
{
    // findChild() matches the object name exactly, so the spelling must stay that of the form.
    // Without such a label the title stays empty and the caller's comparison fails.
    if (auto* title = dialog.findChild<QLabel*>(QStringLiteral("lableTitle")))
        shown.title = title->text();
    shown.windowTitle = dialog.windowTitle();
    auto* view = dialog.findChild<QWebEngineView*>(QStringLiteral("contentBrowser"));
    // QVERIFY returns from this helper only, not from the test; the empty text then makes the
    // test's own comparison fail.
    QVERIFY(view);
    // A page that is still loading may give an empty text, so the question is repeated, with 50 ms
    // between attempts: 200 attempts add up to 10 seconds of pauses.
    for (int attempt = 0; attempt < 200 && shown.text.isEmpty(); ++attempt) {
        bool read = false;
        // toPlainText() answers later through the callback. The wait below runs the event loop so
        // that the answer can arrive before the next attempt starts.
        view->page()->toPlainText([&shown, &read](const QString& text) {
            shown.text = text.trimmed();
            read = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(read, 20000);
        if (shown.text.isEmpty())
            QTest::qWait(50);
    }
}
}

class TestKVLegalsChangedDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void okNeedsBothBoxes_data();
    void okNeedsBothBoxes();
    void cancelWithBothBoxesTickedIsARefusal();
    void linksShowTheStoredDocuments_data();
    void linksShowTheStoredDocuments();
    void showsItsGermanTexts();
    void standardButtonsAreGerman_data();
    void standardButtonsAreGerman();
    void focusComesBackAfterTheMissingConfirmation();

private:
    static void tick(KVLegalsChangedDialog& dialog, const char* box);
    static void press(KVLegalsChangedDialog& dialog, QDialogButtonBox::StandardButton button);

    static bool waitForFocus(QWidget& window);

    KVTestDatabase m_database;
    // A member, because Qt doesn't take ownership of a translator and the button texts are needed
    // in later tests.
    QTranslator m_translator;
};

void TestKVLegalsChangedDialog::initTestCase()
{
    // As at start-up: the dialogs' standard buttons come from Qt's translation.
    KVStartup::InitializeTranslator(*qobject_cast<QApplication*>(QCoreApplication::instance()), m_translator);
    m_database.create();
    // The three texts differ, so a link that opens the wrong document is caught by its text.
    const QList<QPair<KVConnection::KVLegalDocumentType, QString>> documents{
        {KVConnection::KVLegalDocumentTypeTermsAndConditions, QStringLiteral("Die geltenden Nutzungsbedingungen.")},
        {KVConnection::KVLegalDocumentTypePrivacyPolicy, QStringLiteral("Die geltende Datenschutzerklärung.")},
        {KVConnection::KVLegalDocumentTypeWithdrawalPolicy, QStringLiteral("Die geltende Widerrufsbelehrung.")}};
    for (auto document : documents)
        QVERIFY(KVTestDatabase::facade()->insertLatestLegalDocumentation(KVConnection::KVLanguageGerman,
                                                                         document.first, document.second));
}

// A click toggles: ticking the same box twice would clear it again.
void TestKVLegalsChangedDialog::tick(KVLegalsChangedDialog& dialog, const char* box)
{
    auto* checkBox = dialog.findChild<QCheckBox*>(QLatin1String(box));
    QTest::mouseClick(checkBox, Qt::LeftButton, Qt::NoModifier, QPoint(checkBox->width() / 2, checkBox->height() / 2));
}

void TestKVLegalsChangedDialog::press(KVLegalsChangedDialog& dialog, QDialogButtonBox::StandardButton button)
{
    // Finds the button by its standard role, so the helper doesn't depend on the translated
    // caption.
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(button),
                      Qt::LeftButton);
}

void TestKVLegalsChangedDialog::okNeedsBothBoxes_data()
{
    QTest::addColumn<bool>("terms");
    QTest::addColumn<bool>("privacy");
    QTest::newRow("no box") << false << false;
    QTest::newRow("only the terms") << true << false;
    QTest::newRow("only the privacy policy") << false << true;
    QTest::newRow("both boxes") << true << true;
}

void TestKVLegalsChangedDialog::okNeedsBothBoxes()
{
    QFETCH(bool, terms);
    QFETCH(bool, privacy);
    // Has to exist before OK is pressed, because the message about the missing confirmation is
    // looked up in it afterwards.
    KVScriptedDialogPresenter presenter;
    KVLegalsChangedDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (terms)
        tick(dialog, "checkBoxGTC");
    if (privacy)
        tick(dialog, "checkBoxPrivacyPolicy");
    press(dialog, QDialogButtonBox::Ok);

    const bool both = terms && privacy;
    // With a box missing, the dialog must stay open so that the user can still tick it.
    QCOMPARE(dialog.isVisible(), !both);
    QCOMPARE(dialog.legalsConfirmed(), both);
    // A QDialog's result starts as Rejected, so for an open dialog this shows just that it wasn't
    // accepted; the visibility check above tells open from closed.
    QCOMPARE(dialog.result(), int(both ? QDialog::Accepted : QDialog::Rejected));
    // A refused OK must leave the ticks as the user set them.
    QCOMPARE(dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxGTC"))->isChecked(), terms);
    QCOMPARE(dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxPrivacyPolicy"))->isChecked(), privacy);
    QCOMPARE(presenter.presented().size(), both ? 0 : 1);
    if (!both) {
        QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::LegalsChangedBothRequiredTitle));
        QCOMPARE(presenter.presented().first().text, KVLanguageText::ui(KVTextId::LegalsChangedBothRequiredText));
    }
}

void TestKVLegalsChangedDialog::cancelWithBothBoxesTickedIsARefusal()
{
    KVLegalsChangedDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    tick(dialog, "checkBoxGTC");
    tick(dialog, "checkBoxPrivacyPolicy");
    press(dialog, QDialogButtonBox::Cancel);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // legalsConfirmed() still says yes after a cancel, so it doesn't replace a look at result():
    // here the two disagree.
    QVERIFY(dialog.legalsConfirmed());
}

void TestKVLegalsChangedDialog::linksShowTheStoredDocuments_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("link");
    QTest::addColumn<qint64>("titleId");
    QTest::addColumn<QString>("document");
    QTest::newRow("terms") << "labelGTC" << "GTCRequest" << KVTextId::LegalsChangedGtcTitle
                           << "Die geltenden Nutzungsbedingungen.";
    QTest::newRow("privacy policy") << "labelPrivacyPolicy" << "PrivacyPolicyRequest"
                                    << KVTextId::LegalsChangedPrivacyTitle << "Die geltende Datenschutzerklärung.";
    // The title expected for the withdrawal policy is the text of its link; the other two rows
    // have title texts of their own.
    QTest::newRow("withdrawal policy") << "labelWithdrawalPolicy" << "WithdrawalPolicyRequest"
                                       << KVTextId::LegalsChangedWithdrawalLink << "Die geltende Widerrufsbelehrung.";
}

void TestKVLegalsChangedDialog::linksShowTheStoredDocuments()
{
    QFETCH(QString, label);
    QFETCH(QString, link);
    QFETCH(qint64, titleId);
    QFETCH(QString, document);
    KVLegalsChangedDialog dialog;
    auto* linkLabel = dialog.findChild<QLabel*>(label);
    // Makes sure the label really offers this link, since the signal below is emitted by hand and
    // would otherwise prove nothing about the label.
    QVERIFY(linkLabel->text().contains(QStringLiteral("href=\"%1\"").arg(link)));

    KVScriptedDialogPresenter presenter;
    ShownDocument shown;
    presenter.answer(QStringLiteral("pushButtonClose"),
                     [&shown](QDialog& shownDialog) { readDocumentDialog(shownDialog, shown); });
    // Stands in for a click on the link. The checks that follow need the document dialog to be
    // finished when the emission returns.
    emit linkLabel->linkActivated(link);
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().className, QStringLiteral("KVLawProtectionDialog"));
    QCOMPARE(shown.title, KVLanguageText::ui(titleId));
    QCOMPARE(shown.windowTitle, KVLanguageText::ui(titleId));
    QCOMPARE(shown.text, document);
}

void TestKVLegalsChangedDialog::showsItsGermanTexts()
{
    KVLegalsChangedDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Compares with literal German words rather than looked-up texts, so that a wrong program
    // language or a changed text shows up.
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelTitle"))->text(),
             QStringLiteral("Geänderte Bedingungen"));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("labelInformation"))->text().contains("Oskerra-Raduzereri"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Geänderte Bedingungen"));
    QCOMPARE(dialog.minimumSize(), QSize(400, 370));
    KVScreenshot::save(dialog, QStringLiteral("legals-changed-dialog"));
}

void TestKVLegalsChangedDialog::standardButtonsAreGerman_data()
{
    QTest::addColumn<bool>("legalDocuments");
    // The buttons travel as int and are cast back in the test, which lets one column serve two
    // different enum types.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("legal documents, OK") << true << int(QDialogButtonBox::Ok) << "OK";
    QTest::newRow("legal documents, cancel") << true << int(QDialogButtonBox::Cancel) << "Abbrechen";
    QTest::newRow("message, OK") << false << int(QMessageBox::Ok) << "OK";
    QTest::newRow("message, cancel") << false << int(QMessageBox::Cancel) << "Abbrechen";
    // The ampersand marks the keyboard mnemonic and is part of what text() returns.
    QTest::newRow("message, yes") << false << int(QMessageBox::Yes) << "&Ja";
    QTest::newRow("message, no") << false << int(QMessageBox::No) << "&Nein";
}

void TestKVLegalsChangedDialog::standardButtonsAreGerman()
{
    QFETCH(bool, legalDocuments);
    QFETCH(int, button);
    QFETCH(QString, text);
    if (legalDocuments) {
        KVLegalsChangedDialog dialog;
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->button(QDialogButtonBox::StandardButton(button))->text(), text);
        return;
    }
    // The box is never shown; its button has its caption from construction. The German caption
    // depends on the translator set up in initTestCase().
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Titel"), QStringLiteral("Text"),
                    QMessageBox::StandardButton(button));
    QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
}

bool TestKVLegalsChangedDialog::waitForFocus(QWidget& window)
{
    // Waits up to 30 seconds while events are processed, and returns false on timeout, so that
    // callers can report which step failed.
    return QTest::qWaitFor([&window] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 30000);
}

// Without a window manager, the window system gives a closed window's focus
// to the screen: Return on "Bestätigung fehlt" must leave the focus with the
// dialog beneath, or the next Return goes nowhere.
void TestKVLegalsChangedDialog::focusComesBackAfterTheMissingConfirmation()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the focus of windows needs a window system: this row runs under a virtual X server");
    KVLegalsChangedDialog dialog;
    // A QVERIFY inside the lambdas would leave only the lambda, with the dialogs still open. The
    // first failure is therefore kept here and checked once the dialog has closed.
    QString failure;
    // Queued before present() blocks, so it fires inside the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&] {
        if (!waitForFocus(dialog)) {
            failure = QStringLiteral("the dialog never had the focus");
            dialog.reject();
            return;
        }
        // Runs inside the message's own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            // If no message appeared, the active modal widget is the dialog itself, which counts
            // as a failure.
            QWidget* message = QApplication::activeModalWidget();
            if (message == &dialog || !message || !waitForFocus(*message))
                failure = QStringLiteral("the message never had the focus");
            // The message is closed even when it never got the focus; otherwise the key click that
            // opened it would not return.
            if (message && message != &dialog)
                QTest::keyClick(message, Qt::Key_Return);
        });
        // With no box ticked, Return opens the message and this call comes back only after the
        // message has closed. That is why the inner timer has to be queued before it.
        QTest::keyClick(&dialog, Qt::Key_Return);
        if (failure.isEmpty() && !waitForFocus(dialog))
            failure = QStringLiteral("the focus stayed away from the dialog after the message");
        // Ends the modal run, so that present() returns and the checks below are reached.
        dialog.reject();
    });
    KVDialogPresenter::active()->present(dialog);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!dialog.legalsConfirmed());
}

KV_TEST_MAIN(TestKVLegalsChangedDialog)
#include "tst_kvlegalschangeddialog.moc"
