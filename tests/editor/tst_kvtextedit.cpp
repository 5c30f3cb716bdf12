/*
 * Drives a rich text editor whose pictures, formulas, players and cloze gaps are widgets tied to
 * single object characters of its document. A test usually stores media, builds an editor on the
 * shared card and container, changes the text by HTML, keys, undo or paste, and then compares live
 * objects, exported HTML, reference counts and database rows. Dialogs are answered by scripted
 * presenters, because an open dialog would block the run. The container is made after the card is
 * opened and destroyed before it is closed, and editors are locals of their test, so they go
 * before the container they point to.
 */
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "KVAnswerInputItem.h"
#include "KVClozeGapReader.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVLanguageText.h"
#include "KVCardMediaFixture.h"
#include "KVFileCard.h"
#include "KVFormulaDialogPresenter.h"
#include "KVImageTextObject.h"
#include "KVInputTextObject.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVMediaService.h"
#include "KVOptionController.h"
#include "KVLanguageText.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSmallDiskDatabase.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVTextObject.h"
#include "KVTextObjectInterface.h"
#include "texts/database.h"
#include "texts/editor.h"
#include "texts/media.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString GapUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
// Matches a lower-case uuid without braces, anywhere in a string. Tests that mean a whole name add
// ^ and $ themselves.
const QString UuidPattern = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// Encodes a one-coloured picture in memory. The same size and format give the same bytes again,
// which pastedMediaAreCopied() uses to compare a copy with its source.
QByteArray encodedImage(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture four times as wide as high, standing in for a rendered formula. The colour is the one
// thing that differs between two results, so comparing bytes tells the old formula from the new
// one.
QByteArray formulaSvg(const QString& colour)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1080\" height=\"270\">"
                          "<rect width=\"1080\" height=\"270\" fill=\"%1\"/></svg>")
        .arg(colour)
        .toUtf8();
}

