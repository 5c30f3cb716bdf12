#include "KVFreePageReturn.h"

#include <algorithm>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <sqlcipher/sqlite3.h>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVSqlCipherDriver.h"
#include "texts/database.h"

namespace {

// 256 KiB of a new file's pages: a step short enough for the window to answer.
const int StepPages = 64;
// Leaves the event loop room between two steps.
const int StepIntervalMs = 10;
const int IncrementalVacuum = 2;

}

KVFreePageReturn::KVFreePageReturn(QString connectionName, QObject* parent)
    : QObject(parent)
    , m_connectionName(std::move(connectionName))
{
    m_timer.setInterval(StepIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &KVFreePageReturn::slotStep);
}

KVFreePageReturn::~KVFreePageReturn() = default;

void KVFreePageReturn::start()
{
    if (fileReturnsPages(m_connectionName))
        m_timer.start();
}

bool KVFreePageReturn::isRunning() const
{
    const KVSqlCipherDriver* driver = openDriver();
    return m_timer.isActive() || (driver && driver->isWritingBackApart());
}

int KVFreePageReturn::stepPages()
{
    return StepPages;
}

void KVFreePageReturn::slotStep()
{
    // A closed connection gives nothing back; the next file starts afresh.
    if (!QSqlDatabase::database(m_connectionName, false).isOpen()) {
        m_timer.stop();
        return;
    }
    if (!connectionIsFree())
        return;
    const qint64 pages = freePages();
    if (pages <= 0 || !returnPages(std::min<qint64>(pages, StepPages)))
        finish();
}

// A step of its own would commit inside another writer's transaction; and
// only in the write-ahead log does its commit leave the sync to another thread.
bool KVFreePageReturn::connectionIsFree() const
{
    const KVSqlCipherDriver* driver = openDriver();
    return !driver || (driver->transactionDepth() == 0 && !driver->writesHeld() && driver->journalsAhead());
}

KVSqlCipherDriver* KVFreePageReturn::openDriver() const
{
    auto* driver = qobject_cast<KVSqlCipherDriver*>(QSqlDatabase::database(m_connectionName, false).driver());
    return driver && driver->connection() ? driver : nullptr;
}

// Its steps leave their syncs to the write-back apart, which only the
// write-ahead log has: a connection that stayed in another journal returns no
// page, and a deletion then zeroes what it frees.
bool KVFreePageReturn::fileReturnsPages(const QString& connectionName)
{
    const QSqlDatabase connection = QSqlDatabase::database(connectionName, false);
    const auto* driver = qobject_cast<const KVSqlCipherDriver*>(connection.driver());
    QSqlQuery query(connection);
    return driver && driver->journalsAhead() && query.exec(KVLanguageText::sys(KVTextId::SqlReadAutoVacuum))
           && query.next() && query.value(0).toInt() == IncrementalVacuum;
}

qint64 KVFreePageReturn::freePages() const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(KVLanguageText::sys(KVTextId::SqlFreePageCount)) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// The vacuum gives back one page for each row it steps through, so it runs
// to its end on the connection itself. A sync on a busy disk takes as long
// as the disk makes it: the window's thread leaves every sync to the
// write-back apart.
bool KVFreePageReturn::returnPages(qint64 pages)
{
    KVSqlCipherDriver* driver = openDriver();
    if (!driver)
        return false;
    const QByteArray statement = KVLanguageText::sys(KVTextId::SqlReturnFreePages).arg(pages).toUtf8();
    char* error = nullptr;
    if (driver->writeWithoutSyncHere([&] {
            return sqlite3_exec(driver->connection(), statement.constData(), nullptr, nullptr, &error) == SQLITE_OK;
        }))
        return true;
    KVLogger::instance()->logError(
        KVLanguageText::sys(KVTextId::LogFreePagesNotReturned).arg(QString::fromUtf8(error)));
    sqlite3_free(error);
    return false;
}

// The file shrinks once the log's pages are written back.
void KVFreePageReturn::finish()
{
    m_timer.stop();
    if (KVSqlCipherDriver* driver = openDriver())
        driver->writeBackApart();
}
