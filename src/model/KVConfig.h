#pragma once

#include <QString>

#include "KVBusinessLogicObject.h"

// One learning option of the user: a key and its value as text.
class KVConfig : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(QString key READ getKey WRITE setKey)
    Q_PROPERTY(QString value READ getValue WRITE setValue)
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)

public:
    explicit KVConfig(QObject* parent = nullptr);
    KVConfig(const KVConfig& other);
    ~KVConfig() override;

    QString getKey() const;
    void setKey(const QString& key);
    QString getValue() const;
    void setValue(const QString& value);

    // Leaves the last-modified time as it is.
    void clear() override;

private:
    QString m_key;
    QString m_value;
};
