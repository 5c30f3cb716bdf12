/*
 * Drives a KVEditToolbar against a host widget with seven text editors and checks how it follows
 * focus, mirrors font and style at the cursor, picks its actions by card type and routes colours,
 * pictures and paging. Qt Test calls init() and cleanup() around every data row, so the card,
 * media container, host, editors and toolbar are fresh each time, while the temporary folder and
 * the edit view object live as long as the test object. Tests that need focus or shortcuts call
 * showHost() first and then focus(), because focus only lands in an active window. Dialogs are
 * answered by scripted presenters on the test's stack, whose answers must be queued before the
 * action that opens the dialog.
 */
#include <memory>

#include <QColorDialog>
#include <QFontComboBox>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "KVCardMediaFixture.h"
#include "KVComboBoxFontSize.h"
#include "KVDatabase.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVFontService.h"
#include "KVInputTextObject.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVTextObject.h"
#include "texts/cardedit-toolbar.h"

// Stands in for the card edit view, which the toolbar only remembers.
class KVFileCardEditView;

namespace {
// The same user is prepared once in initTestCase() and opened again before every data row.
const QString Anna = QStringLiteral("anna@example.org");
// File names are appended directly, so the closing slash must stay. If these fonts are not
// installed, storeLessonWithFonts() returns 0 and the font test fails at its first check.
const QString MathJaxFonts = QStringLiteral("/usr/share/javascript/mathjax/fonts/HTML-CSS/TeX/otf/");

// The order in which the card edit view hands its editors over.
enum Pane { Answer, Question, Crib, QuestionImage, QuestionAudio, AnswerImage, AnswerAudio, PaneCount };

// Indexed by Pane, so a change to the order of one needs the same change in the other. Answer and
// Crib share a type, so the type alone does not identify a pane.
const KVConnection::KVTextEditType PaneTypes[PaneCount] = {
    KVConnection::KVTextEditTypeAnswer,           KVConnection::KVTextEditTypeQuestion,
    KVConnection::KVTextEditTypeAnswer,           KVConnection::KVTextEditTypeVocabQuestionImage,
    KVConnection::KVTextEditTypeVocabQuestionAudio, KVConnection::KVTextEditTypeVocabAnswerImage,
    KVConnection::KVTextEditTypeVocabAnswerAudio};

// Expected texts come from the same lookup by id, so the tests do not spell out any wording of
// their own.
QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// The texts of the toolbar's visible actions; a widget shows its class name.
QStringList visibleItems(const KVEditToolbar& toolbar)
{
    QStringList items;
    for (QAction* action : toolbar.actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        // QToolBar wraps a plain action in a QToolButton. An action that brings its own widget
        // returns that widget instead, and it usually has no useful text, hence the class name.
        QWidget* widget = toolbar.widgetForAction(action);
        const bool ownWidget = widget && !qobject_cast<QToolButton*>(widget);
        items.append(ownWidget ? QString::fromLatin1(widget->metaObject()->className()) : action->text());
    }
    return items;
}

// Searches hidden actions as well, so a hit says nothing about visibility. The first match wins,
// and nullptr means that no action carries the text.
QAction* actionWithText(const KVEditToolbar& toolbar, qint64 id)
{
    for (QAction* action : toolbar.actions()) {
        if (action->text() == text(id))
            return action;
    }
    return nullptr;
}

// Flattens a box into a list, so that tests can use contains(), count() and a sort check on it.
QStringList itemTexts(const QComboBox& box)
{
    QStringList texts;
    for (int index = 0; index < box.count(); ++index)
        texts.append(box.itemText(index));
    return texts;
}
}

// Qt Test runs the private slots as test functions, and a slot ending in _data fills the table for
// its namesake. Helpers must therefore stay outside the slots section, or they would be run as
// tests.
class TestKVEditToolbar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void focusedEditorBecomesCurrent();
    void gapFocusMakesItsEditorCurrent();
    void multipleChoiceEditors_data();
    void multipleChoiceEditors();
    void actionsFollowOnlyTheFocusedEditor();
    void sizeBoxFindsTheSize_data();
    void sizeBoxFindsTheSize();
    void selectionShowsItsFirstCharacter_data();
    void selectionShowsItsFirstCharacter();
    void itemSetByCardType_data();
    void itemSetByCardType();
    void lessonFontsAreSwappedAndSorted();
    void focusAfterAnAction_data();
    void focusAfterAnAction();
    void colourKeepsTheSelection_data();
    void colourKeepsTheSelection();
    void secondColourRequestWhileOpenIsIgnored();
    void disableComponentsLeavesPagingAlone_data();
    void disableComponentsLeavesPagingAlone();
    void pagingActionsEmit();
    void vocabularyPictureGoesToTheNamedPane_data();
    void vocabularyPictureGoesToTheNamedPane();
    void vocabularyPictureReplacesTheOldOne();
    void pictureForOtherCardsGoesToTheCurrentEditor();
    void hiddenLearnToolbarFollowsItsPanes();
    void screenshots();

