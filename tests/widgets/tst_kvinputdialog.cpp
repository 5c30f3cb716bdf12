/*
 * Tests the ready-made boxes of KVInputDialog: which button or key gives which answer, what text
 * comes back, how error details and a ticket appear, and where titles and extra widgets go. The
 * functions that open a box block until it is closed, so a test first registers what shall happen
 * in it, as a lambda for KVModalDialogDriver or an answer for KVScriptedDialogPresenter, and makes
 * the call afterwards. The lambdas copy what they see into locals of the test, to be checked when
 * the call has returned. Rich text is compared through a QTextDocument, as a reader would see it.
 */
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "KVErrorObj.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVModalDialogDriver.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTestMain.h"
#include "texts/widgets.h"

namespace {

// Joins three traps in one text: an unescaped tag would vanish into bold type, %2 would be
// replaced by a later arg(), and the quote would end an HTML attribute early.
const QString HostileText = QStringLiteral("<b>%2</b>\"");

// Resolves rich text to what a reader sees: entities become characters, tags disappear and a <br
// /> becomes a line feed. Escaped text therefore comes back unchanged, while unescaped tags are
// missing from the result.
QString plainTextOf(const QString& richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// Walks through blocks and their fragments, the runs of equal format, and notes the target of
// those that are links. A link whose text changes its format midway would be listed more than
// once.
QStringList anchorsOf(const QString& richText)
{
    QTextDocument document;
    document.setHtml(richText);
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor())
                anchors.append(fragment.fragment().charFormat().anchorHref());
        }
    }
    return anchors;
}

// Gives null if the box has no child of this name and type. The tests use the result unchecked, so
// the names must match the object names in the form.
template<typename T>
T* child(QDialog& dialog, const char* name)
{
    return dialog.findChild<T*>(QLatin1String(name));
}

// Error objects of the rows: the user text and the ticket come from
// different constructors, and no row needs both.
KVErrorObj makeError(int code, const QString& message, const QString& ticket, const QString& userText)
{
    // An empty ticket chooses the constructor that takes a user text. With a ticket, a user text
    // in the row would be ignored.
    if (ticket.isEmpty())
        return KVErrorObj(code, message, KVErrorObj::SourceServer, userText);
    return KVErrorObj(code, message, ticket, QString());
}

const QString BoxTitle = QStringLiteral("Karte löschen");

} // namespace

using BoxCall = std::function<void()>;
// Lets a test data column hold a call, which QTest keeps as a QVariant.
Q_DECLARE_METATYPE(BoxCall)

class TestKVInputDialog : public QObject
{
    Q_OBJECT

private slots:
    void threeChoicesResultCodes_data();
    void threeChoicesResultCodes();
    void twoChoicesAnswer_data();
    void twoChoicesAnswer();
    void getTextEndings_data();
    void getTextEndings();
    void getTextCutsLongInput();
    void hiddenTextCollectsTypedKeys_data();
    void hiddenTextCollectsTypedKeys();
    void readOnlyTextCopiesWholeText();
    void readOnlyTextWithoutCopyButton();
    void errorDetailsExtendMessage_data();
    void errorDetailsExtendMessage();
    void hostileTicketIsShownAndCopiedAsPlainText();
    void messageWithoutErrorHasNoTicketRow();
    void additionalWidgetsSitBetweenTextAndButtons_data();
    void additionalWidgetsSitBetweenTextAndButtons();
    void everyBoxCarriesItsTitleAsWindowTitle_data();
    void everyBoxCarriesItsTitleAsWindowTitle();
};

void TestKVInputDialog::threeChoicesResultCodes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    // The plain numbers pin down the codes that callers receive. Cancel, the close button and
    // Escape share one code, so a caller cannot tell them apart.
    QTest::newRow("yes button") << QStringLiteral("yes") << 0x4000;
    QTest::newRow("no button") << QStringLiteral("no") << 0x10000;
    QTest::newRow("cancel button") << QStringLiteral("cancel") << 0x400000;
    QTest::newRow("close button") << QStringLiteral("close") << 0x400000;
    QTest::newRow("Escape") << QStringLiteral("Escape") << 0x400000;
}

