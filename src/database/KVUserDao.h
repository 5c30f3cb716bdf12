#pragma once

#include <QString>

#include "KVConnection.h"
#include "KVGenericDao.h"

class KVUser;

// The one user row of a database, the legal-document versions the user has
// confirmed and the last downloaded texts of the legal documents.
class KVUserDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVUserDao(QString connectionName, QObject* parent);
    ~KVUserDao() override;

    // Gives a new user (id 0) the id the database assigns.
    bool storeUser(KVUser* user);
    // False, user unchanged, when there is no row with the id.
    bool loadUser(int id, KVUser& user);
    bool setUserConfirmed(bool confirmed);
    bool updateCloudIDForUser(const QString& cloudID);
    bool checkUserCloudIDExistence(const QString& cloudID);

    // The highest confirmed version; false when none is recorded.
    bool getConfirmedLegalVersion(int& version);
    // An empty or malformed UUID is replaced by the user row's.
    bool setUserHasLatestLegalsConfirmed(int legalVersion, QString userUuid, bool confirmed);
    bool insertLatestLegalDocumentation(KVConnection::KVLanguage language, KVConnection::KVLegalDocumentType type,
                                        QString& document);
    bool getLatestLegalDocumentation(KVConnection::KVLanguage language, KVConnection::KVLegalDocumentType type,
                                     QString& document);
    bool clearLegalDocumentation();

private:
    void bindUserRow(QSqlQuery& query, const KVUser& user) const;
    void readUserRow(const QSqlQuery& query, KVUser& user) const;
    bool storedUserUuid(QString& uuid);
};
