/*
 * Sends the user's local changes to the server, one object type after another, from categories
 * down to the answer log. A step loads its changed objects, sends a list to the REST client and
 * returns; the reply slot sends the second list, if the type has one, or starts the next step.
 * m_secondOperation carries the second list across the wait, m_owned holds the loaded objects, and
 * m_changedObjects collects the ids whose changed flags are cleared once the whole run has
 * succeeded. Media add a phase that sends their data one by one. Failures end in
 * deinitializeAndClear(), which leaves the flags set.
 */
#include "KVSynchronizerUpload.h"

#include <QFile>
#include <QMetaObject>
#include <QSqlDatabase>

#include "KVAnswerStatistics.h"
#include "KVApplicationName.h"
#include "KVCategory.h"
#include "KVConfig.h"
#include "KVDatabase.h"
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
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVRestfulCommunicationService.h"
#include "KVSettingsService.h"
#include "KVSyncedTypes.h"
#include "KVSynchronizerDownload.h"
#include "KVTransactionScope.h"
#include "texts/sync.h"

namespace {
// Media whose data is one body in memory; every other type lies in a file of
// the media folder and goes up in stored blocks of the encrypted container.
const qint64 StoredBlockSize = 16400;

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

void logInfo(qint64 textId)
{
    KVLogger::instance()->logInformation(KVLanguageText::sys(textId));
}

// Decides two things that must agree: where checkMediaEntityExists() looks for the data, and which
// block size uploadMediaData() passes on. A type added here changes both.
bool isHeldInMemory(const KVMedia* media)
{
    const KVConnection::KVMediaType type = media->type();
    return type == KVConnection::KVMediaTypeImage || type == KVConnection::KVMediaTypeFont
           || type == KVConnection::KVMediaTypeEpub;
}

// The cast is unchecked, so Record has to be the class that the list's type name was loaded for.
// The pointers are shared with the source list; no object is copied.
template <typename Record>
QList<Record*> typed(const QList<KVBusinessLogicObject*>& objects)
{
    QList<Record*> records;
    records.reserve(objects.size());
    for (KVBusinessLogicObject* object : objects)
        records.append(static_cast<Record*>(object));
    return records;
}

// Needed because a QList of derived pointers does not convert to a QList of base pointers,
// although each pointer does.
template <typename Record>
QList<KVBusinessLogicObject*> untyped(const QList<Record*>& records)
{
    QList<KVBusinessLogicObject*> objects;
    for (Record* record : records)
        objects.append(record);
    return objects;
}

// Stores the address of the list, not a copy, so the list must outlive the invokeMethod() call it
// is passed to. A queued call makes its own copy before it returns, which is why send() can pass a
// local list.
template <typename Record>
QGenericArgument listArgument(const char* typeName, const QList<Record*>& list)
{
    return QGenericArgument(typeName, &list);
}

// Left without a general body on purpose of use: a record type with no specialization below fails
// at link time. The strings must match the parameter names in the slot signatures, because
// invokeMethod() finds a method by comparing text.
template <typename Record>
const char* listTypeName();
template <> const char* listTypeName<KVCategory>() { return "KVCategoryList"; }
template <> const char* listTypeName<KVLesson>() { return "KVLessonList"; }
template <> const char* listTypeName<KVFileCard>() { return "KVFilecardList"; }
template <> const char* listTypeName<KVFilecardUserdata>() { return "KVFilecardUserdataList"; }
template <> const char* listTypeName<KVFilecardUserdataNote>() { return "KVFilecardUserdataNoteList"; }
template <> const char* listTypeName<KVMedia>() { return "KVMediaList"; }
template <> const char* listTypeName<KVLearnSelection>() { return "KVLearnselectionList"; }
template <> const char* listTypeName<KVFilecardLearningMethod>() { return "KVFilecardLearningMethodList"; }
template <> const char* listTypeName<KVLearningHistory>() { return "KVLearningHistoryList"; }
template <> const char* listTypeName<KVFilecardStatistics>() { return "KVFilecardStatisticList"; }
template <> const char* listTypeName<KVConfig>() { return "KVConfigList"; }
template <> const char* listTypeName<KVAnswerStatistics>() { return "KVAnswerStatisticsList"; }

// A reply slot's name without its parameter list, for calling it directly.
QByteArray methodName(const char* slot)
{
    // The SIGNAL and SLOT macros put one digit before the signature, which is skipped here, and
    // invokeMethod() wants the bare name: "1slotCategoriesUpdated(KVCategoryList)" becomes
    // "slotCategoriesUpdated".
    QByteArray name(slot + 1);
    return name.left(name.indexOf('('));
}
}

// Registering the enum by name lets it travel as an argument through queued connections.
KVSynchronizerUpload::KVSynchronizerUpload()
{
    qRegisterMetaType<KVSynchronizerUpload::KVQuotaExceedType>("KVSynchronizerUpload::KVQuotaExceedType");
}

// Media handed to the REST client are taken out of m_owned while it has them, so they are not
// deleted here.
KVSynchronizerUpload::~KVSynchronizerUpload()
{
    qDeleteAll(m_owned);
}

// Must be called before startUploadSync(), whose first step already loads from the database. The
// pointer is only kept; this class does not delete it.
void KVSynchronizerUpload::setDBInstance(KVDatabase* database)
{
    m_pDatabase = database;
}

// The mark holds for one run: clear() sets it back to the epoch.
void KVSynchronizerUpload::setLastSyncTimestamp(const QDateTime& mark)
{
    m_lastSyncTimestamp = mark;
}

// Takes the names from the download, so that both directions name a type alike in their messages.
QString KVSynchronizerUpload::getObjectName(KVConnection::KVObjectType type)
{
    return KVSynchronizerDownload::getObjectName(type);
}

// ---- The frame of a step ----

void KVSynchronizerUpload::startUploadSync()
{
    logInfo(KVTextId::LogUploadStart);
    KVErrorObj::registerMetaTypes();
    // Until the first step sets a type, a failure is told with the general message instead of one
    // that names a type.
    m_currentObjectType = KVConnection::KVObjectTypeUnknown;
    // Removes what an earlier run may have left connected. The connection below is not a unique
    // one, so a second copy of it would run slotHandleError() twice for one error.
    disconnectAllSignals();
    // A direct connection runs the handler inside the emit, so the error is marked as handled
    // before the code that raised it goes on.
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)), Qt::DirectConnection);
    m_running = true;
    // Returns once a request is on its way. When no type has anything to send, the whole chain
    // runs inside this call, and the success signal is emitted before startUploadSync() returns;
    // listeners have to be connected beforehand.
    uploadChangedCategories();
}

