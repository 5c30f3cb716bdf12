/*
 * Tests the error service by handing it self-made error objects and watching what subscribers,
 * dialogs and the log get to see. Small helper receivers connect to the service's error signal,
 * run a reaction on the live error and store what they saw; the checks follow once handleError has
 * returned. The service is a single shared instance, so subscriptions and its last error outlive a
 * test unless they are removed. Lookups such as isKnownServerError work on the error being
 * dispatched, so the tests call them from inside a reaction. Separate tests cover the error object
 * itself and the service's waitForSignal.
 */
#include <functional>

#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTestMain.h"
#include "texts/network-errors.h"

namespace {

// A subscriber that keeps the handler contract: it connects before the
// operation, disconnects first thing in its slot, then reacts.
class RecordingHandler : public QObject
{
    Q_OBJECT

public:
    using Reaction = std::function<void(KVErrorObj*)>;

    // The reaction may be left out: a default std::function is empty, and the slot tests for that
    // before calling it.
    explicit RecordingHandler(Reaction reaction = Reaction())
        : m_reaction(std::move(reaction))
    {
    }

    // One call buys exactly one error, because the slot cuts the connection again. To catch a
    // second error the handler has to subscribe anew. The string-based connect finds the slot by
    // its signature text, so this text and the one in the disconnect have to name the same signal
    // and slot.
    void subscribe()
    {
        connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject *)), this,
                SLOT(slotHandleError(ErrorObject *)));
    }

    // Holds bare addresses. The service deletes an error once its dispatch is over, so after
    // handleError these pointers may be counted and compared but not dereferenced.
    QList<KVErrorObj*> seen;
    // The handled-by text as it stood after this handler's own reaction, copied while the error
    // still existed. This is what lets a test read it after the dispatch.
    QStringList handledByWhenSeen;

public slots:
    void slotHandleError(ErrorObject* error)
    {
        // Disconnecting comes before the reaction because the reaction may open a dialog and cause
        // another dispatch. With the connection still in place that inner error would enter this
        // same slot a second time.
        disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject *)), this,
                   SLOT(slotHandleError(ErrorObject *)));
        seen.append(error);
        if (m_reaction)
            m_reaction(error);
        // Read after the reaction, so the text includes the entry this handler has just added,
        // behind those of the handlers that ran earlier.
        handledByWhenSeen.append(error->getHandledBy());
    }

private:
    Reaction m_reaction;
};

// Declares its slots with both spellings of the error type.
class SpellingReceiver : public QObject
{
    Q_OBJECT

public:
    // Counts the calls of both slots together, so a test expecting 1 also notices a connection
    // that delivers twice.
    int calls = 0;

public slots:
    void slotDeclaredWithAlias(ErrorObject* error)
    {
        error->setHandledBy(QStringLiteral("SpellingReceiver"), QStringLiteral("slotDeclaredWithAlias"), true);
        ++calls;
    }
    void slotDeclaredWithClass(KVErrorObj* error)
    {
        error->setHandledBy(QStringLiteral("SpellingReceiver"), QStringLiteral("slotDeclaredWithClass"), true);
        ++calls;
    }
};

// Emits once, later, from the event loop.
class LateSender : public QObject
{
    Q_OBJECT

signals:
    void signalDone();
};

// Every caller gets the same instance. A test that leaves a receiver connected would therefore
// change the outcome of the tests after it; receivers on the stack avoid this, since a QObject
// drops its connections when it is destroyed.
KVErrorService* service()
{
    return KVErrorService::getInstance();
}

// Builds the error with a text ticket as third argument, which picks another constructor than the
// one taking an int source. The object has no parent and belongs to the caller until it is passed
// to handleError, which deletes it; no test may delete it as well.
KVErrorObj* serverError(int code, const QString& name, const QString& ticket = QStringLiteral("T-1"))
{
    return new KVErrorObj(code, name, ticket, QString());
}

// Asks the service about each entry in turn and collects the indexes that match the error now
// being dispatched. It has to run inside a handler, since outside a dispatch there is no error to
// match. A matching lookup also puts the entry's user text on the error, so callers read
// getErrorUserMessage afterwards.
QList<int> matchingServerEntries()
{
    QList<int> matches;
    // The enumerators are walked as plain numbers from 0 up to and including DELETED_LESSON. An
    // entry added behind that one is not tried until this bound is moved.
    for (int index = 0; index <= KVErrorService::DELETED_LESSON; ++index) {
        if (service()->isKnownServerError(static_cast<KVErrorService::KNOWN_SERVER_ERROR>(index)))
            matches.append(index);
    }
    return matches;
}