void TestKVInputDialog::threeChoicesResultCodes()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    KVModalDialogDriver::whenShown([how](QDialog& box) { KVModalDialogDriver::finish(box, how); });
    QCOMPARE(KVInputDialog::showMessageWithThreeChoices(nullptr, QStringLiteral("Title"), QStringLiteral("Save?"),
                                                        QStringLiteral("Ja"), QStringLiteral("Nein"),
                                                        QStringLiteral("Abbrechen")),
             result);
}

void TestKVInputDialog::twoChoicesAnswer_data()
{
    QTest::addColumn<bool>("yesIsDefault");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("yes");

    QTest::newRow("yes button") << true << QStringLiteral("yes") << true;
    QTest::newRow("no button") << true << QStringLiteral("no") << false;
    QTest::newRow("close button") << true << QStringLiteral("close") << false;
    QTest::newRow("Escape") << true << QStringLiteral("Escape") << false;
    // Return follows the default choice: with yesIsDefault it answers yes, and in the next row,
    // where it is false, no.
    QTest::newRow("Return, yes is default") << true << QStringLiteral("Return") << true;
    QTest::newRow("Return, no has the focus") << false << QStringLiteral("Return") << false;
}

void TestKVInputDialog::twoChoicesAnswer()
{
    QFETCH(bool, yesIsDefault);
    QFETCH(QString, how);
    QFETCH(bool, yes);

    // Starts as true, so the last check fails if the lambda did not run or the cancel button was
    // visible.
    bool cancelShown = true;
    KVModalDialogDriver::whenShown([how, &cancelShown](QDialog& box) {
        // Has to be read while the box is open; it no longer exists as a visible window once the
        // call has returned.
        cancelShown = child<QPushButton>(box, "cancel")->isVisible();
        KVModalDialogDriver::finish(box, how);
    });
    QCOMPARE(KVInputDialog::showMessageWithTwoChoices(nullptr, QStringLiteral("Title"), QStringLiteral("Delete?"),
                                                      QStringLiteral("Ja"), QStringLiteral("Nein"), yesIsDefault),
             yes);
    QVERIFY(!cancelShown);
}

void TestKVInputDialog::getTextEndings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("withOkFlag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");

    QTest::newRow("OK button") << QStringLiteral("yes") << true << QStringLiteral("Neuer Name") << true;
    QTest::newRow("Return") << QStringLiteral("Return") << true << QStringLiteral("Neuer Name") << true;
    // A cancelled box gives a null string and not merely an empty one, so a caller without the ok
    // flag can still recognise it.
    QTest::newRow("cancel button") << QStringLiteral("cancel") << true << QString() << false;
    QTest::newRow("close button") << QStringLiteral("close") << true << QString() << false;
    QTest::newRow("Escape") << QStringLiteral("Escape") << true << QString() << false;
    // In the two rows without a flag the ok column is not compared, and the returned text alone
    // tells how the box ended.
    QTest::newRow("Escape without ok flag") << QStringLiteral("Escape") << false << QString() << false;
    QTest::newRow("OK without ok flag") << QStringLiteral("yes") << false << QStringLiteral("Neuer Name") << false;
}

void TestKVInputDialog::getTextEndings()
{
    QFETCH(QString, how);
    QFETCH(bool, withOkFlag);
    QFETCH(QString, text);
    QFETCH(bool, ok);

    KVModalDialogDriver::whenShown([how](QDialog& box) {
        // The pre-filled text is selected, so typing replaces it.
        QTest::keyClicks(child<QLineEdit>(box, "text"), QStringLiteral("Neuer Name"));
        KVModalDialogDriver::finish(box, how);
    });
    // Starts as the opposite of the expected value, so the function has to write the flag on
    // success and on cancelling alike.
    bool accepted = !ok;
    const QString entered = KVInputDialog::getText(nullptr, QStringLiteral("Umbenennen"), QStringLiteral("Name:"),
                                                   QStringLiteral("Alter Name"), withOkFlag ? &accepted : nullptr,
                                                   Qt::NoContextMenu);
    QCOMPARE(entered, text);
    // QString counts a null and an empty string as equal, so the comparison above cannot tell them
    // apart and nullness is checked separately.
    QCOMPARE(entered.isNull(), text.isNull());
    if (withOkFlag)
        QCOMPARE(accepted, ok);
}

