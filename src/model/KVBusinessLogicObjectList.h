#pragma once

#include <QList>
#include <QObject>

// The owning list of records: deletes its elements, and makes its owner the
// Qt parent of every element added. Never copied: a copy would delete the
// same elements a second time.
template <typename T>
class KVBusinessLogicObjectList : public QList<T*>
{
public:
    explicit KVBusinessLogicObjectList(QObject* owner = nullptr);
    KVBusinessLogicObjectList(const KVBusinessLogicObjectList&) = delete;
    KVBusinessLogicObjectList& operator=(const KVBusinessLogicObjectList&) = delete;
    virtual void deleteAll();
    virtual ~KVBusinessLogicObjectList();

    T* add(T* object);
    bool remove(T* object);
    int find(const uint& id) const;
    T* getById(const uint& id) const;

private:
    QObject* m_pOwner;
};