// Returns the whole log file, or an empty array if it can't be opened, in which case a count of
// some text in it is 0. The file also holds lines of earlier tests, so callers compare a count
// before with a count after.
QByteArray logContents()
{
    QFile log(KVLogger::instance()->logPath() + KVLogger::LogFileName);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Lives at namespace scope because a Qt message handler is a plain function pointer and can't
// carry state of its own. It keeps its content between data rows and has to be cleared before each
// use.
QStringList capturedWarnings;

// Keeps warnings and everything more severe, and drops debug and info messages, which say nothing
// about a failed connect. While it is installed the messages are not printed.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings.append(message);
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data is not a test but fills
// the rows for the slot of the same name without the ending, which then runs once per row, so the
// two names must be changed together.
class TestKVErrorService : public QObject
{
    Q_OBJECT

private slots:
    void dispatchReachesEveryHandlerInConnectionOrder();
    void errorIsDeletedAfterDispatch_data();
    void errorIsDeletedAfterDispatch();
    void userTextIsShownOnlyWhenNoHandlerShowedIt_data();
    void userTextIsShownOnlyWhenNoHandlerShowedIt();
    void unhandledErrorOnlyLogsWarning();
    void notModifiedAnswerOnlySignals_data();
    void notModifiedAnswerOnlySignals();
    void knownServerErrorTable_data();
    void knownServerErrorTable();
    void serverErrorMismatches_data();
    void serverErrorMismatches();
    void knownNetworkErrorTable_data();
    void knownNetworkErrorTable();
    void noErrorObjectMatchesNoEntry();
    void nestedDispatchKeepsOuterError();
    void completedReplyDuringDispatchKeepsError();
    void bothSpellingsConnectWithoutWarning_data();
    void bothSpellingsConnectWithoutWarning();
    void equalityUsesMessageCodeAndTicket_data();
    void equalityUsesMessageCodeAndTicket();
    void copyTakesFieldsButNoParent();
    void networkErrorNeedsSourceAndCode_data();
    void networkErrorNeedsSourceAndCode();
    void logInfoKeepsPercentSignsOfServerTexts();
    void waitForSignal_data();
    void waitForSignal();
};

// Two handlers subscribe in a known order, and Qt calls the slots of one signal in the order they
// were connected. Both claim to have shown the error, which does not stop the dispatch: the second
// is still called, with the same object.
void TestKVErrorService::dispatchReachesEveryHandlerInConnectionOrder()
{
    QList<QString> order;
    RecordingHandler first([&](KVErrorObj* error) {
        order.append(QStringLiteral("first"));
        error->setHandledBy(QStringLiteral("First"), QStringLiteral("slotHandleError"), true);
    });
    RecordingHandler second([&](KVErrorObj* error) {
        order.append(QStringLiteral("second"));
        error->setHandledBy(QStringLiteral("Second"), QStringLiteral("slotHandleError"), true);
    });
    first.subscribe();
    second.subscribe();

    KVErrorObj* error = serverError(500, QStringLiteral("SOMETHING_WENT_WRONG"));
    service()->handleError(error);

    QCOMPARE(order, (QList<QString>{QStringLiteral("first"), QStringLiteral("second")}));
    // By now the error has been deleted, so these two checks compare addresses only.
    QCOMPARE(first.seen, QList<KVErrorObj*>{error});
    QCOMPARE(second.seen, QList<KVErrorObj*>{error});
    // The second handler sees the first one's entry before its own, which shows that setHandledBy
    // appends with a separator and does not overwrite.
    QCOMPARE(second.handledByWhenSeen.value(0),
             QStringLiteral("First::slotHandleError | Second::slotHandleError"));

    // After the dispatch the service must fall back to an empty error, not keep a reference to the
    // deleted one.
    const KVErrorObj& last = service()->getLastError();
    QCOMPARE(last.getSource(), int(KVErrorObj::SourceNone));
    QCOMPARE(last.getErrorCode(), 0);
    QCOMPARE(last.getErrorStatus(), KVErrorObj::ErrorStatusNoError);
}

void TestKVErrorService::errorIsDeletedAfterDispatch_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("subscribed");

    QTest::newRow("handled error") << 500 << QStringLiteral("SOMETHING_WENT_WRONG") << true;
    QTest::newRow("error nobody takes") << 500 << QStringLiteral("SOMETHING_WENT_WRONG") << false;
    QTest::newRow("not-modified answer") << 304 << QStringLiteral("ENTITY_NOT_MODIFIED_SINCE") << true;
}

