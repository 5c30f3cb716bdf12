/*
 * Drives a KVTextEdit through pasted and dropped mime data, simulated mouse and key events,
 * formatting calls and vocabulary layout, then checks the document, its live objects, the media
 * rows, the dialogs and the signals that result. QTest calls init before and cleanup after each
 * data row, so a row works on a newly built container and editor, with one picture and one audio
 * medium stored for the card. Tests put content in by setHtml, which stands for stored card text,
 * or by insertFromMimeData, which stands for foreign input, and the two are held to different
 * rules. Helpers turn document positions into viewport points, so showEditor has to run before
 * simulated clicks. The real drag tests are skipped where the platform cannot run a drag.
 */
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTimer>
#include <QUuid>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "KVAudioTextObject.h"
#include "KVDatabase.h"
#include "KVCardMediaFixture.h"
#include "KVFileCard.h"
#include "KVImageTextObject.h"
#include "KVInputTextObject.h"
#include "KVLanguageText.h"
#include "KVLogCapture.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTaggedZeros.h"
#include "KVSettingsService.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVTextObject.h"
#include "KVUrlRecorder.h"
#include "KVVocabPlacement.h"
#include "texts/editor-input.h"
#include "texts/media.h"

// kv-test: allow-warnings

namespace {
const QString Anna = QStringLiteral("anna@example.org");

// The prefix kvimage_ followed by a stored media name is what the editor turns into a picture
// object. Width and height match the 50 x 40 PNG that init stores.
QString pictureTag(const QString& name)
{
    return QStringLiteral("<img src=\"kvimage_%1\" width=\"50\" height=\"40\" />").arg(name);
}

// Counterpart of pictureTag for a player: the prefix kvaudio_ makes the editor build an audio
// object from the stored medium.
QString audioTag(const QString& name)
{
    return QStringLiteral("<img src=\"kvaudio_%1\" width=\"30\" height=\"30\" />").arg(name);
}

// Pastes and drops arrive through the editor's protected overrides.
class OpenTextEdit : public KVTextEdit
{
public:
    using KVTextEdit::canInsertFromMimeData;
    using KVTextEdit::insertFromMimeData;
};
}

// QTest runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the slot of the same name. The helpers are declared outside the slots section, otherwise QTest
// would try to run those without parameters as tests.
class TestKVTextEditInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pasteRules_data();
    void pasteRules();
    void vocabularyCardTakesNoMedia_data();
    void vocabularyCardTakesNoMedia();
    void droppedFilesEndAtAnEbook();
    void oversizeFileThenTaggedMp3();
    void droppedFilesEndAtDamagedTags();
    void droppedPdfOnlyLogs();
    void copyKeepsPictureAndText();
    void cutPutsAudioBackInOneUndoStep();
    void movedGapIsStoredAtItsSize_data();
    void movedGapIsStoredAtItsSize();
    void foreignContentLeavesNothing_data();
    void foreignContentLeavesNothing();
    void storedLocalPathIsNotImported();
    void lockedEditorTakesNothing();
    void imageFileFailureIsReported();
    void formulaGraphicsBecomeAFormula();
    void focusOutAsksForASaveOnlyWhenModified();

    void linkClicks_data();
    void linkClicks();
    void anotherLinkBeforeReleaseOpensNothing();
    void clickSelectsPictureNotAudio_data();
    void clickSelectsPictureNotAudio();
    void superscriptAndSubscriptKeys_data();
    void superscriptAndSubscriptKeys();
    void returnEndsEmptyListItem();
    void backspaceBehindAudioDeletesIt();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void dragStartsBeyondTheStartDistance_data();
    void dragStartsBeyondTheStartDistance();
    void selfDropIsRefused_data();
    void selfDropIsRefused();
    void movedPictureUndoesInOneStep();

    void boldWithoutSelection();
    void wholeDocumentBold();
    void fontSizes_data();
    void fontSizes();
    void invalidColourChangesNothing();
    void listToggles_data();
    void listToggles();
    void indentLeftStopsAtZero();
    void linkTargets_data();
    void linkTargets();
    void typingAtLinkEdge_data();
    void typingAtLinkEdge();
    void linksShowBlue();

    void vocabularyRuns_data();
    void vocabularyRuns();
    void setVocabOnWordAndBlank_data();
    void setVocabOnWordAndBlank();
    void centredTopMargins_data();
    void centredTopMargins();
    void vocabularyPlacement_data();
    void vocabularyPlacement();
    void nothingPlacedWhilePerformanceSaving();
    void learnAnswerIsNeverMarked();

    void screenshot();

private:
    // Returns the medium as the container loads it back by name, or null when it could not be
    // stored.
    KVMedia* storeMedium(const QString& name, KVConnection::KVMediaType type, const QByteArray& data, int cardId);
    QString writeFile(const QString& name, const QByteArray& data) const;
    QString writeTaggedMp3(const QString& name) const;
    void showEditor();
    void setCardType(KVConnection::FilecardType type);
    // Asks the objects the editor holds at this moment, so call it again after an undo, a cut or a
    // drop instead of keeping an earlier list or pointer.
    QList<KVTextObject*> liveObjectsOfClass(const char* className) const;
    int mediaRowsOf(int cardId) const;
    QPoint viewportPointOf(int position) const;
    QPoint viewportCentreOf(KVTextObject* object) const;
    void clickAt(const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void selectAllAcrossObjects();
    QTextCharFormat formatAt(int position) const;
    // Loads the html into a vocabulary card, lets the editor lay it out and returns one mark per
    // character: B for bold, a dot for anything else. Line breaks count as characters, so an index
    // into the result is also a document position.
    QString fillVocabularyEditor(const QString& html);
    // Plays press, move and drop with the left button and returns whether a drag had started by
    // the time of the drop. All three points are in viewport coordinates, and the editor must be
    // shown first because its window handle is used.
    bool dragFrom(const QPoint& press, const QPoint& move, const QPoint& drop);

    KVCardMediaFixture m_cards;
    // Declared before the editor, so that on destruction the editor, which holds a plain pointer
    // to the container, goes first.
    std::unique_ptr<KVMediaContainer> m_pContainer;
    std::unique_ptr<OpenTextEdit> m_pEditor;
    // QTest uses one test object for the whole run, so this folder is shared by all rows. A file
    // written again under the same name replaces the earlier one.
    QTemporaryDir m_folder;
    // Media name of the picture init stored for the card, a fresh UUID with its suffix; m_audio is
    // the same for the player.
    QString m_picture;
    QString m_audio;
};

void TestKVTextEditInput::initTestCase()
{
    KVCardMediaFixture::prepareMachine(Anna);
}

void TestKVTextEditInput::init()
{
    // A failed check here returns from init, and QTest then does not run the test function, which
    // would otherwise use an editor that was not built.
    QVERIFY(m_cards.open(Anna));
    m_pContainer = std::make_unique<KVMediaContainer>();
    m_pContainer->setCurrentFileCard(m_cards.card());
    m_pEditor = std::make_unique<OpenTextEdit>();
    m_pEditor->setContainerWidget(m_pContainer.get());
    m_pEditor->setFilecard(m_cards.card());
    m_pEditor->setTextEditType(KVConnection::KVTextEditTypeQuestion);
    m_pEditor->resize(400, 300);
    // New names for each row keep a medium that an earlier row stored or cached under its name
    // from answering this row's lookups.
    m_picture = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    m_audio = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp3");
    // These two media belong to the card under test. They are the baseline of two rows that
    // several tests compare mediaRowsOf with, so storing a third one here would break those
    // checks.
    storeMedium(m_picture, KVConnection::KVMediaTypeImage, KVCardMediaFixture::pngBytes(QSize(50, 40), Qt::red), m_cards.card()->getID());
    storeMedium(m_audio, KVConnection::KVMediaTypeAudio, QByteArray("audio"), m_cards.card()->getID());
}

void TestKVTextEditInput::cleanup()
{
    // The switch is static and outlives the editor. A test that fails between turning it on and
    // off would otherwise leave it on for the rows that follow.
    KVTextEdit::savePerformance(false);
    // Tear down in the reverse order of init: the editor points to the container, the container
    // was given the card, and the card comes from the fixture that closes last.
    m_pEditor.reset();
    m_pContainer.reset();
    m_cards.close();
}

KVMedia* TestKVTextEditInput::storeMedium(const QString& name, KVConnection::KVMediaType type,
                                          const QByteArray& data, int cardId)
{
    // Serves only to carry the values into storeMedia. It is deleted right after, and callers get
    // the object that the container loads by name.
    auto* media = new KVMedia;
    media->setMedianame(name);
    media->setType(type);
    media->setFKFilecard(cardId);
    media->setData(data);
    const bool stored = KVTestDatabase::facade()->storeMedia(*media);
    delete media;
    return stored ? m_pContainer->loadMedia(name) : nullptr;
}

