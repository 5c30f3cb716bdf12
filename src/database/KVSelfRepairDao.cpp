/*
 * Runs a fixed series of repair statements on the database and tells whether all of them
 * succeeded. A table pairs each repair's log name with its member function, and repairDatabase()
 * walks it from top to bottom. Most repairs only pass a label, a statement id and the kind of
 * binding to runRepair(), which checks the database and makes a query; runStatement() then
 * prepares, binds, executes and logs. The repairs share no state but the database itself, so each
 * can also be called alone.
 */
#include "KVSelfRepairDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "texts/database.h"

KVSelfRepairDao::KVSelfRepairDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVSelfRepairDao::~KVSelfRepairDao() = default;

bool KVSelfRepairDao::repairDatabase()
{
    using Repair = bool (KVSelfRepairDao::*)();
    // A member function pointer cannot be turned into its name at run time, so the name for the
    // error log stands beside it. Whoever renames a repair changes it here and in the label the
    // repair passes on.
    struct NamedRepair {
        const char* name;
        Repair repair;
    };
    // Parents before children for deletions, then selections, options, the
    // detail rows of active cards and last the media.
    static const NamedRepair repairs[] = {
        {"repairParentCategoryDeletedForLesson", &KVSelfRepairDao::repairParentCategoryDeletedForLesson},
        {"repairParentLessonDeleted", &KVSelfRepairDao::repairParentLessonDeleted},
        {"repairFilecardActiveButParentLessonDeleted", &KVSelfRepairDao::repairFilecardActiveButParentLessonDeleted},
        {"repairParentFilecardDeletedForFCLM", &KVSelfRepairDao::repairParentFilecardDeletedForFCLM},
        {"repairParentFilecardDeletedForFCST", &KVSelfRepairDao::repairParentFilecardDeletedForFCST},
        {"repairParentFilecardDeletedForUserData", &KVSelfRepairDao::repairParentFilecardDeletedForUserData},
        {"repairParentFilecardDeletedForMedia", &KVSelfRepairDao::repairParentFilecardDeletedForMedia},
        {"repairParentCategoryDeletedForLearnSelection",
         &KVSelfRepairDao::repairParentCategoryDeletedForLearnSelection},
        {"repairLearnSelectionDeleted", &KVSelfRepairDao::repairLearnSelectionDeleted},
        {"repairInvalidLessonInLearnSelection", &KVSelfRepairDao::repairInvalidLessonInLearnSelection},
        {"repairMCAnswers", &KVSelfRepairDao::repairMCAnswers},
        {"repairUserDataActiveButNoticeDeleted", &KVSelfRepairDao::repairUserDataActiveButNoticeDeleted},
        {"repairFilecardActiveButFCLMDeleted", &KVSelfRepairDao::repairFilecardActiveButFCLMDeleted},
        {"repairFilecardActiveButFCSTDeleted", &KVSelfRepairDao::repairFilecardActiveButFCSTDeleted},
        {"repairFilecardActiveButUserDataDeleted", &KVSelfRepairDao::repairFilecardActiveButUserDataDeleted},
        {"repairAccidentallyRemovedMedia", &KVSelfRepairDao::repairAccidentallyRemovedMedia},
        {"repairParentLessonOfMediaDeleted", &KVSelfRepairDao::repairParentLessonOfMediaDeleted},
        {"repairParentLessonOfDeletedMediaActive", &KVSelfRepairDao::repairParentLessonOfDeletedMediaActive},
    };
    KVLogger* logger = KVLogger::instance();
    logger->logInformation(KVLanguageText::sys(KVTextId::LogSelfRepairStarting));
    // A failure is remembered instead of returned at once: when the third of the eighteen repairs
    // fails, the other fifteen still run and the answer is false.
    bool result = true;
    for (const NamedRepair& repair : repairs) {
        // The parentheses around this->*repair.repair are needed, as a call binds tighter than the
        // member pointer operator.
        if (!(this->*repair.repair)()) {
            result = false;
            logger->logError(KVLanguageText::sys(KVTextId::LogSelfRepairFailed).arg(QLatin1String(repair.name)));
        }
    }
    return result;
}

bool KVSelfRepairDao::repairParentCategoryDeletedForLesson()
{
    // BindsTime has to agree with the statement's text: its first placeholder takes the current
    // time. The label serves the log alone and does not choose the statement.
    return runRepair(QStringLiteral("repairParentCategoryDeletedForLesson"),
                     KVTextId::SqlRepairParentCategoryDeletedForLesson, BindsTime);
}

bool KVSelfRepairDao::repairParentLessonDeleted()
{
    return runRepair(QStringLiteral("repairParentLessonDeleted"), KVTextId::SqlRepairParentLessonDeleted, BindsTime);
}

bool KVSelfRepairDao::repairFilecardActiveButParentLessonDeleted()
{
    // Called after repairParentLessonDeleted() in the table, so it sees the cards as that repair
    // left them.
    return runRepair(QStringLiteral("repairFilecardActiveButParentLessonDeleted"),
                     KVTextId::SqlRepairFilecardActiveButParentLessonDeleted, BindsTime);
}

bool KVSelfRepairDao::repairParentFilecardDeletedForFCLM()
{
    return runRepair(QStringLiteral("repairParentFilecardDeletedForFCLM"),
                     KVTextId::SqlRepairParentFilecardDeletedForFCLM, BindsTime);
}

bool KVSelfRepairDao::repairParentFilecardDeletedForFCST()
{
    return runRepair(QStringLiteral("repairParentFilecardDeletedForFCST"),
                     KVTextId::SqlRepairParentFilecardDeletedForFCST, BindsTime);
}

