/*
 * Keeps one event record: a text, an event type, a date and a processed flag. The setters store
 * what they are given without checks, and setting the flag does not touch the date, so callers set
 * both themselves. Copy construction and assignment both go through copy().
 */
#include "KVLocalUserInformation.h"

KVLocalUserInformation::KVLocalUserInformation(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

KVLocalUserInformation::KVLocalUserInformation(const QString& eventString,
                                               KVConnection::KVInternalEventType eventType,
                                               const QDateTime& processedDate, bool processed)
    : KVBusinessLogicObject(nullptr)
    , m_eventString(eventString)
    , m_eventType(eventType)
    , m_processedDate(processedDate)
    , m_processed(processed)
{
}

// A QObject cannot be copied, so the base is built afresh without a parent and the new record does
// not join the parent of the source.
KVLocalUserInformation::KVLocalUserInformation(const KVLocalUserInformation& other)
    : KVBusinessLogicObject(nullptr)
{
    copy(other);
}

KVLocalUserInformation& KVLocalUserInformation::operator=(const KVLocalUserInformation& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVLocalUserInformation::~KVLocalUserInformation() = default;

// Takes only the ID from the base class; status and modification mark are not read from the
// source. A new field must be added here, or both kinds of copying will drop it.
void KVLocalUserInformation::copy(const KVLocalUserInformation& other)
{
    setID(other.getID());
    m_eventString = other.m_eventString;
    m_eventType = other.m_eventType;
    m_processedDate = other.m_processedDate;
    m_processed = other.m_processed;
}

QString KVLocalUserInformation::getEventString() const
{
    return m_eventString;
}

void KVLocalUserInformation::setEventString(const QString& eventString)
{
    m_eventString = eventString;
}

KVConnection::KVInternalEventType KVLocalUserInformation::getEventType() const
{
    return m_eventType;
}

void KVLocalUserInformation::setEventType(KVConnection::KVInternalEventType eventType)
{
    m_eventType = eventType;
}

QDateTime KVLocalUserInformation::getProcessedDate() const
{
    return m_processedDate;
}

void KVLocalUserInformation::setProcessedDate(const QDateTime& processedDate)
{
    m_processedDate = processedDate;
}

bool KVLocalUserInformation::eventIsProcessed() const
{
    return m_processed;
}

void KVLocalUserInformation::setEventIsProcessed(bool processed)
{
    m_processed = processed;
}

void KVLocalUserInformation::clear()
{
}