private:
    void showHost();
    void setCardType(KVConnection::FilecardType type);
    void focus(QWidget* widget);
    KVMedia* storeMedium(const QString& name, const QByteArray& data);
    QString writePicture(const QString& name, QColor colour);
    int storeLessonWithFonts(const QString& title, const QStringList& fontFiles);
    KVInputTextObject* gapIn(KVTextEdit* editor) const;

    // Supplies the opened card that the editors, the container and stored media all refer to.
    KVCardMediaFixture m_cards;
    // Declared before m_pHost and reset after it, because the editors inside the host are given a
    // raw pointer to the container.
    std::unique_ptr<KVMediaContainer> m_pContainer;
    std::unique_ptr<QWidget> m_pHost;
    // Not owning: the host is the parent of all editors. The pointers are stale between cleanup()
    // and the next init(), as are the two below.
    QVector<KVTextEdit*> m_editors;
    // A focus target that is no editor, used to take the focus away from the editors.
    QLineEdit* m_pElsewhere = nullptr;
    KVEditToolbar* m_pToolbar = nullptr;
    // Only its presence routes vocabulary pictures; the requests go through signals.
    KVFileCardEditView m_view;
    // Shared by all tests and deleted with the test object. A file written again under the same
    // name is truncated first.
    QTemporaryDir m_folder;
};

void TestKVEditToolbar::initTestCase()
{
    KVCardMediaFixture::prepareMachine(Anna);
    // QSignalSpy stores signal arguments as QVariant and needs the type registered to do so.
    // Without this the edit type sent by signalCheckForOldVocabMedia could not be read back.
    qRegisterMetaType<KVConnection::KVTextEditType>();
}

void TestKVEditToolbar::init()
{
    QVERIFY(m_cards.open(Anna));
    m_pContainer = std::make_unique<KVMediaContainer>();
    m_pContainer->setCurrentFileCard(m_cards.card());
    m_pHost = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_pHost.get());
    // The window's size stays the test's: the offscreen platform takes no size hints.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_editors.clear();
    // Walks PaneTypes in order, so m_editors can be indexed by Pane throughout the tests.
    for (KVConnection::KVTextEditType type : PaneTypes) {
        auto* editor = new KVTextEdit(m_pHost.get());
        editor->setContainerWidget(m_pContainer.get());
        editor->setFilecard(m_cards.card());
        editor->setTextEditType(type);
        m_editors.append(editor);
    }
    // Built only when the list is complete. The first editor in it, here Answer, is the current
    // one until another gets the focus.
    m_pToolbar = new KVEditToolbar(m_editors, m_pHost.get());
    layout->addWidget(m_pToolbar);
    for (KVTextEdit* editor : qAsConst(m_editors))
        layout->addWidget(editor);
    m_pElsewhere = new QLineEdit(m_pHost.get());
    layout->addWidget(m_pElsewhere);
    m_pHost->resize(900, 900);
}

void TestKVEditToolbar::cleanup()
{
    // The host goes first and takes toolbar and editors with it, then the container they point to,
    // and last the fixture whose card they were given.
    m_pHost.reset();
    m_pContainer.reset();
    m_cards.close();
}

// Shows the host and waits until it is the active window. Without the wait, focus changes and
// shortcuts would depend on timing. A failed check marks the test as failed but returns only from
// this helper.
void TestKVEditToolbar::showHost()
{
    m_pHost->show();
    QApplication::setActiveWindow(m_pHost.get());
    QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
}

// Changes the card alone and does not tell the toolbar. Tests therefore set the type first and
// focus an editor afterwards, before they look at the actions.
void TestKVEditToolbar::setCardType(KVConnection::FilecardType type)
{
    m_cards.card()->setFilecardType(type);
}

void TestKVEditToolbar::focus(QWidget* widget)
{
    widget->setFocus(Qt::MouseFocusReason);
    // Runs the event loop until the focus has arrived, so the caller can compare toolbar state
    // straight away.
    QTRY_VERIFY(widget->hasFocus());
}

// Saves an image for the fixture's card and then loads it by name through the container. The
// result is the container's own object, which a test can compare by pointer with what
// hasVocabAnswerImage() finds; nullptr means that storing failed.
KVMedia* TestKVEditToolbar::storeMedium(const QString& name, const QByteArray& data)
{
    KVMedia media;
    media.setMedianame(name);
    media.setType(KVConnection::KVMediaTypeImage);
    media.setFKFilecard(m_cards.card()->getID());
    media.setData(data);
    return KVTestDatabase::facade()->storeMedia(media) ? m_pContainer->loadMedia(name) : nullptr;
}

// Writes a 60 by 40 PNG and returns its path. On failure the path is empty, which the scripted
// file dialog takes for a cancelled choice.
QString TestKVEditToolbar::writePicture(const QString& name, QColor colour)
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(KVCardMediaFixture::pngBytes(QSize(60, 40), colour));
    return path;
}

