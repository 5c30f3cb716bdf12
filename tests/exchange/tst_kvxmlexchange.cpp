/*
 * Tests the exchange of lessons as XML files: the writer turns lessons into a document with media
 * files beside it, and the reader and the local import turn such a file back into rows and stored
 * media, on request after a style sheet run in a helper process. Each test gets a fresh database
 * and folder from init, and cleanup empties the media store, so tests may count rows and files.
 * Round trips replace the database between export and import. Two slots are the child halves of
 * tests that kill a process, and skip themselves in a normal run.
 */
#include <algorithm>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QUuid>

#include <libxml/tree.h>

#include "KVAnswerInputItem.h"
#include "KVCoarseTimerPhase.h"
#include "KVCsvFileImporter.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVDiskFull.h"
#include "KVEbookArchive.h"
#include "KVEpubFixture.h"
#include "KVFileCard.h"
#include "KVFileRefusal.h"
#include "KVFixedPlatformIdentity.h"
#include "KVFormulaDialogPresenter.h"
#include "KVHtmlPageSerialiser.h"
#include "KVHtmlProcessor.h"
#include "KVHtmlScriptRunner.h"
#include "KVHtmlNesting.h"
#include "KVLanguageText.h"
#include "KVLearnEngine.h"
#include "KVLearnEngineFactory.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVLogCapture.h"
#include "KVLogger.h"
#include "KVLongestStall.h"
#include "KVImageTextObject.h"
#include "KVMedia.h"
#include "KVJournalPeak.h"
#include "KVKilledChild.h"
#include "KVMediaContainer.h"
#include "KVMediaService.h"
#include "KVMediaStoreFiles.h"
#include "KVMediaTransfer.h"
#include "KVModalDialogDriver.h"
#include "KVMultipleChoiceOption.h"
#include "KVNonRegularTarget.h"
#include "KVPeakMemory.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVPipeOrDevice.h"
#include "KVSystemInformation.h"
#include "KVProcessTable.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KVXMLFile.h"
#include "KVXMLLocalImport.h"
#include "KVDAOService.h"
#include "KVProgressDialog.h"
#include "KVProgressPresenter.h"
#include "KVXMLMediaCopy.h"
#include "KVXMLReader.h"
#include "texts/media.h"
#include "KVXMLScripts.h"
#include "KVXMLTextMedia.h"
#include "KVXMLWriter.h"
#include "KVXmlGuard.h"
#include "KVXslTransformProcess.h"
#include "KVXML_AnswerInputItem.h"
#include "KVXML_Category.h"
#include "KVXML_FileCard.h"
#include "KVXML_Lesson.h"
#include "KVXML_MCAnswer.h"
#include "KVXML_Media.h"
#include "texts/app.h"
#include "texts/exchange-xml.h"

namespace {

// The user name init sets, so what a test builds and exports is Anna's. Tests that import into
// another database switch to Bert right after they have built the new fixture.
const QString Anna = QStringLiteral("anna@example.org");

// Records where the formula dialog was opened, and is cancelled.
class KVRecordingFormulaPresenter : public KVFormulaDialogPresenter
{
public:
    // install puts this presenter in place and returns the one before it, which the destructor
    // puts back. The object therefore has to be created before the dialog can open and to live
    // until the test has looked at startTexts.
    KVRecordingFormulaPresenter()
        : m_pPrevious(install(this))
    {
    }
    ~KVRecordingFormulaPresenter() override { install(m_pPrevious); }
    Answer present(QWidget*, const QString& startLatex) override
    {
        startTexts.append(startLatex);
        return {false, QString(), QByteArray()};
    }
    QStringList startTexts;

private:
    KVFormulaDialogPresenter* m_pPrevious;
};
const QString Bert = QStringLiteral("bert@example.org");
// A fixed gap id, so that a document can be compared as text. It stands twice for one gap: inside
// the image source in the card's text, between input_ and the answer, and as the uuid of the
// InputAnswer element.
const QString GapUuid = QStringLiteral("6f1c2e3a-0000-4000-8000-000000000001");

// Wraps a body as the card sides of these tests are written, with an empty head. arg does not look
// into the text it inserts, so a place marker inside the body is still there afterwards for the
// caller to fill.
QString page(const QString& body)
{
    return QStringLiteral("<html><head></head><body>%1</body></html>").arg(body);
}

// Names of the exported files for the media a side refers to; every third
// medium is left out and keeps its bare name.
QMap<QString, QString> exportedNamesFor(const QString& side)
{
    // The name runs up to a quote, a blank or the end of the tag. It may be empty: a source of
    // kvimage_ alone matches as well and counts as a medium with an empty name.
    static const QRegularExpression reference(QStringLiteral("kv(?:image|audio|video)_([^\"' >]*)"));
    QMap<QString, QString> names;
    int number = 0;
    for (auto match = reference.globalMatch(side); match.hasNext(); ++number) {
        const QString name = match.next().captured(1);
        // The number counts references, not names. With five references, those numbered 0, 1, 3
        // and 4 get a file name and number 2 gets none. A name that occurs twice is inserted twice
        // and ends up with the later number.
        if (number % 3 != 2)
            names.insert(name, QStringLiteral("file %1 & \"x\".png").arg(number));
    }
    return names;
}

// A formula source for every other medium a side refers to, with markup
// and quotes in it.
QMap<QString, QString> formulasFor(const QString& side)
{
    QMap<QString, QString> formulas;
    int number = 0;
    // keys gives the names in sorted order, not in the order of the text. Since they come from
    // exportedNamesFor, a medium left out there gets no formula here either.
    for (const QString& name : exportedNamesFor(side).keys()) {
        // The number is raised inside the condition, so the first and third names pass with 0 and
        // 2 and their formulas carry 1 and 3.
        if (number++ % 2 == 0)
            formulas.insert(name, QStringLiteral("\\frac{a<b}{\"%1\" & 'c'}").arg(number));
    }
    return formulas;
}

// Keeps, drops and renames the listed media in turn.
QJsonArray decisionsFor(const QJsonArray& elements)
{
    QJsonArray decisions;
    for (int index = 0; index < elements.size(); ++index) {
        // One entry per element, in the order of the list. Index 0 gives null and keeps the
        // element, 1 removes it, 2 gives it the source "kvimage_new2" followed by markup
        // characters, and 3 keeps again. The characters in the new name make a missing escape
        // visible in the resulting text.
        if (index % 3 == 0)
            decisions.append(QJsonValue::Null);
        else if (index % 3 == 1)
            decisions.append(QJsonObject{{QStringLiteral("remove"), true}});
        else
            decisions.append(QJsonObject{{QStringLiteral("src"), QStringLiteral("kvimage_new%1 <&>").arg(index)}});
    }
    return decisions;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file. Callers compare
    // the result with bytes that are not empty, so a missing file shows as a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes the folders on the way first, so names such as "media/p.png" or "inner/side.xml" work
    // in a fresh folder. The file appears under its name only with commit and replaces one that
    // was there, which lets a test write the same name again and again.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray pngBytes(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    // The size is also the red part of the colour, so pictures of different sizes differ in colour
    // too and two mixed-up media give different bytes. The size has to stay below 256 for the
    // colour to be valid.
    image.fill(QColor(size, 80, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray tiffBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    return bytes;
}

// Media still waiting for their rows under temporary names count too.
QStringList mediaStoreEntries()
{
    // The list comes sorted by name, so two of them can be compared directly. A store folder that
    // does not exist gives an empty list, which is also what a test sees after cleanup has removed
    // the folder.
    return QDir(KVSettingsService::getDefaultMediaDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Builds a document of one lesson titled L around the given content. Extra attributes go directly
// behind the last fixed one, so they have to begin with a blank. Both texts are filled in with a
// single call of arg, which leaves a place marker inside either of them untouched.
QString exchangeDocument(const QString& lessonContent, const QString& lessonAttributes = QString())
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE KVXML>\n<KVXML>\n"
                          "<Lesson title=\"L\" orderID=\"0\" mediaType=\"false\" xmlUniqueMediaName=\"\" "
                          "originalMediaName=\"\"%1>%2</Lesson>\n</KVXML>\n")
        .arg(lessonAttributes, lessonContent);
}

// The question goes into its CDATA section as it stands, so a question holding the end marker has
// to bring the split itself, as the test of the pulled file does. The order number is 0 for each
// card made here, also when a document holds thousands of them.
QString textCard(const QString& question, const QString& attributes = QString())
{
    return QStringLiteral("<Textfilecard orderID=\"0\"%1><Question><![CDATA[%2]]></Question>"
                          "<Answer><![CDATA[a]]></Answer><Crib><![CDATA[]]></Crib></Textfilecard>")
        .arg(attributes, question);
}

// A card with one option, which is right. Its order number 1 puts it between the 0 of textCard and
// the 2 of clozeCard when a test joins the three.
QString choiceCard(const QString& attributes = QString())
{
    return QStringLiteral("<Multiplechoicefilecard orderID=\"1\"%1><Question><![CDATA[q]]></Question><MCAnswers>"
                          "<MCAnswer correct=\"true\"><Answer><![CDATA[a]]></Answer><Explanation><![CDATA[]]>"
                          "</Explanation></MCAnswer></MCAnswers><Crib><![CDATA[]]></Crib></Multiplechoicefilecard>")
        .arg(attributes);
}

// A cloze card with one gap per uuid.
QString clozeCard(const QStringList& gapUuids, const QString& attributes = QString())
{
    QString text;
    QString gaps;
    for (int index = 0; index < gapUuids.size(); ++index) {
        // Gap number n has the answer "x" followed by n. One id thus gives a text with the source
        // input_, the id and _x0, and an InputAnswer with the answer x0, the same id and the order
        // number 0. Passing one id twice gives two gaps that share it, which the test of duplicate
        // ids needs.
        text += QStringLiteral("<img src=\"input_%1_x%2\"> ").arg(gapUuids.at(index)).arg(index);
        gaps += QStringLiteral("<InputAnswer answer=\"x%1\" uuid=\"%2\" orderID=\"%1\"/>").arg(index).arg(gapUuids.at(index));
    }
    return QStringLiteral("<Clozefilecard orderID=\"2\"%1 displayType=\"CLOZE\" pretendPossibleAnswers=\"false\" "
                          "casesensitive=\"false\"><Answer><![CDATA[%2]]></Answer><Crib><![CDATA[]]></Crib>"
                          "<InputAnswers>%3</InputAnswers></Clozefilecard>")
        .arg(attributes, text, gaps);
}

// The three parts are filled in by one call of arg, so the content may hold further lesson
// elements made by this function. A content that is only a place marker survives as well:
// deepNestingIsStillRefused uses that to find where the start tag ends.
QString lessonElement(const QString& title, const QString& attributes, const QString& content = QString())
{
    return QStringLiteral("<Lesson title=\"%1\" orderID=\"0\" mediaType=\"false\" xmlUniqueMediaName=\"\" "
                          "originalMediaName=\"\"%2>%3</Lesson>")
        .arg(title, attributes, content);
}

// Puts nothing but the root around the content, where exchangeDocument brings a lesson of its own.
// That lets a test place several lessons or categories directly below the root, or a lesson that
// is to be left out altogether.
QString rootDocument(const QString& content)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE KVXML>\n<KVXML>%1</KVXML>\n")
        .arg(content);
}

}

// The exchange file: wrappers, writer, reader, its checks and the local
// import, on real encrypted databases and the real media store.
class TestKVXMLExchange : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others, cleanupTestCase once at the end, and init and
    // cleanup around each data row of each test. A slot whose name ends in _data fills the table
    // for the slot named without that ending.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void wrappersShowChildrenAsLists();
    void writerOrdersAttributesAndChildren_data();
    void writerOrdersAttributesAndChildren();
    void writerWritesTextsAsCdata_data();
    void writerWritesTextsAsCdata();
    void writerNamesMediaFiles_data();
    void writerNamesMediaFiles();
    void writerRewritesMediaReferences_data();
    void writerRewritesMediaReferences();
    void goldenFilePassesTheDtd_data();
    void goldenFilePassesTheDtd();
    void writerFailuresFailTheExport_data();
    void writerFailuresFailTheExport();
    void writerWritesPastASpecialFileAtAPartName_data();
    void writerWritesPastASpecialFileAtAPartName();
    void writerLogsLeftOutMultimediaLessons();

    void readerMapsElements_data();
    void readerMapsElements();
    void readerTakesTextsAsXmlDefinesThem_data();
    void readerTakesTextsAsXmlDefinesThem();
    void readerTakesMediaFromTheExchangeFolderOnly_data();
    void readerTakesMediaFromTheExchangeFolderOnly();
    void readerTakesOnlyTheFormatsAttributes_data();
    void readerTakesOnlyTheFormatsAttributes();
    void readerNeverRunsCardScripts();
    void mediaElementsAreListedInKeyOrder();
    void textMediaGiveThePagesResult_data();
    void textMediaGiveThePagesResult();
    void lessonMediumIsCopiedFirst_data();
    void lessonMediumIsCopiedFirst();

    void transformationResultIsPrivate_data();
    void transformationResultIsPrivate();
    void plantedResultLinkIsLeftAlone_data();
    void plantedResultLinkIsLeftAlone();
    void transformedFileMediaImport_data();
    void transformedFileMediaImport();
    void wordListBecomesALesson();
    void hostileStyleSheetsAreEnded_data();
    void hostileStyleSheetsAreEnded();
    void styleSheetsRunPastTheProgressDialog_data();
    void styleSheetsRunPastTheProgressDialog();
    void transformationLimits_data();
    void transformationLimits();
    void styleSheetErrorIsCarriedBack();
    void transformationKeepsTheOpenMode();
    void helperEndsWithTheProgram();
    // A slot so that a second process of this program can be started with its name as the argument
    // and runs nothing else of this class.
    void childTransformer();
    void onlyRegularFilesAreReadable_data();
    void onlyRegularFilesAreReadable();
    void specialFilesAreRefusedUnopened_data();
    void specialFilesAreRefusedUnopened();
    void endlessStyleSheetRunsItsWholeTime();
    void stoppedHelperHoldsNoWindow();
    void styleSheetImportsOnlyFromItsFolders_data();
    void styleSheetImportsOnlyFromItsFolders();
    void refusedTransformationsLeaveTheName_data();
    void refusedTransformationsLeaveTheName();
    void unsafeDocumentsAreRefused_data();
    void unsafeDocumentsAreRefused();
    void doctypeAddressIsNeverFetched();
    void validationAndErrorTexts();
    void diagnosticsAreCut();

    void importChoosesTheDtd_data();
    void importChoosesTheDtd();
    void readOnlyFileImports();
    void multimediaLessonWithoutItsMediumIsLeftOut_data();
    void multimediaLessonWithoutItsMediumIsLeftOut();
    void exchangeFileBooksPassTheBookCheck_data();
    void exchangeFileBooksPassTheBookCheck();
    void failedStoreLeavesNothing();
    void importWritesIntoTheFileItself();
    void mediaThatCannotBeWrittenFailTheImport_data();
    void mediaThatCannotBeWrittenFailTheImport();
    void killedImportLeavesNoUnreferencedFiles();
    void childImporter();
    void roundTrip_data();
    void roundTrip();
    void everyCardMediumComesBack_data();
    void everyCardMediumComesBack();
    void importedCardsCanBeLearnt_data();
    void importedCardsCanBeLearnt();
    void duplicateIdsRefuseTheFile_data();
    void duplicateIdsRefuseTheFile();
    void formulaComesBackEditable();
    void csvFontsSurviveTheExchangeFile_data();
    void csvFontsSurviveTheExchangeFile();
    void mutatedFilesAreStoredOrRefused();
    void sidesOfDroppedMediaOnlyStayEmpty_data();
    void sidesOfDroppedMediaOnlyStayEmpty();
    void sidesTheEditorReadsOtherwiseAreRefused_data();
    void sidesTheEditorReadsOtherwiseAreRefused();
    void editorReadingIsSkippedOnlyForOwnPlainImages_data();
    void editorReadingIsSkippedOnlyForOwnPlainImages();
    void sidesNestedTooDeepAreRefused_data();
    void sidesNestedTooDeepAreRefused();
    void oversizedFileIsRefusedUnread();
    void pulledFileGivesTheTreeOfItsBytes();
    void indentationIsNoNodeOfTheTree_data();
    void indentationIsNoNodeOfTheTree();
    void fileLongerThanItsSizeIsRefusedAsChanged();
    void largeSidesComeBack_data();
    void largeSidesComeBack();
    void deepNestingIsStillRefused();
    void longImportShowsProgress_data();
    void longImportShowsProgress();

private:
    // Writes the object into memory while its media files go to m_pFolder, and returns the text.
    // When keep is given the caller receives the writer and has to delete it. The buffer it wrote
    // to is gone by then, so it may only be asked for what it counted and listed.
    QString writeDocument(KVBusinessLogicObject* object, const QList<KVMedia*>& media, bool reimport = false,
                          KVXMLWriter** keep = nullptr);
    // Anna's lesson exported to a file of its own and imported into Bert's
    // fresh database: the cards stored there.
    QList<KVFileCard*> exportedToBert(KVLesson* lesson, const QList<KVMedia*>& media);
    QString exchangeFile(const QString& name, const QString& content);
    // A stored card or option side that holds a temporary key or shows an
    // image that is none of ours; empty when none does.
    QString foreignSide() const;
    // Reads the content from a file in m_pFolder, so media named in it are looked up in that
    // folder. The caller owns the returned objects and deletes them.
    QList<KVBusinessLogicObject*> read(const QString& content);
    // A medium with its file in the media store (encrypted, or plain for a card video).
    KVMedia* storedAudio(const QString& name, const QByteArray& bytes, KVConnection::KVMediaType type,
                         const QString& mediaName = QString());
    // Every card type with pictures, sounds, a video, a formula, cloze gaps,
    // texts beyond ASCII that the conversion rewrites and one only the page
    // converts, and its media.
    std::unique_ptr<KVLesson> everyKindOfCard(QList<KVMedia*>& media);
    // An exchange file of one lesson whose cards each bring a sound of the given size.
    QString soundsFile(int cards, int soundBytes);

    // Two functions replace this in the middle of a test, and reset it first. A plain assignment
    // of make_unique would build the new fixture while the old one still exists.
    std::unique_ptr<KVLessonTreeFixture> m_pFixture;
    std::unique_ptr<QTemporaryDir> m_pFolder;
    std::unique_ptr<QTemporaryDir> m_pPrivateTemp;
    // Media made by the tests, deleted in cleanup after the test has ended. A medium may be in
    // here only once, and one listed here must not be deleted elsewhere. storedAudio enters its
    // media by itself.
    QList<KVMedia*> m_media;
    // Owns the lesson whose cards exportedToBert hands out. The card pointers are valid until the
    // next call of that function or until cleanup.
    std::unique_ptr<KVLesson> m_pImported;
};

void TestKVXMLExchange::initTestCase()
{
    // Tests running beside this one leave style-sheet results of their own in
    // the shared temporary folder; the leftover checks look at ours alone.
    m_pPrivateTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pPrivateTemp->isValid());
    // QDir::temp and QTemporaryDir look at TMPDIR whenever they are used, so folders made from
    // here on lie in the private one, those of init included. Child processes inherit the variable
    // and put their files there too.
    qputenv("TMPDIR", QFile::encodeName(m_pPrivateTemp->path()));
    // The fixed platform values are installed before the system id is reloaded, so the id is read
    // with them in place, and the users are added only after that.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    for (const QString& user : {Anna, Bert}) {
        KVSettingsService::addUser(user, QUuid::createUuid());
        KVUserSettingsService::setRegId(user, QStringLiteral("registration-") + user);
    }
}

void TestKVXMLExchange::cleanupTestCase()
{
    KVHtmlProcessor::destroy();
}

void TestKVXMLExchange::init()
{
    // Some tests compare with German wording, such as "Fehlercode: " or the refusal of a file that
    // is too large. The language is set before each test, so they do not depend on what ran
    // earlier.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
    KVUserController::instance()->getCurrentUser()->setName(Anna);
    m_pFolder = std::make_unique<QTemporaryDir>();
}

void TestKVXMLExchange::cleanup()
{
    // The wrappers a write leaves for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDeleteAll(m_media);
    m_media.clear();
    m_pImported.reset();
    m_pFixture.reset();
    m_pFolder.reset();
    // Removes the store with whatever a test left in it. Tests count the store's files before and
    // after an import, and leftovers of an earlier test would mix into the name checks.
    QDir(KVSettingsService::getDefaultMediaDir()).removeRecursively();
}

QString TestKVXMLExchange::writeDocument(KVBusinessLogicObject* object, const QList<KVMedia*>& media, bool reimport,
                                         KVXMLWriter** keep)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // On the heap because keep may hand the writer to the caller; without keep it is deleted here,
    // before the buffer it points to goes out of scope.
    auto* writer = new KVXMLWriter(&buffer);
    writer->setExportAttributesForReimport(reimport);
    writer->setPath(m_pFolder->path());
    // Path and media are set before startDocument, and write is called between startDocument and
    // endDocument. Each export in these tests keeps that order, including those that do not go
    // through this function.
    writer->setMediaContent(media);
    writer->startDocument();
    writer->write(object);
    writer->endDocument();
    if (keep)
        *keep = writer;
    else
        delete writer;
    return QString::fromUtf8(buffer.data());
}

