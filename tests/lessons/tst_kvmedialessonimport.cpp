/*
 * Runs the import of media into lessons end to end with QtTest: a row writes a source file,
 * scripts the answer of the file dialog, starts the import, and then checks the notices, the tree,
 * the database rows and the media folder against each other. Success must show in all of these
 * places at once, and a refusal must leave the two lessons of the fixture as the only ones. The
 * rows share global state, such as the program language, the progress dialog's delay and the media
 * folder, so init sets it up and cleanup undoes it around each row. Tests that change the delay
 * themselves put it back before they check the outcome, because a failed check leaves the test
 * function at once.
 */
#include <limits>
#include <memory>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "KVDatabase.h"
#include "KVDialog.h"
#include "KVEbookArchive.h"
#include "KVEpubFixture.h"
#include "KVFileDialogHandler.h"
#include "KVDiskFull.h"
#include "KVFixedPlatformIdentity.h"
#include "KVFullDiskFile.h"
#include "KVIODevice.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVMediaService.h"
#include "KVMyLessonsGuiState.h"
#include "KVProgressDialog.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVChangingFile.h"
#include "KVMultimediaLessonImport.h"
#include "KVOffThreadRead.h"
#include "KVProgressPresenter.h"
#include "KVTaggedZeros.h"
#include "KVPipeOrDevice.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/app.h"
#include "texts/lessons-views.h"
#include "texts/media-ebook.h"
#include "texts/media.h"

// Lets a QVariant carry the pointer, so that the argument recorded by QSignalSpy can be read back
// with value<KVLesson*>(). The matching qRegisterMetaType call is in init.
Q_DECLARE_METATYPE(KVLesson*)

namespace {

// The data rows store a kind as int, since QFETCH needs a type known to the meta-object system,
// and the tests cast it back with Kind(kind).
enum Kind { Video, Epub, Attachment };

// Each kind as the rows name it.
const QList<QPair<int, const char*>> KindNames{{Video, "video"}, {Epub, "e-book"}, {Attachment, "attachment"}};

// The source file a row chooses for a lesson of the kind.
QString sourceName(int kind)
{
    // The extension decides what sourceFile writes: the name for Epub ends in .epub and gets a
    // real book, while the other two get patterned bytes.
    return kind == Video ? QStringLiteral("Reise.mp4")
         : kind == Epub  ? QStringLiteral("Roman.epub")
                         : QStringLiteral("Grammatik.pdf");
}

// The same name is registered in initTestCase and given to the current user in init. The two must
// agree for the registration to apply to the user who imports.
const QString Anna = QStringLiteral("anna@example.org");

// A repeatable pattern, so that a copy can be compared byte for byte with its source. The factor
// 97 is odd, so 256 neighbouring positions run through all byte values, and i / 509 shifts the
// sequence by one every 509 bytes, so that a misplaced block shows. The bytes begin 0, 97, 194, 35
// (291 % 256), and byte 509 is 222 where it would be 221 without the shift. The product is
// computed in int, which holds for the largest size used here, 10,485,761 bytes.
QByteArray sampleBytes(qint64 size)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 97 + i / 509) % 256);
    return bytes;
}

// A sound e-book of about size bytes: a chapter, and a picture of noise that
// does not compress.
QByteArray sampleBook(qint64 size)
{
    // The size is that of the picture alone. The finished book also holds the chapter and the
    // archive's own records, so tests must not expect a file of exactly this length.
    KVEpubFixture book(QStringLiteral("Roman"));
    book.addChapter(QStringLiteral("Anfang"), QStringLiteral("<p>Es war einmal.</p><img src=\"img/rauschen.bin\"/>"));
    book.addFile(QStringLiteral("img/rauschen.bin"), sampleBytes(size), QStringLiteral("application/octet-stream"));
    return book.build();
}

// A book with one entry of zeros whose real and declared sizes are given apart. Equal values make
// an honest but huge entry; a small declaredSize makes an entry that unpacks to far more than it
// announces.
QByteArray bookWithZeroEntry(qint64 size, qint64 declaredSize)
{
    KVEpubFixture book(QStringLiteral("Leer"));
    book.addChapter(QStringLiteral("Leer"), QStringLiteral("<p>Nichts.</p>"));
    book.addZeroFile(QStringLiteral("img/leer.png"), size, declaredSize, QStringLiteral("image/png"));
    return book.build();
}

// Entries of zeros, each within the bound of one entry.
QByteArray bookWithZeroEntries(int count, qint64 size)
{
    KVEpubFixture book(QStringLiteral("Viel"));
    book.addChapter(QStringLiteral("Viel"), QStringLiteral("<p>Nichts.</p>"));
    // The index goes into the name so that the archive has no duplicate entries. Real and declared
    // size are the same here: these books can be refused for their sum, not for a false
    // declaration.
    for (int index = 0; index < count; ++index)
        book.addZeroFile(QStringLiteral("img/leer%1.png").arg(index), size, size, QStringLiteral("image/png"));
    return book.build();
}

// A book that is sound except for the container left out, so that a refusal can be traced to that
// one fault.
QByteArray bookWithoutContainer()
{
    KVEpubFixture book(QStringLiteral("Ohne Verzeichnis"));
    book.addChapter(QStringLiteral("Anfang"), QStringLiteral("<p>Es war einmal.</p>"));
    book.leaveOutContainer();
    return book.build();
}

// Case is ignored so that the row with "book.EPUB" also gets a real book. The name "book" without
// extension does not match and gets patterned bytes, which is enough because that row is refused
// by its name.
bool isBookName(const QString& name)
{
    return name.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive);
}