// Returns an empty string if the fixture cannot be opened, so a caller should check for that
// before drawing conclusions. Trimming removes the line end of the file, which would otherwise be
// part of the HTML.
QString readFixture(const QString& name)
{
    QFile file(QFINDTESTDATA(QStringLiteral("fixtures/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Answers the formula seam once with what a test sets.
class FormulaAnswer : public KVFormulaDialogPresenter
{
public:
    // Installs itself as the presenter for as long as it lives. Members are initialised in the
    // order of their declaration, so m_answer is filled before install() makes this object
    // reachable.
    explicit FormulaAnswer(const Answer& answer)
        : m_answer(answer)
        , m_pPrevious(install(this))
    {
    }
    // Puts the earlier presenter back. Nested instances must therefore end in the reverse order of
    // their creation, as locals do.
    ~FormulaAnswer() override { install(m_pPrevious); }

    // Gives the same answer however often it is called, without opening a window, and notes the
    // formula the dialog would have started with.
    Answer present(QWidget*, const QString& startLatex) override
    {
        m_startTexts.append(startLatex);
        return m_answer;
    }

    // One entry per call, so its size also tells how often the editor asked.
    QStringList m_startTexts;

private:
    Answer m_answer;
    KVFormulaDialogPresenter* m_pPrevious;
};
}

class TestKVTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void objectFormatAndExportedTag();
    void plainImageCharacterRoom_data();
    void plainImageCharacterRoom();
    void validPosition_data();
    void validPosition();
    void scrolledWidgetSitsAboveItsCharacter();
    void undoRedoOfInsertAndRemove_data();
    void undoRedoOfInsertAndRemove();
    void undoneObjectNeverReturns_data();
    void undoneObjectNeverReturns();
    void gapBroughtBackByUndoFollowsItsText();

    void clozeRoundTrip_data();
    void clozeRoundTrip();
    void clozeTextShowsInItsFont_data();
    void clozeTextShowsInItsFont();
    void gapsWithoutCardOrUnderLock_data();
    void gapsWithoutCardOrUnderLock();
    void itemAnswerBeatsTheHtml();
    void answersSurviveTheRoundTrip_data();
    void answersSurviveTheRoundTrip();
    void gapStyleIsEscapedForItsAttribute_data();
    void gapStyleIsEscapedForItsAttribute();
    void loadingLeavesNoUndoAndNoChange_data();
    void loadingLeavesNoUndoAndNoChange();
    void deepSidesShowAllTheirText();
    void typingMovesObjects_data();
    void typingMovesObjects();
    void newCardShortcut_data();
    void newCardShortcut();
    void arrowsEnterGaps_data();
    void arrowsEnterGaps();
    void clozeInputMemory();
    void gapStandsInItsSentence_data();
    void gapStandsInItsSentence();
    void localPathIsNeverImported();
    void deletedPictureUndoneAfterSaveStays();

    void newMediaNames_data();
    void newMediaNames();
    void unlistedSuffixStoresNothing();
    void imagePrefixOnAudioGivesNothing();
    void vocabularyPaneHtml_data();
    void vocabularyPaneHtml();
    void loadedPicturesShowAtTheirSizes();
    void pastedMediaAreCopied_data();
    void pastedMediaAreCopied();
    void editedFormula_data();
    void editedFormula();
    void newFormula_data();
    void newFormula();
    void failedFormulaStoreKeepsTheOldFormula();
    void progressDialogIsModalDuringTheCopy();
    void pastedPictureThatIsNotStoredIsReported_data();
    void pastedPictureThatIsNotStoredIsReported();
    void soundThatIsNotStoredIsToldOnce_data();
    void soundThatIsNotStoredIsToldOnce();

    void destroyedEditorLeavesNothingBehind();
    void screenshotOfAFilledEditor();

private:
    KVMedia* storedMedium(const QString& name, KVConnection::KVMediaType type, const QByteArray& bytes,
                          int cardId, const QString& latex = QString());
    // The editor is handed over without being shown. Tests that need focus, painting or scrolling
    // show it themselves and wait for the window.
    std::unique_ptr<KVTextEdit> newEditor(KVConnection::KVTextEditType type = KVConnection::KVTextEditTypeQuestion);
    KVTextObject* insertPicture(KVTextEdit& editor, const QString& name, const QSize& size = QSize(40, 30));
    // A gap, or a medium of the kind named, at the editor's cursor, as the user puts it there.
    void insertObjectOfKind(KVTextEdit& editor, const QString& kind);
    void setClozeCard(int displayType);
    int mediaRows(const QString& condition) const;
    QString audioFile();

    KVCardMediaFixture m_cards;
    // Made anew for each run. Owns the media the tests get as plain pointers, so none of those may
    // be used once it is reset.
    std::unique_ptr<KVMediaContainer> m_pContainer;
    // Belongs to the test object and so lasts for all runs. A file written by one test is still
    // there for the next, which overwrites it under the same name.
    QTemporaryDir m_folder;
};

void TestKVTextEdit::initTestCase()
{
    KVCardMediaFixture::prepareMachine(Anna);
}

// The container must follow the card, since it takes the card over at once and reads that card's
// media.
void TestKVTextEdit::init()
{
    QVERIFY(m_cards.open(Anna));
    m_pContainer = std::make_unique<KVMediaContainer>();
    m_pContainer->setCurrentFileCard(m_cards.card());
}

// The order matters: first the container, then objects waiting for deleteLater(), and the database
// last, so that nothing is destroyed after the connection it may still use has gone.
void TestKVTextEdit::cleanup()
{
    m_pContainer.reset();
    // No event loop runs between tests, so deferred deletions have to be delivered by hand.
    // Otherwise they would pile up and take place during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_cards.close();
}

// Stores a temporary object and then loads it by name, so the pointer returned is the container's
// own entry and not the local one. Null means that the store failed or that the medium belongs to
// another card.
KVMedia* TestKVTextEdit::storedMedium(const QString& name, KVConnection::KVMediaType type, const QByteArray& bytes,
                                      int cardId, const QString& latex)
{
    KVMedia media;
    media.setMedianame(name);
    media.setType(type);
    media.setFKFilecard(cardId);
    media.setData(bytes);
    media.setLatexFormula(latex);
    if (!KVTestDatabase::facade()->storeMedia(media))
        return nullptr;
    // Loading a medium of another card would copy it into the current card and add a row, which
    // would spoil the row counts of the paste tests.
    return cardId == m_cards.card()->getID() ? m_pContainer->loadMedia(name) : nullptr;
}

// Container, type and card are set before any HTML arrives, because loading depends on them:
// without a card, for example, a gap tag remains an ordinary image.
std::unique_ptr<KVTextEdit> TestKVTextEdit::newEditor(KVConnection::KVTextEditType type)
{
    auto editor = std::make_unique<KVTextEdit>();
    editor->setContainerWidget(m_pContainer.get());
    editor->setTextEditType(type);
    editor->setFilecard(m_cards.card());
    editor->resize(600, 400);
    return editor;
}

// Uses the medium if the container knows the name already, and stores a new one otherwise. In the
// first case size applies to the inserted object alone, while the picture keeps the size it was
// stored with.
KVTextObject* TestKVTextEdit::insertPicture(KVTextEdit& editor, const QString& name, const QSize& size)
{
    KVMedia* media = m_pContainer->loadMedia(name);
    if (!media)
        media = storedMedium(name, KVConnection::KVMediaTypeImage, encodedImage(size, "PNG"), m_cards.card()->getID());
    KVTextObject* object = editor.createTextObject(media, size);
    // Connected before it is inserted, so that whatever the insertion sets off already reaches the
    // editor.
    editor.connectTextObject(object);
    editor.insertKVTextObject(object);
    return object;
}

// Works like a user's command: the gap and the media go through the editor's own insertion
// methods, which register undo steps. A second call for the same kind finds the medium of the
// first and inserts another object for it.
void TestKVTextEdit::insertObjectOfKind(KVTextEdit& editor, const QString& kind)
{
    if (kind == QLatin1String("gap")) {
        editor.insertCloze();
        return;
    }
    static const QHash<QString, QString> names = {{QStringLiteral("picture"), QStringLiteral("picture.png")},
                                                  {QStringLiteral("formula"), QStringLiteral("formula.svg")},
                                                  {QStringLiteral("sound"), QStringLiteral("sound.wav")},
                                                  {QStringLiteral("video"), QStringLiteral("video.webm")}};
    const QString name = names.value(kind);
    KVMedia* media = m_pContainer->loadMedia(name);
    const int card = m_cards.card()->getID();
    if (!media && kind == QLatin1String("picture"))
        media = storedMedium(name, KVConnection::KVMediaTypeImage, encodedImage(QSize(40, 30), "PNG"), card);
    if (!media && kind == QLatin1String("formula"))
        media = storedMedium(name, KVConnection::KVMediaTypeImage, formulaSvg("navy"), card, QStringLiteral("x^2"));
    if (!media && kind == QLatin1String("sound"))
        media = storedMedium(name, KVConnection::KVMediaTypeAudio, QByteArray("audio"), card);
    if (!media && kind == QLatin1String("video"))
        media = storedMedium(name, KVConnection::KVMediaTypeVideo, QByteArray("video"), card);
    // A check in a helper leaves only the helper. The calling test goes on, though it is already
    // marked as failed. An unknown kind ends here too, since it gives an empty name.
    QVERIFY(media);
    editor.saveMediaAndCreateNewTextobject(media, QSize(40, 30));
}

// Call this before the editor loads or writes anything: card type and display type decide whether
// HTML is treated as cloze text.
void TestKVTextEdit::setClozeCard(int displayType)
{
    m_cards.card()->setFilecardType(KVConnection::FilecardTypeCloze);
    m_cards.card()->setDisplayType(KVConnection::DisplayType(displayType));
}

// The condition is pasted into the statement as SQL, so it must be a complete expression. "1" is
// true for each row and counts the whole table.
int TestKVTextEdit::mediaRows(const QString& condition) const
{
    return m_cards.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE ") + condition).toInt();
}

// The blank and the capitals in the name matter to newMediaNames(), which expects them in the
// original name but not in the stored one. The content is filler and not playable sound.
QString TestKVTextEdit::audioFile()
{
    const QString path = m_folder.filePath(QStringLiteral("Recording One.wav"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(40000, 'a'));
    return path;
}

// --- Embedded objects ------------------------------------------------------

void TestKVTextEdit::objectFormatAndExportedTag()
{
    auto editor = newEditor();
    editor->setPlainText(QStringLiteral("Text"));
    KVTextObject* object = insertPicture(*editor, QStringLiteral("picture.png"), QSize(120, 80));
    QVERIFY(object);
    object->setSize(QSize(120, 80));
    QTextCursor cursor(editor->document());
    // A cursor's charFormat() describes the character in front of it. To read the format of the
    // object at pos(), the cursor has to stand at pos() + 1; the same shift recurs in the tests
    // below.
    cursor.setPosition(object->pos() + 1);
    const QTextCharFormat format = cursor.charFormat();
    QCOMPARE(format.objectType(), int(QTextFormat::ImageObject));
    QCOMPARE(format.property(QTextFormat::ImageName).toString(), QStringLiteral("kvimage_picture.png"));
    // doubleProperty() answers 0 for a value kept as an integer, so the type is checked before the
    // two sizes are.
    QCOMPARE(format.property(QTextFormat::ImageWidth).type(), QVariant::Double);
    QCOMPARE(format.doubleProperty(QTextFormat::ImageWidth), 120.0);
    QCOMPARE(format.doubleProperty(QTextFormat::ImageHeight), 80.0);
    QCOMPARE(format.verticalAlignment(), QTextCharFormat::AlignBaseline);
    QCOMPARE(KVTextObject::fromFormat(format), object);
    // 0x2028 is the line separator: a picture put behind text starts a line of its own without
    // opening a new paragraph.
    QCOMPARE(editor->document()->characterAt(object->pos() - 1), QChar(0x2028));
    QVERIFY(editor->document()->toHtml().contains(
        QStringLiteral("<img src=\"kvimage_picture.png\" width=\"120\" height=\"80\" />")));
}

void TestKVTextEdit::plainImageCharacterRoom_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QSizeF>("room");
    // The space in the line equals the size in the tag. Without a size the character takes no room
    // at all, since there is no medium from which one could be taken.
    QTest::newRow("50 x 20") << "<img src=\"elsewhere.png\" width=\"50\" height=\"20\" />" << QSizeF(50, 20);
    QTest::newRow("no size") << "<img src=\"elsewhere.png\" />" << QSizeF(0, 0);
}

void TestKVTextEdit::plainImageCharacterRoom()
{
    QFETCH(QString, html);
    QFETCH(QSizeF, room);
    auto editor = newEditor();
    editor->setHtml(html);
    // The source has none of the editor's prefixes, so no widget is made for it. The tag still
    // occupies one object character, and the layout still asks the handler how large that is.
    QVERIFY(editor->liveTextObjects().isEmpty());
    QAbstractTextDocumentLayout* layout = editor->document()->documentLayout();
    auto* handler = dynamic_cast<KVTextObjectInterface*>(layout->handlerForObject(QTextFormat::ImageObject));
    QVERIFY(handler);
    QTextCursor cursor(editor->document());
    cursor.setPosition(1);
    QCOMPARE(handler->intrinsicSize(editor->document(), 0, cursor.charFormat()), room);
    QCOMPARE(editor->document()->characterAt(0), QChar(QChar::ObjectReplacementCharacter));
}

void TestKVTextEdit::validPosition_data()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("valid");
    // The text is a, b, separator, first picture, separator, second picture, at positions 0 to 5.
    // The first picture is at 3, so a shift of -2 lands on b and a shift of 2 on the second
    // picture.
    QTest::newRow("own character") << 0 << true;
    QTest::newRow("ordinary text") << -2 << false;
    QTest::newRow("another object's character") << 2 << false;
    QTest::newRow("past the end") << 1000 << false;
}

void TestKVTextEdit::validPosition()
{
    QFETCH(int, shift);
    QFETCH(bool, valid);
    auto editor = newEditor();
    editor->setPlainText(QStringLiteral("ab"));
    editor->moveCursor(QTextCursor::End);
    KVTextObject* first = insertPicture(*editor, QStringLiteral("first.png"));
    insertPicture(*editor, QStringLiteral("second.png"));
    const int own = first->pos();
    // Moves the remembered position without touching the document. hasValidPos() has to notice
    // that the character there is not this object's own, even if it is an object character.
    first->setPos(own + shift);
    QCOMPARE(first->hasValidPos(), valid);
}

void TestKVTextEdit::scrolledWidgetSitsAboveItsCharacter()
{
    auto editor = newEditor();
    editor->resize(300, 150);
    editor->setPlainText(QString(QStringLiteral("line\n")).repeated(80));
    editor->moveCursor(QTextCursor::End);
    KVTextObject* object = insertPicture(*editor, QStringLiteral("scrolled.png"));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->verticalScrollBar()->setValue(200);
    // A scroll bar limits its value to its maximum. This makes sure that the 80 lines really allow
    // scrolling by 200, on which the next calculation rests.
    QCOMPARE(editor->verticalScrollBar()->value(), 200);
    QTextCursor cursor(editor->document());
    cursor.setPosition(object->pos() + 1);
    // Called directly with a made-up place, as the layout would do while painting. From y 500.2
    // the scroll offset 200 is taken away, which leaves 300 after rounding, and x 12.4 becomes 12.
    object->draw(nullptr, QRectF(12.4, 500.2, 40, 30), editor->document(), 7, cursor.charFormat());
    QCOMPARE(object->viewport()->pos(), QPoint(12, 300));
    QVERIFY(object->viewport()->isVisible());
    // Drawing also refreshes the remembered position: 7 is the position passed to draw(), not one
    // found in the text.
    QCOMPARE(object->pos(), 7);
}

void TestKVTextEdit::undoRedoOfInsertAndRemove_data()
{
    QTest::addColumn<bool>("removeFirst");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("refCount");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("live");
    const int removed = KVConnection::KVObjectStatusRemoved;
    const int active = KVConnection::KVObjectStatusActive;
    // Undoing the insertion has to leave the medium unreferenced, marked removed and modified. A
    // later redo must take back all but the modified flag.
    QTest::newRow("insert undone") << false << "u" << 0 << removed << true << 0;
    QTest::newRow("insert redone") << false << "ur" << 1 << active << true << 1;
    // No step follows here, and the flags are reset after the removal. The row therefore shows the
    // bare count of 0 next to the reset status.
    QTest::newRow("remove") << true << "" << 0 << active << false << 0;
    QTest::newRow("remove undone") << true << "u" << 1 << active << true << 1;
    QTest::newRow("remove redone") << true << "ur" << 0 << removed << true << 0;
}

void TestKVTextEdit::undoRedoOfInsertAndRemove()
{
    QFETCH(bool, removeFirst);
    QFETCH(QString, steps);
    QFETCH(int, refCount);
    QFETCH(int, status);
    QFETCH(bool, changed);
    QFETCH(int, live);
    auto editor = newEditor();
    editor->setPlainText(QStringLiteral("x"));
    editor->moveCursor(QTextCursor::End);
    KVTextObject* object = insertPicture(*editor, QStringLiteral("undone.png"));
    KVMedia* media = object->media();
    QCOMPARE(media->refcount(), 1);
    // Created after the insertion, so the one signal expected below comes from the removal.
    QSignalSpy saves(editor.get(), &KVTextEdit::textMustBeSaved);
    if (removeFirst) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(0);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QCOMPARE(saves.count(), 1);
    }
    // Wipes out what inserting and removing have set, so that status and flag afterwards show the
    // effect of the undo and redo steps alone.
    media->setModified(false);
    media->setStatus(KVConnection::KVObjectStatusActive);
    for (const QChar step : steps) {
        if (step == QLatin1Char('u'))
            editor->undo();
        else
            editor->redo();
    }
    QCOMPARE(media->refcount(), refCount);
    QCOMPARE(int(media->getStatus()), status);
    QCOMPARE(media->isModified(), changed);
    QCOMPARE(editor->liveTextObjects().size(), live);
    // An object taken out of the text is no longer live but stays owned, because an undo or redo
    // may need the same widget again.
    QCOMPARE(editor->ownedTextObjects().size(), 1);
}