void TestKVInputDialog::getTextCutsLongInput()
{
    KVScriptedDialogPresenter presenter;
    // The answer has to be scripted before getText() is called, as the call returns only with the
    // box's result.
    presenter.answer(QStringLiteral("yes"));
    // The preset text has 300 characters and is confirmed unchanged; 254 of them come back, and
    // the last 46 are cut.
    const QString longText(300, QLatin1Char('x'));

    QCOMPARE(KVInputDialog::getText(nullptr, QStringLiteral("T"), QStringLiteral("L"), longText, nullptr,
                                    Qt::DefaultContextMenu),
             longText.left(254));
}

void TestKVInputDialog::hiddenTextCollectsTypedKeys_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");

    // "vor" is passed in and "geheim" is typed after it. The Backspace and the Tab sent next
    // change nothing: the first removes no letter and the second adds no character.
    QTest::newRow("Return") << QStringLiteral("Return") << QStringLiteral("vorgeheim");
    QTest::newRow("OK button") << QStringLiteral("yes") << QStringLiteral("vorgeheim");
    // Leaving the box by Escape or the close button drops the text passed in as well as the typed
    // keys.
    QTest::newRow("Escape") << QStringLiteral("Escape") << QString();
    QTest::newRow("close button") << QStringLiteral("close") << QString();
}

void TestKVInputDialog::hiddenTextCollectsTypedKeys()
{
    QFETCH(QString, how);
    QFETCH(QString, text);

    KVModalDialogDriver::whenShown([how](QDialog& box) {
        // The line edit of the other boxes must stay hidden here, so the typed text is not on
        // display.
        QVERIFY(!child<QLineEdit>(box, "text")->isVisible());
        // The keys are sent to the box itself, as the hidden line edit cannot take the focus; the
        // box has to collect them.
        QTest::keyClicks(&box, QStringLiteral("geheim"));
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, Qt::Key_Tab);
        KVModalDialogDriver::finish(box, how);
    });
    QCOMPARE(KVInputDialog::getHiddenText(nullptr, QStringLiteral("T"), QStringLiteral("Passwort:"),
                                          QStringLiteral("vor")),
             text);
}

void TestKVInputDialog::readOnlyTextCopiesWholeText()
{
    // Longer than the 254 characters that getText() gives back, so the test shows that the
    // read-only box neither shows nor copies a shortened text.
    const QString link = QStringLiteral("https://example.invalid/share/") + QString(300, QLatin1Char('a'));
    // Emptied first, so that the link found later must come from the click on the copy button.
    QApplication::clipboard()->clear();
    QString fieldText;
    // This flag and the next start as the opposite of what is expected, so they fail if the lambda
    // did not run.
    bool readOnly = false;
    bool selectionLeft = true;
    QString copiedNotice;
    KVModalDialogDriver::whenShown([&](QDialog& box) {
        auto* field = child<QLineEdit>(box, "text");
        fieldText = field->text();
        readOnly = field->isReadOnly();
        QTest::mouseClick(child<QPushButton>(box, "pushButtonCopyTextToClipboard"), Qt::LeftButton);
        // Read after the click: copying must leave no text selected in the field.
        selectionLeft = field->hasSelectedText();
        copiedNotice = child<QLabel>(box, "labelCopied")->text();
        KVModalDialogDriver::finish(box, QStringLiteral("yes"));
    });

    KVInputDialog::showTextReadOnly(nullptr, QStringLiteral("Teilen"), QStringLiteral("Link:"), link, true);

    QCOMPARE(fieldText, link);
    QVERIFY(readOnly);
    QCOMPARE(QApplication::clipboard()->text(), link);
    QVERIFY(!selectionLeft);
    // The raw text is needed to see the italic style; the next check strips the markup and
    // compares the words alone.
    QVERIFY(copiedNotice.contains(QStringLiteral("font-style:italic")));
    QCOMPARE(plainTextOf(copiedNotice), KVLanguageText::ui(KVTextId::DialogCopiedNotice));
}