// Reads the raw bytes on disk without any decoding. A file that cannot be opened gives an empty
// array, so comparing with it proves something only where the expected bytes are not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names relative to the media folder, with subfolders counted so that a leftover folder is noticed
// as well. A folder that does not exist gives an empty list, which the tests accept as nothing
// stored.
QStringList mediaFolderEntries()
{
    return QDir(KVSettingsService::getDefaultMediaDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// The extensions as they are inserted into the notice for an unsupported attachment. The text is
// compared as a whole, so order, commas and spaces must match what the program builds.
QString attachmentList()
{
    return QStringLiteral(".doc, .docx, .odt, .pdf, .txt, .rtf, .xls, .xlsx, .ods, .csv, .ppt, .pptx, .odp, .eml, "
                          ".html, .md");
}

}

// Video, e-book and attachment lessons imported into the lesson tree of a
// real database, files chosen through the file dialog seam and notices
// answered by the scripted presenter.
class TestKVMediaLessonImport : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, then init and cleanup around each data row. A slot ending in
    // _data fills the table for the test of the same name, so renaming one without the other
    // separates the test from its rows.
    void initTestCase();
    void init();
    void cleanup();

    void dialogsAskForTheirKind_data();
    void dialogsAskForTheirKind();
    void fileChecks_data();
    void fileChecks();
    void completedImportLeavesTheLessonSelected_data();
    void completedImportLeavesTheLessonSelected();
    void failuresLeaveNothingBehind_data();
    void failuresLeaveNothingBehind();
    void nearlyFullMediaDiskIsNamed_data();
    void nearlyFullMediaDiskIsNamed();
    void brokenBooksAreRefused_data();
    void brokenBooksAreRefused();
    void specialFilesAreRefusedUnopened_data();
    void specialFilesAreRefusedUnopened();
    void oversizedBookIsRefusedUnread();
    void fileChangedWhileCopiedIsRefused_data();
    void fileChangedWhileCopiedIsRefused();
    void bookCheckRunsBehindItsProgressDialog();
    void mediaCopiesShowTheirProgressOneAtATime();
    void audioIsStoredWithoutItsTagAreas_data();
    void audioIsStoredWithoutItsTagAreas();

private:
    // An e-book's name gets a sound book.
    QString sourceFile(const QString& name, qint64 size);
    // Writes exactly the given bytes whatever the name says, which the tests of broken books need.
    QString sourceFile(const QString& name, const QByteArray& bytes);
    // Calls the media service directly and returns its result, while runMenuCommand goes through
    // the tree's slots, which return nothing.
    bool import(Kind kind);
    void runMenuCommand(Kind kind);
    QModelIndex indexOf(KVLesson* lesson);
    void select(KVLesson* lesson);
    int scalar(const QString& statement) const;
    QVariant value(const QString& statement) const;

    // The first seven objects are created in init and deleted in cleanup, so no state of theirs
    // passes from one row to the next. The pointers are not reset to null: they are valid only
    // between these two calls.
    QTemporaryDir* m_pSources = nullptr;
    KVLessonTreeFixture* m_pFixture = nullptr;
    KVTreeViewCategoryLesson* m_pTree = nullptr;
    QAbstractItemModelTester* m_pTester = nullptr;
    KVMediaService* m_pService = nullptr;
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
    KVScriptedFileDialogPresenter* m_pFileDialogs = nullptr;
    // These two belong to the fixture and are the baseline of the counts: two rows in the tree
    // mean nothing was imported, three mean one new lesson. m_pFilm is the multimedia lesson below
    // which an import is refused.
    KVLesson* m_pLesson = nullptr;
    KVLesson* m_pFilm = nullptr;
};

void TestKVMediaLessonImport::initTestCase()
{
    // The encrypted copies need a user registered on this computer.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    // The reload follows the installation of the fixed identity, and the user is added after both.
    // Keep this order, since what is registered here must belong to the identity that the imports
    // later run under.
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVUserSettingsService::setRegId(Anna, QStringLiteral("registration-1"));
}

