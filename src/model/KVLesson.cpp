/*
 * Holds one lesson as a node in a tree: its own cards, its sublessons, and the keys that tie it to
 * its category and parent lesson. The card count is kept apart from the loaded card list, so the
 * methods that add or remove cards change both. A sublesson's order id follows its position:
 * adding gives the next number, removing renumbers and stores the rest. Questions of containment
 * compare stored ids, and turn to the object itself or the loaded list while an id is 0.
 */
#include "KVLesson.h"

#include <algorithm>

#include <QSet>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVFreshIdText.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "texts/model.h"

KVLesson::KVLesson(QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_fileCards(this)
    , m_subLessons(this)
{
}

KVLesson::~KVLesson()
{
    // Runs while both list members still exist; they are destroyed only after this body.
    clear();
}

const QString& KVLesson::getTitle() const
{
    return m_title;
}

void KVLesson::setTitle(const QString& title)
{
    m_title = title;
}

qint64 KVLesson::getLessonCloudID() const
{
    return m_lessonCloudID;
}

void KVLesson::setLessonCloudID(qint64 cloudID)
{
    m_lessonCloudID = cloudID;
}

qint64 KVLesson::getLearnGroup() const
{
    return m_learnGroup;
}

void KVLesson::setLearnGroup(qint64 learnGroup)
{
    m_learnGroup = learnGroup;
}

qint64 KVLesson::getLearnGroupExam() const
{
    return m_learnGroupExam;
}

void KVLesson::setLearnGroupExam(qint64 learnGroupExam)
{
    m_learnGroupExam = learnGroupExam;
}

int KVLesson::getOrderId() const
{
    return m_orderId;
}

void KVLesson::setOrderId(int orderId)
{
    m_orderId = orderId;
}

qint64 KVLesson::getCategoryCloudID() const
{
    return m_categoryCloudID;
}

void KVLesson::setCategoryCloudID(qint64 cloudID)
{
    m_categoryCloudID = cloudID;
}

qint64 KVLesson::getParentLessonCloudID() const
{
    return m_parentLessonCloudID;
}

void KVLesson::setParentLessonCloudID(qint64 cloudID)
{
    m_parentLessonCloudID = cloudID;
}

bool KVLesson::isMultimediaLesson() const
{
    return m_multimediaLesson;
}

void KVLesson::setMultimediaLesson(bool multimedia)
{
    m_multimediaLesson = multimedia;
}

QString KVLesson::getAccordingMediaName() const
{
    return m_mediaName;
}

void KVLesson::setAccordingMediaName(const QString& mediaName)
{
    // A name that KVMedia does not accept leaves the former one in place.
    if (KVMedia::acceptMediaName(mediaName, metaObject()->className()))
        m_mediaName = mediaName;
}

QString KVLesson::getXMLUniqueMediaName()
{
    if (!m_multimediaLesson)
        return QString();
    // Made at the first call and then kept, so that repeated calls give the same name; this is why
    // the getter is not const.
    if (m_xmlUniqueMediaName.isEmpty())
        m_xmlUniqueMediaName = KVFreshIdText::create();
    return m_xmlUniqueMediaName;
}

void KVLesson::setXMLUniqueMediaName(const QString& mediaName)
{
    // Goes to the media name, through the same check; m_xmlUniqueMediaName stays as it is.
    setAccordingMediaName(mediaName);
}

QString KVLesson::getOriginalMediaName() const
{
    if (!m_multimediaLesson)
        return QString();
    // Until an original name is set, the media name stands in for it.
    return m_originalMediaName.isEmpty() ? m_mediaName : m_originalMediaName;
}

void KVLesson::setOriginalMediaName(const QString& originalMediaName)
{
    m_originalMediaName = originalMediaName;
}

void KVLesson::setAccordingOriginalMediaName(const QString& originalMediaName)
{
    m_originalMediaName = originalMediaName;
}

QString KVLesson::getUserLessonID() const
{
    return m_userLessonID;
}

void KVLesson::setUserLessonID(const QString& userLessonID)
{
    m_userLessonID = userLessonID;
}

QDateTime KVLesson::getExpirationDate() const
{
    return m_expirationDate;
}

void KVLesson::setExpirationDate(const QDateTime& expirationDate)
{
    m_expirationDate = expirationDate;
}

qint64 KVLesson::getExpirationDateForJSON() const
{
    // A lesson without a valid expiration date gives 0.
    return m_expirationDate.isValid() ? m_expirationDate.toMSecsSinceEpoch() : 0;
}

void KVLesson::setExpirationDateForJSON(qint64 milliseconds)
{
    m_expirationDate = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

int KVLesson::getCategoryForeignKey() const
{
    return m_categoryForeignKey;
}

void KVLesson::setCategoryForeignKey(int categoryId)
{
    m_categoryForeignKey = categoryId;
}

int KVLesson::getParentlessonForeignkey() const
{
    return m_parentLessonForeignKey;
}

void KVLesson::setParentlessonForeignkey(int parentLessonId)
{
    m_parentLessonForeignKey = parentLessonId;
}

int KVLesson::getFilecardCount() const
{
    return m_filecardCount;
}

void KVLesson::setFilecardCount(int count)
{
    m_filecardCount = qMax(0, count);
}

KVConnection::KVMediaType KVLesson::getMediaType() const
{
    return m_multimediaType;
}

void KVLesson::setMultimediaType(KVConnection::KVMediaType type)
{
    m_multimediaType = type;
}

bool KVLesson::hasToBeReloaded() const
{
    return m_hasToBeReloaded;
}

void KVLesson::setHasToBeReloaded(bool reload)
{
    m_hasToBeReloaded = reload;
}

KVBusinessLogicObjectList<KVFileCard>& KVLesson::getFileCards()
{
    return m_fileCards;
}

const KVBusinessLogicObjectList<KVFileCard>& KVLesson::getFileCards_const() const
{
    return m_fileCards;
}

KVBusinessLogicObjectList<KVLesson>& KVLesson::getSubLessons()
{
    return m_subLessons;
}

const KVBusinessLogicObjectList<KVLesson>& KVLesson::getSubLessons_const() const
{
    return m_subLessons;
}

bool KVLesson::hasFilecards() const
{
    return !m_fileCards.isEmpty();
}

bool KVLesson::hasLessons() const
{
    return !m_subLessons.isEmpty();
}

KVFileCard* KVLesson::createFileCard(const QString& title, const QString& question, const QString& answer,
                                     const QString& crib, int index)
{
    auto* card = new KVFileCard(this);
    card->setTitle(title);
    card->setQuestion(question);
    card->setAnswer(answer);
    card->setCrib(crib);
    card->setFilecardType(KVConnection::FilecardTypeText);
    card->setLessonForeignKey(getID());
    // Read before the card enters the list: with three cards loaded the new one gets 3, wherever
    // index puts it.
    card->setOrderId(m_fileCards.size());
    // An index of -1, not the list's size, asks for the end.
    if (index == -1)
        m_fileCards.add(card);
    else
        m_fileCards.insert(index, card);
    increaseFilecards();
    return card;
}

int KVLesson::increaseFilecards()
{
    return ++m_filecardCount;
}

int KVLesson::decreaseFilecards()
{
    // The count also covers cards that are not loaded, but never goes below none.
    m_filecardCount = qMax(0, m_filecardCount - 1);
    return m_filecardCount;
}

int KVLesson::addFilecard(KVFileCard* card)
{
    // The card's lesson key and order id are not set here, unlike in createFileCard.
    m_fileCards.add(card);
    return increaseFilecards();
}

void KVLesson::insertFilecard(int index, KVFileCard* card)
{
    m_fileCards.insert(index, card);
    increaseFilecards();
}

void KVLesson::removeFilecard(KVFileCard* card)
{
    // Expects a card of this lesson, as the count drops by one without a look at the list.
    m_fileCards.remove(card);
    decreaseFilecards();
}

void KVLesson::removeFilecard(int index)
{
    // Leaves before the count is touched, so an index out of range changes neither list nor count.
    if (index < 0 || index >= m_fileCards.size())
        return;
    m_fileCards.removeAt(index);
    decreaseFilecards();
}

void KVLesson::removeFilecards(const QList<KVFileCard*>& cards)
{
    // A set makes each lookup quick, so one pass over the list is enough for many cards.
    const QSet<KVFileCard*> removed(cards.cbegin(), cards.cend());
    const int before = m_fileCards.size();
    m_fileCards.erase(std::remove_if(m_fileCards.begin(), m_fileCards.end(),
                                     [&](KVFileCard* card) { return removed.contains(card); }),
                      m_fileCards.end());
    // Subtracts what really left the list, so duplicates and cards of other lessons in the
    // argument do not count. With a count of 10, 4 cards loaded and 3 of them removed, 10 - (4 -
    // 1) leaves 7.
    m_filecardCount = qMax(0, m_filecardCount - (before - m_fileCards.size()));
}

KVFileCard* KVLesson::getFilecard(int id)
{
    if (id < 0)
        return nullptr;
    // Searches the loaded cards of this lesson alone, not those of its sublessons.
    for (KVFileCard* card : m_fileCards) {
        if (card->getID() == id)
            return card;
    }
    return nullptr;
}

int KVLesson::getFilecardCountForFavourites() const
{
    int favourites = 0;
    // Cards that are not loaded are not seen, so the result can be lower than the stored number of
    // favourites.
    for (KVFileCard* card : m_fileCards) {
        if (card->isFavourite())
            ++favourites;
    }
    return favourites;
}

KVLesson* KVLesson::createSubLesson(const QString& title)
{
    auto* lesson = new KVLesson(this);
    lesson->setCategoryForeignKey(m_categoryForeignKey);
    lesson->setParentlessonForeignkey(getID());
    lesson->setOrderId(m_subLessons.size());
    // Comes before the lesson joins the list, so the list handed over holds only its siblings.
    renameBusinessObjectUnique(lesson, title, m_subLessons, 0);
    return m_subLessons.add(lesson);
}

void KVLesson::addLesson(KVLesson* lesson)
{
    lesson->setOrderId(m_subLessons.size());
    m_subLessons.add(lesson);
}

// Renames the newcomer, never a sibling, and only when its title is already taken; otherwise the
// title stays as it is.
void KVLesson::addLessonRenamingNeihghbouredLessons(KVLesson* lesson)
{
    for (const KVLesson* sibling : m_subLessons) {
        if (sibling->getTitle() == lesson->getTitle()) {
            renameBusinessObjectUnique(lesson, lesson->getTitle(), m_subLessons, 0);
            // One match is enough, since the renaming gets the whole sibling list.
            break;
        }
    }
    addLesson(lesson);
}

void KVLesson::removeLesson(KVLesson* lesson)
{
    m_subLessons.remove(lesson);
    // Closes the gap: of the order ids 0, 1, 2, 3, taking out 1 leaves 0, 2, 3, which become 0, 1,
    // 2 and are stored.
    updateOrderIdsOfAllSublessons();
}

void KVLesson::updateOrderIdsOfAllSublessons()
{
    renumberAndStore(m_subLessons);
}

bool KVLesson::isDirectChild(KVLesson* lesson)
{
    // Looks one level down; containsChildRecursive goes deeper.
    for (const KVLesson* subLesson : m_subLessons) {
        if (subLesson->isSameLesson(lesson))
            return true;
    }
    return false;
}

bool KVLesson::containsChildRecursive(KVLesson* lesson)
{
    // Goes depth first and stops at the first match. The lesson it is called on is not compared,
    // so a lesson does not contain itself.
    for (KVLesson* subLesson : m_subLessons) {
        if (subLesson->isSameLesson(lesson))
            return true;
        if (subLesson->hasLessons() && subLesson->containsChildRecursive(lesson))
            return true;
    }
    return false;
}

// True as soon as one of the cards lies in this lesson or below it; an empty list gives false.
// Unlike containsChildRecursive, it checks the starting lesson too.
bool KVLesson::containsFilecardsRecursive(const QList<KVFileCard*>& cards) const
{
    for (const KVFileCard* card : cards) {
        if (holdsCard(card))
            return true;
    }
    for (const KVLesson* subLesson : m_subLessons) {
        if (subLesson->containsFilecardsRecursive(cards))
            return true;
    }
    return false;
}

QString KVLesson::getDisplayTitle() const
{
    // The title is compared in both German and English, whatever the program language is, because
    // it is kept as text.
    const bool commonContent = m_title == KVLanguageText::sys(KVTextId::LessonTitleCommonContentGerman)
        || m_title == KVLanguageText::sys(KVTextId::LessonTitleCommonContentEnglish);
    // Only a lesson with an exam learn group gets the other title, and only for display: m_title
    // does not change.
    if (m_learnGroupExam != 0 && commonContent)
        return KVLanguageText::ui(KVTextId::LessonTitleExamCommonContent);
    return m_title;
}

bool KVLesson::storeWithOwnKeys()
{
    // Passes the keys the lesson already holds, so they must be set before it is stored.
    return KVDatabaseFactory::getInstance()->getDatabase()->storeLesson(this, m_categoryForeignKey,
                                                                       m_parentLessonForeignKey);
}

void KVLesson::renumberAndStore(KVBusinessLogicObjectList<KVLesson>& lessons)
{
    for (int index = 0; index < lessons.size(); ++index) {
        KVLesson* lesson = lessons.at(index);
        lesson->setOrderId(index);
        // Marks each lesson, even one whose order id was already right.
        lesson->setModified(true);
        // A failed store is logged and the loop goes on, so the other lessons still get their new
        // order. The failed one has the new order id in memory only.
        if (!lesson->storeWithOwnKeys())
            KVLogger::instance()->logError(
                QStringLiteral("KVLesson::renumberAndStore: lesson %1 keeps its old order.").arg(lesson->getID()));
    }
}

void KVLesson::clear()
{
    // Works on the two lists alone; title, keys and the card count stay as they are.
    m_fileCards.deleteAll();
    m_subLessons.deleteAll();
}

bool KVLesson::isSameLesson(const KVLesson* other) const
{
    // Lessons not stored yet all have id 0; only the object itself is the same.
    if (other->getID() == 0 || getID() == 0)
        return this == other;
    // Two objects read from the same row count as one lesson.
    return getID() == other->getID();
}

bool KVLesson::holdsCard(const KVFileCard* card) const
{
    // Without an id there is no key to compare: 0 would match cards that belong to no stored
    // lesson. So the loaded list is asked, and the cast only meets its parameter type.
    if (getID() == 0)
        return m_fileCards.contains(const_cast<KVFileCard*>(card));
    // The key also finds a card that is not in the loaded list.
    return card->getLessonForeignKey_const() == getID();
}
