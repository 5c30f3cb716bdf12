/*
 * Imports one exchange file into the database in stages that a progress dialog drives in slices.
 * importFile() checks, optionally transforms and opens the file; runStage() then validates it,
 * reads it into objects and stores them, moving m_stage on as each part ends. A stage returns true
 * to end the run and false to ask for another slice. Until the store is settled, the read objects
 * and the names of the copied media files belong to this object, and a failure or cancel gives
 * both up through discardRead().
 */
#include "KVXMLLocalImport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "KVBusinessLogicObject.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVDiskFull.h"
#include "KVFileRefusal.h"
#include "KVMediaService.h"
#include "KVMediaStoreFiles.h"
#include "KVProgressDialog.h"
#include "KVRegularFile.h"
#include "KVSqlCipherDriver.h"
#include "KVXMLDuplicateIds.h"
#include "KVXMLFile.h"
#include "KVXMLReader.h"
#include "KVXMLStoreRun.h"
#include "texts/exchange-dialogs.h"
#include "texts/exchange-xml.h"

namespace {

const int DefaultReadSliceMilliseconds = 40;

}

KVXMLLocalImport::KVXMLLocalImport(KVDatabase* database, int userId)
    : m_pDatabase(database)
    , m_userId(userId)
    , m_copyTimeout(KVXMLReader::DefaultCopyTimeout)
    , m_readSliceMilliseconds(DefaultReadSliceMilliseconds)
{
}

// Handed to the reader when validate() creates it, so it must be set before the import starts.
void KVXMLLocalImport::setCopyTimeout(int milliseconds)
{
    m_copyTimeout = milliseconds;
}

void KVXMLLocalImport::setReadSliceMilliseconds(int milliseconds)
{
    m_readSliceMilliseconds = milliseconds;
}

// Defaulted here, where the types behind the unique_ptr members are complete.
KVXMLLocalImport::~KVXMLLocalImport() = default;

// True only when everything was stored. On false, cancelled() tells a cancel from a failure, and
// errorMessage() holds a text for the failure only.
bool KVXMLLocalImport::importFile(const QString& xmlPath, const QString& xslPath, int categoryId, int lessonId)
{
    m_validatingDtd = 0;
    m_cancelled = false;
    m_failed = false;
    m_stage = Stage::Validate;
    KVMediaStoreFiles::sweepMediaStore();
    // The style sheet's own inputs are checked where it runs.
    const QString refusal = KVFileRefusal::of(xmlPath);
    if (!refusal.isEmpty())
        return fail(refusal);
    if (!withinSizeBound(xmlPath))
        return false;
    m_pFile = std::make_unique<KVXMLFile>(xmlPath);
    if (!xslPath.isEmpty())
        m_pFile->execXSL(xslPath);
    // execXSL() returns nothing, so its failure shows only here. Fetching the text also clears it,
    // so it cannot turn up again as a validation error.
    const QString transformError = m_pFile->getLastErrorMsg();
    if (!transformError.isEmpty())
        return fail(transformError);
    // A style sheet's result is read in place of the file.
    if (!withinSizeBound(m_pFile->fileName()))
        return false;
    if (!KVRegularFile::open(*m_pFile))
        return fail(KVLanguageText::ui(KVTextId::XmlImportCannotOpen));
    KVProgressDialog dialog(KVLanguageText::ui(KVTextId::XmlImportProgressTitle),
                            KVLanguageText::ui(KVTextId::XmlImportProgressText),
                            KVLanguageText::ui(KVTextId::XmlImportProgressCancel), QApplication::activeWindow());
    const bool ended = dialog.runInSlices([&]() { return runStage(categoryId, lessonId); },
                                          [this]() { return progress(); });
    // The reader works on the file and goes before it. The store run goes before discardRead()
    // deletes the objects it was given.
    m_pReader.reset();
    m_pFile.reset();
    m_pStoreRun.reset();
    if (!ended) {
        m_cancelled = true;
        discardRead(m_objects, m_copiedMediaFiles);
        KVLogger::instance()->logInformation(QStringLiteral("XML import: cancelled, nothing was imported"));
        return false;
    }
    // A run that failed has also ended, so the result comes from m_failed and not from the
    // progress dialog.
    return !m_failed;
}

bool KVXMLLocalImport::cancelled() const
{
    return m_cancelled;
}

