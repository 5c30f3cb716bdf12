/*
 * Manages one learning card, which may be fully loaded or listed-only, holding just what a table
 * row shows. Getters and setters of missing data call one of the complete methods, which let the
 * database fill the card; they share m_completing to stop nested reads. Short plain texts are
 * cached per side, and a change to a side drops its entry. Learning states, statistics and user
 * data are likewise made or read when first needed. Pasting runs through copyContent(), which
 * copies texts, stores, copies media and stores again.
 */
#include "KVFileCard.h"

#include <QFile>

#include "KVAnswerInputItem.h"
#include "KVClock.h"
#include "KVCopyPasteService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDeviceEntity.h"
#include "KVException.h"
#include "KVHtmlProcessor.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLogger.h"
#include "KVMapping.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVSettingsService.h"
#include "KVPlainText.h"
#include "KVSystemInformation.h"
#include "texts/model.h"

KVFileCard::KVFileCard(QObject* parent)
    : KVFileCard(parent, DefaultLearningState)
{
}

// Any state other than DefaultLearningState leaves the learning states empty, for a caller that
// fills them itself.
KVFileCard::KVFileCard(QObject* parent, InitialState state)
    : KVBusinessLogicObject(parent)
{
    if (state == DefaultLearningState)
        addInitialLearningState();
}

KVFileCard& KVFileCard::operator=(const KVFileCard& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVFileCard::~KVFileCard()
{
    clear();
}

// The states are kept as values until one is asked for as a record, and the
// statistics are made when first asked for: a downloaded list of a million
// new cards would otherwise hold four million records.
void KVFileCard::addInitialLearningState()
{
    const QDateTime neverLearned = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // Taken once before the loop, so all states of a new card carry the same modification time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVector<KVLearningStateValues> states;
    for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods()) {
        KVLearningStateValues state;
        state.lastLearned = neverLearned;
        state.lastModified = now;
        state.methodId = qint8(method.getID());
        states.append(state);
    }
    m_learningStates.setValues(states);
    // The statistics are only noted as due; addDueInitialStatistics() makes them when
    // getStatistics() is called.
    m_initialStatisticsDue = true;
}

void KVFileCard::addDueInitialStatistics()
{
    // The flag is dropped once the entry is made. setStatistics() and clear() drop it too, so that
    // no initial entry is added to a list set from outside.
    if (!m_initialStatisticsDue)
        return;
    m_initialStatisticsDue = false;
    m_statistics.append(initialStatistics());
}

// Uses no state of a card object: the caller names the card the records belong to. Unlike
// addInitialLearningState() it makes full records, one for each learning method, with the change
// flag cleared so that untouched defaults do not count as edits.
QList<KVFilecardLearningMethod> KVFileCard::initialLearningRecords(int cardId)
{
    const QDateTime neverLearned = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QList<KVFilecardLearningMethod> records;
    for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods()) {
        KVFilecardLearningMethod record(1, neverLearned, method, false);
        record.setLastModified(QDateTime::currentDateTimeUtc());
        record.setModified(false);
        record.setFK_Filecard(cardId);
        records.append(record);
    }
    return records;
}