void TestKVTextEdit::undoneObjectNeverReturns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("objectsInText");
    // i: insert, u: undo, r: redo, b: bold on the word, t: type, d: delete the last character
    const QList<QPair<const char*, QPair<QString, int>>> roads = {
        {"undone, inserted again", {QStringLiteral("iui"), 1}},
        {"undone, made bold", {QStringLiteral("iub"), 0}},
        {"undone, typed, made bold", {QStringLiteral("iutb"), 0}},
        {"undone, redone, typed", {QStringLiteral("iurt"), 1}},
        {"deleted, undone twice, inserted again", {QStringLiteral("iduui"), 1}},
        {"deleted, undone, redone, made bold", {QStringLiteral("idurb"), 0}}};
    // Crosses five kinds with six roads, 30 rows in all. In "iduui" the first undo brings the
    // deleted object back and the second withdraws its insertion, so the last insertion leaves
    // one. In "idurb" the redo deletes it again and making the word bold discards the remaining
    // redo steps, so none is left.
    for (const char* kind : {"gap", "picture", "formula", "sound", "video"}) {
        for (const auto& road : roads)
            QTest::addRow("%s %s", kind, road.first) << kind << road.second.first << road.second.second;
    }
}

// Every object character in the text belongs to an object that is shown, and
// an object whose insertion was undone is neither painted nor stored.
void TestKVTextEdit::undoneObjectNeverReturns()
{
    QFETCH(QString, kind);
    QFETCH(QString, road);
    QFETCH(int, objectsInText);
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    // Shown and given focus because keys are typed below, and because grab() has to paint the
    // widgets where they really are.
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->setFocus();
    QTest::keyClicks(editor->viewport(), QStringLiteral("Eins zwei "));
    for (const QChar step : road) {
        switch (step.toLatin1()) {
        case 'i':
            editor->moveCursor(QTextCursor::End);
            insertObjectOfKind(*editor, kind);
            break;
        case 'u':
            editor->undo();
            break;
        case 'r':
            editor->redo();
            break;
        case 'b':
            editor->moveCursor(QTextCursor::Start);
            // Formatting is an edit like any other: after an undo it clears the redo steps. From
            // then on the undone object cannot come back, although its widget may still exist.
            editor->setBold(true, QTextCursor::WordUnderCursor);
            break;
        case 't':
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor->viewport(), QStringLiteral(" drei"));
            break;
        case 'd':
            editor->setFocus();
            editor->moveCursor(QTextCursor::End);
            QTest::keyClick(editor->viewport(), Qt::Key_Backspace);
            break;
        }
        // What the dropped undo steps free is freed now, and what is left is painted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Paints after each step and not only at the end, so that an object freed too early shows
        // up right behind the step that freed it.
        editor->grab();
    }
    int characters = 0;
    for (int position = 0; position < editor->document()->characterCount(); ++position) {
        if (editor->document()->characterAt(position) != QChar::ObjectReplacementCharacter)
            continue;
        ++characters;
        QTextCursor cursor(editor->document());
        cursor.setPosition(position + 1);
        // The format of an object character carries a pointer to its object. Finding that pointer
        // among the live ones rules out a character left over from an object that is gone.
        const QVariant held = cursor.charFormat().property(KVTextObject::ObjectProperty);
        QVERIFY(editor->liveTextObjects().contains(held.value<KVTextObject*>()));
    }
    // Characters, live objects and exported tags are counted separately. If any of the three
    // differs, something is shown but not stored, or stored but not shown.
    QCOMPARE(characters, objectsInText);
    QCOMPARE(editor->liveTextObjects().size(), objectsInText);
    for (KVTextObject* object : editor->liveTextObjects())
        QVERIFY(object->hasValidPos());
    const QString html = editor->toHtml();
    QCOMPARE(html.count(QLatin1String("<img")), objectsInText);
}

// A gap deleted and brought back by undo is stored with what is typed into it.
void TestKVTextEdit::gapBroughtBackByUndoFollowsItsText()
{
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->setFocus();
    QTest::keyClicks(editor->viewport(), QStringLiteral("Die Hauptstadt ist "));
    editor->insertCloze();
    // value(0) gives null for an empty list where first() would be undefined, and qobject_cast
    // passes null on, so the check below catches both cases.
    auto* gap = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().value(0));
    QVERIFY(gap);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor->viewport(), Qt::Key_Backspace);
    QVERIFY(editor->liveTextObjects().isEmpty());
    editor->undo();
    // Undo must bring back the very same widget. A replacement would lack the connections through
    // which typed text reaches the document.
    QCOMPARE(editor->liveTextObjects().value(0), gap);
    QTest::keyClicks(gap->edit(), QStringLiteral("Paris"));
    QVERIFY2(editor->toHtml().contains(QStringLiteral("input_%1_Paris").arg(gap->uuid())), qPrintable(editor->toHtml()));
    // The tag also has to carry the gap's font, which shows that the object's character format was
    // restored with it.
    QVERIFY(editor->toHtml().contains(QLatin1String("font-size:")));
    // Saving, clearing and loading gives Paris back, so the revived gap also takes part in the
    // editor's short-term memory of inputs.
    editor->tempSaveClozeInputs();
    gap->edit()->clear();
    editor->tempLoadClozeInputs();
    QCOMPARE(gap->text(), QStringLiteral("Paris"));
}

// --- Document and card HTML ------------------------------------------------

void TestKVTextEdit::clozeRoundTrip_data()
{
    // A pointSize of 0 or an empty styleWritten means that the respective check is left out, as
    // for the text card, where only the form of the whole document counts.
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<QString>("styleWritten");
    QTest::addColumn<bool>("wholeDocument");
    const int cloze = KVConnection::FilecardTypeCloze;
    QTest::newRow("cloze gap at 18 pt") << cloze << "cloze-answer-18pt.html" << 18.0 << "style=\"font-size: 18pt;"
                                        << false;
    // Half a point must survive both reading and writing; a conversion to whole numbers would give
    // 22 or 23.
    QTest::newRow("22.5 pt survives") << cloze << "cloze-answer-22.5pt.html" << 22.5 << "style=\"font-size: 22.5pt;"
                                      << false;
    QTest::newRow("another card type") << int(KVConnection::FilecardTypeText) << "cloze-answer-18pt.html" << 0.0
                                       << "" << true;
}

void TestKVTextEdit::clozeRoundTrip()
{
    QFETCH(int, cardType);
    QFETCH(QString, fixture);
    QFETCH(double, pointSize);
    QFETCH(QString, styleWritten);
    QFETCH(bool, wholeDocument);
    m_cards.card()->setFilecardType(KVConnection::FilecardType(cardType));
    // The display type is cloze in all rows, so in the last one it is the card type alone that
    // makes the editor write a complete document.
    m_cards.card()->setDisplayType(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    const QString html = readFixture(fixture);
    QVERIFY(!html.isEmpty());
    editor->setHtml(html);
    QCOMPARE(editor->liveTextObjects().size(), 1);
    KVTextObject* gap = editor->liveTextObjects().first();
    QTextCursor cursor(editor->document());
    cursor.setPosition(gap->pos() + 1);
    if (pointSize > 0)
        QCOMPARE(cursor.charFormat().fontPointSize(), pointSize);
    const QString written = editor->toHtml();
    // A cloze answer is written without its document frame, while any other card gets the full
    // HTML with doctype and body.
    QCOMPARE(written.contains(QLatin1String("<body")), wholeDocument);
    QCOMPARE(written.startsWith(QLatin1String("<!DOCTYPE")), wholeDocument);
    QVERIFY(written.contains(QStringLiteral("<img src=\"input_%1_Rome\"").arg(GapUuid)));
    if (!styleWritten.isEmpty()) {
        const int tag = written.indexOf(QStringLiteral("input_") + GapUuid);
        const int style = written.indexOf(styleWritten, tag);
        // The style must begin inside this gap's own tag, between its name and the next closing
        // bracket. A style that is missing gives -1 and fails the first comparison.
        QVERIFY2(style > tag && style < written.indexOf(QLatin1Char('>'), tag), qPrintable(written));
    }
}

void TestKVTextEdit::clozeTextShowsInItsFont_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("pointSize");
    // Typed in an editor at 12 pt DejaVu Sans.
    QTest::newRow("written at 12 pt") << QString() << "DejaVu Sans" << 12.0;
    QTest::newRow("stored without a font") << "<p>Wasser besteht aus </p>" << "Liberation Serif" << 14.0;
    QTest::newRow("paragraph without a style") << "<p align=\"center\">Wasser besteht aus </p>"
                                               << "Liberation Serif" << 14.0;
}