// A file of exactly the maximum size is still taken. A missing file has size 0 and passes, and
// opening it then reports the failure.
bool KVXMLLocalImport::withinSizeBound(const QString& path)
{
    const qint64 size = QFileInfo(path).size();
    if (size <= MaximumFileSize)
        return true;
    KVLogger::instance()->logError(QStringLiteral("XML import: the file has %1 bytes, more than the %2 taken")
                                       .arg(size)
                                       .arg(MaximumFileSize));
    return fail(KVXMLFile::tooLargeMessage(size));
}

bool KVXMLLocalImport::runStage(int categoryId, int lessonId)
{
    switch (m_stage) {
    case Stage::Validate: return validate();
    case Stage::Read: return read();
    case Stage::Store: return store(categoryId, lessonId);
    case Stage::Done: return true;
    }
    return true;
}

// Parsing and the DTDs run in one slice each time: libxml2 cannot be paused.
bool KVXMLLocalImport::validate()
{
    const QStringList dtds = dtdPaths();
    // The first DTD that accepts the document ends the search. Its position is kept plus one, so
    // that 0 can mean none: if the second accepts, m_validatingDtd is 2 and the log names index 1.
    for (int index = 0; index < dtds.size() && m_validatingDtd == 0; ++index) {
        if (m_pFile->dtdValidate(QString(), dtds.at(index), false))
            m_validatingDtd = index + 1;
    }
    if (m_validatingDtd == 0) {
        const QString validationError = m_pFile->getLastErrorMsg();
        return stopWith(validationError.isEmpty() ? KVLanguageText::ui(KVTextId::XmlImportNothingToRead)
                                                  : validationError);
    }
    KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::XmlImportDtdLog).arg(m_validatingDtd - 1));
    // The reader keeps using the file through this pointer, so m_pFile has to live as long as the
    // reader.
    m_pReader = std::make_unique<KVXMLReader>(m_pFile.get());
    m_pReader->setCopyTimeout(m_copyTimeout);
    m_stage = Stage::Read;
    return false;
}

bool KVXMLLocalImport::read()
{
    const bool done = m_pReader->readFor(m_readSliceMilliseconds);
    m_objects += m_pReader->takeRead();
    // Fetched after every slice, so that a cancel between two slices can remove the files copied
    // so far.
    m_copiedMediaFiles = m_pReader->copiedMediaFiles();
    if (!done)
        return false;
    m_droppedMedia = m_pReader->droppedMedia();
    m_droppedLessons = m_pReader->droppedLessons();
    m_droppedAttributes = m_pReader->droppedAttributes();
    // Duplicate ids are looked for only once all is read, because two objects with the same id may
    // come from different slices. A read failure goes first, as the objects are then incomplete.
    const QString refusal = m_pReader->readFailure().isEmpty() ? KVXMLDuplicateIds::messageFor(m_objects)
                                                                : m_pReader->readFailure();
    // The document goes before the store: the objects hold all of it now.
    m_pReader.reset();
    m_pFile.reset();
    if (!refusal.isEmpty()) {
        discardRead(m_objects, m_copiedMediaFiles);
        return stopWith(refusal);
    }
    m_stage = Stage::Store;
    return false;
}

// One part of the store a slice, all of them in one transaction.
bool KVXMLLocalImport::store(int categoryId, int lessonId)
{
    if (!m_pStoreRun) {
        // Remembered so that a failure can be explained: with 3 before and 4 after, the disk
        // filled up during this store and the message names the database folder; with 3 still, the
        // general message is used.
        m_diskFullsBeforeStore = KVSqlCipherDriver::diskFullCount();
        m_pStoreRun = std::make_unique<KVXMLStoreRun>(m_pDatabase, m_objects, m_userId, categoryId, lessonId);
    }
    const bool stepped = m_pStoreRun->step();
    // A failed step does not return here but goes on to the settling below, without a commit.
    if (stepped && !m_pStoreRun->isFinished())
        return false;
    const bool committed = stepped && m_pStoreRun->commit();
    // The run must be gone before settleStore() deletes the objects it works on.
    m_pStoreRun.reset();
    m_stage = Stage::Done;
    if (!settleStore(committed, m_objects, m_copiedMediaFiles))
        return stopWith(KVSqlCipherDriver::diskFullCount() != m_diskFullsBeforeStore
                            ? KVDiskFull::message(KVDiskFull::databaseFolder(m_pDatabase->connectionName()))
                            : KVLanguageText::ui(KVTextId::XmlImportStoreFailed));
    // The files now belong to stored rows, so no later discardRead() may find their names here.
    m_copiedMediaFiles.clear();
    return true;
}