QList<KVFileCard*> TestKVXMLExchange::exportedToBert(KVLesson* lesson, const QList<KVMedia*>& media)
{
    // The export gets a folder of its own below m_pFolder. everyCardMediumComesBack looks in a
    // folder of the same name for the exported media files, so the two have to be changed
    // together.
    const QString folder = m_pFolder->filePath(QStringLiteral("XML Export"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/lesson.xml");
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    {
        KVXMLWriter writer(&file);
        writer.setPath(folder);
        writer.setMediaContent(media);
        writer.startDocument();
        writer.write(lesson);
        writer.endDocument();
        // The document is put under its name only when the writer reports no failure. Otherwise
        // the caller gets an empty list, which its check of the card count turns into a failed
        // test.
        if (writer.hasFailed() || !file.commit())
            return {};
    }
    // From here on Anna's database is gone. Whatever the caller still needs of the exported
    // objects has to live outside the old fixture; the media do, since m_media owns them.
    m_pFixture.reset();
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
    KVUserController::instance()->getCurrentUser()->setName(Bert);
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    // A refused import is written out as a warning, because the caller sees only an empty list and
    // could not tell the reason from it.
    if (!import.importFile(path, QString(), 1, 0)) {
        qWarning("%s", qPrintable(import.errorMessage()));
        return {};
    }
    m_pImported = std::make_unique<KVLesson>();
    // The highest id belongs to the lesson inserted last. With a file of one lesson that is the
    // imported one, which is why callers hand over a lesson without sub-lessons.
    m_pImported->setID(m_pFixture->database().scalar(QStringLiteral("SELECT MAX(id) FROM KVLesson")).toInt());
    KVTestDatabase::facade()->loadAllFilecardsForLesson(m_pImported.get(), true, false);
    return m_pImported->getFileCards();
}

QString TestKVXMLExchange::exchangeFile(const QString& name, const QString& content)
{
    const QString path = m_pFolder->filePath(name);
    writeFile(path, content.toUtf8());
    return path;
}

QString TestKVXMLExchange::foreignSide() const
{
    QSqlQuery sides(m_pFixture->database().connection());
    // The option table has two texts to offer, so an empty third column fills it up: both halves
    // of the union need the same number of columns. A query that fails returns its error text, and
    // since callers expect an empty string, that counts as a failure rather than as a clean
    // result.
    if (!sides.exec(QStringLiteral("SELECT question, answer, crib FROM KVFileCard UNION ALL "
                                   "SELECT answer, explanation, '' FROM KVFileCardMC")))
        return sides.lastError().text();
    while (sides.next()) {
        for (int column = 0; column < 3; ++column) {
            const QString side = sides.value(column).toString();
            // Asks the reader's own check which images in the side are foreign. The temporary keys
            // are looked for separately, as plain text, so one left outside an image source is
            // found too.
            const QStringList foreign = KVXMLReader::foreignImageNames(side);
            if (side.contains(QLatin1String("temp_id_")) || !foreign.isEmpty())
                return side + QStringLiteral(" shows ") + foreign.join(QStringLiteral(", "));
        }
    }
    return QString();
}

QList<KVBusinessLogicObject*> TestKVXMLExchange::read(const QString& content)
{
    QFile file(exchangeFile(QStringLiteral("cards.xml"), content));
    file.open(QIODevice::ReadOnly);
    KVXMLReader reader(&file);
    return reader.readAll();
}

QString TestKVXMLExchange::soundsFile(int cards, int soundBytes)
{
    QString content;
    for (int index = 0; index < cards; ++index) {
        const QString name = QStringLiteral("sound%1.mp3").arg(index);
        // Each file is filled with one letter, a for the first and b for the second, so no two
        // sounds have the same bytes. The size decides how long a copy takes and how much room it
        // needs, which the tests of a full disk, an abandoned copy and a killed import rely on.
        writeFile(m_pFolder->filePath(name), QByteArray(soundBytes, char('a' + index)));
        content += textCard(page(QStringLiteral("<embed src=\"%1\" type=\"audio/mpeg\">").arg(name)));
    }
    return exchangeFile(QStringLiteral("sounds.xml"), exchangeDocument(content));
}

KVMedia* TestKVXMLExchange::storedAudio(const QString& name, const QByteArray& bytes, KVConnection::KVMediaType type,
                                        const QString& mediaName)
{
    const QString source = m_pFolder->filePath(QStringLiteral("source-") + name);
    writeFile(source, bytes);
    auto* medium = new KVMedia();
    // Without a given name the medium keeps the one it already has, and tests read it back with
    // getMediaName to build references. The golden documents pass fixed names, since they are
    // compared as whole texts.
    if (!mediaName.isEmpty())
        medium->setMedianame(mediaName);
    medium->setType(type);
    medium->setOriginalMediaName(name);
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    // A card video lies plain in the media folder, as "Video einfügen" copies it.
    if (type == KVConnection::KVMediaTypeStreamingVideo) {
        // The file type is added before getMediaName is asked for the target, so the file in the
        // media folder and the medium agree on the name. The medium has to be returned here: the
        // encrypting copy below is meant for sounds and stored videos.
        medium->appendMediaFiletype(QFileInfo(name).suffix());
        service.storeStreamingVideoUnencrypted(source, medium->getMediaName(), bytes.size());
        QFile::remove(source);
        m_media.append(medium);
        return medium;
    }
    // The copy is made first and published under the media name afterwards. The source file is
    // removed in the end, so m_pFolder holds no extra file when a test lists what an export wrote.
    service.setFilenamesAndInitialize(source, medium->getMediaName(), KVMediaService::DirectoryModeMediaFolder);
    KVXMLMediaCopy::run(service, 10000);
    service.publishStoredFile(medium->getMediaName());
    QFile::remove(source);
    m_media.append(medium);
    return medium;
}

void TestKVXMLExchange::wrappersShowChildrenAsLists()
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    for (bool right : {true, false, true}) {
        auto* option = new KVMultipleChoiceOption;
        option->setTrue(right);
        option->setAnswer(page(right ? QStringLiteral("ja") : QStringLiteral("nein")));
        card.addOption(option);
    }
    KVXML_FileCard wrapper(card);
    const QVariantList options = wrapper.property("mcanswer").toList();
    QCOMPARE(options.size(), 3);
    QCOMPARE(options.at(1).value<KVXML_MCAnswer*>()->property("correct").toBool(), false);
    QCOMPARE(options.at(2).value<KVXML_MCAnswer*>()->getCorrect(), true);
    // The wrapper's options are objects of its own, not the card's, while their order and their
    // right or wrong marks are the same.
    QVERIFY(options.at(0).value<KVXML_MCAnswer*>() != card.getOptions().at(0));

    KVFileCard vocabulary;
    vocabulary.setFilecardType(KVConnection::FilecardTypeVocabulary);
    QCOMPARE(KVXML_FileCard(vocabulary).getFilecardType(), KVConnection::FilecardTypeVocabulary);

    KVXML_Category category;
    category.setProperty("lesson", QVariantList{QVariant::fromValue(new KVXML_Lesson)});
    // Writing the property a second time adds to the list instead of replacing it: one lesson and
    // then another make two.
    category.setProperty("lesson", QVariantList{QVariant::fromValue(new KVXML_Lesson)});
    QCOMPARE(category.getLessons().size(), 2);
    KVXML_FileCard stray;
    // An object of another type in the list is passed over and the count stays at two. The card
    // lies on the stack, so the category must not take it over and delete it.
    category.setProperty("lesson", QVariantList{QVariant::fromValue(&stray)});
    QCOMPARE(category.getLessons().size(), 2);

    KVXML_AnswerInputItem gap;
    gap.setProperty("answer", QStringLiteral("gato"));
    // The property clozetext gives back what was written to the property answer.
    QCOMPARE(gap.property("clozetext").toString(), QStringLiteral("gato"));
}

void TestKVXMLExchange::writerOrdersAttributesAndChildren_data()
{
    // The number is cast to the card type in the test: 0 gives a Textfilecard, 1 a
    // Multiplechoicefilecard and 2 a Clozefilecard, as the expected texts show.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("reimport");
    QTest::addColumn<QString>("expected");
    // The card holds an option and a gap whatever its type is. The multiple choice card wraps its
    // options in MCAnswers and the cloze card its gaps in InputAnswers; in the other rows the
    // elements stand directly below the card. The texts are empty and still have to appear as
    // empty sections.
    QTest::newRow("text") << 0 << false
                          << QStringLiteral("<Textfilecard orderID=\"3\">\n<Question><![CDATA[]]></Question>\n"
                                            "<MCAnswer correct=\"true\">\n<Answer><![CDATA[]]></Answer>\n"
                                            "<Explanation><![CDATA[]]></Explanation>\n</MCAnswer>\n"
                                            "<Answer><![CDATA[]]></Answer>\n<Crib><![CDATA[]]></Crib>\n"
                                            "<InputAnswer answer=\"gato\" uuid=\"%1\" orderID=\"0\"/>\n"
                                            "</Textfilecard>");
    QTest::newRow("multiple choice, re-import")
        << 1 << true
        << QStringLiteral("<Multiplechoicefilecard orderID=\"3\" userCardID=\"u-7\">\n<Question><![CDATA[]]></Question>\n"
                          "<MCAnswers>\n<MCAnswer correct=\"true\">\n<Answer><![CDATA[]]></Answer>\n"
                          "<Explanation><![CDATA[]]></Explanation>\n</MCAnswer>\n</MCAnswers>\n"
                          "<Crib><![CDATA[]]></Crib>\n<InputAnswer answer=\"gato\" uuid=\"%1\" orderID=\"0\"/>\n"
                          "</Multiplechoicefilecard>");
    QTest::newRow("cloze, re-import")
        << 2 << true
        << QStringLiteral("<Clozefilecard orderID=\"3\" userCardID=\"u-7\" displayType=\"ORDER\" "
                          "pretendPossibleAnswers=\"true\" casesensitive=\"true\">\n"
                          "<MCAnswer correct=\"true\">\n<Answer><![CDATA[]]></Answer>\n"
                          "<Explanation><![CDATA[]]></Explanation>\n</MCAnswer>\n"
                          "<Answer><![CDATA[]]></Answer>\n<Crib><![CDATA[]]></Crib>\n<InputAnswers>\n"
                          "<InputAnswer answer=\"gato\" uuid=\"%1\" orderID=\"0\"/>\n</InputAnswers>\n"
                          "</Clozefilecard>");
    // Only the start tag is given here. Since the test looks for the expected text anywhere in the
    // document, this is enough to show that the cloze attributes come without userCardID outside
    // the re-import form.
    QTest::newRow("cloze") << 2 << false
                           << QStringLiteral("<Clozefilecard orderID=\"3\" displayType=\"ORDER\" "
                                             "pretendPossibleAnswers=\"true\" casesensitive=\"true\">");
}

void TestKVXMLExchange::writerOrdersAttributesAndChildren()
{
    QFETCH(int, type);
    QFETCH(bool, reimport);
    QFETCH(QString, expected);
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("Leer"));
    // A card made with new has to be appended to the lesson's list by hand, as further down.
    // getFileCards gives access to the lesson's own list, so the append changes the lesson itself.
    auto* card = new KVFileCard(&lesson);
    card->setFilecardType(static_cast<KVConnection::FilecardType>(type));
    card->setOrderId(3);
    card->setUserCardID(QStringLiteral("u-7"));
    card->setDisplayType(KVConnection::DisplayTypeOrder);
    card->setPretendPossibleAnswers(true);
    card->setCasesensitive(true);
    auto* option = new KVMultipleChoiceOption;
    option->setTrue(true);
    card->addOption(option);
    auto* gap = new KVAnswerInputItem;
    gap->setAnswer(QStringLiteral("gato"));
    gap->setUuid(GapUuid);
    card->addItem(gap);
    lesson.getFileCards().append(card);
    QString document = writeDocument(&lesson, {}, reimport);
    // Each line break loses the blanks that follow it, so the rows can give the order of elements
    // without repeating how deep they are indented.
    document.replace(QRegularExpression(QStringLiteral("\n *")), QStringLiteral("\n"));
    // One row has no place for the id, and calling arg on a text without a place marker makes Qt
    // print a warning.
    if (expected.contains(QLatin1String("%1")))
        expected = expected.arg(GapUuid);
    QVERIFY2(document.contains(expected), qPrintable(document));
    // The user's lesson id is written in the re-import form even when it is empty, and not at all
    // in the plain form. The closing bracket directly behind the attributes shows that nothing
    // else follows them.
    QVERIFY(document.contains(QStringLiteral("<Lesson title=\"Leer\" orderID=\"0\" mediaType=\"false\" "
                                             "xmlUniqueMediaName=\"\" originalMediaName=\"\"")
                              + (reimport ? QStringLiteral(" userLessonID=\"\">") : QStringLiteral(">"))));
    QCOMPARE(document.contains(QLatin1String("userCardID")), reimport);
    // Our DTDs take the leftovers a card of another type still holds.
    KVXMLFile file(exchangeFile(QStringLiteral("order.xml"), writeDocument(&lesson, {}, reimport)));
    QVERIFY2(file.dtdValidate(QString(), KVXMLLocalImport::dtdPaths().at(reimport ? 1 : 0), false),
             qPrintable(file.getLastErrorMsg()));
}

void TestKVXMLExchange::writerWritesTextsAsCdata_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty without a page") << QString() << QStringLiteral("<Question><![CDATA[]]></Question>");
    // The marker is cut in front of its last character: the first section ends with the two
    // brackets as text, and the next one begins with the closing angle bracket. A reader that
    // joins the sections gets the original text back.
    QTest::newRow("end marker split") << page(QStringLiteral("<p><img alt=\"a]]>b\" src=\"kvimage_x.png\"></p>"))
                                      << QStringLiteral("alt=\"a]]]]><![CDATA[>b\"");
    // The word is a signal to the test, which gives the card the vocabulary type when it sees it.
    // The empty expected text then means that no card is written and that the writer has counted
    // one skipped card.
    QTest::newRow("vocabulary card left out") << QStringLiteral("vocabulary") << QString();
}

void TestKVXMLExchange::writerWritesTextsAsCdata()
{
    QFETCH(QString, question);
    QFETCH(QString, expected);
    KVLesson lesson;
    auto* card = new KVFileCard(&lesson);
    card->setQuestion(question);
    if (question == QLatin1String("vocabulary"))
        card->setFilecardType(KVConnection::FilecardTypeVocabulary);
    lesson.getFileCards().append(card);
    KVXMLWriter* writer = nullptr;
    const QString document = writeDocument(&lesson, {}, false, &writer);
    // writeDocument hands the writer over. A failed check leaves the function at once, so the
    // owner is set up before the first of them.
    std::unique_ptr<KVXMLWriter> owner(writer);
    if (expected.isEmpty()) {
        QVERIFY(!document.contains(QStringLiteral("filecard")));
        QCOMPARE(writer->skippedVocabularyCardCount(), 1);
    } else {
        QVERIFY2(document.contains(expected), qPrintable(document));
    }
    QVERIFY(!writer->hasFailed());
}

void TestKVXMLExchange::writerNamesMediaFiles_data()
{
    QTest::addColumn<QStringList>("originalNames");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("expectedFiles");
    // Names the folder holds already, as symbolic links to nothing.
    QTest::addColumn<QStringList>("danglingLinks");
    // The first use keeps the name, and each further one gets a number in front of the suffix,
    // counted from 0.
    QTest::newRow("photo.jpg twice") << QStringList{"photo.jpg", "photo.jpg", "photo.jpg"}
                                     << QStringList{"image", "image", "image"}
                                     << QStringList{"photo.jpg", "photo_0.jpg", "photo_1.jpg"} << QStringList();
    // The second medium takes photo_0.jpg, so the third, again photo.jpg, finds 0 in use and goes
    // on to photo_1.jpg. The fourth is a second photo_0.jpg and is numbered on its own stem, which
    // gives photo_0_0.jpg.
    QTest::newRow("a name like a numbered one")
        << QStringList{"photo.jpg", "photo_0.jpg", "photo.jpg", "photo_0.jpg"}
        << QStringList{"image", "image", "image", "image"}
        << QStringList{"photo.jpg", "photo_0.jpg", "photo_1.jpg", "photo_0_0.jpg"} << QStringList();
    // The suffix starts at the first dot, so the number goes between song and .tar.gz.
    QTest::newRow("complete suffix") << QStringList{"song.tar.gz", "song.tar.gz"} << QStringList{"image", "image"}
                                     << QStringList{"song.tar.gz", "song_0.tar.gz"} << QStringList();
    // With no suffix the dot that would join it is still part of a numbered name, while the first
    // file keeps its plain name.
    QTest::newRow("no suffix") << QStringList{"clip", "clip"} << QStringList{"image", "image"}
                               << QStringList{"clip", "clip_0."} << QStringList();
    // The book itself writes no file and is reported by leftOutKindNames. The image of the same
    // name is then written as book.epub without a number, and its bytes are the ones compared.
    QTest::newRow("an EPUB reserves its name") << QStringList{"book.epub", "book.epub"}
                                               << QStringList{"epub", "image"} << QStringList{"book.epub"} << QStringList();
    // Folders are cut off for both kinds of separator. What remains is the same plain name twice,
    // so the second file gets a number.
    QTest::newRow("stored whole paths give their plain name")
        << QStringList{"/home/old/pictures/cat.png", "C:\\pictures\\cat.png"} << QStringList{"image", "image"}
        << QStringList{"cat.png", "cat_0.png"} << QStringList();
    // The link takes the plain name although nothing lies behind it, so numbering starts with the
    // first medium. The link is missing from the expected files because QDir::Files does not list
    // links that lead nowhere.
    QTest::newRow("a dangling link keeps its name")
        << QStringList{"photo.jpg", "photo.jpg"} << QStringList{"image", "image"}
        << QStringList{"photo_0.jpg", "photo_1.jpg"} << QStringList{"photo.jpg"};
}

void TestKVXMLExchange::writerNamesMediaFiles()
{
    QFETCH(QStringList, originalNames);
    QFETCH(QStringList, types);
    QFETCH(QStringList, expectedFiles);
    QFETCH(QStringList, danglingLinks);
    for (const QString& name : danglingLinks)
        QVERIFY(QFile::link(m_pFolder->filePath(QStringLiteral("nowhere")), m_pFolder->filePath(name)));
    QList<KVMedia*> media;
    for (int index = 0; index < originalNames.size(); ++index) {
        auto* medium = new KVMedia;
        medium->setOriginalMediaName(originalNames.at(index));
        medium->setType(types.at(index) == QLatin1String("epub") ? KVConnection::KVMediaTypeEpub
                                                                 : KVConnection::KVMediaTypeImage);
        // Each medium gets a picture of another size, so the comparison of bytes at the end can
        // tell which of them was written to a file.
        medium->setData(pngBytes(4 + index));
        media.append(medium);
        m_media.append(medium);
    }
    KVLesson lesson;
    KVXMLWriter* writer = nullptr;
    writeDocument(&lesson, media, false, &writer);
    QStringList epubs;
    for (int index = 0; index < types.size(); ++index) {
        if (types.at(index) == QLatin1String("epub"))
            epubs << originalNames.at(index);
    }
    // Asked while the writer still lives, since writeDocument has handed it over for this. The
    // books are the kind the export leaves out here.
    QCOMPARE(writer->leftOutKindNames(), epubs);
    delete writer;
    QStringList files = QDir(m_pFolder->path()).entryList(QDir::Files);
    files.sort();
    QStringList expected = expectedFiles;
    expected.sort();
    QCOMPARE(files, expected);
    // The expected files stand in the order of the media, so the last name has to hold the last
    // medium's bytes. A mix-up in the numbering would pass the comparison of names and fail here.
    QCOMPARE(readAll(m_pFolder->filePath(expectedFiles.last())), media.last()->getMediaAsBytes());
}

void TestKVXMLExchange::writerRewritesMediaReferences_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // The test has put a file a_b.png into the folder, so the exported picture becomes a_b_0.png
    // and the reference has to follow. The medium has no original name; its file is named after
    // the media name.
    QTest::newRow("image numbered away from a taken name")
        << QStringLiteral("<p><img src=\"kvimage_a_b.png\"></p>") << QStringLiteral("<img src=\"a_b_0.png\">");
    QTest::newRow("audio as object with null sizes")
        << QStringLiteral("<p><img src=\"kvaudio_song\"></p>")
        << QStringLiteral("<object data=\"song.mp3\" width=\"null\" height=\"null\" type=\"audio\"></object>");
    QTest::newRow("video keeps its size")
        << QStringLiteral("<p><img src=\"kvvideo_clip\" width=\"320\" height=\"200\"></p>")
        << QStringLiteral("<object data=\"clip.webm\" width=\"320\" height=\"200\" type=\"video\"></object>");
    // No medium of that name is handed to the writer. The reference loses its prefix and keeps the
    // rest, and the export does not count as failed.
    QTest::newRow("unknown medium keeps its bare name")
        << QStringLiteral("<img src=\"kvimage_gone.png\">") << QStringLiteral("<img src=\"gone.png\">");
    // Both references lead to the same medium, which is written once, so both get the same file
    // name instead of a new number for the second.
    QTest::newRow("two references, one file")
        << QStringLiteral("<img src=\"kvimage_a_b.png\"><img src=\"kvimage_a_b.png\">")
        << QStringLiteral("<img src=\"a_b_0.png\"><img src=\"a_b_0.png\">");
    QTest::newRow("formula and gap untouched")
        << QStringLiteral("<img src=\"kvformula_f1.svg\"><img src=\"input_%1_gato\">").arg(GapUuid)
        << QStringLiteral("<img src=\"kvformula_f1.svg\"><img src=\"input_%1_gato\">").arg(GapUuid);
    QTest::newRow("text without media unchanged") << QStringLiteral("<p>hola</p>") << QStringLiteral("<p>hola</p>");
}

void TestKVXMLExchange::writerRewritesMediaReferences()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    writeFile(m_pFolder->filePath(QStringLiteral("a_b.png")), "taken");
    QList<KVMedia*> media;
    auto* image = new KVMedia;
    image->setMedianame(QStringLiteral("a_b.png"));
    image->setType(KVConnection::KVMediaTypeImage);
    image->setData(pngBytes(3));
    m_media.append(image);
    KVMedia* song = storedAudio(QStringLiteral("song.mp3"), "ID3 song", KVConnection::KVMediaTypeAudio);
    song->setMedianame(QStringLiteral("song"));
    KVMedia* clip = storedAudio(QStringLiteral("clip.webm"), "webm clip", KVConnection::KVMediaTypeVideo);
    clip->setMedianame(QStringLiteral("clip"));
    media = {image, song, clip};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Only the conversion of a text is called and no object is written. The path, the media and
    // startDocument still come first, as in a whole export.
    KVXMLWriter exportWriter(&buffer);
    exportWriter.setPath(m_pFolder->path());
    exportWriter.setMediaContent(media);
    exportWriter.startDocument();
    const QString converted = exportWriter.convertKVImgTagToHTML(page(body));
    QVERIFY2(converted.contains(expected), qPrintable(converted));
    QVERIFY(!exportWriter.hasFailed());
}

std::unique_ptr<KVLesson> TestKVXMLExchange::everyKindOfCard(QList<KVMedia*>& media)
{
    // The media and gaps of this lesson carry fixed names, because the result is compared with a
    // golden file character by character. A generated name would make each run differ.
    auto* picture = new KVMedia;
    picture->setMedianame(QStringLiteral("bild-1.png"));
    picture->setType(KVConnection::KVMediaTypeImage);
    picture->setOriginalMediaName(QStringLiteral("Straße.png"));
    picture->setData(pngBytes(6));
    auto* formula = new KVMedia;
    formula->setMedianame(QStringLiteral("formel-1.svg"));
    formula->setType(KVConnection::KVMediaTypeImage);
    formula->setOriginalMediaName(QStringLiteral("latex-generated-image.svg"));
    formula->setData("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"9\"/>");
    formula->setLatexFormula(QStringLiteral("\\frac{ä<b}{\"c\" & d}"));
    // Owned by m_media, while the list handed out by the reference parameter only points to the
    // objects. The sound and the video enter m_media within storedAudio.
    m_media << picture << formula;
    KVMedia* sound = storedAudio(QStringLiteral("ton.mp3"), "ID3 ton", KVConnection::KVMediaTypeAudio,
                                 QStringLiteral("ton-1"));
    KVMedia* clip = storedAudio(QStringLiteral("film.webm"), "webm film", KVConnection::KVMediaTypeVideo,
                                QStringLiteral("film-1"));
    media = {picture, formula, sound, clip};

    auto lesson = std::make_unique<KVLesson>();
    lesson->setTitle(QStringLiteral("Übungen & \"Zitate\" <1>"));
    auto* subLesson = new KVLesson(lesson.get());
    subLesson->setTitle(QStringLiteral("日本語"));
    subLesson->createFileCard(QString(), page(QStringLiteral("<p style=\"font-size:14pt; margin-left:12px\">Größe ½ — naïve</p>")),
                              page(QStringLiteral("<p><span style=\"font-weight:600\">fett</span> 寿司</p>")), QString(), -1);
    lesson->getSubLessons().append(subLesson);
    // The text holds a picture, a sound and a video with its size. The answer adds a formula and
    // an image no medium exists for, and the crib has the end marker of a CDATA section in its
    // text, so one card passes through several branches of the conversion.
    lesson->createFileCard(QString(),
                           page(QStringLiteral("<p>Wörter <img src=\"kvimage_bild-1.png\"> <img src=\"kvaudio_ton-1\"> "
                                               "<img src=\"kvvideo_film-1\" width=\"320\" height=\"200\"></p>")),
                           page(QStringLiteral("<p>x = <img src=\"kvimage_formel-1.svg\" width=\"30\" height=\"9\" /> "
                                               "<img src=\"kvimage_fehlt.png\"></p>")),
                           page(QStringLiteral("<p style=\"font-size:9pt\">Tipp: ü]]>ö</p>")), -1);
    KVFileCard* choice = lesson->createFileCard(QString(), page(QStringLiteral("<p>Welche? ¿Cuál?</p>")), QString(),
                                                QString(), -1);
    choice->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    // The third option is empty and stays without a page around it, so the export also meets a
    // null text beside ordinary ones. Only the first option is right and has an explanation.
    const QStringList options{QStringLiteral("<p>Ja ✓</p>"), QStringLiteral("<p>Nein</p>"), QString()};
    for (int index = 0; index < options.size(); ++index) {
        auto* option = new KVMultipleChoiceOption;
        option->setTrue(index == 0);
        option->setAnswer(options.at(index).isEmpty() ? QString() : page(options.at(index)));
        if (index == 0)
            option->setExplanation(page(QStringLiteral("<p>weil <img src=\"kvimage_bild-1.png\"></p>")));
        choice->addOption(option);
    }
    const QStringList gaps{QStringLiteral("gato"), QStringLiteral("niño")};
    QString clozeText = QStringLiteral("<p>El ");
    KVFileCard* cloze = lesson->createFileCard(QString(), QString(), QString(), QString(), -1);
    cloze->setFilecardType(KVConnection::FilecardTypeCloze);
    cloze->setDisplayType(KVConnection::DisplayTypeMatch);
    cloze->setCasesensitive(true);
    for (int index = 0; index < gaps.size(); ++index) {
        auto* gap = new KVAnswerInputItem;
        gap->setAnswer(gaps.at(index));
        // The last digit is index plus 2, which gives ids ending in 2 and 3 and keeps them apart
        // from GapUuid, which ends in 1.
        gap->setUuid(QStringLiteral("6f1c2e3a-0000-4000-8000-00000000000%1").arg(index + 2));
        gap->setOrderId(index);
        cloze->addItem(gap);
        // The same id and answer go into the text and into the gap object, since the exported card
        // carries both.
        clozeText += QStringLiteral("<img src=\"input_%1_%2\"> y ").arg(gap->getUuid(), gaps.at(index));
    }
    cloze->setAnswer(page(clozeText + QStringLiteral("— ñ</p>")));
    cloze->setCrib(page(QStringLiteral("<p>Tiere</p>")));
    // Only the page knows how it reads a block inside a paragraph.
    lesson->createFileCard(QString(), page(QStringLiteral("<p>a<div>Blöcke</div></p>")), QString(), QString(), -1);
    KVFileCard* vocabulary = lesson->createFileCard(QString(), page(QStringLiteral("<p>Hund</p>")),
                                                    page(QStringLiteral("<p>perro</p>")), QString(), -1);
    // The writer leaves vocabulary cards out, so this one must not change the document. It stands
    // last, after the cards that are written.
    vocabulary->setFilecardType(KVConnection::FilecardTypeVocabulary);
    return lesson;
}

