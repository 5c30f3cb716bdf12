/*
 * Carries one failure from its creation through its handling. The constructors fix source, code
 * and message, and the status then moves from new through in handling to handled, or handled and
 * shown. setHandledBy records a handler, raises the status and signals it, so that a listener can
 * judge the error at once. isSameAs compares with wildcards and takes over a table entry's user
 * text, while operator== compares plainly.
 */
#include "KVErrorObj.h"

#include "KVLogger.h"

// The header's defaults stay in force: with ErrorStatusNoError this object counts as both handled
// and shown.
KVErrorObj::KVErrorObj(QObject* parent)
    : QObject(parent)
{
}

KVErrorObj::KVErrorObj(int errorCode, const QString& message, int source, const QString& errorUserMessage)
    : m_source(source)
    , m_errorCode(errorCode)
    , m_message(message)
    , m_status(ErrorStatusNew)
    , m_errorUserMessage(errorUserMessage)
{
}

// Fills the server's own user text, not m_errorUserMessage, which stays empty until isSameAs
// matches a table entry.
KVErrorObj::KVErrorObj(int errorCode, const QString& message, const QString& ticketName,
                       const QString& userMessage)
    : m_source(SourceServer)
    , m_errorCode(errorCode)
    , m_message(message)
    , m_ticketName(ticketName)
    , m_status(ErrorStatusNew)
    , m_userMessage(userMessage)
{
}

// A copy has no Qt parent: a parent would delete a copy that lives on the
// stack or in a member when the parent goes first.
KVErrorObj::KVErrorObj(const KVErrorObj& other)
    : QObject(nullptr)
{
    copyFieldsOf(other);
}

KVErrorObj& KVErrorObj::operator=(const KVErrorObj& other)
{
    if (this != &other)
        copyFieldsOf(other);
    return *this;
}

// A new field has to be added here too, or copies silently lose it. Parent and connections belong
// to QObject and are not copied.
void KVErrorObj::copyFieldsOf(const KVErrorObj& other)
{
    m_source = other.m_source;
    m_functionType = other.m_functionType;
    m_requestTag = other.m_requestTag;
    m_errorCode = other.m_errorCode;
    m_message = other.m_message;
    m_ticketName = other.m_ticketName;
    m_status = other.m_status;
    m_errorUserMessage = other.m_errorUserMessage;
    m_handledBy = other.m_handledBy;
    m_userMessage = other.m_userMessage;
}

int KVErrorObj::getErrorCode() const
{
    return m_errorCode;
}

QString KVErrorObj::getMessage() const
{
    return m_message;
}

QString KVErrorObj::getTicketName() const
{
    return m_ticketName;
}

QString KVErrorObj::getErrorUserMessage() const
{
    return m_errorUserMessage;
}

QString KVErrorObj::getUserMessage() const
{
    return m_userMessage;
}

int KVErrorObj::getSource() const
{
    return m_source;
}

KVErrorObj::ERROR_STATUS KVErrorObj::getErrorStatus() const
{
    return m_status;
}

QString KVErrorObj::getHandledBy() const
{
    return m_handledBy;
}

void KVErrorObj::setErrorStatus(ERROR_STATUS status)
{
    m_status = status;
}

// Relies on the numeric order of the statuses: 2 and 3 are handled, and so is 4, no error; 0 and 1
// are not.
bool KVErrorObj::isHandled() const
{
    return m_status > ErrorStatusInHandling;
}

bool KVErrorObj::isShown() const
{
    return m_status > ErrorStatusHandled;
}

// Code 0 is QNetworkReply::NoError, hence no failure even with the network source.
bool KVErrorObj::isNetworkError() const
{
    return m_source == SourceNetwork && m_errorCode != 0;
}

void KVErrorObj::setHandledBy(const QString& handler, const QString& function, bool shown)
{
    if (!m_handledBy.isEmpty())
        m_handledBy += QStringLiteral(" | ");
    m_handledBy += handler + QStringLiteral("::") + function;
    // Once one handler has shown the error, a later one cannot ask for the
    // user text to be shown a second time.
    if (shown)
        m_status = ErrorStatusHandledAndShown;
    else if (m_status != ErrorStatusHandledAndShown)
        m_status = ErrorStatusHandled;
    KVLogger::instance()->logInformation(QStringLiteral("KVErrorObj::setHandledBy - signalErrorHandled"));
    // A directly connected slot reads the status during this emit, so it has to be set before.
    emit signalErrorHandled();
}

QString KVErrorObj::getLogInfo() const
{
    // One arg() call: a "%" in a server text must not pull in a later field.
    return QStringLiteral("Error Code [%1] - Message [%2] - Source [%3] \n UserMessage [%4] - Ticket [%5] \n"
                          " Status [%6] - HandledBy [%7]")
        .arg(QString::number(m_errorCode), m_message, QString::number(m_source), m_errorUserMessage,
             m_ticketName, QString::number(m_status), m_handledBy);
}

// SourceNone or AnyErrorCode on either side matches whatever the other has; the message counts
// just for a server error. A server error with code 500 and message "ACCOUNT_LOCKED" matches an
// entry with code -1 and that message, but not one with code 406. It is not const because a match
// changes this object.
bool KVErrorObj::isSameAs(const KVErrorObj& other)
{
    if (m_source != SourceNone && other.m_source != SourceNone && m_source != other.m_source)
        return false;
    if (m_errorCode != AnyErrorCode && other.m_errorCode != AnyErrorCode && m_errorCode != other.m_errorCode)
        return false;
    if (m_source == SourceServer && m_message != other.m_message)
        return false;
    m_errorUserMessage = other.m_errorUserMessage;
    return true;
}

// Source, status, request tag and user texts may differ between equal errors.
bool KVErrorObj::operator==(const KVErrorObj& other) const
{
    return m_message == other.m_message && m_errorCode == other.m_errorCode && m_ticketName == other.m_ticketName;
}

bool KVErrorObj::operator!=(const KVErrorObj& other) const
{
    return !(*this == other);
}

void KVErrorObj::registerMetaTypes()
{
    qRegisterMetaType<KVErrorObj*>("KVErrorObj*");
    qRegisterMetaType<ErrorObject*>("ErrorObject*");
}

int KVErrorObj::getFunctionType() const
{
    return m_functionType;
}

void KVErrorObj::setFunctionType(int functionType)
{
    m_functionType = functionType;
}

QString KVErrorObj::getRequestTag() const
{
    return m_requestTag;
}

void KVErrorObj::setRequestTag(const QString& tag)
{
    m_requestTag = tag;
}