// Returns the id of the new lesson, or 0 as soon as the lesson, a font file or a medium fails. The
// lesson has to be stored before the fonts, because each medium refers to its id.
int TestKVEditToolbar::storeLessonWithFonts(const QString& title, const QStringList& fontFiles)
{
    KVLesson lesson;
    lesson.setTitle(title);
    // The fixture's lessons are in category 1.
    if (!KVTestDatabase::facade()->storeLesson(&lesson, 1))
        return 0;
    for (const QString& file : fontFiles) {
        QFile font(MathJaxFonts + file);
        if (!font.open(QIODevice::ReadOnly))
            return 0;
        KVMedia medium;
        medium.setType(KVConnection::KVMediaTypeFont);
        medium.setFKLesson(lesson.getID());
        medium.setOriginalMediaName(file);
        medium.setData(font.readAll());
        if (!KVTestDatabase::facade()->storeMedia(&medium))
            return 0;
    }
    return lesson.getID();
}

// Finds the first gap among the editor's live objects. Pictures and other objects fail the cast
// and are passed over.
KVInputTextObject* TestKVEditToolbar::gapIn(KVTextEdit* editor) const
{
    for (KVTextObject* object : editor->liveTextObjects()) {
        if (auto* gap = qobject_cast<KVInputTextObject*>(object))
            return gap;
    }
    return nullptr;
}

void TestKVEditToolbar::focusedEditorBecomesCurrent()
{
    showHost();
    QCOMPARE(m_pToolbar->getCurrentTextEdit(), m_editors.at(Answer));
    // The click goes to the viewport, since that child of a scroll area is what receives mouse
    // events. This covers the real path, while focus() sets the focus directly.
    QTest::mouseClick(m_editors.at(Crib)->viewport(), Qt::LeftButton);
    QCOMPARE(m_pToolbar->getCurrentTextEdit(), m_editors.at(Crib));
    QTest::keyClicks(m_editors.at(Crib), "crib");
    focus(m_pElsewhere);
    // A widget that is no editor leaves the current editor as it is.
    QCOMPARE(m_pToolbar->getCurrentTextEdit(), m_editors.at(Crib));
}

void TestKVEditToolbar::gapFocusMakesItsEditorCurrent()
{
    setCardType(KVConnection::FilecardTypeCloze);
    showHost();
    KVTextEdit* question = m_editors.at(Question);
    question->insertCloze();
    KVInputTextObject* gap = gapIn(question);
    QVERIFY(gap);
    // Inserting a gap moves the focus into the gap's own input field.
    QTRY_VERIFY(gap->edit()->hasFocus());
    // Makes another editor current first. Otherwise the check after the click would pass even if
    // the click changed nothing.
    focus(m_editors.at(Answer));
    QCOMPARE(m_pToolbar->getCurrentTextEdit(), m_editors.at(Answer));

    QTest::mouseClick(gap->edit(), Qt::LeftButton);
    QTRY_VERIFY(gap->edit()->hasFocus());
    // The input field has the focus, not the editor around it. The toolbar must therefore trace
    // the field back to the editor that contains it.
    QVERIFY(!question->hasFocus());
    QCOMPARE(m_pToolbar->getCurrentTextEdit(), question);
}

void TestKVEditToolbar::multipleChoiceEditors_data()
{
    QTest::addColumn<QString>("registration");
    QTest::addColumn<bool>("becomesCurrent");

    QTest::newRow("added") << "add" << true;
    QTest::newRow("added twice") << "add twice" << true;
    QTest::newRow("also a main editor") << "add main" << true;
    QTest::newRow("removed") << "remove" << false;
    QTest::newRow("all removed") << "remove all" << false;
}

void TestKVEditToolbar::multipleChoiceEditors()
{
    QFETCH(QString, registration);
    QFETCH(bool, becomesCurrent);

    // Not part of m_editors, so the toolbar can learn of it only through addMCEdit().
    auto* option = new KVTextEdit(m_pHost.get());
    m_pHost->layout()->addWidget(option);
    showHost();
    focus(m_editors.at(Question));
    // Crib is already in the toolbar's main list, so this row registers one editor in both places.
    KVTextEdit* registered = registration == "add main" ? m_editors.at(Crib) : option;
    m_pToolbar->addMCEdit(registered);
    if (registration == "add twice")
        m_pToolbar->addMCEdit(registered);
    if (registration == "remove")
        m_pToolbar->removeMCEdit(registered);
    if (registration == "remove all") {
        m_pToolbar->removeAllMCEdits();
        // Question had the focus a moment ago, yet clearing the list makes the first main editor
        // current again.
        QCOMPARE(m_pToolbar->getCurrentTextEdit(), m_editors.at(Answer));
    }

    focus(registered);
    // Covers both outcomes: in the two removal rows the focus lands on an editor the toolbar no
    // longer knows, and the current one must stay another.
    QCOMPARE(m_pToolbar->getCurrentTextEdit() == registered, becomesCurrent);
    if (registration == "add twice") {
        // Registered once: a second focus-in still finds exactly it.
        m_pToolbar->removeMCEdit(registered);
        focus(m_editors.at(Question));
        focus(registered);
        // One removal must undo both registrations. Had the second call added another entry, the
        // editor would become current here instead of Question.
        QCOMPARE(m_pToolbar->getCurrentTextEdit(), m_editors.at(Question));
    }
}