void TestKVXMLExchange::goldenFilePassesTheDtd_data()
{
    QTest::addColumn<QString>("golden");
    QTest::newRow("plain lesson") << QStringLiteral("data/golden-lesson.xml");
    // Written by the export as it converted every text one by one on the GUI thread.
    QTest::newRow("every kind of card with media, formulas and texts beyond ASCII")
        << QStringLiteral("data/golden-every-card.xml");
}

void TestKVXMLExchange::goldenFilePassesTheDtd()
{
    QFETCH(QString, golden);
    std::unique_ptr<KVLesson> lesson;
    QList<KVMedia*> media;
    if (golden.contains(QLatin1String("every-card"))) {
        lesson = everyKindOfCard(media);
    } else {
        lesson = std::make_unique<KVLesson>();
        lesson->setTitle(QStringLiteral("Spanish"));
        auto* verbs = new KVLesson(lesson.get());
        verbs->setTitle(QStringLiteral("Verbs"));
        lesson->getSubLessons().append(verbs);
        auto* text = new KVFileCard(lesson.get());
        text->setQuestion(page(QStringLiteral("<p>hola</p>")));
        text->setAnswer(page(QStringLiteral("<p>hello</p>")));
        lesson->getFileCards().append(text);
        auto* cloze = new KVFileCard(lesson.get());
        cloze->setFilecardType(KVConnection::FilecardTypeCloze);
        cloze->setOrderId(1);
        cloze->setAnswer(page(QStringLiteral("El <img src=\"input_%1_gato\"> duerme").arg(GapUuid)));
        auto* gap = new KVAnswerInputItem;
        gap->setAnswer(QStringLiteral("gato"));
        gap->setUuid(GapUuid);
        cloze->addItem(gap);
        lesson->getFileCards().append(cloze);
    }
    const QString document = writeDocument(lesson.get(), media);
    // The golden file is the expected text, so any change to the writer's output, even to blanks,
    // fails here until the golden file is changed along with it.
    const QString expected = QString::fromUtf8(readAll(QFINDTESTDATA(golden)));
    QCOMPARE(document, expected);
    const QString path = exchangeFile(QStringLiteral("golden.xml"), document);
    for (const QString& dtd : KVXMLLocalImport::dtdPaths()) {
        QProcess xmllint;
        // A second opinion from outside the program: the xmllint tool has to be installed. Each
        // DTD the import knows has to accept the document, not only the strictest.
        xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), dtd, path});
        QVERIFY(xmllint.waitForFinished(30000));
        QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());
    }
}

void TestKVXMLExchange::writerFailuresFailTheExport_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("media folder cannot be made") << QStringLiteral("folder");
    QTest::newRow("image file cannot be written") << QStringLiteral("image");
    QTest::newRow("copy times out") << QStringLiteral("timeout");
    QTest::newRow("stored file missing: dropped, export goes on") << QStringLiteral("missing");
    QTest::newRow("document cannot be written") << QStringLiteral("document");
}

void TestKVXMLExchange::writerFailuresFailTheExport()
{
    QFETCH(QString, failure);
    // 24 MB are far more than can be copied within the one millisecond that the timeout row
    // allows, and small enough for the copy to finish in the other rows.
    KVMedia* video = storedAudio(QStringLiteral("film.webm"), QByteArray(24 * 1024 * 1024, 'v'),
                                 KVConnection::KVMediaTypeVideo);
    auto* image = new KVMedia;
    image->setType(KVConnection::KVMediaTypeImage);
    image->setOriginalMediaName(QStringLiteral("cat.png"));
    image->setData(pngBytes(5));
    m_media.append(image);
    QString folder = m_pFolder->filePath(QStringLiteral("export"));
    if (failure == QLatin1String("folder")) {
        // A folder cannot be made below a plain file, whatever rights the user has. Taking away
        // write permission would not stop a test that runs as root.
        writeFile(m_pFolder->filePath(QStringLiteral("plain-file")), "x");
        folder = m_pFolder->filePath(QStringLiteral("plain-file/export"));
    }
    if (failure == QLatin1String("missing"))
        QFile::remove(KVSettingsService::getDefaultMediaDir() + QLatin1Char('/') + video->getMediaName());
    // A folder where the image's file would be written first.
    if (failure == QLatin1String("image"))
        QDir().mkpath(folder + QStringLiteral("/.cat.png.part"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Every write to it fails for want of space.
    QFile full(QStringLiteral("/dev/full"));
    // Without a buffer each write reaches the device at once and its failure is seen during the
    // export, not only when the file is closed.
    full.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    KVXMLWriter writer(failure == QLatin1String("document") ? static_cast<QIODevice*>(&full) : &buffer);
    writer.setPath(folder);
    writer.setCopyTimeout(failure == QLatin1String("timeout") ? 1 : KVXMLWriter::DefaultCopyTimeout);
    writer.setMediaContent({image, video});
    writer.startDocument();
    KVLesson lesson;
    writer.write(&lesson);
    writer.endDocument();
    // A stored file that is missing is the one cause here that does not fail the export. The
    // medium is dropped and named instead, and the picture is still written.
    QCOMPARE(writer.hasFailed(), failure != QLatin1String("missing"));
    QCOMPARE(writer.droppedMediaNames().size(), failure == QLatin1String("missing") ? 1 : 0);
    // Removing the files already written is a separate call. The expected empty folder below holds
    // only because the test makes it, as whoever runs an export has to after a failure.
    if (writer.hasFailed())
        writer.removeWrittenMedia();
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // In the image row the folder at the part name may stay, since only files are listed. In the
    // folder row the export folder does not exist, and its list is empty as well.
    QCOMPARE(left, failure == QLatin1String("missing") ? QStringList{QStringLiteral("cat.png")} : QStringList());
}

void TestKVXMLExchange::writerWritesPastASpecialFileAtAPartName_data()
{
    QTest::addColumn<QString>("target");

    for (const char* target : {"fifo", "link to a fifo", "link to a device node"})
        QTest::newRow(target) << target;
}

// A FIFO at the name an image is first written under would keep the write
// waiting for a reader for ever, and a link there would take the bytes and
// then become the image's name: the part name is made afresh.
void TestKVXMLExchange::writerWritesPastASpecialFileAtAPartName()
{
    QFETCH(QString, target);
    auto* image = new KVMedia;
    image->setType(KVConnection::KVMediaTypeImage);
    image->setOriginalMediaName(QStringLiteral("cat.png"));
    image->setData(pngBytes(5));
    m_media.append(image);
    const QString folder = m_pFolder->filePath(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(folder));
    const KVNonRegularTarget special(target, folder + QStringLiteral("/.cat.png.part"));
    QVERIFY(special.isMade());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    KVXMLWriter writer(&buffer);
    writer.setPath(folder);
    writer.setMediaContent({image});
    writer.startDocument();
    KVLesson lesson;
    writer.write(&lesson);
    writer.endDocument();
    QVERIFY(!writer.hasFailed());
    const QString written = folder + QStringLiteral("/cat.png");
    // isFile follows links and would also accept a link that leads to a regular file, so the
    // second check is needed to show that the name is the picture itself.
    QVERIFY(QFileInfo(written).isFile() && !QFileInfo(written).isSymLink());
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), pngBytes(5));
}

// The export's note says the log names them.
void TestKVXMLExchange::writerLogsLeftOutMultimediaLessons()
{
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("Spanisch"));
    for (const QString& title : {QStringLiteral("Vortrag über Vokale"), QStringLiteral("Lied")}) {
        auto* medium = new KVLesson(&lesson);
        medium->setTitle(title);
        medium->setMultimediaLesson(true);
        lesson.getSubLessons().append(medium);
    }
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVLogCapture log;
    KVXMLWriter* writer = nullptr;
    const QString document = writeDocument(&lesson, {}, false, &writer);
    // The two lessons lie below the exported one, which is still written. They are counted by the
    // writer, missing from the document and named in the log.
    QCOMPARE(writer->skippedMultimediaLessonCount(), 2);
    delete writer;
    QVERIFY(!document.contains(QLatin1String("Vortrag")));
    // The title is searched with its quotes, so a longer title that merely contains it does not
    // count. Exactly one entry for each lesson is expected, not one for each pass over the tree.
    QCOMPARE(log.count(QStringLiteral("\"Vortrag über Vokale\"")), 1);
    QCOMPARE(log.count(QStringLiteral("\"Lied\"")), 1);
}

void TestKVXMLExchange::readerMapsElements_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("classes");
    // The root's name and attributes do not matter to the reader; it goes straight to the
    // children.
    QTest::newRow("another root name")
        << QStringLiteral("<Deck a=\"1\"><Lesson title=\"x\"/></Deck>") << QStringList{"KVXML_Lesson"};
    // A card directly below the root belongs to no lesson and is skipped, and reading goes on with
    // the category behind it.
    QTest::newRow("top-level textfilecard skipped")
        << QStringLiteral("<KVXML><textfilecard/><Category title=\"c\"/></KVXML>") << QStringList{"KVXML_Category"};
    // Two references to one picture give two media. The media stand in front of the lesson whose
    // card uses them, so tests that want the lesson take the last object and not the first when a
    // file has media.
    QTest::newRow("media first, lesson last")
        << exchangeDocument(textCard(page(QStringLiteral("<img src=\"p.png\"><img src=\"p.png\">"))))
        << QStringList{"KVXML_Media", "KVXML_Media", "KVXML_Lesson"};
}

void TestKVXMLExchange::readerMapsElements()
{
    QFETCH(QString, document);
    QFETCH(QStringList, classes);
    writeFile(m_pFolder->filePath(QStringLiteral("p.png")), pngBytes(6));
    const QList<KVBusinessLogicObject*> objects = read(document);
    QStringList names;
    for (KVBusinessLogicObject* object : objects)
        names.append(QString::fromLatin1(object->metaObject()->className()));
    // The class names have been copied by now, so the objects can go before the comparison, which
    // would leave the function early if it failed.
    qDeleteAll(objects);
    QCOMPARE(names, classes);
}

void TestKVXMLExchange::readerTakesTextsAsXmlDefinesThem_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("question");
    const QString card = QStringLiteral("<Textfilecard orderID=\"0\"><Question>%1</Question></Textfilecard>");
    // This is the reverse of what the writer does with an end marker in a text: two neighbouring
    // sections join into one text, and the brackets and the closing angle bracket meet again.
    QTest::newRow("sections split at ]]>")
        << exchangeDocument(card.arg(QStringLiteral("<![CDATA[a]]]]><![CDATA[>b]]>"))) << QStringLiteral("L")
        << QStringLiteral("a]]>b");
    // XML turns each line end into a single line feed, also inside a CDATA section, so two
    // characters in the file arrive as one.
    QTest::newRow("line end in a section")
        << exchangeDocument(card.arg(QStringLiteral("<![CDATA[a\r\nb]]>"))) << QStringLiteral("L")
        << QStringLiteral("a\nb");
    // The layout in front of and behind the section is not part of the question. Only what stands
    // inside the section counts.
    QTest::newRow("whitespace around a section")
        << exchangeDocument(card.arg(QStringLiteral("\n  <![CDATA[q]]>\n"))) << QStringLiteral("L")
        << QStringLiteral("q");
    // In an attribute a line break is read as a blank, so the title arrives on one line. The
    // writer has to escape a line break if it is to survive.
    QTest::newRow("line break in an attribute")
        << QStringLiteral("<KVXML><Lesson title=\"L\nM\" orderID=\"0\">%1</Lesson></KVXML>")
               .arg(card.arg(QStringLiteral("<![CDATA[q]]>")))
        << QStringLiteral("L M") << QStringLiteral("q");
}

void TestKVXMLExchange::readerTakesTextsAsXmlDefinesThem()
{
    QFETCH(QString, document);
    QFETCH(QString, title);
    QFETCH(QString, question);
    const QList<KVBusinessLogicObject*> objects = read(document);
    // value gives a null pointer when the list is empty, where at would abort. The check below can
    // then report the failure.
    auto* lesson = qobject_cast<KVXML_Lesson*>(objects.value(0));
    QVERIFY(lesson);
    QCOMPARE(lesson->getTitle(), title);
    QCOMPARE(lesson->getFileCards().size(), 1);
    QCOMPARE(lesson->getFileCards().at(0)->getQuestion(), question);
    qDeleteAll(objects);
}

void TestKVXMLExchange::readerTakesMediaFromTheExchangeFolderOnly_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expectedSource");
    QTest::addColumn<int>("mediaCount");
    QTest::newRow("image beside the file") << QStringLiteral("<img src=\"p.png\">") << QStringLiteral("kvimage_") << 1;
    QTest::newRow("image in a sub-folder") << QStringLiteral("<img src=\"media/p.png\">") << QStringLiteral("kvimage_")
                                           << 1;
    QTest::newRow("TIFF dropped") << QStringLiteral("<img src=\"t.tiff\">") << QString() << 0;
    QTest::newRow("missing file dropped") << QStringLiteral("<img src=\"none.png\">") << QString() << 0;
    QTest::newRow("../ dropped") << QStringLiteral("<img src=\"../outside.png\">") << QString() << 0;
    // The place marker is filled in by the test with the full path of a picture that exists
    // outside the folder. Nothing but its location speaks against it.
    QTest::newRow("absolute path dropped") << QStringLiteral("<img src=\"%1\">") << QString() << 0;
    // The link lies inside the exchange folder and its name is harmless; the file behind it is
    // outside. The decision has to look at where the link leads.
    QTest::newRow("symlink out dropped") << QStringLiteral("<img src=\"link.png\">") << QString() << 0;
    QTest::newRow("FIFO image dropped") << QStringLiteral("<img src=\"fifo.png\">") << QString() << 0;
    QTest::newRow("FIFO sound dropped") << QStringLiteral("<embed src=\"fifo.mp3\" type=\"audio/mpeg\">")
                                        << QString() << 0;
    QTest::newRow("link to /dev/zero dropped") << QStringLiteral("<img src=\"zero.png\">") << QString() << 0;
    QTest::newRow("embed AUDIO/MPEG is audio")
        << QStringLiteral("<embed src=\"s.mp3\" type=\"AUDIO/MPEG\">") << QStringLiteral("kvaudio_") << 1;
    QTest::newRow("embed application/pdf dropped")
        << QStringLiteral("<embed src=\"s.mp3\" type=\"application/pdf\">") << QString() << 0;
    // Two media are expected, the video and the picture. The "1 < 2" in two attributes must not be
    // taken for the start of a tag, or the picture behind it would be missed.
    QTest::newRow("object video keeps its size")
        << QStringLiteral("<object data=\"s.mp3\" type=\"video\" width=\"30\" height=\"20\"><param name=\"a\" "
                          "value=\"1 < 2\"></object><img alt=\"1 < 2\" src=\"p.png\">")
        << QStringLiteral("kvvideo_") << 2;
    // Neither source names a file: one is a gap, the other a reference in the form of our own
    // store. Both stay in the text and no medium comes of them.
    QTest::newRow("gap and our own reference stay")
        << QStringLiteral("<img src=\"input_%1_gato\"><img src=\"kvimage_x.png\">").arg(GapUuid)
        << QStringLiteral("input_") << 0;
}

void TestKVXMLExchange::readerTakesMediaFromTheExchangeFolderOnly()
{
    QFETCH(QString, html);
    QFETCH(QString, expectedSource);
    QFETCH(int, mediaCount);
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("secret.png")), pngBytes(7));
    writeFile(m_pFolder->filePath(QStringLiteral("p.png")), pngBytes(6));
    writeFile(m_pFolder->filePath(QStringLiteral("media/p.png")), pngBytes(6));
    writeFile(m_pFolder->filePath(QStringLiteral("t.tiff")), tiffBytes());
    writeFile(m_pFolder->filePath(QStringLiteral("s.mp3")), "ID3 sound");
    QFile::link(outside.filePath(QStringLiteral("secret.png")), m_pFolder->filePath(QStringLiteral("link.png")));
    // Opened, a FIFO would hold the import for ever and /dev/zero feed it without end.
    for (const QString& name : {QStringLiteral("fifo.png"), QStringLiteral("fifo.mp3")})
        QVERIFY(!KVPipeOrDevice::make(QStringLiteral("fifo"), m_pFolder->filePath(name)).isEmpty());
    QVERIFY(!KVPipeOrDevice::make(QStringLiteral("link to /dev/zero"), m_pFolder->filePath(QStringLiteral("zero.png")))
                 .isEmpty());
    // Only the row with the absolute path still has a place marker here; the row with the gap
    // filled its own when the table was built.
    QString text = html.contains(QLatin1String("%1")) ? html.arg(outside.filePath(QStringLiteral("secret.png"))) : html;
    const QStringList storeBefore = mediaStoreEntries();
    const QList<KVBusinessLogicObject*> objects = read(exchangeDocument(textCard(page(QStringLiteral("<p>") + text))));
    int media = 0;
    QString question;
    for (KVBusinessLogicObject* object : objects) {
        if (qobject_cast<KVXML_Media*>(object)) {
            ++media;
            // Each medium read from a card has to know that card.
            QVERIFY(qobject_cast<KVXML_Media*>(object)->getCard());
        }
        if (auto* lesson = qobject_cast<KVXML_Lesson*>(object))
            question = lesson->getFileCards().at(0)->getQuestion();
    }
    qDeleteAll(objects);
    QCOMPARE(media, mediaCount);
    QVERIFY(!question.contains(QLatin1String("temp_id_")));
    QVERIFY(!question.contains(QLatin1String("secret")));
    // A dropped medium takes its whole element with it. A remaining tag with an empty or changed
    // source would still be found by this search.
    if (expectedSource.isEmpty())
        QVERIFY2(!question.contains(QLatin1String("<img")) && !question.contains(QLatin1String("<embed")),
                 qPrintable(question));
    else
        QVERIFY2(question.contains(QStringLiteral("src=\"") + expectedSource), qPrintable(question));
    if (expectedSource == QLatin1String("kvvideo_"))
        QVERIFY2(question.contains(QLatin1String("width=\"30\" height=\"20\"")), qPrintable(question));
    // Sounds and videos are copied into the store while the file is read; a picture's bytes stay
    // with its medium and add no file. The row with a video and a picture therefore expects two
    // media and just one new file.
    const bool copied = expectedSource == QLatin1String("kvaudio_") || expectedSource == QLatin1String("kvvideo_");
    QCOMPARE(mediaStoreEntries().size(), storeBefore.size() + (copied ? 1 : 0));
}

void TestKVXMLExchange::readerTakesOnlyTheFormatsAttributes_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("dropped");
    // An attribute outside the format is dropped and reported as the element's name, a slash and
    // the attribute's name. The last row uses an element in place of an attribute, and that is
    // reported by its own name in small letters.
    QTest::newRow("cloudID") << exchangeDocument(QString(), QStringLiteral(" cloudID=\"4711\""))
                             << QStringLiteral("Lesson/cloudID");
    QTest::newRow("status") << exchangeDocument(textCard(QStringLiteral("q"), QStringLiteral(" status=\"removed\"")))
                            << QStringLiteral("Textfilecard/status");
    QTest::newRow("element named like a field")
        << exchangeDocument(QStringLiteral("<Textfilecard><cloudID>5</cloudID></Textfilecard>"))
        << QStringLiteral("cloudid");
}

void TestKVXMLExchange::readerTakesOnlyTheFormatsAttributes()
{
    QFETCH(QString, document);
    QFETCH(QString, dropped);
    QFile file(exchangeFile(QStringLiteral("cards.xml"), document));
    file.open(QIODevice::ReadOnly);
    KVXMLReader reader(&file);
    const QList<KVBusinessLogicObject*> objects = reader.readAll();
    auto* lesson = qobject_cast<KVLesson*>(objects.value(0));
    QVERIFY(lesson);
    QCOMPARE(lesson->getLessonCloudID(), 0);
    // Setting a property the class does not declare creates a dynamic one in Qt without any error.
    // An empty list shows that no unknown name from the file was passed on in that way.
    QVERIFY(lesson->dynamicPropertyNames().isEmpty());
    for (KVFileCard* card : lesson->getFileCards()) {
        QCOMPARE(card->getFilecardCloudID(), 0);
        QCOMPARE(card->getStatus(), KVConnection::KVObjectStatusActive);
        QVERIFY(card->dynamicPropertyNames().isEmpty());
    }
    QVERIFY2(reader.droppedAttributes().contains(dropped), qPrintable(reader.droppedAttributes().join(',')));
    qDeleteAll(objects);
}

void TestKVXMLExchange::readerNeverRunsCardScripts()
{
    writeFile(m_pFolder->filePath(QStringLiteral("p.png")), pngBytes(6));
    // The first picture does not exist, so its error handler would run in a page that loads
    // images, and the script element would run in one that executes scripts. Either would replace
    // the body with the word looked for below.
    const QList<KVBusinessLogicObject*> objects = read(exchangeDocument(textCard(page(
        QStringLiteral("<img src=\"none.png\" onerror=\"document.body.innerHTML='ran'\"><img src=\"p.png\">"
                       "<script>document.body.innerHTML='ran';</script>")))));
    auto* lesson = qobject_cast<KVLesson*>(objects.last());
    QVERIFY(lesson);
    const QString question = lesson->getFileCards().at(0)->getQuestion();
    qDeleteAll(objects);
    QVERIFY2(!question.contains(QLatin1String(">ran<")), qPrintable(question));
    // Shows that the side did go through the conversion, with the existing picture taken over.
    // Without this check a text left as it was could pass.
    QVERIFY(question.contains(QLatin1String("kvimage_")));
}