// QPointer turns null by itself when its QObject is destroyed, which makes the deletion visible
// without touching freed memory. The error must be gone by the time handleError returns, whether a
// handler took it, nobody did, or it was a not-modified answer that reaches no handler.
void TestKVErrorService::errorIsDeletedAfterDispatch()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(bool, subscribed);

    // Filled only when the handler runs. In the row without a subscriber and in the 304 row it is
    // null from the start, so there the check on the other pointer carries the test.
    QPointer<KVErrorObj> aliveDuringDispatch;
    RecordingHandler handler([&](KVErrorObj* error) {
        aliveDuringDispatch = error;
        error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), true);
    });
    if (subscribed)
        handler.subscribe();

    QPointer<KVErrorObj> error = serverError(code, name);
    service()->handleError(error.data());

    QVERIFY(error.isNull());
    QVERIFY(aliveDuringDispatch.isNull());
}

// Each list holds one flag per handler, in connection order, telling whether that handler claims
// to have shown the error. In the mixed rows the first flag decides: {false, true} still expects
// one dialog from the service, {true, false} expects none. An empty list means no subscriber and
// no dialog either, and a name found in no table leaves the service without a text to show.
void TestKVErrorService::userTextIsShownOnlyWhenNoHandlerShowedIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<bool>>("handlersShow");
    QTest::addColumn<int>("serviceMessages");

    const QString locked = QStringLiteral("ACCOUNT_LOCKED");
    QTest::newRow("handler shows its own message") << locked << QList<bool>{true} << 0;
    QTest::newRow("handler leaves showing to the service") << locked << QList<bool>{false} << 1;
    QTest::newRow("first leaves it, second shows") << locked << QList<bool>{false, true} << 1;
    QTest::newRow("first shows, second leaves it") << locked << QList<bool>{true, false} << 0;
    QTest::newRow("both leave it") << locked << QList<bool>{false, false} << 1;
    QTest::newRow("nobody takes it") << locked << QList<bool>{} << 0;
    QTest::newRow("left to the service without a user text")
        << QStringLiteral("NOT_IN_ANY_TABLE") << QList<bool>{false} << 0;
}

// Creates as many handlers as the row has flags, sends one error with code 423 through them and
// counts the dialogs that came from the service. The handlers open none themselves, so each
// recorded dialog is the service's.
void TestKVErrorService::userTextIsShownOnlyWhenNoHandlerShowedIt()
{
    QFETCH(QString, name);
    QFETCH(QList<bool>, handlersShow);
    QFETCH(int, serviceMessages);

    KVScriptedDialogPresenter presenter;
    // The number of handlers differs per row and a QObject can't be copied into a list, so they
    // live on the heap without a parent and are deleted at the end.
    QList<RecordingHandler*> handlers;
    for (bool shows : handlersShow) {
        auto* handler = new RecordingHandler([shows](KVErrorObj* error) {
            // Called for its side effect, so the result is dropped: a match stores the user text
            // on the error. Without it the service would have no text to show, and the rows
            // expecting one dialog would fail.
            KVErrorService::getInstance()->isKnownServerError(KVErrorService::ACCOUNT_LOCKED);
            error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), shows);
        });
        handler->subscribe();
        handlers.append(handler);
    }

    service()->handleError(serverError(423, name));

    QCOMPARE(presenter.presented().size(), serviceMessages);
    for (const auto& shown : presenter.presented()) {
        QCOMPARE(shown.title, QStringLiteral("Handled Error"));
        QCOMPARE(shown.text, KVLanguageText::sys(KVTextId::KnownServerErrorAccountLocked));
        // The error was made with the ticket T-1, yet the service's dialog carries none.
        QCOMPARE(shown.ticket, QString());
        QCOMPARE(shown.buttons, QStringList{QStringLiteral("OK")});
    }
    qDeleteAll(handlers);
}

// With no subscriber the error must leave one line in the log and open no dialog, although
// ACCOUNT_LOCKED is a known name that has a user text.
void TestKVErrorService::unhandledErrorOnlyLogsWarning()
{
    KVScriptedDialogPresenter presenter;
    const QByteArray warning = "KVErrorService::handleError - Unhandled Error or Error was handled by more error handler ";
    // Earlier tests may have logged the same warning, for instance the row where nobody takes the
    // error. Only the difference of one belongs to this dispatch.
    const int warningsBefore = logContents().count(warning);

    service()->handleError(serverError(423, QStringLiteral("ACCOUNT_LOCKED")));

    QCOMPARE(logContents().count(warning), warningsBefore + 1);
    QVERIFY(presenter.presented().isEmpty());
}

// The name alone does not make a not-modified answer. It needs code 304 or the unset code; with
// 500 the same name goes the ordinary way to the handlers.
void TestKVErrorService::notModifiedAnswerOnlySignals_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("notModified");

    QTest::newRow("code 304") << 304 << true;
    QTest::newRow("code unset") << int(KVErrorObj::AnyErrorCode) << true;
    QTest::newRow("another code is an ordinary error") << 500 << false;
}