KVFilecardStatistics KVFileCard::initialStatistics()
{
    KVFilecardStatistics statistics(0, 0, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    statistics.setModified(false);
    // The entry belongs to this device, known by its hardware id alone, which is what
    // getStatistics() compares to find it again.
    KVDeviceEntity thisDevice;
    thisDevice.setHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    statistics.setDevice(thisDevice);
    return statistics;
}

void KVFileCard::copy(const KVFileCard& other)
{
    setID(other.getID());
    setModified(other.isModified());
    setStatus(other.getStatus());
    setLastModified(other.getLastModified());
    // The other card's members are read directly, since its getters would load a listed-only card.
    // The setters used here drop this card's cached short texts, and they run before
    // setSidesLoaded() below: once this card is marked listed-only, each of them would try to read
    // the database.
    setTitle(other.m_title);
    setAnswer(other.m_answer);
    setQuestion(other.m_question);
    setCrib(other.m_crib);
    m_type = other.m_type;
    m_displayType = other.m_displayType;
    m_pretendPossibleAnswers = other.m_pretendPossibleAnswers;
    m_caseSensitive = other.m_caseSensitive;
    m_lessonForeignKey = other.m_lessonForeignKey;
    m_orderId = other.m_orderId;
    m_storedOrderId = other.m_storedOrderId;
    m_shared = other.m_shared;
    m_filecardCloudID = other.m_filecardCloudID;
    m_lessonCloudID = other.m_lessonCloudID;
    m_shareable = other.m_shareable;
    // A listed flag is passed on as a flag, so copying does not read the user data row; loaded
    // user data is copied into an object of this card's own.
    if (other.m_userdataListed)
        setListedFavourite(other.m_listedFavourite);
    else if (other.m_pUserdata)
        setFilecardUserdata(*other.m_pUserdata);
    m_userCardID = other.m_userCardID;
    m_expirationDate = other.m_expirationDate;
    m_maxAllowedMCAnswer = other.m_maxAllowedMCAnswer;
    // A copy of a listed-only card is listed-only too, or its empty sides could be stored.
    setSidesLoaded(other.m_sidesLoaded);
    // This follows setSidesLoaded(), which empties the row details when the sides are loaded.
    if (other.m_rowDetailsKnown)
        setRowDetails(other.m_type, other.m_rowPlainQuestion, other.m_rowPlainAnswer);
    // The other card owns its items: this card gets copies of its own, with
    // the same UUIDs, so that the gaps of the copied answer still find them.
    QList<KVAnswerInputItem*> itemCopies;
    for (const KVAnswerInputItem* item : other.m_items) {
        auto* itemCopy = new KVAnswerInputItem(this);
        itemCopy->copy(*item);
        itemCopies.append(itemCopy);
    }
    deleteItems();
    m_items = itemCopies;
}

// A getter may read the database on its first call. When that read fails, the error is logged and
// the caller gets whatever the card holds, so the text alone does not tell a failed read from an
// empty side.
const QString& KVFileCard::getTitle() const
{
    completeSides();
    return m_title;
}

// False means the sides could not be read and the title is unchanged. Only this side's cache entry
// is dropped; the other texts stay valid. The setters of the other sides work the same way.
bool KVFileCard::setTitle(const QString& title)
{
    if (!completeSides())
        return false;
    m_title = title;
    m_shortTextCache.remove(TitleKey);
    return true;
}

const QString& KVFileCard::getQuestion() const
{
    completeSides();
    return m_question;
}

bool KVFileCard::setQuestion(const QString& question)
{
    if (!completeSides())
        return false;
    m_question = question;
    m_shortTextCache.remove(QuestionKey);
    return true;
}

const QString& KVFileCard::getAnswer() const
{
    completeSides();
    return m_answer;
}

bool KVFileCard::setAnswer(const QString& answer)
{
    if (!completeSides())
        return false;
    m_answer = answer;
    m_shortTextCache.remove(AnswerKey);
    return true;
}

const QString& KVFileCard::getCrib() const
{
    completeSides();
    return m_crib;
}

bool KVFileCard::setCrib(const QString& crib)
{
    if (!completeSides())
        return false;
    m_crib = crib;
    m_shortTextCache.remove(CribKey);
    return true;
}

// A listed-only card answers from the plain text of its table row, so drawing a table reads no
// sides.
QString KVFileCard::getPlainTextQuestion() const
{
    return m_sidesLoaded ? KVPlainText::fromHtml(m_question) : m_rowPlainQuestion;
}

QString KVFileCard::getPlainTextAnswer() const
{
    return m_sidesLoaded ? KVPlainText::fromHtml(m_answer) : m_rowPlainAnswer;
}

// The row details hold no crib, so a listed-only card has to read its sides here.
QString KVFileCard::getPlainTextCrib() const
{
    completeSides();
    return KVPlainText::fromHtml(m_crib);
}

QString KVFileCard::getShortPlainTextQuestion() const
{
    return cachedShortText(QuestionKey);
}

QString KVFileCard::getShortPlainTextAnswer() const
{
    return cachedShortText(AnswerKey);
}

QString KVFileCard::getShortPlainTextCrib() const
{
    return cachedShortText(CribKey);
}

QString KVFileCard::getShortPlainTextTitle() const
{
    auto cached = m_shortTextCache.constFind(TitleKey);
    // The title is cut as it stands, with neither HTML conversion nor completion of the sides.
    if (cached == m_shortTextCache.constEnd())
        cached = m_shortTextCache.insert(TitleKey, m_title.left(ShortTitleLength));
    return cached.value();
}

QString KVFileCard::cachedShortText(TextKey key) const
{
    // The card table asks for these whenever it draws a cell.
    auto cached = m_shortTextCache.constFind(key);
    if (cached == m_shortTextCache.constEnd()) {
        // Any key other than question and answer is taken as the crib, so TitleKey must not come
        // here; titles have a method of their own.
        const QString plainText = key == QuestionKey ? getPlainTextQuestion()
                                  : key == AnswerKey ? getPlainTextAnswer()
                                                     : getPlainTextCrib();
        cached = m_shortTextCache.insert(key, KVPlainText::oneLine(plainText, KVPlainText::ShortTextLength));
    }
    return cached.value();
}

// A listed-only card reads what a caller asks for, or is about to change, at
// the first call, so that a later read never overwrites a change; nothing is
// read while the database fills the card. A card whose sides cannot be read
// stays listed-only: its setters refuse, as every store would refuse it.
bool KVFileCard::completeSides() const
{
    // While a read is running this answers true without reading, so a setter that the database
    // calls on the card, such as setQuestion(), goes through instead of starting the same read
    // again.
    if (m_sidesLoaded || m_completing)
        return true;
    m_completing = true;
    const bool completed = KVDAOService::getDatabase()->loadFilecardSides({const_cast<KVFileCard*>(this)});
    m_completing = false;
    if (!completed)
        KVLogger::instance()->logError(
            KVLanguageText::sys(KVTextId::LogCardSidesUnreadable).arg(getID()));
    return completed;
}

void KVFileCard::completeRowDetails() const
{
    if (rowDetailsKnown() || m_completing)
        return;
    m_completing = true;
    const bool read = KVDAOService::getDatabase()->loadFilecardRowDetails({const_cast<KVFileCard*>(this)});
    m_completing = false;
    if (!read)
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogCardRowDetailsUnreadable).arg(getID()));
}