void TestKVXMLExchange::mediaElementsAreListedInKeyOrder()
{
    KVHtmlScriptRunner runner;
    QVariant marks;
    // The elements stand in the order object, image, embed, and two of them have a "1 < 2" in an
    // attribute, which must not upset the parsing.
    QVERIFY(runner.run(page(QStringLiteral("<object data=\"o.mp3\" type=\"audio\"><param name=\"p\" value=\"1 < 2\">"
                                           "</object><img alt=\"1 < 2\" src=\"i.png\"><embed src=\"e.mp3\">")),
                       KVXMLScripts::importMark(), marks));
    const QJsonArray elements = QJsonDocument::fromJson(marks.toString().toUtf8()).array();
    QStringList order;
    for (const QJsonValue& element : elements)
        order.append(element.toObject().value(QStringLiteral("tag")).toString());
    // The list is grouped by kind and does not follow the text. The import answers it with
    // decisions matched by position, so a change of this order on one side only would apply them
    // to the wrong elements.
    QCOMPARE(order, (QStringList{"img", "embed", "object"}));
    QCOMPARE(elements.at(2).toObject().value(QStringLiteral("data")).toString(), QStringLiteral("o.mp3"));
}

void TestKVXMLExchange::textMediaGiveThePagesResult_data()
{
    QTest::addColumn<QString>("side");
    // Whether the serialiser can handle the text by itself. Where it is false, serialiseCardText
    // has to say so, and the text goes to the page instead.
    QTest::addColumn<bool>("serialiserKnows");
    const QDir folder(QFINDTESTDATA("../content/data/card-sides"));
    QVERIFY(folder.exists());
    const QStringList names = folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    // Guards against a folder that has moved or lost its files: with none found the rest of the
    // table would still pass.
    QVERIFY(names.size() >= 20);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << QString::fromUtf8(readAll(folder.filePath(name))) << true;
    QTest::newRow("exchange images with sizes, without source, twice")
        << QStringLiteral("<p>a <IMG SRC='photo.jpg' width=10 alt=\"&amp;\"> <img> <img height=\"3\" src=\"photo.jpg\"/></p>")
        << true;
    QTest::newRow("our audio and video with and without sizes")
        << QStringLiteral("<div><img alt=\"x\" src=\"kvaudio_s.mp3\" width=\"5\"><img src=\"kvvideo_v.mp4\" height=\"\">"
                          "<img src=\"kvimage_\"><img src=\"kvformula_f.svg\"><img src=\"input_u_a\"></div>")
        << true;
    QTest::newRow("objects and embeds go to the page")
        << QStringLiteral("<p><object data=\"o.mp3\" type=\"audio\" width=\"null\"></object><img src=\"i.png\">"
                          "<embed src=\"e.mp3\"></p>")
        << false;
    QTest::newRow("document without a type")
        << QStringLiteral("<html><head></head><body><p>Frage <img src=\"kvimage_b.png\"></p></body></html>") << true;
    QTest::newRow("document without a type: white space and a comment in its body")
        << QStringLiteral("<html><head></head><body>\n <!-- c --><p>a<img src=\"kvvideo_v.webm\"></p>\n</body></html>")
        << true;
    // A paragraph without its end tag. The serialiser gives up on such texts instead of guessing
    // where the page would close the element.
    QTest::newRow("document without a type: an element left open goes to the page")
        << QStringLiteral("<html><head></head><body><p>a<img src=\"kvaudio_s.mp3\"></body></html>") << false;
    QTest::newRow("document without a type: a body with attributes goes to the page")
        << QStringLiteral("<html><head></head><body dir=\"rtl\"><img src=\"kvimage_b.png\"></body></html>") << false;
    QTest::newRow("document without a type: text after its end goes to the page")
        << QStringLiteral("<html><head></head><body><img src=\"kvimage_b.png\"></body>x</html>") << false;
    QTest::newRow("unclosed paragraphs go to the page")
        << QStringLiteral("<p>one <img src=\"kvimage_a.png\"><p>two <img src=\"kvaudio_b.mp3\">") << false;
}

// Export and import both ways over each text: the serialiser's one pass
// and the exchange scripts in the page give the same texts and lists.
void TestKVXMLExchange::textMediaGiveThePagesResult()
{
    QFETCH(QString, side);
    QFETCH(bool, serialiserKnows);
    QString serialised;
    QCOMPARE(KVHtmlProcessor::serialiseCardText(side, {KVHtmlPageSerialiser::Rules::GapsKept, QString(), {}},
                                                serialised),
             serialiserKnows);
    KVXMLTextMedia fast;
    // From here on the name page means this object and hides the helper function of the same name.
    // It is set to work in the page only, so its results are the measure for the other object.
    KVXMLTextMedia page;
    page.setPageOnly(true);
    const QMap<QString, QString> names = exportedNamesFor(side);
    const QMap<QString, QString> formulas = formulasFor(side);
    QString fastExport;
    QString pageExport;
    // The names leave out every third medium and the formulas cover every other one, so texts with
    // enough media show a medium in each state: with a file, without one, and with or without a
    // formula.
    QVERIFY(page.exportText(side, names, formulas, pageExport));
    QVERIFY(fast.exportText(side, names, formulas, fastExport));
    QCOMPARE(fastExport, pageExport);
    // The import side is tried on the text as given and on the exported one. By this point both
    // exports are known to be equal, so one of them is enough.
    for (const QString& text : {side, pageExport}) {
        QJsonArray fastElements;
        QJsonArray pageElements;
        QVERIFY(page.listMedia(text, pageElements));
        QVERIFY(fast.listMedia(text, fastElements));
        QCOMPARE(fastElements, pageElements);
        // Built from the page's list, which has just been found equal to the other. Both objects
        // therefore get the same decisions for the same elements.
        const QJsonArray decisions = decisionsFor(pageElements);
        QString fastImport;
        QString pageImport;
        QVERIFY(page.importText(text, decisions, pageImport));
        QVERIFY(fast.importText(text, decisions, fastImport));
        QCOMPARE(fastImport, pageImport);
    }
}

void TestKVXMLExchange::lessonMediumIsCopiedFirst_data()
{
    const QString freeName = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("expectedName");
    // Minus one stands for a lesson that is left out. An empty name with 0 stands for a lesson
    // that arrives without a medium.
    QTest::addColumn<int>("expectedType");
    QTest::newRow("free UUID name kept, type from the extension")
        << QStringLiteral("mediaType=\"true\" originalMediaName=\"film.webm\" xmlUniqueMediaName=\"%1\"").arg(freeName)
        << freeName << int(KVConnection::KVMediaTypeVideo);
    // The name would lead out of the store. The medium is still taken, but under a newly made
    // name; "fresh" is only a word for the test, which then checks that the name is a valid UUID.
    QTest::newRow("../ unique name gets a fresh one")
        << QStringLiteral("mediaType=\"true\" originalMediaName=\"s.mp3\" xmlUniqueMediaName=\"../evil\"")
        << QStringLiteral("fresh") << int(KVConnection::KVMediaTypeAudio);
    // Only the spelling in small letters marks a multimedia lesson, so this one is an ordinary
    // lesson and its file name is ignored, although the file exists.
    QTest::newRow("TRUE in capitals: no medium")
        << QStringLiteral("mediaType=\"TRUE\" originalMediaName=\"s.mp3\" xmlUniqueMediaName=\"\"") << QString() << 0;
    QTest::newRow("missing file: the lesson is left out")
        << QStringLiteral("mediaType=\"true\" originalMediaName=\"gone.mp3\" xmlUniqueMediaName=\"\"") << QString()
        << -1;
}

void TestKVXMLExchange::lessonMediumIsCopiedFirst()
{
    QFETCH(QString, attributes);
    QFETCH(QString, expectedName);
    QFETCH(int, expectedType);
    writeFile(m_pFolder->filePath(QStringLiteral("s.mp3")), "ID3 sound");
    writeFile(m_pFolder->filePath(QStringLiteral("film.webm")), "webm film");
    const QStringList storeBefore = mediaStoreEntries();
    const QList<KVBusinessLogicObject*> objects
        = read(QStringLiteral("<KVXML><Lesson title=\"Film\" orderID=\"0\" %1/></KVXML>").arg(attributes));
    if (expectedType < 0) {
        QCOMPARE(objects, QList<KVBusinessLogicObject*>());
        QCOMPARE(mediaStoreEntries(), storeBefore);
        return;
    }
    auto* medium = qobject_cast<KVXML_Media*>(objects.value(0));
    // The medium stands first and the lesson last. Without a medium both places are the same
    // object, and the cast to a medium gives null.
    auto* lesson = qobject_cast<KVLesson*>(objects.value(objects.size() - 1));
    QVERIFY(lesson);
    if (expectedName.isEmpty()) {
        QCOMPARE(objects.size(), 1);
        QCOMPARE(mediaStoreEntries(), storeBefore);
    } else {
        QVERIFY(medium);
        QCOMPARE(int(medium->getType()), expectedType);
        if (expectedName == QLatin1String("fresh"))
            QVERIFY(!QUuid(medium->getMediaName()).isNull());
        else
            QCOMPARE(medium->getMediaName(), expectedName);
        // The lesson refers to its medium by name, so the two have to agree also when the name in
        // the file was replaced.
        QCOMPARE(lesson->getAccordingMediaName(), medium->getMediaName());
        // Read, not stored: the copy waits for its row under a temporary name.
        QVERIFY(mediaStoreEntries().contains(KVMediaStoreFiles::temporaryName(medium->getMediaName())));
        QCOMPARE(medium->getID(), 0);
    }
    qDeleteAll(objects);
}

void TestKVXMLExchange::transformationResultIsPrivate_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("cards.xml") << QStringLiteral("cards.xml");
    QTest::newRow("cards.old.xml") << QStringLiteral("cards.old.xml");
    QTest::newRow("no suffix") << QStringLiteral("cards");
}

namespace {

// Copies each node and attribute as it is. Tests use it where the run itself matters, such as
// where the result lies and what is left over, and the content should stay the same.
const QString IdentityStyleSheet = QStringLiteral(
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template></xsl:stylesheet>");

// System adds what the other filters leave out, such as FIFOs and links that lead nowhere, so any
// kind of leftover changes the list.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}

void TestKVXMLExchange::transformationResultIsPrivate()
{
    QFETCH(QString, fileName);
    const QString input = exchangeDocument(textCard(QStringLiteral("q")));
    const QString path = exchangeFile(fileName, input);
    const QString styleSheet = exchangeFile(QStringLiteral("identity.xsl"), IdentityStyleSheet);
    const QStringList folderBefore = folderEntries(m_pFolder->path());
    QString resultPath;
    {
        // The constructor runs the style sheet. From then on fileName gives the result's path,
        // while exchangeFolder still gives the folder of the original, where the media are.
        KVXMLFile file(path, styleSheet);
        QCOMPARE(file.getLastErrorMsg(), QString());
        resultPath = file.fileName();
        QVERIFY(resultPath != path);
        QVERIFY(!resultPath.startsWith(m_pFolder->path()));
        QCOMPARE(file.exchangeFolder(), m_pFolder->path());
        // The owner's rights are masked out, in both forms in which Qt reports them. Whatever
        // remains would be a right for the group or for others, and nothing may remain.
        QCOMPARE(QFileInfo(resultPath).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                         | QFile::WriteUser),
                 QFileDevice::Permissions());
        // The identity style sheet may write the text with or without a CDATA section. Both mean
        // the same to a reader.
        QVERIFY(readAll(resultPath).contains("<Question><![CDATA[q]]></Question>")
                || readAll(resultPath).contains("<Question>q</Question>"));
        QCOMPARE(folderEntries(m_pFolder->path()), folderBefore);
    }
    // The result belongs to the file object and is removed with it. That is why the path is kept
    // in a variable outside the block.
    QVERIFY(!QFile::exists(resultPath));
    QCOMPARE(QString::fromUtf8(readAll(path)), input);
}

void TestKVXMLExchange::plantedResultLinkIsLeftAlone_data()
{
    QTest::addColumn<bool>("throughTheImport");
    QTest::newRow("transformation") << false;
    QTest::newRow("import") << true;
}

void TestKVXMLExchange::plantedResultLinkIsLeftAlone()
{
    QFETCH(bool, throughTheImport);
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(victim, "untouched"));
    // The link stands at a predictable name beside the input and leads to a file elsewhere.
    // Writing the result to that name would overwrite the file behind the link.
    QVERIFY(QFile::link(victim, m_pFolder->filePath(QStringLiteral("cards_result.xml"))));
    const QString path = exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(QString()));
    const QString styleSheet = exchangeFile(
        QStringLiteral("text.xsl"),
        QStringLiteral("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                       "<xsl:output method=\"text\"/><xsl:template match=\"/\">owned</xsl:template></xsl:stylesheet>"));
    // The result is the bare word "owned" and no XML, so the import has to refuse it. What counts
    // here is what happened to the file behind the link on the way.
    if (throughTheImport) {
        KVXMLLocalImport import(KVTestDatabase::facade(), 1);
        QVERIFY(!import.importFile(path, styleSheet, 1, 0));
    } else {
        KVXMLFile file(path, styleSheet);
        QCOMPARE(file.getLastErrorMsg(), QString());
        QCOMPARE(readAll(file.fileName()), QByteArray("owned"));
    }
    QCOMPARE(readAll(victim), QByteArray("untouched"));
    QVERIFY(QFileInfo(m_pFolder->filePath(QStringLiteral("cards_result.xml"))).isSymLink());
}

void TestKVXMLExchange::transformedFileMediaImport_data()
{
    QTest::addColumn<bool>("transformed");
    QTest::newRow("plain") << false;
    QTest::newRow("through a style sheet") << true;
}

void TestKVXMLExchange::transformedFileMediaImport()
{
    QFETCH(bool, transformed);
    QVERIFY(writeFile(m_pFolder->filePath(QStringLiteral("p.png")), pngBytes(12)));
    QVERIFY(writeFile(m_pFolder->filePath(QStringLiteral("s.mp3")), "ID3 sound"));
    const QString path = exchangeFile(
        QStringLiteral("cards.xml"),
        exchangeDocument(textCard(page(QStringLiteral("<img src=\"p.png\"><embed src=\"s.mp3\" type=\"audio/mpeg\">")))));
    const QString styleSheet = exchangeFile(QStringLiteral("identity.xsl"), IdentityStyleSheet);
    const int storedBefore = mediaStoreEntries().size();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    // With the style sheet the document that is read lies in the temporary folder. The media are
    // found only if they are still looked up beside the original, which the empty list of dropped
    // media shows.
    QVERIFY2(import.importFile(path, transformed ? styleSheet : QString(), 1, 0), qPrintable(import.errorMessage()));
    QCOMPARE(import.droppedMedia(), QStringList());
    // The audio is copied into the store as it is read; the picture goes with the card.
    QCOMPARE(mediaStoreEntries().size(), storedBefore + 1);
}

namespace {

// A word list, not an exchange file: a style sheet makes a lesson of it.
QString wordList(int words)
{
    QString list = QStringLiteral("<words>");
    for (int index = 0; index < words; ++index)
        list += QStringLiteral("<w de=\"Wort %1\" en=\"word %1\"/>").arg(index);
    // Each word replaces both place markers of its element, since arg fills every occurrence of
    // the lowest number. Three words give the pairs Wort 0 to Wort 2.
    return list + QStringLiteral("</words>");
}

const QString WordListStyleSheet = QStringLiteral(
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/words\"><KVXML><Lesson title=\"Wortliste\" orderID=\"0\" mediaType=\"false\" "
    "xmlUniqueMediaName=\"\" originalMediaName=\"\"><xsl:for-each select=\"w\">"
    "<Textfilecard orderID=\"{position()}\"><Question><xsl:value-of select=\"@de\"/></Question>"
    "<Answer><xsl:value-of select=\"@en\"/></Answer><Crib/></Textfilecard></xsl:for-each></Lesson></KVXML>"
    "</xsl:template></xsl:stylesheet>");

// The largest resident size of any helper process this test waited for.
qint64 peakChildBytes()
{
    // The value covers the children waited for since the program started, so it can only rise, and
    // one large child of an earlier test stays in it. Linux gives it in kilobytes, hence the
    // factor.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

QStringList leftoverResults()
{
    // Looks in the private folder that initTestCase set, so results of other programs do not
    // count. Transformation results are expected to carry this prefix.
    return QDir::temp().entryList({QStringLiteral("kvxsl-result-*")}, QDir::Files | QDir::Hidden);
}

}

void TestKVXMLExchange::wordListBecomesALesson()
{
    const QString path = exchangeFile(QStringLiteral("words.xml"), wordList(3));
    const QString styleSheet = exchangeFile(QStringLiteral("words.xsl"), WordListStyleSheet);
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    // The word list itself is no exchange file. The import can only succeed if the checks are made
    // on the transformed document.
    QVERIFY2(import.importFile(path, styleSheet, 1, 0), qPrintable(import.errorMessage()));
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title = 'Wortliste'")).toInt(),
             1);
    QCOMPARE(m_pFixture->database()
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE plain_question LIKE 'Wort %'"))
                 .toInt(),
             3);
    QCOMPARE(leftoverResults(), QStringList());
}

void TestKVXMLExchange::hostileStyleSheetsAreEnded_data()
{
    QTest::addColumn<QString>("styleSheet");
    // Each call makes two more, so the number of calls doubles with each level and reaches about 2
    // to the power of 40. The elements written on the way also let the result grow.
    QTest::newRow("template calling itself twice, 40 deep") << QStringLiteral(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><KVXML><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"40\"/>"
        "</xsl:call-template></KVXML></xsl:template><xsl:template name=\"t\"><xsl:param name=\"n\"/>"
        "<xsl:if test=\"$n &gt; 0\"><a><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
        "</xsl:call-template><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
        "</xsl:call-template></a></xsl:if></xsl:template></xsl:stylesheet>");
    // 300 words in three nested loops ask for 300 times 300 times 300, or 27 million, elements
    // from a very small input.
    QTest::newRow("three nested for-each over 300 nodes") << QStringLiteral(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><KVXML><xsl:for-each select=\"//w\"><xsl:for-each select=\"//w\">"
        "<xsl:for-each select=\"//w\"><x><xsl:value-of select=\"@de\"/></x></xsl:for-each></xsl:for-each>"
        "</xsl:for-each></KVXML></xsl:template></xsl:stylesheet>");
}

// Whichever bound comes first ends the run: memory on a fast machine, the
// clock (shortened here) on a slow one.
void TestKVXMLExchange::hostileStyleSheetsAreEnded()
{
    QFETCH(QString, styleSheet);
    const KVXslTransformProcess::Limits defaults = KVXslTransformProcess::defaultLimits();
    // Only the clock is shortened, to 8 seconds; the bounds on memory and result stay at their
    // defaults. The limits hold for the whole process, so they are set back before the first
    // check, which would leave the function if it failed.
    KVXslTransformProcess::setLimits({8000, defaults.memoryBytes, defaults.resultBytes});
    const QString path = exchangeFile(QStringLiteral("words.xml"), wordList(300));
    const QString stylePath = exchangeFile(QStringLiteral("hostile.xsl"), styleSheet);
    const QStringList folderBefore = folderEntries(m_pFolder->path());
    const int lessonsBefore = m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
    KVPeakMemory memory;
    memory.start();
    QElapsedTimer clock;
    clock.start();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    const bool imported = import.importFile(path, stylePath, 1, 0);
    KVXslTransformProcess::setLimits(defaults);
    QVERIFY(!imported);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    // The first bound is for the helper, the second for this process: its memory must hardly grow,
    // which shows that the work and its result stay in the helper.
    QVERIFY2(peakChildBytes() < 1024LL * 1024 * 1024, qPrintable(QString::number(peakChildBytes())));
    QVERIFY2(memory.growth() < 256LL * 1024 * 1024, qPrintable(QString::number(memory.growth())));
    const QStringList bounds{KVLanguageText::ui(KVTextId::XmlTransformTimeLimit).arg(8),
                             KVLanguageText::ui(KVTextId::XmlTransformMemoryLimit).arg(defaults.memoryBytes / 1048576)};
    // Either message is right, with 8 for the 8000 milliseconds or with the memory limit in
    // megabytes. Any other message would mean that the run ended for a reason not meant here.
    QVERIFY2(bounds.contains(import.errorMessage()), qPrintable(import.errorMessage()));
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(), lessonsBefore);
    QCOMPARE(folderEntries(m_pFolder->path()), folderBefore);
    QCOMPARE(leftoverResults(), QStringList());
}

// A word list made into a lesson after slow work: a template calling itself
// twice, 21 deep, which gives nothing. %1 is more work after the lesson.
const QString SlowStyleSheet = QStringLiteral(
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/words\"><xsl:variable name=\"work\"><xsl:call-template name=\"work\">"
    "<xsl:with-param name=\"n\" select=\"21\"/></xsl:call-template></xsl:variable>"
    "<KVXML><Lesson title=\"Langsam{$work}\" orderID=\"0\" mediaType=\"false\" xmlUniqueMediaName=\"\" "
    "originalMediaName=\"\"><xsl:for-each select=\"w\"><Textfilecard orderID=\"{position()}\">"
    "<Question><xsl:value-of select=\"@de\"/></Question><Answer><xsl:value-of select=\"@en\"/></Answer><Crib/>"
    "</Textfilecard></xsl:for-each></Lesson>%1</KVXML></xsl:template>"
    "<xsl:template name=\"work\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
    "<xsl:call-template name=\"work\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
    "<xsl:call-template name=\"work\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
    "</xsl:if></xsl:template>"
    "<xsl:template name=\"double\"><xsl:param name=\"text\"/><xsl:param name=\"n\"/><xsl:choose>"
    "<xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"double\">"
    "<xsl:with-param name=\"text\" select=\"concat($text, $text)\"/>"
    "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:when>"
    "<xsl:otherwise><xsl:value-of select=\"string-length($text)\"/></xsl:otherwise></xsl:choose></xsl:template>"
    "</xsl:stylesheet>");

void TestKVXMLExchange::styleSheetsRunPastTheProgressDialog_data()
{
    QTest::addColumn<QString>("moreWork");
    QTest::addColumn<QString>("expectedMessage");
    // Both texts empty: no extra work, and no message since the import has to succeed. The test
    // derives its expected result from whether the message is empty.
    QTest::newRow("sound sheet of about 2 s imports") << QString() << QString();
    // A text doubled 40 times asks for 16 TB.
    QTest::newRow("memory bomb gets the memory text")
        << QStringLiteral("<xsl:call-template name=\"double\"><xsl:with-param name=\"text\" "
                          "select=\"'0123456789abcdef'\"/><xsl:with-param name=\"n\" select=\"40\"/>"
                          "</xsl:call-template>")
        << KVLanguageText::ui(KVTextId::XmlTransformMemoryLimit)
               .arg(KVXslTransformProcess::defaultLimits().memoryBytes / 1048576);
}

// The real progress dialog, which closes when the helper ends.
void TestKVXMLExchange::styleSheetsRunPastTheProgressDialog()
{
    QFETCH(QString, moreWork);
    QFETCH(QString, expectedMessage);
    const QString path = exchangeFile(QStringLiteral("words.xml"), wordList(5));
    const QString stylePath = exchangeFile(QStringLiteral("slow.xsl"), SlowStyleSheet.arg(moreWork));
    QString shownDialog;
    // The callback only notes the dialog's class and does not close it, so the import goes on only
    // once the dialog ends by itself.
    KVModalDialogDriver::whenShown([&shownDialog](QDialog& dialog) { shownDialog = dialog.metaObject()->className(); });
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    const bool imported = import.importFile(path, stylePath, 1, 0);
    QCOMPARE(shownDialog, QStringLiteral("KVXslProgressDialog"));
    QCOMPARE(import.errorMessage(), expectedMessage);
    QCOMPARE(imported, expectedMessage.isEmpty());
    // The title is "Langsam" followed by the result of the slow work. That result is empty, so the
    // title stays one word, and using it ties the lesson to the work.
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title = 'Langsam'")).toInt(),
             imported ? 1 : 0);
    QCOMPARE(m_pFixture->database()
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE plain_question LIKE 'Wort %'"))
                 .toInt(),
             imported ? 5 : 0);
    QCOMPARE(leftoverResults(), QStringList());
}

namespace {

// Carries the two paths to the child, joined by a vertical bar. In a normal run it is not set, and
// childTransformer skips itself.
const char* const ChildTransformVariable = "KV_KILLED_TRANSFORMATION";

}

