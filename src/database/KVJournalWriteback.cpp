#include "KVJournalWriteback.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

#include "KVLanguageText.h"
#include "texts/database.h"

namespace {

// The texts are read on the caller's thread: the text table is not made for two.
QByteArray systemText(qint64 textId)
{
    return KVLanguageText::sys(textId).toUtf8();
}

std::function<void()>& connectionsHeldOpen()
{
    static std::function<void()> reached;
    return reached;
}

}

KVJournalWriteback::KVJournalWriteback(const QString& databaseFile, const KVSecretBytes& key, int pageSize)
    : m_file(QFile::encodeName(databaseFile))
    , m_key(key)
    , m_pageSize(systemText(KVTextId::SqlSetPageSize).replace("%1", QByteArray::number(pageSize)))
    , m_readFile(systemText(KVTextId::SqlTestDatabase))
{
}

KVJournalWriteback::~KVJournalWriteback()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_asked.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void KVJournalWriteback::request()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = true;
        if (!m_thread.joinable())
            m_thread = std::thread(&KVJournalWriteback::writeBackWhenAsked, this);
    }
    m_asked.notify_one();
}

bool KVJournalWriteback::isBusy() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending || m_running;
}

// A write-back asked for at the end is left to the next one, or to the
// closing of the last connection, which writes the whole log back.
void KVJournalWriteback::writeBackWhenAsked()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_asked.wait(lock, [this] { return m_pending || m_stop; });
        if (m_stop)
            return;
        m_pending = false;
        m_running = true;
        lock.unlock();
        writeBack();
        lock.lock();
        m_running = false;
    }
}

// A failed step leaves the log as it was, to be written back later; nothing
// of what it holds is lost.
void KVJournalWriteback::writeBack()
{
    sqlite3* connection = nullptr;
    // The connection opens the log when it first reads the file.
    if (sqlite3_open_v2(m_file.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK
        && sqlite3_key(connection, m_key.constData(), m_key.size()) == SQLITE_OK
        && sqlite3_exec(connection, m_pageSize.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(connection, m_readFile.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (connectionsHeldOpen())
        keepOpenUntilEnded();
    sqlite3_close(connection);
}

void KVJournalWriteback::keepOpenUntilEnded()
{
    connectionsHeldOpen()();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_asked.wait(lock, [this] { return m_stop; });
}

void KVJournalWriteback::holdConnectionsOpen(std::function<void()> reached)
{
    connectionsHeldOpen() = std::move(reached);
}