// Reading takes most of the bar, storing the last tenth; parsing runs in one slice.
int KVXMLLocalImport::progress() const
{
    switch (m_stage) {
    case Stage::Validate: return 0;
    // Half of the reading gives 100 + 500 * 8 / 10 = 500, and all of it gives 900, where storing
    // takes over.
    case Stage::Read: return 100 + (m_pReader ? m_pReader->readThousandths() * 8 / 10 : 0);
    case Stage::Store: return 900 + (m_pStoreRun ? m_pStoreRun->doneThousandths() / 10 : 0);
    case Stage::Done: return 1000;
    }
    return 1000;
}

// Returns true where fail() returns false: inside a slice, true means that the run is over, and
// m_failed carries the failure to importFile().
bool KVXMLLocalImport::stopWith(const QString& message)
{
    m_stage = Stage::Done;
    m_failed = true;
    fail(message);
    return true;
}

// Does the storing in one go, without slices or a dialog. The inner block ends the run before the
// objects are settled. The list comes back empty whether storing worked or not.
bool KVXMLLocalImport::storeRead(KVDatabase* database, QList<KVBusinessLogicObject*>& objects,
                                 const QStringList& copiedMediaFiles, int userId, int categoryId, int lessonId)
{
    bool stored = false;
    {
        KVXMLStoreRun run(database, objects, userId, categoryId, lessonId);
        bool stepped = true;
        while (stepped && !run.isFinished())
            stepped = run.step();
        stored = stepped && run.commit();
    }
    return settleStore(stored, objects, copiedMediaFiles);
}

// Takes the objects over in both cases. The media files are published only after a successful
// commit, since before it their rows could still be rolled back.
bool KVXMLLocalImport::settleStore(bool stored, QList<KVBusinessLogicObject*>& objects,
                                   const QStringList& copiedMediaFiles)
{
    if (stored) {
        qDeleteAll(objects);
        objects.clear();
        KVMediaService store(KVMediaService::StoringModeEncrypt);
        for (const QString& name : copiedMediaFiles)
            store.publishStoredFile(name);
        return true;
    }
    // The rows are gone with the rollback; the files this import copied go too.
    discardRead(objects, copiedMediaFiles);
    KVLogger::instance()->logError(QStringLiteral("XML import: storing failed"));
    return false;
}

void KVXMLLocalImport::discardRead(QList<KVBusinessLogicObject*>& objects, const QStringList& copiedMediaFiles)
{
    qDeleteAll(objects);
    objects.clear();
    KVMediaService store(KVMediaService::StoringModeEncrypt);
    for (const QString& name : copiedMediaFiles)
        store.discardStoredFile(name);
    KVLogger::instance()->logInformation(
        QStringLiteral("XML import: %1 copied media files removed").arg(copiedMediaFiles.size()));
}

QString KVXMLLocalImport::errorMessage() const
{
    return m_errorMessage;
}

int KVXMLLocalImport::validatingDtd() const
{
    return m_validatingDtd;
}

QStringList KVXMLLocalImport::droppedMedia() const
{
    return m_droppedMedia;
}

QStringList KVXMLLocalImport::droppedLessons() const
{
    return m_droppedLessons;
}

QStringList KVXMLLocalImport::droppedAttributes() const
{
    return m_droppedAttributes;
}

// The order matters, since validate() stops at the first DTD that accepts the document.
QStringList KVXMLLocalImport::dtdPaths()
{
    QStringList paths;
    for (qint64 textId : {KVTextId::XmlDtdWriterForm, KVTextId::XmlDtdReimportForm, KVTextId::XmlDtdLenientForm})
        paths.append(KVXMLFile::resourcesFolder() + KVLanguageText::sys(textId));
    return paths;
}

// Returns false so that callers can report and leave in one statement. The log gets only a general
// line; the text itself is kept for errorMessage().
bool KVXMLLocalImport::fail(const QString& message)
{
    m_errorMessage = message;
    KVLogger::instance()->logError(QStringLiteral("XML import failed"));
    return false;
}