QString TestKVTextEditInput::writeFile(const QString& name, const QByteArray& data) const
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return path;
}

QString TestKVTextEditInput::writeTaggedMp3(const QString& name) const
{
    // MPEG-1 layer III frames (128 kbit/s, 44.1 kHz) of silence, then a title tag.
    QByteArray frames;
    for (int i = 0; i < 20; ++i) {
        // A layer III frame holds 144 * bit rate / sample rate bytes: 144 * 128000 / 44100 =
        // 417.9, cut to 417 as the header sets no padding. With another length the next header
        // would not lie where a parser looks for it. Twenty frames of 1152 samples make about half
        // a second.
        QByteArray frame(417, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        frame[3] = char(0x64);
        frames.append(frame);
    }
    const QString path = writeFile(name, frames);
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    // The argument true creates the tag if there is none; without it the call may return null for
    // a file that so far holds bare frames.
    file.ID3v2Tag(true)->setTitle("Spoken word");
    file.save();
    return path;
}

void TestKVTextEditInput::showEditor()
{
    m_pEditor->show();
    // QVERIFY leaves only this helper: the test is marked as failed, but the caller goes on with
    // its next line.
    QVERIFY(QTest::qWaitForWindowExposed(m_pEditor.get()));
    // Positions and object widgets are read straight after this helper, so the painting is done at
    // once rather than left queued, and pending events are handled before returning.
    m_pEditor->viewport()->repaint();
    QCoreApplication::processEvents();
}

void TestKVTextEditInput::setCardType(KVConnection::FilecardType type)
{
    m_cards.card()->setFilecardType(type);
}

QList<KVTextObject*> TestKVTextEditInput::liveObjectsOfClass(const char* className) const
{
    QList<KVTextObject*> objects;
    for (KVTextObject* object : m_pEditor->liveTextObjects()) {
        // The name is compared along the inheritance chain, so objects of derived classes are
        // found too. The order is that of the editor's own list.
        if (object->inherits(className))
            objects.append(object);
    }
    return objects;
}

int TestKVTextEditInput::mediaRowsOf(int cardId) const
{
    // Counts in the database and not in the document, so an import that left a row behind without
    // showing an object is noticed as well.
    return m_cards.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1").arg(cardId)).toInt();
}

QPoint TestKVTextEditInput::viewportPointOf(int position) const
{
    QTextCursor cursor(m_pEditor->document());
    cursor.setPosition(position);
    // The cursor rectangle lies on the boundary between two characters. One pixel to the right
    // moves the point into the character at the position, which matters at the first character of
    // a link.
    return m_pEditor->cursorRect(cursor).center() + QPoint(1, 0);
}

QPoint TestKVTextEditInput::viewportCentreOf(KVTextObject* object) const
{
    // geometry() is relative to the parent widget, so the point suits the editor's viewport as
    // long as the object's viewport is a direct child of it.
    return object->viewport()->geometry().center();
}

void TestKVTextEditInput::clickAt(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    // The simulated events carry their own position but do not move the pointer. Moving it as well
    // gives code that asks QCursor::pos() the same place.
    QCursor::setPos(m_pEditor->viewport()->mapToGlobal(point));
    QTest::mousePress(m_pEditor->viewport(), Qt::LeftButton, modifiers, point);
    QTest::mouseRelease(m_pEditor->viewport(), Qt::LeftButton, modifiers, point);
}

void TestKVTextEditInput::selectAllAcrossObjects()
{
    // The first selection across a player collapses, the second one stays.
    m_pEditor->selectAll();
    m_pEditor->selectAll();
}

QTextCharFormat TestKVTextEditInput::formatAt(int position) const
{
    // Looks up the character that starts at the position, whereas a cursor's charFormat()
    // describes the one before it. Paragraph ends and empty paragraphs have no fragment there, so
    // the block's own character format is returned. In "alpha", an empty line and "beta", position
    // 6 is such a case.
    const QTextBlock block = m_pEditor->document()->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    }
    return block.charFormat();
}

// --- Paste, drop and file import ------------------------------------------

void TestKVTextEditInput::pasteRules_data()
{
    // kind selects the formats offered, pictures is the number of picture objects expected, and
    // bold is checked on the first character.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<bool>("bold");

    // An inline object occupies exactly one character of the text, the object replacement
    // character, so a lone picture reads as a string of length one.
    QTest::newRow("bitmap") << "bitmap" << 1 << QString(QChar::ObjectReplacementCharacter) << false;
    // Both formats describe the same picture, as when a picture is copied together with its file.
    // Taking both would give two objects.
    QTest::newRow("bitmap before its file address") << "bitmap with url" << 1
                                                    << QString(QChar::ObjectReplacementCharacter) << false;
    QTest::newRow("file") << "file" << 1 << QString(QChar::ObjectReplacementCharacter) << false;
    // The html offered here refers to another card's picture, so the original name checked later
    // tells which of the two sources was used.
    QTest::newRow("file before card html") << "file with card html" << 1
                                           << QString(QChar::ObjectReplacementCharacter) << false;
    QTest::newRow("card html with a picture") << "card html" << 1
                                             << QString("see ") + QChar(QChar::ObjectReplacementCharacter) << false;
    QTest::newRow("ordinary html") << "html" << 0 << "strong" << true;
    // With no html format in the data, tags are ordinary characters and must arrive unchanged.
    QTest::newRow("plain text without html") << "text" << 0 << "<b>strong</b>" << false;
}

void TestKVTextEditInput::pasteRules()
{
    QFETCH(QString, kind);
    QFETCH(int, pictures);
    QFETCH(QString, plainText);
    QFETCH(bool, bold);

    const QString foreign = QStringLiteral("foreign.png");
    // This medium belongs to the other card, so pasting a reference to it has to produce a copy
    // for the current card rather than share the row.
    storeMedium(foreign, KVConnection::KVMediaTypeImage, KVCardMediaFixture::pngBytes(QSize(30, 20), Qt::blue), m_cards.otherCard()->getID());
    const QString file = writeFile(QStringLiteral("holiday.png"), KVCardMediaFixture::pngBytes(QSize(60, 30), Qt::green));
    QMimeData data;
    // The prefix comparisons group the kinds: both bitmap kinds carry image data here, and both
    // file kinds get the file address below.
    if (kind.startsWith("bitmap")) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        data.setImageData(image);
    }
    if (kind == "bitmap with url" || kind.startsWith("file"))
        data.setUrls({QUrl::fromLocalFile(file)});
    if (kind == "card html" || kind == "file with card html")
        data.setHtml(QStringLiteral("see <img src=\"kvimage_%1\" width=\"30\" height=\"20\" />").arg(foreign));
    if (kind == "html")
        data.setHtml(QStringLiteral("<b>strong</b>"));
    if (kind == "text")
        data.setText(QStringLiteral("<b>strong</b>"));

    QSignalSpy saved(m_pEditor.get(), &KVTextEdit::textMustBeSaved);
    m_pEditor->insertFromMimeData(&data);
    QCOMPARE(liveObjectsOfClass("KVImageTextObject").size(), pictures);
    QCOMPARE(m_pEditor->toPlainText(), plainText);
    QCOMPARE(formatAt(0).fontWeight() == QFont::Bold, bold);
    // Asks for at least one signal, since the kinds insert in different ways and the number of
    // requests is not part of the rule.
    QVERIFY(saved.count() >= 1);
    if (pictures == 0)
        return;
    KVMedia* media = liveObjectsOfClass("KVImageTextObject").first()->media();
    QCOMPARE(media->getFKFilecard(), m_cards.card()->getID());
    // The inserted medium is a copy under a new name: its owner is the current card, and the part
    // before the first dot must parse as a UUID, as QUuid is null for any other text.
    QVERIFY(media->getMediaName() != foreign);
    QVERIFY(QUuid(media->getMediaName().section('.', 0, 0)).isNull() == false);
    // A bitmap is stored as JPEG. For the kind with a file address this proves that the pixels
    // came from the image data, since the file is a PNG, while the original name checked next
    // still comes from the address.
    if (kind.startsWith("bitmap"))
        QVERIFY(media->getMediaName().endsWith(".jpg"));
    if (kind == "bitmap with url" || kind.startsWith("file"))
        QCOMPARE(media->getOriginalMediaName(), QStringLiteral("holiday.png"));
    // The stored html must name the copy; with the old name the card would still depend on the
    // other card's medium.
    if (kind == "card html")
        QVERIFY(m_pEditor->toHtml().contains("kvimage_" + media->getMediaName()));
}

void TestKVTextEditInput::vocabularyCardTakesNoMedia_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("plainText");

    // An empty text means that the insertion is refused as a whole; the last two rows show that
    // words still get through.
    QTest::newRow("bitmap") << "bitmap" << QString();
    QTest::newRow("files") << "file" << QString();
    QTest::newRow("card html") << "card html" << QString();
    QTest::newRow("dragged picture") << "dragged picture" << QString();
    QTest::newRow("plain text") << "text" << "word";
    QTest::newRow("ordinary html") << "html" << "word";
}