// A card that stays listed answers only for the listed method; its records stay empty.
void KVFileCard::completeLearningStates() const
{
    if (!m_learningStates.isListed() || m_completing)
        return;
    m_completing = true;
    const bool read = KVDAOService::getDatabase()->loadFilecardLearningStates({const_cast<KVFileCard*>(this)});
    m_completing = false;
    if (!read)
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogCardLearningStatesUnreadable).arg(getID()));
}

bool KVFileCard::sidesLoaded() const
{
    return m_sidesLoaded;
}

void KVFileCard::setSidesLoaded(bool loaded)
{
    m_sidesLoaded = loaded;
    // The short texts come from the HTML sides or from the row texts depending on this flag, so
    // those cached under the old state are dropped.
    m_shortTextCache.clear();
    if (loaded) {
        m_rowDetailsKnown = false;
        m_rowPlainQuestion.clear();
        m_rowPlainAnswer.clear();
    }
}

bool KVFileCard::rowDetailsKnown() const
{
    return m_sidesLoaded || m_rowDetailsKnown;
}

void KVFileCard::setRowDetails(KVConnection::FilecardType type, const QString& plainQuestion,
                               const QString& plainAnswer)
{
    m_type = type;
    m_rowPlainQuestion = plainQuestion;
    m_rowPlainAnswer = plainAnswer;
    m_rowDetailsKnown = true;
    m_shortTextCache.clear();
}

QString KVFileCard::getFirstOptionPlainText() const
{
    // For a listed-only card the row's answer text stands in for the first option, so
    // setRowDetails() has to be given that option's text for a multiple-choice card.
    if (!m_sidesLoaded)
        return m_rowPlainAnswer;
    return m_options.isEmpty() ? QString() : m_options.first()->getPlainTextAnswer();
}

QString KVFileCard::getSyncPreparedQuestion() const
{
    completeSides();
    return toServerForm(m_question);
}

bool KVFileCard::setSyncPreparedQuestion(const QString& serverHtml)
{
    if (!completeSides())
        return false;
    // The conversion depends on whether this is a vocabulary card, so the type has to be set
    // before the sides. A failed conversion keeps the old question and still returns true;
    // sideConversionFailed() reports it.
    m_question = m_sideForm.toLocalForm(serverHtml, getVocabCard(), m_question);
    m_shortTextCache.remove(QuestionKey);
    return true;
}

QString KVFileCard::getSyncPreparedAnswer() const
{
    completeSides();
    return toServerForm(m_answer);
}

bool KVFileCard::setSyncPreparedAnswer(const QString& serverHtml)
{
    if (!completeSides())
        return false;
    m_answer = m_sideForm.toLocalForm(serverHtml, getVocabCard(), m_answer);
    m_shortTextCache.remove(AnswerKey);
    return true;
}

QString KVFileCard::getSyncPreparedCrib() const
{
    completeSides();
    return toServerForm(m_crib);
}

bool KVFileCard::setSyncPreparedCrib(const QString& serverHtml)
{
    if (!completeSides())
        return false;
    m_crib = m_sideForm.toLocalForm(serverHtml, getVocabCard(), m_crib);
    m_shortTextCache.remove(CribKey);
    return true;
}

QString KVFileCard::toServerForm(const QString& localHtml) const
{
    // An empty side needs no conversion and so cannot raise the failure flag.
    return localHtml.isEmpty() ? localHtml : m_sideForm.toServerForm(localHtml, getVocabCard());
}

// Tells of failures up to now, in either direction, so it has to be asked after the sides have
// been converted. Options answer for their own sides, hence the loop.
bool KVFileCard::sideConversionFailed() const
{
    completeSides();
    if (m_sideForm.failed())
        return true;
    for (const KVMultipleChoiceOption* option : m_options) {
        if (option->sideConversionFailed())
            return true;
    }
    return false;
}