// Both editors get text of their own, so each has something to undo. After the option list is
// cleared, undo must reach the question alone.
void TestKVEditToolbar::actionsFollowOnlyTheFocusedEditor()
{
    auto* option = new KVTextEdit(m_pHost.get());
    m_pHost->layout()->addWidget(option);
    m_pToolbar->addMCEdit(option);
    showHost();
    focus(option);
    QTest::keyClicks(option, "Option");
    // The option editor stays alive while its list is cleared.
    m_pToolbar->removeAllMCEdits();
    KVTextEdit* question = m_editors.at(Question);
    focus(question);
    QTest::keyClicks(question, "Frage");

    QAction* undo = actionWithText(*m_pToolbar, KVTextId::ToolbarUndo);
    QVERIFY(undo && undo->isEnabled());
    undo->trigger();
    // The five typed letters form a single undo step, so one trigger empties the editor.
    QCOMPARE(question->toPlainText(), QString());
    QCOMPARE(option->toPlainText(), QStringLiteral("Option"));
    // The option editor could still undo its text. The disabled action shows that the state is
    // taken from the question only.
    QVERIFY(!undo->isEnabled());
}

// An empty "shown" means that no entry is selected. Fractions are cut unless the box offers them:
// 10.5 is found as it is, 12.3 becomes 12, and 50 matches no entry.
void TestKVEditToolbar::sizeBoxFindsTheSize_data()
{
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("shown");

    QTest::newRow("half point") << 10.5 << 0 << "10.5";
    QTest::newRow("fraction cut") << 12.3 << 0 << "12";
    QTest::newRow("whole") << 72.0 << 0 << "72";
    QTest::newRow("not offered") << 50.0 << 0 << QString();
    QTest::newRow("pixel font") << 0.0 << 20 << QString();
}

void TestKVEditToolbar::sizeBoxFindsTheSize()
{
    QFETCH(qreal, pointSize);
    QFETCH(int, pixelSize);
    QFETCH(QString, shown);

    showHost();
    KVTextEdit* question = m_editors.at(Question);
    focus(question);
    QFont font = question->font();
    // A QFont holds its size either in points or in pixels. With 20 pixels set, its point size
    // reads as -1, so there is nothing for the box to find.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    else
        font.setPointSizeF(pointSize);
    font.setFamily(QStringLiteral("DejaVu Sans"));
    QTextCharFormat format;
    format.setFont(font);
    // Changes the format at the cursor without any text, which must be enough for the toolbar to
    // update its boxes.
    question->mergeCurrentCharFormat(format);

    KVComboBoxFontSize* sizes = m_pToolbar->sizeBox();
    // A box without a selection is compared as an empty string. The index has to be asked, so that
    // leftover text cannot pass for a match.
    QCOMPARE(sizes->currentIndex() < 0 ? QString() : sizes->currentText(), shown);
    QCOMPARE(m_pToolbar->fontBox()->currentText(), QStringLiteral("DejaVu Sans"));
}

// The button follows the selected character next to the moving end of the selection. Going
// forwards that is the last one, going backwards the first.
void TestKVEditToolbar::selectionShowsItsFirstCharacter_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("bold");

    // "ab" normal, "CD" bold, "ef" normal.
    QTest::newRow("forwards over the bold word") << 2 << 4 << true;
    QTest::newRow("backwards over the bold word") << 4 << 2 << true;
    // Selects "ef" with the cursor at 4. A cursor reports the format of the character before it,
    // which is the bold D outside the selection, so the toolbar must look at the e instead.
    QTest::newRow("backwards from the bold word") << 6 << 4 << false;
    // Selects "bC" with the cursor at 3. The character before the cursor is the bold C, so the
    // button is on although the selection starts with a normal b.
    QTest::newRow("forwards ending in the bold word") << 1 << 3 << true;
    QTest::newRow("forwards ending before the bold word") << 0 << 2 << false;
}

void TestKVEditToolbar::selectionShowsItsFirstCharacter()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(bool, bold);

    showHost();
    KVTextEdit* answer = m_editors.at(Answer);
    answer->setHtml(QStringLiteral("ab<b>CD</b>ef"));
    focus(answer);
    QTextCursor cursor = answer->textCursor();
    cursor.setPosition(anchor);
    // KeepAnchor leaves the other end where it is, so a position below the anchor gives a
    // backwards selection.
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    answer->setTextCursor(cursor);
    QCOMPARE(actionWithText(*m_pToolbar, KVTextId::ToolbarBold)->isChecked(), bold);
}

