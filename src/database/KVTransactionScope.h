#pragma once

#include <functional>

#include <QSqlDatabase>

class KVBusinessLogicObject;
class KVSqlCipherDriver;

// One level of a transaction for as long as it lives: a transaction of its
// own, a savepoint inside an open one, or (Join) the open one itself. What it
// does not commit it rolls back when it ends. Objects and values it is told to
// remember get back what they held before whenever the level that wrote them
// is rolled back, however many scopes nest between them and that level.
class KVTransactionScope
{
public:
    enum Mode { OwnLevel, Join };

    explicit KVTransactionScope(const QSqlDatabase& database, Mode mode = OwnLevel);
    ~KVTransactionScope();
    KVTransactionScope(const KVTransactionScope&) = delete;
    KVTransactionScope& operator=(const KVTransactionScope&) = delete;

    // False when no level could be opened; nothing may be written then.
    bool isOpen() const;
    // The connection the level is open on, for the statements written in it.
    const QSqlDatabase& database() const;
    // The id, change flag and change time of an object about to be stored.
    void remember(KVBusinessLogicObject& object);
    // Any other value a store is about to set.
    template<typename Value>
    void rememberValue(Value& value)
    {
        onRollback([&value, saved = value]() { value = saved; });
    }
    void onRollback(std::function<void()> restore);
    // For objects that a rollback of this level throws away anyway: what was
    // remembered for them so far is dropped, so they may go before the level ends.
    void forgetRemembered();

    bool commit();
    void rollback();

private:
    QSqlDatabase m_database;
    KVSqlCipherDriver* m_pDriver = nullptr;
    bool m_ownsLevel = false;
    bool m_open = false;
};