// Sets m_currentObjectType, which failAtCurrentType() later reads to name the type at which the
// run stopped. It therefore has to come before the type's first load or request.
void KVSynchronizerUpload::beginType(KVConnection::KVObjectType type, qint64 logTextId)
{
    emit signalObjectTypeProcessed(type);
    logInfo(logTextId);
    m_currentObjectType = type;
}

// The loaded objects belong to m_owned from here on, and their ids go into m_changedObjects under
// the type name. Only recorded ids get their flag cleared at the end, so an object that first
// changes after its type was loaded keeps its flag for the next run.
QList<KVBusinessLogicObject*> KVSynchronizerUpload::loadChangedObjectsOfType(const QString& typeName)
{
    KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::LogUploadLoading).arg(typeName));
    QList<KVBusinessLogicObject*> objects;
    m_pDatabase->loadChangedObjectsOfType(typeName, objects);
    m_owned.append(objects);
    for (KVBusinessLogicObject* object : qAsConst(objects))
        m_changedObjects.insert(typeName, object->getID());
    return objects;
}

// A cloud id other than 0 means the server knows the object. Objects with cloud ids 0, 77 and 0
// give two to create and one to update, each list in the order of loading. Callers choose which
// list goes first.
KVSynchronizerUpload::Split KVSynchronizerUpload::loadAndSplit(KVConnection::KVObjectType type,
                                                               const QString& typeName)
{
    Split split;
    const QList<KVBusinessLogicObject*> objects = loadChangedObjectsOfType(typeName);
    reportLoopCounts(type, objects.size());
    for (KVBusinessLogicObject* object : objects) {
        // The id is read as a Qt property, because the list holds base class pointers. An object
        // without such a property yields an invalid QVariant, which converts to 0 and so counts as
        // new.
        if (object->property("cloudID").toLongLong() != 0)
            split.toUpdate.append(object);
        else
            split.toCreate.append(object);
    }
    return split;
}

// The count of objects still to hand on, at every 50th and then at each of the last 49.
void KVSynchronizerUpload::reportLoopCounts(KVConnection::KVObjectType type, int count)
{
    // For a count of 120 this emits 100, 50 and then 49 down to 1, which makes 51 signals instead
    // of 120. A count of 0 emits nothing.
    for (int remaining = count; remaining > 0; --remaining) {
        if (remaining % 50 == 0 || remaining < 50)
            emit signalCurrentObjectCount(type, remaining);
    }
}

// An empty list sends nothing: its reply slot runs at once. Otherwise the
// request leaves from the event loop and the reply comes to the slot.
template <typename Record>
void KVSynchronizerUpload::send(const char* operation, const char* replySignal, const char* replySlot,
                                const QList<KVBusinessLogicObject*>& objects)
{
    const QList<Record*> records = typed<Record>(objects);
    // The reply slot is called directly with the empty list, so a type with nothing to send still
    // moves the chain on. Consecutive empty steps nest in one call stack, and code placed after a
    // send() may run when later steps have already begun.
    if (records.isEmpty()) {
        QMetaObject::invokeMethod(this, methodName(replySlot), Qt::DirectConnection,
                                  listArgument(listTypeName<Record>(), records));
        return;
    }
    // Connected before the request is queued, so that the reply cannot be missed. The unique
    // connection keeps a slot from running twice for one reply.
    connect(client(), replySignal, this, replySlot, Qt::UniqueConnection);
    // The queued call copies the list but not the objects in it. They have to stay alive until the
    // reply, which m_owned sees to for every type but media.
    QMetaObject::invokeMethod(client(), operation, Qt::QueuedConnection, listArgument(listTypeName<Record>(), records));
}

// Like send(), but the request travels over a signal of this object that is connected to the
// client's slot. That connection follows Qt's automatic rule: within one thread the client's slot
// runs during the emit, across threads it is queued.
template <typename Record>
void KVSynchronizerUpload::sendThroughSignal(const char* ownSignal, const char* clientSlot, const char* replySignal,
                                             const char* replySlot, const QList<KVBusinessLogicObject*>& objects)
{
    const QList<Record*> records = typed<Record>(objects);
    if (records.isEmpty()) {
        QMetaObject::invokeMethod(this, methodName(replySlot), Qt::DirectConnection,
                                  listArgument(listTypeName<Record>(), records));
        return;
    }
    connect(this, ownSignal, client(), clientSlot, Qt::UniqueConnection);
    // Has to stand before the emit below, since the client may run, and even answer, while the
    // signal is still being emitted.
    connect(client(), replySignal, this, replySlot, Qt::UniqueConnection);
    // A signal is an invokable method too, so calling it by name emits it.
    QMetaObject::invokeMethod(this, methodName(ownSignal), Qt::DirectConnection,
                              listArgument(listTypeName<Record>(), records));
}

// Create and update of a type mostly answer with the same signal. The slot just served must be
// disconnected before the next request, or the second reply would run the first slot again and
// repeat the step. After an empty list nothing was connected, and the call has no effect.
void KVSynchronizerUpload::replyArrived(const char* replySignal, const char* replySlot)
{
    disconnect(client(), replySignal, this, replySlot);
}

// ---- Categories, lessons, cards, user data, notes ----

void KVSynchronizerUpload::uploadChangedCategories()
{
    // Known categories are updated first; the new ones wait in m_secondOperation until the reply
    // to the update.
    beginType(KVConnection::KVObjectTypeCategory, KVTextId::LogUploadCategories);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeCategory, KVSyncedTypes::typeName(KVSyncedTypes::Category));
    m_secondOperation = split.toCreate;
    send<KVCategory>("updateCategoryList", SIGNAL(signalCategoriesCreatedOrUpdated(KVCategoryList)),
                     SLOT(slotCategoriesUpdated(KVCategoryList)), split.toUpdate);
}