// The lists are compared as a whole, so they fix the order of the visible items as well as the
// set. A new or moved action needs a change here.
void TestKVEditToolbar::itemSetByCardType_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QStringList>("visible");

    const QStringList formatting = {"QFontComboBox",
                                    "QWidget",
                                    "KVComboBoxFontSize",
                                    text(KVTextId::ToolbarTextColor),
                                    text(KVTextId::ToolbarUndo),
                                    text(KVTextId::ToolbarRedo),
                                    text(KVTextId::ToolbarBold),
                                    text(KVTextId::ToolbarItalic),
                                    text(KVTextId::ToolbarUnderline)};
    const QStringList rest = {text(KVTextId::ToolbarPicture),      text(KVTextId::ToolbarFormula),
                              text(KVTextId::ToolbarLink),         text(KVTextId::ToolbarAlignLeft),
                              text(KVTextId::ToolbarAlignCenter),  text(KVTextId::ToolbarAlignRight),
                              text(KVTextId::ToolbarOrderedList),  text(KVTextId::ToolbarBulletList),
                              text(KVTextId::ToolbarIndentRight),  text(KVTextId::ToolbarIndentLeft),
                              text(KVTextId::ToolbarPreviousCard), text(KVTextId::ToolbarNextCard)};
    const QStringList vocabulary = {"QWidget", text(KVTextId::ToolbarVocabularyMark),
                                    text(KVTextId::ToolbarPicture), text(KVTextId::ToolbarPreviousCard),
                                    text(KVTextId::ToolbarNextCard)};

    QTest::newRow("text") << int(KVConnection::FilecardTypeText) << formatting + rest;
    QTest::newRow("multiple choice") << int(KVConnection::FilecardTypeMultipleChoice) << formatting + rest;
    // The gap action sits between the two groups, which is why the expectation is kept in two
    // lists.
    QTest::newRow("cloze") << int(KVConnection::FilecardTypeCloze)
                           << formatting + QStringList{text(KVTextId::ToolbarClozeGap)} + rest;
    QTest::newRow("vocabulary") << int(KVConnection::FilecardTypeVocabulary) << vocabulary;
}

void TestKVEditToolbar::itemSetByCardType()
{
    QFETCH(int, cardType);
    QFETCH(QStringList, visible);

    setCardType(KVConnection::FilecardType(cardType));
    showHost();
    focus(m_editors.at(Question));
    QCOMPARE(visibleItems(*m_pToolbar), visible);

    // Emptied, the view asks for the normal set again.
    m_pToolbar->updateToolbarStateFor(false);
    QVERIFY(visibleItems(*m_pToolbar).contains(text(KVTextId::ToolbarBold)));
    QVERIFY(!visibleItems(*m_pToolbar).contains(text(KVTextId::ToolbarVocabularyMark)));
}

// Gives two lessons different fonts and switches the font box between them. Each switch must drop
// the fonts of the previous lesson, add those of the new one once and keep the list sorted.
void TestKVEditToolbar::lessonFontsAreSwappedAndSorted()
{
    const int grammar = storeLessonWithFonts(QStringLiteral("Grammatik"),
                                             {"MathJax_AMS-Regular.otf", "MathJax_Main-Regular.otf"});
    const int words = storeLessonWithFonts(QStringLiteral("Wörter"), {"MathJax_Size1-Regular.otf"});
    QVERIFY(grammar > 0 && words > 0);
    KVFontService* fonts = KVFontService::instance();
    fonts->applyAllFontsToTheFontDatabase();
    // Two files for one lesson and one for the other, each adding one font name.
    QCOMPARE(fonts->getAddedFontNames().size(), 3);
    // Created after the fonts are registered, since a QFontComboBox fills itself from the font
    // database. The lesson's filter then has to remove names that are already there.
    KVEditToolbar toolbar(m_editors, nullptr);
    QFontComboBox* box = toolbar.fontBox();
    // Compares the list with a sorted copy of itself, using the plain, case-sensitive QString
    // order.
    const auto sorted = [](QStringList texts) {
        QStringList ordered = texts;
        std::sort(ordered.begin(), ordered.end());
        return ordered == texts;
    };

    toolbar.removeCustomFontsAndAddForLesson(grammar);
    QStringList shown = itemTexts(*box);
    QVERIFY(shown.contains("MathJax_AMS") && shown.contains("MathJax_Main"));
    QVERIFY(!shown.contains("MathJax_Size1"));
    // Guards against a font being listed twice, once from the font database and once as a lesson
    // font.
    QCOMPARE(shown.count("MathJax_AMS"), 1);
    QVERIFY(sorted(shown));

    toolbar.removeCustomFontsAndAddForLesson(words);
    shown = itemTexts(*box);
    QVERIFY(!shown.contains("MathJax_AMS") && !shown.contains("MathJax_Main"));
    QCOMPARE(shown.count("MathJax_Size1"), 1);
    QVERIFY(sorted(shown));

    // No stored lesson has the id 0, so the lesson fonts go and only installed ones such as DejaVu
    // Sans remain.
    toolbar.removeCustomFontsAndAddForLesson(0);
    shown = itemTexts(*box);
    QVERIFY(!shown.contains("MathJax_Size1"));
    QVERIFY(shown.contains("DejaVu Sans"));
    // Registered fonts belong to the whole application and would otherwise show up in the boxes of
    // later tests.
    fonts->removeAllFontsFromTheFontDatabase();
}

// Formatting actions give the focus back to the editor, even if it was elsewhere before. The
// colour action leaves it where it was.
void TestKVEditToolbar::focusAfterAnAction_data()
{
    QTest::addColumn<qint64>("action");
    QTest::addColumn<bool>("editorRefocused");

    QTest::newRow("bold") << qint64(KVTextId::ToolbarBold) << true;
    QTest::newRow("underline") << qint64(KVTextId::ToolbarUnderline) << true;
    QTest::newRow("numbered list") << qint64(KVTextId::ToolbarOrderedList) << true;
    QTest::newRow("colour") << qint64(KVTextId::ToolbarTextColor) << false;
}