void TestKVTextEditInput::vocabularyCardTakesNoMedia()
{
    QFETCH(QString, kind);
    QFETCH(QString, plainText);

    // The card type is what triggers the refusal, so it has to be set before anything is inserted.
    setCardType(KVConnection::FilecardTypeVocabulary);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QMimeData data;
    // The dragged picture offers a bitmap and a card reference at once, so refusing one format
    // must not make the editor fall back to the other.
    if (kind == "bitmap" || kind == "dragged picture")
        data.setImageData(image);
    if (kind == "file")
        data.setUrls({QUrl::fromLocalFile(writeFile("v.png", KVCardMediaFixture::pngBytes(QSize(10, 10), Qt::red)))});
    if (kind == "card html" || kind == "dragged picture")
        data.setHtml(pictureTag(m_picture));
    if (kind == "text")
        data.setText("word");
    if (kind == "html")
        data.setHtml("<i>word</i>");
    const int rowsBefore = mediaRowsOf(m_cards.card()->getID());

    m_pEditor->insertFromMimeData(&data);
    QCOMPARE(m_pEditor->toPlainText(), plainText);
    QVERIFY(m_pEditor->liveTextObjects().isEmpty());
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), rowsBefore);
    // The document is empty and untouched before the insert, so an available undo step would show
    // that a refused insertion had still edited it.
    QCOMPARE(m_pEditor->document()->isUndoAvailable(), !plainText.isEmpty());
}

void TestKVTextEditInput::droppedFilesEndAtAnEbook()
{
    KVScriptedDialogPresenter presenter;
    QMimeData data;
    // The order matters: the sound file before the e-book is taken, the e-book ends the drop, and
    // the valid picture behind it is there to prove that the loop stopped. The sound file is just
    // 4000 letters, as the import does not need playable data for this check.
    data.setUrls({QUrl::fromLocalFile(writeFile("first.wav", QByteArray(4000, 'a'))),
                  QUrl::fromLocalFile(writeFile("novel.epub", "PK")),
                  QUrl::fromLocalFile(writeFile("third.png", KVCardMediaFixture::pngBytes(QSize(20, 20), Qt::blue)))});
    QSignalSpy saved(m_pEditor.get(), &KVTextEdit::textMustBeSaved);

    m_pEditor->insertFromMimeData(&data);
    // One object for three files: first.wav stays in the text although the drop ended early.
    QCOMPARE(m_pEditor->liveTextObjects().size(), 1);
    QCOMPARE(liveObjectsOfClass("KVAudioTextObject").first()->media()->getOriginalMediaName(),
             QStringLiteral("first.wav"));
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::EditorMediaRefusedTitle));
    QCOMPARE(presenter.presented().first().text, KVLanguageText::ui(KVTextId::EditorEbookRefusedText));
    // A drop ended by a refusal does not ask for a save, even though one file was already
    // inserted. Compare oversizeFileThenTaggedMp3, where the drop runs to its end and asks once.
    QCOMPARE(saved.count(), 0);
}

void TestKVTextEditInput::oversizeFileThenTaggedMp3()
{
    KVScriptedDialogPresenter presenter;
    QFile large(m_folder.filePath("huge.wav"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    // 500 * 1024 * 1024 is 524288000, so the file is one byte larger than 500 MiB. resize() sets
    // the length without writing the content, which keeps the test quick.
    QVERIFY(large.resize(524288001));
    large.close();
    const QString mp3 = writeTaggedMp3("spoken-word.mp3");
    QMimeData data;
    // The large file comes first to show that, unlike an e-book, it is skipped and the rest of the
    // drop goes on.
    data.setUrls({QUrl::fromLocalFile(large.fileName()), QUrl::fromLocalFile(mp3)});
    QSignalSpy saved(m_pEditor.get(), &KVTextEdit::textMustBeSaved);

    m_pEditor->insertFromMimeData(&data);
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::EditorFileTooLargeTitle));
    const QList<KVTextObject*> players = liveObjectsOfClass("KVAudioTextObject");
    QCOMPARE(players.size(), 1);
    KVMedia* media = players.first()->media();
    QCOMPARE(media->getOriginalMediaName(), QStringLiteral("spoken-word.mp3"));
    // The stored file keeps the suffix but takes a generated name; the name the user knows
    // survives only as the original media name.
    QVERIFY(media->getMediaName().endsWith(".mp3"));
    QVERIFY(!media->getMediaName().contains("spoken"));
    QVERIFY(QFileInfo::exists(KVSettingsService::getDefaultMediaDir() + "/" + media->getMediaName()));
    // The tag-free copy the import worked on is gone.
    QVERIFY(!QFileInfo::exists(KVSettingsService::getDefaultMediaDir() + "/spoken-word.mp3"));
    // One request for the whole drop, not one for each file.
    QCOMPARE(saved.count(), 1);
}

// Tags that claim more than the file holds: refused with the reason, and
// the drop ends there, as at an e-book.
void TestKVTextEditInput::droppedFilesEndAtDamagedTags()
{
    KVScriptedDialogPresenter presenter;
    const QString damaged = m_folder.filePath("damaged.mp3");
    QVERIFY(KVTaggedZeros::write(damaged, KVTaggedZeros::ApePastTheStart));
    QMimeData data;
    // The second file is a good one, so an empty editor afterwards means that the drop ended and
    // not just that the damaged file was skipped.
    data.setUrls({QUrl::fromLocalFile(damaged), QUrl::fromLocalFile(writeTaggedMp3("spoken-word.mp3"))});
    const QDir media(KVSettingsService::getDefaultMediaDir());
    // Snapshot of the media folder. Comparing the full listing afterwards also catches a working
    // copy left behind under whatever name.
    const QStringList stored = media.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    m_pEditor->insertFromMimeData(&data);
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::MediaImportFailedTitle));
    QCOMPARE(presenter.presented().first().text,
             KVLanguageText::ui(KVTextId::MediaTagsDamaged).arg(QStringLiteral("damaged.mp3")));
    QVERIFY(m_pEditor->liveTextObjects().isEmpty());
    QCOMPARE(media.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), stored);
}

void TestKVTextEditInput::droppedPdfOnlyLogs()
{
    KVScriptedDialogPresenter presenter;
    // Must exist before the insert, because the log is the one place where this refusal shows: no
    // object and no dialog.
    KVLogCapture log;
    const QString pdf = writeFile("manual.pdf", "%PDF-1.4");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pdf)});

    m_pEditor->insertFromMimeData(&data);
    QVERIFY(m_pEditor->liveTextObjects().isEmpty());
    QVERIFY(presenter.presented().isEmpty());
    QVERIFY(log.text().contains(KVLanguageText::ui(KVTextId::EditorMediaImportFailedText).arg("Oskerra-Raduzereri") + pdf));
}

void TestKVTextEditInput::copyKeepsPictureAndText()
{
    // The text between and behind the two objects lets the checks tell a dropped player from
    // dropped text.
    m_pEditor->setHtml(pictureTag(m_picture) + "middle text" + audioTag(m_audio) + "end");
    selectAllAcrossObjects();
    // Players are left out of the copied html, while pictures and text stay. The caller owns the
    // returned object, hence the unique_ptr.
    std::unique_ptr<QMimeData> copied(m_pEditor->createMimeDataFromSelectionWithoutMedia(nullptr));
    QVERIFY(copied->html().contains("kvimage_" + m_picture));
    QVERIFY(copied->html().contains("middle text"));
    QVERIFY(copied->html().contains("end"));
    QVERIFY(!copied->html().contains("kvaudio_"));

    QStringList tags;
    // Given a list, the same call also hands back the image tags it took out. cut relies on audio
    // staying in the card, and a tag with neighbouring text in it would duplicate that text on
    // reinsertion.
    std::unique_ptr<QMimeData> again(m_pEditor->createMimeDataFromSelectionWithoutMedia(&tags));
    QCOMPARE(tags.size(), 1);
    QVERIFY(tags.first().startsWith("<img"));
    QVERIFY(tags.first().contains("kvaudio_" + m_audio));
    QVERIFY(!tags.first().contains("middle"));
}