void TestKVInputDialog::readOnlyTextWithoutCopyButton()
{
    // Starts as true, so a lambda that did not run cannot look like a hidden button.
    bool copyButtonShown = true;
    KVModalDialogDriver::whenShown([&](QDialog& box) {
        copyButtonShown = child<QPushButton>(box, "pushButtonCopyTextToClipboard")->isVisible();
        KVModalDialogDriver::finish(box, QStringLiteral("Escape"));
    });
    KVInputDialog::showTextReadOnly(nullptr, QStringLiteral("T"), QStringLiteral("L"), QStringLiteral("text"),
                                    false);
    QVERIFY(!copyButtonShown);
}

void TestKVInputDialog::errorDetailsExtendMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("userText");
    QTest::addColumn<QString>("extended");

    const QString text = QStringLiteral("Die Synchronisation ist fehlgeschlagen.");
    QTest::newRow("empty error") << text << 0 << QString() << QString() << QString() << text;
    // A user text takes the place of code and message: neither 404 nor USER_ID_NOT_FOUND appears
    // in the result.
    QTest::newRow("user text") << text << 404 << QStringLiteral("USER_ID_NOT_FOUND") << QString()
                               << QStringLiteral("Die User ID ist dem Server nicht bekannt")
                               << text + QStringLiteral("<br /><br /><small>Die User ID ist dem Server nicht "
                                                        "bekannt</small>");
    QTest::newRow("code and message") << text << 404 << QStringLiteral("USER_ID_NOT_FOUND") << QString()
                                      << QString()
                                      << text + QStringLiteral("<br /><br /><small>404 - USER_ID_NOT_FOUND</small>");
    // The codes -1 and 0 count as no error code, so the text stays as it is even though a message
    // is present.
    QTest::newRow("code -1") << text << -1 << QStringLiteral("X") << QString() << QString() << text;
    QTest::newRow("code 0") << text << 0 << QStringLiteral("X") << QString() << QString() << text;
    // A code without a message adds nothing, so no bare "404 - " is shown.
    QTest::newRow("code without message") << text << 404 << QString() << QString() << QString() << text;
    // A ticket does not change the message; the box shows it in a label of its own, as the test of
    // the hostile ticket checks.
    QTest::newRow("only a ticket") << text << 0 << QString() << QStringLiteral("T-42") << QString() << text;
    // The message comes from outside and goes into rich text, so its special characters are turned
    // into entities while the <br /> and <small> around it stay markup.
    QTest::newRow("server message is escaped")
        << text << 404 << HostileText << QString() << QString()
        << text + QStringLiteral("<br /><br /><small>404 - &lt;b&gt;%2&lt;/b&gt;&quot;</small>");
    // %1 and %2 in the caller's text have to survive, so the details cannot be filled in by
    // calling arg() on that text.
    QTest::newRow("markers in the text stay")
        << QStringLiteral("Fehler %1 und %2") << 404 << QStringLiteral("X") << QString() << QStringLiteral("Details")
        << QStringLiteral("Fehler %1 und %2<br /><br /><small>Details</small>");
}

void TestKVInputDialog::errorDetailsExtendMessage()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, ticket);
    QFETCH(QString, userText);
    QFETCH(QString, extended);

    const KVErrorObj error = makeError(code, message, ticket, userText);
    QCOMPARE(KVInputDialog::extendsErrorMessageByErrorObject(text, error), extended);
}

