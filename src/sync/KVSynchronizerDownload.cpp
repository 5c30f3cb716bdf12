/*
 * Brings the server's changes since the last sync mark into the local database, one object type
 * after another from categories to options. For each type a request is queued, the reply slot
 * merges the objects with the local ones by change time, and the next type is started; an answer
 * of "not modified" goes straight to the next type. Two maps from cloud id to local id and to
 * change time are loaded once per run and extended by the merges, so that later types find the
 * keys of their parents; this is why parents come before children. Media are the exception inside
 * the chain: their list is worked through one medium at a time, with a further request for the
 * data. A run ends once, through downloadSuccessful() or fail(), and both clear the run's state
 * before they emit their signal. The database must be set before startDLSync().
 */
#include "KVSynchronizerDownload.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include "KVApplicationName.h"
#include "KVCategory.h"
#include "KVConfig.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVDiskFullWatch.h"
#include "KVDeviceEntity.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVLanguageText.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVLocalUserInformation.h"
#include "KVLogger.h"
#include "KVMapping.h"
#include "KVMedia.h"
#include "KVMediaDownloadFile.h"
#include "KVSqlCipherDriver.h"
#include "KVMultipleChoiceOption.h"
#include "KVRestfulCommunicationService.h"
#include "KVSettingsService.h"
#include "KVSyncedTypes.h"
#include "KVSystemInformation.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/rest-client.h"
#include "texts/sync.h"

namespace {
// The change-time map's answer for a cloud id that no local object has.
const qint64 NoLocalObject = -10;
// Block size asked for when a medium is written to a file part by part; media held in memory are
// requested with 0 instead.
const int FileBlockSize = 16384;

// Every text of a card that the formula conversion rewrites.
QStringList sideTexts(const KVFileCard& card)
{
    // mergeCards() compares two of these lists position by position, so the order of the texts
    // must be the same on every call for the same card.
    QStringList texts{card.getQuestion(), card.getCrib(), card.getAnswer()};
    for (const KVMultipleChoiceOption* option : card.getOptions_const())
        texts << option->getAnswer() << option->getExplanation();
    return texts;
}

// Looks for the opening mark of a formula, a backslash followed by a parenthesis, and stops at the
// first hit; the closing mark is not checked.
bool mentionsFormula(const QStringList& texts)
{
    for (const QString& text : texts) {
        if (text.contains(QLatin1String("\\(")))
            return true;
    }
    return false;
}

// All connections of the steps hang on this one shared object, which is why endStep() can remove
// them with a single wildcard disconnect.
KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

void logInfo(qint64 textId, const QString& tail = QString())
{
    KVLogger::instance()->logInformation(KVLanguageText::sys(textId) + tail);
}

// Decides who wins when both sides have the object. With 5000 on both sides the server wins only
// if tieTakesServer is set: categories, lessons and learn selections pass true, the other types
// keep the local row and so avoid storing it again.
bool isServerNewer(const KVBusinessLogicObject& server, qint64 localChangeTime, bool tieTakesServer)
{
    const qint64 serverTime = server.getLastModifiedMSecondsSince1970();
    return serverTime > localChangeTime || (tieTakesServer && serverTime == localChangeTime);
}
}

// Describes one link of the chain. The signal, slot and operation names are string literals, so
// the bare pointers stay valid in the queued requests that capture them.
struct KVSynchronizerDownload::Step
{
    KVConnection::KVObjectType type;
    // Looked up in the full sync instructions to decide whether this type is asked for from the
    // mark or from the beginning.
    KVConnection::KVInternalEventType instruction;
    // Name of the client's method, called through Qt's meta-object system; a misspelt name is
    // noticed only at run time, when no request leaves.
    const char* operation;
    const char* replySignal;
    const char* replySlot;
    // Slot that runs when the server answers "not modified"; it has to start the same step that
    // the reply slot starts after a successful merge.
    const char* nextStarter;
    // Text id of the log line for the request; 0 means that the step logs none.
    qint64 requestLog;
};

// Finds the description of a step by its type. Callers pass types that are in the table; another
// type would get the first entry, the categories.
const KVSynchronizerDownload::Step& KVSynchronizerDownload::stepOf(KVConnection::KVObjectType type)
{
    using C = KVConnection;
    // The order of the entries does not drive the chain. To insert or move a step, change the
    // nextStarter of its predecessor and also the call at the end of that predecessor's reply
    // slot, otherwise the two kinds of answer lead to different steps.
    static const QList<Step> steps{
        {C::KVObjectTypeCategory, C::KVInternalEventTypeCategorySync, "downloadCategoryListOnlyModified",
         SIGNAL(signalCategoriesModifiedDownloaded(KVCategoryList)), SLOT(slotModifiedCategoriesLoaded(KVCategoryList)),
         SLOT(loadModifiedLessons()), KVTextId::LogDownloadCategories},
        {C::KVObjectTypeLesson, C::KVInternalEventTypeLessonSync, "downloadLessonListOnlyModified",
         SIGNAL(signalLessonListModifiedDownloaded(KVLessonList)), SLOT(slotModifiedLessonsLoaded(KVLessonList)),
         SLOT(loadModifiedFilecards()), KVTextId::LogDownloadLessons},
        {C::KVObjectTypeFilecard, C::KVInternalEventTypeFilecardSync, "downloadFilecardListOnlyModified",
         SIGNAL(signalFilecardListOnlyModifiedDownloaded(KVFilecardList)),
         SLOT(slotModifiedFilecardsLoaded(KVFilecardList)), SLOT(loadModifiedFilecardUserdata()),
         KVTextId::LogDownloadFilecards},
        {C::KVObjectTypeFilecardUserdata, C::KVInternalEventType(4), "downloadFilecardUserdataListOnlyModified",
         SIGNAL(signalFilecardUserdataListOnlyModifiedDownloaded(KVFilecardUserdataList)),
         SLOT(slotModifiedFilecardUserdataLoaded(KVFilecardUserdataList)), SLOT(loadModifiedFilecardUserdataNotes()),
         0},
        {C::KVObjectTypeFilecardUserdataNote, C::KVInternalEventType(5),
         "downloadFilecardUserdataNoteListOnlyModified",
         SIGNAL(signalFilecardUserdataNoteListOnlyModifiedDownloaded(KVFilecardUserdataNoteList)),
         SLOT(slotModifiedFilecardUserdataNotesLoaded(KVFilecardUserdataNoteList)), SLOT(loadModifiedMedia()),
         KVTextId::LogDownloadNotes},
        {C::KVObjectTypeMedia, C::KVInternalEventTypeMediaSync, "downloadMediaListOnlyModified",
         SIGNAL(signalMediaListModifiedDownloaded(KVMediaList)), SLOT(slotModifiedMediaLoaded(KVMediaList)),
         SLOT(loadModifiedLearnSelection()), KVTextId::LogDownloadMedia},
        {C::KVObjectTypeLearnselection, C::KVInternalEventTypeLearnSelectionSync,
         "downloadLearnselectionListOnlyModified", SIGNAL(signalLearnselectionListModifiedDownloaded(KVLearnselectionList)),
         SLOT(slotModifiedLearnselectionLoaded(KVLearnselectionList)), SLOT(loadModifiedFilecardLearningMethod()),
         KVTextId::LogDownloadSelections},
        {C::KVObjectTypeFilecardLearningMethod, C::KVInternalEventTypeFilecardLearningMethodSync,
         "downloadFilecardLearningMethodsOnlyModified",
         SIGNAL(signalFilecardLearningMethodListDownloadedOnlyModified(KVFilecardLearningMethodList)),
         SLOT(slotModifiedFilecardLearningMethodsLoaded(KVFilecardLearningMethodList)),
         SLOT(loadModifiedLearningHistories()), KVTextId::LogDownloadLearningMethods},
        {C::KVObjectTypeLearningHistory, C::KVInternalEventTypeLearningHistorySync,
         "downloadLearningHistoryListOnlyModified",
         SIGNAL(signalLearningHistoryListDownloadedModified(KVLearningHistoryList)),
         SLOT(slotModifiedLearningHistoriesLoaded(KVLearningHistoryList)), SLOT(loadModifiedFilecardStatistics()),
         KVTextId::LogDownloadHistories},
        {C::KVObjectTypeFilecardStatistic, C::KVInternalEventTypeFilecardStatisticSync,
         "downloadStatisticsListOnlyModified", SIGNAL(signalStatisticsDownloadedModified(KVFilecardStatisticList)),
         SLOT(slotModifiedFilecardStatisticsLoaded(KVFilecardStatisticList)), SLOT(loadModifiedOptions()),
         KVTextId::LogDownloadStatistics},
        {C::KVObjectTypeConfig, C::KVInternalEventTypeUsualSync, "downloadConfigList",
         SIGNAL(signalConfigListDownloaded(KVConfigList)), SLOT(slotModifiedOptionsLoaded(KVConfigList)),
         SLOT(downloadSuccessful()), KVTextId::LogDownloadOptions},
    };
    for (const Step& step : steps) {
        if (step.type == type)
            return step;
    }
    return steps.first();
}

