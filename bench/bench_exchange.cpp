// Export and import of an XML exchange file against libxml2, raw EVP and the
// SQLCipher C API doing the same work in the same run: the same document and
// media files written, the same file parsed, validated and read, its media
// encrypted from the disk and the same rows stored. Only the conversion of
// the card texts between the exchange form and ours has no raw counterpart.
//
//   bench_exchange [cards [media-megabytes]]   (default 10000 cards, 100 MB)

#include <cstdio>
#include <malloc.h>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlwriter.h>

#include "KVAnswerInputItem.h"
#include "KVBenchRawCipher.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchSetUp.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVMultipleChoiceOption.h"
#include "KVPeakMemory.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestEnvironment.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KVXMLFile.h"
#include "KVXMLLocalImport.h"
#include "KVXMLMediaCopy.h"
#include "KVXMLReader.h"
#include "KVXMLWriter.h"
#include "KVXML_Lesson.h"

namespace {

const QString User = QStringLiteral("bench@example.org");
const int StreamedMedia = 40;

QString page(const QString& body)
{
    return QStringLiteral("<html><head></head><body><p>%1</p></body></html>").arg(body);
}

QByteArray noise(int size, QRandomGenerator& random)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        bytes[index] = static_cast<char>(random.bounded(256));
    return bytes;
}

template <typename Work>
double milliseconds(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The main thread's heap in use: the parse and the reading run there.
double heapInUseMegabytes()
{
    return mallinfo2().uordblks / 1048576.0;
}

// The import's phases, and what the heap holds after two of them: the
// checked document, then the objects read from it.
struct ImportPhases
{
    double validation = 0;
    double reading = 0;
    double store = 0;
    double documentMegabytes = 0;
    double objectsMegabytes = 0;
};

void printFigure(const char* what, double ours, double baseline)
{
    std::printf("%-28s ours %10.1f ms   baseline %10.1f ms   ratio %6.2f\n", what, ours, baseline,
                baseline > 0 ? ours / baseline : 0.0);
}

class Bench
{
public:
    Bench(int cards, int mediaMegabytes)
        : m_cards(cards)
        , m_mediaBytes(qint64(mediaMegabytes) * 1024 * 1024)
    {
    }

    bool setUp();
    void run();

private:
    void buildLesson();
    void releaseExported();
    void storeStreamedMedium(const QByteArray& bytes, KVConnection::KVMediaType type, const QString& name);
    double exportOurs(double& mediaStart, double& documentEnd);
    double exportBaseline();
    double importOurs(ImportPhases& phases);
    double importBaseline();
    static void writeElement(xmlTextWriterPtr writer, xmlNodePtr element);
    void readTexts(xmlNodePtr element);

    int m_cards;
    qint64 m_mediaBytes;
    QTemporaryDir m_folder;
    std::unique_ptr<KVLessonTreeFixture> m_pFixture;
    KVLesson* m_pLesson = nullptr;
    QList<KVMedia*> m_media;
    QList<QByteArray> m_streamedPlain;
    QString m_xmlPath;
    KVBenchRawCipher::Key m_key;
    qint64 m_textBytes = 0;
};

bool Bench::setUp()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVSettingsService::addUser(User, QUuid::createUuid());
    KVUserSettingsService::setRegId(User, QStringLiteral("bench-registration"));
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
    KVUserController::instance()->getCurrentUser()->setName(User);
    m_key = KVBenchRawCipher::requesterKey("PLATFORM-UUID", "bench-registration");
    buildLesson();
    return m_folder.isValid();
}