// The reply's list is not needed: what goes out next was set aside when the step began.
void KVSynchronizerUpload::slotCategoriesUpdated(KVCategoryList)
{
    replyArrived(SIGNAL(signalCategoriesCreatedOrUpdated(KVCategoryList)), SLOT(slotCategoriesUpdated(KVCategoryList)));
    logInfo(KVTextId::LogUploadCreateCategories);
    send<KVCategory>("createCategories", SIGNAL(signalCategoriesCreatedOrUpdated(KVCategoryList)),
                     SLOT(slotCategoriesCreated(KVCategoryList)), m_secondOperation);
}

// Lessons are loaded only now, after both category replies, so that they are read from the
// database as those replies left it.
void KVSynchronizerUpload::slotCategoriesCreated(KVCategoryList)
{
    replyArrived(SIGNAL(signalCategoriesCreatedOrUpdated(KVCategoryList)), SLOT(slotCategoriesCreated(KVCategoryList)));
    uploadChangedLessons();
}

// New lessons go first, so that the known ones moved under them find their new parents.
void KVSynchronizerUpload::uploadChangedLessons()
{
    beginType(KVConnection::KVObjectTypeLesson, KVTextId::LogUploadLessons);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeLesson, KVSyncedTypes::typeName(KVSyncedTypes::Lesson));
    // The reverse of the categories: here the known objects wait and the new ones go out at once.
    m_secondOperation = split.toUpdate;
    send<KVLesson>("createLessons", SIGNAL(signalLessonsCreatedOrUpdated(KVLessonList)),
                   SLOT(slotLessonsCreated(KVLessonList)), split.toCreate);
}

void KVSynchronizerUpload::slotLessonsCreated(KVLessonList)
{
    replyArrived(SIGNAL(signalLessonsCreatedOrUpdated(KVLessonList)), SLOT(slotLessonsCreated(KVLessonList)));
    // beginType() has announced lessons already, so a listener gets this type twice in one run and
    // must not take the number of signals for the number of types.
    emit signalObjectTypeProcessed(KVConnection::KVObjectTypeLesson);
    logInfo(KVTextId::LogUploadLessons);
    // The parents' new cloud ids are in the database now; the known lessons read them again.
    for (KVBusinessLogicObject* object : qAsConst(m_secondOperation)) {
        auto* lesson = static_cast<KVLesson*>(object);
        // Applies only to a lesson that has a local parent but no cloud id for it. With parent key
        // 12 and parent cloud id 0, the id that the create reply gave lesson 12 is looked up; a
        // top lesson with parent key 0 is left as it is.
        if (lesson->getParentlessonForeignkey() > 0 && lesson->getParentLessonCloudID() <= 0)
            lesson->setParentLessonCloudID(m_pDatabase->getCloudIDForLocalID(
                lesson->getParentlessonForeignkey(), KVSyncedTypes::tableName(KVSyncedTypes::Lesson)));
    }
    send<KVLesson>("updateLessonList", SIGNAL(signalLessonsCreatedOrUpdated(KVLessonList)),
                   SLOT(slotLessonsUpdated(KVLessonList)), m_secondOperation);
}

void KVSynchronizerUpload::slotLessonsUpdated(KVLessonList)
{
    replyArrived(SIGNAL(signalLessonsCreatedOrUpdated(KVLessonList)), SLOT(slotLessonsUpdated(KVLessonList)));
    uploadChangedFilecards();
}

void KVSynchronizerUpload::uploadChangedFilecards()
{
    beginType(KVConnection::KVObjectTypeFilecard, KVTextId::LogUploadFilecards);
    // Cards are loaded after the lesson replies but can still hold no lesson cloud id, hence the
    // look-up below for both lists.
    const Split split = loadAndSplit(KVConnection::KVObjectTypeFilecard, KVSyncedTypes::typeName(KVSyncedTypes::Filecard));
    // Cards of lessons created in this run read their lesson's new cloud id.
    for (KVBusinessLogicObject* object : split.toCreate + split.toUpdate) {
        auto* card = static_cast<KVFileCard*>(object);
        if (card->getLessonCloudID() <= 0)
            card->setLessonCloudID(m_pDatabase->getCloudIDForLocalID(card->getLessonForeignKey(),
                                                                     KVSyncedTypes::tableName(KVSyncedTypes::Lesson)));
    }
    // The whole set is remembered to be compared with the ids from both replies in
    // keepCardsLeftOutChanged(). The pointers stay valid meanwhile because m_owned keeps the
    // cards.
    m_cards = split.toCreate + split.toUpdate;
    m_takenCardIds.clear();
    m_secondOperation = split.toCreate;
    sendThroughSignal<KVFileCard>(SIGNAL(signalUpdateFilecardList(KVFilecardList)),
                                  SLOT(updateFilecardList(KVFilecardList)),
                                  SIGNAL(signalFilecardsCreatedOrUpdated(KVFilecardList)),
                                  SLOT(slotFilecardsUpdated(KVFilecardList)), split.toUpdate);
}

// Unlike most reply slots, this one uses the list: it tells which cards really went up. With
// nothing to update it is empty, and no card is marked as taken.
void KVSynchronizerUpload::slotFilecardsUpdated(KVFilecardList list)
{
    replyArrived(SIGNAL(signalFilecardsCreatedOrUpdated(KVFilecardList)), SLOT(slotFilecardsUpdated(KVFilecardList)));
    takeCards(list);
    // The update signal has done its work for this run. After an empty update it was never
    // connected, and the call does nothing.
    disconnect(this, SIGNAL(signalUpdateFilecardList(KVFilecardList)), client(),
               SLOT(updateFilecardList(KVFilecardList)));
    logInfo(KVTextId::LogUploadCreateFilecards);
    sendThroughSignal<KVFileCard>(SIGNAL(signalCreateFilecards(KVFilecardList)), SLOT(createFilecards(KVFilecardList)),
                                  SIGNAL(signalFilecardsCreatedOrUpdated(KVFilecardList)),
                                  SLOT(slotFilecardsCreated(KVFilecardList)), m_secondOperation);
}

void KVSynchronizerUpload::slotFilecardsCreated(KVFilecardList list)
{
    replyArrived(SIGNAL(signalFilecardsCreatedOrUpdated(KVFilecardList)), SLOT(slotFilecardsCreated(KVFilecardList)));
    disconnect(this, SIGNAL(signalCreateFilecards(KVFilecardList)), client(), SLOT(createFilecards(KVFilecardList)));
    // The second reply must be added before the comparison below, or every newly created card
    // would count as left out.
    takeCards(list);
    keepCardsLeftOutChanged();
    uploadChangedUserdata();
}

