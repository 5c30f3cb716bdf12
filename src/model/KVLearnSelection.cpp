/*
 * Holds the lessons chosen for learning, once as local ids and once as server ids. The two lists
 * are filled by separate calls and nothing here matches them, so a caller that needs both fills
 * both. For the properties, the server ids pass through a QVariant list and back.
 */
#include "KVLearnSelection.h"

#include "KVLearningMethod.h"

KVLearnSelection::KVLearnSelection(QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_learningMethodId(KVLearningMethod::instanceRandom().getID())
{
}

// The copy takes no parent, so its maker has to delete it or give it one.
KVLearnSelection::KVLearnSelection(const KVLearnSelection& other)
    : KVBusinessLogicObject(nullptr)
    , m_lessonIds(other.m_lessonIds)
    , m_lessonCloudIds(other.m_lessonCloudIds)
    , m_categoryId(other.m_categoryId)
    , m_learningMethodId(other.m_learningMethodId)
    , m_categoryCloudID(other.m_categoryCloudID)
{
    setID(other.getID());
    // The flag goes before the time, since setting the flag would stamp a new time over the copied
    // one.
    setModified(other.isModified());
    setLastModified(other.getLastModified());
    setStatus(other.getStatus());
}

KVLearnSelection::~KVLearnSelection() = default;

QList<int> KVLearnSelection::getLessonIDs() const
{
    return m_lessonIds;
}

void KVLearnSelection::appendLessonId(int lessonId)
{
    m_lessonIds.append(lessonId);
}

int KVLearnSelection::getLessonIdCount() const
{
    return m_lessonIds.size();
}

int KVLearnSelection::getLessonId(int index) const
{
    // The index must lie from 0 to getLessonIdCount() - 1, as QList::at has no fallback value.
    return m_lessonIds.at(index);
}

QList<qint64> KVLearnSelection::getLessonCloudIDs() const
{
    return m_lessonCloudIds;
}

void KVLearnSelection::appendLessonCloudId(qint64 cloudID)
{
    m_lessonCloudIds.append(cloudID);
}

void KVLearnSelection::setLessonCloudIDs(const QList<qint64>& cloudIDs)
{
    m_lessonCloudIds = cloudIDs;
}

QList<QVariant> KVLearnSelection::getLessonCloudIDsAsVariant() const
{
    QList<QVariant> cloudIDs;
    for (qint64 cloudID : m_lessonCloudIds)
        cloudIDs.append(QVariant::fromValue(cloudID));
    return cloudIDs;
}

void KVLearnSelection::setLessonCloudIDsAsVariant(const QList<QVariant>& cloudIDs)
{
    // Replaces the former ids instead of adding to them; the text "42" becomes the number 42.
    m_lessonCloudIds.clear();
    for (const QVariant& cloudID : cloudIDs)
        m_lessonCloudIds.append(cloudID.toLongLong());
}

int KVLearnSelection::getCategoryId() const
{
    return m_categoryId;
}

void KVLearnSelection::setCategoryId(int categoryId)
{
    m_categoryId = categoryId;
}

qint64 KVLearnSelection::getCategoryCloudID() const
{
    return m_categoryCloudID;
}

void KVLearnSelection::setCategoryCloudID(qint64 cloudID)
{
    m_categoryCloudID = cloudID;
}

int KVLearnSelection::getLearningMethodId() const
{
    return m_learningMethodId;
}

void KVLearnSelection::setLearningMethodId(int methodId)
{
    m_learningMethodId = methodId;
}

int KVLearnSelection::getPrimaryKey() const
{
    return getID();
}

void KVLearnSelection::setPrimaryKey(int id)
{
    setID(id);
}

void KVLearnSelection::clear()
{
}