void TestKVMediaLessonImport::init()
{
    // Registered at run time so that the signal spy can store the lesson pointer as an argument.
    qRegisterMetaType<KVLesson*>();
    // Some expected texts are written out in German, such as the file filters and the notice for
    // an oversized book, so the language must be set before anything is shown.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    // The remembered directories are static and would outlast a row. dialogsAskForTheirKind
    // expects the dialog to start in the home directory, which holds only if no earlier choice is
    // remembered.
    KVFileDialogHandler::LastDirectories.clear();
    m_pSources = new QTemporaryDir;
    m_pFixture = new KVLessonTreeFixture;
    m_pLesson = m_pFixture->addLesson(QStringLiteral("Vokabeln"));
    m_pFilm = m_pFixture->addLesson(QStringLiteral("Film"), nullptr, true);
    m_pFixture->markAllStored();
    KVUserController::instance()->getCurrentUser()->setName(Anna);
    m_pTree = new KVTreeViewCategoryLesson;
    m_pTree->setModel(&m_pTree->categoryLessonModel());
    // Checks the model's consistency on each change during an import and reports a violation as a
    // failure of the running test, even where the test itself looks only at the row count.
    m_pTester = new QAbstractItemModelTester(&m_pTree->categoryLessonModel(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_pTree->slotCategoryChanged(&m_pFixture->category());
    // Starts with no lesson selected, so that an import lands at the top level of the category
    // unless a test selects a lesson first.
    m_pTree->clearTreeSelection();
    m_pService = new KVMediaService(KVMediaService::StoringModeEncrypt);
    m_pPresenter = new KVScriptedDialogPresenter;
    m_pFileDialogs = new KVScriptedFileDialogPresenter;
    // The rows answer the dialogs they expect; the progress dialog, which
    // shows only for a slow import, would be closed as a cancel.
    KVProgressDialog::setShowDelay(std::numeric_limits<int>::max());
}

void TestKVMediaLessonImport::cleanup()
{
    // The objects go in the reverse order of their creation: the tester before the tree whose
    // model it watches, and the tree before the fixture whose lessons it shows.
    delete m_pFileDialogs;
    delete m_pPresenter;
    delete m_pService;
    delete m_pTester;
    delete m_pTree;
    delete m_pFixture;
    delete m_pSources;
    // Accepted imports leave their copies here. Without the removal the next row would find them
    // and fail its check for an empty folder.
    QDir(KVSettingsService::getDefaultMediaDir()).removeRecursively();
    // QtTest runs cleanup after a failed or skipped row too, so the delay is back at its default
    // even when a test left early.
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
}

QString TestKVMediaLessonImport::sourceFile(const QString& name, qint64 size)
{
    return sourceFile(name, isBookName(name) ? sampleBook(size) : sampleBytes(size));
}

QString TestKVMediaLessonImport::sourceFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_pSources->filePath(name);
    QFile file(path);
    // Ends the whole run, since a row without its source would test nothing. QVERIFY cannot be
    // used here: it returns without a value, and this function must return a string. The file is
    // closed by its destructor on return, so the bytes are on disk before the path is used.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the source file %s", qPrintable(path));
    return path;
}

bool TestKVMediaLessonImport::import(Kind kind)
{
    switch (kind) {
    case Video:
        return m_pService->importLessonVideo(m_pTree);
    case Epub:
        return m_pService->importLessonEpub(m_pTree);
    case Attachment:
        // Leaves the switch for the return below it, so that the compiler sees a return value on
        // every path.
        break;
    }
    return m_pService->importLessonAttachmentDialog(m_pTree);
}

void TestKVMediaLessonImport::runMenuCommand(Kind kind)
{
    switch (kind) {
    case Video:
        m_pTree->slotImportVideo();
        return;
    case Epub:
        m_pTree->slotImportEpub();
        return;
    case Attachment:
        m_pTree->slotImportAttachment();
        return;
    }
}

QModelIndex TestKVMediaLessonImport::indexOf(KVLesson* lesson)
{
    QModelIndex index;
    m_pTree->categoryLessonModel().findLessonIndex(index, lesson);
    return index;
}

// Selects the lesson as a click would and then checks that it has become the current lesson of the
// shared GUI state. The rows that import below a lesson or below a multimedia lesson depend on
// that.
void TestKVMediaLessonImport::select(KVLesson* lesson)
{
    m_pTree->selectionModel()->setCurrentIndex(indexOf(lesson), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), lesson);
}

// A NULL or missing value turns into 0 through toInt. For a lesson at the top level the parent
// column may therefore be NULL or 0 and the comparison with 0 holds either way.
int TestKVMediaLessonImport::scalar(const QString& statement) const
{
    return value(statement).toInt();
}

QVariant TestKVMediaLessonImport::value(const QString& statement) const
{
    return m_pFixture->database().scalar(statement);
}

void TestKVMediaLessonImport::dialogsAskForTheirKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("filter");
    // The filters are compared character by character, so the spaces count: the trailing one here
    // ends up before the closing bracket, as in "*.3gp )".
    const QString videos = QStringLiteral("*.ogg *.ogv *.mp4 *.mpg *.mpeg *.ps *.avi *.asf *.wmv *.wma *.mkv *.mka "
                                          "*.webm *.divx *.m2ts *.mts *.mov *.qt *.flv *.3gp ");
    QTest::newRow("video") << int(Video) << QStringLiteral("Videodateien ( %1)").arg(videos);
    QTest::newRow("e-book") << int(Epub) << QStringLiteral("Epub (*.epub) ");
    QTest::newRow("attachment: all files") << int(Attachment) << QString();
    // The card edit view's audio dialog.
    QTest::newRow("audio") << -1 << QStringLiteral("Audiodateien ( *.mp3 *.wav *.aiff )");
}

void TestKVMediaLessonImport::dialogsAskForTheirKind()
{
    QFETCH(int, kind);
    QFETCH(QString, filter);
    // -1 is not a Kind. It marks the audio dialog, which hands back a file name through its
    // parameter instead of importing a lesson.
    if (kind == -1) {
        // Starts with a text so that the check below proves the cancelled dialog cleared the name,
        // and did not merely leave it as it was.
        QString fileName = QStringLiteral("unchanged");
        m_pService->prepareFiledialogAndGetFilenameAudio(fileName);
        QVERIFY(fileName.isEmpty());
    } else {
        // Cancelled: nothing is created and nothing is said.
        QVERIFY(!import(Kind(kind)));
        QCOMPARE(m_pTree->model()->rowCount(), 2);
        QVERIFY(m_pPresenter->presented().isEmpty());
    }
    // No answer was scripted, so the dialog counts as cancelled, but its request is still
    // recorded. Exactly one request shows that the dialog was asked for once and not again after
    // the cancel.
    QCOMPARE(m_pFileDialogs->requests().size(), 1);
    const KVFileDialogPresenter::Request request = m_pFileDialogs->requests().first();
    QCOMPARE(request.mode, KVFileDialogPresenter::Mode::Open);
    QCOMPARE(request.caption, KVLanguageText::ui(KVTextId::MediaImportChooseFile));
    QCOMPARE(request.filter, filter);
    QCOMPARE(request.directory, QDir::homePath());
}