// Collects local ids, the same key that m_changedObjects uses, so the two can be compared. Called
// once for each of the two card replies.
void KVSynchronizerUpload::takeCards(const KVFilecardList& taken)
{
    for (const KVFileCard* card : taken)
        m_takenCardIds.insert(card->getID());
}

// A card the REST client could not write went up in no list: it keeps its
// changed flag, so that the next run sends it again.
void KVSynchronizerUpload::keepCardsLeftOutChanged()
{
    const QString cardType = KVSyncedTypes::typeName(KVSyncedTypes::Filecard);
    QStringList leftOut;
    // With cards 4, 7 and 9 loaded and 4 and 9 in the replies, card 7 is taken out of
    // m_changedObjects and named in the warning. The run goes on; a card left out does not fail
    // it.
    for (const KVBusinessLogicObject* card : qAsConst(m_cards)) {
        if (m_takenCardIds.contains(card->getID()))
            continue;
        m_changedObjects.remove(cardType, card->getID());
        leftOut << QString::number(card->getID());
    }
    // Only the pointers are dropped here; the cards themselves live on in m_owned until clear().
    m_cards.clear();
    m_takenCardIds.clear();
    if (leftOut.isEmpty())
        return;
    KVLogger::instance()->logWarning(KVLanguageText::sys(KVTextId::LogUploadCardsLeftOut)
                                         .arg(leftOut.size())
                                         .arg(leftOut.join(QStringLiteral(", "))));
}

void KVSynchronizerUpload::uploadChangedUserdata()
{
    beginType(KVConnection::KVObjectTypeFilecardUserdata, KVTextId::LogUploadUserdata);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeFilecardUserdata,
                                     KVSyncedTypes::typeName(KVSyncedTypes::FilecardUserdata));
    // User data of a card created in the step before may still lack the card's cloud id. It is
    // looked up by the card's local key for both lists, as either may hold such a record.
    for (KVBusinessLogicObject* object : split.toCreate + split.toUpdate) {
        auto* data = static_cast<KVFilecardUserdata*>(object);
        if (data->getFilecardCloudID() <= 0)
            data->setFilecardCloudID(m_pDatabase->getCloudIDForLocalID(
                int(data->getFilecardLocalID()), KVSyncedTypes::tableName(KVSyncedTypes::Filecard)));
    }
    // New records go first here and the known ones wait, as with the lessons.
    m_secondOperation = split.toUpdate;
    send<KVFilecardUserdata>("createFilecardUserdata",
                             SIGNAL(signalFilecardUserdataCreatedOrUpdated(KVFilecardUserdataList)),
                             SLOT(slotFilecardUserdataCreated(KVFilecardUserdataList)), split.toCreate);
}

void KVSynchronizerUpload::slotFilecardUserdataCreated(KVFilecardUserdataList)
{
    replyArrived(SIGNAL(signalFilecardUserdataCreatedOrUpdated(KVFilecardUserdataList)),
                 SLOT(slotFilecardUserdataCreated(KVFilecardUserdataList)));
    send<KVFilecardUserdata>("updateFilecardUserdataList",
                             SIGNAL(signalFilecardUserdataCreatedOrUpdated(KVFilecardUserdataList)),
                             SLOT(slotFilecardUserdataUpdated(KVFilecardUserdataList)), m_secondOperation);
}

// Notes can start only from here, because a note refers to its user data record by cloud id, and
// new records get theirs in this step.
void KVSynchronizerUpload::slotFilecardUserdataUpdated(KVFilecardUserdataList)
{
    replyArrived(SIGNAL(signalFilecardUserdataCreatedOrUpdated(KVFilecardUserdataList)),
                 SLOT(slotFilecardUserdataUpdated(KVFilecardUserdataList)));
    uploadChangedNotes();
}

void KVSynchronizerUpload::uploadChangedNotes()
{
    // The step does without beginType(): it logs and sets the type by itself, and the announcement
    // to listeners follows in slotFilecardUserdataNotesCreated(). The type still has to be set
    // before loading, for the failure message.
    logInfo(KVTextId::LogUploadNotes);
    m_currentObjectType = KVConnection::KVObjectTypeFilecardUserdataNote;
    const Split split = loadAndSplit(KVConnection::KVObjectTypeFilecardUserdataNote,
                                     KVSyncedTypes::typeName(KVSyncedTypes::FilecardUserdataNote));
    for (KVBusinessLogicObject* object : split.toCreate + split.toUpdate) {
        auto* note = static_cast<KVFilecardUserdataNote*>(object);
        // A note hangs on a user data record, not on a card, so the look-up goes to the user data
        // table.
        if (note->getFilecardUserdataCloudID() <= 0)
            note->setFilecardUserdataCloudID(m_pDatabase->getCloudIDForLocalID(
                int(note->getFilecardUserdataLocalID()), KVSyncedTypes::tableName(KVSyncedTypes::FilecardUserdata)));
    }
    m_secondOperation = split.toUpdate;
    send<KVFilecardUserdataNote>("createFilecardUserdataNotes",
                                 SIGNAL(signalFilecardUserdataNoteCreatedOrUpdated(KVFilecardUserdataNoteList)),
                                 SLOT(slotFilecardUserdataNotesCreated(KVFilecardUserdataNoteList)), split.toCreate);
}

void KVSynchronizerUpload::slotFilecardUserdataNotesCreated(KVFilecardUserdataNoteList)
{
    replyArrived(SIGNAL(signalFilecardUserdataNoteCreatedOrUpdated(KVFilecardUserdataNoteList)),
                 SLOT(slotFilecardUserdataNotesCreated(KVFilecardUserdataNoteList)));
    emit signalObjectTypeProcessed(KVConnection::KVObjectTypeFilecardUserdataNote);
    send<KVFilecardUserdataNote>("updateFilecardUserdataNoteList",
                                 SIGNAL(signalFilecardUserdataNoteCreatedOrUpdated(KVFilecardUserdataNoteList)),
                                 SLOT(slotFilecardUserdataNotesUpdated(KVFilecardUserdataNoteList)), m_secondOperation);
}

void KVSynchronizerUpload::slotFilecardUserdataNotesUpdated(KVFilecardUserdataNoteList)
{
    replyArrived(SIGNAL(signalFilecardUserdataNoteCreatedOrUpdated(KVFilecardUserdataNoteList)),
                 SLOT(slotFilecardUserdataNotesUpdated(KVFilecardUserdataNoteList)));
    uploadChangedMedia();
}