// The body of a cloze card's document is not stored: its text must show in
// the font it was written in wherever it is shown again, whatever the
// showing editor's own font.
void TestKVTextEdit::clozeTextShowsInItsFont()
{
    QFETCH(QString, stored);
    QFETCH(QString, family);
    QFETCH(double, pointSize);
    // The defaults are set before the first editor is made, and they differ from both the writing
    // font and the showing font, so a wrong source can be told by its name.
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionDefaultFontName), "Liberation Serif");
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionDefaultFontSize), "14");
    setClozeCard(KVConnection::DisplayTypeCloze);
    QString html = stored;
    if (html.isEmpty()) {
        auto writer = newEditor(KVConnection::KVTextEditTypeAnswer);
        writer->setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        writer->setPlaceHolderActive(false);
        writer->insertPlainText(QStringLiteral("Wasser besteht aus "));
        writer->insertCloze();
        html = writer->toHtml();
        QVERIFY2(!html.contains(QLatin1String("<body")), qPrintable(html));
        // No blank after the colon: this is the style Qt writes for a run of text. The gap's own
        // style is written with a blank, so it cannot satisfy this check by mistake.
        QVERIFY2(html.contains(QLatin1String("font-size:12pt")), qPrintable(html));
    }
    const QFont shownIn(QStringLiteral("DejaVu Serif"), 15);
    // The second round loads what the first one wrote. A font that is applied on loading but lost
    // on writing would pass once and fail here.
    for (int round = 0; round < 2; ++round) {
        auto shown = newEditor(KVConnection::KVTextEditTypeAnswer);
        shown->setFont(shownIn);
        shown->setHtml(html);
        QTextCursor cursor(shown->document());
        cursor.setPosition(1);
        QCOMPARE(cursor.charFormat().fontFamily(), family);
        QCOMPARE(cursor.charFormat().fontPointSize(), pointSize);
        // Shown and written back, it keeps the font.
        html = shown->toHtml();
        QVERIFY2(!html.contains(QLatin1String("<body")), qPrintable(html));
    }
}

void TestKVTextEdit::gapsWithoutCardOrUnderLock_data()
{
    QTest::addColumn<bool>("withCard");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("gaps");
    QTest::addColumn<bool>("droppable");
    // Columns: whether a card is set, whether the editor is locked, how many gap objects arise,
    // and whether such a gap accepts dropped text.
    QTest::newRow("without a card the gap stays plain") << false << false << 0 << false;
    QTest::newRow("an editable editor's gap") << true << false << 1 << false;
    QTest::newRow("a locked editor's gap takes drops") << true << true << 1 << true;
}

void TestKVTextEdit::gapsWithoutCardOrUnderLock()
{
    QFETCH(bool, withCard);
    QFETCH(bool, locked);
    QFETCH(int, gaps);
    QFETCH(bool, droppable);
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    if (!withCard)
        editor->setFilecard(nullptr);
    // Locked before loading, because the gap widgets are created during setHtml() and should
    // already find the editor's final state.
    editor->lockContent(locked);
    const QString tag = QStringLiteral("<img src=\"input_%1_Rome\" width=\"80\" height=\"20\" />").arg(GapUuid);
    editor->setHtml(QStringLiteral("Gap ") + tag);
    QCOMPARE(editor->liveTextObjects().size(), gaps);
    if (!withCard) {
        // Without a card the tag comes out exactly as it went in, uuid and answer included, so
        // loading and saving in that state loses no gap.
        QVERIFY(editor->toHtml().contains(tag));
        return;
    }
    auto* gap = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().first());
    QCOMPARE(gap->edit()->isDroppable(), droppable);
}

void TestKVTextEdit::itemAnswerBeatsTheHtml()
{
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto* item = new KVAnswerInputItem(m_cards.card());
    item->setUuid(GapUuid);
    item->setAnswer(QStringLiteral("Paris"));
    // The item has the uuid of the fixture's gap but another answer: Paris on the card, Rome in
    // the HTML. The uuid is what connects the two.
    m_cards.card()->getItems().append(item);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->setHtml(readFixture(QStringLiteral("cloze-answer-18pt.html")));
    auto* gap = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().value(0));
    QVERIFY(gap);
    QCOMPARE(gap->text(), QStringLiteral("Paris"));
    // What is shown is also what is written, so the outdated Rome does not return to the card with
    // the next save.
    QVERIFY(editor->toHtml().contains(QStringLiteral("input_%1_Paris").arg(GapUuid)));
}

void TestKVTextEdit::answersSurviveTheRoundTrip_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("underscores") << "a_b_c";
    // An answer that looks like a place for arg() shows whether some step fills in strings one
    // after another; it would then be replaced by another value.
    QTest::newRow("placeholder") << "%1";
    QTest::newRow("quote") << "say \"hi\"";
    QTest::newRow("ampersand") << "salt & pepper";
    QTest::newRow("less than") << "1 < 2";
}

void TestKVTextEdit::answersSurviveTheRoundTrip()
{
    QFETCH(QString, answer);
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->setHtml(QStringLiteral("Gap: <img src=\"input_%1_%2\" width=\"80\" height=\"20\" />")
                        .arg(GapUuid, answer.toHtmlEscaped()));
    auto* gap = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().value(0));
    QVERIFY(gap);
    QCOMPARE(gap->text(), answer);
    QCOMPARE(gap->sourceUrl(), QStringLiteral("input_%1_%2").arg(GapUuid, answer));
    const QString html = editor->toHtml();
    // The reader accepts a null pointer in place of the error result. It is run on the exported
    // HTML, so writing and reading are tested against each other.
    const QList<KVClozeGapReader::Gap> gaps = KVClozeGapReader::read(html, nullptr);
    QCOMPARE(gaps.size(), 1);
    QCOMPARE(gaps.first().answer, answer);
    // With no alternatives given, the card ends up with exactly one item, made from the gap. This
    // follows the answer on its last step from the editor into the card.
    QVERIFY(m_pContainer->fileCardAnswerChanged(html, {}));
    QCOMPARE(m_cards.card()->getItems().size(), 1);
    QCOMPARE(m_cards.card()->getItems().first()->getAnswer(), answer);
}

void TestKVTextEdit::gapStyleIsEscapedForItsAttribute_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("written");
    QTest::newRow("ordinary name") << "Arial" << "font-family: 'Arial';";
    // Two layers apply. Inside the CSS string the single quote gets a backslash; then the whole
    // style is escaped for its attribute, so the double quote becomes &quot; and <b> becomes
    // &lt;b&gt;.
    QTest::newRow("quotes and markup") << "Ev\"il 'Font<b>" << "font-family: 'Ev&quot;il \\'Font&lt;b&gt;';";
}

void TestKVTextEdit::gapStyleIsEscapedForItsAttribute()
{
    QFETCH(QString, family);
    QFETCH(QString, written);
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->setHtml(QStringLiteral("Gap <img src=\"input_%1_Paris\" width=\"80\" height=\"20\" />").arg(GapUuid));
    KVTextObject* gap = editor->liveTextObjects().value(0);
    QVERIFY(gap);
    QTextCursor cursor(editor->document());
    cursor.setPosition(gap->pos());
    // Selects the object character alone, so the font is merged into the gap's format and not into
    // the text before it.
    cursor.setPosition(gap->pos() + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFontFamily(family);
    cursor.mergeCharFormat(format);
    const QString html = editor->toHtml();
    QVERIFY2(html.contains(written), qPrintable(html));
    // Starts at -1 so that the 0 expected below must have been set by the reader. Had the style
    // broken the tag, neither this value nor the single gap would come out.
    int error = -1;
    const QList<KVClozeGapReader::Gap> gaps = KVClozeGapReader::read(html, &error);
    QCOMPARE(error, 0);
    QCOMPARE(gaps.size(), 1);
    QCOMPARE(gaps.first().answer, QStringLiteral("Paris"));
}

void TestKVTextEdit::loadingLeavesNoUndoAndNoChange_data()
{
    QTest::addColumn<bool>("cloze");
    QTest::addColumn<QString>("html");
    // The tag is 17 larger than the 30 x 20 picture in both directions, 47 x 37.
    QTest::newRow("picture") << false
                             << "<p>Before <img src=\"kvimage_loaded.png\" width=\"47\" height=\"37\" /> after</p>";
    QTest::newRow("cloze gap") << true
                               << QStringLiteral("<p>Paris liegt in <img src=\"input_%1_Frankreich\" width=\"80\" "
                                                 "height=\"20\" style=\"font-size: 14pt;\" />.</p>")
                                      .arg(GapUuid);
}

void TestKVTextEdit::loadingLeavesNoUndoAndNoChange()
{
    QFETCH(bool, cloze);
    QFETCH(QString, html);
    if (cloze)
        setClozeCard(KVConnection::DisplayTypeCloze);
    // Stored in both rows to keep the set-up the same; the cloze text does not refer to it.
    storedMedium(QStringLiteral("loaded.png"), KVConnection::KVMediaTypeImage, encodedImage(QSize(30, 20), "PNG"),
                 m_cards.card()->getID());
    auto editor = newEditor(cloze ? KVConnection::KVTextEditTypeAnswer : KVConnection::KVTextEditTypeQuestion);
    editor->setHtml(html);
    QCOMPARE(editor->liveTextObjects().size(), 1);
    // Replacing image tags by objects edits the document behind the user's back. If that counted
    // as a change, opening a card would be enough to save it.
    QVERIFY(!editor->document()->isModified());
    QVERIFY(!editor->document()->isUndoAvailable());
    const QString loaded = editor->toHtml();
    // There is nothing to undo, so this must do nothing. If the replacement had left a step, it
    // would turn the widget back into a plain image here and offer a redo.
    editor->undo();
    QVERIFY(!editor->document()->isRedoAvailable());
    QCOMPARE(editor->toHtml(), loaded);
    QCOMPARE(editor->liveTextObjects().size(), 1);
    // A gap has no medium, so the count is checked for the picture alone. It is 1 because one
    // object shows it.
    if (KVMedia* media = editor->liveTextObjects().first()->media())
        QCOMPARE(media->refcount(), 1);
}

// A side nested deeper than the reader takes in bounded time shows its
// text, the deepest elements' without their tags.
void TestKVTextEdit::deepSidesShowAllTheirText()
{
    auto editor = newEditor();
    const int depth = 20000;
    editor->setHtml(QStringLiteral("<div>").repeated(depth) + QStringLiteral("tief<p>Absatz</p><b>fe</b>tt")
                    + QStringLiteral("</div>").repeated(depth) + QStringLiteral("<p>flach</p>"));
    // At this depth the inner paragraph is no longer a block of its own: its text stands between
    // blanks. The shallow paragraph behind the nest still starts a new line, so reading has
    // returned to normal after it.
    QCOMPARE(editor->toPlainText(), QStringLiteral("tief Absatz fett \nflach"));
    QVERIFY(!editor->document()->isModified());
}

void TestKVTextEdit::typingMovesObjects_data()
{
    QTest::addColumn<bool>("typeBefore");
    QTest::addColumn<int>("shift");
    QTest::newRow("three characters before") << true << 3;
    QTest::newRow("three characters after") << false << 0;
}

void TestKVTextEdit::typingMovesObjects()
{
    QFETCH(bool, typeBefore);
    QFETCH(int, shift);
    storedMedium(QStringLiteral("moved.png"), KVConnection::KVMediaTypeImage, encodedImage(QSize(30, 20), "PNG"),
                 m_cards.card()->getID());
    auto editor = newEditor();
    editor->setHtml(QStringLiteral("ab<img src=\"kvimage_moved.png\" width=\"47\" height=\"37\" />cd"));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    KVTextObject* object = editor->liveTextObjects().value(0);
    QVERIFY(object);
    const int before = object->pos();
    QTextCursor cursor = editor->textCursor();
    // Either between a and b, or behind c: the object's character is at before, c follows at
    // before + 1, and the cursor stands after it.
    cursor.setPosition(typeBefore ? 1 : before + 2);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor.get(), QStringLiteral("xyz"));
    // Three characters typed in front push the object by three, while typing behind leaves it
    // where it was. The remembered position has to follow without any new loading.
    QCOMPARE(object->pos(), before + shift);
    QVERIFY(object->hasValidPos());
}