KVSynchronizerDownload::KVSynchronizerDownload() = default;

// A medium belongs to one of three holders at a time: the list still to be compared, the batch
// waiting to be stored, or the current medium. Places in the list whose medium was taken hold
// null, which qDeleteAll accepts.
KVSynchronizerDownload::~KVSynchronizerDownload()
{
    qDeleteAll(m_mediaList);
    qDeleteAll(m_receivedMedia.take());
    delete m_currentMedium;
}

// The database stays the caller's; it is not deleted here and has to outlive the run.
void KVSynchronizerDownload::setDBInstance(KVDatabase* database)
{
    m_pDatabase = database;
}

void KVSynchronizerDownload::setLastSyncTimestamp(const QDateTime& mark)
{
    m_lastSyncTimestamp = mark;
}

void KVSynchronizerDownload::setFullSyncInstructions(const QList<KVConnection::KVInternalEventType>& instructions)
{
    m_fullSyncInstructions = instructions;
}

// Gives -1 for an unknown cloud id. A result of 0 is possible too: a new lesson is entered with 0
// until it has a row. Callers that drop orphans test for a negative key, while those that want "no
// parent" turn -1 into 0 with qMax.
int KVSynchronizerDownload::getLocalIDForCloudID(qlonglong cloudID) const
{
    return m_cloudIDToLocalID.value(cloudID, -1);
}

// Asks the map and not the database, so a new lesson accepted earlier in the same reply already
// counts as existing although it has no row yet.
bool KVSynchronizerDownload::parentExistsInDB(qlonglong cloudID) const
{
    return m_cloudIDToLocalID.contains(cloudID);
}

// Users are looked up in the database itself, since their cloud ids are strings and the maps are
// keyed by number.
bool KVSynchronizerDownload::userExistsInDB(const QString& userCloudID) const
{
    return m_pDatabase->checkUserCloudIDExistence(userCloudID);
}

// A null time asks for the type from the beginning, the last mark for changes only. The list is
// searched for the step's own event type, so one type can be fetched whole while the others stay
// incremental.
QDateTime KVSynchronizerDownload::setSpecificObjectTimestamp(KVConnection::KVInternalEventType instruction) const
{
    return m_fullSyncInstructions.contains(instruction) ? QDateTime() : m_lastSyncTimestamp;
}

// Supplies the type's name for the failure messages. A type without a case here gives an empty
// string.
QString KVSynchronizerDownload::getObjectName(KVConnection::KVObjectType type)
{
    switch (type) {
    case KVConnection::KVObjectTypeCategory:
        return KVLanguageText::ui(KVTextId::ObjectNameCategories);
    case KVConnection::KVObjectTypeLesson:
        return KVLanguageText::ui(KVTextId::ObjectNameLessons);
    case KVConnection::KVObjectTypeFilecard:
        return KVLanguageText::ui(KVTextId::ObjectNameFilecards);
    case KVConnection::KVObjectTypeMedia:
        return KVLanguageText::ui(KVTextId::ObjectNameMedia);
    case KVConnection::KVObjectTypeLearnselection:
        return KVLanguageText::ui(KVTextId::ObjectNameSelections);
    case KVConnection::KVObjectTypeLearningHistory:
        return KVLanguageText::ui(KVTextId::ObjectNameHistories);
    case KVConnection::KVObjectTypeFilecardStatistic:
        return KVLanguageText::ui(KVTextId::ObjectNameStatistics);
    case KVConnection::KVObjectTypeFilecardLearningMethod:
        return KVLanguageText::ui(KVTextId::ObjectNameLearningMethods);
    case KVConnection::KVObjectTypeConfig:
        return KVLanguageText::ui(KVTextId::ObjectNameOptions);
    case KVConnection::KVObjectTypeAnswerStatistics:
        return KVLanguageText::ui(KVTextId::ObjectNameAnswerStatistics);
    default:
        return QString();
    }
}

// ---- The frame ----

void KVSynchronizerDownload::startDLSync()
{
    // Set before anything that can fail, because fail() does nothing while no run is active and
    // the failure would then go unreported.
    m_running = true;
    // Gives the run its own number, by which requestLater() recognises requests left over from an
    // earlier run.
    ++m_run;
    // Remembered so that fail() can tell whether a database write hit a full disk during this run:
    // a count of 2 here and 3 at the failure means that it did.
    m_diskFullAtStart = KVSqlCipherDriver::diskFullCount();
    // No type is running yet, so a failure before the first reply gets the general message and not
    // the name of a type left from the last run.
    m_typeInProgress = KVConnection::KVObjectTypeUnknown;
    clearHashmaps();
    // The error connection lasts for the whole run, unlike the reply connections, which are
    // renewed with each step. It is made before the first database work and removed in cleanUp().
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)), Qt::UniqueConnection);
    logInfo(KVTextId::LogDownloadStart, m_lastSyncTimestamp.toString());
    if (!writePendingCloudIDs())
        return;
    // The maps are read once per download, also when the categories did not change.
    if (!m_pDatabase->loadAllLocalAndCloudIDsWithChangedTS(m_cloudIDToLocalID, m_cloudIDToChangedTS)) {
        // fail() has already cleaned up and reported when it returns, so nothing but the return
        // may follow here.
        fail(KVLanguageText::ui(KVTextId::DownloadIndexUnreadable));
        return;
    }
    loadModifiedCategories();
}

// Cloud ids that a full disk kept out of an earlier run go in first: the
// download matches the server's objects by them, and the upload then creates
// none of them twice.
bool KVSynchronizerDownload::writePendingCloudIDs()
{
    const KVDiskFullWatch watch;
    if (m_pDatabase->writePendingCloudIDs())
        return true;
    fail(watch.messageOr(KVLanguageText::ui(KVTextId::CreatedIdsNotStored), m_pDatabase->connectionName()));
    return false;
}

// Common start of all steps. It is reached from the reply slot of the step before or from a "not
// modified" answer, and it stops at once when the run has ended in the meantime.
void KVSynchronizerDownload::beginStep(KVConnection::KVObjectType type)
{
    if (!m_running)
        return;
    const Step& step = stepOf(type);
    // The learn selections are left out here because their reply slot emits this signal itself.
    if (type != KVConnection::KVObjectTypeLearnselection)
        emit signalObjectTypeProcessed(type);
    if (step.requestLog != 0)
        logInfo(step.requestLog);
    // The categories are entered as unknown until their reply has come. If the very first request
    // fails, the user is therefore told that the download failed, not that it failed at the
    // categories.
    m_typeInProgress = type == KVConnection::KVObjectTypeCategory ? int(KVConnection::KVObjectTypeUnknown) : int(type);
    // Must come before the two connects, since it removes all connections to the client. It is
    // needed although the reply slots call it too: after a "not modified" answer no reply slot has
    // run, and the old reply connection would still stand.
    endStep(type);
    connect(client(), step.replySignal, this, step.replySlot, Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), SIGNAL(signalContentNotModified()), this, step.nextStarter,
            Qt::UniqueConnection);
    requestStep(step);
}

// Undoes every reply and not-modified connection of the steps; the error connection stays.
void KVSynchronizerDownload::endStep(KVConnection::KVObjectType)
{
    // The wildcard also removes the connections for media parts and media data, whichever type is
    // ending; the type argument is not used.
    disconnect(client(), nullptr, this, nullptr);
    disconnect(KVErrorService::getInstance(), SIGNAL(signalContentNotModified()), this, nullptr);
}

// The operations come in three shapes: options without arguments, media with a time and a flag,
// the others with a time. The arguments given here must match the client's method exactly, or
// invokeMethod does not find it.
void KVSynchronizerDownload::requestStep(const Step& step)
{
    // Read now and captured by value, so the queued request carries the time that applied when its
    // step began.
    const QDateTime since = setSpecificObjectTimestamp(step.instruction);
    const char* operation = step.operation;
    if (step.type == KVConnection::KVObjectTypeConfig) {
        // Options have no time argument, so the list does not depend on the mark; mergeOptions()
        // sorts out what is not newer.
        requestLater([operation] { QMetaObject::invokeMethod(client(), operation); });
    } else if (step.type == KVConnection::KVObjectTypeMedia) {
        requestLater([operation, since] {
            QMetaObject::invokeMethod(client(), operation, Q_ARG(QDateTime, since), Q_ARG(bool, false));
        });
    } else {
        requestLater([operation, since] { QMetaObject::invokeMethod(client(), operation, Q_ARG(QDateTime, since)); });
    }
}

