/*
 * Stores an expected answer as plain text together with its UUID, owner reference and order
 * number. Text coming in through the setter has its XML entities decoded, and two kinds of copy
 * exist: one makes a new item with the same content, the other an exact double.
 */
#include "KVAnswerInputItem.h"

#include "KVFreshIdText.h"

KVAnswerInputItem::KVAnswerInputItem(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

KVAnswerInputItem::~KVAnswerInputItem() = default;

const QString& KVAnswerInputItem::getAnswer() const
{
    return m_answer;
}

void KVAnswerInputItem::setAnswer(const QString& answer)
{
    m_answer = answer;
    // "&amp;" goes last, so that "&amp;lt;" becomes the text "&lt;", not "<".
    m_answer.replace(QLatin1String("&quot;"), QLatin1String("\""));
    m_answer.replace(QLatin1String("&apos;"), QLatin1String("'"));
    m_answer.replace(QLatin1String("&gt;"), QLatin1String(">"));
    m_answer.replace(QLatin1String("&lt;"), QLatin1String("<"));
    m_answer.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

const QString& KVAnswerInputItem::getBelongsTo() const
{
    return m_belongsTo;
}

void KVAnswerInputItem::setBelongsTo(const QString& belongsTo)
{
    m_belongsTo = belongsTo;
}

const QString& KVAnswerInputItem::getUuid() const
{
    return m_uuid;
}

void KVAnswerInputItem::setUuid(const QString& uuid)
{
    m_uuid = uuid;
}

qint64 KVAnswerInputItem::getOrderId() const
{
    return m_orderId;
}

void KVAnswerInputItem::setOrderId(qint64 orderId)
{
    m_orderId = orderId;
}

QString KVAnswerInputItem::createUuid()
{
    m_uuid = KVFreshIdText::create();
    return m_uuid;
}

// The id is not taken over, and the fresh UUID keeps the two items distinguishable.
void KVAnswerInputItem::copyContent(const KVAnswerInputItem* source)
{
    setAnswer(source->getAnswer());
    setBelongsTo(source->getBelongsTo());
    createUuid();
    setOrderId(source->getOrderId());
    setStatus(source->getStatus());
    setModified(true);
}

void KVAnswerInputItem::copy(const KVAnswerInputItem& other)
{
    setID(other.getID());
    setModified(other.isModified());
    // Has to follow setModified(), which sets the time to now when it is given true and would
    // overwrite the copied one.
    setLastModified(other.getLastModified());
    setStatus(other.getStatus());
    // Assigned directly because setAnswer() would decode once more: a stored "&lt;" would become
    // "<".
    m_answer = other.m_answer;
    m_belongsTo = other.m_belongsTo;
    m_uuid = other.m_uuid;
    m_orderId = other.m_orderId;
}

void KVAnswerInputItem::clear()
{
}