// ---- Media ----

void KVSynchronizerUpload::uploadChangedMedia()
{
    beginType(KVConnection::KVObjectTypeMedia, KVTextId::LogUploadMedia);
    QList<KVBusinessLogicObject*> toUpdate;
    // takeMedium() appends to this list instead of replacing it, so the notes still in it from the
    // step before have to go first.
    m_secondOperation.clear();
    m_mediaToSendAgainIds.clear();
    const QList<KVBusinessLogicObject*> media = loadChangedObjectsOfType(KVSyncedTypes::typeName(KVSyncedTypes::Media));
    // Gives the total once, and also when it is 0, instead of counting down. The countdown comes
    // later, with the replies to the data uploads.
    emit signalCurrentObjectCount(KVConnection::KVObjectTypeMedia, media.size());
    for (KVBusinessLogicObject* object : media)
        takeMedium(static_cast<KVMedia*>(object), toUpdate);
    // Ids are kept instead of pointers, because an unconfirmed medium may be deleted by the time
    // the reply is compared with what was sent.
    QSet<int> sentIds;
    for (KVBusinessLogicObject* object : qAsConst(toUpdate)) {
        sentIds.insert(object->getID());
        m_owned.removeOne(object);
    }
    // The REST client deletes what the server does not confirm: the sent media are its own until the reply.
    m_sentMediaIds = sentIds;
    send<KVMedia>("updateMediaList", SIGNAL(signalMediaUpdatedOrCreated(KVMediaList)),
                  SLOT(slotMediaUpdatedUploadData(KVMediaList)), toUpdate);
}

// Sorts one medium. With a cloud id it goes to the update list, whatever the state of its data;
// without one it is set aside for creation. A medium without a cloud id that is removed or a web
// formula goes to neither list: it stays in m_owned, and since its id was recorded at loading, its
// flag is cleared at the end of a successful run.
void KVSynchronizerUpload::takeMedium(KVMedia* media, QList<KVBusinessLogicObject*>& toUpdate)
{
    if (media->getMediaCloudID() != 0) {
        // A medium that the server knows but whose state is still MediaStateCreated has its data
        // outstanding. Its id is noted so that the data follows after the update; a removed medium
        // needs no data.
        if (media->getInternalMediaState() == KVMedia::MediaStateCreated
            && media->getStatus() != KVConnection::KVObjectStatusRemoved) {
            if (checkMediaEntityExists(media)) {
                m_mediaToSendAgainIds.insert(media->getID());
            } else {
                KVLogger::instance()->logWarning(KVLanguageText::sys(KVTextId::LogUploadNoMediaData));
                // Without data there is nothing to send, so the state is moved on and stored.
                // Otherwise the condition above would hold again in each later run.
                media->setInternalMediaState(KVMedia::MediaStateReceived);
                media->setModified(false);
                storeMedium(media);
            }
        }
        toUpdate.append(media);
    } else if (media->getStatus() != KVConnection::KVObjectStatusRemoved && !media->isWebFormula()) {
        m_secondOperation.append(media);
    }
}

// Media the server did not confirm keep their changed flag, so that the next run sends them again.
void KVSynchronizerUpload::forgetUnconfirmedMedia(const QSet<int>& sentIds, const KVMediaList& confirmed)
{
    // Takes the confirmed ids away from the sent ones: sent 3, 5 and 8 with 3 and 8 confirmed
    // leaves 5. That id leaves m_changedObjects, so its flag is not cleared at the end, and it
    // leaves the media whose data is to be sent again.
    QSet<int> unconfirmed = sentIds;
    for (KVMedia* media : confirmed)
        unconfirmed.remove(media->getID());
    const QString mediaType = KVSyncedTypes::typeName(KVSyncedTypes::Media);
    for (int id : qAsConst(unconfirmed)) {
        m_changedObjects.remove(mediaType, id);
        m_mediaToSendAgainIds.remove(id);
    }
}

// Takes the confirmed media back from the client. Those with outstanding data wait in
// m_mediaToSendAgain and return to m_owned only with their data reply; the others return at once.
void KVSynchronizerUpload::slotMediaUpdatedUploadData(KVMediaList list)
{
    replyArrived(SIGNAL(signalMediaUpdatedOrCreated(KVMediaList)), SLOT(slotMediaUpdatedUploadData(KVMediaList)));
    forgetUnconfirmedMedia(m_sentMediaIds, list);
    m_mediaToSendAgain.clear();
    for (KVMedia* media : list) {
        if (m_mediaToSendAgainIds.contains(media->getID()))
            m_mediaToSendAgain.append(media);
        else
            m_owned.append(media);
    }
    logInfo(KVTextId::LogUploadCreateMedia);
    // The check is made here and not left to send(), as the media must first change hands. With no
    // new media the run goes straight to the data phase, without passing through
    // slotMediaCreated().
    if (!m_secondOperation.isEmpty()) {
        // The set is used a second time, now for the media to be created, so the updated ones have
        // to be cleared out. Left in, they would count as unconfirmed in the create reply and keep
        // their changed flags.
        m_sentMediaIds.clear();
        for (KVBusinessLogicObject* object : qAsConst(m_secondOperation)) {
            m_sentMediaIds.insert(object->getID());
            m_owned.removeOne(object);
        }
        send<KVMedia>("createMediaEntities", SIGNAL(signalMediaUpdatedOrCreated(KVMediaList)),
                      SLOT(slotMediaCreated(KVMediaList)), m_secondOperation);
        return;
    }
    startMediaDataPhase();
}

void KVSynchronizerUpload::slotMediaCreated(KVMediaList list)
{
    replyArrived(SIGNAL(signalMediaUpdatedOrCreated(KVMediaList)), SLOT(slotMediaCreated(KVMediaList)));
    logInfo(KVTextId::LogUploadMediaCreated);
    forgetUnconfirmedMedia(m_sentMediaIds, list);
    m_secondOperation.clear();
    // Every medium the server has just created still needs its data, so the confirmed list becomes
    // the queue.
    m_mediaDataQueue = list;
    // Stored before the data goes up, so that what the reply brought is not lost if the data phase
    // breaks off.
    storeMediaTogether(list);
    startMediaDataPhase();
}