void TestKVTextEditInput::cutPutsAudioBackInOneUndoStep()
{
    m_pEditor->setHtml("before" + pictureTag(m_picture) + "middle" + audioTag(m_audio) + "after");
    // Holds one replacement character for each object, so comparing it after the undo checks the
    // objects' places as well as the words.
    const QString original = m_pEditor->toPlainText();
    selectAllAcrossObjects();

    m_pEditor->cut();
    // Everything was selected, yet one object character is left: the player, which a cut does not
    // remove. The checks below confirm its class.
    QCOMPARE(m_pEditor->toPlainText(), QString(QChar::ObjectReplacementCharacter));
    QCOMPARE(liveObjectsOfClass("KVAudioTextObject").size(), 1);
    QVERIFY(liveObjectsOfClass("KVImageTextObject").isEmpty());
    const QString clipboard = QApplication::clipboard()->mimeData()->html();
    QVERIFY(clipboard.contains("kvimage_" + m_picture));
    QVERIFY(!clipboard.contains("kvaudio_"));

    // A single undo has to cover both the removal and the player put back. Were these separate
    // steps, the text would match neither the state before nor after the cut.
    m_pEditor->undo();
    QCOMPARE(m_pEditor->toPlainText(), original);
    QCOMPARE(liveObjectsOfClass("KVAudioTextObject").size(), 1);
    QCOMPARE(liveObjectsOfClass("KVImageTextObject").size(), 1);
}

void TestKVTextEditInput::movedGapIsStoredAtItsSize_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("cut and pasted") << false;
    QTest::newRow("cut and dropped") << true;
}

// A gap built from pasted or dropped text is measured in its format at once,
// as a loaded one is: it is stored and drawn at its real size.
void TestKVTextEditInput::movedGapIsStoredAtItsSize()
{
    QFETCH(bool, dropped);
    const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // The object built from an input tag is the gap of a cloze card, so card type, display type
    // and editor type are set before the html is loaded.
    m_cards.card()->setFilecardType(KVConnection::FilecardTypeCloze);
    m_cards.card()->setDisplayType(KVConnection::DisplayTypeCloze);
    m_pEditor->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    m_pEditor->show();
    m_pEditor->setHtml(QStringLiteral("<p>Der Himmel ist <img src=\"input_%1_blau\" width=\"40\" height=\"30\" "
                                      "style=\"font-size: 12pt;\"/> heute.</p>")
                           .arg(uuid));
    QCOMPARE(m_pEditor->liveTextObjects().size(), 1);
    QTextCursor gap = m_pEditor->textCursor();
    // An object is one character long, so a selection from its position to the next one holds the
    // gap and nothing else.
    gap.setPosition(m_pEditor->liveTextObjects().first()->pos());
    gap.setPosition(gap.position() + 1, QTextCursor::KeepAnchor);
    m_pEditor->setTextCursor(gap);
    m_pEditor->cut();
    QVERIFY(m_pEditor->liveTextObjects().isEmpty());
    m_pEditor->moveCursor(QTextCursor::End);
    // New text at the end makes the target differ from the place of the cut, so the gap is rebuilt
    // in a new spot instead of being restored.
    m_pEditor->insertPlainText(QStringLiteral(" Noch "));
    if (dropped) {
        // The drop gets its own mime object with just html and text, taken from the clipboard, so
        // both rows insert the same content by different routes.
        std::unique_ptr<QMimeData> data(new QMimeData);
        data->setHtml(QApplication::clipboard()->mimeData()->html());
        data->setText(QApplication::clipboard()->mimeData()->text());
        const QPoint end = m_pEditor->cursorRect().center();
        // A drag enters before it drops, and the widget is sent both events in that order. Both go
        // to the viewport, where the text edit receives its drag events.
        QDragEnterEvent enter(end, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_pEditor->viewport(), &enter);
        QDropEvent drop(end, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_pEditor->viewport(), &drop);
    } else {
        m_pEditor->paste();
    }
    QCOMPARE(m_pEditor->liveTextObjects().size(), 1);
    // The cast relies on the count just checked: the only object left in the document is the gap.
    const auto* moved = static_cast<KVInputTextObject*>(m_pEditor->liveTextObjects().first());
    const QSize shown = moved->edit()->size();
    QVERIFY2(shown.width() > 0 && shown.height() > 0, qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    const QString html = m_pEditor->toHtml();
    // The pattern allows a minus sign, so an unmeasured, negative size is still captured and
    // reported as a wrong number instead of a missing tag.
    const QRegularExpressionMatch tag =
        QRegularExpression(QStringLiteral("<img src=\"input_%1_blau\" width=\"(-?\\d+)\" height=\"(-?\\d+)\"").arg(uuid))
            .match(html);
    QVERIFY2(tag.hasMatch(), qPrintable(html));
    // Compared with the widget's real size and not with the 40 x 30 of the loaded html, as the gap
    // is measured anew in its format.
    QCOMPARE(QSize(tag.captured(1).toInt(), tag.captured(2).toInt()), shown);
}

void TestKVTextEditInput::foreignContentLeavesNothing_data()
{
    // absent lists pieces that may not occur anywhere in the card's html afterwards, and plainText
    // is what the reader still sees.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("plainText");

    QTest::newRow("script") << "a<script>alert(1)</script>b" << QStringList{"script", "alert"} << "ab";
    QTest::newRow("onerror") << "a<img src=\"x.png\" onerror=\"alert(1)\">b" << QStringList{"onerror", "<img"} << "ab";
    // For links with a refused scheme the words stay and the anchor goes, so neither the scheme
    // nor an empty href may be left.
    QTest::newRow("javascript anchor") << "<a href=\"javascript:alert(1)\">go</a>"
                                       << QStringList{"javascript", "href"} << "go";
    QTest::newRow("file anchor") << "<a href=\"file:///etc/passwd\">go</a>" << QStringList{"file:", "href"} << "go";
    QTest::newRow("remote picture") << "a<img src=\"http://example.org/track.png\" width=\"1\" height=\"1\">b"
                                    << QStringList{"example.org", "<img"} << "ab";
    // The table itself is kept and only its background addresses go. The line breaks around z come
    // from the cell's frame in the plain text.
    QTest::newRow("remote table background")
        << "<table background=\"http://example.org/t.png\"><tr><td background=\"http://example.org/c.png\">z</td></tr></table>"
        << QStringList{"example.org"} << "\nz\n";
    // The card prefixes turn up inside a remote address and in ordinary text. Neither may cause
    // the whole html to be taken for card content and skip the filtering.
    QTest::newRow("remote picture beside a card reference")
        << "a<img src=\"http://example.org/kvimage_x.png\"><a href=\"file:///x\">kvformula_</a>"
        << QStringList{"example.org", "<img", "file:"} << "akvformula_";
}

void TestKVTextEditInput::foreignContentLeavesNothing()
{
    QFETCH(QString, html);
    QFETCH(QStringList, absent);
    QFETCH(QString, plainText);

    QMimeData data;
    data.setHtml(html);
    m_pEditor->insertFromMimeData(&data);
    const QString card = m_pEditor->toHtml();
    for (const QString& part : absent)
        QVERIFY2(!card.contains(part), qPrintable(card));
    QCOMPARE(m_pEditor->toPlainText(), plainText);
    // Two rows are the media from init, so a foreign picture was not imported behind the scenes
    // either.
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 2);
}

void TestKVTextEditInput::storedLocalPathIsNotImported()
{
    const QString file = writeFile("private.png", KVCardMediaFixture::pngBytes(QSize(20, 20), Qt::red));
    // setHtml loads stored card text, which goes another way than a paste. A local path in it
    // stays in the html as it was, but must not be read into the media table or become an object.
    m_pEditor->setHtml(QStringLiteral("<img src=\"%1\" width=\"20\" height=\"20\" />").arg(file));
    QVERIFY(m_pEditor->liveTextObjects().isEmpty());
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 2);
    QVERIFY(m_pEditor->toHtml().contains(file));
}

void TestKVTextEditInput::lockedEditorTakesNothing()
{
    m_pEditor->lockContent(true);
    QMimeData data;
    data.setText("word");
    QImage image(4, 4, QImage::Format_RGB32);
    QMimeData picture;
    picture.setImageData(image);
    QVERIFY(!m_pEditor->canInsertFromMimeData(&data));
    QVERIFY(!m_pEditor->canInsertFromMimeData(&picture));
    // Unlocking and asking again shows that the lock caused the refusal and not the data.
    m_pEditor->lockContent(false);
    QVERIFY(m_pEditor->canInsertFromMimeData(&data));
    QVERIFY(m_pEditor->canInsertFromMimeData(&picture));
}

void TestKVTextEditInput::imageFileFailureIsReported()
{
    KVScriptedDialogPresenter presenter;
    // The suffix promises a picture while the content is plain text, so the import has to fail on
    // decoding and not on the name.
    const QString path = writeFile("notes.png", "not a picture at all");
    QVERIFY(!m_pEditor->importImageFromFileSystem(path));
    QVERIFY(m_pEditor->liveTextObjects().isEmpty());
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::EditorImageUnsupportedTitle));
    QVERIFY(presenter.presented().first().text.contains(path));
    // The failed import leaves no row beyond the two from init.
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 2);
}

