/*
 * Stores the right and wrong answer counts of a card with the device they belong to. The setters
 * replace values and nothing here adds up, so counting an answer means reading, adding one and
 * writing back. Copy construction and assignment share copy(), which also takes over the base
 * class state.
 */
#include "KVFilecardStatistics.h"

KVFilecardStatistics::KVFilecardStatistics(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

KVFilecardStatistics::KVFilecardStatistics(int right, int wrong, const QDateTime& lastModified, QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_rightAnswerCount(right)
    , m_wrongAnswerCount(wrong)
{
    // The time stamp belongs to the base class, whose constructor is given the parent alone, so it
    // is set in the body.
    setLastModified(lastModified);
}

KVFilecardStatistics::KVFilecardStatistics(const KVFilecardStatistics& other)
    : KVBusinessLogicObject(other.parent())
{
    copy(other);
}

KVFilecardStatistics& KVFilecardStatistics::operator=(const KVFilecardStatistics& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVFilecardStatistics::~KVFilecardStatistics() = default;

// Both counts and the device move together, since the counts have meaning for that device alone.
// The Qt parent is not touched.
void KVFilecardStatistics::copy(const KVFilecardStatistics& other)
{
    m_rightAnswerCount = other.m_rightAnswerCount;
    m_wrongAnswerCount = other.m_wrongAnswerCount;
    m_device = other.m_device;
    setID(other.getID());
    setModified(other.isModified());
    setLastModified(other.getLastModified());
    setStatus(other.getStatus());
    m_filecardCloudID = other.m_filecardCloudID;
}

int KVFilecardStatistics::getRightAnswerCount() const
{
    return m_rightAnswerCount;
}

void KVFilecardStatistics::setRightAnswerCount(int count)
{
    // Takes the new total, not a step: with 4 held, one more right answer means passing 5.
    m_rightAnswerCount = count;
}

int KVFilecardStatistics::getWrongAnswerCount() const
{
    return m_wrongAnswerCount;
}

void KVFilecardStatistics::setWrongAnswerCount(int count)
{
    m_wrongAnswerCount = count;
}

const KVDeviceEntity& KVFilecardStatistics::getDevice() const
{
    return m_device;
}

void KVFilecardStatistics::setDevice(const KVDeviceEntity& device)
{
    m_device = device;
}

qint64 KVFilecardStatistics::getFilecardCloudID() const
{
    return m_filecardCloudID;
}

void KVFilecardStatistics::setFilecardCloudID(qint64 cloudID)
{
    m_filecardCloudID = cloudID;
}

void KVFilecardStatistics::clear()
{
}
