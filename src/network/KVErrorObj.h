#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// One failure of a server call: an error reply of the server, a failure of the
// transport, a reply that arrived whole but is not what its request asks for,
// or the empty no-error object. KVErrorService dispatches it to the
// subscribed handlers and deletes it afterwards.
class KVErrorObj : public QObject
{
    Q_OBJECT

public:
    enum ErrorSource : int {
        SourceServer = 0,
        SourceNetwork = 2,
        SourceNone = 4,
        // A reply that cannot be read as what its request asks for (cut, empty,
        // another document or value): nothing of it is taken.
        SourceMalformedReply = 6,
        // The server answered, but what its answer carries could not be
        // written into the local database; the user text says why.
        SourceLocalWrite = 8
    };

    enum ERROR_STATUS : int {
        ErrorStatusNew = 0,
        ErrorStatusInHandling = 1,
        ErrorStatusHandled = 2,
        ErrorStatusHandledAndShown = 3,
        ErrorStatusNoError = 4
    };

    // In an entry of the known-error tables: matches every code.
    static constexpr int AnyErrorCode = -1;

    // The no-error object.
    explicit KVErrorObj(QObject* parent = nullptr);
    KVErrorObj(int errorCode, const QString& message, int source, const QString& errorUserMessage);
    // An error reply of the server.
    KVErrorObj(int errorCode, const QString& message, const QString& ticketName, const QString& userMessage);
    KVErrorObj(const KVErrorObj& other);
    KVErrorObj& operator=(const KVErrorObj& other);

    int getErrorCode() const;
    QString getMessage() const;
    QString getTicketName() const;
    QString getErrorUserMessage() const;
    // The server's own message for the user ("user_message" of the reply).
    QString getUserMessage() const;
    int getSource() const;
    ERROR_STATUS getErrorStatus() const;
    QString getHandledBy() const;

    void setErrorStatus(ERROR_STATUS status);
    bool isHandled() const;
    bool isShown() const;
    bool isNetworkError() const;

    void setHandledBy(const QString& handler, const QString& function, bool shown);
    // The server call that failed, so that a waiting caller takes only its own
    // failure; UnknownFunctionType when no call is known.
    int getFunctionType() const;
    void setFunctionType(int functionType);
    static constexpr int UnknownFunctionType = -1;
    // What the caller tagged its request with (such as the medium a stream
    // address is asked for), so that one of several waiting callers of the
    // same function takes only its own failure; empty when untagged.
    QString getRequestTag() const;
    void setRequestTag(const QString& tag);
    QString getLogInfo() const;
    // Whether this error matches an entry of a known-error table; on a match
    // this error takes over the entry's user text.
    bool isSameAs(const KVErrorObj& other);

    bool operator==(const KVErrorObj& other) const;
    bool operator!=(const KVErrorObj& other) const;

    // Makes string-form connections accept both spellings, "ErrorObject*" and
    // "KVErrorObj*", as the same type.
    static void registerMetaTypes();

signals:
    void signalErrorHandled();

private:
    void copyFieldsOf(const KVErrorObj& other);

    int m_source = SourceNone;
    int m_functionType = UnknownFunctionType;
    QString m_requestTag;
    int m_errorCode = 0;
    QString m_message;
    QString m_ticketName;
    ERROR_STATUS m_status = ErrorStatusNoError;
    QString m_errorUserMessage;
    QString m_handledBy;
    QString m_userMessage;
};

typedef KVErrorObj ErrorObject;

Q_DECLARE_METATYPE(KVErrorObj)
Q_DECLARE_METATYPE(KVErrorObj*)