void TestKVTextEdit::newCardShortcut_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("signalsSeen");
    // The new card is asked for in any case. The save comes before it, and only for a changed
    // text, because afterwards the editor may already show the new card.
    QTest::newRow("unchanged") << false << QStringList{"new card"};
    QTest::newRow("changed") << true << QStringList{"save", "new card"};
}

void TestKVTextEdit::newCardShortcut()
{
    QFETCH(bool, modified);
    QFETCH(QStringList, signalsSeen);
    auto editor = newEditor();
    editor->setHtml(QStringLiteral("text"));
    // Set by hand after loading, which itself leaves the document unmodified. This flag is the
    // whole difference between the two rows.
    editor->document()->setModified(modified);
    QStringList seen;
    connect(editor.get(), &KVTextEdit::textMustBeSaved, [&seen] { seen.append(QStringLiteral("save")); });
    connect(editor.get(), &KVTextEdit::signalAddNewFilecard, [&seen] { seen.append(QStringLiteral("new card")); });
    QTest::keyClick(editor.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(seen, signalsSeen);
}

void TestKVTextEdit::arrowsEnterGaps_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cursorBehindGap");
    QTest::addColumn<bool>("atEnd");
    // Going right enters the gap at its beginning, going left at its end, so the cursor moves on
    // through "Paris" as through ordinary text: to 0 in one row and to 5 in the other.
    QTest::newRow("right arrow in front of a gap") << int(Qt::Key_Right) << false << false;
    QTest::newRow("left arrow behind a gap") << int(Qt::Key_Left) << true << true;
}

void TestKVTextEdit::arrowsEnterGaps()
{
    QFETCH(int, key);
    QFETCH(bool, cursorBehindGap);
    QFETCH(bool, atEnd);
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->setHtml(QStringLiteral("ab<img src=\"input_%1_Paris\" width=\"80\" height=\"20\" />cd").arg(GapUuid));
    editor->show();
    // Keyboard focus exists only in an active window, so this test has to wait for activation and
    // not just for the window to appear.
    QApplication::setActiveWindow(editor.get());
    QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    auto* gap = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().value(0));
    QVERIFY(gap);
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(cursorBehindGap ? gap->pos() + 1 : gap->pos());
    editor->setTextCursor(cursor);
    QTest::keyClick(editor.get(), Qt::Key(key));
    // The focus may change only after further events, therefore the check repeats until it holds
    // or time runs out.
    QTRY_VERIFY(gap->edit()->hasFocus());
    QTRY_COMPARE(gap->edit()->cursorPosition(), atEnd ? gap->text().length() : 0);
}

void TestKVTextEdit::clozeInputMemory()
{
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    const QString second = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    editor->setHtml(QStringLiteral("<img src=\"input_%1_Paris\" /> and <img src=\"input_%2_Rome\" />").arg(GapUuid, second));
    QCOMPARE(editor->liveTextObjects().size(), 2);
    auto* first = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().at(0));
    auto* other = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().at(1));
    // "Pari" and "Roma" differ from the answers in the HTML, so the later comparison shows that
    // the typed text is remembered and not the answer.
    first->edit()->setText(QStringLiteral("Pari"));
    other->edit()->setText(QStringLiteral("Roma"));
    editor->tempSaveClozeInputs();
    first->edit()->setText(QString());
    other->edit()->setText(QStringLiteral("changed"));
    editor->moveCursor(QTextCursor::End);
    editor->insertCloze();
    auto* added = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().last());
    QVERIFY(added && added != other);
    QCOMPARE(added->uuid().size(), 36);
    // This gap did not exist when the inputs were saved. Loading must therefore empty it, not
    // leave the typed text or give it a neighbour's.
    added->edit()->setText(QStringLiteral("typed"));
    editor->tempLoadClozeInputs();
    QCOMPARE(first->edit()->text(), QStringLiteral("Pari"));
    QCOMPARE(other->edit()->text(), QStringLiteral("Roma"));
    QCOMPARE(added->edit()->text(), QString());
}

// Only pictures and players start a line of their own: a gap is a word of its sentence.
void TestKVTextEdit::gapStandsInItsSentence_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("at the end of a sentence") << "Wasser besteht aus " << QString();
    QTest::newRow("inside a sentence") << "Wasser besteht aus " << " und Sauerstoff.";
    QTest::newRow("in an empty editor") << QString() << " ist ein Gas.";
}

void TestKVTextEdit::gapStandsInItsSentence()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->setFocus();
    // The whole sentence is typed first and the cursor then moved back, so that the gap is
    // inserted into existing text. For the first two rows the cursor stands at 19, the length of
    // "Wasser besteht aus ".
    QTest::keyClicks(editor->viewport(), before + after);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(before.size());
    editor->setTextCursor(cursor);
    editor->insertCloze();
    auto* gap = qobject_cast<KVInputTextObject*>(editor->liveTextObjects().value(0));
    QVERIFY(gap);
    QTRY_VERIFY(gap->edit()->hasFocus());
    QTest::keyClicks(gap->edit(), QStringLiteral("Wasserstoff"));
    // toPlainText() turns a line separator into a line break but leaves the object character as it
    // is. The comparison would therefore reveal any break put around the gap.
    QCOMPARE(editor->document()->toPlainText(), before + QChar(QChar::ObjectReplacementCharacter) + after);
    QCOMPARE(gap->pos(), before.size());
    const QString html = editor->toHtml();
    // A line separator is exported as a br tag, so the stored HTML is checked for the same thing.
    QVERIFY2(!html.contains(QLatin1String("<br")), qPrintable(html));
    KVScreenshot::save(*editor, QStringLiteral("cloze-gap-in-its-sentence-") + QTest::currentDataTag());
}