void TestKVMediaLessonImport::fileChecks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("notice");
    // The notice column has three meanings: empty for an accepted file, "-" for a refusal without
    // a word, and any other text for a refusal with exactly that notice.
    const QString accepted;
    const QString silent = QStringLiteral("-");
    const QString unsupported = KVLanguageText::ui(KVTextId::MediaImportUnsupported);
    // The bound is inclusive: 10 * 1024 * 1024 = 10,485,760 bytes pass and 10,485,761 are refused.
    // The 10 inserted into the notices is this bound in megabytes.
    QTest::newRow("attachment of 10,485,760 bytes") << int(Attachment) << "notes.pdf" << qint64(10485760) << accepted;
    QTest::newRow("attachment one byte more")
        << int(Attachment) << "notes.pdf" << qint64(10485761)
        << KVLanguageText::ui(KVTextId::MediaImportAttachmentTooLarge).arg(10);
    QTest::newRow("empty attachment") << int(Attachment) << "notes.pdf" << qint64(0)
                                      << KVLanguageText::ui(KVTextId::MediaImportAttachmentEmpty).arg(10);
    QTest::newRow("empty lesson video") << int(Video) << "clip.mp4" << qint64(0) << silent;
    QTest::newRow("MOV") << int(Video) << "clip.MOV" << qint64(100) << accepted;
    QTest::newRow("Mp4") << int(Video) << "clip.Mp4" << qint64(100) << accepted;
    QTest::newRow("EPUB") << int(Epub) << "book.EPUB" << qint64(100) << accepted;
    QTest::newRow("video without extension") << int(Video) << "clip" << qint64(100) << unsupported;
    QTest::newRow("e-book without extension") << int(Epub) << "book" << qint64(100) << unsupported;
    QTest::newRow("attachment without extension")
        << int(Attachment) << "notes" << qint64(100)
        << KVLanguageText::ui(KVTextId::MediaImportAttachmentUnsupported).arg(attachmentList());
    // The file dialog's filter does not bind the scripted answer, so this row reaches the import's
    // own check of the extension.
    QTest::newRow("a video is no e-book") << int(Epub) << "clip.mp4" << qint64(100) << unsupported;
}

void TestKVMediaLessonImport::fileChecks()
{
    QFETCH(int, kind);
    QFETCH(QString, fileName);
    QFETCH(qint64, size);
    QFETCH(QString, notice);
    m_pFileDialogs->answer(sourceFile(fileName, size));
    const bool imported = import(Kind(kind));
    // An empty notice stands for success, so this one comparison covers accepted, silent and
    // reported rows.
    QCOMPARE(imported, notice.isEmpty());
    QCOMPARE(m_pTree->model()->rowCount(), imported ? 3 : 2);
    // Accepted and silently refused rows end here, with no dialog presented. The media folder is
    // not checked for them because an accepted video or attachment rightly leaves its copy there.
    if (notice.isEmpty() || notice == QLatin1String("-")) {
        QVERIFY(m_pPresenter->presented().isEmpty());
        return;
    }
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().text, notice);
    QVERIFY(mediaFolderEntries().isEmpty());
}

void TestKVMediaLessonImport::completedImportLeavesTheLessonSelected_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("belowLesson");
    // The expected numbers are written out instead of taken from an enum. They are compared with
    // the lesson object and with the type column of KVMedia, so changing a value that databases
    // already hold makes the test fail.
    QTest::addColumn<int>("mediaType");
    QTest::newRow("video at the top level") << int(Video) << "Reise.mp4" << false << 6;
    QTest::newRow("e-book below a lesson") << int(Epub) << "Roman.epub" << true << 7;
    QTest::newRow("attachment at the top level") << int(Attachment) << "Grammatik.pdf" << false << 8;
    QTest::newRow("attachment below a lesson") << int(Attachment) << "Übungen.odt" << true << 8;
}

void TestKVMediaLessonImport::completedImportLeavesTheLessonSelected()
{
    QFETCH(int, kind);
    QFETCH(QString, fileName);
    QFETCH(bool, belowLesson);
    QFETCH(int, mediaType);
    if (belowLesson)
        select(m_pLesson);
    const QString source = sourceFile(fileName, 70000);
    m_pFileDialogs->answer(source);
    // The spy must exist before the command runs, since it records only what is emitted after its
    // construction.
    QSignalSpy selections(m_pTree, &KVTreeViewCategoryLesson::signalSelectionHasChanged);
    runMenuCommand(Kind(kind));

    KVLesson* lesson = KVMyLessonsGuiState::getInstance()->getCurrentLesson();
    // A lesson selected beforehand is still current if the import failed, so being non-null is not
    // enough: it must also differ from m_pLesson.
    QVERIFY(lesson && lesson != m_pLesson);
    QCOMPARE(lesson->getTitle(), fileName);
    QVERIFY(lesson->isMultimediaLesson());
    QCOMPARE(int(lesson->getMediaType()), mediaType);
    // The cast gives both branches of the conditional a common type, as a lesson and a category
    // are different classes that meet in QObject.
    QCOMPARE(lesson->parent(), belowLesson ? static_cast<QObject*>(m_pLesson) : &m_pFixture->category());
    const QModelIndex index = indexOf(lesson);
    QCOMPARE(m_pTree->currentIndex(), index);
    QVERIFY(m_pTree->selectionModel()->isSelected(index));
    QVERIFY(!selections.isEmpty());
    // Several selection signals may be emitted on the way. The last one counts, because listeners
    // are left with the lesson it names.
    QCOMPARE(selections.last().first().value<KVLesson*>(), lesson);
    QVERIFY(m_pPresenter->presented().isEmpty());

    const QString lessonRow = QStringLiteral("SELECT %1 FROM KVLesson WHERE id = %2");
    QCOMPARE(scalar(lessonRow.arg("isMultimedia").arg(lesson->getID())), 1);
    QCOMPARE(value(lessonRow.arg("title").arg(lesson->getID())).toString(), fileName);
    QCOMPARE(scalar(lessonRow.arg("fk_parent_lesson").arg(lesson->getID())), belowLesson ? m_pLesson->getID() : 0);
    const QString mediaName = value(lessonRow.arg("mediaName").arg(lesson->getID())).toString();
    // The stored medium keeps the extension of the source, such as ".mp4" for "Reise.mp4". The
    // rest of its name is not fixed here and is read from the database for the checks that follow.
    QVERIFY(mediaName.endsWith(QLatin1Char('.') + QFileInfo(fileName).suffix()));
    QCOMPARE(lesson->getAccordingMediaName(), mediaName);
    // The two-argument form of arg replaces both places in one pass: %2 becomes the media name and
    // %1 is replaced by the text "%1" itself. The column stays open, so mediaRow.arg("type") then
    // gives a query for the type of this medium.
    const QString mediaRow =
        QStringLiteral("SELECT %1 FROM KVMedia WHERE mediaName = '%2' AND deleted = 0").arg("%1", mediaName);
    QCOMPARE(scalar(mediaRow.arg("fk_lesson")), lesson->getID());
    QCOMPARE(scalar(mediaRow.arg("type")), mediaType);
    QCOMPARE(value(mediaRow.arg("originalMediaName")).toString(), fileName);
    const QByteArray bytes = readFile(source);
    // An e-book lives in the data column of its KVMedia row and leaves the folder empty. Videos
    // and attachments are single files in the folder, read here without decoding, and their bytes
    // must equal the source.
    if (kind == Epub) {
        QCOMPARE(value(mediaRow.arg("data")).toByteArray(), bytes);
        QVERIFY(mediaFolderEntries().isEmpty());
    } else {
        QCOMPARE(mediaFolderEntries(), QStringList{mediaName});
        QCOMPARE(readFile(QDir(KVSettingsService::getDefaultMediaDir()).filePath(mediaName)), bytes);
    }
}

