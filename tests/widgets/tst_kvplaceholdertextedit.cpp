/*
 * Drives a text editor with placeholder hints through scripted steps and compares what its
 * document holds with what it reports to callers. Each data row names a selection level, a list of
 * step strings and the expected end state. Selection first puts the shared my-lessons state on
 * that level, then EditorWindow shows the editor unfocused and run() turns each string into a call
 * or an input event. The selection decides which hint appears: the ordinary one when a card is
 * chosen, otherwise a text asking for the missing level. Three further tests cover a fresh editor,
 * format signals and a format chosen early.
 */
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVPlaceHolderTextEdit.h"
#include "KVDialogStyle.h"
#include "KVTestMain.h"

namespace {

const QString Hint = QStringLiteral("Hinweis");

// End state of a sequence. The document field is the raw text in the QTextDocument, plainText is
// what the editor's own toPlainText() returns. They differ while a hint shows: the document then
// holds "Hinweis" and plainText is empty.
struct Expected
{
    QString document;
    bool placeHolderActive;
    bool notEditableActive;
    QString plainText;
};

// The editor in a window, with a second widget that takes the focus away.
struct EditorWindow
{
    // Declared first because it is the parent of the two widgets below: it must exist before they
    // are created, and it deletes them when it is destroyed.
    QWidget window;
    // First in the focus chain, so that the editor starts without focus.
    QLineEdit* other = new QLineEdit(&window);
    KVPlaceHolderTextEdit* editor = new KVPlaceHolderTextEdit(&window);

    EditorWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        editor->setPlaceHolderTextSelectCategory(QStringLiteral("Kategorie wählen"));
        editor->setPlaceHolderTextSelectLesson(QStringLiteral("Lektion wählen"));
        editor->setPlaceHolderTextSelectFilecard(QStringLiteral("Karte wählen"));
        KVDialogStyle::settleSizeBeforeShowing(&window);
        window.show();
        // Keyboard focus is given to widgets of the active window, so without this the focus and
        // blur steps would not reach the editor.
        QApplication::setActiveWindow(&window);
        other->setFocus();
    }

    // Plays a whole drag in the order Qt delivers it: enter, move, drop. The events go to the
    // viewport, since that is the widget of a scroll area that receives them. sendEvent() works
    // synchronously, so the mime data on the stack lives long enough for all three.
    void drop(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        QWidget* target = editor->viewport();
        const QPoint position(5, 5);
        QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }

    void run(const QString& step)
    {
        // Everything after the first colon, further colons included: "type:a" gives "a", "plain:"
        // gives an empty string, and so does a step without a colon.
        const QString argument = step.section(QLatin1Char(':'), 1);
        if (step == QLatin1String("hint"))
            editor->setPlaceHolderText(Hint);
        else if (step == QLatin1String("other hint"))
            editor->setPlaceHolderText(QStringLiteral("Anders"));
        else if (step == QLatin1String("focus"))
            editor->setFocus();
        else if (step == QLatin1String("blur"))
            other->setFocus();
        else if (step == QLatin1String("readonly"))
            editor->setReadOnly(true);
        else if (step == QLatin1String("clear"))
            editor->clear();
        else if (step == QLatin1String("backspace"))
            QTest::keyClick(editor, Qt::Key_Backspace);
        else if (step.startsWith(QLatin1String("type:")))
            QTest::keyClicks(editor, argument);
        else if (step.startsWith(QLatin1String("plain:")))
            editor->setPlainText(argument);
        else if (step.startsWith(QLatin1String("html:")))
            editor->setHtml(argument);
        else if (step.startsWith(QLatin1String("drop:")))
            drop(argument);
        else if (step.startsWith(QLatin1String("language:")))
            editor->changePlaceHolderLanguage(argument);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
};

// Selects the my-lessons page's levels down to the given one.
class Selection
{
public:
    // Levels build on each other: "category" sets the category alone, "lesson" adds the lesson,
    // and any other name, such as "card", goes on to set the card too. The state is a singleton,
    // so it is reset first to drop what an earlier test chose.
    explicit Selection(const QString& level)
    {
        KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
        state->reset();
        if (level == QLatin1String("none"))
            return;
        state->setCurrentCategory(&m_category);
        if (level == QLatin1String("category"))
            return;
        state->setCurrentLesson(&m_lesson);
        if (level == QLatin1String("lesson"))
            return;
        state->setCurrentFilecard(&m_card);
    }
    // The state was given the addresses of the members below. This body runs before they are
    // destroyed, so the reset comes while they still exist.
    ~Selection() { KVMyLessonsGuiState::getInstance()->reset(); }