bool KVSelfRepairDao::repairParentFilecardDeletedForUserData()
{
    return runRepair(QStringLiteral("repairParentFilecardDeletedForUserData"),
                     KVTextId::SqlRepairParentFilecardDeletedForUserData, BindsTime);
}

bool KVSelfRepairDao::repairParentFilecardDeletedForMedia()
{
    return runRepair(QStringLiteral("repairParentFilecardDeletedForMedia"),
                     KVTextId::SqlRepairParentFilecardDeletedForMedia, BindsTime);
}

bool KVSelfRepairDao::repairParentCategoryDeletedForLearnSelection()
{
    return runRepair(QStringLiteral("repairParentCategoryDeletedForLearnSelection"),
                     KVTextId::SqlRepairParentCategoryDeletedForLearnSelection, BindsTime);
}

bool KVSelfRepairDao::repairLearnSelectionDeleted()
{
    // The text of this statement must have no placeholder, since nothing is bound to it. A
    // statement that gains a time needs BindsTime here as well.
    return runRepair(QStringLiteral("repairLearnSelectionDeleted"), KVTextId::SqlRepairLearnSelectionDeleted,
                     BindsNothing);
}

bool KVSelfRepairDao::repairInvalidLessonInLearnSelection()
{
    // Runs without a time too, as does the second statement of repairMCAnswers().
    return runRepair(QStringLiteral("repairInvalidLessonInLearnSelection"),
                     KVTextId::SqlRepairInvalidLessonInLearnSelection, BindsNothing);
}

// Needs two statements, so it does by itself what runRepair() does for one. The second runs only
// when the first succeeded. If the second fails, the repair counts as failed, but nothing here
// takes back what the first changed.
bool KVSelfRepairDao::repairMCAnswers()
{
    if (!databaseIsValid())
        return false;
    QSqlQuery first(database());
    // The numbers in the labels tell the two result lines apart in the log.
    if (!runStatement(first, QStringLiteral("repairMCAnswers #1"), KVTextId::SqlRepairMCAnswersMarkCards, BindsTime))
        return false;
    QSqlQuery second(database());
    return runStatement(second, QStringLiteral("repairMCAnswers #2"), KVTextId::SqlRepairMCAnswersEmptyAnswers,
                        BindsNothing);
}

bool KVSelfRepairDao::repairUserDataActiveButNoticeDeleted()
{
    return runRepair(QStringLiteral("repairUserDataActiveButNoticeDeleted"),
                     KVTextId::SqlRepairUserDataActiveButNoticeDeleted, BindsTime);
}

bool KVSelfRepairDao::repairFilecardActiveButFCLMDeleted()
{
    return runRepair(QStringLiteral("repairFilecardActiveButFCLMDeleted"),
                     KVTextId::SqlRepairFilecardActiveButFCLMDeleted, BindsTime);
}

bool KVSelfRepairDao::repairFilecardActiveButFCSTDeleted()
{
    return runRepair(QStringLiteral("repairFilecardActiveButFCSTDeleted"),
                     KVTextId::SqlRepairFilecardActiveButFCSTDeleted, BindsTime);
}

bool KVSelfRepairDao::repairFilecardActiveButUserDataDeleted()
{
    return runRepair(QStringLiteral("repairFilecardActiveButUserDataDeleted"),
                     KVTextId::SqlRepairFilecardActiveButUserDataDeleted, BindsTime);
}

bool KVSelfRepairDao::repairAccidentallyRemovedMedia()
{
    return runRepair(QStringLiteral("repairAccidentallyRemovedMedia"), KVTextId::SqlRepairAccidentallyRemovedMedia,
                     BindsTime);
}

bool KVSelfRepairDao::repairParentLessonOfMediaDeleted()
{
    return runRepair(QStringLiteral("repairParentLessonOfMediaDeleted"),
                     KVTextId::SqlRepairParentLessonOfMediaDeleted, BindsTime);
}

bool KVSelfRepairDao::repairParentLessonOfDeletedMediaActive()
{
    return runRepair(QStringLiteral("repairParentLessonOfDeletedMediaActive"),
                     KVTextId::SqlRepairParentLessonOfDeletedMediaActive, BindsTime);
}

// To be called after a successful exec() and before the query is used again, as the row count and
// the text are those of the query's last statement. The three texts go into one arg() call:
// chained calls would take a %1 or %2 inside an inserted text for a place to fill.
void KVSelfRepairDao::logResult(QSqlQuery& query, QString functionName)
{
    KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::LogSelfRepairResult)
                                             .arg(functionName, QString::number(query.numRowsAffected()),
                                                  query.lastQuery()));
}

bool KVSelfRepairDao::runRepair(const QString& label, qint64 statementId, TimeBinding binding)
{
    // Without a valid database the repair fails before a query is made, so no query error is
    // printed for it.
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    return runStatement(query, label, statementId, binding);
}

bool KVSelfRepairDao::runStatement(QSqlQuery& query, const QString& label, qint64 statementId, TimeBinding binding)
{
    query.prepare(statement(statementId));
    // Position 0 is the first placeholder. The value is in milliseconds since the start of 1970 in
    // UTC, so one second after that start is 1000. It is read anew for each statement, and two
    // repairs of one run may carry different times.
    if (binding == BindsTime)
        query.bindValue(0, QDateTime::currentMSecsSinceEpoch());
    if (!query.exec()) {
        printQueryError(query);
        return false;
    }
    // A statement that changed no rows is a success as well: a consistent database logs 0 and
    // gives true.
    logResult(query, label);
    return true;
}