void TestKVMediaLessonImport::failuresLeaveNothingBehind_data()
{
    QTest::addColumn<int>("kind");
    // "copy": the chosen path is a folder; "media" or "lesson": that store is refused;
    // "multimedia": a multimedia lesson is current; "cancel": the user cancels the copy.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    const QString copyFailed = KVLanguageText::ui(KVTextId::MediaImportCopyFailed);
    const QString storeFailed = KVLanguageText::ui(KVTextId::MediaImportStoreFailed);
    const QString below = KVLanguageText::ui(KVTextId::MediaImportBelowMultimedia);
    QTest::newRow("failed copy of a video") << int(Video) << "copy" << copyFailed;
    QTest::newRow("failed copy of an attachment") << int(Attachment) << "copy" << copyFailed;
    QTest::newRow("unreadable e-book") << int(Epub) << "copy"
                                       << KVLanguageText::ui(KVTextId::MediaFileCannotBeOpened);
    QTest::newRow("video medium not stored") << int(Video) << "media" << storeFailed;
    QTest::newRow("e-book medium not stored") << int(Epub) << "media" << storeFailed;
    QTest::newRow("attachment medium not stored") << int(Attachment) << "media" << storeFailed;
    QTest::newRow("video lesson not stored") << int(Video) << "lesson" << storeFailed;
    QTest::newRow("attachment lesson not stored") << int(Attachment) << "lesson" << storeFailed;
    QTest::newRow("video below a multimedia lesson") << int(Video) << "multimedia" << below;
    QTest::newRow("attachment below a multimedia lesson") << int(Attachment) << "multimedia" << below;
    // Nothing more is said than the progress dialog.
    QTest::newRow("cancelled copy of a video") << int(Video) << "cancel" << QString();
    QTest::newRow("cancelled copy of an attachment") << int(Attachment) << "cancel" << QString();
}

