#include "KVSqlCipherResult.h"

#include <algorithm>

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QTime>

#include "KVSqlCipherDriver.h"

namespace {

QVariant::Type typeOfDeclaration(const char* declaration)
{
    const QString declared = QString::fromLatin1(declaration).toUpper();
    if (declared.contains(QLatin1String("INT")) || declared.contains(QLatin1String("BOOL")))
        return QVariant::LongLong;
    if (declared.contains(QLatin1String("REAL")) || declared.contains(QLatin1String("FLOA"))
        || declared.contains(QLatin1String("DOUB")))
        return QVariant::Double;
    if (declared.contains(QLatin1String("BLOB")))
        return QVariant::ByteArray;
    return QVariant::String;
}

bool isAscii(const char* text, int bytes)
{
    return std::all_of(text, text + bytes, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool isSurrogate(ushort unit)
{
    return unsigned(unit - 0xD800u) < 0x800u;
}

// Looked for a block at a time, with no early way out inside a block, so
// that the compiler checks many units in one instruction: card sides run to
// hundreds of megabytes in a download, and almost none has a surrogate.
bool hasSurrogate(const QString& text)
{
    const int BlockUnits = 64;
    const ushort* units = text.utf16();
    const int size = text.size();
    int at = 0;
    for (; at + BlockUnits <= size; at += BlockUnits) {
        // In the units' own width: eight of them in one instruction.
        ushort found = 0;
        for (int index = 0; index < BlockUnits; ++index)
            found |= ushort(ushort(units[at + index] & 0xF800u) == 0xD800u);
        if (found != 0)
            return true;
    }
    return std::any_of(units + at, units + size, isSurrogate);
}

// Qt's UTF-8 encoder is several times faster than SQLite's, which large
// stores of card sides feel. Texts with surrogates keep SQLite's reading,
// which stores a lone surrogate where Qt's would write a replacement.
int bindText(sqlite3_stmt* statement, int position, const QString& text)
{
    if (hasSurrogate(text))
        return sqlite3_bind_text16(statement, position, text.utf16(), text.size() * int(sizeof(ushort)),
                                   SQLITE_TRANSIENT);
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(statement, position, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

}

KVSqlCipherResult::KVSqlCipherResult(const KVSqlCipherDriver* driver)
    : QSqlResult(driver)
{
    driver->m_results.insert(this);
}

KVSqlCipherResult::~KVSqlCipherResult()
{
    if (KVSqlCipherDriver* owner = sqlDriver())
        owner->m_results.remove(this);
    releaseStatement();
}

QVariant KVSqlCipherResult::handle() const
{
    return QVariant::fromValue(m_pStatement);
}

bool KVSqlCipherResult::readIntegerInPlace(int column, qint64& value) const
{
    if (!isRowInStatement(at()) || !hasColumn(column))
        return false;
    const int type = sqlite3_column_type(m_pStatement, column);
    if (type != SQLITE_INTEGER && type != SQLITE_NULL)
        return false;
    value = sqlite3_column_int64(m_pStatement, column);
    return true;
}

bool KVSqlCipherResult::readValueInPlace(int column, QVariant& value) const
{
    if (!isRowInStatement(at()))
        return false;
    value = hasColumn(column) ? columnValue(column) : QVariant();
    return true;
}

bool KVSqlCipherResult::readTextBytesInPlace(int column, std::string_view& bytes) const
{
    if (!isRowInStatement(at()) || !hasColumn(column) || sqlite3_column_type(m_pStatement, column) != SQLITE_TEXT)
        return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_pStatement, column));
    bytes = std::string_view(text, size_t(sqlite3_column_bytes(m_pStatement, column)));
    return true;
}

bool KVSqlCipherResult::isPrepared() const
{
    return m_compiled && m_pStatement != nullptr;
}

void KVSqlCipherResult::park()
{
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    m_rows.clear();
    m_firstCachedRow = 0;
    if (m_pStatement) {
        endRows();
        sqlite3_clear_bindings(m_pStatement);
        m_startsClean = true;
    }
    boundValues().clear();
    resetBindCount();
}

void KVSqlCipherResult::finalizeStatement()
{
    readRecord();
    if (m_pStatement)
        sqlite3_finalize(m_pStatement);
    m_pStatement = nullptr;
    m_compiled = false;
    m_startsClean = false;
    m_rows.clear();
    m_rowInStatement = false;
    m_rowsExhausted = true;
}

void KVSqlCipherResult::releaseStatement()
{
    KVSqlCipherDriver* owner = sqlDriver();
    if (m_pStatement && owner && owner->connection()) {
        owner->m_statements.give(m_statementText, m_pStatement);
        m_pStatement = nullptr;
    }
    finalizeStatement();
}

KVSqlCipherDriver* KVSqlCipherResult::sqlDriver() const
{
    return const_cast<KVSqlCipherDriver*>(static_cast<const KVSqlCipherDriver*>(driver()));
}

bool KVSqlCipherResult::reset(const QString& query)
{
    return prepare(query) && exec();
}

// Qt rewrites every text for named placeholders before it is prepared,
// which costs more than taking its statement from the cache; a text
// without a colon has no named placeholder to rewrite.
bool KVSqlCipherResult::savePrepare(const QString& query)
{
    if (query.contains(QLatin1Char(':')))
        return QSqlResult::savePrepare(query);
    boundValues().clear();
    resetBindCount();
    setQuery(query);
    return prepare(query);
}

bool KVSqlCipherResult::prepare(const QString& query)
{
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    releaseStatement();
    m_record.clear();
    m_recordPending = false;
    m_statementText = query;
    KVSqlCipherDriver* owner = sqlDriver();
    m_pStatement = owner ? owner->m_statements.take(query) : nullptr;
    m_compiled = m_pStatement || compile(query);
    m_startsClean = m_compiled;
    return m_compiled;
}

// sqlite3_prepare compiles only the first statement of a text; anything but
// comments and blanks after it is refused rather than silently dropped.
bool KVSqlCipherResult::compile(const QString& query)
{
    KVSqlCipherDriver* owner = sqlDriver();
    if (!owner || !owner->connection()) {
        setLastError(QSqlError(QStringLiteral("Cannot prepare the statement"),
                               QStringLiteral("no open connection"), QSqlError::ConnectionError));
        return false;
    }
    const void* tail = nullptr;
    const int length = query.size() * int(sizeof(ushort));
    if (sqlite3_prepare16_v2(owner->connection(), query.utf16(), length, &m_pStatement, &tail) != SQLITE_OK) {
        fail(QStringLiteral("Cannot prepare the statement"), QSqlError::StatementError);
        finalizeStatement();
        return false;
    }
    const int consumed = int(static_cast<const ushort*>(tail) - query.utf16());
    sqlite3_stmt* following = nullptr;
    const QString rest = query.mid(consumed);
    sqlite3_prepare16_v2(owner->connection(), rest.utf16(), rest.size() * int(sizeof(ushort)), &following,
                         nullptr);
    if (following) {
        sqlite3_finalize(following);
        finalizeStatement();
        setLastError(QSqlError(QStringLiteral("Cannot prepare the statement"),
                               QStringLiteral("only one statement at a time can be executed"),
                               QSqlError::StatementError));
        return false;
    }
    return true;
}

bool KVSqlCipherResult::exec()
{
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    m_rows.clear();
    m_firstCachedRow = 0;
    m_rowInStatement = false;
    m_rowsAffected = -1;
    if (!m_compiled) {
        setLastError(QSqlError(QStringLiteral("Cannot execute the statement"),
                               QStringLiteral("the statement was not prepared"), QSqlError::StatementError));
        return false;
    }
    if (!m_pStatement) {
        // A text of comments only compiles to nothing, and running nothing succeeds.
        setSelect(false);
        setActive(true);
        m_rowsAffected = 0;
        return true;
    }
    KVSqlCipherDriver* owner = sqlDriver();
    if (owner && owner->writesHeld() && !sqlite3_stmt_readonly(m_pStatement)) {
        setLastError(KVSqlCipherDriver::heldError(QStringLiteral("Cannot execute the statement"),
                                                  QSqlError::StatementError));
        return false;
    }
    // The cache gives statements back reset and unbound, and a new one is so:
    // only a run again needs both.
    if (!m_startsClean) {
        sqlite3_reset(m_pStatement);
        sqlite3_clear_bindings(m_pStatement);
    }
    m_startsClean = false;
    if (!bindAll())
        return false;
    return start();
}

// Qt's own positional bind also files a placeholder name for every value,
// which costs more than the bind itself in a store of many rows; our
// statements look their values up by position only. Values of other
// directions than input are not supported by SQLite and are taken as input.
void KVSqlCipherResult::bindValue(int position, const QVariant& value, QSql::ParamType type)
{
    Q_UNUSED(type)
    QVector<QVariant>& values = boundValues();
    if (values.size() <= position)
        values.resize(position + 1);
    values[position] = value;
}

bool KVSqlCipherResult::bindAll()
{
    const QVector<QVariant> values = boundValues();
    const int parameters = sqlite3_bind_parameter_count(m_pStatement);
    if (values.size() > parameters) {
        setLastError(QSqlError(QStringLiteral("Cannot bind the values"),
                               QStringLiteral("more values than placeholders"), QSqlError::StatementError));
        return false;
    }
    for (int position = 0; position < values.size(); ++position) {
        if (!bindOne(position + 1, values.at(position))) {
            fail(QStringLiteral("Cannot bind the values"), QSqlError::StatementError);
            return false;
        }
    }
    return true;
}

// Date-times are written as UTC in one ISO form, so that their texts sort in time order.
bool KVSqlCipherResult::bindOne(int position, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(m_pStatement, position) == SQLITE_OK;
    switch (value.userType()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(m_pStatement, position, bytes.constData(), bytes.size(), SQLITE_TRANSIENT)
               == SQLITE_OK;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return sqlite3_bind_int64(m_pStatement, position, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(m_pStatement, position, value.toDouble()) == SQLITE_OK;
    case QMetaType::QDateTime:
        return bindText(m_pStatement, position, value.toDateTime().toUTC().toString(Qt::ISODateWithMs))
               == SQLITE_OK;
    case QMetaType::QDate:
        return bindText(m_pStatement, position, value.toDate().toString(Qt::ISODate)) == SQLITE_OK;
    case QMetaType::QTime:
        return bindText(m_pStatement, position, value.toTime().toString(Qt::ISODateWithMs)) == SQLITE_OK;
    default:
        return bindText(m_pStatement, position, value.toString()) == SQLITE_OK;
    }
}

// Runs the statement up to its first row; a statement without result columns runs to its end.
// The columns are read after the first step: a statement kept from before a
// schema change is compiled again by that step.
bool KVSqlCipherResult::start()
{
    m_rowsExhausted = false;
    if (!stepRow(ReadInPlace))
        return false;
    m_recordPending = true;
    const bool returnsRows = sqlite3_column_count(m_pStatement) > 0;
    setSelect(returnsRows);
    if (!returnsRows) {
        KVSqlCipherDriver* owner = sqlDriver();
        m_rowsAffected = sqlite3_changes(owner->connection());
        m_lastInsertId = sqlite3_last_insert_rowid(owner->connection());
    }
    setActive(true);
    return true;
}

// A forward-only query reads its current row straight from the statement;
// only a row the query may come back to is copied out: every row of a
// scrollable query, and each row that fetchLast() passes, since the last one
// is gone once the statement has reached its end.
bool KVSqlCipherResult::stepRow(RowCopy copy)
{
    if (m_rowInStatement) {
        m_rowInStatement = false;
        if (copy == CopyRow)
            m_rows.append(rowValues());
        else
            ++m_firstCachedRow;
    }
    const int code = sqlite3_step(m_pStatement);
    if (code == SQLITE_ROW) {
        if (isForwardOnly()) {
            m_firstCachedRow += m_rows.size();
            m_rows.clear();
        }
        if (isForwardOnly() && copy == ReadInPlace)
            m_rowInStatement = true;
        else
            m_rows.append(rowValues());
        return true;
    }
    if (code == SQLITE_DONE) {
        endRows();
        return true;
    }
    fail(QStringLiteral("Cannot execute the statement"), QSqlError::StatementError);
    endRows();
    return false;
}

QVector<QVariant> KVSqlCipherResult::rowValues() const
{
    QVector<QVariant> row;
    const int columns = sqlite3_column_count(m_pStatement);
    row.reserve(columns);
    for (int column = 0; column < columns; ++column)
        row.append(columnValue(column));
    return row;
}

QVariant KVSqlCipherResult::columnValue(int column) const
{
    switch (sqlite3_column_type(m_pStatement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_pStatement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_pStatement, column));
    case SQLITE_BLOB: {
        const void* bytes = sqlite3_column_blob(m_pStatement, column);
        return QVariant(QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(m_pStatement, column)));
    }
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    default:
        return QVariant(columnText(column));
    }
}

// Most stored texts are ASCII (times, markup, ids): those are widened as they
// stand, without SQLite converting them to UTF-16 first; any other text takes
// SQLite's own conversion, so that what is read never depends on the path.
QString KVSqlCipherResult::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_pStatement, column));
    const int bytes = sqlite3_column_bytes(m_pStatement, column);
    if (isAscii(text, bytes))
        return QString::fromLatin1(text, bytes);
    const void* wide = sqlite3_column_text16(m_pStatement, column);
    const int length = sqlite3_column_bytes16(m_pStatement, column) / int(sizeof(ushort));
    return QString::fromUtf16(static_cast<const ushort*>(wide), length);
}

