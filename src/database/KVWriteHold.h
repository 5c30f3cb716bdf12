#pragma once

#include <functional>

class KVSqlCipherDriver;
class QSqlDatabase;

// Keeps other writers out of an import that holds its transaction open while
// the event loop runs between its steps (timers, replies, the home page): as
// long as the hold lives, the connection refuses every write, begin, commit
// and rollback but those of the steps run through step(). A refused writer
// fails as on any database error; nothing of it is rolled back later.
class KVWriteHold
{
public:
    explicit KVWriteHold(const QSqlDatabase& database);
    ~KVWriteHold();
    KVWriteHold(const KVWriteHold&) = delete;
    KVWriteHold& operator=(const KVWriteHold&) = delete;

    // One of the holder's own steps, with the connection open to it.
    bool step(const std::function<bool()>& work);

private:
    KVSqlCipherDriver* m_pDriver;
};