// Text, multiple-choice (four options) and cloze (two gaps) cards in turn,
// a quarter of them with an image; the rest of the media as audio and video.
void Bench::buildLesson()
{
    QRandomGenerator random(17);
    m_pLesson = m_pFixture->addLesson(QStringLiteral("Bench"));
    const int images = m_cards / 4;
    const qint64 streamedBytes = m_mediaBytes * 2 / 5;
    const int imageBytes = images > 0 ? int((m_mediaBytes - streamedBytes) / images) : 0;
    for (int index = 0; index < m_cards; ++index) {
        auto* card = new KVFileCard(m_pLesson);
        card->setOrderId(index);
        card->setFilecardType(static_cast<KVConnection::FilecardType>(index % 3));
        QString question = QStringLiteral("Frage %1").arg(index);
        if (index % 4 == 0 && index / 4 < images) {
            auto* image = new KVMedia;
            image->setType(KVConnection::KVMediaTypeImage);
            image->setOriginalMediaName(QStringLiteral("bild.png"));
            image->setData(QByteArray("\x89PNG\r\n\x1a\n", 8) + noise(imageBytes, random));
            m_media.append(image);
            question += QStringLiteral(" <img src=\"kvimage_%1\">").arg(image->getMediaName());
        }
        card->setQuestion(page(question));
        card->setAnswer(page(QStringLiteral("Antwort %1").arg(index)));
        if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice) {
            for (int option = 0; option < 4; ++option) {
                auto* choice = new KVMultipleChoiceOption;
                choice->setTrue(option == 0);
                choice->setAnswer(page(QStringLiteral("Option %1").arg(option)));
                card->addOption(choice);
            }
        }
        if (card->getFilecardType() == KVConnection::FilecardTypeCloze) {
            QString text = QStringLiteral("Lücke");
            for (int gap = 0; gap < 2; ++gap) {
                auto* item = new KVAnswerInputItem;
                item->setUuid(item->createUuid());
                item->setAnswer(QStringLiteral("wort%1").arg(gap));
                item->setOrderId(gap);
                card->addItem(item);
                text += QStringLiteral(" <img src=\"input_%1_wort%2\">").arg(item->getUuid()).arg(gap);
            }
            card->setAnswer(page(text));
        }
        m_pLesson->getFileCards().append(card);
    }
    for (int index = 0; index < StreamedMedia; ++index) {
        const QByteArray bytes = noise(int(streamedBytes / StreamedMedia), random);
        storeStreamedMedium(bytes, index % 2 ? KVConnection::KVMediaTypeVideo : KVConnection::KVMediaTypeAudio,
                            QStringLiteral("ton%1.%2").arg(index).arg(index % 2 ? "webm" : "mp3"));
        m_streamedPlain.append(bytes);
    }
}

void Bench::storeStreamedMedium(const QByteArray& bytes, KVConnection::KVMediaType type, const QString& name)
{
    const QString source = m_folder.filePath(QStringLiteral("source"));
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    auto* medium = new KVMedia;
    medium->setType(type);
    medium->setOriginalMediaName(name);
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    service.setFilenamesAndInitialize(source, medium->getMediaName(), KVMediaService::DirectoryModeMediaFolder);
    KVXMLMediaCopy::run(service, 600000);
    m_media.append(medium);
}

// The import's peak is its own: the exported lesson, its media and the
// writer's wrappers go first, and what they held goes back from the heap.
void Bench::releaseExported()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_pFixture.reset();
    m_pLesson = nullptr;
    qDeleteAll(m_media);
    m_media.clear();
    m_streamedPlain.clear();
    malloc_trim(0);
}

double Bench::exportOurs(double& mediaStart, double& documentEnd)
{
    const QString folder = m_folder.filePath(QStringLiteral("export"));
    QDir().mkpath(folder);
    m_xmlPath = folder + QStringLiteral("/Bench.xml");
    return milliseconds([&] {
        QSaveFile file(m_xmlPath);
        file.open(QIODevice::WriteOnly);
        KVXMLWriter writer(&file);
        writer.setPath(folder);
        writer.setMediaContent(m_media);
        mediaStart = milliseconds([&] { writer.startDocument(); });
        writer.write(m_pLesson);
        documentEnd = milliseconds([&] { writer.endDocument(); });
        file.commit();
    });
}

// The same document as ours, element for element and attribute for
// attribute, written through libxml2's writer from the tree of our file
// (parsed before the clock starts), with the same media files. The texts are
// in the exchange form already: their conversion is ours alone.
double Bench::exportBaseline()
{
    const QString folder = m_folder.filePath(QStringLiteral("baseline-export"));
    QDir().mkpath(folder);
    QList<QByteArray> ciphers;
    for (const QByteArray& plain : qAsConst(m_streamedPlain))
        ciphers.append(KVBenchRawCipher::run(m_key, plain, true));
    xmlDocPtr ours = xmlReadFile(m_xmlPath.toUtf8().constData(), nullptr, XML_PARSE_NONET);
    const double time = milliseconds([&] {
        int number = 0;
        for (KVMedia* medium : qAsConst(m_media)) {
            if (medium->getType() != KVConnection::KVMediaTypeImage)
                continue;
            QFile file(QStringLiteral("%1/%2.png").arg(folder).arg(number++));
            file.open(QIODevice::WriteOnly);
            file.write(medium->getMediaAsBytes());
        }
        for (const QByteArray& cipher : qAsConst(ciphers)) {
            QFile file(QStringLiteral("%1/%2.plain").arg(folder).arg(number++));
            file.open(QIODevice::WriteOnly);
            file.write(KVBenchRawCipher::run(m_key, cipher, false));
        }
        xmlTextWriterPtr writer = xmlNewTextWriterFilename((folder + QStringLiteral("/Bench.xml")).toUtf8().constData(), 0);
        xmlTextWriterSetIndent(writer, 1);
        xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr);
        writeElement(writer, xmlDocGetRootElement(ours));
        xmlTextWriterEndDocument(writer);
        xmlFreeTextWriter(writer);
    });
    xmlFreeDoc(ours);
    return time;
}

