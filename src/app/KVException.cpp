/*
 * Builds the two texts of a local failure, one for what() and the log, one for sentences shown to
 * the user, and logs each failure as it is constructed. The constructor from a detail looks up the
 * code's message and delegates to the re-raise form, which does the logging. Copies, and so
 * reraisedFrom() and a throw of an existing object, log nothing again.
 */
#include "KVException.h"

#include <QHash>
#include <QMessageLogger>

#include "KVLanguageText.h"
#include "texts/app.h"

// With the message "M." and the detail "d", what() is a line break followed by "M.: d", while
// reason() is "M. d". Both parts go into one arg() call, so a %1 inside the message is not
// replaced by the detail.
KVException::KVException(const QString& detail, const ErrorCode& code)
    : KVException(QStringLiteral("\n%1: %2").arg(getMessage(code), detail), code, false)
{
    // Both parts are sentences of their own.
    m_reason = QStringLiteral("%1 %2").arg(getMessage(code), detail).trimmed();
}

KVException::KVException(const QString& text, const ErrorCode& code, bool reraised)
    : std::runtime_error(text.toStdString())
    , m_errorCode(code)
    , m_reraised(reraised)
    , m_reason(text.trimmed())
{
    log2console();
}

KVException::~KVException() = default;

const KVException::ErrorCode& KVException::getErrorCode() const
{
    return m_errorCode;
}

bool KVException::isReraised() const
{
    return m_reraised;
}

QString KVException::reason() const
{
    return m_reason;
}

KVException KVException::reraisedFrom(const KVException& original)
{
    KVException reraised(original);
    reraised.m_reraised = true;
    return reraised;
}

QString KVException::getMessage(const ErrorCode& code)
{
    // Built once, at the first call. A code without an entry, such as ServerTimeout, has only
    // ExceptionDefault, handed over beside the table.
    static const QHash<int, qint64> textOfCode = {
        {LanguageFileNotSet, KVTextId::ExceptionLanguageFileNotSet},
        {UserDatabaseMissing, KVTextId::ExceptionUserDatabaseMissing},
        {DatabaseConnectionFailed, KVTextId::ExceptionDatabaseConnectionFailed},
        {DatabaseQueryFailed, KVTextId::ExceptionDatabaseQueryFailed},
        {DirectoryNotCreated, KVTextId::ExceptionDirectoryNotCreated},
        {UserNotFound, KVTextId::ExceptionUserNotFound},
        {InvalidModelIndex, KVTextId::ExceptionInvalidModelIndex},
        {UserNotConfirmed, KVTextId::ExceptionUserNotConfirmed},
        {LocalDBGreaterThanAllowed, KVTextId::ExceptionLocalDBGreaterThanAllowed},
        {UserNotDeleted, KVTextId::ExceptionUserNotDeleted},
        {UserAlreadyExists, KVTextId::ExceptionUserAlreadyExists},
        {WrongPassword, KVTextId::ExceptionWrongPassword},
        {InvalidUserName, KVTextId::ExceptionInvalidUserName},
        {PasswordsDiffer, KVTextId::ExceptionPasswordsDiffer},
        {CsvImportFailed, KVTextId::ExceptionCsvImportFailed},
        {CsvColumnsInvalid, KVTextId::ExceptionCsvColumnsInvalid},
        {SignInStoppedSilently, KVTextId::ExceptionSignInStopped},
        {LearnEngineNotCreated, KVTextId::ExceptionLearnEngineNotCreated},
        {NoNextFileCard, KVTextId::ExceptionNoNextFileCard},
        {InvalidRandomRange, KVTextId::ExceptionInvalidRandomRange},
    };
    return KVLanguageText::uiForCode(textOfCode, code, KVTextId::ExceptionDefault);
}

void KVException::log2console() const
{
    // The text is an argument and not the format, so percent signs in a detail stay as they are.
    QMessageLogger(nullptr, 0, nullptr).debug("%s", what());
}

bool KVException::operator==(const KVException& other) const
{
    // Only the texts count; code and re-raised mark are not compared.
    return QString::fromUtf8(what()) == QString::fromUtf8(other.what());
}