    // Gives the text for the first level that is not selected yet: with "category" chosen the
    // lesson is missing, hence "Lektion wählen". It must match the texts set in EditorWindow.
    static QString missingText(const QString& level)
    {
        if (level == QLatin1String("none"))
            return QStringLiteral("Kategorie wählen");
        if (level == QLatin1String("category"))
            return QStringLiteral("Lektion wählen");
        return QStringLiteral("Karte wählen");
    }

private:
    KVCategory m_category;
    KVLesson m_lesson;
    KVFileCard m_card;
};

} // namespace

// Lets Expected travel through QVariant, which addColumn() and QFETCH need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Expected)

class TestKVPlaceHolderTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void operationSequences_data();
    void operationSequences();
    void newEditorShowsNothing();
    void hidingRefreshesFormattingControls();
    void formatChosenWhileTheHintShowsIsTyped();
};

// Thirteen sequences become 43 rows: each runs once with a card selected, and ten of them run
// again for each of the three incomplete selections.
void TestKVPlaceHolderTextEdit::operationSequences_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Expected>("expected");

    // "%S" stands for the select text of the missing level.
    const Expected placeholder{Hint, true, false, QString()};
    // Without a card the select text is in the document but is not reported as plain text, and it
    // counts as the not editable hint, not as the ordinary one.
    const Expected selectHint{QStringLiteral("%S"), false, true, QString()};
    // Some outcomes are easy to break: a second hint does not replace the one already showing, a
    // focused editor keeps "Text" when it is given an empty text, and a language change overwrites
    // what the user wrote.
    const struct
    {
        const char* name;
        QStringList steps;
        Expected withCard;
        // Sequences whose outcome depends on where the cursor stands in a select hint have none.
        bool alsoWithoutCard;
        Expected withoutCard;
    } sequences[] = {
        {"hint on an empty editor", {"hint"}, placeholder, true, selectHint},
        {"focus empties it", {"hint", "focus"}, {"", false, false, ""}, true, {"%S", false, false, "%S"}},
        {"typed text stays after leaving", {"hint", "focus", "type:a", "blur"}, {"a", false, false, "a"}, false, {}},
        {"deleted text brings the hint back", {"hint", "focus", "type:a", "backspace", "blur"}, placeholder, false, {}},
        {"empty text unfocused", {"hint", "plain:Text", "plain:"}, placeholder, true, selectHint},
        {"empty text focused keeps the text",
         {"hint", "focus", "plain:Text", "plain:"}, {"Text", false, false, "Text"}, true, selectHint},
        {"html with text", {"hint", "html:<b>Fett</b>"}, {"Fett", false, false, "Fett"}, true,
         {"Fett", false, false, "Fett"}},
        {"html without text", {"hint", "html:<p></p>"}, placeholder, true, selectHint},
        {"clear", {"hint", "plain:Text", "clear"}, placeholder, true, selectHint},
        {"drop", {"hint", "drop:Neu"}, {"Neu", false, false, "Neu"}, false, {}},
        {"new hint while the old one shows", {"hint", "other hint"}, placeholder, true, selectHint},
        {"language change replaces user text",
         {"hint", "plain:Text", "language:Neu"}, {"Neu", true, false, ""}, true, selectHint},
        {"read-only editor keeps its hint", {"hint", "readonly", "focus"}, placeholder, true, selectHint},
    };
    for (const auto& sequence : sequences) {
        QTest::addRow("card: %s", sequence.name) << QStringLiteral("card") << sequence.steps << sequence.withCard;
        if (!sequence.alsoWithoutCard)
            continue;
        for (const char* level : {"none", "category", "lesson"}) {
            Expected expected = sequence.withoutCard;
            // Both strings need the replacement, because after focusing the select text also
            // counts as plain text. Strings without "%S", such as "Fett", stay as they are.
            expected.document.replace(QLatin1String("%S"), Selection::missingText(QLatin1String(level)));
            expected.plainText.replace(QLatin1String("%S"), Selection::missingText(QLatin1String(level)));
            QTest::addRow("%s: %s", level, sequence.name) << QString::fromLatin1(level) << sequence.steps << expected;
        }
    }
}