// Every request leaves from the event loop, never from inside the slot of
// the previous answer; the answer to one that a failed run still sent would
// be taken by the next run for its own.
void KVSynchronizerDownload::requestLater(const std::function<void()>& request)
{
    // The number is captured when the request is queued. If run 7 fails and run 8 starts before
    // the event loop gets here, m_running is true again, but 8 is not 7 and the old request is
    // dropped.
    const quint64 run = m_run;
    QMetaObject::invokeMethod(
        this,
        [this, run, request] {
            // Both tests are needed: the flag catches a run that has ended with none after it, the
            // number a run that another has followed.
            if (m_running && m_run == run)
                request();
        },
        Qt::QueuedConnection);
}

// This and the following starters exist as separate slots because the step table connects them by
// name. Renaming one means changing its string in the table as well, which the compiler does not
// check.
void KVSynchronizerDownload::loadModifiedCategories()
{
    beginStep(KVConnection::KVObjectTypeCategory);
}

// Needs the categories in the maps, since a lesson is stored under the local key of its category.
void KVSynchronizerDownload::loadModifiedLessons()
{
    beginStep(KVConnection::KVObjectTypeLesson);
}

void KVSynchronizerDownload::loadModifiedFilecards()
{
    beginStep(KVConnection::KVObjectTypeFilecard);
}

// Needs the cards in the maps: user data are matched with the local ones by the card's local key.
void KVSynchronizerDownload::loadModifiedFilecardUserdata()
{
    beginStep(KVConnection::KVObjectTypeFilecardUserdata);
}

// Comes after the user data because a note is attached to the local key of its user data record.
void KVSynchronizerDownload::loadModifiedFilecardUserdataNotes()
{
    beginStep(KVConnection::KVObjectTypeFilecardUserdataNote);
}

// Comes after lessons and cards because a medium can belong to either of them.
void KVSynchronizerDownload::loadModifiedMedia()
{
    beginStep(KVConnection::KVObjectTypeMedia);
}

void KVSynchronizerDownload::loadModifiedLearnSelection()
{
    beginStep(KVConnection::KVObjectTypeLearnselection);
}

void KVSynchronizerDownload::loadModifiedFilecardLearningMethod()
{
    beginStep(KVConnection::KVObjectTypeFilecardLearningMethod);
}

void KVSynchronizerDownload::loadModifiedLearningHistories()
{
    beginStep(KVConnection::KVObjectTypeLearningHistory);
}

void KVSynchronizerDownload::loadModifiedFilecardStatistics()
{
    beginStep(KVConnection::KVObjectTypeFilecardStatistic);
}

// Last step of the chain; both of its answers end in downloadSuccessful().
void KVSynchronizerDownload::loadModifiedOptions()
{
    beginStep(KVConnection::KVObjectTypeConfig);
}

// Passes the result through, so that callers can test and report in one expression. After false
// the run is already cleaned up: the maps are empty and the media are deleted, so the caller may
// only release what it owns itself and return.
bool KVSynchronizerDownload::failOnStore(bool stored, KVConnection::KVObjectType type)
{
    if (!stored)
        fail(KVLanguageText::ui(KVTextId::DownloadStoreFailed).arg(getObjectName(type)));
    return stored;
}

// A dropped object would never come again once the mark has moved past it:
// the next run downloads every type whole and so brings its parent first.
void KVSynchronizerDownload::dropObject(const QString& logLine, qlonglong cloudID)
{
    // The id serves the log line alone. Learn selections, learning states and statistics pass the
    // id of the missing parent here, the other types their own.
    KVLogger::instance()->logWarning(logLine + QString::number(cloudID));
    const auto fullSync = KVConnection::KVInternalEventTypeFullSync;
    KVLocalUserInformation order(KVConnection::KVMapping::instance()->getInternalEventTypeAsString(fullSync),
                                 fullSync, QDateTime(), false);
    // Stored at once and not at the end of the run, so the order is kept even if this run fails
    // later. The merge itself goes on with the next object.
    m_pDatabase->storeLocalUserInformation(order);
}

// Both maps are written together, since the merges take "known or not" from the change times and
// the key from the local ids; an entry in just one of them would make the two answers disagree.
void KVSynchronizerDownload::addValuesToHashmaps(qlonglong cloudID, int localID, qint64 changeTime)
{
    m_cloudIDToLocalID.insert(cloudID, localID);
    m_cloudIDToChangedTS.insert(cloudID, changeTime);
}

// The answer for an unknown id is negative, so it stays apart from the change times, which count
// from 1970.
qint64 KVSynchronizerDownload::localChangeTime(qlonglong cloudID) const
{
    return m_cloudIDToChangedTS.value(cloudID, NoLocalObject);
}

// Requires a signed-in user; the result is used without a check.
int KVSynchronizerDownload::currentUserKey() const
{
    return KVUserController::instance()->getCurrentUser()->getID();
}

// Counts down: for three objects the receivers see 3, 2 and 1. Only the media also report 0, when
// their list has been worked through.
void KVSynchronizerDownload::reportCount(KVConnection::KVObjectType type, int remaining)
{
    emit signalCurrentObjectCount(type, remaining);
}

// ---- Categories, lessons, cards ----

void KVSynchronizerDownload::slotModifiedCategoriesLoaded(KVCategoryList categories)
{
    // The connections go first, so that no second answer can enter the step while this one is
    // being stored.
    endStep(KVConnection::KVObjectTypeCategory);
    // From here on a failure can be blamed on the categories, since the server has answered.
    m_typeInProgress = KVConnection::KVObjectTypeCategory;
    logInfo(KVTextId::LogDownloadCategoriesLoaded, QString::number(categories.size()));
    // The received objects belong to this slot. The result is kept so that they are deleted on
    // both paths, and the next step starts only after that; the other list slots, apart from the
    // media, follow the same pattern.
    const bool merged = mergeCategories(categories);
    qDeleteAll(categories);
    if (merged)
        loadModifiedLessons();
}

// Drops orphans, skips what is older than the local copy and stores the rest in one call.
bool KVSynchronizerDownload::mergeCategories(const KVCategoryList& categories)
{
    QList<KVCategory*> taken;
    for (int index = 0; index < categories.size(); ++index) {
        KVCategory* category = categories.at(index);
        reportCount(KVConnection::KVObjectTypeCategory, categories.size() - index);
        const qint64 local = localChangeTime(category->getCategoryCloudID());
        // The user is checked for new categories only; a known category already has its row and
        // owner here.
        if (local == NoLocalObject && !userExistsInDB(category->getUserCloudID())) {
            dropObject(KVLanguageText::sys(KVTextId::LogCategoryWithoutUser).arg(category->getTitle()),
                       category->getCategoryCloudID());
            continue;
        }
        // Equal times go to the server: with 5000 on both sides the category is stored again.
        if (local != NoLocalObject && !isServerNewer(*category, local, true))
            continue;
        // A known category gets its row's id and so replaces that row. For a new one the lookup
        // gives -1, which becomes 0, the id of an object without a row.
        category->setID(qMax(0, getLocalIDForCloudID(category->getCategoryCloudID())));
        // What comes from the server is not a local change; left marked as modified, it would go
        // straight back up with the upload.
        category->setModified(false);
        taken.append(category);
    }
    if (categories.isEmpty())
        return true;
    logInfo(KVTextId::LogStoringCategories);
    if (!failOnStore(m_pDatabase->storeCategory(taken, currentUserKey()), KVConnection::KVObjectTypeCategory))
        return false;
    // Entered after the store because a new category went in with id 0, and the lessons need the
    // key of its row.
    for (KVCategory* category : qAsConst(taken))
        addValuesToHashmaps(category->getCategoryCloudID(), category->getID(),
                            category->getLastModifiedMSecondsSince1970());
    return true;
}

void KVSynchronizerDownload::slotModifiedLessonsLoaded(KVLessonList lessons)
{
    endStep(KVConnection::KVObjectTypeLesson);
    logInfo(KVTextId::LogDownloadLessonsLoaded, QString::number(lessons.size()));
    const bool merged = mergeLessons(lessons);
    qDeleteAll(lessons);
    if (!merged)
        return;
    // This only queues the card request, so the exam ids below are still updated before the
    // request leaves.
    loadModifiedFilecards();
    m_pDatabase->updateExamIds();
}