void KVSqlCipherResult::readRecord() const
{
    if (!m_recordPending || !m_pStatement)
        return;
    m_recordPending = false;
    m_record.clear();
    const int columns = sqlite3_column_count(m_pStatement);
    for (int column = 0; column < columns; ++column) {
        const QString name = QString::fromUtf8(sqlite3_column_name(m_pStatement, column));
        m_record.append(QSqlField(name, typeOfDeclaration(sqlite3_column_decltype(m_pStatement, column))));
    }
}

// Resetting at the end releases SQLite's read lock at once.
void KVSqlCipherResult::endRows()
{
    m_rowInStatement = false;
    m_rowsExhausted = true;
    sqlite3_reset(m_pStatement);
}

void KVSqlCipherResult::fail(const QString& context, QSqlError::ErrorType type)
{
    if (KVSqlCipherDriver* owner = sqlDriver())
        setLastError(owner->errorOfConnection(context, type));
}

int KVSqlCipherResult::cachedRowCount() const
{
    return m_firstCachedRow + m_rows.size() + (m_rowInStatement ? 1 : 0);
}

bool KVSqlCipherResult::isRowInStatement(int index) const
{
    return m_rowInStatement && index == m_firstCachedRow;
}

bool KVSqlCipherResult::hasColumn(int column) const
{
    return column >= 0 && column < sqlite3_column_count(m_pStatement);
}