void TestKVTextEditInput::formulaGraphicsBecomeAFormula()
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80\" height=\"20\">"
                           "<rect width=\"80\" height=\"20\" fill=\"black\"/></svg>";
    QVERIFY(m_pEditor->importImageFromLatexFormulaGraphics(svg, "x^2"));
    const QList<KVTextObject*> formulas = liveObjectsOfClass("KVImageTextObject");
    QCOMPARE(formulas.size(), 1);
    // The formula source is kept with the medium next to the drawn graphics.
    QCOMPARE(formulas.first()->media()->getLatexFormula(), QStringLiteral("x^2"));
    QCOMPARE(formulas.first()->media()->getOriginalMediaName(), QStringLiteral("latex-generated-image.svg"));
}

void TestKVTextEditInput::focusOutAsksForASaveOnlyWhenModified()
{
    m_pEditor->setHtml("text");
    QSignalSpy saved(m_pEditor.get(), &KVTextEdit::textMustBeSaved);
    QFocusEvent out(QEvent::FocusOut);
    // Loading html does not count as a change, so the first loss of focus stays silent; the same
    // event after typing asks for exactly one save.
    QApplication::sendEvent(m_pEditor.get(), &out);
    QCOMPARE(saved.count(), 0);
    m_pEditor->textCursor().insertText("more");
    QApplication::sendEvent(m_pEditor.get(), &out);
    QCOMPARE(saved.count(), 1);
}

// --- Mouse, keyboard and context menu -------------------------------------

void TestKVTextEditInput::linkClicks_data()
{
    // Rule behind the rows: a link opens on ctrl+click while the text is editable and on a plain
    // click while it is read-only, and then only for an accepted scheme.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opened");

    // The value must have exactly the type of its column, so the single modifier is wrapped into
    // the flags type.
    QTest::newRow("ctrl+click on a web link") << "http://example.org/a" << false
                                              << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("ctrl+click on a news link") << "news://example.org/group" << false
                                               << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("plain click while editable") << "http://example.org/a" << false
                                                << Qt::KeyboardModifiers(Qt::NoModifier) << false;
    QTest::newRow("plain click while read-only") << "https://example.org/a" << true
                                                 << Qt::KeyboardModifiers(Qt::NoModifier) << true;
    QTest::newRow("file link") << "file:///etc/passwd" << false << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << false;
    QTest::newRow("custom scheme") << "kvtest:run" << true << Qt::KeyboardModifiers(Qt::NoModifier) << false;
}

void TestKVTextEditInput::linkClicks()
{
    QFETCH(QString, target);
    QFETCH(bool, readOnly);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opened);

    // Also listens to the schemes that must not open, so a wrongly opened link is recorded and
    // fails the count instead of going unnoticed.
    KVUrlRecorder recorder({"http", "https", "news", "file", "kvtest"});
    m_pEditor->setHtml(QStringLiteral("text <a href=\"%1\">the link</a> more").arg(target));
    m_pEditor->setReadOnly(readOnly);
    showEditor();
    // "text " takes positions 0 to 4 and the link 5 to 12, so position 8 lies well inside it.
    clickAt(viewportPointOf(8), modifiers);
    QCOMPARE(recorder.urls.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(recorder.urls.first(), QUrl(target));
}

void TestKVTextEditInput::anotherLinkBeforeReleaseOpensNothing()
{
    KVUrlRecorder recorder({"http"});
    m_pEditor->setHtml("<a href=\"http://example.org/one\">first</a> and <a href=\"http://example.org/two\">second</a>");
    showEditor();
    const QPoint first = viewportPointOf(2);
    // "first" covers 0 to 4 and "second" starts at 10, so 2 and 13 lie in two different links.
    const QPoint second = viewportPointOf(13);
    QTest::mousePress(m_pEditor->viewport(), Qt::LeftButton, Qt::ControlModifier, first);
    // Built by hand so that the move reports the left button as still held. Press and release then
    // hit different links, and neither may open.
    QMouseEvent move(QEvent::MouseMove, second, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(m_pEditor->viewport(), &move);
    QTest::mouseRelease(m_pEditor->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    QVERIFY(recorder.urls.isEmpty());
}

void TestKVTextEditInput::clickSelectsPictureNotAudio_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("selected");

    QTest::newRow("picture") << "KVImageTextObject" << true;
    QTest::newRow("audio") << "KVAudioTextObject" << false;
}

void TestKVTextEditInput::clickSelectsPictureNotAudio()
{
    QFETCH(QString, className);
    QFETCH(bool, selected);

    m_pEditor->setHtml("start " + pictureTag(m_picture) + " middle " + audioTag(m_audio) + " end");
    showEditor();
    KVTextObject* object = liveObjectsOfClass(className.toLatin1().constData()).first();
    QVERIFY(object->viewport()->isVisible());
    clickAt(viewportCentreOf(object));
    const QTextCursor cursor = m_pEditor->textCursor();
    QCOMPARE(cursor.hasSelection(), selected);
    if (selected) {
        // A selected picture is a selection over its single character, from pos() to pos() + 1. A
        // click on a player leaves its place to the controls and selects nothing.
        QCOMPARE(cursor.selectionStart(), object->pos());
        QCOMPARE(cursor.selectionEnd(), object->pos() + 1);
    }
}

void TestKVTextEditInput::superscriptAndSubscriptKeys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("alignment");

    // Each letter is pressed with ctrl. The second key replaces the first one's alignment, and the
    // same key twice returns to normal; they do not add up.
    QTest::newRow("ctrl+w") << "w" << int(QTextCharFormat::AlignSuperScript);
    QTest::newRow("ctrl+w, ctrl+s") << "ws" << int(QTextCharFormat::AlignSubScript);
    QTest::newRow("ctrl+w twice") << "ww" << int(QTextCharFormat::AlignNormal);
    QTest::newRow("ctrl+s") << "s" << int(QTextCharFormat::AlignSubScript);
}

void TestKVTextEditInput::superscriptAndSubscriptKeys()
{
    QFETCH(QString, keys);
    QFETCH(int, alignment);

    m_pEditor->setHtml("x");
    m_pEditor->moveCursor(QTextCursor::End);
    showEditor();
    for (const QChar key : keys)
        QTest::keyClick(m_pEditor.get(), key.toLatin1(), Qt::ControlModifier);
    // The shortcuts set the format for what is typed next, so the digit is what shows the result,
    // at position 1 behind the x.
    QTest::keyClicks(m_pEditor.get(), "2");
    QCOMPARE(m_pEditor->toPlainText(), QStringLiteral("x2"));
    QCOMPARE(int(formatAt(1).verticalAlignment()), alignment);
}

void TestKVTextEditInput::returnEndsEmptyListItem()
{
    m_pEditor->setHtml("item");
    m_pEditor->moveCursor(QTextCursor::End);
    showEditor();
    m_pEditor->insertList(QTextListFormat::ListDisc);
    // The first return opens a new, empty item. The second one, pressed in that empty item, takes
    // its paragraph out of the list instead of adding another, so the document stays at two
    // blocks.
    QTest::keyClick(m_pEditor.get(), Qt::Key_Return);
    QVERIFY(m_pEditor->textCursor().currentList());
    QTest::keyClick(m_pEditor.get(), Qt::Key_Return);
    QVERIFY(!m_pEditor->textCursor().currentList());
    QCOMPARE(m_pEditor->textCursor().blockFormat().indent(), 0);
    QCOMPARE(m_pEditor->document()->blockCount(), 2);
    QVERIFY(m_pEditor->document()->firstBlock().textList());
}

void TestKVTextEditInput::backspaceBehindAudioDeletesIt()
{
    m_pEditor->setHtml("say " + audioTag(m_audio) + " end");
    showEditor();
    KVTextObject* player = liveObjectsOfClass("KVAudioTextObject").first();
    QTextCursor cursor = m_pEditor->textCursor();
    // Directly behind the player, so backspace is aimed at the object itself. A cut keeps players,
    // but this key deletes one. The spaces on both sides remain, which gives the double blank in
    // the result.
    cursor.setPosition(player->pos() + 1);
    m_pEditor->setTextCursor(cursor);
    QTest::keyClick(m_pEditor.get(), Qt::Key_Backspace);
    QVERIFY(liveObjectsOfClass("KVAudioTextObject").isEmpty());
    QCOMPARE(m_pEditor->toPlainText(), QStringLiteral("say  end"));
}

void TestKVTextEditInput::contextMenuEntries_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("entries");

    const auto text = [](qint64 id) { return KVLanguageText::ui(id); };
    // The entries are compared as an ordered list, so their sequence counts too; separators are
    // left out of the comparison.
    QTest::newRow("editable") << false << false
                              << QStringList{text(KVTextId::EditorMenuRedo),  text(KVTextId::EditorMenuUndo),
                                             text(KVTextId::EditorMenuCopy),  text(KVTextId::EditorMenuPaste),
                                             text(KVTextId::EditorMenuCut),   text(KVTextId::EditorMenuSelectAll)};
    QTest::newRow("read-only") << true << false
                               << QStringList{text(KVTextId::EditorMenuCopy), text(KVTextId::EditorMenuSelectAll)};
    QTest::newRow("locked") << false << true << QStringList();
}

