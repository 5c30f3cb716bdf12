/*
 * Checks the settings dialog and the language selection dialog without a server or database. Each
 * test builds its dialog on the stack, finds the widgets by object name and works them without
 * running exec(), so the result can be read directly afterwards. For the language dialog,
 * shownTexts() collects what is on display and textsIn() what the text table holds for a language,
 * and the tests compare the two lists.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "KVApplicationName.h"
#include "KVLanguageSelectionDialog.h"
#include "KVLanguageText.h"
#include "KVScreenshot.h"
#include "KVSettingsDialog.h"
#include "KVTestMain.h"
#include "texts/preferences.h"

class TestKVPreferencesDialogs : public QObject
{
    Q_OBJECT

private slots:
    void settingsDialogButtonsLeaveItOpen_data();
    void settingsDialogButtonsLeaveItOpen();
    void languageDialogListsTheProgramLanguages();
    void languageDialogSpeaksTheChosenLanguage_data();
    void languageDialogSpeaksTheChosenLanguage();
    void languageDialogKeepsItsTextsOnALanguageChange();
    void languageDialogChoiceStaysReadableAfterReject();

private:
    static QStringList shownTexts(KVLanguageSelectionDialog& dialog);
    static QStringList textsIn(const QString& language);
};

// The column holds the object name of the button, by which the test looks it up.
void TestKVPreferencesDialogs::settingsDialogButtonsLeaveItOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("ok") << "pushButton";
    QTest::newRow("cancel") << "pushButton_2";
}

void TestKVPreferencesDialogs::settingsDialogButtonsLeaveItOpen()
{
    QFETCH(QString, button);
    KVSettingsDialog dialog(nullptr);
    // finished() is emitted however a dialog is closed, so a count of 0 after the click covers
    // accepting as well as rejecting.
    QSignalSpy closed(&dialog, SIGNAL(finished(int)));
    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tabProgramSettings"));
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("comboBox"))->count(), 0);
    QVERIFY(dialog.isModal());
    // Equal limits would mean a dialog of fixed size; this one can be resized.
    QVERIFY(dialog.minimumSize() != dialog.maximumSize());
    QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("pushButton"))->text(), QStringLiteral("I18N Ok"));
}

// Returns the texts in the same order as textsIn(). The two lists are compared as a whole, so a
// text added to one needs its counterpart at the same place in the other.
QStringList TestKVPreferencesDialogs::shownTexts(KVLanguageSelectionDialog& dialog)
{
    return {dialog.findChild<QLabel*>(QStringLiteral("labelWelcome"))->text(),
            dialog.findChild<QPushButton*>(QStringLiteral("pushButtonAccept"))->text(),
            dialog.findChild<QPushButton*>(QStringLiteral("pushButtonReject"))->text(),
            dialog.findChild<QGroupBox*>(QStringLiteral("groupBoxChoser"))->title(), dialog.windowTitle()};
}

// The welcome text has a placeholder for the program name. The choice title appears twice because
// both the group box and the window show it.
QStringList TestKVPreferencesDialogs::textsIn(const QString& language)
{
    using namespace KVTextId;
    return {KVLanguageText::lookup(LanguageWelcome, language).arg(KVApplicationName),
            KVLanguageText::lookup(LanguageApply, language), KVLanguageText::lookup(LanguageCancel, language),
            KVLanguageText::lookup(LanguageChoiceTitle, language), KVLanguageText::lookup(LanguageChoiceTitle, language)};
}

// Fixes the row order the other tests rely on: 0 is German, 1 English and 2 Portuguese. German is
// selected at the start, and the dialog already speaks it.
void TestKVPreferencesDialogs::languageDialogListsTheProgramLanguages()
{
    KVLanguageSelectionDialog dialog(nullptr);
    auto* languages = dialog.findChild<QComboBox*>(QStringLiteral("comboBox"));
    QStringList names;
    for (int row = 0; row < languages->count(); ++row) {
        names << languages->itemText(row);
        QVERIFY2(!languages->itemIcon(row).isNull(), qPrintable(languages->itemText(row)));
    }
    QCOMPARE(names, (QStringList{"Deutsch", "English", QString::fromUtf8("Português")}));
    QCOMPARE(languages->currentText(), QStringLiteral("Deutsch"));
    QCOMPARE(dialog.getSelectedProgramLanguage(), QStringLiteral("DE"));
    QCOMPARE(shownTexts(dialog), textsIn("DE"));
    QVERIFY(!dialog.styleSheet().isEmpty());
}

// German has no row of its own: it is the initial choice, so selecting it would change nothing.
// The test returns to it at the end instead.
void TestKVPreferencesDialogs::languageDialogSpeaksTheChosenLanguage_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::newRow("English") << 1 << "EN";
    QTest::newRow("Portuguese") << 2 << "PT";
}

void TestKVPreferencesDialogs::languageDialogSpeaksTheChosenLanguage()
{
    QFETCH(int, row);
    QFETCH(QString, code);
    KVLanguageSelectionDialog dialog(nullptr);
    auto* languages = dialog.findChild<QComboBox*>(QStringLiteral("comboBox"));
    languages->setCurrentIndex(row);
    QCOMPARE(dialog.getSelectedProgramLanguage(), code);
    QCOMPARE(shownTexts(dialog), textsIn(code));
    QVERIFY(shownTexts(dialog).first().contains(KVApplicationName));
    // Guards against a lookup that answers in German for every language, in which case the
    // comparison above would pass without any translation.
    QVERIFY(shownTexts(dialog) != textsIn("DE"));
    // Not shown: the offscreen platform warns about the size hints of a shown dialog.
    if (code == "EN") {
        // expandedTo() takes the larger value in each direction, so a hint of 350 x 320 would
        // become 400 x 320.
        dialog.resize(dialog.sizeHint().expandedTo(QSize(400, 300)));
        KVScreenshot::save(dialog, QStringLiteral("preferences-language-dialog-english"));
    }
    languages->setCurrentIndex(0);
    QCOMPARE(shownTexts(dialog), textsIn("DE"));
}

void TestKVPreferencesDialogs::languageDialogKeepsItsTextsOnALanguageChange()
{
    KVLanguageSelectionDialog dialog(nullptr);
    dialog.findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentIndex(1);
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack. The dialog must stay with the chosen English and not fall back to the program's
    // language.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(shownTexts(dialog), textsIn("EN"));
}

void TestKVPreferencesDialogs::languageDialogChoiceStaysReadableAfterReject()
{
    KVLanguageSelectionDialog dialog(nullptr);
    QSignalSpy rejected(&dialog, SIGNAL(rejected()));
    dialog.findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentIndex(2);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButtonReject")), Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    // The choice survives a rejected dialog, so a caller has to look at the dialog's result to
    // know whether it was confirmed.
    QCOMPARE(dialog.getSelectedProgramLanguage(), QStringLiteral("PT"));
}

KV_TEST_MAIN(TestKVPreferencesDialogs)
#include "tst_kvpreferencesdialogs.moc"
