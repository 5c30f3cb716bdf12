#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "KVConnection.h"

// The legal texts the program shows: the terms, the withdrawal policy and the
// privacy policy as the server sent them last (in memory, for the
// registration, which runs before any user database exists), the versions in
// the signed-in user's database, and the licence agreement of the resources.
class KVLegalDocumentService : public QObject
{
    Q_OBJECT

public:
    static KVLegalDocumentService* instance();

    // Replaces the whole memory store; documents of type 0 are not kept.
    void storeLegalDocumentsInternally(QList<KVConnection::KVLegalDocument>& documents);
    QString getLegalDocumentFromInternalStorage(KVConnection::KVLegalDocumentType type);
    void getLegalDocumentFromDatabase(KVConnection::KVLegalDocumentType type, QString& text);
    KVConnection::KVLanguage getCurrentLanguage();

private:
    KVLegalDocumentService();
    ~KVLegalDocumentService() override;

    static QString licenceText();

    QMap<KVConnection::KVLegalDocumentType, QMap<KVConnection::KVLanguage, QByteArray>> m_documents;
};
