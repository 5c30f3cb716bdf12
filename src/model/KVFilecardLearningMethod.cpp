/*
 * Keeps a card's box, last learned time, learn method and active flag as plain values that the
 * setters store without a range check. The time and the method can also be read and set as
 * integers, the forms in which the Q_PROPERTY entries pass them. Copy construction and assignment
 * both run through copy(), which also carries over the ID, modified flag, time stamp and status
 * kept by the base class. No setter here calls setModified(), so a caller that wants a change
 * flagged does that itself.
 */
#include "KVFilecardLearningMethod.h"

KVFilecardLearningMethod::KVFilecardLearningMethod(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

// The card's local ID and both cloud IDs are not among the arguments; they stay 0 until their
// setters are called.
KVFilecardLearningMethod::KVFilecardLearningMethod(int box, const QDateTime& lastLearned,
                                                   const KVLearningMethod& method, bool active, QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_currentBox(box)
    , m_lastLearned(lastLearned)
    , m_learningMethod(method)
    , m_active(active)
{
}

KVFilecardLearningMethod::KVFilecardLearningMethod(const KVFilecardLearningMethod& other)
    : KVBusinessLogicObject(other.parent())
{
    // The members hold their class defaults at this point, and copy() then overwrites them.
    copy(other);
}

KVFilecardLearningMethod& KVFilecardLearningMethod::operator=(const KVFilecardLearningMethod& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVFilecardLearningMethod::~KVFilecardLearningMethod() = default;

// Leaves the Qt parent alone, so assignment does not move the object in the tree. A new member has
// to be added here too, or copies lose its value.
void KVFilecardLearningMethod::copy(const KVFilecardLearningMethod& other)
{
    m_currentBox = other.m_currentBox;
    m_lastLearned = other.m_lastLearned;
    m_learningMethod = other.m_learningMethod;
    m_active = other.m_active;
    setID(other.getID());
    setModified(other.isModified());
    setLastModified(other.getLastModified());
    setStatus(other.getStatus());
    m_cloudID = other.m_cloudID;
    m_filecardId = other.m_filecardId;
    m_filecardCloudID = other.m_filecardCloudID;
}

int KVFilecardLearningMethod::getCurrentBox() const
{
    return m_currentBox;
}

void KVFilecardLearningMethod::setCurrentBox(int box)
{
    m_currentBox = box;
}

const QDateTime& KVFilecardLearningMethod::getLastLearned() const
{
    return m_lastLearned;
}

void KVFilecardLearningMethod::setLastLearned(const QDateTime& lastLearned)
{
    m_lastLearned = lastLearned;
}

qint64 KVFilecardLearningMethod::getLastLearnedMSecondsSince1970() const
{
    // Counts from 1970-01-01 00:00 UTC whatever the time zone of the stored value: 01:00:01 at
    // UTC+1 on that day gives 1000.
    return m_lastLearned.toMSecsSinceEpoch();
}

void KVFilecardLearningMethod::setLastLearnedFromMSecondsSince1970(qint64 milliseconds)
{
    // The result is in UTC, whereas setLastLearned() keeps the zone it is given. Passing 0 stores
    // a valid time, the start of 1970, and not an unset one.
    m_lastLearned = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

const KVLearningMethod& KVFilecardLearningMethod::getLearningMethod() const
{
    return m_learningMethod;
}

void KVFilecardLearningMethod::setLearningMethod(const KVLearningMethod& method)
{
    m_learningMethod = method;
}

int KVFilecardLearningMethod::getLearningMethodFromInt() const
{
    return m_learningMethod.getID();
}

void KVFilecardLearningMethod::setLearningMethodFromInt(int methodId)
{
    // Changes the held method in place, so a reference obtained earlier from getLearningMethod()
    // shows the new ID.
    m_learningMethod.setID(methodId);
}

bool KVFilecardLearningMethod::isActive() const
{
    return m_active;
}

void KVFilecardLearningMethod::setActive(bool active)
{
    m_active = active;
}

int KVFilecardLearningMethod::getFK_Filecard() const
{
    return m_filecardId;
}

void KVFilecardLearningMethod::setFK_Filecard(int cardId)
{
    m_filecardId = cardId;
}

qint64 KVFilecardLearningMethod::getFilecardCloudID() const
{
    return m_filecardCloudID;
}

void KVFilecardLearningMethod::setFilecardCloudID(qint64 cloudID)
{
    m_filecardCloudID = cloudID;
}

qint64 KVFilecardLearningMethod::getFilecardLearningMethodCloudID() const
{
    return m_cloudID;
}

void KVFilecardLearningMethod::setFilecardLearningMethodCloudID(qint64 cloudID)
{
    m_cloudID = cloudID;
}

void KVFilecardLearningMethod::clear()
{
}