void TestKVTextEdit::localPathIsNeverImported()
{
    const QString path = m_folder.filePath(QStringLiteral("private.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encodedImage(QSize(20, 20), "PNG"));
    // Closed first, so that the picture is complete on disk. It would be readable for the editor,
    // which makes the empty media table below meaningful.
    file.close();
    auto editor = newEditor();
    const QString html = QStringLiteral("<img src=\"%1\" width=\"20\" height=\"20\" />").arg(path);
    editor->setHtml(html);
    QVERIFY(editor->liveTextObjects().isEmpty());
    QCOMPARE(mediaRows(QStringLiteral("1")), 0);
    // The path stays in the text as it was written; the editor neither loads the file nor changes
    // the tag.
    QVERIFY(editor->toHtml().contains(QStringLiteral("src=\"%1\"").arg(path)));
}

void TestKVTextEdit::deletedPictureUndoneAfterSaveStays()
{
    auto editor = newEditor();
    editor->setPlainText(QStringLiteral("Look"));
    editor->moveCursor(QTextCursor::End);
    insertPicture(*editor, QStringLiteral("kept.png"));
    QVERIFY(m_pContainer->fileCardQuestionChanged(editor->toHtml()));
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    // The picture is the last character, so one step to the left with the anchor kept selects
    // exactly that.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // This save no longer finds the picture in the question and marks its medium as removed. Undo
    // and the third save have to take that back in the database as well.
    QVERIFY(m_pContainer->fileCardQuestionChanged(editor->toHtml()));
    editor->undo();
    QVERIFY(m_pContainer->fileCardQuestionChanged(editor->toHtml()));
    // A second container reads the card's media afresh. The one used so far still has the medium
    // in its map and would hide a row that stayed removed.
    KVMediaContainer reloaded;
    reloaded.setCurrentFileCard(m_cards.card());
    QVERIFY(reloaded.getMediaMap().contains(QStringLiteral("kept.png")));
    QVERIFY(m_cards.card()->getQuestion().contains(QStringLiteral("kvimage_kept.png")));
}

// --- Media loading and storing ---------------------------------------------

void TestKVTextEdit::newMediaNames_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("editorType");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QString>("pattern");
    const int text = KVConnection::FilecardTypeText;
    const int vocabulary = KVConnection::FilecardTypeVocabulary;
    // The prefix needs both a vocabulary card and one of its panes. Type 1 on a vocabulary card
    // gets none, and neither does type 5 on a text card. The suffix is expected in lower case
    // although the picture file ends in .PNG.
    QTest::newRow("picture of a text card") << text << 1 << false << "^" + UuidPattern + "\\.png$";
    QTest::newRow("vocabulary answer image pane") << vocabulary << 5 << false << "^answer_" + UuidPattern + "\\.png$";
    QTest::newRow("vocabulary question image pane")
        << vocabulary << 3 << false << "^question_" + UuidPattern + "\\.png$";
    QTest::newRow("vocabulary question editor") << vocabulary << 1 << false << "^" + UuidPattern + "\\.png$";
    QTest::newRow("image pane of a text card") << text << 5 << false << "^" + UuidPattern + "\\.png$";
    QTest::newRow("vocabulary question audio pane")
        << vocabulary << 4 << true << "^question_" + UuidPattern + "\\.wav$";
    QTest::newRow("vocabulary answer audio pane") << vocabulary << 6 << true << "^answer_" + UuidPattern + "\\.wav$";
    QTest::newRow("audio of a text card") << text << 0 << true << "^" + UuidPattern + "\\.wav$";
}

void TestKVTextEdit::newMediaNames()
{
    QFETCH(int, cardType);
    QFETCH(int, editorType);
    QFETCH(bool, audio);
    QFETCH(QString, pattern);
    m_cards.card()->setFilecardType(KVConnection::FilecardType(cardType));
    auto editor = newEditor(KVConnection::KVTextEditType(editorType));
    QString path = audioFile();
    if (!audio) {
        path = m_folder.filePath(QStringLiteral("Holiday.PNG"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodedImage(QSize(20, 10), "PNG"));
    }
    // A failed copy would ask the user; unanswered it would wait for ever.
    KVScriptedDialogPresenter presenter;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    KVMedia* media = editor->loadMedia(path, error, audio ? KVConnection::KVMediaTypeAudio : KVConnection::KVMediaTypeImage);
    QCOMPARE(presenter.presented().size(), 0);
    QVERIFY(media);
    QVERIFY2(QRegularExpression(pattern).match(media->getMediaName()).hasMatch(), qPrintable(media->getMediaName()));
    // The user's file name survives in this field alone, with its capitals; the stored name is
    // made from a new uuid.
    QCOMPARE(media->getOriginalMediaName(), QFileInfo(path).fileName());
    QCOMPARE(m_pContainer->getMediaMap().value(media->getMediaName()), media);
    // The container's map and the table must agree on the new name, and one import must give
    // exactly one row.
    QCOMPARE(mediaRows(QStringLiteral("medianame = '%1'").arg(media->getMediaName())), 1);
}

void TestKVTextEdit::unlistedSuffixStoresNothing()
{
    // The suffix only begins like a known one. It also contains a quote, which would end the src
    // attribute if the name were taken over into a tag, so the import has to refuse the file
    // before it stores anything.
    const QString path = m_folder.filePath(QStringLiteral("sound.mp3\"onload=x"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'a'));
    file.close();
    auto editor = newEditor();
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QVERIFY(!editor->loadMedia(path, error, KVConnection::KVMediaTypeAudio));
    QCOMPARE(mediaRows(QStringLiteral("1")), 0);
}

void TestKVTextEdit::imagePrefixOnAudioGivesNothing()
{
    storedMedium(QStringLiteral("sound.wav"), KVConnection::KVMediaTypeAudio, QByteArray(), m_cards.card()->getID());
    QVERIFY(m_pContainer->loadMedia(QStringLiteral("sound.wav")));
    auto editor = newEditor();
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    // The message has to be announced before the call that prints it. QtTest also fails the test
    // if an announced message does not come, so this checks the reason for the refusal as well.
    QTest::ignoreMessage(QtDebugMsg, "loaded KVImage is not of type Image: sound.wav");
    QVERIFY(!editor->loadMedia(QStringLiteral("kvimage_sound.wav"), error, KVConnection::KVMediaTypeImage));
    QTest::ignoreMessage(QtDebugMsg, "loaded KVAudio is not of type Audio: missing.wav");
    // The second case has no medium of that name at all. It ends with the same kind of message and
    // a null result as a medium of the wrong type does.
    QVERIFY(!editor->loadMedia(QStringLiteral("kvaudio_missing.wav"), error, KVConnection::KVMediaTypeAudio));
}

void TestKVTextEdit::vocabularyPaneHtml_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QString>("html");
    const QString paragraph = QStringLiteral(
        "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
        "-qt-block-indent:0; text-indent:0px;\">");
    const int image = KVConnection::KVMediaTypeImage;
    // The picture is brought to a height of 132 and its width follows: 1230 x 264 is halved to 615
    // x 132. The square of 100 in the next row is enlarged to 132 x 132.
    QTest::newRow("wide picture") << image << QSize(1230, 264)
                                  << paragraph + "<img src=\"kvimage_pane.png\" width=\"615\" height=\"132\" /></p>";
    QTest::newRow("small square picture") << image << QSize(100, 100)
                                          << paragraph + "<img src=\"kvimage_pane.png\" width=\"132\" height=\"132\" /></p>";
    // No bytes are stored in this case, so there is no size to scale and the result is empty, the
    // same as for a null medium.
    QTest::newRow("picture without a size") << image << QSize() << QString();
    QTest::newRow("no medium") << -1 << QSize() << QString();
}

void TestKVTextEdit::vocabularyPaneHtml()
{
    QFETCH(int, type);
    QFETCH(QSize, imageSize);
    QFETCH(QString, html);
    KVMedia* media = nullptr;
    if (type == KVConnection::KVMediaTypeImage)
        media = storedMedium(QStringLiteral("pane.png"), KVConnection::KVMediaTypeImage,
                             imageSize.isValid() ? encodedImage(imageSize, "PNG") : QByteArray(), m_cards.card()->getID());
    QCOMPARE(KVTextEdit::htmlForVocabMedia(media), html);
    auto editor = newEditor(KVConnection::KVTextEditTypeVocabQuestionImage);
    // Gives the pane a content that must disappear even if the new HTML is empty; otherwise a pane
    // without a medium would go on showing the last one.
    editor->setHtml(QStringLiteral("old"));
    editor->setHtmlForVocabMedia(media);
    QCOMPARE(editor->liveTextObjects().size(), html.isEmpty() ? 0 : 1);
    QCOMPARE(editor->toHtml().contains(QStringLiteral("kvimage_pane.png")), !html.isEmpty());
}

// The pictures of loaded HTML are decoded together beforehand: each object
// shows what it would decode itself, at its own size.
void TestKVTextEdit::loadedPicturesShowAtTheirSizes()
{
    const int card = m_cards.card()->getID();
    storedMedium(QStringLiteral("red.png"), KVConnection::KVMediaTypeImage,
                 KVCardMediaFixture::pngBytes(QSize(120, 80), Qt::red), card);
    storedMedium(QStringLiteral("blue.png"), KVConnection::KVMediaTypeImage,
                 KVCardMediaFixture::pngBytes(QSize(60, 90), Qt::blue), card);
    storedMedium(QStringLiteral("formula.svg"), KVConnection::KVMediaTypeImage, formulaSvg("navy"), card,
                 QStringLiteral("x^2"));
    auto editor = newEditor();
    // The red picture appears twice at different sizes and the blue one without any size. A
    // picture decoded once and shared must not hand the scaling of one object to another.
    editor->setHtml(QStringLiteral("<p><img src=\"kvimage_red.png\" width=\"77\" height=\"57\" /> "
                                   "<img src=\"input_%1_Paris\" width=\"80\" height=\"20\" /> "
                                   "<img src=\"kvimage_red.png\" width=\"137\" height=\"97\" /> "
                                   "<img src=\"kvimage_blue.png\" /> "
                                   "<img src=\"kvimage_formula.svg\" width=\"177\" height=\"57\" /></p>")
                        .arg(GapUuid));
    QCOMPARE(editor->liveTextObjects().size(), 5);
    const QList<KVImageTextObject*> pictures = editor->findChildren<KVImageTextObject*>();
    // Five objects but four pictures: the gap is a live object too, and is no image object.
    QCOMPARE(pictures.size(), 4);
    for (KVImageTextObject* picture : pictures) {
        const QSize room = picture->imageLabel()->size();
        const QImage shown = picture->imageLabel()->pixmap(Qt::ReturnByValue).toImage();
        // The picture fills the label as far as its proportions allow, so one side fits exactly
        // and the other may stay shorter.
        QCOMPARE(shown.size(), picture->media()->getMediaSize().scaled(room, Qt::KeepAspectRatio));
        // resizedPixmap() is the object's own way of making the picture. Comparing all pixels
        // shows that decoding in advance changes nothing that can be seen.
        QCOMPARE(shown, picture->resizedPixmap(room).toImage());
    }
}

void TestKVTextEdit::pastedMediaAreCopied_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<int>("references");
    QTest::addColumn<bool>("copied");
    const QString uuid = QStringLiteral("6fa459ea-ee8a-3ca4-894e-db77e160355e");
    // The copy does not keep the question_ part: the expected name is a bare uuid with the old
    // extension.
    QTest::newRow("vocabulary question name") << "kvimage_" << "question_" + uuid + ".png" << 1 << true;
    QTest::newRow("four-letter extension") << "kvimage_" << uuid + ".jpeg" << 1 << true;
    QTest::newRow("two references, one copy") << "kvimage_" << uuid + ".png" << 2 << true;
    QTest::newRow("formula") << "kvformula_" << uuid + ".svg" << 1 << true;
    QTest::newRow("name that loads nothing") << "kvimage_" << QString() << 1 << false;
}