// The program is killed while a style sheet runs: its helper goes with it
// instead of running on to its processor limit.
void TestKVXMLExchange::helperEndsWithTheProgram()
{
    const QString path = exchangeFile(QStringLiteral("words.xml"), wordList(5));
    // Work for far longer than the test waits.
    const QString stylePath =
        exchangeFile(QStringLiteral("slow.xsl"), QString(SlowStyleSheet).replace(QStringLiteral("select=\"21\""),
                                                                                  QStringLiteral("select=\"40\"")).arg(QString()));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildTransformVariable, path + QLatin1Char('|') + stylePath);
    // With this variable set, any Qt warning would abort the child, and the test would then see a
    // child that ended before it was killed.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    // The killed child's unfinished result stays behind in a folder of its own.
    const QString childTemporary = m_pFolder->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(childTemporary));
    environment.insert(QStringLiteral("TMPDIR"), childTemporary);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childTransformer")});
    QVERIFY(child.waitForStarted());
    qint64 helper = 0;
    QDeadlineTimer started(30000);
    // waitForFinished serves as a pause of 20 milliseconds between two looks at the process table.
    // If the child ends early it returns true and the loop stops with no helper found, which the
    // next check reports.
    while (helper == 0 && !started.hasExpired() && !child.waitForFinished(20))
        helper = KVProcessTable::childNamed(child.processId(), "XslTransformer");
    QVERIFY(helper != 0);
    // Gives the helper time to end by itself if it were going to. Still running after this, it can
    // be said to have ended because of the kill.
    QTest::qWait(300);
    QVERIFY(!KVProcessTable::hasEnded(helper));
    child.kill();
    QVERIFY(child.waitForFinished());
    QDeadlineTimer ended(10000);
    // The helper is the child's child and cannot be waited for from here, so its end is read from
    // the process table.
    while (!KVProcessTable::hasEnded(helper) && !ended.hasExpired())
        QTest::qWait(20);
    const bool helperEnded = KVProcessTable::hasEnded(helper);
    // Ends a helper that outlived its program before the check fails, since otherwise it would go
    // on computing after the test.
    if (!helperEnded)
        ::kill(pid_t(helper), SIGKILL);
    QVERIFY(helperEnded);
}

// The other half of helperEndsWithTheProgram: transforms until it is killed.
void TestKVXMLExchange::childTransformer()
{
    const QStringList paths = qEnvironmentVariable(ChildTransformVariable).split(QLatin1Char('|'));
    // Splitting an unset variable gives a list with one empty entry, so a normal run ends here.
    if (paths.size() != 2)
        QSKIP("runs only as the child process of helperEndsWithTheProgram");
    // The constructor runs the whole transformation. The object is not used any further, because
    // the parent is meant to kill the process meanwhile.
    KVXMLFile file(paths.at(0), paths.at(1));
}

void TestKVXMLExchange::onlyRegularFilesAreReadable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readable");
    QTest::newRow("regular file") << QString() << QStringLiteral("words.xml") << true;
    // Opening one waits for a writer for ever.
    QTest::newRow("FIFO") << QString() << QStringLiteral("fifo") << false;
    QTest::newRow("folder") << QString() << QStringLiteral("sub") << false;
    QTest::newRow("device") << QStringLiteral("/dev") << QStringLiteral("zero") << false;
}

void TestKVXMLExchange::onlyRegularFilesAreReadable()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, readable);
    exchangeFile(QStringLiteral("words.xml"), wordList(1));
    // The FIFO, the folder and the regular file are made for each row, and the row picks the name
    // that is asked for.
    QVERIFY(mkfifo(QFile::encodeName(m_pFolder->filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
    QVERIFY(QDir(m_pFolder->path()).mkdir(QStringLiteral("sub")));
    const QString readableFolder = folder.isEmpty() ? m_pFolder->path() : folder;
    // In the device row /dev itself is the permitted folder. The refusal then comes from the kind
    // of file and not from its place.
    KVXmlGuard::install(nullptr, {readableFolder});
    const QString path = QDir(readableFolder).filePath(name);
    // A readable file is answered with its canonical path and a refused one with an empty string.
    // The expected path is made canonical too, since the temporary folder may be reached through a
    // link.
    QCOMPARE(KVXmlGuard::readablePath(path.toUtf8().constData()), readable ? QFileInfo(path).canonicalFilePath() : QString());
}

void TestKVXMLExchange::specialFilesAreRefusedUnopened_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("target");
    // Pairs each of the four roles with each special file that KVPipeOrDevice offers. The role
    // decides in the test where the special file is named.
    for (const char* role : {"exchange file", "style sheet input", "style sheet", "included sheet"}) {
        for (const QString& target : KVPipeOrDevice::targets())
            QTest::newRow(qPrintable(QStringLiteral("%1 is %2").arg(QLatin1String(role), target)))
                << QString::fromLatin1(role) << target;
    }
}

// Each is refused at once and by its name, never opened: a FIFO would hold
// the import for ever, /dev/zero feed it without end.
void TestKVXMLExchange::specialFilesAreRefusedUnopened()
{
    QFETCH(QString, role);
    QFETCH(QString, target);
    const QString special = KVPipeOrDevice::make(target, m_pFolder->filePath(QStringLiteral("special.xml")));
    QVERIFY(!special.isEmpty());
    const QString words = exchangeFile(QStringLiteral("words.xml"), wordList(1));
    QString xmlPath = words;
    // The ordinary style sheet is the default, so each role changes only the path it is about. The
    // plain exchange file is the exception and clears the style sheet, which sends the file
    // straight to the import.
    QString stylePath = exchangeFile(QStringLiteral("words.xsl"), WordListStyleSheet);
    if (role == QLatin1String("exchange file")) {
        xmlPath = special;
        stylePath.clear();
    } else if (role == QLatin1String("style sheet input")) {
        xmlPath = special;
    } else if (role == QLatin1String("style sheet")) {
        stylePath = special;
    } else {
        // Named in the sheet's folder, as an include must be.
        const QString included = special.startsWith(m_pFolder->path()) ? QFileInfo(special).fileName()
                                                                          : special;
        stylePath = exchangeFile(QStringLiteral("including.xsl"),
                                 QStringLiteral("<xsl:stylesheet version=\"1.0\" "
                                                "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                                "<xsl:include href=\"%1\"/></xsl:stylesheet>")
                                     .arg(included));
    }
    KVPeakMemory memory;
    memory.start();
    QElapsedTimer clock;
    clock.start();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY(!import.importFile(xmlPath, stylePath, 1, 0));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(memory.growth() < 64LL * 1024 * 1024, qPrintable(QString::number(memory.growth())));
    // The message names the special file in each role, also where the import was given an ordinary
    // style sheet that merely includes it.
    QCOMPARE(import.errorMessage(), KVLanguageText::ui(KVTextId::FileNotRegular).arg(special));
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), 0);
    QCOMPARE(leftoverResults(), QStringList());
}

// The time-limit text says how long the sheet ran: never less than it says.
namespace {

// Runs on for ever in little memory and writes nothing: only a limit or a
// cancel ends it.
const QString EndlessStyleSheet =
    QStringLiteral("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                   "<xsl:template match=\"/\"><KVXML><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
                   "select=\"60\"/></xsl:call-template></KVXML></xsl:template><xsl:template name=\"t\">"
                   "<xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"t\">"
                   "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template><xsl:call-template "
                   "name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:if>"
                   "</xsl:template></xsl:stylesheet>");

// Stops the style sheet's helper when its progress dialog shows, and answers
// at once as if the run had ended.
class KVHelperStoppingPresenter : public KVDialogPresenter
{
public:
    // Takes the place of the presenter that shows dialogs and puts the former one back at the end.
    // It has to exist before the transformation starts, because that runs inside the constructor
    // of KVXMLFile.
    KVHelperStoppingPresenter()
        : m_pPrevious(install(this))
    {
    }
    ~KVHelperStoppingPresenter() override { install(m_pPrevious); }

    int present(QDialog&) override
    {
        // The helper is found as a child of this process while the progress dialog would be
        // showing. If it cannot be stopped the field goes back to 0, and the test fails instead of
        // measuring a helper that ran on.
        stoppedHelper = KVProcessTable::childNamed(QCoreApplication::applicationPid(), "XslTransformer");
        if (stoppedHelper != 0 && !KVProcessTable::stop(stoppedHelper))
            stoppedHelper = 0;
        // Tells the caller that the dialog has ended while the helper stands still. The wait that
        // follows is what the test measures.
        return QDialog::Accepted;
    }

    // The stopped helper's process id; 0 while none has been found or when stopping it failed.
    qint64 stoppedHelper = 0;

private:
    KVDialogPresenter* m_pPrevious;
};

}

void TestKVXMLExchange::endlessStyleSheetRunsItsWholeTime()
{
    const int limit = 2000;
    const KVXslTransformProcess::Limits defaults = KVXslTransformProcess::defaultLimits();
    KVXslTransformProcess::setLimits({limit, defaults.memoryBytes, defaults.resultBytes});
    const QString path = exchangeFile(QStringLiteral("words.xml"), wordList(3));
    const QString stylePath = exchangeFile(QStringLiteral("endless.xsl"), EndlessStyleSheet);
    // A coarse timer of two seconds would end a tenth of a second early.
    KVCoarseTimerPhase::waitForEarlyEnds();
    QElapsedTimer clock;
    clock.start();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    const bool imported = import.importFile(path, stylePath, 1, 0);
    const qint64 ran = clock.elapsed();
    KVXslTransformProcess::setLimits(defaults);
    QVERIFY(!imported);
    // The text takes seconds, so 2000 milliseconds appear as 2. Dividing by a floating-point
    // number keeps a limit such as 2500 from being cut to whole seconds.
    QCOMPARE(import.errorMessage(), KVLanguageText::ui(KVTextId::XmlTransformTimeLimit).arg(limit / 1000.0));
    // The other tests bound a run from above; this one bounds it from below. A run that ended
    // before the limit would make the message say more than was granted.
    QVERIFY2(ran >= limit, qPrintable(QString::number(ran)));
    QCOMPARE(leftoverResults(), QStringList());
}

// A stopped helper never ends by itself: the window's thread runs on while
// it waits for the helper's deadline, which kills it.
void TestKVXMLExchange::stoppedHelperHoldsNoWindow()
{
    const int limit = 5000;
    const KVXslTransformProcess::Limits defaults = KVXslTransformProcess::defaultLimits();
    KVXslTransformProcess::setLimits({limit, defaults.memoryBytes, defaults.resultBytes});
    const QString path = exchangeFile(QStringLiteral("words.xml"), wordList(3));
    const QString stylePath = exchangeFile(QStringLiteral("endless.xsl"), EndlessStyleSheet);
    KVHelperStoppingPresenter presenter;
    // Measures from here until it is read, directly after the constructor below has returned.
    // Nothing slow may be put in between, since it would count as a stall of the window's thread.
    const KVLongestStall stall;
    KVXMLFile file(path, stylePath);
    const qint64 longest = stall.milliseconds();
    KVXslTransformProcess::setLimits(defaults);
    QVERIFY(presenter.stoppedHelper != 0);
    QCOMPARE(file.getLastErrorMsg(), KVLanguageText::ui(KVTextId::XmlTransformTimeLimit).arg(limit / 1000.0));
    // Past the first moment before the progress dialog, the wait held the
    // thread until the deadline.
    QVERIFY2(longest < 2000, qPrintable(QStringLiteral("the window's thread stood still for %1 ms").arg(longest)));
    // The helper was stopped and could not end by itself, so finding it gone shows that it was
    // killed at the deadline and not left behind.
    QVERIFY(KVProcessTable::hasEnded(presenter.stoppedHelper));
    QCOMPARE(leftoverResults(), QStringList());
}

void TestKVXMLExchange::transformationLimits_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<qint64>("resultBytes");
    // Whether the progress dialog is cancelled; left alone, it runs until the helper ends.
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("expectedMessage");
    // Two loops over 300 words write 90,000 elements of 13 to 15 characters each, about 1.3
    // million characters. That is past the cap of 1,048,576 bytes in the first row, long before
    // time or memory run out.
    const QString nestedLoops = QStringLiteral(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><KVXML><xsl:for-each select=\"//w\"><xsl:for-each select=\"//w\">"
        "<x><xsl:value-of select=\"@de\"/></x></xsl:for-each></xsl:for-each></KVXML></xsl:template></xsl:stylesheet>");
    QTest::newRow("result past its cap") << nestedLoops << qint64(1024 * 1024) << false
                                         << KVLanguageText::ui(KVTextId::XmlTransformResultLimit).arg(1);
    // Uses the default cap, and the endless sheet writes next to nothing, so only the cancel can
    // be what ends it this soon.
    QTest::newRow("cancelled in the progress dialog")
        << EndlessStyleSheet << KVXslTransformProcess::defaultLimits().resultBytes << true
        << KVLanguageText::ui(KVTextId::XmlTransformCancelled);
}

void TestKVXMLExchange::transformationLimits()
{
    QFETCH(QString, styleSheet);
    QFETCH(qint64, resultBytes);
    QFETCH(bool, cancel);
    QFETCH(QString, expectedMessage);
    const KVXslTransformProcess::Limits defaults = KVXslTransformProcess::defaultLimits();
    KVXslTransformProcess::setLimits({defaults.milliseconds, defaults.memoryBytes, resultBytes});
    // Whether the dialog shows at all depends on how fast the helper runs.
    KVProgressPresenter presenter(cancel ? 0 : -1, []() { return 0; }, QString());
    const QString path = exchangeFile(QStringLiteral("words.xml"), wordList(300));
    QElapsedTimer clock;
    clock.start();
    KVXMLFile file(path, exchangeFile(QStringLiteral("style.xsl"), styleSheet));
    KVXslTransformProcess::setLimits(defaults);
    // A run that reached the time limit would have failed too, but for another reason. Staying
    // below it shows that the cap or the cancel took effect.
    QVERIFY2(clock.elapsed() < defaults.milliseconds, "the run went on to its time limit");
    QCOMPARE(file.getLastErrorMsg(), expectedMessage);
    // After a failed run the object still names the original file, so no half-written result can
    // be taken for the document.
    QCOMPARE(file.fileName(), path);
    QCOMPARE(leftoverResults(), QStringList());
    // Asked only when the row cancels: a cancel needs the dialog, while a fast helper may be done
    // before it shows.
    if (cancel)
        QCOMPARE(presenter.presented, QStringList{QStringLiteral("KVXslProgressDialog")});
}

void TestKVXMLExchange::styleSheetErrorIsCarriedBack()
{
    KVXMLFile file(exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(QString())),
                   exchangeFile(QStringLiteral("broken.xsl"), QStringLiteral("<xsl:stylesheet version=\"1.0\"")));
    const QString message = file.getLastErrorMsg();
    // The error text has a fixed form of eleven lines. The file name is looked for separately,
    // because the error lies in the style sheet and not in the exchange file.
    QCOMPARE(message.split(QLatin1Char('\n')).size(), 11);
    QVERIFY2(message.contains(QLatin1String("broken.xsl")), qPrintable(message));
    // Reading the message clears it, so the second call gives nothing. Code that needs the text
    // twice has to keep it, as this test does.
    QCOMPARE(file.getLastErrorMsg(), QString());
}

void TestKVXMLExchange::transformationKeepsTheOpenMode()
{
    KVXMLFile file(exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(QString())));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is open while the style sheet runs. Afterwards the object names the result, and it
    // has to be open again in the mode it had before, or a caller could not go on reading.
    file.execXSL(exchangeFile(QStringLiteral("identity.xsl"), IdentityStyleSheet));
    QVERIFY(file.isOpen());
    QCOMPARE(file.openMode(), QIODevice::ReadOnly);
    QVERIFY(file.fileName() != m_pFolder->filePath(QStringLiteral("cards.xml")));
}

void TestKVXMLExchange::styleSheetImportsOnlyFromItsFolders_data()
{
    QTest::addColumn<bool>("besideTheStyleSheet");
    QTest::newRow("xsl:import beside the style sheet") << true;
    QTest::newRow("xsl:import from elsewhere refused") << false;
}

void TestKVXMLExchange::styleSheetImportsOnlyFromItsFolders()
{
    QFETCH(bool, besideTheStyleSheet);
    QTemporaryDir styleFolder;
    QTemporaryDir elsewhere;
    // The style sheet has a folder of its own, apart from the exchange file's, so the permitted
    // row shows that the folder of the sheet counts as well.
    const QString imported = (besideTheStyleSheet ? styleFolder : elsewhere).filePath(QStringLiteral("base.xsl"));
    writeFile(imported, IdentityStyleSheet.toUtf8());
    const QString styleSheet = styleFolder.filePath(QStringLiteral("main.xsl"));
    writeFile(styleSheet, QStringLiteral("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                         "<xsl:import href=\"%1\"/></xsl:stylesheet>")
                              .arg(QUrl::fromLocalFile(imported).toString())
                              .toUtf8());
    const QString path = exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(QString()));
    KVXMLFile file(path, styleSheet);
    QCOMPARE(file.getLastErrorMsg().isEmpty(), besideTheStyleSheet);
    // The name changes only when the transformation succeeded, so this mirrors the check of the
    // message above.
    QCOMPARE(file.fileName() != path, besideTheStyleSheet);
}

void TestKVXMLExchange::refusedTransformationsLeaveTheName_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("forbiddenFile");
    // An empty text makes the test name a style sheet that does not exist, instead of writing an
    // empty one.
    QTest::newRow("missing style sheet") << QString() << QString();
    QTest::newRow("no XSLT") << QStringLiteral("<plain/>") << QString();
    // The element would write a file of its own beside the result. The test fills in a path in
    // another folder and checks afterwards that nothing was made there.
    QTest::newRow("xsl:document writes nothing")
        << QStringLiteral("<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                          "<xsl:template match=\"/\"><xsl:document href=\"%1\">x</xsl:document><KVXML/>"
                          "</xsl:template></xsl:stylesheet>")
        << QStringLiteral("written.txt");
    // Here the sheet tries to read a file outside the permitted folders. There is no file to look
    // for afterwards, so the message and the unchanged name have to show the refusal.
    QTest::newRow("document() outside the folders")
        << QStringLiteral("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                          "<xsl:template match=\"/\"><KVXML><xsl:value-of select=\"document('/etc/hostname')\"/>"
                          "</KVXML></xsl:template></xsl:stylesheet>")
        << QString();
}

void TestKVXMLExchange::refusedTransformationsLeaveTheName()
{
    QFETCH(QString, styleSheet);
    QFETCH(QString, forbiddenFile);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("written.txt"));
    const QString path = exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(QString()));
    const QString stylePath = styleSheet.isEmpty()
        ? m_pFolder->filePath(QStringLiteral("none.xsl"))
        : exchangeFile(QStringLiteral("style.xsl"), styleSheet.contains(QLatin1String("%1")) ? styleSheet.arg(target)
                                                                                                 : styleSheet);
    // The file is built without a style sheet and transformed by a separate call, so the name it
    // had before can be compared with the one after the failure.
    KVXMLFile file(path);
    file.execXSL(stylePath);
    QVERIFY(!file.getLastErrorMsg().isEmpty());
    QCOMPARE(file.fileName(), path);
    QVERIFY(!QFile::exists(m_pFolder->filePath(QStringLiteral("cards_result.xml"))));
    if (!forbiddenFile.isEmpty())
        QVERIFY(!QFile::exists(target));
}

void TestKVXMLExchange::unsafeDocumentsAreRefused_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("external entity") << QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KVXML [<!ENTITY s SYSTEM \"file:///etc/hostname\">]>\n"
        "<KVXML><Lesson title=\"&s;\" orderID=\"0\" mediaType=\"false\" xmlUniqueMediaName=\"\" "
        "originalMediaName=\"\"/></KVXML>");
    // Each entity repeats the one before it several times, so a short document grows with each
    // level as the title is expanded. It needs no file from outside, unlike the row above.
    QTest::newRow("entity bomb") << QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KVXML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>\n"
        "<KVXML><Lesson title=\"&d;\" orderID=\"0\" mediaType=\"false\" xmlUniqueMediaName=\"\" "
        "originalMediaName=\"\"/></KVXML>");
    // This entity is used inside the DOCTYPE itself, so it would be read before the first element,
    // although the document proper refers to nothing.
    QTest::newRow("parameter entity") << QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KVXML [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]>\n<KVXML/>");
}

void TestKVXMLExchange::unsafeDocumentsAreRefused()
{
    QFETCH(QString, document);
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    const int lessonsBefore = m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
    QVERIFY(!import.importFile(exchangeFile(QStringLiteral("cards.xml"), document), QString(), 1, 0));
    QVERIFY(!import.errorMessage().isEmpty());
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(), lessonsBefore);
    // Through a style sheet the entity is not substituted either.
    const QString styleSheet = exchangeFile(QStringLiteral("identity.xsl"), IdentityStyleSheet);
    // The same document goes through the other way in, where the style sheet's helper parses it
    // first. That way has to refuse it as well and leave no result behind.
    KVXMLFile transformed(exchangeFile(QStringLiteral("cards.xml"), document), styleSheet);
    QVERIFY(!transformed.getLastErrorMsg().isEmpty());
    QVERIFY(!QFile::exists(m_pFolder->filePath(QStringLiteral("cards_result.xml"))));
}

void TestKVXMLExchange::doctypeAddressIsNeverFetched()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    // The DOCTYPE names an address at which this test itself listens. If any parser tried to load
    // the DTD, the attempt would show up as a connection.
    const QString document = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE KVXML SYSTEM \"http://127.0.0.1:%1/x.dtd\">\n"
                                            "<KVXML/>")
                                 .arg(listener.serverPort());
    KVXMLFile file(exchangeFile(QStringLiteral("cards.xml"), document));
    // Validation with each DTD and a transformation are both tried, since each of them parses the
    // document. Their results do not matter here.
    for (const QString& dtd : KVXMLLocalImport::dtdPaths())
        file.dtdValidate(QString(), dtd, false);
    file.execXSL(exchangeFile(QStringLiteral("identity.xsl"), IdentityStyleSheet));
    // Lets the event loop run, so a connection made late by the helper would be noticed before the
    // two checks.
    QTest::qWait(200);
    QVERIFY(!listener.hasPendingConnections());
    QVERIFY(!listener.waitForNewConnection(100));
}

void TestKVXMLExchange::validationAndErrorTexts()
{
    KVXMLFile file(exchangeFile(QStringLiteral("cards.xml"), QStringLiteral("<KVXML><Unknown/></KVXML>")));
    QVERIFY(!file.dtdValidate(QString(), KVXMLLocalImport::dtdPaths().at(0), false));
    const QString message = file.getLastErrorMsg();
    QCOMPARE(message.split(QLatin1Char('\n')).size(), 11);
    QVERIFY(message.contains(QLatin1String("Fehlercode: ")));
    QCOMPARE(file.getLastErrorMsg(), QString());
    // A DTD that cannot be read counts as a failed validation; a document is not let through
    // because there was nothing to check it against.
    QVERIFY(!file.dtdValidate(QString(), m_pFolder->filePath(QStringLiteral("none.dtd")), true));
    // With no error to describe the text is empty, so callers may pass on whatever the library
    // gives, null included.
    QCOMPARE(file.generateErrorMessage(nullptr), QString());
}

void TestKVXMLExchange::diagnosticsAreCut()
{
    KVLogCapture log;
    const QByteArray longText(5000, 'x');
    // The handler takes a format and its arguments as printf does. Of 5000 characters the log gets
    // 1999: a run of that length is found and one of 2000 is not.
    KVXmlCustomErrorHandler(nullptr, "%s", longText.constData());
    QVERIFY(log.text().contains(QString(1999, QLatin1Char('x'))));
    QVERIFY(!log.text().contains(QString(2000, QLatin1Char('x'))));
}