void TestKVInputDialog::hostileTicketIsShownAndCopiedAsPlainText()
{
    KVScriptedDialogPresenter presenter;
    QString shownMessage;
    QString shownTicket;
    QStringList ticketLinks;
    QString selected;
    // The lambda looks at the box before the scripted "yes" ends it, and copies the contents out
    // because the labels may be gone after the call.
    presenter.answer(QStringLiteral("yes"), [&](QDialog& box) {
        auto* ticket = child<QLabel>(box, "labelTicket");
        shownMessage = plainTextOf(child<QLabel>(box, "label")->text());
        shownTicket = plainTextOf(ticket->text());
        ticketLinks = anchorsOf(ticket->text());
        // Emitting the signal stands for a click on the ticket. value(0) gives an empty string if
        // there is no link, so that case ends in a failed comparison and not in a read past the
        // end of the list.
        emit ticket->linkActivated(ticketLinks.value(0));
        selected = ticket->selectedText();
    });
    // Emptied before the call, so that the ticket found later must have been copied by the
    // activated link.
    QApplication::clipboard()->clear();

    KVInputDialog::showMessage(nullptr, QStringLiteral("Fehler"), QStringLiteral("Fehlgeschlagen"),
                               QStringLiteral("OK"), KVErrorObj(404, HostileText, HostileText, QString()));

    // The two <br /> become two line feeds, and the hostile message after the code reads exactly
    // as it was passed in.
    QCOMPARE(shownMessage, QStringLiteral("Fehlgeschlagen\n\n404 - ") + HostileText);
    QCOMPARE(shownTicket, HostileText);
    // The link target holds the ticket too, so the quote in it must not end the attribute early;
    // exactly one link with the whole ticket is expected.
    QCOMPARE(ticketLinks, QStringList{HostileText});
    QCOMPARE(QApplication::clipboard()->text(), HostileText);
    QCOMPARE(selected, HostileText);
    // The box offers a single button, with the caption passed in. value(0) gives an empty record
    // if no box was presented, which fails here too.
    QCOMPARE(presenter.presented().value(0).buttons, QStringList{QStringLiteral("OK")});
}

void TestKVInputDialog::messageWithoutErrorHasNoTicketRow()
{
    KVScriptedDialogPresenter presenter;
    bool ticketRowShown = true;
    presenter.answer(QStringLiteral("yes"), [&](QDialog& box) {
        // Asks whether the row would appear with the box, so the answer does not depend on the box
        // being on screen.
        ticketRowShown = child<QWidget>(box, "widget")->isVisibleTo(&box);
    });

    // A default-constructed error object stands for "no error": the text stays without details and
    // the ticket row stays hidden.
    KVInputDialog::showMessage(nullptr, QStringLiteral("Hinweis"), QStringLiteral("Gespeichert."),
                               QStringLiteral("OK"), KVErrorObj());

    QVERIFY(!ticketRowShown);
    QCOMPARE(presenter.presented().value(0).text, QStringLiteral("Gespeichert."));
    QCOMPARE(presenter.presented().value(0).title, QStringLiteral("Hinweis"));
}

void TestKVInputDialog::additionalWidgetsSitBetweenTextAndButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");

    QTest::newRow("yes") << QStringLiteral("yes") << true;
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
}

void TestKVInputDialog::additionalWidgetsSitBetweenTextAndButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, yes);

    // The pointers turn null when the widgets are destroyed, which is how the end of the test sees
    // that the box took over ownership and deleted them.
    QPointer<QCheckBox> crib = new QCheckBox(QStringLiteral("Hinweis drucken"));
    QPointer<QCheckBox> subLessons = new QCheckBox(QStringLiteral("Unterlektionen drucken"));
    bool inListOrder = false;
    bool aboveButtons = false;
    KVModalDialogDriver::whenShown([&](QDialog& box) {
        QLayout* layout = child<QWidget>(box, "additionalWidgetContainer")->layout();
        QList<QWidget*> order;
        // Reads the layout in its own order. An item that is no widget, such as a spacer, would
        // add a null pointer and fail the comparison, so the container may hold nothing but the
        // two check boxes.
        for (int i = 0; i < layout->count(); ++i)
            order.append(layout->itemAt(i)->widget());
        inListOrder = order == QList<QWidget*>{crib.data(), subLessons.data()};
        // The check boxes lie in a container, so their positions are mapped to the box before they
        // are compared with the text and the button.
        const int widgetsBottom = subLessons->mapTo(&box, QPoint(0, subLessons->height())).y();
        const int textBottom = child<QLabel>(box, "label")->geometry().bottom();
        // The two limits are counted differently, hence < and <=. bottom() is the last row inside
        // the label: from 10 with a height of 20 it is 29, so a check box may begin at 30.
        // widgetsBottom is the first row below the check boxes, so the button may begin exactly
        // there.
        aboveButtons = textBottom < crib->mapTo(&box, QPoint(0, 0)).y()
                       && widgetsBottom <= child<QPushButton>(box, "yes")->geometry().top();
        KVModalDialogDriver::finish(box, button);
    });

    QCOMPARE(KVInputDialog::showMessageWithOKButtonAndAdditionalWidgets(
                 nullptr, QStringLiteral("Drucken"), QStringLiteral("Was soll gedruckt werden?"),
                 {crib.data(), subLessons.data()}, QStringLiteral("Drucken"), QStringLiteral("Abbrechen")),
             yes);
    QVERIFY(inListOrder);
    QVERIFY(aboveButtons);
    // By the time the call returns, the box is gone and its extra widgets with it. Callers must
    // read the state of their widgets before that, and must not delete them.
    QVERIFY(crib.isNull());
    QVERIFY(subLessons.isNull());
}