void TestKVTextEdit::pastedMediaAreCopied()
{
    QFETCH(QString, prefix);
    QFETCH(QString, storedName);
    QFETCH(int, references);
    QFETCH(bool, copied);
    const QString name = storedName.isEmpty() ? QStringLiteral("nowhere.png") : storedName;
    // Stored for the other card, as if the HTML had been copied there, so the helper returns null
    // and the current card starts without any row. The bytes are PNG whatever the extension says.
    if (!storedName.isEmpty())
        storedMedium(storedName, KVConnection::KVMediaTypeImage, encodedImage(QSize(8, 8), "PNG"),
                     m_cards.otherCard()->getID());
    const QString tag = QStringLiteral("<img src=\"%1%2\" width=\"25\" height=\"25\" />").arg(prefix, name);
    QString html = QStringLiteral("<p>%1 text</p>").arg(QStringList(QVector<QString>(references, tag).toList()).join(" and "));
    const QString pasted = html;
    auto editor = newEditor();
    // Rewrites the HTML in place and looks only at sources with the given prefix, so the string
    // before the call is kept for comparison.
    editor->createMediaFor(prefix, html);
    const int rowsOfCard = mediaRows(QStringLiteral("fk_filecard = %1").arg(m_cards.card()->getID()));
    if (!copied) {
        QCOMPARE(html, pasted);
        QCOMPARE(rowsOfCard, 0);
        return;
    }
    // Both references must lead to one new row, or each repeated paste of a picture would multiply
    // its data.
    QCOMPARE(rowsOfCard, 1);
    QVERIFY(!html.contains(name));
    const QString extension = name.section('.', -1);
    // The bracketed part is the new name without the prefix. It is used twice: to count the
    // references and to find the copy in the database.
    const QRegularExpression copy(QStringLiteral("src=\"%1(%2\\.%3)\"").arg(prefix, UuidPattern, extension));
    QCOMPARE(html.count(copy), references);
    const QString newName = copy.match(html).captured(1);
    KVMedia stored;
    QVERIFY(KVTestDatabase::facade()->loadMediaByMediaNameAndFilecard(stored, newName, m_cards.card()->getID()));
    QCOMPARE(stored.getMediaAsBytes(), encodedImage(QSize(8, 8), "PNG"));
}

void TestKVTextEdit::editedFormula_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("latex");
    QTest::addColumn<bool>("renamed");
    // A change takes effect only if the dialog was accepted with a formula that is neither empty
    // nor the old one. The other three rows fail one of these conditions each and must leave the
    // medium as it was.
    QTest::newRow("changed formula") << true << "x^3" << true;
    QTest::newRow("unchanged formula") << true << "x^2" << false;
    QTest::newRow("empty formula") << true << "" << false;
    QTest::newRow("not accepted") << false << "x^3" << false;
}

void TestKVTextEdit::editedFormula()
{
    QFETCH(bool, accepted);
    QFETCH(QString, latex);
    QFETCH(bool, renamed);
    const QString oldName = QStringLiteral("6fa459ea-ee8a-3ca4-894e-db77e160355e.svg");
    KVMedia* media = storedMedium(oldName, KVConnection::KVMediaTypeImage, formulaSvg("red"), m_cards.card()->getID(),
                                  QStringLiteral("x^2"));
    auto editor = newEditor();
    editor->setHtml(QStringLiteral("<img src=\"kvimage_%1\" width=\"177\" height=\"57\" />").arg(oldName));
    auto* object = qobject_cast<KVImageTextObject*>(editor->liveTextObjects().value(0));
    QVERIFY(object);
    FormulaAnswer answer({accepted, latex, formulaSvg("blue")});
    // Passing the medium together with its object means editing that formula; the same slot
    // without arguments inserts a new one.
    editor->slotInsertLatexFormula(media, object);
    QCOMPARE(answer.m_startTexts, QStringList{"x^2"});
    QCOMPARE(media->getMediaName() != oldName, renamed);
    QCOMPARE(media->getLatexFormula(), renamed ? latex : QStringLiteral("x^2"));
    QCOMPARE(media->getMediaAsBytes(), renamed ? formulaSvg("blue") : formulaSvg("red"));
    // Holds with and without renaming: the tag in the text has to follow the name of the medium,
    // or the formula could not be found when the card is loaded again.
    QVERIFY(editor->toHtml().contains(QStringLiteral("kvimage_") + media->getMediaName()));
    if (renamed) {
        QVERIFY(media->getMediaName().endsWith(QLatin1String(".svg")));
        // The same object is now listed under its new name. The old key must go, otherwise the map
        // would hold one medium twice.
        QCOMPARE(m_pContainer->getMediaMap().value(media->getMediaName()), media);
        QVERIFY(!m_pContainer->getMediaMap().contains(oldName));
    }
}

void TestKVTextEdit::newFormula_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("latex");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("inserted");
    QTest::newRow("accepted") << false << "\\frac{a}{b}" << 1 << 1;
    QTest::newRow("accepted empty") << false << "" << 1 << 0;
    // A locked editor must not even open the dialog, hence 0 questions. An accepted but empty
    // formula is asked for and then dropped.
    QTest::newRow("locked editor") << true << "\\frac{a}{b}" << 0 << 0;
}

void TestKVTextEdit::newFormula()
{
    QFETCH(bool, locked);
    QFETCH(QString, latex);
    QFETCH(int, asked);
    QFETCH(int, inserted);
    auto editor = newEditor();
    editor->lockContent(locked);
    FormulaAnswer answer({true, latex, formulaSvg("green")});
    editor->slotInsertLatexFormula();
    QCOMPARE(answer.m_startTexts.size(), asked);
    QCOMPARE(editor->liveTextObjects().size(), inserted);
    if (inserted == 0)
        return;
    KVMedia* media = editor->liveTextObjects().first()->media();
    QCOMPARE(media->getLatexFormula(), latex);
    QCOMPARE(media->getOriginalMediaName(), QStringLiteral("latex-generated-image.svg"));
    QVERIFY(QRegularExpression("^" + UuidPattern + "\\.svg$").match(media->getMediaName()).hasMatch());
    // The drawing of 1080 x 270 is shown 40 high, and the object is 17 higher than its picture, 57
    // in all. This fits the 177 x 57 used for formulas elsewhere: 160 + 17 by 40 + 17.
    QCOMPARE(editor->liveTextObjects().first()->size().height(), 40 + 17);
}

