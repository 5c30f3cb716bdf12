#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

#include "KVConnection.h"

template <typename T>
class KVBusinessLogicObjectList;

// Base of every stored and synchronised record: local id, change flag,
// last-modified time and status. The records' Qt property names are their
// JSON and XML field names.
class KVBusinessLogicObject : public QObject
{
    Q_OBJECT

public:
    explicit KVBusinessLogicObject(QObject* parent = nullptr);
    ~KVBusinessLogicObject() override;

    virtual int getID() const;
    virtual void setID(int id);
    virtual QDateTime getLastModified() const;
    virtual void setLastModified(QDateTime lastModified);
    virtual qint64 getLastModifiedMSecondsSince1970() const;
    virtual void setLastModifiedFromMSecondsSince1970(qint64 milliseconds);
    virtual bool isModified() const;
    virtual void setModified(bool modified);
    virtual QString getStatusForJSON() const;
    virtual void setStatusForJSON(const QString& statusName);
    virtual KVConnection::KVObjectStatus getStatus() const;
    virtual void setStatus(KVConnection::KVObjectStatus status);
    virtual void clear() = 0;

    void copyProperties(const KVBusinessLogicObject& other);

    template <typename T>
    void renameBusinessObjectUnique(T* object, const QString& title, const KVBusinessLogicObjectList<T>& siblings,
                                    int counter);

    // The property indices of a meta-object in the order a reader fills them:
    // first the properties a class names in its class info FillFirstClassInfo
    // (a comma-separated list), then the others in declaration order.
    static QVector<int> propertyFillOrder(const QMetaObject& target, const QMetaObject& source);
    static const char* const FillFirstClassInfo;

private:
    int m_id = 0;
    bool m_modified = true;
    QDateTime m_lastModified;
    KVConnection::KVObjectStatus m_status = KVConnection::KVObjectStatusActive;
};
