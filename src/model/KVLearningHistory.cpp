/*
 * Keeps the figures of one learning summary and hands them out both as typed values and under the
 * property names of its header. The six boxes share one map behind getCardsInBox and
 * setCardsInBox, and the numbered accessors only pass their box number on. Box 6 can come from two
 * fields of a record, and a flag settles which of them counts. clear() brings these fields back to
 * their starting values.
 */
#include "KVLearningHistory.h"

KVLearningHistory::KVLearningHistory(QObject* parent)
    : KVBusinessLogicObject(parent)
{
    // Fills the box map and sets the random method. It also puts the creation time at the epoch,
    // which the next line replaces, so the order matters.
    clear();
    m_creationDateTime = QDateTime::currentDateTimeUtc();
}

KVLearningHistory::~KVLearningHistory() = default;

int KVLearningHistory::getDurationInSeconds() const
{
    return m_durationInSeconds;
}

void KVLearningHistory::setDurationInSeconds(int seconds)
{
    m_durationInSeconds = seconds;
}

int KVLearningHistory::getRightAnswerCount() const
{
    return m_rightAnswerCount;
}

void KVLearningHistory::setRightAnswerCount(int count)
{
    m_rightAnswerCount = count;
}

int KVLearningHistory::increaseRightAnswerCount()
{
    return ++m_rightAnswerCount;
}

int KVLearningHistory::getWrongAnswerCount() const
{
    return m_wrongAnswerCount;
}

void KVLearningHistory::setWrongAnswerCount(int count)
{
    m_wrongAnswerCount = count;
}

int KVLearningHistory::increaseWrongAnswerCount()
{
    return ++m_wrongAnswerCount;
}

int KVLearningHistory::getNumberOfFileCardsAnswered() const
{
    return m_numberOfFileCardsAnswered;
}

void KVLearningHistory::setNumberOfFileCardsAnswered(int count)
{
    m_numberOfFileCardsAnswered = count;
}

float KVLearningHistory::getFactorOfSuccess() const
{
    return m_factorOfSuccess;
}

void KVLearningHistory::setFactorOfSuccess(float factor)
{
    m_factorOfSuccess = factor;
}

const KVLearningMethod& KVLearningHistory::getLearningMethod() const
{
    return m_learningMethod;
}

void KVLearningHistory::setLearningMethod(const KVLearningMethod& method)
{
    m_learningMethod = method;
}

int KVLearningHistory::getLearningMethodInt() const
{
    return m_learningMethod.getID();
}

void KVLearningHistory::setLearningMethodInt(int methodId)
{
    // Takes the id as it is, whereas KVLearningMethod's constructor would turn an id outside 0 to
    // 2 into random.
    m_learningMethod.setID(methodId);
}

qint64 KVLearningHistory::getLearningHistoryCloudID() const
{
    return m_learningHistoryCloudID;
}

void KVLearningHistory::setLearningHistoryCloudID(qint64 cloudID)
{
    m_learningHistoryCloudID = cloudID;
}

QDateTime KVLearningHistory::getCreationDateTime() const
{
    return m_creationDateTime;
}

void KVLearningHistory::setCreationDateTime(const QDateTime& creationDateTime)
{
    m_creationDateTime = creationDateTime;
}

qint64 KVLearningHistory::getCreationDateTimestamp() const
{
    return m_creationDateTime.toMSecsSinceEpoch();
}

void KVLearningHistory::setCreationDateTimestamp(qint64 milliseconds)
{
    // Read as UTC, so 0 gives 1 January 1970, 00:00 UTC, whatever the local time zone.
    m_creationDateTime = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

QString KVLearningHistory::getDeviceIDString() const
{
    return m_deviceIDString;
}

void KVLearningHistory::setDeviceIDString(const QString& deviceId)
{
    m_deviceIDString = deviceId;
}

qint64 KVLearningHistory::getExam() const
{
    return m_exam;
}

void KVLearningHistory::setExam(qint64 exam)
{
    m_exam = exam;
}

qint64 KVLearningHistory::getDurationInMs() const
{
    return m_durationInMs;
}

void KVLearningHistory::setDurationInMs(qint64 milliseconds)
{
    m_durationInMs = milliseconds;
}

int KVLearningHistory::getCardsInBox(int box) const
{
    return m_cardsInBox.value(box, 0);
}

void KVLearningHistory::setCardsInBox(int box, int count)
{
    // Lets in keys 1 to 6 only: a count for box 7 is dropped without a report.
    if (box >= FirstBox && box <= LastBox)
        m_cardsInBox.insert(box, count);
}

QMap<int, int>& KVLearningHistory::getCardsInBoxMapRef()
{
    // Changes made through this reference skip the range check of setCardsInBox.
    return m_cardsInBox;
}

int KVLearningHistory::getCardsInBoxOne() const
{
    return getCardsInBox(1);
}

void KVLearningHistory::setCardsInBoxOne(int count)
{
    setCardsInBox(1, count);
}

int KVLearningHistory::getCardsInBoxTwo() const
{
    return getCardsInBox(2);
}

void KVLearningHistory::setCardsInBoxTwo(int count)
{
    setCardsInBox(2, count);
}

int KVLearningHistory::getCardsInBoxThree() const
{
    return getCardsInBox(3);
}

void KVLearningHistory::setCardsInBoxThree(int count)
{
    setCardsInBox(3, count);
}

int KVLearningHistory::getCardsInBoxFour() const
{
    return getCardsInBox(4);
}

void KVLearningHistory::setCardsInBoxFour(int count)
{
    setCardsInBox(4, count);
}

int KVLearningHistory::getCardsInBoxFive() const
{
    return getCardsInBox(5);
}

void KVLearningHistory::setCardsInBoxFive(int count)
{
    setCardsInBox(5, count);
}

int KVLearningHistory::getCardsInBoxSix() const
{
    return getCardsInBox(6);
}

void KVLearningHistory::setCardsInBoxSix(int count)
{
    setCardsInBox(6, count);
}

void KVLearningHistory::setCardsInBoxSixFromRecord(int count)
{
    setCardsInBoxSix(count);
    // Set even when the count is 0, as the flag tells that the record had the field, not that the
    // box holds cards.
    m_boxSixReadFromRecord = true;
}

void KVLearningHistory::setLearnerRef(int count)
{
    // Gives the same box 6 in either order of the fields. With cardsInBox6 = 12 and learner_ref =
    // 9000, a 9000 that comes first is overwritten by 12, and one that comes later is ignored.
    if (!m_boxSixReadFromRecord)
        setCardsInBoxSix(count);
}

void KVLearningHistory::clear()
{
    m_durationInSeconds = 0;
    m_rightAnswerCount = 0;
    m_wrongAnswerCount = 0;
    m_numberOfFileCardsAnswered = 0;
    m_factorOfSuccess = 0;
    m_learningMethod = KVLearningMethod::instanceRandom();
    m_learningHistoryCloudID = 0;
    m_creationDateTime = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    m_deviceIDString.clear();
    m_exam = 0;
    m_durationInMs = 0;
    // Writes a 0 for each box, so that the map holds all six keys even before a count is set.
    for (int box = FirstBox; box <= LastBox; ++box)
        setCardsInBox(box, 0);
    // Lets the next record read into this object use its learner_ref again where it has no box 6.
    m_boxSixReadFromRecord = false;
}
