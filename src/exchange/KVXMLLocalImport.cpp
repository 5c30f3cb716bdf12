#include "KVXMLLocalImport.h"

#include <QFile>
#include <QSqlDatabase>

#include "KVBusinessLogicObject.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVDiskFull.h"
#include "KVMediaService.h"
#include "KVMediaStoreFiles.h"
#include "KVSqlCipherDriver.h"
#include "KVTransactionScope.h"
#include "KVXMLDuplicateIds.h"
#include "KVXMLFile.h"
#include "KVXMLReader.h"
#include "texts/exchange-xml.h"

KVXMLLocalImport::KVXMLLocalImport(KVDatabase* database, int userId)
    : m_pDatabase(database)
    , m_userId(userId)
    , m_copyTimeout(KVXMLReader::DefaultCopyTimeout)
{
}

void KVXMLLocalImport::setCopyTimeout(int milliseconds)
{
    m_copyTimeout = milliseconds;
}

bool KVXMLLocalImport::importFile(const QString& xmlPath, const QString& xslPath, int categoryId, int lessonId)
{
    m_validatingDtd = 0;
    KVMediaStoreFiles::sweepMediaStore();
    KVXMLFile file(xmlPath);
    if (!xslPath.isEmpty())
        file.execXSL(xslPath);
    const QString transformError = file.getLastErrorMsg();
    if (!transformError.isEmpty())
        return fail(transformError);
    if (!file.open(QIODevice::ReadOnly))
        return fail(KVLanguageText::ui(KVTextId::XmlImportCannotOpen));
    const QStringList dtds = dtdPaths();
    for (int index = 0; index < dtds.size() && m_validatingDtd == 0; ++index) {
        if (file.dtdValidate(QString(), dtds.at(index), false))
            m_validatingDtd = index + 1;
    }
    if (m_validatingDtd == 0) {
        const QString validationError = file.getLastErrorMsg();
        return fail(validationError.isEmpty() ? KVLanguageText::ui(KVTextId::XmlImportNothingToRead) : validationError);
    }
    KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::XmlImportDtdLog).arg(m_validatingDtd - 1));
    KVXMLReader reader(&file);
    reader.setCopyTimeout(m_copyTimeout);
    QList<KVBusinessLogicObject*> objects = reader.readAll();
    m_droppedMedia = reader.droppedMedia();
    m_droppedLessons = reader.droppedLessons();
    m_droppedAttributes = reader.droppedAttributes();
    const QString refusal = reader.storeFailure().isEmpty() ? KVXMLDuplicateIds::messageFor(objects)
                                                             : reader.storeFailure();
    if (!refusal.isEmpty()) {
        discardRead(objects, reader.copiedMediaFiles());
        return fail(refusal);
    }
    const quint64 diskFullBefore = KVSqlCipherDriver::diskFullCount();
    if (!storeRead(m_pDatabase, objects, reader.copiedMediaFiles(), m_userId, categoryId, lessonId))
        return fail(KVSqlCipherDriver::diskFullCount() != diskFullBefore
                        ? KVDiskFull::message(KVDiskFull::databaseFolder(m_pDatabase->connectionName()))
                        : KVLanguageText::ui(KVTextId::XmlImportStoreFailed));
    return true;
}

bool KVXMLLocalImport::storeRead(KVDatabase* database, QList<KVBusinessLogicObject*>& objects,
                                 const QStringList& copiedMediaFiles, int userId, int categoryId, int lessonId)
{
    bool stored = false;
    {
        KVTransactionScope transaction(QSqlDatabase::database(database->connectionName(), false));
        database->deactivateStoringBehaviourForXMLReimport();
        stored = transaction.isOpen()
            && database->storeBusinessLogicListRecursive(objects, userId, categoryId, lessonId) && transaction.commit();
        database->deactivateStoringBehaviourForXMLReimport();
    }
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

QStringList KVXMLLocalImport::dtdPaths()
{
    QStringList paths;
    for (qint64 textId : {KVTextId::XmlDtdWriterForm, KVTextId::XmlDtdReimportForm, KVTextId::XmlDtdLenientForm})
        paths.append(KVXMLFile::resourcesFolder() + KVLanguageText::sys(textId));
    return paths;
}

bool KVXMLLocalImport::fail(const QString& message)
{
    m_errorMessage = message;
    KVLogger::instance()->logError(QStringLiteral("XML import failed"));
    return false;
}