// Lessons can be children of other lessons in the same reply, in any order. They are therefore
// stored in two passes: first all of them, with parent key 0 where the parent has no row yet, then
// once more those whose parent key is still open.
bool KVSynchronizerDownload::mergeLessons(const KVLessonList& lessons)
{
    QList<KVLesson*> toStore;
    QList<KVLesson*> toFixUp;
    for (int index = 0; index < lessons.size(); ++index) {
        KVLesson* lesson = lessons.at(index);
        reportCount(KVConnection::KVObjectTypeLesson, lessons.size() - index);
        // Tested before the change times, so a known lesson is dropped as well when its category
        // is not found.
        const int categoryKey = getLocalIDForCloudID(lesson->getCategoryCloudID());
        if (categoryKey < 0) {
            dropObject(KVLanguageText::sys(KVTextId::LogLessonWithoutCategory).arg(lesson->getCategoryCloudID()),
                       lesson->getLessonCloudID());
            continue;
        }
        lesson->setCategoryForeignKey(categoryKey);
        const qlonglong parentCloudId = lesson->getParentLessonCloudID();
        const qint64 local = localChangeTime(lesson->getLessonCloudID());
        if (local == NoLocalObject) {
            if (parentCloudId > 0) {
                // Looks only from the present lesson onwards. A parent earlier in the list needs
                // no search, because it was entered in the map when it was accepted; if it was
                // dropped, it is in neither place and the child is dropped too.
                const bool parentFollows = std::any_of(lessons.cbegin() + index, lessons.cend(), [&](KVLesson* other) {
                    return other->getLessonCloudID() == parentCloudId;
                });
                if (!parentExistsInDB(parentCloudId) && !parentFollows) {
                    dropObject(KVLanguageText::sys(KVTextId::LogParentLessonNotFound), lesson->getLessonCloudID());
                    continue;
                }
                // Gives the key of a parent that already has a row, and 0 for one that is new in
                // this reply; 0 is what the second pass looks for.
                lesson->setParentlessonForeignkey(qMax(0, getLocalIDForCloudID(parentCloudId)));
                toFixUp.append(lesson);
            }
            // The entry with key 0 is a placeholder that lets later children in the list find this
            // lesson as their parent. The real key can be known only after storeLessonSync(),
            // which is handed both maps.
            addValuesToHashmaps(lesson->getLessonCloudID(), 0, lesson->getLastModifiedMSecondsSince1970());
        } else if (isServerNewer(*lesson, local, true)) {
            if (parentCloudId > 0)
                lesson->setParentlessonForeignkey(qMax(0, getLocalIDForCloudID(parentCloudId)));
            lesson->setID(qMax(0, getLocalIDForCloudID(lesson->getLessonCloudID())));
            toFixUp.append(lesson);
        } else {
            // The local lesson is newer and stays as it is, so it goes into neither list.
            continue;
        }
        lesson->setModified(false);
        toStore.append(lesson);
    }
    if (toStore.isEmpty())
        return true;
    if (!failOnStore(m_pDatabase->storeLessonSync(toStore, m_cloudIDToLocalID, m_cloudIDToChangedTS),
                     KVConnection::KVObjectTypeLesson))
        return false;
    // Must follow the store, since only then can the keys of the new parents be looked up.
    return fixUpParentsOfNewLessons(toFixUp);
}

// A child stored before its new parent had a row gets the parent's key now.
bool KVSynchronizerDownload::fixUpParentsOfNewLessons(const KVLessonList& lessons)
{
    logInfo(KVTextId::LogFixUpParentLessons);
    for (KVLesson* lesson : lessons) {
        // Skips lessons without a parent and those whose parent key was already known at the first
        // store, so most replies cause no second write here.
        if (lesson->getParentLessonCloudID() <= 0 || lesson->getParentlessonForeignkey() != 0)
            continue;
        // Example: child 12 came before its new parent 40 and was stored with parent key 0. If the
        // parent's row got key 7, the lookup for 40 now gives 7 and the child is stored again with
        // it.
        const int parentKey = getLocalIDForCloudID(lesson->getParentLessonCloudID());
        lesson->setParentlessonForeignkey(parentKey);
        // The child's own key is taken from the map as well, so the second store goes to the
        // existing row and adds no other.
        lesson->setID(getLocalIDForCloudID(lesson->getLessonCloudID()));
        lesson->setModified(false);
        if (!failOnStore(m_pDatabase->storeLesson(lesson, lesson->getCategoryForeignKey(), parentKey),
                         KVConnection::KVObjectTypeLesson))
            return false;
    }
    return true;
}

void KVSynchronizerDownload::slotModifiedFilecardsLoaded(KVFilecardList cards)
{
    endStep(KVConnection::KVObjectTypeFilecard);
    logInfo(KVTextId::LogDownloadFilecardsLoaded, QString::number(cards.size()));
    const bool merged = mergeCards(cards);
    qDeleteAll(cards);
    if (merged)
        loadModifiedFilecardUserdata();
}

// Stores the cards in up to two passes, the second for those whose formulas were rewritten, and
// then has the learning states and statistics of the received cards checked.
bool KVSynchronizerDownload::mergeCards(const KVFilecardList& cards)
{
    QList<qlonglong> receivedIds;
    // Growing the list card by card reallocates it in a heap fragmented by the parsed reply.
    receivedIds.reserve(cards.size());
    QList<KVFileCard*> taken;
    taken.reserve(cards.size());
    // Remembers which cards were unknown before the store; afterwards the maps can no longer tell,
    // as the new cards may be in them by then.
    QSet<KVFileCard*> newCards;
    for (int index = 0; index < cards.size(); ++index) {
        KVFileCard* card = cards.at(index);
        reportCount(KVConnection::KVObjectTypeFilecard, cards.size() - index);
        // Collected before any card is skipped, so the check at the end also covers cards that
        // were dropped or are not newer.
        receivedIds.append(card->getFilecardCloudID());
        const qint64 local = localChangeTime(card->getFilecardCloudID());
        if (local == NoLocalObject && !parentExistsInDB(card->getLessonCloudID())) {
            dropObject(KVLanguageText::sys(KVTextId::LogCardWithoutLesson), card->getFilecardCloudID());
            continue;
        }
        // Equal times keep the local card here, unlike with categories and lessons: with 5000 on
        // both sides nothing is stored.
        if (local != NoLocalObject && !isServerNewer(*card, local, false))
            continue;
        if (local != NoLocalObject)
            card->setID(qMax(0, getLocalIDForCloudID(card->getFilecardCloudID())));
        else
            newCards.insert(card);
        card->setLessonForeignKey(qMax(0, getLocalIDForCloudID(card->getLessonCloudID())));
        card->setModified(false);
        taken.append(card);
    }
    if (!taken.isEmpty()) {
        // The maps are handed over so that the keys of new cards are available to the types that
        // follow.
        if (!failOnStore(m_pDatabase->storeFilecardSync(taken, m_cloudIDToLocalID, m_cloudIDToChangedTS),
                         KVConnection::KVObjectTypeFilecard))
            return false;
        // Formula media need the card's local id, so the cards with formulas are stored once more.
        QList<KVFileCard*> converted;
        for (KVFileCard* card : qAsConst(taken)) {
            // Taken before the conversion, which changes the card in place; the comparison below
            // shows whether anything was rewritten.
            const QStringList before = sideTexts(*card);
            // A new card has no formula media to replace, and without a formula nothing to convert.
            if (newCards.contains(card) && !mentionsFormula(before))
                continue;
            // A formula that is not converted stays in the server's form in the side.
            if (!card->convertFormulasToLocal())
                KVLogger::instance()->logError(
                    QStringLiteral("KVSynchronizerDownload: a formula of card %1 was not converted.")
                        .arg(card->getID()));
            // Only cards whose texts really changed are written a second time; the others were
            // stored in their final form by the first pass.
            if (sideTexts(*card) != before)
                converted.append(card);
        }
        if (!converted.isEmpty()
            && !failOnStore(m_pDatabase->storeFilecardSync(converted, m_cloudIDToLocalID, m_cloudIDToChangedTS),
                            KVConnection::KVObjectTypeFilecard))
            return false;
    }
    // Runs even if no card was taken, because it works on the received ids; an empty reply has
    // nothing to check.
    if (!cards.isEmpty()) {
        emit signalProvingFCIntegrity();
        m_pDatabase->prooveFCLMandStatistics(receivedIds);
    }
    return true;
}

// ---- Card user data and notes ----

void KVSynchronizerDownload::slotModifiedFilecardUserdataLoaded(KVFilecardUserdataList userdata)
{
    endStep(KVConnection::KVObjectTypeFilecardUserdata);
    const bool merged = mergeUserdata(userdata);
    qDeleteAll(userdata);
    if (merged)
        loadModifiedFilecardUserdataNotes();
}