// One transaction for all: a commit of its own would write and sync each image's data apart.
void KVSynchronizerUpload::storeMediaTogether(const KVMediaList& media)
{
    // The second argument keeps Qt from opening a closed connection. If no transaction could be
    // started, the media are still stored, each by itself, and there is nothing to commit.
    KVTransactionScope transaction(QSqlDatabase::database(m_pDatabase->connectionName(), false));
    for (KVMedia* medium : media)
        storeMedium(medium);
    if (transaction.isOpen() && !transaction.commit())
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogUploadMediaStoreFailed));
}

// A failed store is logged and not returned, so callers go on with the next medium.
void KVSynchronizerUpload::storeMedium(KVMedia* media)
{
    if (!m_pDatabase->storeMedia(*media))
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogUploadMediaStoreFailed));
}

// Data of newly created media goes first. The media to be sent again are taken up here only if
// there are no new ones; otherwise slotSingleDataUpdatedAfterCreate() takes them up when the queue
// runs empty.
void KVSynchronizerUpload::startMediaDataPhase()
{
    if (m_mediaDataQueue.isEmpty()) {
        m_mediaDataQueue = m_mediaToSendAgain;
        m_mediaToSendAgain.clear();
    }
    if (m_mediaDataQueue.isEmpty()) {
        slotMediaCreatedAndDataUploaded(KVMediaList());
        return;
    }
    // Stays connected for the whole phase, since the same slot serves each medium in turn; it is
    // removed with the last reply.
    connect(client(), SIGNAL(signalSingleMediaUpdated(KVMedia*)), this, SLOT(slotSingleDataUpdatedAfterCreate(KVMedia*)),
            Qt::UniqueConnection);
    uploadMediaData();
}

// Needs a queue that is not empty. The medium stays at its head until the reply removes it, so one
// medium's data is requested at a time.
void KVSynchronizerUpload::uploadMediaData()
{
    logInfo(KVTextId::LogUploadNextMediaData);
    KVMedia* media = m_mediaDataQueue.first();
    // Media held in memory pass a block size of 0, the others 16400.
    QMetaObject::invokeMethod(client(), "updateMediaEntityAsOctet", Qt::QueuedConnection, Q_ARG(KVMedia*, media),
                              Q_ARG(qlonglong, isHeldInMemory(media) ? 0 : StoredBlockSize));
}

void KVSynchronizerUpload::slotSingleDataUpdatedAfterCreate(KVMedia* media)
{
    // The head is removed whatever the reply holds. A null medium is thus passed over without a
    // new state, and the phase continues instead of waiting on it.
    if (!m_mediaDataQueue.isEmpty())
        m_mediaDataQueue.removeFirst();
    // Counts the current queue only, so the number can rise again: with 2 new media and 3 to send
    // again, listeners get 1, 0, 2, 1, 0.
    emit signalCurrentObjectCount(KVConnection::KVObjectTypeMedia, m_mediaDataQueue.size());
    logInfo(KVTextId::LogUploadMediaDataSent);
    if (media) {
        // The state is only ever raised here: a medium already past MediaStateCreated keeps its
        // state.
        if (media->getInternalMediaState() <= KVMedia::MediaStateCreated)
            media->setInternalMediaState(KVMedia::MediaStateUploaded);
        takeUploadedMedium(media);
    }
    // The phase is over only when both lists are empty. The last batch may be only partly filled,
    // so it is stored here before the selections start.
    if (m_mediaDataQueue.isEmpty() && m_mediaToSendAgain.isEmpty()) {
        disconnect(client(), SIGNAL(signalSingleMediaUpdated(KVMedia*)), this,
                   SLOT(slotSingleDataUpdatedAfterCreate(KVMedia*)));
        storeUploadedMedia();
        slotMediaCreatedAndDataUploaded(KVMediaList());
        return;
    }
    if (m_mediaDataQueue.isEmpty()) {
        m_mediaDataQueue = m_mediaToSendAgain;
        m_mediaToSendAgain.clear();
    }
    uploadMediaData();
}

// The medium is back from the client, so m_owned takes it again; the batch only refers to it. When
// add() returns true, the collected media are written at once instead of waiting for the end of
// the phase.
void KVSynchronizerUpload::takeUploadedMedium(KVMedia* media)
{
    m_owned.append(media);
    if (m_uploadedMedia.add(media))
        storeUploadedMedia();
}

// A medium whose state is lost to a cut run only has its data sent once more.
void KVSynchronizerUpload::storeUploadedMedia()
{
    // clear() calls this at the end of each run too, often with nothing collected; the check
    // spares an empty transaction.
    if (!m_uploadedMedia.isEmpty())
        storeMediaTogether(m_uploadedMedia.take());
}

// Both ways out of the media step meet here: no data to send at all, and the last data reply. The
// list parameter is not used.
void KVSynchronizerUpload::slotMediaCreatedAndDataUploaded(KVMediaList)
{
    uploadChangedSelections();
}

// Tells whether there is data to send for a medium. A false answer makes takeMedium() give up on
// the data, not on the medium's update.
bool KVSynchronizerUpload::checkMediaEntityExists(KVMedia* media)
{
    if (!media) {
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogUploadMediaNull));
        return false;
    }
    // For these types the bytes in the object count, and no file is looked for.
    if (isHeldInMemory(media))
        return !media->getMediaAsBytes().isEmpty();
    switch (media->type()) {
    case KVConnection::KVMediaTypeAudio:
    case KVConnection::KVMediaTypeVideo:
    case KVConnection::KVMediaTypeStreamingVideo:
    case KVConnection::KVMediaTypeAttachment:
        break;
    // A type that is neither held in memory nor listed above has no known place for its data, so
    // it counts as having none.
    default:
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogUploadUnknownMediaType));
        return false;
    }
    const QString name = media->getMediaName();
    // The name is joined to the media folder below. A single dot is refused separately because
    // "folder/." names the folder itself, for which QFile::exists() would answer true.
    if (!KVMedia::isPlainMediaName(name) || name == QLatin1String("."))
        return false;
    // Asking for the media folder can throw. The exception ends here and counts as missing data,
    // so it does not break off the loop over the media.
    try {
        return QFile::exists(QStringLiteral("%1/%2").arg(KVSettingsService::getDefaultMediaDir(), name));
    } catch (const KVException&) {
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogUploadNoMediaFolder));
        return false;
    }
}