void TestKVEditToolbar::focusAfterAnAction()
{
    QFETCH(qint64, action);
    QFETCH(bool, editorRefocused);

    KVScriptedDialogPresenter presenter;
    // The callback works on the open dialog before the named button is applied. The cast holds
    // because the colour dialog is the only one these rows can open.
    presenter.answer(QStringLiteral("ok"), [](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(Qt::red);
    });
    showHost();
    KVTextEdit* answer = m_editors.at(Answer);
    focus(answer);
    QTest::keyClicks(answer, "Wort");
    focus(m_pElsewhere);

    QAction* item = actionWithText(*m_pToolbar, action);
    QVERIFY(item);
    // Clicks the real button instead of calling trigger(), so that any effect of the click on the
    // focus is part of the test.
    QTest::mouseClick(m_pToolbar->widgetForAction(item), Qt::LeftButton);
    QCOMPARE(answer->hasFocus(), editorRefocused);
    QCOMPARE(m_pElsewhere->hasFocus(), !editorRefocused);
    // Only the colour row may use up the queued answer; the others must not open a dialog at all.
    QCOMPARE(presenter.presented().size(), editorRefocused ? 0 : 1);
}

void TestKVEditToolbar::colourKeepsTheSelection_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("chosen") << "ok" << QColor(Qt::red);
    // Text that was never coloured has no foreground brush, and a default QBrush reports black.
    QTest::newRow("cancelled") << "cancel" << QColor(Qt::black);
}

void TestKVEditToolbar::colourKeepsTheSelection()
{
    QFETCH(QString, button);
    QFETCH(QColor, expected);

    KVScriptedDialogPresenter presenter;
    // Red is picked in both rows, so cancelling has to discard a colour that was already set in
    // the dialog.
    presenter.answer(button, [](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(Qt::red);
    });
    showHost();
    KVTextEdit* answer = m_editors.at(Answer);
    focus(answer);
    QTest::keyClicks(answer, "ein Wort");
    // Selected backwards: "Wort".
    QTextCursor cursor = answer->textCursor();
    // In "ein Wort" the W starts at 4 and the text ends at 8. Anchor 8 and cursor 4 select the
    // word with the cursor in front of it.
    cursor.setPosition(8);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    answer->setTextCursor(cursor);

    QAction* colour = actionWithText(*m_pToolbar, KVTextId::ToolbarTextColor);
    colour->trigger();
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(answer->textCursor().selectionStart(), 4);
    QCOMPARE(answer->textCursor().selectionEnd(), 8);
    QTextCursor probe(answer->document());
    // At position 6 the format is that of the character before it, the o of "Wort", which lies
    // inside the selection. Position 2 further down reads the i of "ein", which must stay
    // uncoloured.
    probe.setPosition(6);
    QCOMPARE(probe.charFormat().foreground().color(), expected);
    probe.setPosition(2);
    QVERIFY(probe.charFormat().foreground().color() != QColor(Qt::red));
    // The middle of the icon shows the current text colour, so it must change with "ok" and stay
    // black after "cancel".
    QCOMPARE(colour->icon().pixmap(16, 16).toImage().pixelColor(8, 8), expected);
}

void TestKVEditToolbar::secondColourRequestWhileOpenIsIgnored()
{
    KVScriptedDialogPresenter presenter;
    QAction* colour = actionWithText(*m_pToolbar, KVTextId::ToolbarTextColor);
    // Triggers the action again while its dialog is still open, which is the nested request that
    // must have no effect.
    presenter.answer(QStringLiteral("ok"), [colour](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(Qt::blue);
        colour->trigger();
    });
    // Meant for the later, separate request. A nested dialog would use it up early and raise the
    // first count to 2.
    presenter.answer(QStringLiteral("cancel"));
    showHost();
    focus(m_editors.at(Answer));

    colour->trigger();
    QCOMPARE(presenter.presented().size(), 1);
    // Closed again, the next request opens a dialog.
    colour->trigger();
    QCOMPARE(presenter.presented().size(), 2);
}

// The two flags stand for the position in the card list. Every combination is covered, including a
// single card with no neighbour.
void TestKVEditToolbar::disableComponentsLeavesPagingAlone_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<bool>("forward");

    QTest::newRow("first card") << false << true;
    QTest::newRow("last card") << true << false;
    QTest::newRow("middle") << true << true;
    QTest::newRow("only card") << false << false;
}

void TestKVEditToolbar::disableComponentsLeavesPagingAlone()
{
    QFETCH(bool, backward);
    QFETCH(bool, forward);

    m_pToolbar->enableBWDButton(backward);
    m_pToolbar->enableFWDButton(forward);
    QAction* bold = actionWithText(*m_pToolbar, KVTextId::ToolbarBold);
    QAction* picture = actionWithText(*m_pToolbar, KVTextId::ToolbarPicture);
    // Disables first and then enables again. The second pass matters most: on the first card, the
    // action for the previous card must not come back on with the rest.
    for (bool disable : {true, false}) {
        m_pToolbar->disableComponents(disable);
        QCOMPARE(bold->isEnabled(), !disable);
        QCOMPARE(picture->isEnabled(), !disable);
        QCOMPARE(m_pToolbar->fontBox()->isEnabled(), !disable);
        QCOMPARE(m_pToolbar->sizeBox()->isEnabled(), !disable);
        QCOMPARE(m_pToolbar->previousCardAction()->isEnabled(), backward);
        QCOMPARE(m_pToolbar->nextCardAction()->isEnabled(), forward);
    }
}