// Works with one record per card: the local record is found by the card's key and not by its own
// cloud id, so a record made here and one made elsewhere for the same card are recognised as the
// same.
bool KVSynchronizerDownload::mergeUserdata(const KVFilecardUserdataList& userdata)
{
    QMap<qint64, qint64> cardKeyToChangeTime;
    QMap<qint64, qint64> cardKeyToLocalId;
    if (!m_pDatabase->loadFilecardUserdataByFilecardIDs(cardKeyToChangeTime, cardKeyToLocalId)) {
        fail(KVLanguageText::ui(KVTextId::DownloadIndexUnreadable));
        return false;
    }
    QList<KVFilecardUserdata*> taken;
    for (int index = 0; index < userdata.size(); ++index) {
        KVFilecardUserdata* data = userdata.at(index);
        reportCount(KVConnection::KVObjectTypeFilecardUserdata, userdata.size() - index);
        // An unknown card gives -1. That key has no local record either, so the entry lands in the
        // branch for new records and is dropped there.
        const int cardKey = getLocalIDForCloudID(data->getFilecardCloudID());
        const qint64 local = cardKeyToChangeTime.value(cardKey, NoLocalObject);
        if (local == NoLocalObject) {
            if (cardKey < 0) {
                dropObject(KVLanguageText::sys(KVTextId::LogUserdataWithoutCard), data->getCloudID());
                continue;
            }
        } else if (isServerNewer(*data, local, false)) {
            // The row's id comes from the card's local record, so the server's data replace that
            // row even if the two cloud ids differ.
            data->setID(int(cardKeyToLocalId.value(cardKey)));
        } else {
            const qlonglong localCloudId =
                m_pDatabase->getCloudIDForLocalID(int(cardKeyToLocalId.value(cardKey)),
                                                  KVSyncedTypes::tableName(KVSyncedTypes::FilecardUserdata));
            // The local record wins, but it must not keep a different identity. If it carries
            // cloud id 300 and the server says 501, it is stored under 501; with equal ids nothing
            // is written.
            if (localCloudId != data->getCloudID() && !adoptServerCloudId(cardKey, data->getCloudID()))
                return false;
            continue;
        }
        data->setFilecardLocalID(cardKey);
        data->setModified(false);
        taken.append(data);
    }
    if (taken.isEmpty())
        return true;
    if (!failOnStore(m_pDatabase->storeFilecardUserdata(taken), KVConnection::KVObjectTypeFilecardUserdata))
        return false;
    // The notes that follow name their user data by cloud id, so new records must be in the maps
    // before that step starts.
    for (KVFilecardUserdata* data : qAsConst(taken))
        addValuesToHashmaps(data->getCloudID(), data->getID(), data->getLastModifiedMSecondsSince1970());
    return true;
}

// The newer local user data keep their content and go up under the server's cloud id.
bool KVSynchronizerDownload::adoptServerCloudId(qint64 cardKey, qlonglong cloudID)
{
    KVFilecardUserdata local;
    // A local record that cannot be loaded is left unchanged, and the run goes on.
    if (!m_pDatabase->loadFilecardUserdata(cardKey, local))
        return true;
    // Only the cloud id is replaced. Change time and modified mark are not touched, so the record
    // still counts as newer in the upload.
    local.setCloudID(cloudID);
    if (!failOnStore(m_pDatabase->storeFilecardUserdata(local, cardKey), KVConnection::KVObjectTypeFilecardUserdata))
        return false;
    addValuesToHashmaps(cloudID, local.getID(), local.getLastModifiedMSecondsSince1970());
    return true;
}

void KVSynchronizerDownload::slotModifiedFilecardUserdataNotesLoaded(KVFilecardUserdataNoteList notes)
{
    endStep(KVConnection::KVObjectTypeFilecardUserdataNote);
    const bool merged = mergeNotes(notes);
    qDeleteAll(notes);
    if (merged)
        loadModifiedMedia();
}

// Follows the pattern of the user data one level down: a note is matched by the local key of its
// user data record, not by its own cloud id.
bool KVSynchronizerDownload::mergeNotes(const KVFilecardUserdataNoteList& notes)
{
    // Loaded at the start of this step and not with the maps of the run, so they include what the
    // user data step has just stored.
    QMap<qint64, qint64> userdataKeyToChangeTime;
    QMap<qint64, qint64> userdataKeyToNoteId;
    if (!m_pDatabase->loadFilecardUserdataNotesByFilecardUserdataIDs(userdataKeyToChangeTime, userdataKeyToNoteId)) {
        fail(KVLanguageText::ui(KVTextId::DownloadIndexUnreadable));
        return false;
    }
    QList<KVFilecardUserdataNote*> taken;
    for (int index = 0; index < notes.size(); ++index) {
        KVFilecardUserdataNote* note = notes.at(index);
        reportCount(KVConnection::KVObjectTypeFilecardUserdataNote, notes.size() - index);
        const int userdataKey = getLocalIDForCloudID(note->getFilecardUserdataCloudID());
        const qint64 local = userdataKeyToChangeTime.value(userdataKey, NoLocalObject);
        // Only a note whose user data are unknown is dropped; known user data without a note
        // simply get a new one.
        if (local == NoLocalObject && userdataKey < 0) {
            dropObject(KVLanguageText::sys(KVTextId::LogNoteWithoutUserdata), note->getCloudID());
            continue;
        }
        if (local != NoLocalObject) {
            if (!isServerNewer(*note, local, false))
                continue;
            note->setID(int(userdataKeyToNoteId.value(userdataKey)));
        }
        note->setFilecardUserdataLocalID(userdataKey);
        note->setModified(false);
        taken.append(note);
    }
    if (!taken.isEmpty()) {
        if (!failOnStore(m_pDatabase->storeFilecardUserdataNotes(taken), KVConnection::KVObjectTypeFilecardUserdataNote))
            return false;
        for (KVFilecardUserdataNote* note : qAsConst(taken))
            addValuesToHashmaps(note->getCloudID(), note->getID(), note->getLastModifiedMSecondsSince1970());
    }
    // Runs also when no note was taken: the step before can have brought the removal of user data
    // without their note being in this reply.
    return failOnStore(m_pDatabase->setActiveChildsOfDeletedParentAlsoDeleted(
                           KVLanguageText::sys(KVTextId::SyncNoteUserdataColumn),
                           KVSyncedTypes::tableName(KVSyncedTypes::FilecardUserdataNote),
                           KVSyncedTypes::tableName(KVSyncedTypes::FilecardUserdata)),
                       KVConnection::KVObjectTypeFilecardUserdataNote);
}

// ---- Media ----

void KVSynchronizerDownload::slotModifiedMediaLoaded(KVMediaList media)
{
    // The reply slot does not finish this step. It only leaves the list behind, and the step goes
    // on until slotCompareModifiedMedia() has reached the end of it.
    disconnect(client(), SIGNAL(signalMediaListModifiedDownloaded(KVMediaList)), this,
               SLOT(slotModifiedMediaLoaded(KVMediaList)));
    logInfo(KVTextId::LogDownloadMediaLoaded, QString::number(media.size()));
    // Signals the completed data of one medium; the connection serves all media of the list and is
    // removed by endStep() of the next step.
    connect(client(), SIGNAL(signalSingleMediaDownloadedAsOctet(QByteArray)), this,
            SLOT(slotSingleMediaProcessed(QByteArray)), Qt::UniqueConnection);
    qDeleteAll(m_mediaList);
    // The list takes over the media, because they are needed long after this slot has returned.
    m_mediaList = media;
    m_mediaIndex = 0;
    slotCompareModifiedMedia();
}

// Handles the medium at the present index. It is entered again for every medium, either directly
// after its data have arrived or from the event loop after one that needed no data.
void KVSynchronizerDownload::slotCompareModifiedMedia()
{
    // A queued call can arrive after the run has failed; the list is empty by then and the next
    // step must not start.
    if (!m_running)
        return;
    reportCount(KVConnection::KVObjectTypeMedia, m_mediaList.size() - m_mediaIndex);
    // The end of the list. The media still in it are those that were skipped, and the records
    // waiting in the last batch, which may not be full, are stored before the next step begins.
    if (m_mediaIndex >= m_mediaList.size()) {
        qDeleteAll(m_mediaList);
        m_mediaList.clear();
        m_mediaIndex = 0;
        if (storeReceivedMedia())
            loadModifiedLearnSelection();
        return;
    }
    KVMedia* media = m_mediaList.at(m_mediaIndex);
    // On false the list has already been cleared by cleanUp(), so neither the index nor the medium
    // may be used any more.
    if (!compareMedium(media))
        return;
    // With a current medium set, the step waits for slotSingleMediaProcessed(). Without one the
    // medium was skipped or was a streamed video, and no answer will come to continue the loop.
    if (!m_currentMedium)
        continueWithNextMedium();
}