KVConnection::FilecardType KVFileCard::getFilecardType() const
{
    // The type belongs to the row details, so asking for it does not load the sides.
    completeRowDetails();
    return m_type;
}

void KVFileCard::setFilecardType(KVConnection::FilecardType type)
{
    m_type = type;
}

bool KVFileCard::getVocabCard() const
{
    return getFilecardType() == KVConnection::FilecardTypeVocabulary;
}

void KVFileCard::setVocabCard(bool vocabulary)
{
    // Clearing the flag changes only a vocabulary card, which becomes a text card; a cloze or
    // multiple-choice card keeps its type.
    if (vocabulary)
        m_type = KVConnection::FilecardTypeVocabulary;
    else if (m_type == KVConnection::FilecardTypeVocabulary)
        m_type = KVConnection::FilecardTypeText;
}

QString KVFileCard::getFilecardTypeForJSON() const
{
    return KVConnection::KVMapping::instance()->getFilecardTypeForEnum(getFilecardType());
}

void KVFileCard::setFilecardTypeForJSON(const QString& typeName)
{
    m_type = KVConnection::KVMapping::instance()->getFilecardTypeForString(typeName);
}

KVConnection::DisplayType KVFileCard::getDisplayType() const
{
    completeSides();
    return m_displayType;
}

bool KVFileCard::setDisplayType(KVConnection::DisplayType displayType)
{
    if (!completeSides())
        return false;
    m_displayType = displayType;
    return true;
}

QString KVFileCard::getDisplayTypeForJSON() const
{
    return KVConnection::KVMapping::instance()->getFilecardDisplayTypeForEnum(getDisplayType());
}

void KVFileCard::setDisplayTypeForJSON(const QString& typeName)
{
    m_displayType = KVConnection::KVMapping::instance()->getFilecardDisplayTypeForString(typeName);
}

QList<KVMultipleChoiceOption*>& KVFileCard::getOptions()
{
    completeSides();
    return m_options;
}

const QList<KVMultipleChoiceOption*>& KVFileCard::getOptions_const() const
{
    completeSides();
    return m_options;
}

// The card takes over a listed option and deletes it in clear(). After false the option is not in
// the list and stays the caller's concern.
bool KVFileCard::addOption(KVMultipleChoiceOption* option)
{
    if (!completeSides())
        return false;
    m_options.append(option);
    return true;
}

bool KVFileCard::removeOption(KVMultipleChoiceOption* option)
{
    completeSides();
    // Removes the pointer only; clear() no longer deletes this option.
    return m_options.removeOne(option);
}

KVMultipleChoiceOption* KVFileCard::getOption(int index) const
{
    completeSides();
    // Outside the list the answer is nullptr: with four options, -1 and 4 both give it.
    return index >= 0 && index < m_options.size() ? m_options.at(index) : nullptr;
}

QList<KVAnswerInputItem*>& KVFileCard::getItems()
{
    completeSides();
    return m_items;
}

const QList<KVAnswerInputItem*>& KVFileCard::getItems_const() const
{
    completeSides();
    return m_items;
}

bool KVFileCard::addItem(KVAnswerInputItem* item)
{
    if (!completeSides())
        return false;
    m_items.append(item);
    return true;
}

KVAnswerInputItem* KVFileCard::getItemByUuid(const QString& uuid) const
{
    completeSides();
    for (KVAnswerInputItem* item : m_items) {
        if (item->getUuid() == uuid)
            return item;
    }
    return nullptr;
}

QList<KVFilecardLearningMethod>& KVFileCard::getLearningMethod()
{
    // records() makes records of the values held, and a listed state yields none, so the full
    // states are read first.
    completeLearningStates();
    return m_learningStates.records();
}

void KVFileCard::setLearningMethod(const QList<KVFilecardLearningMethod>& learningMethods)
{
    m_learningStates.setRecords(learningMethods);
}

void KVFileCard::setLearningStateValues(const QVector<KVLearningStateValues>& states)
{
    m_learningStates.setValues(states);
}

void KVFileCard::setListedLearningState(int methodId, const KVLearningStateValues* state)
{
    m_learningStates.setListed(methodId, state);
}

bool KVFileCard::learningStatesListed() const
{
    return m_learningStates.isListed();
}

bool KVFileCard::learningStatesListedUnder(int methodId) const
{
    return m_learningStates.isListedUnder(methodId);
}

bool KVFileCard::findLearningState(int methodId, KVLearningStateValues& state) const
{
    // A card listed under method 2 answers for method 2 without a read; a question about method 3
    // loads all states first. If that load fails, the result is false, as for a state that does
    // not exist.
    if (!m_learningStates.isListedUnder(methodId))
        completeLearningStates();
    return m_learningStates.find(methodId, state);
}