void TestKVXMLExchange::importChoosesTheDtd_data()
{
    QTest::addColumn<QString>("document");
    // Counts from 1 in the order in which the DTDs are tried, with 0 for none. The log names them
    // from 0, so a document taken by the second one is logged as DTD_1_1.
    QTest::addColumn<int>("dtd");
    QTest::newRow("writer's form") << exchangeDocument(textCard(QStringLiteral("q"))) << 1;
    QTest::newRow("re-import form") << exchangeDocument(textCard(QStringLiteral("q"), QStringLiteral(" userCardID=\"7\"")))
                                    << 2;
    // The crib stands before the question and the answer is missing, so the strict forms refuse it
    // and the last DTD takes it.
    QTest::newRow("lenient: children in any order, DTD_1_2")
        << exchangeDocument(QStringLiteral("<Textfilecard><Crib>c</Crib><Question>q</Question></Textfilecard>")) << 3;
    QTest::newRow("none") << QStringLiteral("<KVXML><Deck/></KVXML>") << 0;
}

void TestKVXMLExchange::importChoosesTheDtd()
{
    QFETCH(QString, document);
    QFETCH(int, dtd);
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVLogCapture log;
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QCOMPARE(import.importFile(exchangeFile(QStringLiteral("cards.xml"), document), QString(), 1, 0), dtd > 0);
    QCOMPARE(import.validatingDtd(), dtd);
    if (dtd > 0)
        QVERIFY(log.text().contains(QStringLiteral("DTD_1_%1").arg(dtd - 1)));
    else
        QVERIFY(!import.errorMessage().isEmpty());
}

void TestKVXMLExchange::readOnlyFileImports()
{
    const QString path = exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(textCard(QStringLiteral("q"))));
    // Takes away the right to write, also from the owner. The import has to open the file for
    // reading only and must not put anything in its place.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY2(import.importFile(path, QString(), 1, 0), qPrintable(import.errorMessage()));
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title = 'L'")).toInt(),
             1);
}

void TestKVXMLExchange::multimediaLessonWithoutItsMediumIsLeftOut_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("nested");
    QTest::newRow("missing file") << QStringLiteral("gone.mp3") << true;
    QTest::newRow("kind not supported") << QStringLiteral("tool.exe") << true;
    // The file does exist: the test puts it into the folder above. The name is refused for leading
    // out of the exchange folder, not for want of a file.
    QTest::newRow("name outside the folder") << QStringLiteral("../s.mp3") << true;
    QTest::newRow("the exported lesson itself") << QStringLiteral("gone.mp3") << false;
}

// Left out and named, not stored as an empty audio lesson.
void TestKVXMLExchange::multimediaLessonWithoutItsMediumIsLeftOut()
{
    QFETCH(QString, fileName);
    QFETCH(bool, nested);
    writeFile(m_pFolder->filePath(QStringLiteral("tool.exe")), "MZ tool");
    // The folder above is the private temporary folder, since init makes its folders there.
    writeFile(QFileInfo(m_pFolder->path()).absolutePath() + QStringLiteral("/s.mp3"), "ID3 sound");
    const QString film = QStringLiteral("<Lesson title=\"Film\" orderID=\"0\" mediaType=\"true\" xmlUniqueMediaName=\"\" "
                                        "originalMediaName=\"%1\"/>")
                             .arg(fileName);
    // Nested, the film stands in a lesson that also has a card, and both of those have to be
    // stored. Alone, it is the whole content of the file, and the import still succeeds with
    // nothing stored.
    const QString document = nested ? exchangeDocument(film + textCard(QStringLiteral("Frage"))) : rootDocument(film);
    const int lessonsBefore = m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY2(import.importFile(exchangeFile(QStringLiteral("cards.xml"), document), QString(), 1, 0),
             qPrintable(import.errorMessage()));
    QCOMPARE(import.droppedLessons(), QStringList{QStringLiteral("Film")});
    QCOMPARE(import.droppedMedia(), QStringList{fileName});
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title = 'Film'")).toInt(),
             0);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(),
             lessonsBefore + (nested ? 1 : 0));
    QCOMPARE(m_pFixture->database()
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE plain_question = 'Frage'"))
                 .toInt(),
             nested ? 1 : 0);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")).toInt(), 0);
}

void TestKVXMLExchange::exchangeFileBooksPassTheBookCheck_data()
{
    const qint64 megabyte = 1024 * 1024;
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<bool>("stored");
    QTest::newRow("a readable book") << KVEpubFixture::ofSize(megabyte, QStringLiteral("Kapitel")) << true;
    QTest::newRow("past the file bound") << KVEpubFixture::ofSize(KVEbookArchive::MaximumFileBytes, QStringLiteral("Kapitel"))
                                         << false;
    // Each entry stays a megabyte below the bound for a single entry, so only their sum can be
    // what refuses the book.
    QTest::newRow("unpacks past the bound of a book")
        << KVEpubFixture::unpackingPast(KVEbookArchive::MaximumUnpackedBytes, KVEbookArchive::MaximumEntryBytes - megabyte,
                                        QStringLiteral("Kapitel"))
        << false;
    // The other way round: one entry goes a megabyte over its own bound, which must be enough to
    // refuse the book whatever the sum is.
    QTest::newRow("an entry past the bound of an entry")
        << KVEpubFixture::unpackingPast(0, KVEbookArchive::MaximumEntryBytes + megabyte, QStringLiteral("Kapitel")) << false;
}

// The book is held in the database as the dialog holds one, or its lesson
// is left out and named: never stored past the checks.
void TestKVXMLExchange::exchangeFileBooksPassTheBookCheck()
{
    QFETCH(QByteArray, book);
    QFETCH(bool, stored);
    writeFile(m_pFolder->filePath(QStringLiteral("buch.epub")), book);
    const QString lesson = QStringLiteral("<Lesson title=\"Buch\" orderID=\"0\" mediaType=\"true\" xmlUniqueMediaName=\"\" "
                                          "originalMediaName=\"buch.epub\"/>");
    const QStringList storeBefore = mediaStoreEntries();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY2(import.importFile(exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(lesson + textCard(QStringLiteral("Frage")))),
                               QString(), 1, 0),
             qPrintable(import.errorMessage()));
    // A book leaves no file in the media store, neither when it is taken nor when it is refused,
    // because it is held in the database.
    QCOMPARE(mediaStoreEntries(), storeBefore);
    QCOMPARE(import.droppedLessons(), stored ? QStringList() : QStringList{QStringLiteral("Buch")});
    QCOMPARE(import.droppedMedia(), stored ? QStringList() : QStringList{QStringLiteral("buch.epub")});
    // If the lesson was left out the query finds no row, and the text is empty just as for a
    // lesson without a medium. The next check therefore covers both the lesson and its reference.
    const QString mediaName = m_pFixture->database()
                                  .scalar(QStringLiteral("SELECT mediaName FROM KVLesson WHERE title = 'Buch'"))
                                  .toString();
    QCOMPARE(mediaName.isEmpty(), !stored);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")).toInt(), stored ? 1 : 0);
    if (!stored)
        return;
    KVMedia medium;
    QVERIFY(KVTestDatabase::facade()->loadMediaByMediaName(medium, mediaName, false));
    QCOMPARE(int(medium.getType()), int(KVConnection::KVMediaTypeEpub));
    QVERIFY(medium.getMediaAsBytes() == book);
}

void TestKVXMLExchange::failedStoreLeavesNothing()
{
    writeFile(m_pFolder->filePath(QStringLiteral("s.mp3")), "ID3 sound");
    const QString path = exchangeFile(
        QStringLiteral("cards.xml"),
        exchangeDocument(textCard(page(QStringLiteral("<embed src=\"s.mp3\" type=\"audio/mpeg\">")))));
    const int lessons = m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
    const QStringList store = mediaStoreEntries();
    // A card table that refuses every insert makes the card store fail after the lesson's.
    QVERIFY(m_pFixture->database().execute(
        QStringLiteral("CREATE TRIGGER refuse_cards BEFORE INSERT ON KVFileCard BEGIN SELECT RAISE(ABORT, 'no'); END")));
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY(!import.importFile(path, QString(), 1, 0));
    QVERIFY(!import.errorMessage().isEmpty());
    // The lesson's row had already been inserted when the card was refused. The old count shows
    // that it was taken back, and the list of files shows the same for the sound copied before the
    // store began.
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(), lessons);
    QCOMPARE(mediaStoreEntries(), store);
}

// The cards of the file go into the database file itself, not into a log
// beside it that would hold them all until the commit.
void TestKVXMLExchange::importWritesIntoTheFileItself()
{
    QString cards;
    // 2000 cards with more than 600 characters each are several times the half megabyte allowed
    // for the journal below, so a journal holding them all could not stay under it.
    for (int card = 0; card < 2000; ++card)
        cards += textCard(page(QStringLiteral("<p>question %1</p>").arg(card) + QString(600, QLatin1Char('q'))));
    const QString path = exchangeFile(QStringLiteral("cards.xml"), exchangeDocument(cards));
    KVTestDatabase& database = m_pFixture->database();
    const int before = database.scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt();
    // Watches the journal from here on and has to be in place before the import starts, or a peak
    // at its beginning would be missed.
    const KVJournalPeak journalPeak(database.connection(), database.path());
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY(import.importFile(path, QString(), 1, 0));
    QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), before + 2000);
    // The cards take some 1.5 KB each: the journal held no more than a few of them.
    QVERIFY2(journalPeak.bytes() < 512 * 1024,
             qPrintable(QStringLiteral("journal's peak %1 bytes").arg(journalPeak.bytes())));
    // Whatever the import sets for its own writing, the connection has to be back in WAL mode with
    // synchronous at 1 afterwards, since the program goes on using it.
    QCOMPARE(database.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(database.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1);
}

// A medium the file names and brings but the store cannot take is no fault
// of the file: the import fails whole, and says why.
void TestKVXMLExchange::mediaThatCannotBeWrittenFailTheImport_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("full disk") << "full";
    QTest::newRow("copy abandoned") << "timeout";
}

void TestKVXMLExchange::mediaThatCannotBeWrittenFailTheImport()
{
    QFETCH(QString, cause);
    const QString mediaFolder = KVSettingsService::getDefaultMediaDir();
    // Four sounds of 4 MB each. A disk of 6 MB takes the first and runs out during the second, so
    // the import fails with one medium already written.
    const QString path = soundsFile(4, 4 * 1024 * 1024);
    const int lessons = m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
    const bool full = cause == QLatin1String("full");
    std::unique_ptr<KVSmallDisk> disk;
    if (full) {
        // The small disk is mounted over the media folder, so the import writes to it without
        // knowing.
        disk = std::make_unique<KVSmallDisk>(mediaFolder, QStringLiteral("6m"));
        if (!disk->isMounted())
            QSKIP("a small tmpfs cannot be mounted here (needs root)");
    }
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    if (!full)
        import.setCopyTimeout(1);
    const bool imported = import.importFile(path, QString(), 1, 0);
    // Read before the disk is unmounted, because the files on it vanish with it and the list would
    // be empty in any case.
    const QStringList left = mediaStoreEntries();
    if (full)
        QVERIFY(disk->unmount());
    QVERIFY(!imported);
    if (full)
        QCOMPARE(import.errorMessage(), KVDiskFull::message(mediaFolder));
    else
        QCOMPARE(import.errorMessage(),
                 KVLanguageText::ui(KVTextId::MediaCouldNotBeWritten)
                     .arg(QStringLiteral("sound0.mp3"), KVLanguageText::ui(KVTextId::MediaCopyTimedOut)));
    // Dropped media are those the import goes on without. Here it stops, so the list stays empty
    // although a medium was not stored.
    QCOMPARE(import.droppedMedia(), QStringList());
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(), lessons);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")).toInt(), 0);
    QCOMPARE(left, QStringList());
}

namespace {

// Carries the database, the exchange file and the media folder to the child, joined by vertical
// bars. Without it childImporter skips itself.
const char* const ChildImportVariable = "KV_KILLED_IMPORT_DATABASE";

}

// The import is killed while it copies its media, before any row names them:
// the next start finds no file that no row names.
void TestKVXMLExchange::killedImportLeavesNoUnreferencedFiles()
{
    // Six sounds of 12 MB keep the child copying long enough for the kill to fall between the
    // first file and the last.
    const QString path = soundsFile(6, 12 * 1024 * 1024);
    const int lessons = m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
    KVKilledChild child(
        QStringLiteral("childImporter"), ChildImportVariable,
        QStringList{m_pFixture->database().path(), path, KVSettingsService::getDefaultMediaDir()}.join(QLatin1Char('|')));
    QVERIFY(child.waitForStarted());
    // Killed once one medium is written whole and the next one is under way.
    const bool ready = child.waitUntil([&]() { return mediaStoreEntries().size() >= 2; });
    const QStringList atTheKill = mediaStoreEntries();
    QVERIFY(ready);
    child.kill();
    // One file written whole and one under way, no more. A higher count would mean that the child
    // was already further than the test assumes.
    QCOMPARE(atTheKill.size(), 2);
    // The kill has to leave files behind, otherwise the sweep would have nothing to remove and the
    // empty list after it would prove nothing.
    QVERIFY(!mediaStoreEntries().isEmpty());

    // What a sign-in of the instance that holds the data folder runs at the start.
    KVMediaStoreFiles::setSingleInstanceLockHeld(true);
    KVMediaStoreFiles::sweepMediaStore();
    // No row names these files, as the number of lessons below confirms, so the sweep has to
    // remove the finished copy as well as the one broken off.
    QCOMPARE(mediaStoreEntries(), QStringList());
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(), lessons);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// The other half of killedImportLeavesNoUnreferencedFiles: started as a
// separate process, it imports into the parent's database until it is killed.
void TestKVXMLExchange::childImporter()
{
    const QStringList paths = qEnvironmentVariable(ChildImportVariable).split(QLatin1Char('|'));
    if (paths.size() != 3)
        QSKIP("runs only as the child process of killedImportLeavesNoUnreferencedFiles");
    // The parent's media store stands in for the child's own.
    const QString ownStore = KVSettingsService::getDefaultMediaDir();
    // The child's store is removed and a link to the parent's put in its place. Its files then
    // appear where the parent counts them.
    QVERIFY(QDir(ownStore).removeRecursively());
    QVERIFY(QFile::link(paths.at(2), ownStore));
    // Opens the parent's database file with the key the test databases share, in place of the one
    // the child's own fixture set up.
    KVTestDatabase::facade()->initDatabaseConnectionPrivate(paths.at(0), QString::fromLatin1(KVTestDatabase::Key));
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    import.importFile(paths.at(1), QString(), 1, 0);

}

void TestKVXMLExchange::roundTrip_data()
{
    QTest::addColumn<bool>("category");
    QTest::newRow("lesson") << false;
    QTest::newRow("category") << true;
}

void TestKVXMLExchange::roundTrip()
{
    QFETCH(bool, category);
    // Anna's lesson with a sub-lesson and cards of each type and every kind of medium.
    KVCategory& source = m_pFixture->category();
    KVLesson* lesson = m_pFixture->addLesson(QStringLiteral("Spanisch"));
    KVLesson* verbs = m_pFixture->addLesson(QStringLiteral("Verben"), lesson);
    auto* image = new KVMedia;
    image->setType(KVConnection::KVMediaTypeImage);
    image->setOriginalMediaName(QStringLiteral("photo.jpg"));
    image->setData(pngBytes(9));
    m_media.append(image);
    // A short head and a long run of one letter make the two files differ in size and content, and
    // several hundred thousand bytes are more than a copy of just the beginning could match.
    const QByteArray songBytes = QByteArray("ID3 song ") + QByteArray(300000, 's');
    const QByteArray clipBytes = QByteArray("webm clip ") + QByteArray(200000, 'c');
    KVMedia* song = storedAudio(QStringLiteral("song.mp3"), songBytes, KVConnection::KVMediaTypeAudio);
    KVMedia* clip = storedAudio(QStringLiteral("clip.webm"), clipBytes, KVConnection::KVMediaTypeVideo);

    auto* text = new KVFileCard(verbs);
    text->setQuestion(page(QStringLiteral("<p>hola <img src=\"kvimage_%1\"></p>").arg(image->getMediaName())));
    text->setAnswer(page(QStringLiteral("<p>hello <img src=\"kvaudio_%1\" width=\"282\" height=\"21\"></p>")
                             .arg(song->getMediaName())));
    text->setCrib(page(QStringLiteral("<p>tip</p>")));
    verbs->getFileCards().append(text);
    auto* choice = new KVFileCard(lesson);
    choice->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    choice->setOrderId(0);
    choice->setQuestion(page(QStringLiteral("<p>2+2?</p>")));
    for (int index = 0; index < 3; ++index) {
        auto* option = new KVMultipleChoiceOption;
        option->setTrue(index == 1);
        option->setAnswer(page(QString::number(index + 3)));
        option->setExplanation(page(QStringLiteral("weil %1").arg(index)));
        choice->addOption(option);
    }
    lesson->getFileCards().append(choice);
    auto* cloze = new KVFileCard(lesson);
    cloze->setFilecardType(KVConnection::FilecardTypeCloze);
    cloze->setOrderId(1);
    cloze->setDisplayType(KVConnection::DisplayTypeOrder);
    cloze->setCasesensitive(true);
    cloze->setAnswer(page(QStringLiteral("El <img src=\"input_%1_Gato\"> duerme <img src=\"kvvideo_%2\" width=\"320\" "
                                         "height=\"200\">")
                              .arg(GapUuid, clip->getMediaName())));
    auto* gap = new KVAnswerInputItem;
    gap->setAnswer(QStringLiteral("Gato"));
    gap->setUuid(GapUuid);
    gap->setOrderId(0);
    cloze->addItem(gap);
    lesson->getFileCards().append(cloze);
    auto* second = new KVAnswerInputItem;
    // This gap has no image in the answer's text. It still has to come back with its answer and
    // order number, so gaps are carried by their own elements and not gathered from the text.
    second->setAnswer(QStringLiteral("Perro"));
    second->setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    second->setOrderId(1);
    cloze->addItem(second);

    // Export.
    const QString exportFolder = m_pFolder->filePath(QStringLiteral("XML Export - Spanisch"));
    QDir().mkpath(exportFolder);
    const QString xmlPath = exportFolder + QStringLiteral("/Spanisch.xml");
    {
        QSaveFile file(xmlPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        KVXMLWriter writer(&file);
        writer.setPath(exportFolder);
        writer.setMediaContent({image, song, clip});
        writer.startDocument();
        // A whole category or a single lesson goes through the same writer. The cast gives both
        // arms of the choice one type.
        writer.write(category ? static_cast<KVBusinessLogicObject*>(&source) : lesson);
        writer.endDocument();
        QVERIFY(!writer.hasFailed());
        QVERIFY(file.commit());
    }
    // Copies made before the fixture is replaced. The comparisons below read these and not the
    // original cards, whose database is gone by then.
    KVXML_FileCard exportedText(*text);
    KVXML_FileCard exportedCloze(*cloze);
    KVXML_FileCard exportedChoice(*choice);

    // Import into Bert's fresh database.
    m_pFixture.reset();
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
    KVUserController::instance()->getCurrentUser()->setName(Bert);
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY2(import.importFile(xmlPath, QString(), 1, 0), qPrintable(import.errorMessage()));
    QCOMPARE(import.droppedMedia(), QStringList());
    KVTestDatabase& database = m_pFixture->database();
    const QString lessonOf = QStringLiteral("SELECT %1 FROM KVLesson WHERE title = '%2'");
    QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(), 2);
    // Bert's fixture brings a category of its own. An exported category is added to it, while a
    // lesson alone goes into the one with id 1 that the import was given.
    QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM KVCategory")).toInt(), category ? 2 : 1);
    const int spanish = database.scalar(lessonOf.arg(QStringLiteral("id"), QStringLiteral("Spanisch"))).toInt();
    // The sub-lesson has to point to the new id of its parent in Bert's database.
    QCOMPARE(database.scalar(lessonOf.arg(QStringLiteral("fk_parent_lesson"), QStringLiteral("Verben"))).toInt(), spanish);

    KVLesson loaded;
    loaded.setID(spanish);
    QVERIFY(KVTestDatabase::facade()->loadAllFilecardsForLesson(&loaded, true, false));
    // Two cards, because the text card belongs to the sub-lesson and is not loaded with this one.
    QCOMPARE(loaded.getFileCards().size(), 2);
    KVFileCard* loadedChoice = loaded.getFileCards().at(0);
    KVFileCard* loadedCloze = loaded.getFileCards().at(1);
    QCOMPARE(loadedChoice->getFilecardType(), KVConnection::FilecardTypeMultipleChoice);
    QCOMPARE(loadedChoice->getPlainTextQuestion(), exportedChoice.getPlainTextQuestion());
    QCOMPARE(loadedChoice->getOptions().size(), 3);
    QCOMPARE(loadedChoice->getOptions().at(1)->isTrue(), true);
    QCOMPARE(loadedChoice->getOptions().at(2)->getPlainTextExplanation(),
             exportedChoice.getOptions().at(2)->getPlainTextExplanation());
    QCOMPARE(loadedCloze->getDisplayType(), KVConnection::DisplayTypeOrder);
    QCOMPARE(loadedCloze->getCasesensitive(), true);
    QCOMPARE(loadedCloze->getOrderId(), 1);
    QCOMPARE(loadedCloze->getItems().size(), 2);
    QCOMPARE(loadedCloze->getItems().at(0)->getUuid(), GapUuid);
    QCOMPARE(loadedCloze->getItems().at(1)->getAnswer(), QStringLiteral("Perro"));
    QCOMPARE(loadedCloze->getItems().at(1)->getOrderId(), 1);

    // Texts: the same, with the media names of Bert's store.
    const QString clozeText = loadedCloze->getAnswer();
    const QRegularExpression videoName(QStringLiteral("kvvideo_([0-9a-f-]+)"));
    // The clip gets a new name on import, so it is read from the stored text and then used both to
    // check the element and to find the file.
    const QString newClip = videoName.match(clozeText).captured(1);
    QVERIFY2(!newClip.isEmpty(), qPrintable(clozeText));
    // The gap keeps its id, since the gap's own row has to match it, while the media around it are
    // renamed.
    QVERIFY(clozeText.contains(QStringLiteral("<img src=\"input_%1_Gato\">").arg(GapUuid)));
    QVERIFY2(clozeText.contains(QStringLiteral("<img src=\"kvvideo_%1\" width=\"320\" height=\"200\">").arg(newClip)),
             qPrintable(clozeText));
    QCOMPARE(loadedCloze->getPlainTextAnswer(), exportedCloze.getPlainTextAnswer());

    // Media: the image's bytes, audio and video decrypted byte for byte.
    KVMediaService decryptor(KVMediaService::StoringModeDecrypt);
    const QString plainClip = m_pFolder->filePath(QStringLiteral("clip.plain"));
    // Decrypts the stored clip into a plain file. The bytes in the store cannot be compared with
    // the source directly.
    decryptor.setFilenamesAndInitialize(decryptor.mediaFilePath(newClip), plainClip,
                                        KVMediaService::DirectoryModeFullPath);
    QVERIFY(KVXMLMediaCopy::run(decryptor, 10000));
    QCOMPARE(readAll(plainClip), clipBytes);
    QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia")).toInt(), 3);
    // One picture, one sound and one video were imported, so a query by type finds exactly one row
    // each for the picture and the sound.
    QCOMPARE(database.scalar(QStringLiteral("SELECT data FROM KVMedia WHERE type = 1")).toByteArray(),
             image->getMediaAsBytes());
    const QString audioName
        = database.scalar(QStringLiteral("SELECT mediaName FROM KVMedia WHERE type = 3")).toString();
    const QString plainSong = m_pFolder->filePath(QStringLiteral("song.plain"));
    KVMediaService songDecryptor(KVMediaService::StoringModeDecrypt);
    songDecryptor.setFilenamesAndInitialize(songDecryptor.mediaFilePath(audioName), plainSong,
                                            KVMediaService::DirectoryModeFullPath);
    QVERIFY(KVXMLMediaCopy::run(songDecryptor, 10000));
    QCOMPARE(readAll(plainSong), songBytes);
    Q_UNUSED(exportedText)
}