void Bench::writeElement(xmlTextWriterPtr writer, xmlNodePtr element)
{
    xmlTextWriterStartElement(writer, element->name);
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        xmlTextWriterWriteAttribute(writer, attribute->name, value);
        xmlFree(value);
    }
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            writeElement(writer, child);
        else if (child->type == XML_CDATA_SECTION_NODE)
            xmlTextWriterWriteCDATA(writer, child->content);
        else if (child->type == XML_TEXT_NODE && !xmlIsBlankNode(child))
            xmlTextWriterWriteString(writer, child->content);
    }
    xmlTextWriterEndElement(writer);
}

double Bench::importOurs(ImportPhases& phases)
{
    // The export's database closes before the fresh one opens.
    m_pFixture.reset();
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
    KVUserController::instance()->getCurrentUser()->setName(User);
    // The heap's census walks its free lists: its time is not the import's.
    double census = 0;
    const double total = milliseconds([&] {
        auto file = std::make_unique<KVXMLFile>(m_xmlPath);
        file->open(QIODevice::ReadOnly);
        phases.validation
            = milliseconds([&] { file->dtdValidate(QString(), KVXMLLocalImport::dtdPaths().at(0), false); });
        census += milliseconds([&] { phases.documentMegabytes = heapInUseMegabytes(); });
        QList<KVBusinessLogicObject*> objects;
        QStringList copied;
        phases.reading = milliseconds([&] {
            KVXMLReader reader(file.get());
            objects = reader.readAll();
            copied = reader.copiedMediaFiles();
        });
        // As the import does: the document goes before the store.
        file.reset();
        census += milliseconds([&] { phases.objectsMegabytes = heapInUseMegabytes(); });
        bool stored = false;
        phases.store = milliseconds(
            [&] { stored = KVXMLLocalImport::storeRead(KVTestDatabase::facade(), objects, copied, 1, 1, 0); });
        if (!stored)
            std::fprintf(stderr, "The import was not stored.\n");
    });
    return total - census;
}

// The tables an import fills, in the order their rows depend on each other.
const char* const ImportedTables[] = {"KVLesson", "KVFileCard", "KVFileCardMC", "KVAnswerInputItem",
                                      "KVFilecardLearningMethod", "KVFilecardStatistics", "KVMedia",
                                      "KVFilecard_Media"};

// The same work as ours on the same file: parse and validate it, read every
// text of the tree, encrypt the media files beside it from the disk into a
// store folder, and insert the rows our import stored, in every table it
// fills, in one transaction journalled as ours. The texts' conversion is ours
// alone.
double Bench::importBaseline()
{
    const QString path = m_folder.filePath(QStringLiteral("baseline.bdb"));
    // Closed first: the last commits may still be in the journal beside the file.
    m_pFixture->database().close();
    QFile::copy(m_pFixture->database().path(), path);
    m_pFixture.reset();
    sqlite3* connection = KVBenchRawDatabase::open(path, QString::fromLatin1(KVTestDatabase::Key));
    KVBenchRawDatabase::applySignedInSettings(connection);
    QVector<QPair<QString, KVBenchRawDatabase::Rows>> stored;
    for (const char* table : ImportedTables) {
        stored.append({QString::fromLatin1(table), KVBenchRawDatabase::rowsOf(connection, table)});
        sqlite3_exec(connection, QByteArray("DELETE FROM ") + table, nullptr, nullptr, nullptr);
    }
    const QString store = m_folder.filePath(QStringLiteral("baseline-store"));
    QDir().mkpath(store);
    const QFileInfo exchangeFile(m_xmlPath);
    QStringList mediaFiles = exchangeFile.dir().entryList(QDir::Files);
    mediaFiles.removeAll(exchangeFile.fileName());
    const double time = milliseconds([&] {
        // From memory: the program's guarded loader reads files only in the folders it allows.
        QFile file(m_xmlPath);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        xmlDocPtr document = xmlReadMemory(bytes.constData(), bytes.size(), nullptr, nullptr, XML_PARSE_NONET);
        xmlDtdPtr dtd = xmlParseDTD(nullptr, BAD_CAST KVXMLLocalImport::dtdPaths().at(0).toUtf8().constData());
        xmlValidCtxtPtr context = xmlNewValidCtxt();
        xmlValidateDtd(context, document, dtd);
        xmlFreeValidCtxt(context);
        xmlFreeDtd(dtd);
        readTexts(xmlDocGetRootElement(document));
        xmlFreeDoc(document);
        // Pictures go into their rows; sounds and videos into encrypted files.
        for (const QString& name : mediaFiles) {
            QFile source(exchangeFile.dir().filePath(name));
            source.open(QIODevice::ReadOnly);
            const QByteArray bytes = source.readAll();
            if (name.endsWith(QLatin1String(".png")))
                continue;
            QFile target(store + QLatin1Char('/') + name);
            target.open(QIODevice::WriteOnly);
            target.write(KVBenchRawCipher::run(m_key, bytes, true));
        }
        KVBenchRawDatabase::useRollbackJournal(connection);
        sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& table : qAsConst(stored)) {
            if (table.second.isEmpty())
                continue;
            sqlite3_stmt* insert = KVBenchRawDatabase::insertStatement(connection, table.first,
                                                                       table.second.first().size());
            for (const QVector<sqlite3_value*>& row : table.second)
                KVBenchRawDatabase::insertRow(insert, row);
            sqlite3_finalize(insert);
        }
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        KVBenchRawDatabase::useWriteAheadLog(connection);
    });
    for (auto& table : stored)
        KVBenchRawDatabase::freeRows(table.second);
    sqlite3_close(connection);
    return time;
}