// ---- Learn selections, learning states, histories, statistics, options, answer log ----

void KVSynchronizerUpload::uploadChangedSelections()
{
    // From here on each type needs just one request: new and known objects go up together, the new
    // ones first, so m_secondOperation is not used. The split still serves to report the counts.
    beginType(KVConnection::KVObjectTypeLearnselection, KVTextId::LogUploadSelections);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeLearnselection,
                                     KVSyncedTypes::typeName(KVSyncedTypes::LearnSelection));
    send<KVLearnSelection>("updateLearnselectionList", SIGNAL(signalLearnselectionListUpdated(KVLearnselectionList)),
                           SLOT(slotLearnselectionUpdated(KVLearnselectionList)), split.toCreate + split.toUpdate);
}

void KVSynchronizerUpload::slotLearnselectionUpdated(KVLearnselectionList)
{
    replyArrived(SIGNAL(signalLearnselectionListUpdated(KVLearnselectionList)),
                 SLOT(slotLearnselectionUpdated(KVLearnselectionList)));
    uploadChangedLearningMethods();
}

void KVSynchronizerUpload::uploadChangedLearningMethods()
{
    beginType(KVConnection::KVObjectTypeFilecardLearningMethod, KVTextId::LogUploadLearningMethods);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeFilecardLearningMethod,
                                     KVSyncedTypes::typeName(KVSyncedTypes::FilecardLearningMethod));
    // The connection from this signal to the client is not removed in the reply slot, as it is for
    // cards; it stays until disconnectAllSignals() at the end of the run.
    sendThroughSignal<KVFilecardLearningMethod>(
        SIGNAL(signalUpdateFilecardLearningMethodList(KVFilecardLearningMethodList)),
        SLOT(updateFilecardLearningMethodList(KVFilecardLearningMethodList)),
        SIGNAL(signalFilecardLearningMethodListUpdated(KVFilecardLearningMethodList)),
        SLOT(slotFilecardLearningMethodUpdated(KVFilecardLearningMethodList)), split.toCreate + split.toUpdate);
}

void KVSynchronizerUpload::slotFilecardLearningMethodUpdated(KVFilecardLearningMethodList)
{
    replyArrived(SIGNAL(signalFilecardLearningMethodListUpdated(KVFilecardLearningMethodList)),
                 SLOT(slotFilecardLearningMethodUpdated(KVFilecardLearningMethodList)));
    uploadChangedHistories();
}

void KVSynchronizerUpload::uploadChangedHistories()
{
    beginType(KVConnection::KVObjectTypeLearningHistory, KVTextId::LogUploadHistories);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeLearningHistory,
                                     KVSyncedTypes::typeName(KVSyncedTypes::LearningHistory));
    send<KVLearningHistory>("updateLearningHistoryList", SIGNAL(signalLearningHistoryListUpdated(KVLearningHistoryList)),
                            SLOT(slotLearningHistoryListUpdated(KVLearningHistoryList)),
                            split.toCreate + split.toUpdate);
}

void KVSynchronizerUpload::slotLearningHistoryListUpdated(KVLearningHistoryList)
{
    replyArrived(SIGNAL(signalLearningHistoryListUpdated(KVLearningHistoryList)),
                 SLOT(slotLearningHistoryListUpdated(KVLearningHistoryList)));
    uploadChangedStatistics();
}

void KVSynchronizerUpload::uploadChangedStatistics()
{
    beginType(KVConnection::KVObjectTypeFilecardStatistic, KVTextId::LogUploadStatistics);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeFilecardStatistic,
                                     KVSyncedTypes::typeName(KVSyncedTypes::FilecardStatistics));
    // As with the learning methods, the signal's connection to the client lasts until the end of
    // the run.
    sendThroughSignal<KVFilecardStatistics>(SIGNAL(signalUpdateStatisticsList(KVFilecardStatisticList)),
                                            SLOT(updateStatisticsList(KVFilecardStatisticList)),
                                            SIGNAL(signalStatisticListUpdated(KVFilecardStatisticList)),
                                            SLOT(slotFilecardStatisticsUpdated(KVFilecardStatisticList)),
                                            split.toCreate + split.toUpdate);
}

void KVSynchronizerUpload::slotFilecardStatisticsUpdated(KVFilecardStatisticList)
{
    replyArrived(SIGNAL(signalStatisticListUpdated(KVFilecardStatisticList)),
                 SLOT(slotFilecardStatisticsUpdated(KVFilecardStatisticList)));
    uploadChangedOptions();
}

void KVSynchronizerUpload::uploadChangedOptions()
{
    beginType(KVConnection::KVObjectTypeConfig, KVTextId::LogUploadOptions);
    const Split split = loadAndSplit(KVConnection::KVObjectTypeConfig, KVSyncedTypes::typeName(KVSyncedTypes::Option));
    send<KVConfig>("updateConfigValuesOfKey", SIGNAL(signalConfigValuesOfKeyUpdated(KVConfigList)),
                   SLOT(slotConfigsUpdated(KVConfigList)), split.toCreate + split.toUpdate);
}

void KVSynchronizerUpload::slotConfigsUpdated(KVConfigList)
{
    replyArrived(SIGNAL(signalConfigValuesOfKeyUpdated(KVConfigList)), SLOT(slotConfigsUpdated(KVConfigList)));
    // The options are the last type with changed flags. What follows works on the answer log
    // alone, which never enters m_changedObjects.
    uploadAnswerLog();
}

// The answer log has no changed flag: what the server took is deleted instead.
void KVSynchronizerUpload::uploadAnswerLog()
{
    m_currentObjectType = KVConnection::KVObjectTypeAnswerStatistics;
    m_answerStatistics.clear();
    // Has to run before the load below: entries for cards that got their cloud id in this run are
    // completed first, and the list is then read with those ids.
    m_pDatabase->updateAnswerStatisticsFilecardCloudIDs();
    m_pDatabase->loadAnswerStatisticsListForAllFileCards(m_answerStatistics);
    emit signalCurrentObjectCount(KVConnection::KVObjectTypeAnswerStatistics, m_answerStatistics.size());
    // The entries are loaded past loadChangedObjectsOfType(), so they have to be handed to m_owned
    // here or nothing would delete them.
    m_owned.append(untyped(m_answerStatistics));
    send<KVAnswerStatistics>("updateAllAnswerStatisticsList",
                             SIGNAL(signalAnswerStatisticsListUpdated(KVAnswerStatisticsList)),
                             SLOT(slotAnswerStatisticsUploaded(KVAnswerStatisticsList)), untyped(m_answerStatistics));
}

