#pragma once

#include <functional>

#include <QDateTime>
#include <QVector>

class KVBusinessLogicObject;

// What the rollback of one transaction level gives back. Remembered objects
// are kept as plain values, not as restorers: a large import remembers
// hundreds of thousands of them, and each restorer holds its values on the
// heap. Nothing else restores an object's id, change flag or time, so the
// two kinds run apart, each latest first.
class KVRollbackLevel
{
public:
    void onRollback(std::function<void()> restore);
    void remember(KVBusinessLogicObject& object);
    // A committed inner level's part becomes this one's, after what this one holds.
    void takeOver(KVRollbackLevel& committed);
    void restore() const;
    void clear();

private:
    struct RememberedObject
    {
        KVBusinessLogicObject* object;
        QDateTime lastModified;
        int id;
        bool modified;
    };

    template <typename Item>
    static void moveOnto(QVector<Item>& target, QVector<Item>& source);

    QVector<std::function<void()>> m_restorers;
    QVector<RememberedObject> m_objects;
};