void TestKVXMLExchange::everyCardMediumComesBack_data()
{
    QTest::addColumn<int>("videoType");
    QTest::newRow("card video (\"Video einfügen\")") << int(KVConnection::KVMediaTypeStreamingVideo);
    QTest::newRow("stored video") << int(KVConnection::KVMediaTypeVideo);
}

// A card of each exported type with a picture, a sound, a video and a
// formula: every medium reaches the export folder and comes back byte for
// byte, audio and video into the encrypted store.
void TestKVXMLExchange::everyCardMediumComesBack()
{
    QFETCH(int, videoType);
    KVLesson* lesson = m_pFixture->addLesson(QStringLiteral("Medien"));
    const QList<KVConnection::FilecardType> types{KVConnection::FilecardTypeText,
                                                  KVConnection::FilecardTypeMultipleChoice,
                                                  KVConnection::FilecardTypeCloze};
    QList<KVMedia*> media;
    for (int index = 0; index < types.size(); ++index) {
        auto* picture = new KVMedia;
        picture->setType(KVConnection::KVMediaTypeImage);
        picture->setOriginalMediaName(QStringLiteral("bild%1.png").arg(index));
        picture->setData(pngBytes(5 + index));
        auto* formula = new KVMedia;
        formula->setType(KVConnection::KVMediaTypeImage);
        // The file type is added before the name is put into the card's text further down, so the
        // reference and the medium agree.
        formula->appendMediaFiletype(KVMedia::SVG);
        // All three formulas carry the same original name, so their files are numbered on export
        // and cannot be found by that name afterwards. For pictures the expected bytes are
        // therefore taken from the medium and not from the folder.
        formula->setOriginalMediaName(QStringLiteral("latex-generated-image.svg"));
        formula->setData(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"9\"/>")
                             .arg(20 + index)
                             .toUtf8());
        formula->setLatexFormula(QStringLiteral("x^%1").arg(index));
        m_media << picture << formula;
        // Length and fill letter change with each card, so a medium that ended up with the wrong
        // card would show in the bytes.
        KVMedia* sound = storedAudio(QStringLiteral("ton%1.mp3").arg(index),
                                     QByteArray("ID3 ") + QByteArray(70000 + index, char('a' + index)),
                                     KVConnection::KVMediaTypeAudio);
        KVMedia* clip = storedAudio(QStringLiteral("clip%1.webm").arg(index),
                                    QByteArray("webm ") + QByteArray(90000 + index, char('k' + index)),
                                    KVConnection::KVMediaType(videoType));
        media << picture << formula << sound << clip;
        // On the cloze card, index 2, the media stand in the answer together with the gap; on the
        // other two they stand in the question.
        const QString side = QStringLiteral("<p>%1 <img src=\"kvimage_%2\"> <img src=\"kvaudio_%3\"> <img src=\"kvvideo_%4\" "
                                            "width=\"320\" height=\"200\"> <img src=\"kvimage_%5\"></p>")
                                 .arg(index == 2 ? QStringLiteral("<img src=\"input_%1_Gato\">").arg(GapUuid)
                                                 : QStringLiteral("Frage"))
                                 .arg(picture->getMediaName(), sound->getMediaName(), clip->getMediaName(),
                                      formula->getMediaName());
        auto* card = new KVFileCard(lesson);
        card->setFilecardType(types.at(index));
        card->setOrderId(index);
        card->setQuestion(page(index == 2 ? QStringLiteral("<p>-</p>") : side));
        card->setAnswer(page(index == 2 ? side : QStringLiteral("<p>a</p>")));
        if (index == 2) {
            auto* gap = new KVAnswerInputItem;
            gap->setAnswer(QStringLiteral("Gato"));
            gap->setUuid(GapUuid);
            card->addItem(gap);
        }
        lesson->getFileCards().append(card);
    }
    const QList<KVMedia*> exported = media;

    const QList<KVFileCard*> cards = exportedToBert(lesson, exported);
    QCOMPARE(cards.size(), types.size());
    const QString exportFolder = m_pFolder->filePath(QStringLiteral("XML Export"));
    KVMediaService decryptor(KVMediaService::StoringModeDecrypt);
    // Pictures are read from the loaded medium; sounds and videos are decrypted to a plain file
    // first. A failed copy gives an empty array, which cannot equal the expected bytes, since
    // those are checked not to be empty.
    const auto storedBytes = [&](const KVMedia& medium) {
        if (medium.getType() == KVConnection::KVMediaTypeImage)
            return medium.getMediaAsBytes();
        const QString plain = m_pFolder->filePath(QStringLiteral("plain-") + medium.getMediaName());
        decryptor.setFilenamesAndInitialize(decryptor.mediaFilePath(medium.getMediaName()), plain,
                                            KVMediaService::DirectoryModeFullPath);
        return KVXMLMediaCopy::run(decryptor, 10000) ? readAll(plain) : QByteArray();
    };
    // A card video comes back as a video, a formula as a picture with its source.
    const auto kindOf = [](const KVMedia& medium) {
        const bool video = medium.getType() == KVConnection::KVMediaTypeStreamingVideo;
        return medium.getLatexFormula() + QString::number(video ? KVConnection::KVMediaTypeVideo : medium.getType());
    };
    for (int index = 0; index < cards.size(); ++index) {
        KVFileCard* card = cards.at(index);
        QCOMPARE(card->getFilecardType(), types.at(index));
        QMap<QString, KVMedia*> loaded;
        QVERIFY(KVTestDatabase::facade()->loadAllMediaForFilecard(loaded, *card));
        const QString side = index == 2 ? card->getAnswer() : card->getQuestion();
        QCOMPARE(loaded.size(), 4);
        QMap<QString, QByteArray> expected;
        QMap<QString, QByteArray> got;
        // The media were added four to a card in a fixed order, so card 1 has the entries 4 to 7.
        for (const KVMedia* medium : media.mid(index * 4, 4)) {
            const QString file = exportFolder + QLatin1Char('/') + medium->getOriginalMediaName();
            const QByteArray bytes = medium->getType() == KVConnection::KVMediaTypeImage ? medium->getMediaAsBytes()
                                                                                         : readAll(file);
            QVERIFY2(!bytes.isEmpty(), qPrintable(file));
            expected.insert(kindOf(*medium), bytes);
        }
        for (const KVMedia* medium : qAsConst(loaded)) {
            QVERIFY2(side.contains(QLatin1String("_") + medium->getMediaName() + QLatin1Char('"')), qPrintable(side));
            // An imported video is a stored one: encrypted like the audio.
            QVERIFY(medium->getType() != KVConnection::KVMediaTypeStreamingVideo);
            // The stored file must not equal the decrypted bytes, which shows that it lies
            // encrypted in the store.
            if (medium->getType() != KVConnection::KVMediaTypeImage)
                QVERIFY(readAll(decryptor.mediaFilePath(medium->getMediaName())) != storedBytes(*medium));
            got.insert(kindOf(*medium), storedBytes(*medium));
        }
        // Compared before the contents, so a missing medium is reported by its key and not merely
        // as unequal maps.
        QCOMPARE(got.keys(), expected.keys());
        QVERIFY(got == expected);
        qDeleteAll(loaded);
    }
}

void TestKVXMLExchange::importedCardsCanBeLearnt_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("plain exchange file") << QStringLiteral("plain");
    QTest::newRow("made by our own export") << QStringLiteral("export");
    QTest::newRow("through a style sheet") << QStringLiteral("style sheet");
    QTest::newRow("matched again: the learnt box stays") << QStringLiteral("re-import");
}

// Every card an import inserts starts in box 1 of every method and is drawn
// at once; a card the re-import matches keeps what was learnt.
void TestKVXMLExchange::importedCardsCanBeLearnt()
{
    QFETCH(QString, source);
    // Only the re-import row gives the cards ids, so only there can the second import match them.
    // In the other rows the attribute is left out altogether.
    const auto userCardId = [&source](int number) {
        return source == QLatin1String("re-import") ? QStringLiteral(" userCardID=\"c%1\"").arg(number) : QString();
    };
    QString path = exchangeFile(QStringLiteral("cards.xml"),
                                exchangeDocument(textCard(QStringLiteral("q"), userCardId(1)) + choiceCard(userCardId(2))
                                                 + clozeCard({GapUuid}, userCardId(3))));
    if (source == QLatin1String("export")) {
        KVLesson* lesson = m_pFixture->addLesson(QStringLiteral("L"));
        const auto types = {KVConnection::FilecardTypeText, KVConnection::FilecardTypeMultipleChoice,
                            KVConnection::FilecardTypeCloze};
        for (KVConnection::FilecardType type : types) {
            auto* card = new KVFileCard(lesson);
            card->setFilecardType(type);
            card->setQuestion(page(QStringLiteral("q")));
            card->setAnswer(page(QStringLiteral("a")));
            lesson->getFileCards().append(card);
        }
        path = exchangeFile(QStringLiteral("export.xml"), writeDocument(lesson, {}));
        // The exported lesson was made in this database. A fresh one makes sure that the three
        // cards counted below all come from the import.
        m_pFixture.reset();
        m_pFixture = std::make_unique<KVLessonTreeFixture>();
    }
    const QString styleSheet = source == QLatin1String("style sheet")
        ? exchangeFile(QStringLiteral("identity.xsl"), IdentityStyleSheet)
        : QString();
    KVTestDatabase& database = m_pFixture->database();
    {
        KVXMLLocalImport import(KVTestDatabase::facade(), 1);
        QVERIFY2(import.importFile(path, styleSheet, 1, 0), qPrintable(import.errorMessage()));
    }
    if (source == QLatin1String("re-import")) {
        // Moves every state to box 4, as if the cards had been learnt. The second import of the
        // same file must leave that as it is.
        QVERIFY(database.execute(QStringLiteral("UPDATE KVFilecardLearningMethod SET currentBox = 4")));
        KVXMLLocalImport again(KVTestDatabase::facade(), 1);
        QVERIFY2(again.importFile(path, QString(), 1, 0), qPrintable(again.errorMessage()));
    }
    const int box = source == QLatin1String("re-import") ? 4 : 1;
    QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM KVFileCard")).toInt(), 3);
    for (int method : KVLearningMethod::getAllLearningMethodIds()) {
        QCOMPARE(database
                     .scalar(QStringLiteral("SELECT count(*) FROM KVFileCard f JOIN KVFilecardLearningMethod s ON "
                                            "s.fk_filecard = f.id WHERE s.fk_learning_method_id = %1 AND "
                                            "s.currentBox = %2 AND s.deleted = 0")
                                 .arg(method)
                                 .arg(box))
                     .toInt(),
                 3);
    }
    // Three cards in three methods give nine states. In the re-import row the second import must
    // not have added another nine.
    QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM KVFilecardLearningMethod")).toInt(), 9);
    QCOMPARE(database.scalar(QStringLiteral("SELECT count(DISTINCT fk_filecard) FROM KVFilecardStatistics")).toInt(), 3);
    // The rows come in card order, a card's states in the order of their methods.
    QCOMPARE(database
                 .scalar(QStringLiteral("SELECT count(*) FROM KVFilecardLearningMethod a JOIN KVFilecardLearningMethod b "
                                        "ON b.id > a.id WHERE b.fk_filecard < a.fk_filecard OR (b.fk_filecard = "
                                        "a.fk_filecard AND b.fk_learning_method_id < a.fk_learning_method_id)"))
                 .toInt(),
             0);
    QCOMPARE(database
                 .scalar(QStringLiteral("SELECT count(*) FROM KVFilecardStatistics a JOIN KVFilecardStatistics b "
                                        "ON b.id > a.id WHERE b.fk_filecard < a.fk_filecard"))
                 .toInt(),
             0);
    // A matched card moves to the lesson the new import made.
    const int lessonId = database.scalar(QStringLiteral("SELECT max(fk_lesson_filecard) FROM KVFileCard")).toInt();
    QCOMPARE(database.scalar(QStringLiteral("SELECT count(DISTINCT fk_lesson_filecard) FROM KVFileCard")).toInt(), 1);
    for (int method : KVLearningMethod::getAllLearningMethodIds()) {
        // Draws through the real engine of each method from the one lesson that holds the cards.
        // Correct rows alone would not show that a card can be reached.
        std::unique_ptr<KVLearnEngine> engine(KVLearnEngineFactory::createNewLearnEngine(
            KVLearnEngineFactory::LearnEngineType(method), {lessonId}));
        QCOMPARE(engine->getLearnNumberOfCards(), 3);
        KVFileCard* drawn = engine->getNextFileCard();
        QVERIFY2(drawn, qPrintable(QStringLiteral("method %1").arg(method)));
        QCOMPARE(database.scalar(QStringLiteral("SELECT fk_lesson_filecard FROM KVFileCard WHERE id = %1")
                                     .arg(drawn->getID()))
                     .toInt(),
                 lessonId);
    }
}

void TestKVXMLExchange::duplicateIdsRefuseTheFile_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("duplicate");
    const QString lessonId = QStringLiteral(" userLessonID=\"D\"");
    // Both lessons have the id D. It is also the text the message has to quote, so the user can
    // find the place in the file.
    QTest::newRow("two lessons of one user lesson id")
        << lessonElement(QStringLiteral("D"), lessonId) + lessonElement(QStringLiteral("D2"), lessonId)
        << QStringLiteral("D");
    QTest::newRow("a sub-lesson with its parent's id")
        << lessonElement(QStringLiteral("D"), lessonId, lessonElement(QStringLiteral("D2"), lessonId))
        << QStringLiteral("D");
    QTest::newRow("two categories of one user category id")
        << QStringLiteral("<Category title=\"K\" userCategoryID=\"K1\"/><Category title=\"K2\" userCategoryID=\"K1\"/>")
        << QStringLiteral("K1");
    QTest::newRow("lessons of one id in two categories")
        << QStringLiteral("<Category title=\"K\" userCategoryID=\"K1\">%1</Category>"
                          "<Category title=\"K2\" userCategoryID=\"K2\">%2</Category>")
               .arg(lessonElement(QStringLiteral("D"), lessonId), lessonElement(QStringLiteral("D2"), lessonId))
        << QStringLiteral("D");
    QTest::newRow("two cards of one user card id")
        << lessonElement(QStringLiteral("L"), QString(),
                         textCard(QStringLiteral("q"), QStringLiteral(" userCardID=\"C7\""))
                             + choiceCard(QStringLiteral(" userCardID=\"C7\"")))
        << QStringLiteral("C7");
    QTest::newRow("one cloze card with two gaps of one uuid")
        << lessonElement(QStringLiteral("L"), QString(), clozeCard({GapUuid, GapUuid})) << GapUuid;
    // A gap's id has to be unique within its card only, so the same id in two cards does not stop
    // the import. An empty expected text marks a row that has to succeed.
    QTest::newRow("one gap uuid in two cards is fine")
        << lessonElement(QStringLiteral("L"), QString(), clozeCard({GapUuid}) + clozeCard({GapUuid})) << QString();
    QTest::newRow("empty ids match nothing and may repeat")
        << lessonElement(QStringLiteral("L"), QStringLiteral(" userLessonID=\"\""))
               + lessonElement(QStringLiteral("L"), QStringLiteral(" userLessonID=\"\""))
        << QString();
}

// The store matches by these ids: a second object of an id would overwrite
// the first just stored. The file is refused whole, its copied media go too.
void TestKVXMLExchange::duplicateIdsRefuseTheFile()
{
    QFETCH(QString, content);
    QFETCH(QString, duplicate);
    writeFile(m_pFolder->filePath(QStringLiteral("s.mp3")), "ID3 sound");
    // Puts a sound into each question that reads "q", so in the rows with such cards a file has
    // been copied by the time the duplicate is found. In the others nothing is replaced.
    const QString withMedium = content.replace(
        QStringLiteral("<Question><![CDATA[q]]>"),
        QStringLiteral("<Question><![CDATA[<embed src=\"s.mp3\" type=\"audio/mpeg\">]]>"));
    KVTestDatabase& database = m_pFixture->database();
    const int lessons = database.scalar(QStringLiteral("SELECT count(*) FROM KVLesson")).toInt();
    const int categories = database.scalar(QStringLiteral("SELECT count(*) FROM KVCategory")).toInt();
    const QStringList store = mediaStoreEntries();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    const bool imported = import.importFile(exchangeFile(QStringLiteral("cards.xml"), rootDocument(withMedium)),
                                            QString(), 1, 0);
    // The file has passed a DTD, so the refusal comes from the check of the ids and not from the
    // form of the document.
    QVERIFY2(import.validatingDtd() > 0, qPrintable(import.errorMessage()));
    QCOMPARE(imported, duplicate.isEmpty());
    if (imported)
        return;
    QVERIFY2(import.errorMessage().contains(QStringLiteral("„%1“").arg(duplicate)), qPrintable(import.errorMessage()));
    QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM KVLesson")).toInt(), lessons);
    QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM KVCategory")).toInt(), categories);
    QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM KVFileCard")).toInt(), 0);
    QCOMPARE(mediaStoreEntries(), store);
}

// A formula made in the formula dialog is a picture whose medium holds its
// LaTeX source; the file carries the source on the picture's element.
void TestKVXMLExchange::formulaComesBackEditable()
{
    // Quotes, an ampersand and angle brackets in the source would break the attribute that carries
    // it if they were not escaped.
    const QString latex = QStringLiteral("\\frac{x^2}{\"y\" & <z>}");
    KVLesson* lesson = m_pFixture->addLesson(QStringLiteral("Formeln"));
    KVFileCard* card = lesson->createFileCard(QString(), QString(), page(QStringLiteral("<p>b</p>")), QString(), -1);
    auto* formula = new KVMedia;
    formula->setType(KVConnection::KVMediaTypeImage);
    formula->appendMediaFiletype(KVMedia::SVG);
    formula->setOriginalMediaName(QStringLiteral("latex-generated-image.svg"));
    formula->setData("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\"><rect width=\"60\" "
                     "height=\"20\" fill=\"#3060c0\"/></svg>");
    formula->setLatexFormula(latex);
    m_media.append(formula);
    card->setQuestion(page(QStringLiteral("<p>a <img src=\"kvimage_%1\" width=\"77\" height=\"37\" /></p>")
                               .arg(formula->getMediaName())));

    const QList<KVFileCard*> cards = exportedToBert(lesson, {formula});
    QCOMPARE(cards.size(), 1);
    KVFileCard* imported = cards.first();
    QMap<QString, KVMedia*> media;
    QVERIFY(KVTestDatabase::facade()->loadAllMediaForFilecard(media, *imported));
    QCOMPARE(media.size(), 1);
    KVMedia* stored = media.first();
    QCOMPARE(stored->getLatexFormula(), latex);
    QVERIFY2(imported->getQuestion().contains(QStringLiteral("<img src=\"kvimage_%1\"").arg(stored->getMediaName())),
             qPrintable(imported->getQuestion()));
    // The attribute exists only to carry the source through the file. In the stored text it must
    // be gone, since the medium holds the source now.
    QVERIFY(!imported->getQuestion().contains(KVHtmlPageSerialiser::FormulaAttribute));

    // The card editor opens the formula dialog on it with its source.
    KVRecordingFormulaPresenter presenter;
    KVMediaContainer container;
    container.setCurrentFileCard(imported);
    KVTextEdit editor;
    editor.setContainerWidget(&container);
    editor.setFilecard(imported);
    editor.resize(600, 400);
    editor.setHtml(imported->getQuestion());
    QCOMPARE(editor.liveTextObjects().size(), 1);
    auto* picture = qobject_cast<KVImageTextObject*>(editor.liveTextObjects().first());
    QVERIFY(picture);
    editor.viewport()->repaint();
    // A double click on the picture opens the formula dialog, and the presenter notes the source
    // it was opened with.
    QTest::mouseDClick(picture->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QCOMPARE(presenter.startTexts, QStringList{latex});
    qDeleteAll(media);
}

// The font a CSV import gave the cards, named as font packages name them.
void TestKVXMLExchange::csvFontsSurviveTheExchangeFile_data()
{
    QTest::addColumn<QString>("family");
    // Brackets, an apostrophe, quotes and backslashes each need care when a family name is written
    // into a style attribute, and again when that attribute is read.
    for (const char* family : {"DejaVu Sans", "C059 [UKWN]", "O'Brien (Test)", "Say \"Hi\"", "Back\\slash 2",
                               "Pfad\\d'x\""})
        QTest::newRow(family) << QString::fromUtf8(family);
}

void TestKVXMLExchange::csvFontsSurviveTheExchangeFile()
{
    QFETCH(QString, family);
    // The second line has a third field, and the last check of the test shows that it does not end
    // up in the answer.
    QFile csv(exchangeFile(QStringLiteral("words.csv"), QStringLiteral("Haus;house\nBaum;tree;Wald\n")));
    KVCsvFileImporter importer(csv, nullptr);
    QFont font(family);
    font.setPointSize(14);
    importer.setFont(font);
    const KVLesson* csvLesson = nullptr;
    // The importer gives the lesson only through this signal, which has to arrive before import
    // returns, because the pointer is checked directly after it.
    connect(&importer, &KVCsvFileImporter::signalImportComplete,
            [&csvLesson](const KVLesson* lesson, const QStringList&) { csvLesson = lesson; });
    QVERIFY(importer.import(&m_pFixture->category(), QStringLiteral("Wörter")));
    QVERIFY(csvLesson);
    KVLesson stored;
    // The cards are loaded from the database under the lesson's id, so what is exported is what
    // was stored and not what the importer still holds.
    stored.setID(csvLesson->getID());
    QVERIFY(KVTestDatabase::facade()->loadAllFilecardsForLesson(&stored, true, false));

    const QList<KVFileCard*> cards = exportedToBert(&stored, {});
    QCOMPARE(cards.size(), 2);
    for (KVFileCard* card : cards) {
        for (const QString& side : {card->getQuestion(), card->getAnswer()}) {
            QTextDocument shown;
            // Qt's own reader decides what font a side has, as the editor would see it. Comparing
            // the markup would not show whether the family name can be read.
            shown.setHtml(side);
            QTextCursor cursor(&shown);
            // charFormat describes the character in front of the cursor, so the cursor has to move
            // past the first one.
            cursor.movePosition(QTextCursor::NextCharacter);
            QVERIFY2(cursor.charFormat().fontFamily() == family, qPrintable(side));
            QCOMPARE(cursor.charFormat().fontPointSize(), 14.0);
        }
    }
    QCOMPARE(cards.at(1)->getPlainTextAnswer(), QStringLiteral("tree"));
}

namespace {

// Pieces a mutation splices in: the forms the import must refuse or survive.
const QList<QByteArray>& fuzzTokens()
{
    static const QList<QByteArray> tokens{
        "<!ENTITY x \"y\">", "&x;", "]]>", "<![CDATA[", "<img src=\"../p.png\">", "<img src=\"/etc/hostname\">",
        "<embed src=\"p.png\" type=\"video\">", "<object data=\"p.png\" type=\"audio\">", " cloudID=\"9\"",
        " mediaType=\"true\"", " originalMediaName=\"p.png\"", "<Lesson>", "</Lesson>", "<MCAnswer correct=\"x\">",
        "<InputAnswer/>", "\xff\xfe", "<script>x</script>", "<Clozefilecard>", "\"", "<", ">", "&"};
    return tokens;
}

QByteArray mutated(const QByteArray& seed, QRandomGenerator& random)
{
    QByteArray bytes = seed;
    // One to four changes for each file, so many files stay close to a valid one and get past the
    // first checks.
    const int steps = 1 + random.bounded(4);
    for (int step = 0; step < steps; ++step) {
        // The position may equal the length, which means the end: an insertion then appends and a
        // removal does nothing. Overwriting a byte is the one case that has to test for it.
        const int position = random.bounded(bytes.size() + 1);
        switch (random.bounded(4)) {
        case 0:
            if (position < bytes.size())
                bytes[position] = static_cast<char>(random.bounded(256));
            break;
        case 1:
            // The upper end is not included, so 1 to 39 bytes are asked for. A removal that
            // reaches past the end stops there.
            bytes.remove(position, random.bounded(1, 40));
            break;
        case 2:
            bytes.insert(position, fuzzTokens().at(random.bounded(fuzzTokens().size())));
            break;
        default:
            // Doubles a piece of up to 79 bytes at another place, which gives repeated or crossed
            // elements that are well formed in parts.
            bytes.insert(position, bytes.mid(random.bounded(bytes.size()), random.bounded(1, 80)));
            break;
        }
    }
    return bytes;
}

}

// Every mutated file is stored or refused with a message; nothing crashes,
// no temporary key or foreign file reaches the store.
void TestKVXMLExchange::mutatedFilesAreStoredOrRefused()
{
    writeFile(m_pFolder->filePath(QStringLiteral("p.png")), pngBytes(6));
    writeFile(m_pFolder->filePath(QStringLiteral("s.mp3")), "ID3 sound");
    const QByteArray seed = exchangeDocument(
        textCard(page(QStringLiteral("<p>x <img src=\"p.png\"></p>")))
        + QStringLiteral("<Multiplechoicefilecard orderID=\"1\"><Question><![CDATA[q]]></Question><MCAnswers>"
                         "<MCAnswer correct=\"true\"><Answer><![CDATA[a]]></Answer><Explanation><![CDATA[]]>"
                         "</Explanation></MCAnswer></MCAnswers><Crib><![CDATA[]]></Crib></Multiplechoicefilecard>"
                         "<Clozefilecard orderID=\"2\" displayType=\"MATCH\" pretendPossibleAnswers=\"false\" "
                         "casesensitive=\"false\"><Answer><![CDATA[<img src=\"input_%1_x\">]]></Answer><Crib>"
                         "<![CDATA[]]></Crib><InputAnswers><InputAnswer answer=\"x\" uuid=\"%1\" orderID=\"0\"/>"
                         "</InputAnswers></Clozefilecard>").arg(GapUuid)).toUtf8();
    // Other seeds and longer series are tried without a rebuild.
    bool seedGiven = false;
    const quint32 mutationSeed = quint32(qEnvironmentVariableIntValue("KV_MUTATION_SEED", &seedGiven));
    bool runsGiven = false;
    const int runs = qEnvironmentVariableIntValue("KV_MUTATION_RUNS", &runsGiven);
    // The fixed default makes each run of the test try the same files. The generator is shared by
    // all runs, so a failure at a certain run comes back only when the same seed goes through the
    // runs before it.
    QRandomGenerator random(seedGiven ? mutationSeed : 20261217u);
    int stored = 0;
    for (int run = 0; run < (runsGiven ? runs : 400); ++run) {
        const QString path = m_pFolder->filePath(QStringLiteral("fuzz.xml"));
        QVERIFY(writeFile(path, mutated(seed, random)));
        KVXMLLocalImport import(KVTestDatabase::facade(), 1);
        const QString where = QStringLiteral("seed %1, run %2").arg(seedGiven ? mutationSeed : 20261217u).arg(run);
        if (import.importFile(path, QString(), 1, 0))
            ++stored;
        else
            QVERIFY2(!import.errorMessage().isEmpty(), qPrintable(where));
        // Looks at all cards stored so far, since the database is not emptied between runs. As the
        // check follows each run, the first failure belongs to the file just imported.
        const QString side = foreignSide();
        QVERIFY2(side.isEmpty(), qPrintable(where + QStringLiteral(": ") + side));
    }
    // If every mutated file were refused, the checks of the stored sides would have had nothing to
    // look at.
    QVERIFY(stored > 0);
    // One of the spliced pieces is a cloudID attribute. None of the files may have brought a value
    // into the database with it.
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE cloudID <> 0")).toInt(),
             0);
}

