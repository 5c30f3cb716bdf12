/*
 * Implements a Qt SQL driver on SQLCipher's C interface. open() makes the raw connection; setKey()
 * follows and may replace that connection while it tries page sizes. Transactions nest: m_levels
 * has one entry per open level, the outermost a BEGIN and the inner ones savepoints, each with
 * what a rollback restores in memory. Idle compiled statements wait in m_statements and are
 * dropped before the connection closes. The write-back in m_pWriteback is ended before the key,
 * the page size or the journal changes. While writes are held, transactions, key changes and
 * journal changes are refused.
 */
#include "KVSqlCipherDriver.h"

#include <atomic>
#include <cerrno>

#include <openssl/crypto.h>
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVDatabasePageSize.h"
#include "KVJournalWriteback.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRekeyRoom.h"
#include "KVSqlCipherKey.h"
#include "KVSqlCipherResult.h"
#include "texts/database.h"

// Lets a QVariant carry the bare pointer in handle(), though sqlite3 is an incomplete type here.
Q_DECLARE_OPAQUE_POINTER(sqlite3*)
Q_DECLARE_METATYPE(sqlite3*)

namespace {

// The journal size at which SQLite checkpoints on its own.
const int AutomaticCheckpointFrames = 1000;

}

KVSqlCipherDriver::KVSqlCipherDriver(QObject* parent)
    : QSqlDriver(parent)
{
}

KVSqlCipherDriver::~KVSqlCipherDriver()
{
    close();
}

void KVSqlCipherDriver::registerDriver()
{
    // The initialiser of a local static runs once, even when several threads arrive together;
    // later calls register nothing.
    static const bool registered = [] {
        QSqlDatabase::registerSqlDriver(driverName(), new QSqlDriverCreator<KVSqlCipherDriver>);
        return true;
    }();
    Q_UNUSED(registered)
}

QString KVSqlCipherDriver::driverName()
{
    return KVLanguageText::sys(KVTextId::DatabaseDriverName);
}

bool KVSqlCipherDriver::hasFeature(DriverFeature feature) const
{
    // Named placeholders are among the features answered with no, so Qt rewrites them as
    // positional ones.
    switch (feature) {
    case Transactions:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LastInsertId:
    case FinishQuery:
        return true;
    default:
        return false;
    }
}

bool KVSqlCipherDriver::open(const QString& databaseName, const QString& user, const QString& password,
                             const QString& host, int port, const QString& connectOptions)
{
    // Only the file name is used. The key does not come in as the password but through setKey(),
    // after opening.
    Q_UNUSED(user)
    Q_UNUSED(password)
    Q_UNUSED(host)
    Q_UNUSED(port)
    Q_UNUSED(connectOptions)
    if (isOpen())
        close();
    m_databaseFile = databaseName;
    if (!openConnection()) {
        setOpenError(true);
        return false;
    }
    // Open does not mean readable: SQLite has not read the file yet, so a wrong key shows only at
    // the first statement that does.
    setOpen(true);
    setOpenError(false);
    return true;
}

bool KVSqlCipherDriver::openConnection()
{
    const QByteArray path = QFile::encodeName(m_databaseFile);
    // A Qt connection is used by the thread that made it only, so SQLite's
    // per-connection lock around every call (every column read) buys nothing.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.constData(), &m_pConnection, flags, nullptr) != SQLITE_OK) {
        setLastError(errorOfConnection(QStringLiteral("Cannot open the database"), QSqlError::ConnectionError));
        // A failed open usually still gives a handle, which holds the error text read above and
        // has to be closed.
        sqlite3_close(m_pConnection);
        m_pConnection = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(m_pConnection, 1);
    // SQLite's automatic checkpoint is itself such a hook and is replaced by this one, so
    // journalCommitted() has to start the checkpoints.
    sqlite3_wal_hook(m_pConnection, &KVSqlCipherDriver::journalCommitted, this);
    // SQLite counts changes from zero on a new connection; an old value kept here would push
    // changesNotSetAside() below zero.
    m_changesSetAside = 0;
    return true;
}