// Goes through the event loop instead of calling the slot directly. A long list of media that are
// already up to date would otherwise nest one call per medium on the stack.
void KVSynchronizerDownload::continueWithNextMedium()
{
    ++m_mediaIndex;
    QMetaObject::invokeMethod(this, "slotCompareModifiedMedia", Qt::QueuedConnection);
}

// False when the download failed; otherwise either the medium's data are on
// their way (current medium set) or the comparison goes on with the next one.
bool KVSynchronizerDownload::compareMedium(KVMedia* media)
{
    // Here 0 stands for "not known here". One of the two parents is enough; only a medium with
    // neither is dropped.
    const int cardKey = qMax(0, getLocalIDForCloudID(media->getFilecardCloudID()));
    const int lessonKey = qMax(0, getLocalIDForCloudID(media->getLessonCloudID()));
    if (cardKey == 0 && lessonKey == 0) {
        dropObject(KVLanguageText::sys(KVTextId::LogMediaWithoutParent), media->getMediaCloudID());
        return true;
    }
    // A name that is not a plain file name of the media folder is never written.
    if (!KVMedia::isPlainMediaName(media->getMediaName()) || media->getMediaName() == QLatin1String(".")) {
        // The medium is skipped with a log line alone. No full sync is ordered, since downloading
        // it again would bring the same name.
        KVLogger::instance()->logWarning(KVLanguageText::sys(KVTextId::LogMediaNameRefused)
                                         + QString::number(media->getMediaCloudID()));
        return true;
    }
    const qint64 local = localChangeTime(media->getMediaCloudID());
    // Skipping before the request spares the transfer of data that are already here.
    if (local != NoLocalObject && !isServerNewer(*media, local, false))
        return true;
    return takeMedium(media, cardKey, lessonKey);
}

// Prepares the record for storing, makes it the current medium and starts the fetch of its data,
// unless its type needs none.
bool KVSynchronizerDownload::takeMedium(KVMedia* media, int cardKey, int lessonKey)
{
    const qint64 local = localChangeTime(media->getMediaCloudID());
    // The state for a new medium, and for a known one to which none of the cases below applies.
    KVMedia::InternalMediaState state = KVMedia::MediaStateReceived;
    if (local != NoLocalObject) {
        KVMedia stored;
        const bool loaded =
            m_pDatabase->loadMediaByID(stored, getLocalIDForCloudID(media->getMediaCloudID()), cardKey);
        media->setID(getLocalIDForCloudID(media->getMediaCloudID()));
        // Tested first, so a removal on the server also wins over a medium that was created or
        // uploaded here.
        if (media->getStatus() == KVConnection::KVObjectStatusRemoved)
            state = KVMedia::MediaStateReceivedRemoved;
        else if (loaded && ((stored.isMediaOwner() && stored.isUploaded()) || stored.isCreated()))
            state = stored.getInternalMediaState();
    }
    media->setModified(false);
    media->setFKFilecard(cardKey);
    media->setFKLesson(lessonKey);
    media->setInternalMediaState(state);
    // From here the current medium owns the object. Its place in the list is set to null and not
    // removed, so that the object is not deleted twice and the index still fits the list.
    m_currentMedium = media;
    m_mediaList.replace(m_mediaIndex, nullptr);
    if (media->type() == KVConnection::KVMediaTypeStreamingVideo)
        return storeStreamingVideoObject();
    return requestMediaData();
}

bool KVSynchronizerDownload::requestMediaData()
{
    const KVConnection::KVMediaType type = m_currentMedium->type();
    // Video, audio and attachments are written to a file as their parts arrive; the other types
    // come in one piece and are kept in the medium itself.
    const bool toFile = type == KVConnection::KVMediaTypeVideo || type == KVConnection::KVMediaTypeAudio
                        || type == KVConnection::KVMediaTypeAttachment;
    // The file is opened before the request is queued, so that the first part already finds it. On
    // false the run has already been ended.
    if (toFile && !openMediaFile())
        return false;
    const qlonglong cloudId = m_currentMedium->getMediaCloudID();
    const qlonglong blockSize = toFile ? FileBlockSize : 0;
    // Values are captured instead of the medium, because the call runs later and must not depend
    // on what the current medium is by then.
    requestLater([cloudId, blockSize] { client()->downloadMediaEntityAsOctet(cloudId, blockSize); });
    return true;
}

bool KVSynchronizerDownload::openMediaFile()
{
    const QString path = currentMediaPath();
    const bool attachment = m_currentMedium->type() == KVConnection::KVMediaTypeAttachment;
    m_currentMediaFile = std::make_unique<KVMediaDownloadFile>(
        path, attachment, KVUserController::instance()->getCurrentUser()->getName());
    // The tests stop at the first obstacle: no media folder, a folder in the file's place, or a
    // file that cannot be opened. All three are reported with the same message.
    if (path.isEmpty() || !checkLocalMediaFileExistence(path) || !m_currentMediaFile->open()) {
        m_currentMediaFile.reset();
        fail(KVLanguageText::ui(KVTextId::DownloadMediaFileUnwritable));
        return false;
    }
    // Connected only for types that go to a file, and removed again when the medium is complete.
    connect(client(), SIGNAL(signalMediaPartDownloaded(QByteArray)), this, SLOT(slotMediaDataLoaded(QByteArray)),
            Qt::UniqueConnection);
    return true;
}

// An empty path means that the media folder could not be determined; openMediaFile() treats it
// like a file that cannot be written.
QString KVSynchronizerDownload::currentMediaPath() const
{
    try {
        return QStringLiteral("%1/%2").arg(KVSettingsService::getDefaultMediaDir(), m_currentMedium->getMediaName());
    } catch (const KVException&) {
        return QString();
    }
}

// The old file stays until the new data are complete; only a path that is a
// folder cannot take a file.
bool KVSynchronizerDownload::checkLocalMediaFileExistence(const QString& path)
{
    // True means that the path can be used, whether or not a file is there already; a path that
    // does not exist is no folder and passes.
    return !QFileInfo(path).isDir();
}

// Streamed videos stay on the server; only their record is kept.
bool KVSynchronizerDownload::storeStreamingVideoObject()
{
    logInfo(KVTextId::LogStreamingVideoNotFetched);
    // Leaves no current medium behind, which tells slotCompareModifiedMedia() to go on by itself.
    return setCurrentMediumAside();
}

// The records wait for the end of the list, or for a full batch, and are
// stored in one transaction; a failed run leaves them unstored, so the next
// run fetches their data again.
bool KVSynchronizerDownload::setCurrentMediumAside()
{
    // The batch now owns the medium, so the pointer below is cleared without a delete. The return
    // value says whether the batch is full and has to be stored now.
    const bool full = m_receivedMedia.add(m_currentMedium);
    m_currentMedium = nullptr;
    return !full || storeReceivedMedia();
}

bool KVSynchronizerDownload::storeReceivedMedia()
{
    if (m_receivedMedia.isEmpty())
        return true;
    // Taken out of the batch first, so that cleanUp() finds nothing left to delete if the store
    // has failed.
    KVMediaList media = m_receivedMedia.take();
    const bool stored = m_pDatabase->storeMedia(media, true);
    if (stored) {
        // Done before the delete and only after a successful store, when new media have the ids of
        // their rows.
        for (const KVMedia* medium : qAsConst(media))
            addValuesToHashmaps(medium->getMediaCloudID(), medium->getID(), medium->getLastModifiedMSecondsSince1970());
    }
    qDeleteAll(media);
    // Reports the failure last, when the media are already released.
    return failOnStore(stored, KVConnection::KVObjectTypeMedia);
}

void KVSynchronizerDownload::slotMediaDataLoaded(QByteArray data)
{
    // Ignores empty parts and parts that arrive when no medium or no file is waiting for them.
    if (data.isEmpty() || !m_currentMedium || !m_currentMediaFile)
        return;
    if (!m_currentMediaFile->write(data))
        failOnMediaFile(*m_currentMediaFile);
}

// Completes the current medium: the file is finished or the data are put into the record, the
// record joins the batch and the next medium follows.
void KVSynchronizerDownload::slotSingleMediaProcessed(QByteArray data)
{
    disconnect(client(), SIGNAL(signalMediaPartDownloaded(QByteArray)), this, SLOT(slotMediaDataLoaded(QByteArray)));
    // Data without a waiting medium are logged and ignored. The index does not move, so the loop
    // is not advanced by an answer that belongs to nothing.
    if (!m_currentMedium) {
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogNoCurrentMedium));
        return;
    }
    if (m_currentMediaFile) {
        // The data of the final signal are handed to the file as well, so whatever did not come as
        // a part is not lost.
        const bool written = m_currentMediaFile->finish(data);
        if (!written) {
            failOnMediaFile(*m_currentMediaFile);
            return;
        }
        m_currentMediaFile.reset();
    } else {
        // Without an open file the type is one that is kept in memory, and the whole content
        // arrives here.
        m_currentMedium->setData(data);
    }
    if (!setCurrentMediumAside())
        return;
    ++m_mediaIndex;
    // A direct call does not nest here, because each medium with data waits for its own answer
    // from the event loop.
    slotCompareModifiedMedia();
}