void TestKVPlaceHolderTextEdit::operationSequences()
{
    QFETCH(QString, selection);
    QFETCH(QStringList, steps);
    QFETCH(Expected, expected);

    // Set before the editor exists, because the selection decides which hint the steps bring up.
    // Being declared first, it is also destroyed after the window.
    Selection selected(selection);
    EditorWindow window;
    for (const QString& step : steps)
        window.run(step);

    KVPlaceHolderTextEdit& editor = *window.editor;
    QCOMPARE(editor.document()->toPlainText(), expected.document);
    QCOMPARE(editor.isPlaceHolderActive(), expected.placeHolderActive);
    QCOMPARE(editor.property("PlaceHolderActive").toBool(), expected.placeHolderActive);
    QCOMPARE(editor.isPlaceHolderNotEditableActive(), expected.notEditableActive);
    QCOMPARE(editor.property("PlaceHolderNotEditableActive").toBool(), expected.notEditableActive);
    QCOMPARE(editor.toPlainText(), expected.plainText);
    // The ordinary hint must not leak into the HTML, so the result has to equal that of an empty
    // document. In all other cases the override must return what the base class returns.
    if (expected.placeHolderActive)
        QCOMPARE(editor.toHtml(), QTextDocument().toHtml());
    else
        QCOMPARE(editor.toHtml(), editor.QTextEdit::toHtml());
    // A hint is not user input, so showing one must leave the document unmodified.
    if (expected.placeHolderActive || expected.notEditableActive)
        QVERIFY(!editor.document()->isModified());
}

void TestKVPlaceHolderTextEdit::newEditorShowsNothing()
{
    Selection selected(QStringLiteral("card"));
    KVPlaceHolderTextEdit editor;
    QVERIFY(editor.document()->isEmpty());
    QVERIFY(!editor.isPlaceHolderActive());
    QVERIFY(!editor.isPlaceHolderNotEditableActive());
}

void TestKVPlaceHolderTextEdit::hidingRefreshesFormattingControls()
{
    Selection selected(QStringLiteral("card"));
    EditorWindow window;
    window.run(QStringLiteral("hint"));
    int formatChanges = 0;
    // Connected after the hint is set, so that the count starts with the focus step, which takes
    // the hint away. The exact number of signals is left open.
    connect(window.editor, &QTextEdit::currentCharFormatChanged, [&formatChanges] { ++formatChanges; });
    window.run(QStringLiteral("focus"));
    QVERIFY(formatChanges >= 1);
}

// Bold chosen from the toolbar while the focus is elsewhere and the hint shows.
void TestKVPlaceHolderTextEdit::formatChosenWhileTheHintShowsIsTyped()
{
    Selection selected(QStringLiteral("card"));
    EditorWindow window;
    window.run(QStringLiteral("hint"));
    QVERIFY(window.editor->isPlaceHolderActive());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The editor has no focus here and its document holds the hint. The bold format must survive
    // the removal of the hint on focusing and apply to the first typed text.
    window.editor->mergeCurrentCharFormat(bold);
    window.run(QStringLiteral("focus"));
    window.run(QStringLiteral("type:Baum"));
    QCOMPARE(window.editor->toPlainText(), QStringLiteral("Baum"));
    QTextCursor typed(window.editor->document());
    // charFormat() describes the character before the cursor, so position 4, the end of "Baum",
    // yields the format of the "m".
    typed.setPosition(4);
    QCOMPARE(typed.charFormat().fontWeight(), int(QFont::Bold));
}

KV_TEST_MAIN(TestKVPlaceHolderTextEdit)
#include "tst_kvplaceholdertextedit.moc"