void KVSqlCipherDriver::close()
{
    endWriteBackApart();
    m_key.clear();
    if (!m_pConnection)
        return;
    // Statements go before the connection: sqlite3_close refuses with SQLITE_BUSY while one is
    // still unfinalized.
    finalizeAllResults();
    m_statements.clear();
    // The levels go without running their restorers; SQLite rolls an open transaction back as it
    // closes.
    m_levels.clear();
    sqlite3_close(m_pConnection);
    m_pConnection = nullptr;
    setOpen(false);
    setOpenError(false);
}

// SQLite calls this after a commit into the log, with the number of frames now in it: 999 do
// nothing, 1000 start a write-back. The answer is SQLITE_OK whatever the checkpoint did, since an
// error returned here would come out of a statement whose commit already stands.
int KVSqlCipherDriver::journalCommitted(void* driver, sqlite3* connection, const char* database, int frames)
{
    if (frames < AutomaticCheckpointFrames)
        return SQLITE_OK;
    auto* self = static_cast<KVSqlCipherDriver*>(driver);
    // Only commits into the log come here.
    if (self->m_syncingApart) {
        // Under writeWithoutSyncHere() the pages go back through the separate writer, not through
        // a checkpoint inside this commit.
        self->requestWriteBack();
        return SQLITE_OK;
    }
    // A large transaction grew the journal past its limit: emptied now, it
    // does not keep that size on the disk until the connection closes.
    const bool large = self->journalExceedsItsLimit();
    // The passive kind copies what it can without waiting for readers; the truncating kind may
    // wait, and cuts the log file to zero bytes.
    sqlite3_wal_checkpoint_v2(connection, database, large ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
    return SQLITE_OK;
}

// A rolled-back transaction leaves the pages it spilled in the journal, and
// later small commits write over them without ever reaching the checkpoint.
void KVSqlCipherDriver::truncateJournalAfterRollback()
{
    // A null database name stands for all attached databases.
    if (m_pConnection && journalExceedsItsLimit())
        sqlite3_wal_checkpoint_v2(m_pConnection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

// A negative limit means no limit, and a limit that could not be read stays -1: both give false. A
// log file that does not exist counts as 0 bytes, and one of exactly the limit is not over it.
bool KVSqlCipherDriver::journalExceedsItsLimit() const
{
    sqlite3_stmt* statement = nullptr;
    qint64 limit = -1;
    const QByteArray read = KVLanguageText::sys(KVTextId::SqlReadJournalSizeLimit).toUtf8();
    if (sqlite3_prepare_v2(m_pConnection, read.constData(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        limit = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return limit >= 0 && QFileInfo(m_databaseFile + QStringLiteral("-wal")).size() > limit;
}

QSqlResult* KVSqlCipherDriver::createResult() const
{
    return new KVSqlCipherResult(this);
}

bool KVSqlCipherDriver::beginTransaction()
{
    if (refusedWhileHeld(QStringLiteral("Cannot begin the transaction")))
        return false;
    // With no level open this sends BEGIN, with one SAVEPOINT kv_level_1, with two SAVEPOINT
    // kv_level_2. Three levels are then open, and commit and rollback find the innermost name
    // again as size minus one, kv_level_2.
    const QString statement = m_levels.isEmpty() ? QStringLiteral("BEGIN;")
                                                 : QStringLiteral("SAVEPOINT %1;").arg(savepointName(m_levels.size()));
    if (!executeLevelStatement(statement, QStringLiteral("Cannot begin the transaction")))
        return false;
    // Added only after the statement succeeded, so the list stays as deep as SQLite's own nesting.
    m_levels.append(KVRollbackLevel());
    return true;
}

bool KVSqlCipherDriver::commitTransaction()
{
    const QString context = QStringLiteral("Cannot commit the transaction");
    if (refusedWhileHeld(context))
        return false;
    if (m_levels.isEmpty()) {
        setLastError(QSqlError(context, QStringLiteral("no transaction is open"), QSqlError::TransactionError));
        return false;
    }
    if (m_levels.size() == 1) {
        // A failed commit ends the transaction too (SQLite may keep it open,
        // on a full disk or a deferred constraint): left open, it would take
        // in every later store of a caller that does not roll back.
        if (!executeLevelStatement(QStringLiteral("COMMIT;"), context)) {
            // The rollback can set an error of its own; the caller has to see why the commit
            // failed.
            const QSqlError failure = lastError();
            rollbackTransaction();
            setLastError(failure);
            return false;
        }
        m_levels.clear();
        return true;
    }
    // An inner level that cannot be released stays open here, and the caller has to roll it back.
    if (!executeLevelStatement(QStringLiteral("RELEASE %1;").arg(savepointName(m_levels.size() - 1)), context))
        return false;
    KVRollbackLevel committed = m_levels.takeLast();
    // A released savepoint is not final: a rollback of the outer level still undoes its rows, so
    // its restorers have to live on there.
    m_levels.last().takeOver(committed);
    return true;
}

bool KVSqlCipherDriver::rollbackTransaction()
{
    const QString context = QStringLiteral("Cannot roll the transaction back");
    if (refusedWhileHeld(context))
        return false;
    if (m_levels.isEmpty()) {
        setLastError(QSqlError(context, QStringLiteral("no transaction is open"), QSqlError::TransactionError));
        return false;
    }
    // After some errors SQLite has rolled the whole transaction back itself.
    bool undone = !m_pConnection || sqlite3_get_autocommit(m_pConnection) != 0;
    // Autocommit being on means SQLite has no transaction left, and a ROLLBACK would only fail; no
    // statement is sent then.
    if (!undone && m_levels.size() == 1) {
        undone = executeLevelStatement(QStringLiteral("ROLLBACK;"), context);
    } else if (!undone) {
        const QString name = savepointName(m_levels.size() - 1);
        // ROLLBACK TO undoes the work but leaves the savepoint standing; the RELEASE takes it
        // away, so that SQLite's depth matches the list again.
        undone = executeLevelStatement(QStringLiteral("ROLLBACK TO %1;").arg(name), context)
                 && executeLevelStatement(QStringLiteral("RELEASE %1;").arg(name), context);
    }
    // Done whatever the statements answered, so each call that gets this far ends one level. If
    // SQLite undid three levels at once, three calls still take them off one by one.
    undoLevel();
    // SQLite refuses a checkpoint inside the connection's own write transaction, so this waits for
    // the outermost level.
    if (m_levels.isEmpty())
        truncateJournalAfterRollback();
    return undone;
}

int KVSqlCipherDriver::transactionDepth() const
{
    return m_levels.size();
}

void KVSqlCipherDriver::onRollback(std::function<void()> restore)
{
    // Without an open level the restorer is dropped, as no rollback could run it.
    if (!m_levels.isEmpty())
        m_levels.last().onRollback(std::move(restore));
}

void KVSqlCipherDriver::rememberObject(KVBusinessLogicObject& object)
{
    if (!m_levels.isEmpty())
        m_levels.last().remember(object);
}

void KVSqlCipherDriver::forgetRestorers()
{
    // Clears the innermost level alone; what outer levels hold is still restored when they roll
    // back.
    if (!m_levels.isEmpty())
        m_levels.last().clear();
}

void KVSqlCipherDriver::holdWrites()
{
    // Holds are counted: after two calls it takes two releaseWrites() before transactions are
    // accepted again.
    ++m_writeHolds;
}

void KVSqlCipherDriver::releaseWrites()
{
    if (m_writeHolds > 0)
        --m_writeHolds;
}

bool KVSqlCipherDriver::writesHeld() const
{
    return m_writeHolds > 0;
}

int KVSqlCipherDriver::liftWriteHolds()
{
    // The caller keeps the number for restoreWriteHolds(), which sets the count instead of adding
    // to it. Two holds give 2 and become 0, so transactions pass; restoring 2 refuses them again.
    const int holds = m_writeHolds;
    m_writeHolds = 0;
    return holds;
}

void KVSqlCipherDriver::restoreWriteHolds(int holds)
{
    m_writeHolds = holds;
}

bool KVSqlCipherDriver::refusedWhileHeld(const QString& context)
{
    if (!writesHeld())
        return false;
    setLastError(heldError(context, QSqlError::TransactionError));
    return true;
}

QSqlError KVSqlCipherDriver::heldError(const QString& context, QSqlError::ErrorType type)
{
    return QSqlError(context, QStringLiteral("an import holds the database; other writes are refused until it ends"), type);
}

QString KVSqlCipherDriver::savepointName(int level)
{
    return QStringLiteral("kv_level_%1").arg(level);
}

void KVSqlCipherDriver::undoLevel()
{
    // The level leaves the list before its restorers run, so they already see the outer depth.
    m_levels.takeLast().restore();
}

// Every store begins and ends a transaction: those few statements are
// compiled once and kept idle with the queries' statements.
bool KVSqlCipherDriver::executeLevelStatement(const QString& statement, const QString& context)
{
    sqlite3_stmt* compiled = takeCompiled(statement);
    if (!compiled) {
        setLastError(errorOfConnection(context, QSqlError::TransactionError));
        return false;
    }
    const int code = sqlite3_step(compiled);
    const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
    // Read before the statement is given back, while the connection still has the error of this
    // step.
    if (!done)
        setLastError(errorOfConnection(context, QSqlError::TransactionError));
    // Given back after a failure too; otherwise nothing would finalize it.
    m_statements.give(statement, compiled);
    return done;
}

// Every answer reads the change marks twice: a query object for each read
// would cost more than the statement.
qint64 KVSqlCipherDriver::scalarOf(const QString& statement)
{
    sqlite3_stmt* compiled = takeCompiled(statement);
    if (!compiled)
        return -1;
    // -1 also stands for no row and for a failed step, so this suits statements whose own values
    // are never negative.
    const qint64 value = sqlite3_step(compiled) == SQLITE_ROW ? sqlite3_column_int64(compiled, 0) : -1;
    m_statements.give(statement, compiled);
    return value;
}

sqlite3_stmt* KVSqlCipherDriver::takeCompiled(const QString& statement)
{
    if (!m_pConnection)
        return nullptr;
    // A statement taken out belongs to the caller until give() gets it back under the same text.
    sqlite3_stmt* compiled = m_statements.take(statement);
    // The length is in bytes, not characters: BEGIN; has 6 characters and passes 12.
    if (!compiled
        && sqlite3_prepare16_v2(m_pConnection, statement.utf16(), statement.size() * int(sizeof(ushort)), &compiled,
                                nullptr)
               != SQLITE_OK) {
        sqlite3_finalize(compiled);
        return nullptr;
    }
    return compiled;
}

QStringList KVSqlCipherDriver::tables(QSql::TableType type) const
{
    QStringList names;
    // The type is a set of flags: a request for views alone gives an empty list.
    if (!isOpen() || !(type & QSql::Tables))
        return names;
    QSqlQuery query(createResult());
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"))) {
        while (query.next())
            names.append(query.value(0).toString());
    }
    return names;
}

QVariant KVSqlCipherDriver::handle() const
{
    return QVariant::fromValue(m_pConnection);
}

bool KVSqlCipherDriver::setKey(const QByteArray& key)
{
    QByteArray raw = KVSqlCipherKey::rawKeyFor(key, m_databaseFile, KVSqlCipherKey::SaltOfFileOrNew);
    const bool keyed = setKeyAndPageSize(raw.isEmpty() ? key : raw);
    // A QByteArray frees its buffer unwiped, so the derived key is wiped here, whether or not it
    // was accepted.
    OPENSSL_cleanse(raw.data(), size_t(raw.size()));
    return keyed;
}

// A wrong size reads like a wrong key; the next size is tried on a fresh
// connection, as nothing of the failed read may stay in its page cache.
bool KVSqlCipherDriver::setKeyAndPageSize(const QByteArray& key)
{
    const QVector<int> pageSizes = KVDatabasePageSize::candidatesFor(m_databaseFile);
    for (int index = 0; index < pageSizes.size(); ++index) {
        if (index > 0 && !reopenConnection())
            return false;
        // The key comes first: SQLCipher takes the page size as a setting of a connection that
        // already has one.
        if (!setPassphrase(key) || !usePageSize(pageSizes.at(index)))
            return false;
        // The last candidate is accepted without a test read. With two sizes the first is tested
        // and the second only set, so true does not prove that the key fits; the next real read
        // does.
        if (index + 1 == pageSizes.size() || readsWithItsKey())
            return true;
    }
    return false;
}

bool KVSqlCipherDriver::reopenConnection()
{
    // Unlike close(), this leaves Qt's open state and m_key alone. When the reopening fails,
    // m_pConnection stays null.
    finalizeAllResults();
    m_statements.clear();
    sqlite3_close(m_pConnection);
    m_pConnection = nullptr;
    return openConnection();
}

bool KVSqlCipherDriver::usePageSize(int pageSize)
{
    endWriteBackApart();
    const QByteArray statement = KVLanguageText::sys(KVTextId::SqlSetPageSize).arg(pageSize).toUtf8();
    if (sqlite3_exec(m_pConnection, statement.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_pageSize = pageSize;
        return true;
    }
    setLastError(errorOfConnection(QStringLiteral("Cannot set the page size"), QSqlError::ConnectionError));
    return false;
}

bool KVSqlCipherDriver::readsWithItsKey() const
{
    // Setting a key checks nothing; only a statement that reads the file shows whether it fits.
    const QByteArray statement = KVLanguageText::sys(KVTextId::SqlTestDatabase).toUtf8();
    return sqlite3_exec(m_pConnection, statement.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool KVSqlCipherDriver::setPassphrase(const QByteArray& key)
{
    endWriteBackApart();
    if (!m_pConnection || sqlite3_key(m_pConnection, key.constData(), key.size()) != SQLITE_OK) {
        setLastError(errorOfConnection(QStringLiteral("Cannot set the key"), QSqlError::ConnectionError));
        return false;
    }
    // Kept for the write-back, which is built with the same file and key.
    m_key.assign(key);
    return true;
}

// The salt stays: the new key is derived over the one in the file.
// sqlite3_rekey answers SQLITE_OK even when its journal could not be written:
// the file then keeps the old key, while this connection would write every
// later page under the new one. Only a fresh connection that reads the file
// with the new key proves the change; without that proof this connection is
// closed before it writes anything more.
bool KVSqlCipherDriver::changeKey(const QByteArray& newKey)
{
    const QString context = QStringLiteral("Cannot change the key");
    if (refusedWhileHeld(context))
        return false;
    if (!m_pConnection || !m_levels.isEmpty()) {
        setLastError(QSqlError(context, QStringLiteral("no connection, or a transaction is open"),
                               QSqlError::ConnectionError));
        return false;
    }
    // Read while the old key still holds, as the fresh connection that proves the change has to be
    // told the size.
    const qint64 pageSize = scalarOf(KVLanguageText::sys(KVTextId::SqlReadPageSize));
    m_statements.clear();
    // The write-back has the old key and must be gone before pages are rewritten under the new
    // one.
    endWriteBackApart();
    QByteArray raw = KVSqlCipherKey::rawKeyFor(newKey, m_databaseFile, KVSqlCipherKey::SaltOfFileOnly);
    // A reference, not a copy, so no second buffer with the key is left over to wipe.
    const QByteArray& keyText = raw.isEmpty() ? newKey : raw;
    sqlite3_rekey(m_pConnection, keyText.constData(), keyText.size());
    const bool proven = fileReadsWith(keyText, pageSize);
    // Has to come before the wipe, since keyText may refer to raw.
    if (proven)
        m_key.assign(keyText);
    OPENSSL_cleanse(raw.data(), size_t(raw.size()));
    if (proven)
        return true;
    setLastError(QSqlError(context, QStringLiteral("the file does not read with the new key"),
                           QSqlError::ConnectionError));
    close();
    return false;
}

// Read only: a journal that a failed re-key left behind is never played back
// under the new key.
bool KVSqlCipherDriver::fileReadsWith(const QByteArray& keyText, qint64 pageSize) const
{
    const QByteArray path = QFile::encodeName(m_databaseFile);
    const QByteArray usePageSize = KVLanguageText::sys(KVTextId::SqlSetPageSize).arg(pageSize).toUtf8();
    const QByteArray test = KVLanguageText::sys(KVTextId::SqlTestDatabase).toUtf8();
    sqlite3* fresh = nullptr;
    // The chain stops at the first step that fails; a page size of -1 ends it before the file is
    // opened.
    const bool reads = pageSize > 0
                       && sqlite3_open_v2(path.constData(), &fresh, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                          nullptr)
                              == SQLITE_OK
                       && sqlite3_key(fresh, keyText.constData(), keyText.size()) == SQLITE_OK
                       && sqlite3_exec(fresh, usePageSize.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
                       && sqlite3_exec(fresh, test.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Also reached when the open failed or was never tried; closing a null handle does nothing.
    sqlite3_close(fresh);
    return reads;
}

qint64 KVSqlCipherDriver::changesNotSetAside() const
{
    // Twelve changes since the connection opened, five of them set aside, give 7; -1 tells that
    // there is no connection.
    return m_pConnection ? sqlite3_total_changes(m_pConnection) - m_changesSetAside : -1;
}

// Only the outermost of nested writes sets aside: its count holds the inner ones'.
bool KVSqlCipherDriver::writeSetAside(const std::function<bool()>& write)
{
    if (!m_pConnection || m_settingAside)
        return write();
    m_settingAside = true;
    const int before = sqlite3_total_changes(m_pConnection);
    const bool written = write();
    // Counted when write() failed too, as SQLite's total keeps those rows. From 10 before to 13
    // after, 3 are set aside and changesNotSetAside() stays as it was.
    m_changesSetAside += sqlite3_total_changes(m_pConnection) - before;
    m_settingAside = false;
    return written;
}

void KVSqlCipherDriver::writeBackApart()
{
    if (journalsAhead())
        requestWriteBack();
}

void KVSqlCipherDriver::requestWriteBack()
{
    if (!m_pConnection)
        return;
    // Made on the first request with the key and page size of that moment, which is why their
    // setters end it: the next request builds a new one.
    if (!m_pWriteback)
        m_pWriteback = std::make_unique<KVJournalWriteback>(m_databaseFile, m_key, m_pageSize);
    m_pWriteback->request();
}

bool KVSqlCipherDriver::isWritingBackApart() const
{
    return m_pWriteback && m_pWriteback->isBusy();
}

void KVSqlCipherDriver::endWriteBackApart()
{
    m_pWriteback.reset();
}

bool KVSqlCipherDriver::journalsAhead() const
{
    return journalMode() == QLatin1String("wal");
}

QString KVSqlCipherDriver::journalMode() const
{
    // Without a connection the text is empty, so journalsAhead() answers false.
    return QString::fromLatin1(textOf(KVLanguageText::sys(KVTextId::SqlReadJournalMode).toUtf8()).toLower());
}

bool KVSqlCipherDriver::useJournal(Journal journal)
{
    const QString context = QStringLiteral("Cannot change the journal");
    if (refusedWhileHeld(context))
        return false;
    // SQLite does not leave the log while another connection is on the file, so the write-back has
    // to end first.
    endWriteBackApart();
    const bool ahead = journal == Journal::WriteAheadLog;
    const qint64 statement = ahead ? KVTextId::SqlSetUpWriteAheadLog : KVTextId::SqlUseRollbackJournal;
    // The statement answers with the mode the connection has after it.
    const QByteArray mode = textOf(KVLanguageText::sys(statement).toUtf8()).toLower();
    const QByteArray wanted = ahead ? "wal" : "delete";
    // An empty answer means that the statement failed, and the connection knows why. Another mode
    // means that it ran but was refused, which SQLite does not report as an error.
    if (mode.isEmpty())
        setLastError(errorOfConnection(context, QSqlError::StatementError));
    else if (mode != wanted)
        setLastError(QSqlError(context, QStringLiteral("the connection stayed in %1").arg(QString::fromLatin1(mode)),
                               QSqlError::StatementError));
    return mode == wanted;
}

bool KVSqlCipherDriver::useWriteAheadLog()
{
    if (useJournal(Journal::WriteAheadLog))
        return true;
    KVLogger::instance()->logWarning(
        KVLanguageText::sys(KVTextId::LogWriteAheadLogRefused).arg(journalMode(), lastError().text()));
    return false;
}

QByteArray KVSqlCipherDriver::textOf(const QByteArray& statement) const
{
    sqlite3_stmt* compiled = nullptr;
    QByteArray text;
    if (m_pConnection && sqlite3_prepare_v2(m_pConnection, statement.constData(), -1, &compiled, nullptr) == SQLITE_OK
        && sqlite3_step(compiled) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(compiled, 0));
    // The text was copied above, as finalizing frees the column's memory.
    sqlite3_finalize(compiled);
    return text;
}

bool KVSqlCipherDriver::writeWithoutSyncHere(const std::function<bool()>& write)
{
    // In the log mode a commit touches only the log, and the file is written apart. In other modes
    // commits write the file itself, so there the write keeps its normal sync.
    if (!journalsAhead())
        return write();
    const qint64 level = scalarOf(KVLanguageText::sys(KVTextId::SqlReadSyncLevel));
    const auto setLevel = [this](qint64 value) {
        const QByteArray statement = KVLanguageText::sys(KVTextId::SqlSetSyncLevel).arg(value).toUtf8();
        return sqlite3_exec(m_pConnection, statement.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // A level that could not be read could not be put back after, so it is left alone and the
    // write runs as usual.
    if (level < 0 || !setLevel(0))
        return write();
    m_syncingApart = true;
    const bool written = write();
    m_syncingApart = false;
    // SQLite does not change the level inside a transaction, so write() must have ended its own by
    // now.
    setLevel(level);
    return written;
}

sqlite3* KVSqlCipherDriver::connection() const
{
    return m_pConnection;
}

namespace {

// Shared by the connections of all threads, hence atomic.
std::atomic<quint64> diskFullErrors{0};
// The first region of the write-ahead log's index, which every connection maps.
constexpr qint64 JournalIndexBytes = 32 * 1024;

}

quint64 KVSqlCipherDriver::diskFullCount()
{
    return diskFullErrors;
}

// SQLCipher tells a journal index that found no room on the disk as a file
// that is no database: such a failure beside a disk without room for the
// index's first region counts as a full disk too.
bool KVSqlCipherDriver::failedForWantOfRoom() const
{
    // The low byte is the plain code: SQLITE_IOERR_WRITE is 778, or 0x30a, and gives 10,
    // SQLITE_IOERR.
    const int code = sqlite3_extended_errcode(m_pConnection) & 0xff;
    if (code == SQLITE_FULL || sqlite3_system_errno(m_pConnection) == ENOSPC)
        return true;
    if (code != SQLITE_NOTADB && code != SQLITE_IOERR && code != SQLITE_CANTOPEN)
        return false;
    const qint64 available = KVRekeyRoom::availableFor(m_databaseFile);
    // Unknown room, -1, does not count as full. 32767 free bytes do, 32768 do not.
    return available >= 0 && available < JournalIndexBytes;
}

QSqlError KVSqlCipherDriver::errorOfConnection(const QString& context, QSqlError::ErrorType type) const
{
    if (!m_pConnection)
        return QSqlError(context, QStringLiteral("no open connection"), type);
    // Call this once per failure and right after it: each call can raise the count, and the next
    // SQLite call replaces the error.
    if (failedForWantOfRoom())
        ++diskFullErrors;
    return QSqlError(context, QString::fromUtf8(sqlite3_errmsg(m_pConnection)), type,
                     QString::number(sqlite3_extended_errcode(m_pConnection)));
}


void KVSqlCipherDriver::finalizeAllResults()
{
    // Walks a copy, so the loop holds even if finalizing changes m_results.
    const QSet<KVSqlCipherResult*> results = m_results;
    for (KVSqlCipherResult* result : results)
        result->finalizeStatement();
}
