#pragma once

#include <QDateTime>
#include <QVector>

class KVBusinessLogicObject;

// Remembers the id, change flag and time of records a store is about to
// write, so that after a rollback no record keeps the id of a row that is
// gone or a flag that says it was stored.
class KVIdRestorer
{
public:
    void remember(KVBusinessLogicObject& object);
    void restore();

private:
    struct Saved {
        KVBusinessLogicObject* object;
        int id;
        bool modified;
        QDateTime lastModified;
    };
    QVector<Saved> m_saved;
};