void TestKVXMLExchange::sidesOfDroppedMediaOnlyStayEmpty_data()
{
    QTest::addColumn<QString>("card");
    // A mutation found it: the gap's src is mangled, so the page decides.
    QTest::newRow("foreign image beside a mangled gap")
        << QStringLiteral("<Clozefilecard orderID=\"0\" displayType=\"MATCH\" pretendPossibleAnswers=\"false\" "
                          "casesensitive=\"false\"><Answer><![CDATA[<img src=\"../p.png\"><img src&x;=\"input_%1_x\">]]>"
                          "</Answer><Crib><![CDATA[]]></Crib><InputAnswers><InputAnswer answer=\"x\" "
                          "uuid=\"6f1c2e3a-0000-4000-80000000001\" orderID=\"0\"/></InputAnswers></Clozefilecard>")
               .arg(GapUuid);
    QTest::newRow("foreign embed alone") << textCard(QStringLiteral("<embed src=\"../p.png\" type=\"video\">"));
    QTest::newRow("foreign image alone") << textCard(QStringLiteral("<img src=\"../p.png\">"));
}

// A side that is nothing but media the import drops comes back empty, not as written.
void TestKVXMLExchange::sidesOfDroppedMediaOnlyStayEmpty()
{
    QFETCH(QString, card);
    writeFile(m_pFolder->filePath(QStringLiteral("p.png")), pngBytes(6));
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    // The document lies in a folder below the picture, so "../p.png" names a file that exists but
    // lies outside the exchange folder.
    QVERIFY2(import.importFile(exchangeFile(QStringLiteral("inner/side.xml"), exchangeDocument(card)), QString(), 1, 0),
             qPrintable(import.errorMessage()));
    QCOMPARE(foreignSide(), QString());
    // Looks for any remaining markup in question and answer. ifnull is needed because joining a
    // text with null gives null, and such a card would escape the search.
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE ifnull(question, '') "
                                                          "|| ifnull(answer, '') LIKE '%<%'")).toInt(),
             0);
    // Each src in the card stands for one medium to be reported: two in the first row, the mangled
    // one of the gap included, and one in each of the others.
    QCOMPARE(import.droppedMedia().size(), card.count(QLatin1String("src")));
}

void TestKVXMLExchange::sidesTheEditorReadsOtherwiseAreRefused_data()
{
    QTest::addColumn<QString>("side");
    // Mutations found these: the page takes the image for an attribute's text.
    QTest::newRow("image in a broken start tag")
        << QStringLiteral("<pon=\"1.0\" encoding=\">x <img src=\" p.png\"=\"\"><p></p></pon=\"1.0\">");
    // The reference stands for the letter g. A reader that resolves it inside a tag name sees an
    // image where a search for the plain word finds none.
    QTest::newRow("image named by a character reference") << QStringLiteral("<im&#103; src=\"p.png\">");
}

// The editor would load an image the import never decided on as a file of
// the computer: the file is refused with a message.
void TestKVXMLExchange::sidesTheEditorReadsOtherwiseAreRefused()
{
    QFETCH(QString, side);
    writeFile(m_pFolder->filePath(QStringLiteral("p.png")), pngBytes(6));
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY(!import.importFile(exchangeFile(QStringLiteral("side.xml"), exchangeDocument(textCard(side))), QString(),
                               1, 0));
    QCOMPARE(import.errorMessage(), KVLanguageText::ui(KVTextId::XmlImportTextMediaUnread));
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), 0);
}

void TestKVXMLExchange::editorReadingIsSkippedOnlyForOwnPlainImages_data()
{
    QTest::addColumn<QString>("side");
    // True means that the side has to be read as the editor reads it. A wrong true costs only
    // time, while a wrong false would let a foreign image through, so doubtful spellings belong to
    // true.
    QTest::addColumn<bool>("mayShowForeign");
    const QString body = QStringLiteral("<html><head></head><body><p>%1</p></body></html>");
    QTest::newRow("no image") << body.arg(QStringLiteral("Wort")) << false;
    QTest::newRow("own image and gap as the page writes them")
        << body.arg(QStringLiteral("<img src=\"kvimage_a.png\" width=\"20\" height=\"10\"><img src=\"input_%1_x\">")
                        .arg(GapUuid))
        << false;
    QTest::newRow("closed own image") << body.arg(QStringLiteral("<img src=\"kvformula_f.png\" />")) << false;
    // The second "img" is part of our own image's name and must not be counted as another image.
    QTest::newRow("image name holding img") << body.arg(QStringLiteral("<img src=\"kvimage_img.png\">")) << false;
    QTest::newRow("foreign image") << body.arg(QStringLiteral("<img src=\"p.png\">")) << true;
    QTest::newRow("second source") << body.arg(QStringLiteral("<img src=\"kvimage_a.png\" src=\"p.png\">")) << true;
    QTest::newRow("source in capitals") << body.arg(QStringLiteral("<img SRC=\"p.png\" src=\"kvimage_a.png\">"))
                                        << true;
    QTest::newRow("tag in capitals") << body.arg(QStringLiteral("<IMG src=\"p.png\">")) << true;
    QTest::newRow("blank before the tag name") << body.arg(QStringLiteral("< img src=\"p.png\">")) << true;
    QTest::newRow("unquoted source") << body.arg(QStringLiteral("<img src=p.png>")) << true;
    QTest::newRow("single quotes") << body.arg(QStringLiteral("<img src='p.png'>")) << true;
    QTest::newRow("image in an attribute") << QStringLiteral("<p title=\"<img src=\"p.png\">\">x</p>") << true;
    QTest::newRow("character reference") << body.arg(QStringLiteral("<im&#103; src=\"p.png\">")) << true;
    // There is no image here at all, only the word in the text. It is still answered with true,
    // since the quick look does not decide such cases.
    QTest::newRow("img in the text") << body.arg(QStringLiteral("Bilder: img")) << true;
    QTest::newRow("image without source") << body.arg(QStringLiteral("<img>")) << true;
}

// The editor's reading is left out only where it could find no foreign image.
void TestKVXMLExchange::editorReadingIsSkippedOnlyForOwnPlainImages()
{
    QFETCH(QString, side);
    QFETCH(bool, mayShowForeign);
    QCOMPARE(KVXMLReader::mayShowForeignImages(side), mayShowForeign);
    // Confirms the shortcut: where the reading would be skipped, doing it anyway finds nothing.
    if (!mayShowForeign)
        QCOMPARE(KVXMLReader::foreignImageNames(side), QStringList());
}

void TestKVXMLExchange::sidesNestedTooDeepAreRefused_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("imported");
    QTest::newRow("divisions as deep as allowed") << "<div>" << "</div>" << KVHtmlNesting::MaximumDepth << true;
    QTest::newRow("one division deeper") << "<div>" << "</div>" << KVHtmlNesting::MaximumDepth + 1 << false;
    // Each repetition opens two levels, a list and its item, so this many repetitions go to twice
    // the bound.
    QTest::newRow("list items nest in lists") << "<ul><li>" << "</li></ul>" << KVHtmlNesting::MaximumDepth << false;
    // A paragraph or list item that opens its own kind closes the one before.
    QTest::newRow("unclosed paragraphs follow one another") << "<p>" << QString() << 20000 << true;
    QTest::newRow("unclosed list items follow one another") << "<li>" << QString() << 20000 << true;
}

// The editor's reader takes time that grows with the square of the depth:
// a side deeper than the bound is refused with a message, nothing stored.
void TestKVXMLExchange::sidesNestedTooDeepAreRefused()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(int, depth);
    QFETCH(bool, imported);
    // All opening tags come first and all closing ones last, so the word stands at the innermost
    // level. With an empty closing tag only the opening ones are repeated.
    const QString side = open.repeated(depth) + QStringLiteral("Wort") + close.repeated(depth);
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    const QString file = exchangeFile(QStringLiteral("deep.xml"), exchangeDocument(textCard(side)));
    QCOMPARE(import.importFile(file, QString(), 1, 0), imported);
    if (!imported)
        QCOMPARE(import.errorMessage(), QStringLiteral("Ein Kartentext der Datei ist tiefer als 512 Ebenen "
                                                       "verschachtelt. Es wurde nichts importiert."));
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), imported ? 1 : 0);
}

// A sparse file one byte past the bound: refused by its size, never read.
void TestKVXMLExchange::oversizedFileIsRefusedUnread()
{
    const QString path = m_pFolder->filePath(QStringLiteral("gross.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // resize sets the length without writing any content, so the test needs neither the time nor
    // the disk space for 160 MB.
    QVERIFY(file.resize(KVXMLLocalImport::MaximumFileSize + 1));
    file.close();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY(!import.importFile(path, QString(), 1, 0));
    QVERIFY(!import.cancelled());
    // One byte over 160 MB is shown as 161, so the size is rounded up and the message does not
    // name the same number twice.
    QCOMPARE(import.errorMessage(), QStringLiteral("Die Datei ist zu groß für einen Import (161 MB, höchstens 160 MB). "
                                                   "Teilen Sie den Inhalt auf mehrere Dateien auf."));
    // No DTD was tried, which shows that the file was turned away before its content was looked
    // at.
    QCOMPARE(import.validatingDtd(), 0);
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt(), 0);
}

// The file is pulled piece by piece with short texts inside their nodes:
// the tree is the one its bytes make at once, past a piece's end too.
void TestKVXMLExchange::pulledFileGivesTheTreeOfItsBytes()
{
    // A text of 70,000 characters is meant to reach past the end of one piece, so that it has to
    // be put together from several.
    const QString longText = QStringLiteral("<p>%1</p>").arg(QString(70000, QLatin1Char('w')));
    // Beside the long text there is a comment, layout of blanks and tabs, and a text split over
    // two sections, so that the two ways of reading can differ in more than one place.
    const QByteArray bytes = exchangeDocument(QStringLiteral("<!-- note -->\n    ")
                                              + textCard(page(longText)) + QStringLiteral("\n  \t\n")
                                              + textCard(QStringLiteral("<p>x ]]]]><![CDATA[> y</p>")))
                                 .toUtf8();
    const QString path = m_pFolder->filePath(QStringLiteral("pulled.xml"));
    QVERIFY(writeFile(path, bytes));
    KVXMLFile file(path);
    // This tree stays with the file object and must not be freed here. The one from parseContent
    // belongs to the caller, hence the single xmlFreeDoc at the end.
    xmlDocPtr pulled = file.parsedDocument();
    QVERIFY(pulled);
    xmlDocPtr whole = KVXMLFile::parseContent(bytes);
    QVERIFY(whole);
    const auto dump = [](xmlDocPtr document) {
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(document, &text, &size);
        const QByteArray dumped(reinterpret_cast<const char*>(text), size);
        // The library allocates the dump, and it has to be given back with the library's own
        // function after the bytes have been copied.
        xmlFree(text);
        return dumped;
    };
    QCOMPARE(dump(pulled), dump(whole));
    xmlFreeDoc(whole);
}

void TestKVXMLExchange::indentationIsNoNodeOfTheTree_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("file") << true;
    QTest::newRow("content") << false;
}

// The tree of a large file holds no node for its layout; blanks that are
// text stay: a CDATA section of spaces, and an element's only content.
void TestKVXMLExchange::indentationIsNoNodeOfTheTree()
{
    QFETCH(bool, fromFile);
    const QByteArray bytes = exchangeDocument(QStringLiteral("\n    ") + textCard(QStringLiteral("   "))
                                              + QStringLiteral("\n    <InputAnswers>  </InputAnswers>\n"))
                                 .toUtf8();
    const QString path = m_pFolder->filePath(QStringLiteral("indented.xml"));
    QVERIFY(writeFile(path, bytes));
    KVXMLFile file(path);
    xmlDocPtr document = fromFile ? file.parsedDocument() : KVXMLFile::parseContent(bytes);
    QVERIFY(document);
    // The first child of the root is the lesson itself, although a line break stands between them
    // in the file. A node for that break would come first and fail the check.
    const xmlNode* lesson = xmlDocGetRootElement(document)->children;
    QVERIFY(lesson && lesson->type == XML_ELEMENT_NODE);
    QStringList children;
    for (const xmlNode* node = lesson->children; node; node = node->next)
        children.append(QString::fromUtf8(reinterpret_cast<const char*>(node->name)));
    QCOMPARE(children, (QStringList{QStringLiteral("Textfilecard"), QStringLiteral("InputAnswers")}));
    // Goes from the lesson to the card, to its question and to the section inside. The chain works
    // without tests for null only because no layout nodes lie between and the names of the
    // children were compared just before.
    const xmlNode* question = lesson->children->children->children;
    QCOMPARE(int(question->type), int(XML_CDATA_SECTION_NODE));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(question->content)), QByteArray("   "));
    const xmlNode* blankContent = lesson->children->next->children;
    QVERIFY(blankContent && blankContent->type == XML_TEXT_NODE);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(blankContent->content)), QByteArray("  "));
    // The tree of parseContent is freed here, while that of parsedDocument stays with the file
    // object.
    if (!fromFile)
        xmlFreeDoc(document);
}

// A file that gives more than the size it had when it was opened is not the file chosen.
void TestKVXMLExchange::fileLongerThanItsSizeIsRefusedAsChanged()
{
    // Linux reports a size of 0 for this file and still gives content when it is read, so it
    // stands in for a file that grew after it was opened.
    const QString path = QStringLiteral("/proc/self/status");
    QCOMPARE(QFileInfo(path).size(), 0);
    KVXMLFile file(path);
    QVERIFY(!file.parsedDocument());
    QCOMPARE(file.getLastErrorMsg(), KVFileRefusal::changedWhileRead(path));
}

void TestKVXMLExchange::largeSidesComeBack_data()
{
    QTest::addColumn<int>("sideBytes");
    QTest::newRow("9.9 MB") << 9900000;
    // The XML library by default refuses a single text of more than ten million bytes. This row
    // lies just above that bound and the one before just below it.
    QTest::newRow("10.1 MB, past the XML library's own text bound") << 10100000;
    QTest::newRow("12 MB") << 12000000;
}

// A side as large as a CSV import stores: what the export writes, the import takes.
void TestKVXMLExchange::largeSidesComeBack()
{
    QFETCH(int, sideBytes);
    // The word and its blank make five characters, so 9,900,000 bytes take 1,980,000 repetitions.
    const QString words = QStringLiteral("Wort ").repeated(sideBytes / 5);
    KVLesson* lesson = m_pFixture->addLesson(QStringLiteral("Lang"));
    auto* card = new KVFileCard(lesson);
    card->setQuestion(page(QStringLiteral("<p>%1</p>").arg(words)));
    card->setAnswer(page(QStringLiteral("<p>kurz</p>")));
    lesson->getFileCards().append(card);
    const QList<KVFileCard*> cards = exportedToBert(lesson, {});
    QCOMPARE(cards.size(), 1);
    // Both texts are trimmed because the repeated word leaves a blank at the end, which need not
    // survive as part of a paragraph.
    QCOMPARE(cards.first()->getPlainTextQuestion().trimmed(), words.trimmed());
    QCOMPARE(cards.first()->getPlainTextAnswer(), QStringLiteral("kurz"));
}

// Lifting the bound on single texts leaves the bound on nesting as it was:
// a deeply nested file is refused by the XML library, never read.
void TestKVXMLExchange::deepNestingIsStillRefused()
{
    const int depth = 200000;
    // The place marker stands where the content would go. Everything in front of it is the start
    // tag, which can then be repeated without its end.
    const QString lesson = lessonElement(QStringLiteral("Tief"), QString(), QStringLiteral("%1"));
    const QString open = lesson.left(lesson.indexOf(QLatin1String("%1")));
    const QString close = QStringLiteral("</Lesson>");
    const QString document = rootDocument(open.repeated(depth) + textCard(QStringLiteral("tief")) + close.repeated(depth));
    const int lessonsBefore = m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt();
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    QVERIFY(!import.importFile(exchangeFile(QStringLiteral("tief.xml"), document), QString(), 1, 0));
    // The words are the XML library's own and name its default depth of 256, which shows that the
    // refusal comes from the parser and not from a later check.
    QVERIFY2(import.errorMessage().contains(QLatin1String("Excessive depth in document: 256")),
             qPrintable(import.errorMessage()));
    QCOMPARE(m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVLesson")).toInt(), lessonsBefore);
}

void TestKVXMLExchange::longImportShowsProgress_data()
{
    // The progress value at which the dialog is cancelled, on a scale up to 1000; minus one lets
    // the import run to its end. The checks below take values under 300 for the first phase and
    // values above 900 for the store.
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("cards");
    // Characters of each card's question beyond its number, 0 for a short one.
    QTest::addColumn<int>("questionCharacters");

    QTest::newRow("runs to the end") << -1 << 2000 << 0;
    QTest::newRow("cancelled while reading stores nothing") << 300 << 2000 << 0;
    QTest::newRow("cancelled while storing stores nothing") << 901 << 2000 << 0;
    // Few but large cards: the store has to pause by the amount it writes and not only by the
    // number of cards, or a cancel at 915 would find no moment to act.
    QTest::newRow("cancelled while storing large cards stores nothing") << 915 << 8 << 300000;
}

// The file is read card by card behind the progress dialog, with no
// transaction open while the window's events run: a timer's store then
// stands on its own and outlives the import's cancel. The store runs in
// parts with the events between them, and a cancel there rolls it all back.
void TestKVXMLExchange::longImportShowsProgress()
{
    QFETCH(int, cancelAt);
    QFETCH(int, cards);
    QFETCH(int, questionCharacters);
    const QString filler(questionCharacters, QLatin1Char('w'));
    QString content;
    for (int index = 0; index < cards; ++index)
        content += textCard(QStringLiteral("Frage %1 %2").arg(index).arg(filler));
    const QString path = exchangeFile(QStringLiteral("lang.xml"), exchangeDocument(content));
    // Used by the test and also handed to the presenter, which calls it at the moment of the
    // cancel to see how many cards are stored by then.
    const auto storedCardCount = [this]() {
        return m_pFixture->database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard")).toInt();
    };
    const int cardsBefore = storedCardCount();
    // Without the delay the dialog shows even for an import that is soon done. The setting is
    // shared by all dialogs, so it goes back to its default before the first check.
    KVProgressDialog::setShowDelay(0);
    KVProgressPresenter presenter(cancelAt, storedCardCount, QStringLiteral("xml-import-progress"));
    const QString key = QStringLiteral("timer_during_xml_import");
    bool reported = false;
    presenter.whileShown = [&]() {
        // The timer fires only when the import lets events run, so the option is stored in the
        // middle of it, as by a timer of the running program.
        QTimer::singleShot(0, [&]() {
            reported = KVDAOService::getDatabase()->storeOption(key, QStringLiteral("1"),
                                                                QDateTime::currentDateTimeUtc(), true);
        });
    };
    KVXMLLocalImport import(KVTestDatabase::facade(), 1);
    import.setReadSliceMilliseconds(0);
    const bool imported = import.importFile(path, QString(), 1, 0);
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    QCOMPARE(presenter.presented, QStringList{"KVProgressDialog"});
    QCOMPARE(imported, cancelAt < 0);
    QCOMPARE(import.cancelled(), cancelAt > 0);
    // After a cancel the count is the old one, whichever phase it fell into. There is no partly
    // imported file.
    QCOMPARE(storedCardCount(), cardsBefore + (cancelAt < 0 ? cards : 0));
    // The bar may stand still but must not go back when one phase follows another.
    QVERIFY(std::is_sorted(presenter.progress.cbegin(), presenter.progress.cend()));
    QVERIFY(presenter.progress.first() < 300);
    QVERIFY(std::any_of(presenter.progress.cbegin(), presenter.progress.cend(),
                        [](int value) { return value >= 300 && value < 900; }));
    // The full value is expected only of an import that ran to its end.
    if (cancelAt < 0)
        QCOMPARE(presenter.progress.last(), 1000);
    if (cancelAt < 0 || cancelAt > 900)
        QVERIFY(std::any_of(presenter.progress.cbegin(), presenter.progress.cend(),
                            [](int value) { return value > 900 && value < 1000; }));
    // The cancel came while the store's rows were written, and they went with it.
    if (cancelAt > 900)
        QVERIFY(presenter.cardsAtCancel > cardsBefore);
    QString value;
    QVERIFY2(reported, "the timer's store was refused");
    // The option is still there after a cancelled import, so it was not part of the transaction
    // that was rolled back.
    QVERIFY(KVDAOService::getDatabase()->loadOption(key, value));
}

KV_TEST_MAIN(TestKVXMLExchange)
#include "tst_kvxmlexchange.moc"