// The two ways exclude each other: either signalContentNotModified fires once and the handler
// stays idle, or the handler gets the error and the signal stays silent. The handler claims to
// have shown the error, so no dialog is expected in either case.
void TestKVErrorService::notModifiedAnswerOnlySignals()
{
    QFETCH(int, code);
    QFETCH(bool, notModified);

    KVScriptedDialogPresenter presenter;
    RecordingHandler handler([](KVErrorObj* error) {
        error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), true);
    });
    handler.subscribe();
    QSignalSpy notModifiedSpy(service(), SIGNAL(signalContentNotModified()));
    // Created right before the dispatch, so that the search for the error level below looks at
    // what this dispatch logs.
    KVLogMessages log;

    service()->handleError(serverError(code, QStringLiteral("ENTITY_NOT_MODIFIED_SINCE")));

    QCOMPARE(notModifiedSpy.count(), notModified ? 1 : 0);
    QCOMPARE(handler.seen.size(), notModified ? 0 : 1);
    QVERIFY(presenter.presented().isEmpty());
    // The answer of every quiet download is information, not an error.
    QCOMPARE(log.text().contains(QStringLiteral("][ERROR ]")), !notModified);
}

// The index is the numeric value of the enumerator, so inserting or moving an entry in the enum
// shifts the rows behind it. Indexes 3, 14, 17, 22, 26 and 30 have no row, but
// matchingServerEntries still tries them, and they must not match any error listed here.
void TestKVErrorService::knownServerErrorTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("userText");

    // Entries that take any code are tried with a code of their own choosing.
    // The not-modified entry never reaches a handler; it has a test of its own.
    const struct
    {
        int index;
        const char* name;
        int code;
        const char* userText;
    } rows[] = {
        {0, "ACCOUNT_LOCKED", 423, "Your Oskerra-Raduzereri Account is locked"},
        {1, "DEFAULT_MASKED_ERROR_MESSAGE", 500, "Unknown Server Error"},
        {2, "DEVICE_TYPE_INCORRECT", 406, "Device Type not known by Server"},
        {4, "HARDWARE_ID_MISSING", 400, "Hardware Id is missing"},
        {5, "DB_VERSION_INCOMPATIBLE", 406, "DB Version is not compatible"},
        {6, "CREATION_OF_OBJECTS_FAILED", 500, "Objekt can not creaeted"},
        {7, "ENCRYPTION_FAILED", 500, "Encryption failed"},
        {8, "CANNOT_ASSIGN_ALREADY_ASSIGNED_LESSON", 409, "Lektion kann nicht nocheinmal erzeugt werden"},
        {9, "CANNOT_INITIALIZE_COPY_FOR_FOREIGN_FILE_CARD", 403, "Fremde KArteikarte kann nicht kopiert werden"},
        {10, "ENTITY_NOT_VALID", 400, "Objekt ist nicht valide"},
        {11, "ENTITY_HAS_NO_CLOUD_ID", 400, "Objekt hat keine cloud id"},
        {12, "ENTITY_DOES_NOT_EXIST", 404, "Objekt existiert auf dem Server nicht"},
        {13, "ENTITY_DOES_NOT_BELONG_TO_USER", 401, "Objekt ist einem anderen Account zugeordnet!"},
        {15, "HARDWARE_ID_NOT_FOUND", 404, "Unbekannte Hardware ID"},
        {16, "ENTITY_ID_NOT_FOUND", 404, "Objekt kann auf dem Server nicht gefunden werden"},
        {18, "ERRONEOUS_TOKEN", 400, "Falscher Token"},
        {19, "INVALID_CARD", 400, "Karteikarte ist nicht valide"},
        {20, "ERRONEOUS_TOKEN_TYPE", 400, "Der Token Typ ist nicht bekannt"},
        {21, "INVALID_LESSON", 400, "Lektion ist nicht valide"},
        {23, "FILECARDS_EXCEEDED", 500, "Maximale Anzahl Karteikarten ist erreicht"},
        {24, "QUOTA_EXCEEDED", 500, "Maximale Anzahl an erlaubten Bytes ist erreicht"},
        {25, "REGID_NOT_FOUND", 404, "Ihre Registrierungs ID konnte auf dem Server nicht gefunden werden!"},
        {27, "SHARE_TARGET_CATEGORY_DOES_NOT_BELONG_TO_USER", 500,
         "Die Kategorie, die Sie sharen wollten, haben Sie nicht erstellt!"},
        {28, "USER_ID_NOT_FOUND", 404, "Die User ID ist dem Server nicht bekannt"},
        {29, "USER_NAME_NOT_FOUND", 404, "Benutzername ist nicht bekannt!"},
        {31, "USER_DEACIVATED", 410, "Benutzer ist deaktiviert!"},
        {32, "STATUS_MUST_BE_ACTIVE_OR_REMOVED", 400, "Status des Objektes ist invalide"},
        {33, "BAD_CREDENTIALS", 401, "Benutzername oder Passwort ist falsch!"},
        {34, "USER_ALREADY_EXISTS", 409, "Benutzername exisitert bereits"},
        {35, "DELETED_LESSON", 400, "Shared Leson ist gelöscht worden"},
    };
    // The user texts go through fromUtf8 because the last one contains an umlaut, which fromLatin1
    // would turn into two wrong characters. The names are plain ASCII.
    for (const auto& row : rows) {
        QTest::newRow(row.name) << row.index << QString::fromLatin1(row.name) << row.code
                                << QString::fromUtf8(row.userText);
    }
}