void TestKVTextEditInput::contextMenuEntries()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, locked);
    QFETCH(QStringList, entries);

    m_pEditor->setHtml("text");
    m_pEditor->lockContent(locked);
    m_pEditor->setReadOnly(readOnly);
    showEditor();
    QStringList shown;
    bool menuShown = false;
    // The menu runs its own event loop, so nothing behind sendEvent would run while it is open.
    // The timer fires inside that loop, reads the entries and closes the menu, without which the
    // test would hang.
    QTimer::singleShot(0, this, [&]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menuShown = true;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                shown.append(action->text());
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_pEditor->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_pEditor->viewport(), &event);
    // When no menu opens, the timer is still pending here. It has to fire before the function
    // ends, because its lambda refers to local variables.
    QCoreApplication::processEvents();
    QCOMPARE(menuShown, !locked);
    QCOMPARE(shown, entries);
}

namespace {
const char* const NeedsWindowSystem = "Drags need a window system: offscreen, QDrag::exec returns at once";

bool hasWindowSystem()
{
    // Only X11 counts as able to drag; on any other platform the tests that use dragFrom are
    // skipped.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
}

bool TestKVTextEditInput::dragFrom(const QPoint& press, const QPoint& move, const QPoint& drop)
{
    QWidget* viewport = m_pEditor->viewport();
    QWindow* window = m_pEditor->window()->windowHandle();
    // The drop is played on the window and not on the viewport, since a running drag takes its
    // mouse events from the window system's level. The point therefore has to be converted.
    const QPoint dropInWindow = viewport->mapTo(m_pEditor->window(), drop);
    QCursor::setPos(viewport->mapToGlobal(press));
    QCoreApplication::processEvents();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
    bool dragging = false;
    // Runs inside the drag's own event loop when a drag started, after the move otherwise.
    QTimer::singleShot(100, this, [&]() {
        // The drag is found as a child of the editor, so this works as long as the editor creates
        // its QDrag with itself as parent.
        dragging = m_pEditor->findChild<QDrag*>() != nullptr;
        QTest::mouseMove(window, dropInWindow);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, dropInWindow);
    });
    // Built by hand to report the left button as held, which a drag needs in order to start. If
    // one starts, sendEvent returns only once the drop has ended its loop.
    QMouseEvent moveEvent(QEvent::MouseMove, move, viewport->mapToGlobal(move), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(viewport, &moveEvent);
    // Longer than the timer's 100 ms, so the release also happens when no drag started, and before
    // the lambda's references to local variables become invalid.
    QTest::qWait(300);
    return dragging;
}

void TestKVTextEditInput::dragStartsBeyondTheStartDistance_data()
{
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("dragging");

    // The limit itself is not enough. With Qt's usual distance of 10, a move of 10 pixels is still
    // a click and 11 start the drag.
    QTest::newRow("the start distance") << 0 << false;
    QTest::newRow("one pixel more") << 1 << true;
}

void TestKVTextEditInput::dragStartsBeyondTheStartDistance()
{
    QFETCH(int, extra);
    QFETCH(bool, dragging);
    if (!hasWindowSystem())
        QSKIP(NeedsWindowSystem);

    m_pEditor->setHtml("alpha beta gamma");
    showEditor();
    QTextCursor cursor = m_pEditor->textCursor();
    // "beta" covers positions 6 to 9, so the selection runs from 6 to 10 and the press at 8 falls
    // inside it. A press outside would begin a new selection instead of a drag.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    m_pEditor->setTextCursor(cursor);
    const QPoint press = viewportPointOf(8);
    const QPoint move = press + QPoint(QApplication::startDragDistance() + extra, 0);
    QCOMPARE(dragFrom(press, move, move), dragging);
    QCOMPARE(m_pEditor->toPlainText(), QStringLiteral("alpha beta gamma"));
}

void TestKVTextEditInput::selfDropIsRefused_data()
{
    QTest::addColumn<int>("dropPosition");
    QTest::addColumn<QString>("plainText");

    QTest::newRow("on the selection's start") << 6 << "alpha beta gamma";
    QTest::newRow("on the selection's end") << 10 << "alpha beta gamma";
    // Position 13 lies between "ga" and "mma". Once "beta" is taken out, that place is 13 - 4 = 9
    // in "alpha  gamma", and inserting there gives the expected text with both blanks left behind.
    QTest::newRow("two characters beyond its end") << 13 << "alpha  gabetamma";
}

void TestKVTextEditInput::selfDropIsRefused()
{
    QFETCH(int, dropPosition);
    QFETCH(QString, plainText);
    if (!hasWindowSystem())
        QSKIP(NeedsWindowSystem);

    m_pEditor->setHtml("alpha beta gamma");
    showEditor();
    QTextCursor cursor = m_pEditor->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    m_pEditor->setTextCursor(cursor);
    const QPoint press = viewportPointOf(8);
    QTextCursor drop(m_pEditor->document());
    drop.setPosition(dropPosition);
    // Uses the bare cursor rectangle instead of viewportPointOf, because the drop has to land on
    // the boundary itself and not one pixel inside the next character.
    QVERIFY(dragFrom(press, press + QPoint(0, 20), m_pEditor->cursorRect(drop).center()));
    QCOMPARE(m_pEditor->toPlainText(), plainText);
    // A refused drop must not leave an empty undo step; only the row that really moves the word
    // may have one.
    QCOMPARE(m_pEditor->document()->isUndoAvailable(), plainText != QLatin1String("alpha beta gamma"));
}

void TestKVTextEditInput::movedPictureUndoesInOneStep()
{
    if (!hasWindowSystem())
        QSKIP(NeedsWindowSystem);

    m_pEditor->setHtml("start " + pictureTag(m_picture) + " and the end of the text");
    showEditor();
    KVTextObject* picture = liveObjectsOfClass("KVImageTextObject").first();
    // Taken as a number before the drag, since the picture may be represented by another object
    // after the move and again after the undo.
    const int before = picture->pos();
    const QString original = m_pEditor->toPlainText();
    const QPoint press = viewportCentreOf(picture);
    QVERIFY(dragFrom(press, press + QPoint(0, QApplication::startDragDistance() + 5),
                     viewportPointOf(original.size() - 1)));
    QCOMPARE(liveObjectsOfClass("KVImageTextObject").size(), 1);
    QVERIFY(liveObjectsOfClass("KVImageTextObject").first()->pos() > before);
    QVERIFY(m_pEditor->toPlainText() != original);

    // A move is a removal and an insertion. One undo has to take back both, else the picture would
    // be missing or present twice.
    m_pEditor->undo();
    QCOMPARE(m_pEditor->toPlainText(), original);
    QCOMPARE(liveObjectsOfClass("KVImageTextObject").size(), 1);
    QCOMPARE(liveObjectsOfClass("KVImageTextObject").first()->pos(), before);
}

// --- Character formatting, lists and links --------------------------------

void TestKVTextEditInput::boldWithoutSelection()
{
    m_pEditor->setHtml("hello world");
    QTextCursor cursor = m_pEditor->textCursor();
    // Position 8 lies in "world", which covers 6 to 10, so only that word may become bold while
    // "hello" stays normal.
    cursor.setPosition(8);
    m_pEditor->setTextCursor(cursor);
    QSignalSpy disabled(m_pEditor.get(), &KVTextEdit::signalDisableTypeChange);
    QSignalSpy merged(m_pEditor.get(), &KVTextEdit::formatMerged);

    m_pEditor->setBold(true, QTextCursor::WordUnderCursor);
    QCOMPARE(formatAt(2).fontWeight(), int(QFont::Normal));
    QCOMPARE(formatAt(6).fontWeight(), int(QFont::Bold));
    QCOMPARE(formatAt(10).fontWeight(), int(QFont::Bold));
    // The word is formatted without being left selected, and the current format turns bold so that
    // text typed next matches it.
    QVERIFY(!m_pEditor->textCursor().hasSelection());
    QCOMPARE(m_pEditor->currentCharFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(disabled.count(), 1);
    QCOMPARE(merged.count(), 1);
}

void TestKVTextEditInput::wholeDocumentBold()
{
    m_pEditor->setHtml("one two<br/>three");
    m_pEditor->setBold(true, QTextCursor::Document);
    // characterCount() includes the final paragraph end, which has no character format to check.
    // Here it is 14, for 7 letters and blanks, a line break and 5 letters, so positions 0 to 12
    // are visited.
    for (int position = 0; position < m_pEditor->document()->characterCount() - 1; ++position)
        QCOMPARE(formatAt(position).fontWeight(), int(QFont::Bold));
}

void TestKVTextEditInput::fontSizes_data()
{
    QTest::addColumn<QString>("size");
    // Zero stands for a refused entry: the size must then stay at the 11 points of the loaded text
    // and no signal may be sent.
    QTest::addColumn<double>("points");

    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("negative") << "-1" << 0.0;
    QTest::newRow("word") << "abc" << 0.0;
    QTest::newRow("fraction") << "7.5" << 7.5;
    QTest::newRow("whole") << "14" << 14.0;
}

void TestKVTextEditInput::fontSizes()
{
    QFETCH(QString, size);
    QFETCH(double, points);

    m_pEditor->setHtml("<span style=\"font-size:11pt\">word</span>");
    QSignalSpy disabled(m_pEditor.get(), &KVTextEdit::signalDisableTypeChange);
    m_pEditor->changeFontSize(size);
    QCOMPARE(formatAt(1).fontPointSize(), points > 0 ? points : 11.0);
    QCOMPARE(disabled.count(), points > 0 ? 1 : 0);
}

void TestKVTextEditInput::invalidColourChangesNothing()
{
    m_pEditor->setHtml("word");
    QSignalSpy disabled(m_pEditor.get(), &KVTextEdit::signalDisableTypeChange);
    // A default QColor is invalid, as after a cancelled colour choice. It must not set a brush at
    // all, which is why the property and not the colour is checked.
    m_pEditor->changeColor(QColor());
    QVERIFY(!formatAt(1).hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(disabled.count(), 0);
    m_pEditor->changeColor(Qt::darkGreen);
    QCOMPARE(formatAt(1).foreground().color(), QColor(Qt::darkGreen));
    QCOMPARE(disabled.count(), 1);
}

void TestKVTextEditInput::listToggles_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("inList");
    QTest::addColumn<int>("style");

    // The same style a second time switches the list off, another style replaces it. The style
    // column is not looked at when no list remains.
    QTest::newRow("bullet on bullet ends the list") << int(QTextListFormat::ListDisc) << false << 0;
    QTest::newRow("numbers on bullet start a numbered list") << int(QTextListFormat::ListDecimal) << true
                                                             << int(QTextListFormat::ListDecimal);
}

void TestKVTextEditInput::listToggles()
{
    QFETCH(int, second);
    QFETCH(bool, inList);
    QFETCH(int, style);

    m_pEditor->setHtml("item");
    m_pEditor->insertList(QTextListFormat::ListDisc);
    QCOMPARE(m_pEditor->textCursor().currentList()->format().style(), QTextListFormat::ListDisc);
    m_pEditor->insertList(QTextListFormat::Style(second));
    QTextList* list = m_pEditor->textCursor().currentList();
    QCOMPARE(list != nullptr, inList);
    if (list)
        QCOMPARE(int(list->format().style()), style);
    else
        QCOMPARE(m_pEditor->textCursor().blockFormat().indent(), 0);
}

void TestKVTextEditInput::indentLeftStopsAtZero()
{
    m_pEditor->setHtml("text");
    m_pEditor->indentRight();
    QCOMPARE(m_pEditor->textCursor().blockFormat().indent(), 1);
    m_pEditor->indentLeft();
    // One step more than was indented, to show that the level does not become negative.
    m_pEditor->indentLeft();
    QCOMPARE(m_pEditor->textCursor().blockFormat().indent(), 0);
}

void TestKVTextEditInput::linkTargets_data()
{
    QTest::addColumn<QString>("entered");
    // The address the link ends up with; empty means that no link is made. An entry without a
    // scheme is completed, an accepted scheme is kept as entered.
    QTest::addColumn<QString>("target");

    QTest::newRow("bare address gets http") << "example.org/page" << "http://example.org/page";
    QTest::newRow("https kept") << "https://example.org" << "https://example.org";
    QTest::newRow("ftps kept") << "ftps://files.example.org/a" << "ftps://files.example.org/a";
    QTest::newRow("mailto kept") << "mailto:anna@example.org" << "mailto:anna@example.org";
    QTest::newRow("spaces only") << "   " << QString();
    QTest::newRow("script address") << "javascript:alert(1)" << QString();
}

void TestKVTextEditInput::linkTargets()
{
    QFETCH(QString, entered);
    QFETCH(QString, target);

    KVScriptedDialogPresenter presenter;
    // The answer is scripted in advance, because insertLink asks through the dialog and returns
    // only when it is answered.
    presenter.answerWithText("yes", entered);
    m_pEditor->setHtml("see ");
    m_pEditor->moveCursor(QTextCursor::End);
    m_pEditor->insertLink();
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::EditorLinkDialogTitle));
    if (target.isEmpty()) {
        QCOMPARE(m_pEditor->toPlainText(), QStringLiteral("see "));
        QVERIFY(!m_pEditor->toHtml().contains("href"));
        return;
    }
    QCOMPARE(m_pEditor->toPlainText(), "see " + target);
    // "see " takes positions 0 to 3, so position 5 is the second character of the link.
    const QTextCharFormat link = formatAt(5);
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), target);
    QCOMPARE(link.foreground().color(), QColor(Qt::blue));
    QCOMPARE(link.underlineStyle(), QTextCharFormat::SingleUnderline);
}

