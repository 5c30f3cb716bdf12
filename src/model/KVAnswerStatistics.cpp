/*
 * Keeps the record of one answer: which card, how it was answered, on which device, and when.
 * Copying is written out by hand because QObject forbids it; the copy constructor and the
 * assignment share copyAnswer(), and the comparison goes through the same fields. The accessors
 * for JSON turn the UUID into text and the times into milliseconds, while the fields keep their Qt
 * types.
 */
#include "KVAnswerStatistics.h"

// Each record made this way gets a random UUID of its own; the other constructor takes a known
// one.
KVAnswerStatistics::KVAnswerStatistics(QObject* parent)
    : KVAnswerStatistics(QUuid::createUuid(), parent)
{
}

KVAnswerStatistics::KVAnswerStatistics(const QUuid& uuid, QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_uuid(uuid)
{
}

KVAnswerStatistics::KVAnswerStatistics(const KVAnswerStatistics& other)
    : KVBusinessLogicObject(other.parent())
{
    copyAnswer(other);
}

// Only the answer's fields change; the parent, the id, the status and the modification data of the
// left side stay as they were.
KVAnswerStatistics& KVAnswerStatistics::operator=(const KVAnswerStatistics& other)
{
    if (this != &other)
        copyAnswer(other);
    return *this;
}

KVAnswerStatistics::~KVAnswerStatistics() = default;

// A new field has to be added here and in operator==, or copies lose it without notice.
void KVAnswerStatistics::copyAnswer(const KVAnswerStatistics& other)
{
    m_uuid = other.m_uuid;
    m_filecardId = other.m_filecardId;
    m_rightAnswered = other.m_rightAnswered;
    m_device = other.m_device;
    m_filecardCloudID = other.m_filecardCloudID;
    m_learningMethodId = other.m_learningMethodId;
    m_currentBox = other.m_currentBox;
    m_startTime = other.m_startTime;
    m_answerTime = other.m_answerTime;
}

// Id, status and modification time take no part, so records that differ only there are equal.
// Times are compared as moments: 12:00 UTC equals 13:00 at an offset of one hour.
bool KVAnswerStatistics::operator==(const KVAnswerStatistics& other) const
{
    return m_uuid == other.m_uuid && m_filecardId == other.m_filecardId && m_rightAnswered == other.m_rightAnswered
        && m_device.getName() == other.m_device.getName() && m_filecardCloudID == other.m_filecardCloudID
        && m_learningMethodId == other.m_learningMethodId && m_currentBox == other.m_currentBox
        && m_startTime == other.m_startTime && m_answerTime == other.m_answerTime;
}

bool KVAnswerStatistics::operator!=(const KVAnswerStatistics& other) const
{
    return !(*this == other);
}

QUuid KVAnswerStatistics::getUuId() const
{
    return m_uuid;
}

void KVAnswerStatistics::setUuId(const QUuid& uuid)
{
    m_uuid = uuid;
}

// The text has 36 characters; QUuid's default form would add braces around it.
QString KVAnswerStatistics::getUuIdForJSON() const
{
    return m_uuid.toString(QUuid::WithoutBraces);
}

void KVAnswerStatistics::setUuIdForJSON(const QString& uuidText)
{
    // Text that is no UUID raises no error but leaves a null UUID.
    m_uuid = QUuid::fromString(uuidText);
}

int KVAnswerStatistics::getFilecardId() const
{
    return m_filecardId;
}

void KVAnswerStatistics::setFilecardId(int cardId)
{
    m_filecardId = cardId;
}

bool KVAnswerStatistics::getRightAnswered() const
{
    return m_rightAnswered;
}

void KVAnswerStatistics::setRightAnswered(bool right)
{
    m_rightAnswered = right;
}

// The reference points into this record: it shows later changes by setDevice() and ends with the
// record.
const KVDeviceEntity& KVAnswerStatistics::getDevice() const
{
    return m_device;
}

void KVAnswerStatistics::setDevice(const KVDeviceEntity& device)
{
    m_device = device;
}

qint64 KVAnswerStatistics::getFilecardCloudID() const
{
    return m_filecardCloudID;
}

void KVAnswerStatistics::setFilecardCloudID(qint64 cloudID)
{
    m_filecardCloudID = cloudID;
}

int KVAnswerStatistics::getLearningMethodeId() const
{
    return m_learningMethodId;
}

void KVAnswerStatistics::setLearningMethodId(int methodId)
{
    m_learningMethodId = methodId;
}

int KVAnswerStatistics::getCurrentBox() const
{
    return m_currentBox;
}

void KVAnswerStatistics::setCurrentBox(int box)
{
    m_currentBox = box;
}

QDateTime KVAnswerStatistics::getStartTime() const
{
    return m_startTime;
}

void KVAnswerStatistics::setStartTime(const QDateTime& startTime)
{
    m_startTime = startTime;
}

qint64 KVAnswerStatistics::getStartTimeForJSON() const
{
    return m_startTime.toMSecsSinceEpoch();
}

void KVAnswerStatistics::setStartTimeForJSON(qint64 milliseconds)
{
    // Milliseconds count from the start of 1970 in UTC, so 1000 gives 00:00:01 on that day. Zero
    // is therefore a valid time, not an unset one.
    m_startTime = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

QDateTime KVAnswerStatistics::getAnswerTime() const
{
    return m_answerTime;
}

void KVAnswerStatistics::setAnswerTime(const QDateTime& answerTime)
{
    m_answerTime = answerTime;
}

qint64 KVAnswerStatistics::getAnswerTimeForJSON() const
{
    return m_answerTime.toMSecsSinceEpoch();
}

// The result is in UTC, so a time that was set as local comes back as the same moment with a
// different clock reading.
void KVAnswerStatistics::setAnswerTimeForJSON(qint64 milliseconds)
{
    m_answerTime = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

void KVAnswerStatistics::clear()
{
}