// Each error matches its own entry and no other, and takes over its text.
void TestKVErrorService::knownServerErrorTable()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, userText);

    // Comparing the full list catches both a missing match and an extra one: ACCOUNT_LOCKED with
    // 423 has to give exactly {0}.
    QList<int> matches;
    QString takenOver;
    RecordingHandler handler([&](KVErrorObj* error) {
        matches = matchingServerEntries();
        takenOver = error->getErrorUserMessage();
        error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), true);
    });
    handler.subscribe();

    service()->handleError(serverError(code, name));

    QCOMPARE(matches, QList<int>{index});
    QCOMPARE(takenOver, userText);
}

// Each row spoils one condition of a match. USER_ID_NOT_FOUND belongs to 404, so 400 must fail;
// the name is compared with regard to case; and a network source rules out the server entries even
// where the name and code would fit.
void TestKVErrorService::serverErrorMismatches_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("right name, wrong code") << int(KVErrorObj::SourceServer) << 400
                                            << QStringLiteral("USER_ID_NOT_FOUND");
    QTest::newRow("name differs in case") << int(KVErrorObj::SourceServer) << 404
                                          << QStringLiteral("user_id_not_found");
    QTest::newRow("network error with a server name") << int(KVErrorObj::SourceNetwork) << 404
                                                      << QStringLiteral("USER_ID_NOT_FOUND");
    QTest::newRow("network error with an any-code name") << int(KVErrorObj::SourceNetwork) << 99
                                                         << QStringLiteral("ACCOUNT_LOCKED");
}

void TestKVErrorService::serverErrorMismatches()
{
    QFETCH(int, source);
    QFETCH(int, code);
    QFETCH(QString, name);

    // Both start with values the checks reject. If the handler were never called, the list would
    // still be {-1} and the test would fail, not pass by accident.
    QList<int> matches{-1};
    QString userText = QStringLiteral("untouched");
    RecordingHandler handler([&](KVErrorObj* error) {
        matches = matchingServerEntries();
        userText = error->getErrorUserMessage();
        error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), true);
    });
    handler.subscribe();

    // This constructor takes the source as an int in place of the ticket, which is how a network
    // error with a server's name can be built.
    service()->handleError(new KVErrorObj(code, name, source, QString()));

    QCOMPARE(matches, QList<int>{});
    QCOMPARE(userText, QString());
}

// QtTest wants the streamed type to equal the column type, hence the int casts on the Qt enum
// values. The text ids are streamed as they are and so have to be qint64 constants. Not each id
// resembles its error code: ContentOperationNotPermittedError leads to the text for incorrect
// credentials.
void TestKVErrorService::knownNetworkErrorTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("textId");

    QTest::newRow("remote host closed") << int(QNetworkReply::RemoteHostClosedError)
                                        << KVTextId::KnownNetworkErrorConnectionPrematurelyClosed;
    QTest::newRow("timeout") << int(QNetworkReply::TimeoutError) << KVTextId::KnownNetworkErrorServerTimeout;
    QTest::newRow("TLS handshake") << int(QNetworkReply::SslHandshakeFailedError)
                                   << KVTextId::KnownNetworkErrorSslHandshakeFailed;
    QTest::newRow("temporary failure") << int(QNetworkReply::TemporaryNetworkFailureError)
                                       << KVTextId::KnownNetworkErrorTemporaryNetworkFailure;
    QTest::newRow("unknown network") << int(QNetworkReply::UnknownNetworkError)
                                     << KVTextId::KnownNetworkErrorUnknownNetworkError;
    QTest::newRow("proxy refused") << int(QNetworkReply::ProxyConnectionRefusedError)
                                   << KVTextId::KnownNetworkErrorProxyConnectionRefused;
    QTest::newRow("proxy closed") << int(QNetworkReply::ProxyConnectionClosedError)
                                  << KVTextId::KnownNetworkErrorProxyConnectionClosed;
    QTest::newRow("proxy not found") << int(QNetworkReply::ProxyNotFoundError)
                                     << KVTextId::KnownNetworkErrorProxyNotFound;
    QTest::newRow("proxy timeout") << int(QNetworkReply::ProxyTimeoutError)
                                   << KVTextId::KnownNetworkErrorProxyTimeout;
    QTest::newRow("proxy authentication") << int(QNetworkReply::ProxyAuthenticationRequiredError)
                                          << KVTextId::KnownNetworkErrorProxyAuthenticationRequired;
    QTest::newRow("unknown proxy") << int(QNetworkReply::UnknownProxyError)
                                   << KVTextId::KnownNetworkErrorUnknownProxyError;
    QTest::newRow("access denied") << int(QNetworkReply::ContentAccessDenied)
                                   << KVTextId::KnownNetworkErrorContentAccessDenied;
    QTest::newRow("operation not permitted") << int(QNetworkReply::ContentOperationNotPermittedError)
                                             << KVTextId::KnownNetworkErrorCredentialsIncorrect;
    QTest::newRow("content not found") << int(QNetworkReply::ContentNotFoundError)
                                       << KVTextId::KnownNetworkErrorContentNotFound;
    QTest::newRow("authentication required") << int(QNetworkReply::AuthenticationRequiredError)
                                             << KVTextId::KnownNetworkErrorAuthenticationRequired;
    QTest::newRow("unknown content") << int(QNetworkReply::UnknownContentError)
                                     << KVTextId::KnownNetworkErrorUnknownContent;
    QTest::newRow("protocol failure") << int(QNetworkReply::ProtocolFailure)
                                      << KVTextId::KnownNetworkErrorProtocolFailure;
}