bool KVSqlCipherResult::fetch(int index)
{
    if (!isActive() || !isSelect() || index < m_firstCachedRow)
        return false;
    while (index >= cachedRowCount() && !m_rowsExhausted) {
        if (!stepRow(ReadInPlace))
            return false;
    }
    if (index >= cachedRowCount())
        return false;
    setAt(index);
    return true;
}

bool KVSqlCipherResult::fetchFirst()
{
    return fetch(0);
}

bool KVSqlCipherResult::fetchLast()
{
    if (!isActive() || !isSelect())
        return false;
    while (!m_rowsExhausted) {
        if (!stepRow(CopyRow))
            return false;
    }
    return cachedRowCount() > 0 && fetch(cachedRowCount() - 1);
}

QVariant KVSqlCipherResult::data(int column)
{
    if (isRowInStatement(at()))
        return hasColumn(column) ? columnValue(column) : QVariant();
    const int row = at() - m_firstCachedRow;
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size())
        return QVariant();
    return m_rows.at(row).at(column);
}

bool KVSqlCipherResult::isNull(int column)
{
    if (isRowInStatement(at()))
        return !hasColumn(column) || sqlite3_column_type(m_pStatement, column) == SQLITE_NULL;
    return data(column).isNull();
}

int KVSqlCipherResult::size()
{
    return -1;
}

int KVSqlCipherResult::numRowsAffected()
{
    return m_rowsAffected;
}

QVariant KVSqlCipherResult::lastInsertId() const
{
    if (m_rowsAffected > 0)
        return QVariant(m_lastInsertId);
    return QVariant();
}

QSqlRecord KVSqlCipherResult::record() const
{
    readRecord();
    return m_record;
}

void KVSqlCipherResult::detachFromResultSet()
{
    if (m_pStatement)
        endRows();
}