// Paging can be asked for by shortcut or by button. One Ctrl+PageDown plus one click gives two
// forward signals, and one Ctrl+PageUp gives one backward signal.
void TestKVEditToolbar::pagingActionsEmit()
{
    showHost();
    focus(m_editors.at(Question));
    QSignalSpy forward(m_pToolbar, &KVEditToolbar::signalPageFWD);
    QSignalSpy backward(m_pToolbar, &KVEditToolbar::signalPageBWD);

    QTest::keyClick(m_editors.at(Question), Qt::Key_PageDown, Qt::ControlModifier);
    QTest::mouseClick(m_pToolbar->widgetForAction(m_pToolbar->nextCardAction()), Qt::LeftButton);
    QTest::keyClick(m_editors.at(Question), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(forward.count(), 2);
    QCOMPARE(backward.count(), 1);

    // A disabled action must ignore its shortcut too, so the forward count stays at 2.
    m_pToolbar->enableFWDButton(false);
    QTest::keyClick(m_editors.at(Question), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(forward.count(), 2);
}

// A text pane passes the picture on to the image pane of its own side, and an image pane keeps it.
// The value -1 stands for the audio panes, where no pane may receive it.
void TestKVEditToolbar::vocabularyPictureGoesToTheNamedPane_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("target");

    QTest::newRow("answer") << int(Answer) << int(AnswerImage);
    QTest::newRow("answer image") << int(AnswerImage) << int(AnswerImage);
    QTest::newRow("question") << int(Question) << int(QuestionImage);
    QTest::newRow("question image") << int(QuestionImage) << int(QuestionImage);
    QTest::newRow("question audio") << int(QuestionAudio) << -1;
    QTest::newRow("answer audio") << int(AnswerAudio) << -1;
}

void TestKVEditToolbar::vocabularyPictureGoesToTheNamedPane()
{
    QFETCH(int, current);
    QFETCH(int, target);

    setCardType(KVConnection::FilecardTypeVocabulary);
    m_pToolbar->setFilecardEditView(&m_view);
    KVScriptedFileDialogPresenter files;
    files.answer(writePicture(QStringLiteral("Haus.png"), Qt::green));
    QSignalSpy oldMedia(m_pToolbar, &KVEditToolbar::signalCheckForOldVocabMedia);
    QSignalSpy refill(m_pToolbar, &KVEditToolbar::signalVocabMediaChanged);
    showHost();
    // Makes the pane current by a direct call, without relying on the focus.
    m_pToolbar->setCurrentMCEditActive(m_editors.at(current));

    m_pToolbar->slotInsertPicture();
    // The file dialog opens in every row, even where the chosen picture is then dropped.
    QCOMPARE(files.requests().size(), 1);
    // No pane has the index -1, so in the audio rows all seven must stay empty.
    for (int pane = 0; pane < PaneCount; ++pane)
        QCOMPARE(m_editors.at(pane)->liveTextObjects().size(), pane == target ? 1 : 0);
    QCOMPARE(oldMedia.count(), target < 0 ? 0 : 1);
    QCOMPARE(refill.count(), target < 0 ? 0 : 1);
    if (target < 0)
        return;
    // The signal names the pane that receives the picture, not the current one: with Answer
    // current it still carries the type of AnswerImage.
    QCOMPARE(oldMedia.first().first().value<KVConnection::KVTextEditType>(), PaneTypes[target]);
    KVMedia* stored = nullptr;
    const bool answerSide = target == AnswerImage;
    QVERIFY(answerSide ? m_pContainer->hasVocabAnswerImage(stored) : m_pContainer->hasVocabQuestionImage(stored));
    // The picture must count for one side only, so the opposite side has to be without an image.
    KVMedia* other = nullptr;
    QVERIFY(!(answerSide ? m_pContainer->hasVocabQuestionImage(other) : m_pContainer->hasVocabAnswerImage(other)));
}

// Plays the edit view's part in replacing a picture. The toolbar first asks for the old medium to
// be cleared and later reports the new one, and "steps" records the name found at each point.
void TestKVEditToolbar::vocabularyPictureReplacesTheOldOne()
{
    setCardType(KVConnection::FilecardTypeVocabulary);
    KVTextEdit* answerImage = m_editors.at(AnswerImage);
    KVMedia* old = storeMedium(QStringLiteral("answer_alt.png"), KVCardMediaFixture::pngBytes(QSize(30, 30), Qt::red));
    QVERIFY(old);
    KVMedia* found = nullptr;
    QVERIFY(m_pContainer->hasVocabAnswerImage(found) && found == old);
    // What the card edit view does with the two requests.
    QStringList steps;
    // When this runs, the container must still hold the old picture. Removing it here ensures that
    // the second handler can only find the new one.
    connect(m_pToolbar, &KVEditToolbar::signalCheckForOldVocabMedia, &m_view,
            [&](KVConnection::KVTextEditType type) {
                KVMedia* present = nullptr;
                QVERIFY(type == KVConnection::KVTextEditTypeVocabAnswerImage);
                QVERIFY(m_pContainer->hasVocabAnswerImage(present));
                steps << present->getMediaName();
                m_pContainer->getMediaMap().remove(present->getMediaName());
            });
    // By now the new medium must be in the container. The handler puts it into the answer image
    // pane, as a refill of that pane would.
    connect(m_pToolbar, &KVEditToolbar::signalVocabMediaChanged, &m_view, [&]() {
        KVMedia* present = nullptr;
        QVERIFY(m_pContainer->hasVocabAnswerImage(present));
        steps << present->getMediaName();
        answerImage->setHtmlForVocabMedia(present);
    });
    // Without an edit view set, the toolbar takes no picture for a vocabulary card and neither
    // handler would run.
    m_pToolbar->setFilecardEditView(&m_view);
    KVScriptedFileDialogPresenter files;
    files.answer(writePicture(QStringLiteral("Baum.png"), Qt::blue));
    showHost();
    focus(m_editors.at(Answer));

    m_pToolbar->slotInsertPicture();
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.first(), QStringLiteral("answer_alt.png"));
    QVERIFY(steps.last() != steps.first());
    // The chosen file was Baum.png, so the stored name is not taken over from it but begins with
    // the side it belongs to.
    QVERIFY(steps.last().startsWith(QStringLiteral("answer_")));
    // One object, not two: the refill replaces what the pane held.
    QCOMPARE(answerImage->liveTextObjects().size(), 1);
    QCOMPARE(answerImage->liveTextObjects().first()->media()->getMediaName(), steps.last());
}