void TestKVMediaLessonImport::failuresLeaveNothingBehind()
{
    QFETCH(int, kind);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    const QString fileName = sourceName(kind);
    QString source = m_pSources->filePath(fileName);
    if (fault == QLatin1String("copy"))
        QVERIFY(QDir(m_pSources->path()).mkdir(fileName));
    else
        source = sourceFile(fileName, 5000);
    // The trigger makes SQLite abort the insert into KVMedia. The checks at the end then show that
    // neither a lesson nor a copied file stays without its medium.
    if (fault == QLatin1String("media"))
        QVERIFY(m_pFixture->database().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KVMedia BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Fires just for lessons that name a medium. An insert with an empty or NULL mediaName still
    // goes through, so the refusal hits the step that ties the lesson to its medium.
    if (fault == QLatin1String("lesson"))
        QVERIFY(m_pFixture->database().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KVLesson WHEN NEW.mediaName <> '' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    if (fault == QLatin1String("multimedia"))
        select(m_pFilm);
    m_pFileDialogs->answer(source);

    // The progress dialog shows at once, and the scripted presenter cancels it.
    KVProgressDialog::setShowDelay(fault == QLatin1String("cancel") ? 0 : std::numeric_limits<int>::max());
    const bool imported = import(Kind(kind));
    // Restored before the first check, because a failing check returns from the function and would
    // skip it.
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    QVERIFY(!imported);
    // Below a multimedia lesson the import is refused before the file dialog opens, so no request
    // is recorded. The other faults arise after the user has chosen a file.
    QCOMPARE(m_pFileDialogs->requests().size(), fault == QLatin1String("multimedia") ? 0 : 1);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    const QString shown = m_pPresenter->presented().first().text;
    // Compares only the part before the first placeholder: a message like "abc %1 def" is reduced
    // to "abc ". The empty message of the cancel rows matches any text, since the one dialog
    // presented there is the progress dialog itself.
    QVERIFY2(shown.startsWith(message.section(QLatin1Char('%'), 0, 0)), qPrintable(shown));
    QCOMPARE(m_pTree->model()->rowCount(), 2);
    QCOMPARE(m_pFixture->category().getLessons().size(), 2);
    // The current multimedia lesson must not have taken over the refused file's name or medium.
    QCOMPARE(m_pFilm->getAccordingMediaName(), QString());
    QCOMPARE(m_pFilm->getTitle(), QStringLiteral("Film"));
    // Counts live rows only, so a failed import may have left rows marked as deleted. Compare
    // brokenBooksAreRefused, which counts all rows.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE deleted = 0")), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE deleted = 0")), 0);
    QVERIFY(mediaFolderEntries().isEmpty());
}

void TestKVMediaLessonImport::nearlyFullMediaDiskIsNamed_data()
{
    QTest::addColumn<QString>("fileName");

    // The disk takes the first page of the copy and sets no error for it:
    // only the rest, offered again, is refused as a full disk.
    QTest::newRow("video, 4 KiB left") << sourceName(Video);
    QTest::newRow("attachment, 4 KiB left") << sourceName(Attachment);
    QTest::newRow("sound, 4 KiB left") << QStringLiteral("Aussprache.mp3");
}

// The notice names the media folder's full disk, and nothing of the copy stays.
void TestKVMediaLessonImport::nearlyFullMediaDiskIsNamed()
{
    QFETCH(QString, fileName);
    // The source is 12 KiB and 4 KiB are left, so the copy can begin but cannot finish: 8 KiB find
    // no room. A source of 4 KiB or less would not bring about this failure.
    const QString source = sourceFile(fileName, 12 * 1024);
    const QString mediaFolder = KVSettingsService::getDefaultMediaDir();
    KVFullDiskFile disk(mediaFolder, QStringLiteral("earlier.mp4"), QStringLiteral("256k"), 4 * 1024);
    if (disk.cannotMount())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    QVERIFY(disk.isFull());
    bool imported = false;
    // Kind has no value for sound, so this row runs the audio import directly. The local object
    // hides the member function import inside this block, while the other branch calls the member.
    if (fileName.endsWith(QLatin1String(".mp3"))) {
        KVMultimediaLessonImport import(m_pTree->copyService(), *m_pTree, KVMultimediaLessonImport::Audio);
        imported = import.run(source);
    } else {
        m_pFileDialogs->answer(source);
        imported = import(fileName == sourceName(Video) ? Video : Attachment);
    }
    QVERIFY(!imported);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().text, KVDiskFull::message(mediaFolder));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE deleted = 0")), 0);
    QCOMPARE(m_pTree->model()->rowCount(), 2);
    QCOMPARE(disk.changeSinceFilled(), QString());
    // Hidden entries are listed too, so that a partial copy under a name with a leading dot would
    // raise the count above the expected two.
    QCOMPARE(QDir(mediaFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

void TestKVMediaLessonImport::brokenBooksAreRefused_data()
{
    const QByteArray sound = sampleBook(70000);
    // 4 GiB plus 1 MiB, or 4,296,015,872 bytes, is more than 32 bits can hold. Cut to 32 bits it
    // would look like a harmless 1,048,576, so the row also covers sizes that are narrowed by
    // mistake. The LL suffix keeps the product itself from overflowing int.
    const qint64 fourGiB = 4LL * 1024 * 1024 * 1024 + 1024 * 1024;
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<int>("fault");
    // Keeps the first three fifths of the book. A ZIP archive has its central directory at the
    // end, so that is lost with the rest.
    QTest::newRow("truncated") << sound.left(sound.size() * 3 / 5) << int(KVEbookArchive::Fault::Archive);
    QByteArray damaged = sound;
    // XOR with a mask that is not zero changes the byte whatever its value, so the damage is
    // certain, while the length of the book stays the same.
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x55);
    QTest::newRow("damaged inside") << damaged << int(KVEbookArchive::Fault::Archive);
    QTest::newRow("no container") << bookWithoutContainer() << int(KVEbookArchive::Fault::Container);
    QTest::newRow("4 GB entry") << bookWithZeroEntry(fourGiB, fourGiB) << int(KVEbookArchive::Fault::Entry);
    // The entry announces 1,024 bytes but unpacks to more than 4 GiB. It must meet the same
    // refusal as the honest entry above, which a check of the declared size alone would not give.
    QTest::newRow("zip bomb") << bookWithZeroEntry(fourGiB, 1024) << int(KVEbookArchive::Fault::Entry);
    // 5 MB on disk.
    QTest::newRow("21 entries of 250 MB") << bookWithZeroEntries(21, 250LL * 1024 * 1024)
                                           << int(KVEbookArchive::Fault::Total);
}

// Each is refused when it is imported, with its reason, and nothing is stored.
void TestKVMediaLessonImport::brokenBooksAreRefused()
{
    QFETCH(QByteArray, book);
    QFETCH(int, fault);
    m_pFileDialogs->answer(sourceFile(QStringLiteral("Roman.epub"), book));
    QVERIFY(!import(Epub));
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::MediaImportFailedTitle));
    QCOMPARE(m_pPresenter->presented().first().text,
             KVLanguageText::ui(KVTextId::EbookImportRefused)
                 .arg(QStringLiteral("Roman.epub"), KVEbookArchive::reason(KVEbookArchive::Fault(fault))));
    QCOMPARE(m_pTree->model()->rowCount(), 2);
    // Without the condition on deleted, so not even a row marked as deleted may remain: a broken
    // book is refused before anything is stored for good.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")), 0);
    QVERIFY(mediaFolderEntries().isEmpty());
}

void TestKVMediaLessonImport::specialFilesAreRefusedUnopened_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    // Crosses the three kinds with all targets, since each kind has its own way of reading the
    // file and each must check it first.
    for (const auto& kind : KindNames) {
        for (const QString& target : KVPipeOrDevice::targets())
            QTest::newRow(qPrintable(QStringLiteral("%1 from %2").arg(QLatin1String(kind.second), target)))
                << kind.first << target;
    }
}