void KVSynchronizerDownload::failOnMediaFile(const KVMediaDownloadFile& file)
{
    // Both values are read before fail(), which destroys the file behind this reference and the
    // current medium that the path is built from.
    const bool diskFull = file.diskFull();
    const QString folder = QFileInfo(currentMediaPath()).absolutePath();
    fail(diskFull ? KVDiskFull::message(folder) : KVLanguageText::ui(KVTextId::DownloadMediaFileUnwritable));
}

// ---- Learn selections, learning states, histories, statistics, options ----

void KVSynchronizerDownload::slotModifiedLearnselectionLoaded(KVLearnselectionList selections)
{
    endStep(KVConnection::KVObjectTypeLearnselection);
    // Stands here because beginStep() leaves this type out; after a "not modified" answer it is
    // therefore not emitted.
    emit signalObjectTypeProcessed(KVConnection::KVObjectTypeLearnselection);
    logInfo(KVTextId::LogDownloadSelectionsLoaded, QString::number(selections.size()));
    const bool merged = mergeSelections(selections);
    qDeleteAll(selections);
    if (merged)
        loadModifiedFilecardLearningMethod();
}

// A selection is identified by its category and learning method, not by a cloud id of its own, so
// the local one is loaded by that pair.
bool KVSynchronizerDownload::mergeSelections(const KVLearnselectionList& selections)
{
    QList<KVLearnSelection*> taken;
    for (int index = 0; index < selections.size(); ++index) {
        KVLearnSelection* selection = selections.at(index);
        reportCount(KVConnection::KVObjectTypeLearnselection, selections.size() - index);
        const int categoryKey = getLocalIDForCloudID(selection->getCategoryCloudID());
        if (categoryKey < 0) {
            dropObject(KVLanguageText::sys(KVTextId::LogSelectionWithoutCategory), selection->getCategoryCloudID());
            continue;
        }
        // The loaded object belongs to this function; null means that there is no local selection
        // for the pair.
        std::unique_ptr<KVLearnSelection> local(
            m_pDatabase->loadLearnSelectionByCategory(categoryKey, selection->getLearningMethodId()));
        if (local && !isServerNewer(*selection, local->getLastModifiedMSecondsSince1970(), true)) {
            // Example: the local selection has time 2000 and the server's removal 1500. Normally
            // the local one stays, but if its category is no longer active the removal is taken
            // all the same. When the category's state cannot be read, the normal rule applies.
            bool categoryActive = true;
            // An older removal still wins over a selection whose category is gone here.
            const bool removalOfInactive = selection->getStatus() == KVConnection::KVObjectStatusRemoved
                                           && m_pDatabase->isObjectActive(
                                               categoryKey, KVSyncedTypes::tableName(KVSyncedTypes::Category),
                                               categoryActive)
                                           && !categoryActive;
            if (!removalOfInactive)
                continue;
        }
        selection->setCategoryId(categoryKey);
        // The key of the local row makes the store replace it; 0 marks a new selection.
        selection->setPrimaryKey(local ? local->getPrimaryKey() : 0);
        // Lessons that are not known here are left out, while the rest of the selection is still
        // stored.
        for (qint64 lessonCloudId : selection->getLessonCloudIDs()) {
            if (parentExistsInDB(lessonCloudId))
                selection->appendLessonId(getLocalIDForCloudID(lessonCloudId));
        }
        selection->setModified(false);
        taken.append(selection);
    }
    return taken.isEmpty()
           || failOnStore(m_pDatabase->storeLearnSelection(taken), KVConnection::KVObjectTypeLearnselection);
}

void KVSynchronizerDownload::slotModifiedFilecardLearningMethodsLoaded(KVFilecardLearningMethodList methods)
{
    endStep(KVConnection::KVObjectTypeFilecardLearningMethod);
    logInfo(KVTextId::LogDownloadLearningMethodsLoaded, QString::number(methods.size()));
    const bool merged = mergeLearningMethods(methods);
    qDeleteAll(methods);
    if (!merged)
        return;
    // Emitted a second time for this type, after beginStep() has done so at the request;
    // histories, statistics and options do the same.
    emit signalObjectTypeProcessed(KVConnection::KVObjectTypeFilecardLearningMethod);
    loadModifiedLearningHistories();
}

// A learning state is identified by its card and its learning method. The loaded map leads from
// the card's cloud id to small maps of method to row id.
bool KVSynchronizerDownload::mergeLearningMethods(const KVFilecardLearningMethodList& methods)
{
    QMap<qint64, QList<QMap<int, int>>> cardCloudIdToRows;
    QHash<qint64, qint64> rowIdToChangeTime;
    m_pDatabase->loadFCLMHashmaps(cardCloudIdToRows, rowIdToChangeTime);
    QList<KVFilecardLearningMethod*> taken;
    for (int index = 0; index < methods.size(); ++index) {
        KVFilecardLearningMethod* method = methods.at(index);
        reportCount(KVConnection::KVObjectTypeFilecardLearningMethod, methods.size() - index);
        int rowId = 0;
        // Example: a card has the entries 2 to row 31 and 3 to row 32; for method 3 the row id
        // becomes 32. It stays 0 when the method is not among them, which means a new row.
        for (const QMap<int, int>& row : cardCloudIdToRows.value(method->getFilecardCloudID())) {
            if (row.contains(method->getLearningMethodFromInt()))
                rowId = row.value(method->getLearningMethodFromInt());
        }
        const int cardKey = getLocalIDForCloudID(method->getFilecardCloudID());
        // A missing card matters only for a new state, since an existing row was already found
        // through the card's cloud id.
        if (rowId == 0 && cardKey < 0) {
            dropObject(KVLanguageText::sys(KVTextId::LogLearningMethodWithoutCard), method->getFilecardCloudID());
            continue;
        }
        // A row without a known change time counts as -10, so the server's state wins.
        if (rowId != 0 && !isServerNewer(*method, rowIdToChangeTime.value(rowId, NoLocalObject), false))
            continue;
        method->setID(rowId);
        method->setFK_Filecard(cardKey);
        method->setModified(false);
        taken.append(method);
    }
    return taken.isEmpty()
           || failOnStore(m_pDatabase->storeFilecardLearningMethod(taken),
                          KVConnection::KVObjectTypeFilecardLearningMethod);
}

void KVSynchronizerDownload::slotModifiedLearningHistoriesLoaded(KVLearningHistoryList histories)
{
    endStep(KVConnection::KVObjectTypeLearningHistory);
    logInfo(KVTextId::LogDownloadHistoriesLoaded, QString::number(histories.size()));
    const bool merged = mergeHistories(histories);
    qDeleteAll(histories);
    if (!merged)
        return;
    emit signalObjectTypeProcessed(KVConnection::KVObjectTypeLearningHistory);
    loadModifiedFilecardStatistics();
}

// Histories are matched by learning method, day, device and exam, as there is one record for that
// combination.
bool KVSynchronizerDownload::mergeHistories(const KVLearningHistoryList& histories)
{
    QList<KVLearningHistory*> taken;
    for (int index = 0; index < histories.size(); ++index) {
        KVLearningHistory* history = histories.at(index);
        reportCount(KVConnection::KVObjectTypeLearningHistory, histories.size() - index);
        KVLearningHistory local;
        // The day is taken in UTC, so that it does not depend on this computer's time zone: 23:30
        // at five hours behind UTC is 04:30 of the next day and belongs to that one.
        const bool known = m_pDatabase->loadLearningHistoryForParticularDay(
            &local, history->getLearningMethodInt(), history->getCreationDateTime().toUTC().date(),
            history->getDeviceIDString(), history->getExam());
        if (known && !isServerNewer(*history, local.getLastModifiedMSecondsSince1970(), false))
            continue;
        history->setID(known ? local.getID() : 0);
        // The received duration is in seconds and the local one in milliseconds, so 90 becomes
        // 90000. The cast stands before the multiplication so that the product is formed in 64
        // bits.
        history->setDurationInMs(qint64(history->getDurationInSeconds()) * 1000);
        history->setModified(false);
        taken.append(history);
    }
    return taken.isEmpty()
           || failOnStore(m_pDatabase->storeLearningHistory(taken, currentUserKey()),
                          KVConnection::KVObjectTypeLearningHistory);
}