// Queues three answers: a picture, a cancelled choice and another picture for the vocabulary
// attempt. The last is a real file, so empty panes there cannot be put down to a cancelled dialog.
void TestKVEditToolbar::pictureForOtherCardsGoesToTheCurrentEditor()
{
    KVScriptedFileDialogPresenter files;
    files.answer(writePicture(QStringLiteral("Bild.png"), Qt::yellow));
    files.answer(QString());
    files.answer(writePicture(QStringLiteral("Vokabel.png"), Qt::yellow));
    showHost();
    focus(m_editors.at(Crib));

    m_pToolbar->slotInsertPicture();
    QCOMPARE(m_editors.at(Crib)->liveTextObjects().size(), 1);
    // Cancelled: nothing.
    m_pToolbar->slotInsertPicture();
    QCOMPARE(m_editors.at(Crib)->liveTextObjects().size(), 1);
    QCOMPARE(files.requests().size(), 2);

    // A vocabulary card without the card edit view takes no picture.
    setCardType(KVConnection::FilecardTypeVocabulary);
    focus(m_editors.at(Answer));
    m_pToolbar->slotInsertPicture();
    // The picture inserted earlier stays in Crib, and no other pane has gained one.
    for (KVTextEdit* editor : qAsConst(m_editors))
        QCOMPARE(editor->liveTextObjects().size(), editor == m_editors.at(Crib) ? 1 : 0);
}

// Runs a second toolbar on the same editors beside the one from init(). Although hidden, it must
// keep its current editor in step with the focus.
void TestKVEditToolbar::hiddenLearnToolbarFollowsItsPanes()
{
    // The learn view's six panes: question image, question, question audio,
    // answer image, answer, answer audio.
    QVector<KVTextEdit*> panes = {m_editors.at(QuestionImage), m_editors.at(Question),
                                  m_editors.at(QuestionAudio), m_editors.at(AnswerImage),
                                  m_editors.at(Answer),        m_editors.at(AnswerAudio)};
    auto* learnToolbar = new KVEditToolbar(panes, m_pHost.get());
    // An explicit hide() makes it stay hidden when showHost() shows its parent.
    learnToolbar->hide();
    // QuestionImage comes first in this list, so it is the starting editor here, whereas the other
    // toolbar starts with Answer.
    QCOMPARE(learnToolbar->getCurrentTextEdit(), m_editors.at(QuestionImage));
    showHost();
    focus(m_editors.at(Answer));
    QCOMPARE(learnToolbar->getCurrentTextEdit(), m_editors.at(Answer));
    QVERIFY(!learnToolbar->isVisible());
}

// Only saves pictures of the two item sets and compares nothing. The focus change after
// setCardType() lets the toolbar switch before the second picture.
void TestKVEditToolbar::screenshots()
{
    showHost();
    focus(m_editors.at(Question));
    QTest::keyClicks(m_editors.at(Question), "Eine Frage");
    KVScreenshot::save(*m_pToolbar, QStringLiteral("edittoolbar-normal"));

    setCardType(KVConnection::FilecardTypeVocabulary);
    focus(m_editors.at(Answer));
    KVScreenshot::save(*m_pToolbar, QStringLiteral("edittoolbar-vocabulary"));
}

// The Q_OBJECT class is defined in this source file, so the generated moc code has to be included
// after it.
KV_TEST_MAIN(TestKVEditToolbar)

#include "tst_kvedittoolbar.moc"