// Refused by name before anything opens it: a FIFO would hold the program for
// ever and /dev/zero fill its memory.
void TestKVMediaLessonImport::specialFilesAreRefusedUnopened()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    const QString fileName = sourceName(kind);
    const QString special = KVPipeOrDevice::make(target, m_pSources->filePath(fileName));
    // An empty path means the special file could not be made. Scripting it as the answer would
    // look like a cancelled dialog.
    QVERIFY(!special.isEmpty());
    m_pFileDialogs->answer(special);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!import(Kind(kind)));
    // The bound of ten seconds is generous for a refusal by file type. It catches an import that
    // reads from the file for a while before giving up.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_pPresenter->presented().size(), 1);
    // The notice names the full path, not just the file name as the copy errors do.
    QCOMPARE(m_pPresenter->presented().first().text, KVLanguageText::ui(KVTextId::FileNotRegular).arg(special));
    QCOMPARE(m_pTree->model()->rowCount(), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")), 0);
    QVERIFY(mediaFolderEntries().isEmpty());
}

void TestKVMediaLessonImport::fileChangedWhileCopiedIsRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("stepBytes");
    QTest::addColumn<qint64>("finalBytes");
    for (const auto& kind : KindNames) {
        // The file starts at 1 MiB, within the attachments' bound of 10 MiB, and grows in steps of
        // 1 MiB up to 32 MiB. A copy that simply read to the end would store more than was allowed
        // when the file was chosen.
        QTest::newRow(qPrintable(QStringLiteral("%1 growing past the attachments' bound").arg(kind.second)))
            << kind.first << qint64(1024 * 1024) << qint64(32 * 1024 * 1024);
        // Shrinks the file from 1 MiB to 1,000 bytes, so the copy finds fewer bytes than the size
        // it was checked with.
        QTest::newRow(qPrintable(QStringLiteral("%1 cut short").arg(kind.second)))
            << kind.first << qint64(0) << qint64(1000);
    }
}

// Its size was checked once, when it was chosen: the copy takes the file as
// it was then, or nothing, however another program changes it meanwhile.
void TestKVMediaLessonImport::fileChangedWhileCopiedIsRefused()
{
    QFETCH(int, kind);
    QFETCH(qint64, stepBytes);
    QFETCH(qint64, finalBytes);
    const QString fileName = sourceName(kind);
    const QString path = m_pSources->filePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The e-book row gets plain patterned bytes here, not a real book. Its expected notice speaks
    // of the change and not of a damaged archive, so the change must be noticed before the
    // contents are judged.
    QCOMPARE(file.write(sampleBytes(1024 * 1024)), qint64(1024 * 1024));
    file.close();
    // Created after the file is closed, so that the test's own writing is not taken for a read of
    // the import.
    KVChangingFile changing(path, stepBytes, finalBytes);
    if (!changing.isWatching())
        QSKIP("needs root to watch the reads of a file");
    m_pFileDialogs->answer(path);
    QVERIFY(!import(Kind(kind)));
    // Proves that the file really changed during the import. Without it the refusal could have
    // another cause and the test would still pass.
    QVERIFY(changing.changes() > 0);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().text,
             kind == Epub ? KVLanguageText::ui(KVTextId::FileChangedWhileRead).arg(path)
                          : KVLanguageText::ui(KVTextId::MediaImportCopyFailed).arg(fileName));
    QCOMPARE(m_pTree->model()->rowCount(), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")), 0);
    QVERIFY(mediaFolderEntries().isEmpty());
}

