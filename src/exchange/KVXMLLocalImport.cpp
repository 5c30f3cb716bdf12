#include "KVXMLLocalImport.h"

#include "KVBusinessLogicObject.h"
#include "KVXMLFile.h"

KVXMLLocalImport::KVXMLLocalImport(KVDatabase* database, int userId)
    : m_pDatabase(database)
    , m_userId(userId)
{
}

bool KVXMLLocalImport::importFile(const QString&, const QString&, int, int)
{
    return false;
}

bool KVXMLLocalImport::storeRead(KVDatabase*, QList<KVBusinessLogicObject*>& objects, const QStringList&, int, int,
                                 int)
{
    qDeleteAll(objects);
    objects.clear();
    return false;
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

QStringList KVXMLLocalImport::droppedAttributes() const
{
    return m_droppedAttributes;
}

QStringList KVXMLLocalImport::dtdPaths()
{
    return {};
}

bool KVXMLLocalImport::fail(const QString& message)
{
    m_errorMessage = message;
    return false;
}