void TestKVTextEdit::failedFormulaStoreKeepsTheOldFormula()
{
    const QString oldName = QStringLiteral("6fa459ea-ee8a-3ca4-894e-db77e160355e.svg");
    KVMedia* media = storedMedium(oldName, KVConnection::KVMediaTypeImage, formulaSvg("red"), m_cards.card()->getID(),
                                  QStringLiteral("x^2"));
    auto editor = newEditor();
    editor->setHtml(QStringLiteral("<img src=\"kvimage_%1\" width=\"177\" height=\"57\" />").arg(oldName));
    auto* object = qobject_cast<KVImageTextObject*>(editor->liveTextObjects().value(0));
    QVERIFY(object);
    // Updating and inserting are both refused, so the store fails whichever way it writes the
    // changed medium. The triggers are made after the old formula has been stored.
    QVERIFY(m_cards.database()->execute("CREATE TRIGGER refuse BEFORE UPDATE ON KVMedia BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVERIFY(m_cards.database()->execute("CREATE TRIGGER refuseNew BEFORE INSERT ON KVMedia BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    KVScriptedDialogPresenter presenter;
    // The answer is laid ready before the failure brings up its message; without one the run would
    // wait there.
    presenter.answer(QStringLiteral("yes"));
    FormulaAnswer answer({true, QStringLiteral("x^3"), formulaSvg("blue")});
    editor->slotInsertLatexFormula(media, object);
    // The new name, formula and picture have to be set before the store can be tried. All of them
    // must be taken back when it fails, in the object, in the map and in the text.
    QCOMPARE(media->getMediaName(), oldName);
    QCOMPARE(media->getLatexFormula(), QStringLiteral("x^2"));
    QCOMPARE(media->getMediaAsBytes(), formulaSvg("red"));
    QCOMPARE(m_pContainer->getMediaMap().value(oldName), media);
    // A size of 1 shows that no entry under the rejected name was left beside the old one.
    QCOMPARE(m_pContainer->getMediaMap().size(), 1);
    QVERIFY(editor->toHtml().contains(QStringLiteral("kvimage_") + oldName));
    QCOMPARE(presenter.presented().size(), 1);
}

void TestKVTextEdit::progressDialogIsModalDuringTheCopy()
{
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    bool modalWhileCopying = false;
    connect(m_pContainer->getMediaServiceRef(), &KVMediaService::signalBytesProcessed, editor.get(),
            [&modalWhileCopying] { modalWhileCopying = modalWhileCopying || QApplication::activeModalWidget(); },
            Qt::QueuedConnection);
    KVScriptedDialogPresenter presenter;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QVERIFY(editor->loadMedia(audioFile(), error, KVConnection::KVMediaTypeAudio));
    QCOMPARE(presenter.presented().size(), 0);
    QVERIFY(modalWhileCopying);
    // The dialog must be gone once loading returns, or it would go on blocking the whole
    // application.
    QVERIFY(!QApplication::activeModalWidget());
}

// A pasted picture that could not be stored is in neither the text nor the
// database, and the user is told so.
void TestKVTextEdit::pastedPictureThatIsNotStoredIsReported_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("store refused") << false << false;
    QTest::newRow("database full") << true << false;
    QTest::newRow("a picture file, database full") << true << true;
}

void TestKVTextEdit::pastedPictureThatIsNotStoredIsReported()
{
    QFETCH(bool, diskFull);
    QFETCH(bool, fromFile);
    auto editor = newEditor();
    if (diskFull) {
        // The file may not grow: SQLite answers as on a full disk.
        const int pages = m_cards.database()->scalar(QStringLiteral("PRAGMA page_count")).toInt();
        m_cards.database()->scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    } else {
        QVERIFY(m_cards.database()->execute(
            "CREATE TRIGGER refuseNew BEFORE INSERT ON KVMedia BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    QImage picture(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    const QString file = m_folder.filePath(QStringLiteral("Bild.png"));
    QVERIFY(picture.save(file, "PNG"));
    auto* data = new QMimeData;
    data->setImageData(picture);
    // The clipboard takes over the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    KVScriptedDialogPresenter presenter;
    if (fromFile)
        QVERIFY(!editor->importImageFromFileSystem(file));
    else
        editor->paste();
    // The limit belongs to the open connection. It is lifted before the checks, since a failed
    // check would return at once and leave it in force for the cleanup.
    m_cards.database()->scalar(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().text,
             diskFull ? KVDiskFull::message(m_cards.database()->folder())
                      : KVLanguageText::ui(KVTextId::PictureCouldNotBeStored));
    QVERIFY(editor->liveTextObjects().isEmpty());
    QVERIFY(!editor->toHtml().contains(QStringLiteral("kvimage_")));
    QCOMPARE(mediaRows(QStringLiteral("fk_filecard = %1").arg(m_cards.card()->getID())), 0);
}

void TestKVTextEdit::soundThatIsNotStoredIsToldOnce_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("media folder full") << "media folder full";
    QTest::newRow("database full") << "database full";
    QTest::newRow("store refused") << "store refused";
}

// A full disk is told once, naming the folder to free; any other failure
// with the message that the sound was not taken into the card.
void TestKVTextEdit::soundThatIsNotStoredIsToldOnce()
{
    QFETCH(QString, failure);
    const QString mediaFolder = KVSettingsService::getDefaultMediaDir();
    const QString sound = m_folder.filePath(QStringLiteral("Long Recording.wav"));
    QFile file(sound);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two mebibytes, 2097152 bytes, cannot fit on the disk of one mebibyte mounted below, so the
    // copy is certain to run out of room on its way.
    file.write(QByteArray(2 * 1024 * 1024, 'a'));
    file.close();
    std::unique_ptr<KVSmallDisk> disk;
    std::unique_ptr<KVSmallDiskDatabase> databaseDisk;
    // The general message is the default and remains for the refused store. The two cases with a
    // full disk replace it by the one naming their own folder.
    QString told = KVLanguageText::ui(KVTextId::EditorMediaStoreFailedText);
    if (failure == QLatin1String("media folder full")) {
        disk = std::make_unique<KVSmallDisk>(mediaFolder, QStringLiteral("1m"));
        if (!disk->isMounted())
            QSKIP("a small tmpfs cannot be mounted here (needs root)");
        told = KVDiskFull::message(mediaFolder);
    } else if (failure == QLatin1String("database full")) {
        databaseDisk = std::make_unique<KVSmallDiskDatabase>(*m_cards.database());
        if (!databaseDisk->isMounted())
            QSKIP("a small tmpfs cannot be mounted here (needs root)");
        QVERIFY(databaseDisk->fill());
        told = KVDiskFull::message(databaseDisk->folder());
    } else {
        QVERIFY(m_cards.database()->execute(
            "CREATE TRIGGER refuseNew BEFORE INSERT ON KVMedia BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    // Taken after the small disk is mounted, so both lists describe the same folder. Hidden files
    // are included, because a half-written copy could be one.
    const QStringList before = QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    KVScriptedDialogPresenter presenter;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    KVMedia* media = editor->loadMedia(sound, error, KVConnection::KVMediaTypeAudio);
    // Has to happen before the small disk is unmounted, which would bring the folder underneath
    // into view again.
    const QStringList left = QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden);
    if (disk)
        QVERIFY(disk->unmount());
    if (databaseDisk)
        QVERIFY(databaseDisk->free());
    QVERIFY(!media);
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().text, told);
    // Equal lists mean that the partial copy was removed, and in the database cases the finished
    // one too, as no row would ever refer to it.
    QCOMPARE(left, before);
    QCOMPARE(mediaRows(QStringLiteral("fk_filecard = %1").arg(m_cards.card()->getID())), 0);
}

// --- Lifetime --------------------------------------------------------------

void TestKVTextEdit::destroyedEditorLeavesNothingBehind()
{
    setClozeCard(KVConnection::DisplayTypeCloze);
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->show();
    editor->setPlainText(QStringLiteral("x"));
    editor->moveCursor(QTextCursor::End);
    insertPicture(*editor, QStringLiteral("live.png"));
    insertPicture(*editor, QStringLiteral("deleted.png"));
    insertPicture(*editor, QStringLiteral("undone.png"));
    // By the time the editor is destroyed it holds objects in different states: some in the text,
    // one whose insertion was undone, and others taken out by a deletion that was itself undone
    // and redone.
    editor->insertCloze();
    editor->insertCloze();
    editor->undo();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    editor->undo();
    editor->redo();
    KVMedia* live = m_pContainer->loadMedia(QStringLiteral("live.png"));
    QVERIFY(live->refcount() >= 0);
    editor.reset();
    // Deletions that were postponed now run without the editor. An object that still reached for
    // it or was freed twice would crash here, which is the real check of this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The editor never owned the media: all three remain in the container, whatever became of the
    // objects that showed them.
    QCOMPARE(m_pContainer->getMediaMap().size(), 3);
}

// For the developer's eye: text, two pictures (the second hovered, with its
// handles), a formula, an audio player and a gap.
void TestKVTextEdit::screenshotOfAFilledEditor()
{
    setClozeCard(KVConnection::DisplayTypeCloze);
    storedMedium(QStringLiteral("first.png"), KVConnection::KVMediaTypeImage, encodedImage(QSize(120, 80), "PNG"),
                 m_cards.card()->getID());
    storedMedium(QStringLiteral("second.jpg"), KVConnection::KVMediaTypeImage, encodedImage(QSize(90, 90), "JPG"),
                 m_cards.card()->getID());
    storedMedium(QStringLiteral("formula.svg"), KVConnection::KVMediaTypeImage, formulaSvg("navy"), m_cards.card()->getID(),
                 QStringLiteral("x^2"));
    // Stored without data, which is enough for a player that is only drawn. The original name is
    // set on the loaded object afterwards and not stored.
    KVMedia* audio = storedMedium(QStringLiteral("sound.mp3"), KVConnection::KVMediaTypeAudio, QByteArray(),
                                  m_cards.card()->getID());
    QVERIFY(audio);
    audio->setOriginalMediaName(QStringLiteral("Aussprache.mp3"));
    auto editor = newEditor(KVConnection::KVTextEditTypeAnswer);
    editor->resize(640, 420);
    editor->setHtml(QStringLiteral(
        "<p>Die Hauptstadt von Frankreich ist <img src=\"input_%1_Paris\" width=\"80\" height=\"20\" "
        "style=\"font-size: 14pt;\" />.</p><p><img src=\"kvimage_first.png\" width=\"137\" height=\"97\" /> "
        "<img src=\"kvimage_second.jpg\" width=\"107\" height=\"107\" /></p><p>Formel: "
        "<img src=\"kvimage_formula.svg\" width=\"177\" height=\"57\" /></p><p>"
        "<img src=\"kvaudio_sound.mp3\" width=\"200\" height=\"40\" /></p>")
                        .arg(GapUuid));
    // In order of the text: gap, first picture, second picture, formula, player. The index used
    // for hovering below relies on this order.
    QCOMPARE(editor->liveTextObjects().size(), 5);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QTest::qWait(50);
    QWidget* hovered = editor->liveTextObjects().at(2)->viewport();
    QEvent enter(QEvent::Enter);
    // The event is sent directly, so the picture reacts as if the pointer were over it and the
    // real mouse position has no influence on the image.
    QApplication::sendEvent(hovered, &enter);
    KVScreenshot::save(*editor, QStringLiteral("card-text-editor"));
}

// Supplies main() for this test program. The moc file included after it is needed because the
// Q_OBJECT class is defined in this .cpp file.
KV_TEST_MAIN(TestKVTextEdit)
#include "tst_kvtextedit.moc"