void KVSynchronizerUpload::slotAnswerStatisticsUploaded(KVAnswerStatisticsList)
{
    replyArrived(SIGNAL(signalAnswerStatisticsListUpdated(KVAnswerStatisticsList)),
                 SLOT(slotAnswerStatisticsUploaded(KVAnswerStatisticsList)));
    m_answerStatistics.clear();
    // Reached only through the reply or with an empty list, so a failed request leaves the log in
    // place for the next run.
    m_pDatabase->deleteAllAnswerStatisticsWithCloudId();
    uploadSuccessful();
}

// ---- The end of a run ----

void KVSynchronizerUpload::uploadSuccessful()
{
    // The order matters: the flags are cleared while m_changedObjects is still filled, clear()
    // then empties it, and the signal comes last, so that a listener finds the state of the run
    // already reset.
    disconnectAllSignals();
    disableChangedFlags();
    clear();
    emit signalUploadSynchronizationSuccessful();
}

// By now the map holds the loaded ids without the cards left out and the media not confirmed, so
// exactly those keep their flags.
void KVSynchronizerUpload::disableChangedFlags()
{
    const ParameterizedMultiMap flags = m_changedObjects;
    m_changedObjects.clear();
    m_pDatabase->disableChangedFlag(flags);
}

// Serves both ends of a run. It does not touch the changed flags in the database: after a success
// they are dealt with before, after a failure they have to stay.
void KVSynchronizerUpload::clear()
{
    disconnectAllSignals();
    m_running = false;
    m_secondOperation.clear();
    m_cards.clear();
    m_takenCardIds.clear();
    m_mediaDataQueue.clear();
    m_mediaToSendAgain.clear();
    m_mediaToSendAgainIds.clear();
    m_sentMediaIds.clear();
    m_answerStatistics.clear();
    m_changedObjects.clear();
    // Media whose data the server took keep that state when a later step fails.
    storeUploadedMedia();
    // Must follow the store above: the batch points to media that m_owned deletes here. The lists
    // emptied earlier held plain pointers to the same objects.
    qDeleteAll(m_owned);
    m_owned.clear();
    m_lastSyncTimestamp = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// The changed flags stay: the next run sends the same objects again. Cloud ids
// that create replies wrote stay too, so those objects are updated, not created twice.
void KVSynchronizerUpload::deinitializeAndClear()
{
    // Disconnected first, so that nothing the client emits while its lists are cleared comes back
    // to a run being torn down.
    disconnectAllSignals();
    client()->clearAllLists();
    m_changedObjects.clear();
    clear();
}

void KVSynchronizerUpload::disconnectAllSignals()
{
    // A null signal and slot stand for any, so this cuts each connection between the client and
    // this object, in both directions. Other receivers of the client's signals keep theirs.
    disconnect(client(), nullptr, this, nullptr);
    disconnect(this, nullptr, client(), nullptr);
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
}

// The tests go from the particular to the general: data quota, card quota, failed local write, and
// last the type in progress. Each branch returns after emitting one signal, so a run does not
// report two endings for one error.
void KVSynchronizerUpload::slotHandleError(ErrorObject* error)
{
    error->setHandledBy(QStringLiteral("KVSynchronizerUpload"), QStringLiteral("slotHandleError"), true);
    KVErrorService* errors = KVErrorService::getInstance();
    if (errors->isKnownServerError(KVErrorService::QUOTA_EXCEEDED)) {
        deinitializeAndClear();
        // Done for the data quota reported by the error service; slotQuotaExceededDataExceeded()
        // emits the same signal without this step.
        m_pDatabase->incrementModifiedDateOfChangedObjects();
        emit signalQuotaExceeded(KVLanguageText::ui(KVTextId::SyncQuotaExceeded), KVQuotaExceedTypeData);
        return;
    }
    if (errors->isKnownServerError(KVErrorService::FILECARDS_EXCEEDED)) {
        slotQuotaExceededFilecardsExceeded();
        return;
    }
    // A failed local write is told as one, with the folder to free when the disk is full.
    if (error->getSource() == KVErrorObj::SourceLocalWrite) {
        // The error object is read after the clean-up, so it has to outlive it; the direct
        // connection keeps this inside the emit that passed it in.
        deinitializeAndClear();
        emit signalUploadSynchronizationFailed(error->getErrorUserMessage());
        return;
    }
    failAtCurrentType();
}

void KVSynchronizerUpload::failAtCurrentType()
{
    // Copied before the clean-up, so the message does not depend on what that resets. A failure
    // before the first step finds KVObjectTypeUnknown and gets the text without a type name.
    const int type = m_currentObjectType;
    deinitializeAndClear();
    emit signalUploadSynchronizationFailed(
        type == KVConnection::KVObjectTypeUnknown
            ? KVLanguageText::ui(KVTextId::UploadFailed)
            : KVLanguageText::ui(KVTextId::UploadFailedAtType)
                  .arg(getObjectName(KVConnection::KVObjectType(type)), KVApplicationName));
}

// Neither the code nor the message is used; the user is told the type at which the run stopped.
void KVSynchronizerUpload::slotUploadFailed(KVConnection::KVServiceAccessCode, QString)
{
    failAtCurrentType();
}

// Passes on to the overload above, which ignores both values, so the number has no influence on
// the outcome.
void KVSynchronizerUpload::slotUploadFailed(QString errorMessage)
{
    slotUploadFailed(KVConnection::KVServiceAccessCode(501), errorMessage);
}

void KVSynchronizerUpload::slotQuotaExceededDataExceeded()
{
    deinitializeAndClear();
    emit signalQuotaExceeded(KVLanguageText::ui(KVTextId::SyncQuotaExceeded), KVQuotaExceedTypeData);
}

// Also called by slotHandleError(). It differs from the data quota in text and type, so that a
// listener can tell the two limits apart.
void KVSynchronizerUpload::slotQuotaExceededFilecardsExceeded()
{
    deinitializeAndClear();
    emit signalQuotaExceeded(KVLanguageText::ui(KVTextId::SyncFilecardsExceeded), KVQuotaExceedTypeFilecards);
}
