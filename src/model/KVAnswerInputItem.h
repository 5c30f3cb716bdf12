#pragma once

#include <QString>

#include "KVBusinessLogicObject.h"

// The expected answer of one cloze gap, found by the UUID that the gap image
// in the card's answer names. Items no gap names are extra wrong answers.
class KVAnswerInputItem : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(QString answer READ getAnswer WRITE setAnswer)
    Q_PROPERTY(QString belongsTo READ getBelongsTo WRITE setBelongsTo)
    Q_PROPERTY(QString uuid READ getUuid WRITE setUuid)
    Q_PROPERTY(qint64 orderID READ getOrderId WRITE setOrderId)

public:
    explicit KVAnswerInputItem(QObject* parent = nullptr);
    ~KVAnswerInputItem() override;

    const QString& getAnswer() const;
    // Decodes the entities &quot; &amp; &apos; &gt; &lt;, in this order.
    void setAnswer(const QString& answer);
    const QString& getBelongsTo() const;
    void setBelongsTo(const QString& belongsTo);
    const QString& getUuid() const;
    void setUuid(const QString& uuid);
    qint64 getOrderId() const;
    void setOrderId(qint64 orderId);

    QString createUuid();
    // The content of source under a new UUID, marked modified.
    void copyContent(const KVAnswerInputItem* source);
    // Every field as it is, the UUID and the ids included.
    void copy(const KVAnswerInputItem& other);

    void clear() override;

private:
    QString m_answer;
    QString m_belongsTo;
    QString m_uuid;
    qint64 m_orderId = 0;
};