void TestKVInputDialog::everyBoxCarriesItsTitleAsWindowTitle_data()
{
    QTest::addColumn<BoxCall>("call");
    const QString text = QStringLiteral("Soll die Karte gelöscht werden?");
    // Wrapped in BoxCall explicitly, because a bare lambda has a type of its own that does not fit
    // the column. The text is captured by copy, as the call runs after this function has returned.
    QTest::newRow("message") << BoxCall([text] {
        KVInputDialog::showMessage(nullptr, BoxTitle, text, QStringLiteral("OK"), KVErrorObj());
    });
    QTest::newRow("two choices") << BoxCall([text] {
        KVInputDialog::showMessageWithTwoChoices(nullptr, BoxTitle, text, QStringLiteral("Ja"), QStringLiteral("Nein"),
                                                 true);
    });
    QTest::newRow("three choices") << BoxCall([text] {
        KVInputDialog::showMessageWithThreeChoices(nullptr, BoxTitle, text, QStringLiteral("Ja"),
                                                   QStringLiteral("Nein"), QStringLiteral("Abbrechen"));
    });
    // The check box is created when the call runs and is handed over to the box, which deletes it.
    QTest::newRow("with widgets") << BoxCall([text] {
        KVInputDialog::showMessageWithOKButtonAndAdditionalWidgets(nullptr, BoxTitle, text,
                                                                  {new QCheckBox(QStringLiteral("Immer"))},
                                                                  QStringLiteral("OK"), QStringLiteral("Abbrechen"));
    });
    QTest::newRow("text") << BoxCall([text] {
        KVInputDialog::getText(nullptr, BoxTitle, text, QStringLiteral("Vokabeln"), nullptr, Qt::NoContextMenu);
    });
    QTest::newRow("hidden text") << BoxCall([text] {
        KVInputDialog::getHiddenText(nullptr, BoxTitle, text, QString());
    });
    QTest::newRow("read-only text") << BoxCall([text] {
        KVInputDialog::showTextReadOnly(nullptr, BoxTitle, text, QStringLiteral("abc"), true);
    });
}

// Window lists and task bars show the window title, not the box's own label.
void TestKVInputDialog::everyBoxCarriesItsTitleAsWindowTitle()
{
    QFETCH(BoxCall, call);
    QString windowTitle;
    KVModalDialogDriver::whenShown([&windowTitle](QDialog& box) {
        windowTitle = box.windowTitle();
        // Saved while the box is still open. The row's tag becomes part of the name, so the rows
        // do not overwrite one another's pictures.
        KVScreenshot::save(box, QStringLiteral("inputdialog-") + QString::fromLatin1(QTest::currentDataTag()));
        // Escape ends the box in each of the rows, whatever its buttons; the answers are ignored,
        // since just the title matters here.
        KVModalDialogDriver::finish(box, QStringLiteral("Escape"));
    });
    call();
    QCOMPARE(windowTitle, BoxTitle);
}

// Q_OBJECT is used in a source file here, so the moc output has to be included below the class.
KV_TEST_MAIN(TestKVInputDialog)
#include "tst_kvinputdialog.moc"