// On true, record points into this card's own list, so changes through it change the card; on
// false it is left as it was. The pointer does not outlive a replacement or clearing of the
// states.
bool KVFileCard::getFilecardLearningMethod(const KVLearningMethod& method, KVFilecardLearningMethod*& record)
{
    KVFilecardLearningMethod* found = learningMethodRecord(method.getID());
    if (!found)
        return false;
    record = found;
    return true;
}

int KVFileCard::getBoxNr(const KVLearningMethod& method) const
{
    KVLearningStateValues state;
    // -1 means that no state was found.
    return findLearningState(method.getID(), state) ? state.box : -1;
}

void KVFileCard::setBoxNr(int box, const KVLearningMethod& method)
{
    KVFilecardLearningMethod* record = learningMethodRecord(method.getID());
    if (!record)
        return;
    record->setCurrentBox(box);
    record->setModified(true);
}

void KVFileCard::setLearnEngineActivationStatus(bool active, int methodId)
{
    if (KVFilecardLearningMethod* record = learningMethodRecord(methodId))
        record->setActive(active);
}

bool KVFileCard::getLearnEngineActivationStatus(int methodId) const
{
    KVLearningStateValues state;
    return findLearningState(methodId, state) && state.active;
}

void KVFileCard::setFilecardLearnMethodLastLearnedDate(int methodId)
{
    if (KVFilecardLearningMethod* record = learningMethodRecord(methodId))
        record->setLastLearned(KVClock::instance()->currentDateTimeUtc());
}

void KVFileCard::getFilecardLearnMethodLastLearnedDate(int methodId, QDateTime& lastLearned) const
{
    KVLearningStateValues state;
    // Without a state lastLearned keeps the caller's value, so it should be set beforehand.
    if (findLearningState(methodId, state))
        lastLearned = state.lastLearned;
}

KVFilecardLearningMethod* KVFileCard::learningMethodRecord(int methodId)
{
    completeLearningStates();
    return m_learningStates.record(methodId);
}

// The list is handed out for changes, so a due initial entry has to be in it first.
QList<KVFilecardStatistics>& KVFileCard::getStatistics()
{
    addDueInitialStatistics();
    completeSides();
    return m_statistics;
}

// Learning data is set without reading the sides: a completion later reads
// the stored statistics, which are what the learning just stored.
void KVFileCard::setStatistics(const QList<KVFilecardStatistics>& statistics)
{
    m_initialStatisticsDue = false;
    m_statistics = statistics;
}

bool KVFileCard::getStatistics(KVDeviceEntity& device, KVFilecardStatistics*& record)
{
    addDueInitialStatistics();
    completeSides();
    for (KVFilecardStatistics& statistics : m_statistics) {
        // Only the hardware id is compared; ids and names of the devices play no part. The pointer
        // given back leads into m_statistics.
        if (statistics.getDevice().getHardwareID() == device.getHardwareID()) {
            record = &statistics;
            return true;
        }
    }
    return false;
}

// Never returns null, and the card keeps ownership. User data that is missing even after the read
// is made here with the listed favourite flag.
KVFilecardUserdata* KVFileCard::getFilecardUserdata()
{
    if (m_userdataListed)
        completeUserdata();
    if (!m_pUserdata) {
        m_pUserdata = std::make_unique<KVFilecardUserdata>();
        m_pUserdata->setFavourite(m_listedFavourite);
    }
    return m_pUserdata.get();
}

void KVFileCard::setFilecardUserdata(KVFilecardUserdata& userdata)
{
    m_userdataListed = false;
    // An existing object is overwritten rather than replaced, so pointers from
    // getFilecardUserdata() stay valid.
    if (!m_pUserdata)
        m_pUserdata = std::make_unique<KVFilecardUserdata>();
    *m_pUserdata = userdata;
}

bool KVFileCard::isFavourite() const
{
    if (m_userdataListed || !m_pUserdata)
        return m_listedFavourite;
    return m_pUserdata->isFavourite();
}

void KVFileCard::setListedFavourite(bool favourite)
{
    // Pointers handed out by getFilecardUserdata() are invalid from here on; its next call tries
    // to read the row again.
    m_pUserdata.reset();
    m_userdataListed = true;
    m_listedFavourite = favourite;
}

bool KVFileCard::userdataListed() const
{
    return m_userdataListed;
}

// A card whose row cannot be read stays listed; it hands out its favourite
// flag in a user data of its own meanwhile.
void KVFileCard::completeUserdata()
{
    if (m_completing)
        return;
    m_completing = true;
    const bool read = KVDAOService::getDatabase()->loadFilecardUserdataOfListed({this});
    m_completing = false;
    if (!read)
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogCardUserdataUnreadable).arg(getID()));
}