// A network error matches its own key only, by source and code, and a server
// error with the same code matches none.
void TestKVErrorService::knownNetworkErrorTable()
{
    QFETCH(int, code);
    QFETCH(qint64, textId);
    const auto key = static_cast<QNetworkReply::NetworkError>(code);

    // The starting values are the opposite of what is expected, so a handler that never runs makes
    // the test fail.
    bool ownKey = false;
    bool neighbourKey = true;
    QString userText;
    RecordingHandler network([&](KVErrorObj* error) {
        // Any key other than the error's own will do as neighbour. TimeoutError is used, and for
        // the timeout row itself RemoteHostClosedError, as otherwise the key would be compared
        // with itself.
        neighbourKey = service()->isKnownNetworkError(key == QNetworkReply::TimeoutError
                                                          ? QNetworkReply::RemoteHostClosedError
                                                          : QNetworkReply::TimeoutError);
        ownKey = service()->isKnownNetworkError(key);
        userText = error->getErrorUserMessage();
        error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), true);
    });
    network.subscribe();
    // The message appears in no table, so the match can only come from the source and the code.
    service()->handleError(new KVErrorObj(code, QStringLiteral("socket said no"), KVErrorObj::SourceNetwork,
                                          QString()));

    QVERIFY(ownKey);
    QVERIFY(!neighbourKey);
    QVERIFY(!userText.isEmpty());
    QCOMPARE(userText, KVLanguageText::ui(textId));

    // The first handler disconnected itself when it got the network error, so only this one sees
    // the server error that follows.
    bool serverMatches = true;
    RecordingHandler server([&](KVErrorObj* error) {
        serverMatches = service()->isKnownNetworkError(key);
        error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), true);
    });
    server.subscribe();
    service()->handleError(serverError(code, QStringLiteral("SOMETHING_WENT_WRONG")));
    QVERIFY(!serverMatches);
}

// Runs without any dispatch, which is the state in which lookups must answer no and the last error
// must equal a default-made one. It relies on earlier tests having left no error behind.
void TestKVErrorService::noErrorObjectMatchesNoEntry()
{
    QVERIFY(!service()->isKnownServerError(KVErrorService::ACCOUNT_LOCKED));
    QVERIFY(!service()->isKnownServerError(KVErrorService::BAD_CREDENTIALS));
    QVERIFY(!service()->isKnownNetworkError(QNetworkReply::SslHandshakeFailedError));
    QCOMPARE(service()->getLastError().getErrorUserMessage(), QString());
    QCOMPARE(service()->getLastError(), KVErrorObj());
}

