#pragma once

#include <QString>

#include "KVGenericDao.h"

class QSqlQuery;

// Brings the database back into a consistent state after a download: one
// set-based statement per kind of inconsistency, each logged with the number
// of rows it changed. Nothing is rolled back; each statement stands on its own.
class KVSelfRepairDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVSelfRepairDao(QString connectionName, QObject* parent);
    ~KVSelfRepairDao() override;

    // Runs every repair in order; true only when all succeeded.
    bool repairDatabase();

    bool repairParentCategoryDeletedForLesson();
    bool repairParentLessonDeleted();
    bool repairFilecardActiveButParentLessonDeleted();
    bool repairParentFilecardDeletedForFCLM();
    bool repairParentFilecardDeletedForFCST();
    bool repairParentFilecardDeletedForUserData();
    bool repairParentFilecardDeletedForMedia();
    bool repairParentCategoryDeletedForLearnSelection();
    bool repairLearnSelectionDeleted();
    bool repairInvalidLessonInLearnSelection();
    bool repairMCAnswers();
    bool repairUserDataActiveButNoticeDeleted();
    bool repairFilecardActiveButFCLMDeleted();
    bool repairFilecardActiveButFCSTDeleted();
    bool repairFilecardActiveButUserDataDeleted();
    bool repairAccidentallyRemovedMedia();
    bool repairParentLessonOfMediaDeleted();
    bool repairParentLessonOfDeletedMediaActive();

    void logResult(QSqlQuery& query, QString functionName);

private:
    enum TimeBinding { BindsTime, BindsNothing };

    bool runRepair(const QString& label, qint64 statementId, TimeBinding binding);
    bool runStatement(QSqlQuery& query, const QString& label, qint64 statementId, TimeBinding binding);
};