int KVFileCard::getOrderId() const
{
    return m_orderId;
}

void KVFileCard::setOrderId(int orderId)
{
    m_orderId = orderId;
}

int KVFileCard::getStoredOrderId() const
{
    return m_storedOrderId;
}

void KVFileCard::setStoredOrderId(int orderId)
{
    m_storedOrderId = orderId;
}

int KVFileCard::getLessonForeignKey() const
{
    return m_lessonForeignKey;
}

int KVFileCard::getLessonForeignKey_const() const
{
    return m_lessonForeignKey;
}

void KVFileCard::setLessonForeignKey(int lessonId)
{
    m_lessonForeignKey = lessonId;
}

qint64 KVFileCard::getFilecardCloudID() const
{
    completeSides();
    return m_filecardCloudID;
}

bool KVFileCard::setFilecardCloudID(qint64 cloudID)
{
    if (!completeSides())
        return false;
    m_filecardCloudID = cloudID;
    return true;
}

qint64 KVFileCard::getLessonCloudID() const
{
    completeSides();
    return m_lessonCloudID;
}

bool KVFileCard::setLessonCloudID(qint64 cloudID)
{
    if (!completeSides())
        return false;
    m_lessonCloudID = cloudID;
    return true;
}

bool KVFileCard::getShared() const
{
    completeSides();
    return m_shared;
}

bool KVFileCard::setShared(bool shared)
{
    if (!completeSides())
        return false;
    m_shared = shared;
    return true;
}

bool KVFileCard::getShareable() const
{
    completeSides();
    return m_shareable;
}

bool KVFileCard::setShareable(bool shareable)
{
    if (!completeSides())
        return false;
    m_shareable = shareable;
    return true;
}

QDateTime KVFileCard::getTimeStamp() const
{
    completeSides();
    return m_timeStamp;
}

bool KVFileCard::setTimeStamp(const QDateTime& timeStamp)
{
    if (!completeSides())
        return false;
    m_timeStamp = timeStamp;
    return true;
}

QDateTime KVFileCard::getExpirationDate() const
{
    completeSides();
    return m_expirationDate;
}

bool KVFileCard::setExpirationDate(const QDateTime& expirationDate)
{
    if (!completeSides())
        return false;
    m_expirationDate = expirationDate;
    return true;
}

qint64 KVFileCard::getExpirationDateForJSON() const
{
    // An invalid date is sent as 0.
    return m_expirationDate.isValid() ? m_expirationDate.toMSecsSinceEpoch() : 0;
}