// A handler's modal dialog runs a nested event loop in which another failure
// is dispatched; afterwards the handler still works on its own error.
void TestKVErrorService::nestedDispatchKeepsOuterError()
{
    KVScriptedDialogPresenter presenter;
    RecordingHandler inner([](KVErrorObj* error) {
        error->setHandledBy(QStringLiteral("Inner"), QStringLiteral("slotHandleError"), true);
    });
    // Runs while the outer handler's dialog is being answered, that is, in the middle of the outer
    // dispatch. The outer handler has already disconnected, so the inner error reaches only the
    // handler subscribed here.
    presenter.answer(QStringLiteral("yes"), [&](QDialog&) {
        inner.subscribe();
        service()->handleError(serverError(404, QStringLiteral("USER_ID_NOT_FOUND"), QStringLiteral("T-inner")));
    });

    QString lastTicketAfterDialog;
    bool outerStillKnown = false;
    RecordingHandler outer([&](KVErrorObj* error) {
        KVInputDialog::showMessage(nullptr, QStringLiteral("Sync"), QStringLiteral("Failed"), QStringLiteral("OK"),
                                   *error);
        // From here on the inner error has been dispatched and deleted. The service must point to
        // the outer one again, otherwise the ticket would be empty or T-inner and the lookup below
        // would miss.
        lastTicketAfterDialog = service()->getLastError().getTicketName();
        outerStillKnown = service()->isKnownServerError(KVErrorService::ACCOUNT_LOCKED);
        // Passing false leaves the showing to the service, and the lookup one line up has given
        // the error the text for it.
        error->setHandledBy(QStringLiteral("Outer"), QStringLiteral("slotHandleError"), false);
    });
    outer.subscribe();

    service()->handleError(serverError(423, QStringLiteral("ACCOUNT_LOCKED"), QStringLiteral("T-outer")));

    QCOMPARE(inner.seen.size(), 1);
    QCOMPARE(lastTicketAfterDialog, QStringLiteral("T-outer"));
    QVERIFY(outerStillKnown);
    // The outer handler left showing to the service: the outer error's text.
    QCOMPARE(presenter.presented().size(), 2);
    // Entry 0 is the handler's own dialog, entry 1 the service's. The inner error adds none
    // because its handler claimed to have shown it.
    QCOMPARE(presenter.presented().at(1).text, KVLanguageText::sys(KVTextId::KnownServerErrorAccountLocked));
    QCOMPARE(service()->getLastError(), KVErrorObj());
}

// A reset while an error is being dispatched must not take effect, since handlers still read that
// error; the ticket therefore stays T-7. Outside a dispatch the same call leaves an empty last
// error.
void TestKVErrorService::completedReplyDuringDispatchKeepsError()
{
    QString ticketAfterReset;
    RecordingHandler handler([&](KVErrorObj* error) {
        service()->setNoError();
        ticketAfterReset = service()->getLastError().getTicketName();
        error->setHandledBy(QStringLiteral("Handler"), QStringLiteral("slotHandleError"), true);
    });
    handler.subscribe();

    service()->handleError(serverError(500, QStringLiteral("SOMETHING_WENT_WRONG"), QStringLiteral("T-7")));

    QCOMPARE(ticketAfterReset, QStringLiteral("T-7"));
    service()->setNoError();
    QCOMPARE(service()->getLastError(), KVErrorObj());
}

// String-based connects compare signatures as text, so two names for one type count as different
// unless both are provided for. The rows cross the spelling of the signal with that of the slot.
// The SIGNAL and SLOT macros put a marker digit before the text, which connect needs, so the whole
// string is stored.
void TestKVErrorService::bothSpellingsConnectWithoutWarning_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("slot");

    QTest::newRow("alias signal, class slot spelt as declared")
        << QByteArray(SIGNAL(signalErrorOccured(ErrorObject *))) << QByteArray(SLOT(slotDeclaredWithClass(KVErrorObj*)));
    QTest::newRow("alias signal, class slot spelt as alias")
        << QByteArray(SIGNAL(signalErrorOccured(ErrorObject *))) << QByteArray(SLOT(slotDeclaredWithClass(ErrorObject *)));
    QTest::newRow("class signal, alias slot spelt as class")
        << QByteArray(SIGNAL(signalErrorOccured(KVErrorObj*))) << QByteArray(SLOT(slotDeclaredWithAlias(KVErrorObj *)));
    QTest::newRow("class signal, alias slot spelt as declared")
        << QByteArray(SIGNAL(signalErrorOccured(KVErrorObj*))) << QByteArray(SLOT(slotDeclaredWithAlias(ErrorObject*)));
}

void TestKVErrorService::bothSpellingsConnectWithoutWarning()
{
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);

    SpellingReceiver receiver;
    capturedWarnings.clear();
    // Installed around the connect alone and put back before the first check. A failing check
    // returns from the function at once and would otherwise leave the capturing handler in place
    // for the tests that follow.
    QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    const bool connected = QObject::connect(service(), signal.constData(), &receiver, slot.constData());
    qInstallMessageHandler(previous);

    QVERIFY(connected);
    QCOMPARE(capturedWarnings, QStringList());
    // A connect that reports success is not enough; the error also has to arrive, and exactly
    // once.
    service()->handleError(serverError(500, QStringLiteral("SOMETHING_WENT_WRONG")));
    QCOMPARE(receiver.calls, 1);
}

