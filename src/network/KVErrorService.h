#pragma once

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QVector>

#include "KVErrorObj.h"

// The one dispatcher of server and network failures: it logs an error, offers
// it to every subscribed handler, shows its user text when a handler asked for
// that, and deletes it. It also recognises the known server and network errors.
class KVErrorService : public QObject
{
    Q_OBJECT

public:
    // Indices of the known server error table; the names are the server's error names.
    enum KNOWN_SERVER_ERROR : int {
        ACCOUNT_LOCKED = 0,
        DEFAULT_MASKED_ERROR_MESSAGE = 1,
        DEVICE_TYPE_INCORRECT = 2,
        HARDWARE_ID_MISSING = 4,
        DB_VERSION_INCOMPATIBLE = 5,
        CREATION_OF_OBJECTS_FAILED = 6,
        ENCRYPTION_FAILED = 7,
        CANNOT_ASSIGN_ALREADY_ASSIGNED_LESSON = 8,
        CANNOT_INITIALIZE_COPY_FOR_FOREIGN_FILE_CARD = 9,
        ENTITY_NOT_VALID = 10,
        ENTITY_HAS_NO_CLOUD_ID = 11,
        ENTITY_DOES_NOT_EXIST = 12,
        ENTITY_DOES_NOT_BELONG_TO_USER = 13,
        ENTITY_NOT_MODIFIED_SINCE = 14,
        HARDWARE_ID_NOT_FOUND = 15,
        ENTITY_ID_NOT_FOUND = 16,
        ERRONEOUS_TOKEN = 18,
        INVALID_CARD = 19,
        ERRONEOUS_TOKEN_TYPE = 20,
        INVALID_LESSON = 21,
        FILECARDS_EXCEEDED = 23,
        QUOTA_EXCEEDED = 24,
        REGID_NOT_FOUND = 25,
        SHARE_TARGET_CATEGORY_DOES_NOT_BELONG_TO_USER = 27,
        USER_ID_NOT_FOUND = 28,
        USER_NAME_NOT_FOUND = 29,
        USER_DEACIVATED = 31,
        STATUS_MUST_BE_ACTIVE_OR_REMOVED = 32,
        BAD_CREDENTIALS = 33,
        USER_ALREADY_EXISTS = 34,
        DELETED_LESSON = 35
    };

    static KVErrorService* getInstance();

    // Takes ownership of a heap error, dispatches it and deletes it.
    void handleError(KVErrorObj* error);

    // Whether the error being handled matches the table entry; on a match it
    // takes over the entry's user text. Without an error being handled: false.
    bool isKnownServerError(KNOWN_SERVER_ERROR index);
    bool isKnownNetworkError(QNetworkReply::NetworkError code);
    // The user text of the known network error with that code; empty when none.
    QString knownNetworkErrorUserText(int code) const;

    // The error being handled, or the no-error object.
    const KVErrorObj& getLastError() const;
    void setNoError();
    void checkLastError();

    // Runs a nested event loop until the signal comes or msec have passed;
    // true when the signal came in time.
    bool waitForSignal(QObject* sender, const char* signal, int msec);

signals:
    void signalErrorOccured(ErrorObject* error_obj);
    void signalContentNotModified();

public slots:
    void slotErrorHandled();

private:
    KVErrorService();

    void createKnownServerErrorMap();
    void createKnownNetworkErrorMap();
    bool lastErrorMatches(const KVErrorObj* entry);
    void announceContentNotModified(KVErrorObj* error);
    void dispatchToHandlers(KVErrorObj* error);
    void checkError(KVErrorObj& error);
    KVErrorObj* currentError() const;

    KVErrorObj m_noError;
    // The errors whose dispatch is running, innermost last: a handler's modal
    // dialog can start a nested dispatch, after which the outer error must be
    // the last error again.
    QVector<KVErrorObj*> m_dispatchedErrors;
    QMap<KNOWN_SERVER_ERROR, KVErrorObj*> m_knownServerErrors;
    QMap<QNetworkReply::NetworkError, KVErrorObj*> m_knownNetworkErrors;
};