void KVFileCard::setExpirationDateForJSON(qint64 milliseconds)
{
    m_expirationDate = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

QString KVFileCard::getUserCardID() const
{
    completeSides();
    return m_userCardID;
}

bool KVFileCard::setUserCardID(const QString& userCardID)
{
    if (!completeSides())
        return false;
    m_userCardID = userCardID;
    return true;
}

int KVFileCard::getMaxAllowedMCAnswer() const
{
    completeSides();
    return m_maxAllowedMCAnswer;
}

bool KVFileCard::setMaxAllowedMCAnswer(int maximum)
{
    if (!completeSides())
        return false;
    m_maxAllowedMCAnswer = maximum;
    return true;
}

bool KVFileCard::getPretendPossibleAnswers() const
{
    completeSides();
    return m_pretendPossibleAnswers;
}

bool KVFileCard::setPretendPossibleAnswers(bool pretend)
{
    if (!completeSides())
        return false;
    m_pretendPossibleAnswers = pretend;
    return true;
}

bool KVFileCard::getCasesensitive() const
{
    completeSides();
    return m_caseSensitive;
}

bool KVFileCard::setCasesensitive(bool caseSensitive)
{
    if (!completeSides())
        return false;
    m_caseSensitive = caseSensitive;
    return true;
}

// Makes this card a new copy of source in the given lesson, without taking over the source's ids.
// The card is stored first because user data and media are stored under getID(). Then the media
// are pasted, which may rewrite the sides. A false result from any of these steps ends the paste.
bool KVFileCard::copyContent(KVFileCard* source, unsigned int lessonId)
{
    KVDatabase* database = KVDAOService::getDatabase();
    if (!database->loadFilecardSides({source}))
        return false;
    copyTextsAndFlags(source);
    if (m_type == KVConnection::FilecardTypeCloze)
        copyClozeItems(source);
    if (m_type == KVConnection::FilecardTypeMultipleChoice)
        copyOptions(source);
    setModified(true);
    // Nothing is stored when the card is not: the paste fails as a whole.
    if (!database->storeFilecard(this, static_cast<int>(lessonId), false)
        || !database->storeFilecardUserdata(*getFilecardUserdata(), getID()) || !pasteMedia(source, static_cast<int>(lessonId)))
        return false;
    // The second store writes the sides again, now with the new media names in place of the old.
    return database->storeFilecard(this, static_cast<int>(lessonId), false);
}

void KVFileCard::copyTextsAndFlags(KVFileCard* source)
{
    source->completeSides();
    setTitle(source->m_title);
    setAnswer(source->m_answer);
    setQuestion(source->m_question);
    setCrib(source->m_crib);
    m_type = source->m_type;
    m_shareable = source->m_shareable;
    m_shared = source->m_shared;
    // Of the user data only the favourite flag is taken along, marked as changed.
    getFilecardUserdata()->setFavourite(source->isFavourite());
    getFilecardUserdata()->setModified(true);
}

void KVFileCard::copyClozeItems(const KVFileCard* source)
{
    m_displayType = source->m_displayType;
    m_pretendPossibleAnswers = source->m_pretendPossibleAnswers;
    m_caseSensitive = source->m_caseSensitive;
    for (const KVAnswerInputItem* sourceItem : source->m_items) {
        // The card deletes its items; the parent keeps them from leaking
        // should they ever leave the list.
        auto* item = new KVAnswerInputItem(this);
        item->copyContent(sourceItem);
        // The gaps in the answer name their items by UUID. The copied item has a UUID of its own,
        // so a gap for u1 has to be changed to u2, or getItemByUuid() would not find its item. The
        // source's answer is searched because m_answer changes during the loop.
        if (source->m_answer.contains(sourceItem->getUuid()))
            KVHtmlProcessor::instance()->replaceClozeUuid(m_answer, sourceItem->getUuid(), item->getUuid());
        addItem(item);
    }
    // m_answer was changed directly, past setAnswer(), so its cached short text is dropped here.
    m_shortTextCache.remove(AnswerKey);
}

void KVFileCard::copyOptions(const KVFileCard* source)
{
    for (const KVMultipleChoiceOption* sourceOption : source->m_options) {
        auto* option = new KVMultipleChoiceOption(this);
        option->copyContent(sourceOption);
        addOption(option);
    }
}

// Copies the media one after another and stops at the first failure, where undoPaste() takes back
// the files copied so far and the card. The media objects loaded here belong to this method and
// are deleted on success and failure alike.
bool KVFileCard::pasteMedia(KVFileCard* source, int lessonId)
{
    QMap<QString, KVMedia*> media;
    KVDAOService::getDatabase()->loadAllMediaForFilecard(media, *source);
    QStringList copiedAudioFiles;
    bool pasted = true;
    for (KVMedia* medium : qAsConst(media)) {
        if (!pasteMedium(medium, lessonId, copiedAudioFiles)) {
            KVLogger::instance()->logError(
                QStringLiteral("KVFileCard::copyContent: Copying the medium \"%1\" of card %2 failed; "
                               "the pasted card %3 is deleted again.")
                    .arg(medium->getMediaName())
                    .arg(source->getID())
                    .arg(getID()));
            undoPaste(copiedAudioFiles);
            pasted = false;
            break;
        }
    }
    qDeleteAll(media);
    return pasted;
}

bool KVFileCard::pasteMedium(KVMedia* medium, int lessonId,
                             QStringList& copiedAudioFiles)
{
    if (KVCopyPasteService::instance()->isForbiddenType(medium->getType())) {
        // A medium of a forbidden type is left out, which is not an error; the video tags go, so
        // that the pasted sides do not name it.
        removeVideoReferences();
        return true;
    }
    KVMedia copy;
    copy.copyContent(medium);
    copy.setFKLesson(lessonId);
    copy.setFKFilecard(getID());
    const QString oldName = medium->getMediaName();
    const QString newName = pastedMediaName(oldName, copy.getMediaName());
    // The old name's extension comes from the stored row and becomes part of a file name.
    if (!KVMedia::acceptMediaName(newName, metaObject()->className()))
        return false;
    copy.setMedianame(newName);
    // On a vocabulary card the new name keeps the old prefix and the sides are left as they are;
    // on other cards the sides name their media and have to follow the rename.
    if (m_type != KVConnection::FilecardTypeVocabulary)
        replaceMediaName(oldName, newName);
    if (!KVDAOService::getDatabase()->storeMedia(copy))
        return false;
    if (medium->getType() != KVConnection::KVMediaTypeAudio)
        return true;
    return copyAudioFile(oldName, newName, copiedAudioFiles);
}

// Runs rewrite over a copy of each side and puts the result back through the setters, so cached
// texts are dropped. A multiple-choice card with four options gets ten calls: question, crib, and
// the answer and explanation of each option; withChoiceCardAnswer adds the card's own answer as
// the eleventh. Other cards get three.
void KVFileCard::rewriteSides(const SideRewrite& rewrite, bool withChoiceCardAnswer)
{
    completeSides();
    const auto rewritten = [&rewrite](QString html) {
        rewrite(html);
        return html;
    };
    setQuestion(rewritten(m_question));
    setCrib(rewritten(m_crib));
    const bool multipleChoice = m_type == KVConnection::FilecardTypeMultipleChoice;
    if (!multipleChoice || withChoiceCardAnswer)
        setAnswer(rewritten(m_answer));
    if (!multipleChoice)
        return;
    for (KVMultipleChoiceOption* option : qAsConst(m_options)) {
        option->setAnswer(rewritten(option->getAnswer()));
        option->setExplanation(rewritten(option->getExplanation()));
    }
}

// A video left in the unused answer of a multiple-choice card would still
// name a medium the copy does not have, so that answer goes through too.
void KVFileCard::removeVideoReferences()
{
    rewriteSides([](QString& html) { KVHtmlProcessor::instance()->removeVideoTags(html); }, true);
}

QString KVFileCard::pastedMediaName(const QString& oldName, const QString& freshName) const
{
    const int dot = oldName.lastIndexOf(QLatin1Char('.'));
    // With the fresh name X9, q_17.mp3 gives X9.mp3, or q_X9.mp3 on a vocabulary card, which keeps
    // the part before the first underscore. A name without a dot is used whole as the extension:
    // clip gives X9.clip.
    const QString extension = QLatin1Char('.') + (dot < 0 ? oldName : oldName.mid(dot + 1));
    if (m_type == KVConnection::FilecardTypeVocabulary)
        return oldName.section(QLatin1Char('_'), 0, 0) + QLatin1Char('_') + freshName + extension;
    return freshName + extension;
}

// The sides are copies of the source's, so a side holds the old name where
// the source's side does.
void KVFileCard::replaceMediaName(const QString& oldName, const QString& newName)
{
    rewriteSides([&oldName, &newName](QString& html) { html.replace(oldName, newName); }, false);
}

bool KVFileCard::copyAudioFile(const QString& oldName, const QString& newName, QStringList& copiedAudioFiles)
{
    // The stored name becomes part of a path, so it is checked before any file is touched.
    if (!KVMedia::acceptMediaName(oldName, "KVFileCard"))
        return false;
    QString folder;
    try {
        folder = KVSettingsService::getDefaultMediaDir();
    } catch (const KVException&) {
        return false;
    }
    const QString target = folder + QLatin1Char('/') + newName;
    // QFile::copy() does not overwrite, so an existing target makes the paste fail. The target is
    // listed only after a successful copy, and undoPaste() therefore removes only files made by
    // this paste.
    if (!QFile::copy(folder + QLatin1Char('/') + oldName, target))
        return false;
    copiedAudioFiles.append(target);
    return true;
}

// Deleting the card also marks the media stored for it deleted; the audio
// files copied so far would be left without a row.
void KVFileCard::undoPaste(const QStringList& copiedAudioFiles)
{
    for (const QString& file : copiedAudioFiles)
        QFile::remove(file);
    if (!KVDAOService::getDatabase()->deleteFilecard(this))
        KVLogger::instance()->logError(
            QStringLiteral("KVFileCard::copyContent: Deleting the half-pasted card %1 failed.").arg(getID()));
}

bool KVFileCard::convertFormulasToLocal()
{
    // Vocabulary cards are left alone, which counts as success.
    if (m_type == KVConnection::FilecardTypeVocabulary)
        return true;
    // Formula media left from before would stand beside the new ones.
    bool converted = KVDAOService::getDatabase()->deleteFormulasFromFilecard(getID(), false);
    rewriteSides(
        [this, &converted](QString& html) {
            // The conversion stands left of &&, so every side is converted even after an earlier
            // one failed; the other way round, the first failure would skip the rest.
            converted = KVHtmlProcessor::instance()->findAndConvertFormulasForLocalUse(html, this) && converted;
        },
        false);
    return converted;
}

// Empties the lists the card owns and its learning data, but leaves its sides and ids as they are.
// The destructor runs it too.
void KVFileCard::clear()
{
    // Loaders make options and items anew on every reload: the old ones go.
    qDeleteAll(m_options);
    m_options.clear();
    deleteItems();
    m_learningStates.clear();
    m_initialStatisticsDue = false;
    m_statistics.clear();
    // The object is emptied, not freed, so pointers from getFilecardUserdata() stay valid.
    if (m_pUserdata)
        m_pUserdata->clear();
}

void KVFileCard::deleteItems()
{
    qDeleteAll(m_items);
    m_items.clear();
}