void KVSynchronizerDownload::slotModifiedFilecardStatisticsLoaded(KVFilecardStatisticList statistics)
{
    endStep(KVConnection::KVObjectTypeFilecardStatistic);
    logInfo(KVTextId::LogDownloadStatisticsLoaded, QString::number(statistics.size()));
    const bool merged = mergeStatistics(statistics);
    qDeleteAll(statistics);
    if (!merged)
        return;
    emit signalObjectTypeProcessed(KVConnection::KVObjectTypeFilecardStatistic);
    loadModifiedOptions();
}

// Statistics are kept per device: what comes down is stored as this computer's.
bool KVSynchronizerDownload::mergeStatistics(const KVFilecardStatisticList& statistics)
{
    QHash<long long, int> cardKeyToRowId;
    QHash<long long, long long> rowIdToChangeTime;
    m_pDatabase->loadFCSTHashmaps(cardKeyToRowId, rowIdToChangeTime);
    KVDeviceEntity device;
    // The same device entry is put on all statistics of the reply, so it is built once before the
    // loop.
    device.setHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    KVFilecardStatisticsMap taken;
    for (int index = 0; index < statistics.size(); ++index) {
        KVFilecardStatistics* statistic = statistics.at(index);
        reportCount(KVConnection::KVObjectTypeFilecardStatistic, statistics.size() - index);
        const int cardKey = getLocalIDForCloudID(statistic->getFilecardCloudID());
        if (cardKey < 0) {
            dropObject(KVLanguageText::sys(KVTextId::LogStatisticWithoutCard), statistic->getFilecardCloudID());
            continue;
        }
        statistic->setDevice(device);
        // Row id 0 means that the card has no statistics row yet.
        const int rowId = cardKeyToRowId.value(cardKey, 0);
        const qint64 local = rowIdToChangeTime.value(rowId, NoLocalObject);
        if (rowId != 0 && local != NoLocalObject && !isServerNewer(*statistic, local, false))
            continue;
        // A row without a known change time is treated as absent, and the statistic is stored as a
        // new one.
        statistic->setID(local == NoLocalObject ? 0 : rowId);
        statistic->setModified(false);
        // The map is keyed by the statistic and carries the card's key as its value, so the store
        // gets each object together with its parent.
        taken.insert(statistic, cardKey);
    }
    return taken.isEmpty()
           || failOnStore(m_pDatabase->storeFilecardStatistics(taken), KVConnection::KVObjectTypeFilecardStatistic);
}

void KVSynchronizerDownload::slotModifiedOptionsLoaded(KVConfigList options)
{
    endStep(KVConnection::KVObjectTypeConfig);
    logInfo(KVTextId::LogDownloadOptionsLoaded, QString::number(options.size()));
    const bool merged = mergeOptions(options);
    qDeleteAll(options);
    if (!merged)
        return;
    emit signalObjectTypeProcessed(KVConnection::KVObjectTypeConfig);
    downloadSuccessful();
}

// Options are matched by their key. The reply was requested without a time, so the comparison is
// what keeps unchanged options from being written again.
bool KVSynchronizerDownload::mergeOptions(const KVConfigList& options)
{
    QList<KVConfig*> taken;
    for (int index = 0; index < options.size(); ++index) {
        KVConfig* option = options.at(index);
        reportCount(KVConnection::KVObjectTypeConfig, options.size() - index);
        KVConfig local;
        const bool known = m_pDatabase->loadOption(&local, option->getKey());
        if (known && !isServerNewer(*option, local.getLastModifiedMSecondsSince1970(), false))
            continue;
        option->setID(known ? local.getID() : 0);
        option->setModified(false);
        // Must follow setModified(false), because a correction marks the option as modified again
        // and that mark would be lost.
        checkActivationBufferSize(option);
        taken.append(option);
    }
    return taken.isEmpty() || failOnStore(m_pDatabase->storeOption(taken), KVConnection::KVObjectTypeConfig);
}

// A buffer below five cards cannot work; the corrected value goes up with this run's upload.
void KVSynchronizerDownload::checkActivationBufferSize(KVConfig* option)
{
    if (option->getKey() != KVLanguageText::sys(KVTextId::SyncOptionActivationBufferSize))
        return;
    bool isNumber = false;
    const int size = option->getValue().toInt(&isNumber);
    // A text that is no number is left alone, and so is 5 or more. A value of 3, 0 or below
    // becomes 5, while "abc" stays "abc".
    if (!isNumber || size >= 5)
        return;
    option->setValue(QStringLiteral("5"));
    option->setModified(true);
}

// ---- The end ----

void KVSynchronizerDownload::downloadSuccessful()
{
    // Also reached as a slot through a "not modified" answer to the options, hence the test for an
    // active run.
    if (!m_running)
        return;
    // The repair is an extra after the last store. If it fails, this is logged and the download
    // still counts as successful.
    if (m_pDatabase->repairDatabase())
        KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::LogSyncSelfRepairSucceeded));
    else
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogSyncSelfRepairFailed));
    // Comes before the signal, so that a receiver that starts the next stage at once finds this
    // object idle and no longer listening to the client or to errors.
    cleanUp();
    emit signalDownloadSynchronizationSuccessful();
}

void KVSynchronizerDownload::slotDownloadFailed(KVConnection::KVServiceAccessCode, QString message)
{
    // The access code is dropped; the failure is reported by its message alone.
    fail(message);
}

void KVSynchronizerDownload::slotDownloadFailed(QString message)
{
    slotDownloadFailed(KVConnection::KVServiceAccessCode(501), message);
}

// Any error reported by the error service during the run ends the download. The connection exists
// only while a run is active.
void KVSynchronizerDownload::slotHandleError(ErrorObject* error)
{
    error->setHandledBy(QStringLiteral("KVSynchronizerDownload"), QStringLiteral("slotHandleError"), true);
    // A quota error has its own message; the others pass an empty one, which makes fail() name the
    // type in progress.
    if (KVErrorService::getInstance()->isKnownServerError(KVErrorService::QUOTA_EXCEEDED)) {
        m_pDatabase->incrementModifiedDateOfChangedObjects();
        fail(KVLanguageText::ui(KVTextId::SyncQuotaExceeded));
        return;
    }
    fail(QString());
}

// An empty message names the type that was running when the download failed.
void KVSynchronizerDownload::fail(const QString& message)
{
    // Only the first failure of a run is reported. Those that follow from it, such as errors of
    // requests being cut off, find the run already ended.
    if (!m_running)
        return;
    const int type = m_typeInProgress;
    cleanUp();
    client()->clearAllLists();
    // The reason is chosen in this order: a full disk in the database, the caller's message, then
    // the type in progress or the general text.
    QString text = message;
    // A database that found its disk full during the run is the reason, whatever step noticed.
    if (KVSqlCipherDriver::diskFullCount() != m_diskFullAtStart)
        text = KVDiskFull::message(KVDiskFull::databaseFolder(m_pDatabase->connectionName()));
    if (text.isEmpty()) {
        text = type == KVConnection::KVObjectTypeUnknown
                   ? KVLanguageText::ui(KVTextId::DownloadFailed)
                   : KVLanguageText::ui(KVTextId::DownloadFailedAtType)
                         .arg(getObjectName(KVConnection::KVObjectType(type)), KVApplicationName);
    }
    KVLogger::instance()->logError(text);
    // Emitted last, when nothing of the run is left, so a receiver may start a new run from its
    // slot.
    emit signalDownloadSynchronizationFailed(text);
}

// Returns the object to its idle state; both ends of a run use it, and it does not matter how far
// the run had come.
void KVSynchronizerDownload::cleanUp()
{
    // Cleared first: queued requests and the queued media comparison test this flag and then do
    // nothing.
    m_running = false;
    // Before the abort, so that whatever the client emits while stopping the transfer no longer
    // reaches this object.
    disconnectAllSignals();
    // Nothing of this run may reach the next: a medium still on its way stops.
    client()->abortMediaDownload();
    clearHashmaps();
    qDeleteAll(m_mediaList);
    m_mediaList.clear();
    qDeleteAll(m_receivedMedia.take());
    m_mediaIndex = 0;
    // Covers a medium whose data were still awaited; with none, the pointer is null and the delete
    // does nothing.
    delete m_currentMedium;
    m_currentMedium = nullptr;
    m_currentMediaFile.reset();
}

// The two maps are emptied together, since an entry left in one of them would contradict the other
// in the next run.
void KVSynchronizerDownload::clearHashmaps()
{
    m_cloudIDToLocalID.clear();
    m_cloudIDToChangedTS.clear();
}

// Goes further than endStep(): it also removes the error connection, which may disappear only when
// the run is over.
void KVSynchronizerDownload::disconnectAllSignals()
{
    disconnect(client(), nullptr, this, nullptr);
    disconnect(KVErrorService::getInstance(), nullptr, this, nullptr);
}