// A sparse file one byte past the bound: refused by its size, never read.
void TestKVMediaLessonImport::oversizedBookIsRefusedUnread()
{
    const QString path = m_pSources->filePath(QStringLiteral("Roman.epub"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Growing an empty file by resize allocates no data, so the test needs neither the disk space
    // nor the time for a real file of this size.
    QVERIFY(file.resize(KVEbookArchive::MaximumFileBytes + 1));
    file.close();
    m_pFileDialogs->answer(path);
    QVERIFY(!import(Epub));
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().text,
             QStringLiteral("Das E-Book „Roman.epub“ wird nicht importiert: Die Datei ist größer als 100 MB."));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")), 0);
    QCOMPARE(m_pTree->model()->rowCount(), 2);
}

// 500 MB to unpack: the check runs behind the dialog, whose cancel ends it
// with nothing stored and nothing more said.
void TestKVMediaLessonImport::bookCheckRunsBehindItsProgressDialog()
{
    m_pFileDialogs->answer(sourceFile(QStringLiteral("Roman.epub"), bookWithZeroEntries(2, 250LL * 1024 * 1024)));
    // With no delay the dialog shows as soon as the check starts, and the scripted presenter
    // answers it with a cancel. The two entries make 524,288,000 bytes to unpack, enough work for
    // the cancel to arrive in the middle.
    KVProgressDialog::setShowDelay(0);
    const bool imported = import(Epub);
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    QVERIFY(!imported);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    // The progress dialog is the only one presented: a cancel must not be followed by a notice
    // that the book was refused.
    QCOMPARE(m_pPresenter->presented().first().className, QStringLiteral("KVProgressDialog"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")), 0);
    QCOMPARE(m_pTree->model()->rowCount(), 2);
}

void TestKVMediaLessonImport::mediaCopiesShowTheirProgressOneAtATime()
{
    KVDialog* window = m_pTree->progressDialog();
    QVERIFY(!window->isVisible());
    QCOMPARE(window->size(), QSize(300, 100));
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    auto* bar = window->findChild<QProgressBar*>();
    QVERIFY(bar && !bar->isTextVisible());
    const QString first = sourceFile(QStringLiteral("Aussprache.mp3"), 70000);
    const QString second = sourceFile(QStringLiteral("Betonung.mp3"), 20000);
    m_pTree->startMediaCopy(first, QStringLiteral("first.mp3"));
    // The window shows within the call that starts the copy, before the event loop runs again.
    QVERIFY(window->isVisible());
    KVScreenshot::save(*window, QStringLiteral("media-copy-progress"));
    // The second copy starts only after the first one has ended.
    m_pTree->startMediaCopy(second, QStringLiteral("second.mp3"));
    // Runs the event loop while waiting, which the copies need in order to go on. The window must
    // stay up between the two copies, as its hiding is taken as the end of both.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
    // 20,000 is the size of the second source, and the first has 70,000 bytes. The bar thus shows
    // that the second copy ran last and got to its end.
    QCOMPARE(bar->maximum(), 20000);
    QCOMPARE(bar->value(), 20000);
    for (const QString& name : {QStringLiteral("first"), QStringLiteral("second")}) {
        // No row names them: published here as an import does after its row.
        QVERIFY(m_pTree->copyService().publishStoredFile(name + QStringLiteral(".mp3")));
        const QString stored = QDir(KVSettingsService::getDefaultMediaDir()).filePath(name + QStringLiteral(".mp3"));
        // These copies are stored encrypted, so they are read through KVIODevice in encrypted
        // mode. Comparing the raw bytes with the source would not work.
        KVIODevice device(stored, nullptr, KVIODevice::EncryptedMode);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.readAll(), readFile(name == QLatin1String("first") ? first : second));
    }
}

void TestKVMediaLessonImport::audioIsStoredWithoutItsTagAreas_data()
{
    KVTaggedZeros::addRows();
}

// A dropped sound of zeros with a tag: its tag-free copy runs on a worker
// while the window answers, and the lesson's medium holds the zeros alone.
// Damaged tags refuse the file; a cancel stores nothing and says nothing.
void TestKVMediaLessonImport::audioIsStoredWithoutItsTagAreas()
{
    QFETCH(int, tag);
    // A negative audioBytes marks a file whose damaged tags must be refused. Otherwise it is the
    // number of zeros that remain once the tags are gone.
    QFETCH(qint64, audioBytes);
    QFETCH(bool, cancel);
    const QString source = m_pSources->filePath(QStringLiteral("Aussprache.mp3"));
    QVERIFY(KVTaggedZeros::write(source, KVTaggedZeros::Tag(tag)));
    std::unique_ptr<KVOffThreadRead> reads;
    std::unique_ptr<KVProgressPresenter> progress;
    // Both helpers are needed only where the copy runs to its end. In the other rows they stay
    // null, and the scripted presenter from init answers the dialogs.
    if (!cancel && audioBytes >= 0) {
        reads = std::make_unique<KVOffThreadRead>(source);
        if (!reads->isWatching())
            QSKIP("needs root to watch the reads of a file");
        // Runs the progress dialog to its end, where the scripted presenter would cancel it.
        progress = std::make_unique<KVProgressPresenter>(-1, []() { return 0; }, QStringLiteral("lesson-audio-copy"));
    }
    // init has set the delay so high that no dialog would show. The default is used here because a
    // successful row expects the dialog to appear in the normal way, while a cancel needs it at
    // once.
    KVProgressDialog::setShowDelay(cancel ? 0 : KVProgressDialog::defaultShowDelay());
    KVMultimediaLessonImport import(m_pTree->copyService(), *m_pTree, KVMultimediaLessonImport::Audio);
    const bool imported = import.run(source);
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    // After this check a successful import implies that reads and progress exist, so they can be
    // used further down without a test for null.
    QCOMPARE(imported, !cancel && audioBytes >= 0);
    if (!imported) {
        QCOMPARE(m_pPresenter->presented().size(), 1);
        if (cancel)
            QCOMPARE(m_pPresenter->presented().first().className, QStringLiteral("KVProgressDialog"));
        else
            QCOMPARE(m_pPresenter->presented().first().text,
                     KVLanguageText::ui(KVTextId::MediaTagsDamaged).arg(QStringLiteral("Aussprache.mp3")));
        QCOMPARE(m_pTree->model()->rowCount(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")), 0);
        QVERIFY(mediaFolderEntries().isEmpty());
        return;
    }
    // Shows that the window kept handling events while the source was being read, which it could
    // not do if the tag-free copy were made on its own thread.
    QVERIFY(reads->windowRanWhileRead());
    QCOMPARE(progress->presented, QStringList{QStringLiteral("KVProgressDialog")});
    const QString mediaName = KVMyLessonsGuiState::getInstance()->getCurrentLesson()->getAccordingMediaName();
    // The lesson's medium must be the only entry, so no temporary tag-free copy may stay beside
    // it.
    QCOMPARE(mediaFolderEntries(), QStringList{mediaName});
    KVIODevice stored(QDir(KVSettingsService::getDefaultMediaDir()).filePath(mediaName), nullptr,
                      KVIODevice::EncryptedMode);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // Compares length and contents together: a tag byte left in place or a zero cut off makes the
    // arrays differ. The cast to int requires that the rows stay below 2 GiB.
    QCOMPARE(stored.readAll(), QByteArray(int(audioBytes), '\0'));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included below it, where the class is already known.
KV_TEST_MAIN(TestKVMediaLessonImport)
#include "tst_kvmedialessonimport.moc"
