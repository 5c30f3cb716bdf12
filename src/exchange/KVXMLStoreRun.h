#pragma once

#include <memory>

#include <QList>

#include "KVRollbackJournal.h"
#include "KVTransactionScope.h"
#include "KVWriteHold.h"

class KVBusinessLogicObject;
class KVDatabase;
class KVImportStore;

// The store of a local import's read objects under its target, in bounded
// steps that the window's events may run between: all of them in one
// transaction (journalled in a rollback journal), with every other writer
// refused while it is open. What it has not committed when it ends is rolled
// back, and the objects it stored get back their ids and change flags.
class KVXMLStoreRun
{
public:
    KVXMLStoreRun(KVDatabase* database, const QList<KVBusinessLogicObject*>& objects, int userId, int categoryId,
                  int lessonId);
    ~KVXMLStoreRun();
    KVXMLStoreRun(const KVXMLStoreRun&) = delete;
    KVXMLStoreRun& operator=(const KVXMLStoreRun&) = delete;

    // Stores the next part; false when that failed, or when no transaction could be opened.
    bool step();
    // Every part is stored: only the commit is left.
    bool isFinished() const;
    bool commit();
    int doneThousandths() const;

private:
    KVDatabase* m_pDatabase;
    KVRollbackJournal m_journal;
    // Outlives the transaction, whose rollback gives its lists back.
    std::unique_ptr<KVImportStore> m_pStore;
    KVTransactionScope m_transaction;
    KVWriteHold m_hold;
};