void TestKVErrorService::equalityUsesMessageCodeAndTicket_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same message, code and ticket") << 404 << QStringLiteral("X") << QStringLiteral("T") << true;
    QTest::newRow("other code") << 400 << QStringLiteral("X") << QStringLiteral("T") << false;
    QTest::newRow("other message") << 404 << QStringLiteral("Y") << QStringLiteral("T") << false;
    QTest::newRow("message in other case") << 404 << QStringLiteral("x") << QStringLiteral("T") << false;
    QTest::newRow("other ticket") << 404 << QStringLiteral("X") << QStringLiteral("U") << false;
}

// The second object differs from the reference in user message and status in every row, yet the
// first row expects them to be equal. Those two fields therefore must stay out of the comparison.
void TestKVErrorService::equalityUsesMessageCodeAndTicket()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, ticket);
    QFETCH(bool, equal);

    const KVErrorObj reference(404, QStringLiteral("X"), QStringLiteral("T"), QStringLiteral("user message"));
    KVErrorObj other(code, message, ticket, QString());
    other.setErrorStatus(KVErrorObj::ErrorStatusHandledAndShown);

    QCOMPARE(reference == other, equal);
    QCOMPARE(reference != other, !equal);
}

void TestKVErrorService::copyTakesFieldsButNoParent()
{
    // Declared before its child on purpose: locals are destroyed in reverse order, so the child
    // goes first and takes itself off the owner's list. The other way round the owner would try to
    // delete an object on the stack.
    QObject owner;
    KVErrorObj original(&owner);
    // Assignment takes over the fields but leaves the parent of the target alone, which the last
    // check confirms.
    original = KVErrorObj(6, QStringLiteral("handshake"), KVErrorObj::SourceNetwork, QStringLiteral("text"));
    original.setHandledBy(QStringLiteral("A"), QStringLiteral("b"), false);

    const KVErrorObj copy(original);

    QVERIFY(!copy.parent());
    // The log text contains code, message, source, user message, ticket, status and handlers, so
    // one comparison covers them all.
    QCOMPARE(copy.getLogInfo(), original.getLogInfo());
    QCOMPARE(original.parent(), &owner);
}

// Code 0 is QNetworkReply::NoError, so a network source with that code does not count as an error.
// A server source never does here, even with the network code 99.
void TestKVErrorService::networkErrorNeedsSourceAndCode_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("networkError");

    QTest::newRow("network source with a code") << int(KVErrorObj::SourceNetwork) << 99 << true;
    QTest::newRow("network source without a code") << int(KVErrorObj::SourceNetwork) << 0 << false;
    QTest::newRow("server source") << int(KVErrorObj::SourceServer) << 99 << false;
}

void TestKVErrorService::networkErrorNeedsSourceAndCode()
{
    QFETCH(int, source);
    QFETCH(int, code);
    QFETCH(bool, networkError);

    QCOMPARE(KVErrorObj(code, QStringLiteral("m"), source, QString()).isNetworkError(), networkError);
}

// Chained QString::arg calls replace the lowest place marker still in the text, including one that
// came in with an earlier value. A ticket of "ticket %1" would then swallow the status or the
// handler names, so the texts have to come out unchanged.
void TestKVErrorService::logInfoKeepsPercentSignsOfServerTexts()
{
    KVErrorObj error(404, QStringLiteral("NAME_%3_%7"), QStringLiteral("ticket %1"), QString());
    error.setHandledBy(QStringLiteral("A"), QStringLiteral("b"), true);
    error.setHandledBy(QStringLiteral("C"), QStringLiteral("d"), true);

    QCOMPARE(error.getLogInfo(),
             QStringLiteral("Error Code [404] - Message [NAME_%3_%7] - Source [0] \n UserMessage [] - Ticket "
                            "[ticket %1] \n Status [3] - HandledBy [A::b | C::d]"));
}

void TestKVErrorService::waitForSignal_data()
{
    QTest::addColumn<bool>("emitted");

    QTest::newRow("signal comes") << true;
    QTest::newRow("signal never comes") << false;
}

// The wait must return true when the signal arrives and false when the time runs out.
void TestKVErrorService::waitForSignal()
{
    QFETCH(bool, emitted);

    LateSender sender;
    // A zero timer fires only once an event loop runs, so the signal comes during the wait and not
    // before it, when nobody would be listening yet.
    if (emitted)
        QTimer::singleShot(0, &sender, &LateSender::signalDone);

    // The long limit is not used up, as the wait ends with the signal; it only keeps a slow
    // machine from failing the test. The row without a signal has to sit out its full time, so
    // that is kept to 20 ms.
    QCOMPARE(service()->waitForSignal(&sender, SIGNAL(signalDone()), emitted ? 60000 : 20), emitted);
}

// The moc output is included after the classes because they are declared in this source file and
// their meta-object code needs the full definitions.
KV_TEST_MAIN(TestKVErrorService)
#include "tst_kverrorservice.moc"