// Every text of the element and those below it, taken out as the reader takes them.
void Bench::readTexts(xmlNodePtr element)
{
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = child->properties; attribute; attribute = attribute->next)
                xmlFree(xmlNodeListGetString(child->doc, attribute->children, 1));
            readTexts(child);
        } else if (child->type == XML_CDATA_SECTION_NODE || child->type == XML_TEXT_NODE) {
            m_textBytes += QString::fromUtf8(reinterpret_cast<const char*>(child->content)).size();
        }
    }
}

void Bench::run()
{
    std::printf("XML exchange: %d cards, %lld MB of media (%d images, %d audio and video files)\n", m_cards,
                m_mediaBytes / (1024 * 1024), m_cards / 4, StreamedMedia);
    KVPeakMemory memory;
    std::fprintf(stderr, "exporting\n");
    memory.start();
    double mediaStart = 0;
    double documentEnd = 0;
    const double exported = exportOurs(mediaStart, documentEnd);
    const qint64 exportPeak = memory.growth();
    const double exportRaw = exportBaseline();
    // The wrappers hold the texts as stored; the writer converts them on all
    // cores while it writes the document.
    const double wrapperCopy = milliseconds([&] { KVXML_Lesson wrapper(*m_pLesson); });
    printFigure("export", exported, exportRaw);
    // The media files are written while the document is made; its end waits for them.
    std::printf("  phases: media files started %.1f ms, document %.1f ms (the wrappers' copy alone %.1f ms), "
                "its end with the wait for the media files %.1f ms; peak memory +%.1f MB\n",
                mediaStart, exported - mediaStart - documentEnd, wrapperCopy, documentEnd, exportPeak / 1048576.0);
    std::fprintf(stderr, "importing\n");
    releaseExported();
    memory.start();
    ImportPhases phases;
    const double imported = importOurs(phases);
    const qint64 importPeak = memory.growth();
    const double importRaw = importBaseline();
    printFigure("import into a fresh database", imported, importRaw);
    const double fileMegabytes = QFileInfo(m_xmlPath).size() / 1048576.0;
    std::printf("  phases: validation %.1f ms, reading with media %.1f ms, store %.1f ms; peak memory +%.1f MB, "
                "%.1f MB per MB of the %.1f MB file (at most %lld MB taken)\n",
                phases.validation, phases.reading, phases.store, importPeak / 1048576.0,
                importPeak / 1048576.0 / fileMegabytes, fileMegabytes, KVXMLLocalImport::MaximumFileSize / (1024 * 1024));
    std::printf("  heap in use: the checked document %.1f MB (%.2f MB per MB), the objects read from it %.1f MB "
                "(%.2f MB per MB)\n",
                phases.documentMegabytes, phases.documentMegabytes / fileMegabytes, phases.objectsMegabytes,
                phases.objectsMegabytes / fileMegabytes);
}

}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    kvBenchUseHeadlessWebEngine();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    KVTestDatabase::facade()->setOptimizationsEnabled(true);
    KVTestEnvironment::enableStandardPathsTestMode();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int cards = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int megabytes = argc > 2 ? QByteArray(argv[2]).toInt() : 100;
    Bench bench(cards, megabytes);
    if (!bench.setUp())
        return 1;
    bench.run();
    return 0;
}