void TestKVTextEditInput::typingAtLinkEdge_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("extendsLink");

    // Typing behind a link leaves it when text follows, but continues it when the link ends its
    // paragraph. In the last row 9 is the end of "text link", where the character before the
    // cursor is the only neighbour.
    QTest::newRow("end of a link before text") << "<a href=\"http://a.org\">link</a> rest" << 4 << false;
    QTest::newRow("inside a link") << "<a href=\"http://a.org\">link</a> rest" << 2 << true;
    QTest::newRow("link ending its paragraph") << "text <a href=\"http://a.org\">link</a>" << 9 << true;
}

void TestKVTextEditInput::typingAtLinkEdge()
{
    QFETCH(QString, html);
    QFETCH(int, position);
    QFETCH(bool, extendsLink);

    m_pEditor->setHtml(html);
    showEditor();
    QTextCursor cursor = m_pEditor->textCursor();
    cursor.setPosition(position);
    m_pEditor->setTextCursor(cursor);
    QTest::keyClicks(m_pEditor.get(), "Z");
    QCOMPARE(m_pEditor->toPlainText().at(position), QChar('Z'));
    QCOMPARE(formatAt(position).isAnchor(), extendsLink);
}

void TestKVTextEditInput::linksShowBlue()
{
    m_pEditor->setHtml("<a href=\"http://a.org\" style=\"color:#00ff00; text-decoration:none\">green</a>");
    showEditor();
    const QTextBlock block = m_pEditor->document()->firstBlock();
    // These formats belong to the layout and change just what is drawn. The document keeps its own
    // green, as the last check shows, so showing links in blue does not alter the stored card.
    const QVector<QTextLayout::FormatRange> shown = block.layout()->formats();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first().format.foreground().color(), QColor(Qt::blue));
    QCOMPARE(shown.first().format.underlineStyle(), QTextCharFormat::SingleUnderline);
    QCOMPARE(formatAt(1).foreground().color(), QColor("#00ff00"));
}

// --- Vocabulary layout -----------------------------------------------------

QString TestKVTextEditInput::fillVocabularyEditor(const QString& html)
{
    setCardType(KVConnection::FilecardTypeVocabulary);
    m_pEditor->setHtml(html);
    showEditor();
    m_pEditor->formatVocabCard();
    QString bold;
    for (int position = 0; position < m_pEditor->document()->characterCount() - 1; ++position)
        bold.append(formatAt(position).fontWeight() == QFont::Bold ? QChar('B') : QChar('.'));
    return bold;
}

void TestKVTextEditInput::vocabularyRuns_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("marks");

    // Marks follow "one two three": a blank between bold words joins them into one run of 3 + 1 +
    // 3 = 7 characters, and the remaining 6 are plain.
    QTest::newRow("bold words with a blank between") << "<b>one</b> <b>two</b> three" << "BBBBBBB......";
    // A word between them separates the runs, and only the first stays the marked term; "two"
    // loses its bold.
    QTest::newRow("bold words with a word between") << "<b>one</b> x <b>two</b>" << "BBB......";
    // Without bold text the first line is taken as the term: 10 characters, then the line break
    // and 6 letters unmarked. In the row below the first line is blank, so the term is the next
    // one.
    QTest::newRow("no bold text") << "first line<br/>second" << "BBBBBBBBBB.......";
    QTest::newRow("blank first line") << "<br/>term" << ".BBBB";
}

void TestKVTextEditInput::vocabularyRuns()
{
    QFETCH(QString, html);
    QFETCH(QString, marks);

    QCOMPARE(fillVocabularyEditor(html), marks);
    QTextCursor cursor(m_pEditor->document());
    cursor.movePosition(QTextCursor::End);
    QCOMPARE(int(cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
    const int term = marks.indexOf('B');
    QCOMPARE(formatAt(term).fontPointSize(), 22.5);
    QCOMPARE(formatAt(term).background().color(), QColor(Qt::lightGray));
    // The last unmarked character. In the row with the blank first line this is the line break at
    // position 0, which gets the plain format as well.
    const int plain = marks.lastIndexOf('.');
    QCOMPARE(formatAt(plain).fontPointSize(), 22.5);
    QCOMPARE(formatAt(plain).background().color(), QColor(Qt::white));
}

void TestKVTextEditInput::setVocabOnWordAndBlank_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("marks");

    // Positions are 0 to 4 for "alpha", 5 and 6 for the two paragraph ends and 7 to 10 for "beta".
    // The mark moves from the first word to the new one.
    QTest::newRow("inside a word") << 8 << ".......BBBB";
    // An empty line offers no word, so the call just clears the mark set before.
    QTest::newRow("on an empty line") << 6 << "...........";
}

void TestKVTextEditInput::setVocabOnWordAndBlank()
{
    QFETCH(int, position);
    QFETCH(QString, marks);

    setCardType(KVConnection::FilecardTypeVocabulary);
    m_pEditor->setPlainText("alpha\n\nbeta");
    showEditor();
    QTextCursor cursor = m_pEditor->textCursor();
    // First mark "alpha", so that the second call has an existing mark to move or to clear.
    cursor.setPosition(2);
    m_pEditor->setTextCursor(cursor);
    m_pEditor->setVocab();
    cursor.setPosition(position);
    m_pEditor->setTextCursor(cursor);
    m_pEditor->setVocab();
    QString bold;
    for (int i = 0; i < marks.size(); ++i)
        bold.append(formatAt(i).fontWeight() == QFont::Bold ? QChar('B') : QChar('.'));
    QCOMPARE(bold, marks);
    // Formatting the word must not move the cursor or leave the word selected.
    QCOMPARE(m_pEditor->textCursor().position(), position);
    QVERIFY(!m_pEditor->textCursor().hasSelection());
}

void TestKVTextEditInput::centredTopMargins_data()
{
    QTest::addColumn<int>("documentHeight");
    QTest::addColumn<int>("oldMargin");
    QTest::addColumn<int>("widgetHeight");
    QTest::addColumn<int>("margin");

    // The old margin is part of the document height and comes off first: 140 - 20 = 120 of
    // content, (300 - 120) / 2 = 90, less 2 gives 88. Counting the old margin as content would
    // shift the text on each new call.
    QTest::newRow("worked example") << 140 << 20 << 300 << 88;
    // Nothing is free, as 400 - 2 exceeds 300, so the margin stays as it was.
    QTest::newRow("content taller than the pane") << 400 << 2 << 300 << 2;
    QTest::newRow("content as tall as the pane") << 302 << 2 << 300 << 2;
    // Half of two free pixels less 2 would be -1, so the margin stops at 0. Ten free pixels give 5
    // - 2 = 3.
    QTest::newRow("two pixels free") << 298 << 0 << 300 << 0;
    QTest::newRow("three pixels free") << 297 << 0 << 300 << 0;
    QTest::newRow("ten pixels free") << 290 << 0 << 300 << 3;
}

void TestKVTextEditInput::centredTopMargins()
{
    QFETCH(int, documentHeight);
    QFETCH(int, oldMargin);
    QFETCH(int, widgetHeight);
    QFETCH(int, margin);

    QCOMPARE(KVVocabPlacement::centredTopMargin(documentHeight, oldMargin, widgetHeight), margin);
}

void TestKVTextEditInput::vocabularyPlacement_data()
{
    QTest::addColumn<int>("learnViewMode");
    QTest::addColumn<int>("editorType");
    // Fixed rows take a top margin of 20; the others are centred in the pane.
    QTest::addColumn<bool>("fixed");

    QTest::newRow("card edit view question") << 0 << int(KVConnection::KVTextEditTypeQuestion) << true;
    QTest::newRow("card edit view answer") << 0 << int(KVConnection::KVTextEditTypeAnswer) << true;
    QTest::newRow("learn view answer") << 1 << int(KVConnection::KVTextEditTypeAnswer) << true;
    QTest::newRow("learn view question") << 1 << int(KVConnection::KVTextEditTypeQuestion) << false;
    QTest::newRow("image pane") << 0 << int(KVConnection::KVTextEditTypeVocabQuestionImage) << false;
}

void TestKVTextEditInput::vocabularyPlacement()
{
    QFETCH(int, learnViewMode);
    QFETCH(int, editorType);
    QFETCH(bool, fixed);

    setCardType(KVConnection::FilecardTypeVocabulary);
    m_pEditor->m_learnViewMode = learnViewMode;
    m_pEditor->setTextEditType(KVConnection::KVTextEditType(editorType));
    m_pEditor->setHtml("term");
    showEditor();
    // Worked out before the call under test, because it reads the margin that the call is about to
    // replace.
    const int expected = fixed ? 20
                               : KVVocabPlacement::centredTopMargin(
                                   int(m_pEditor->document()->size().height()),
                                   int(m_pEditor->document()->rootFrame()->frameFormat().topMargin()),
                                   m_pEditor->height());
    m_pEditor->alignVerticalForVocab();
    const QTextFrameFormat format = m_pEditor->document()->rootFrame()->frameFormat();
    QCOMPARE(int(format.topMargin()), expected);
    // Guards the centred rows: a pane in which centring also gave about 20 could not tell the two
    // rules apart.
    QVERIFY(fixed || expected > 20);
    QCOMPARE(format.border(), 1.0);
    // Placement is layout and not an edit. If it marked the document as modified, losing focus
    // would ask for a save although the user changed nothing.
    QVERIFY(!m_pEditor->document()->isModified());
}

void TestKVTextEditInput::nothingPlacedWhilePerformanceSaving()
{
    setCardType(KVConnection::FilecardTypeVocabulary);
    // An editor type that is centred, so its margin depends on the height. With a fixed margin the
    // resize below would show nothing.
    m_pEditor->setTextEditType(KVConnection::KVTextEditTypeVocabQuestionImage);
    m_pEditor->setHtml("term");
    showEditor();
    const qreal before = m_pEditor->document()->rootFrame()->frameFormat().topMargin();
    KVTextEdit::savePerformance(true);
    // The new height would call for another margin, both through the resize event and through the
    // direct call after it. While the switch is on, neither may change the frame.
    m_pEditor->resize(400, 500);
    QCoreApplication::processEvents();
    m_pEditor->alignVerticalForVocab();
    QCOMPARE(m_pEditor->document()->rootFrame()->frameFormat().topMargin(), before);
    KVTextEdit::savePerformance(false);
    m_pEditor->alignVerticalForVocab();
    QVERIFY(m_pEditor->document()->rootFrame()->frameFormat().topMargin() != before);
}

void TestKVTextEditInput::learnAnswerIsNeverMarked()
{
    setCardType(KVConnection::FilecardTypeVocabulary);
    m_pEditor->m_learnViewMode = 1;
    m_pEditor->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    showEditor();
    m_pEditor->setFocus();
    QTest::keyClicks(m_pEditor.get(), "haus");
    // Makes the typed answer bold on purpose, as a marked term would be; the next key press then
    // has to remove it.
    m_pEditor->setBold(true, QTextCursor::Document);
    QCOMPARE(formatAt(1).fontWeight(), int(QFont::Bold));
    QTest::keyClicks(m_pEditor.get(), "e");
    // Waits for the change because it may come only after the event loop has run, not within the
    // key press itself. Position 4 below is the newly typed letter.
    QTRY_COMPARE(formatAt(1).fontWeight(), int(QFont::Normal));
    QCOMPARE(formatAt(4).fontWeight(), int(QFont::Normal));
    QCOMPARE(formatAt(1).fontPointSize(), 22.5);
    QCOMPARE(int(m_pEditor->document()->rootFrame()->frameFormat().topMargin()), 20);
}

void TestKVTextEditInput::screenshot()
{
    // Puts bold text, a link, a superscript, a picture and a player into one paragraph, which
    // insertList then turns into a list item. The test saves an image and checks nothing itself.
    m_pEditor->setHtml("A <b>bold</b> word, a <a href=\"http://example.org\">link</a>, x<sup>2</sup> and a picture "
                       + pictureTag(m_picture) + " beside a player " + audioTag(m_audio));
    m_pEditor->insertList(QTextListFormat::ListDisc);
    showEditor();
    KVScreenshot::save(*m_pEditor, QStringLiteral("texteditinput-formatting"));
}

KV_TEST_MAIN(TestKVTextEditInput)

#include "tst_kvtexteditinput.moc"
