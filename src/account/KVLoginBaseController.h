#pragma once

#include <QMultiMap>
#include <QObject>
#include <QString>

#include "KVErrorObj.h"
#include "KVServerAccountData.h"

class KVDeviceEntity;
class KVServiceAccessor;

// Base of the login steps: each settles one case that the local sign-in
// cannot finish alone by a short sequence of server calls, made synchronous
// by nested event loops with a time-out. A step reports through its result,
// its signals and the server-unavailable flag.
class KVLoginBaseController : public QObject
{
    Q_OBJECT

public:
    enum StepState : int { StateIdle = 0, StateRunning = 1, StateError = 2, StateMaintenance = 3 };

    // The standard messages a step sends with signalLoginControllerFailed.
    enum StepMessage {
        MaintenanceMessage,
        BadCredentialsMessage,
        AccountLockedMessage,
        AccessDeniedMessage,
        NetworkWithoutServerIdMessage,
        OfflineMessage
    };

    // The waits, in milliseconds; tests shorten them.
    static int ServerAnswerTimeout;
    static int LogOutTimeout;
    static int LegalCheckTimeout;
    static int PortalTimeout;

    explicit KVLoginBaseController(QObject* parent = nullptr);
    ~KVLoginBaseController() override;

    virtual bool execute() = 0;
    virtual void initController() = 0;
    virtual void cleanupController() = 0;

    void setServerAccountData(const QString& email, const QString& password, bool useStoredPassword);
    void clearServerAccountData();
    void checkMaintenanceMode();
    bool waitForSignal(QObject* sender, const char* signal, int timeout, QObject* timeoutReceiver,
                       const char* timeoutSlot, QMultiMap<const char*, QObject*> quitSignals);
    bool waitForSignal(QObject* sender, const char* signal, int timeout);
    void wait(int seconds);
    bool reachedErrorState() const;
    bool serverInMaintenanceMode() const;
    bool serverUnavailable() const;

    static QString messageTitle(StepMessage message);
    static QString messageBody(StepMessage message);
    static QString messageButton();

signals:
    void signalLoginControllerFinished();
    void signalDatabaseVersionInvalid();
    void signalLoginControllerFailed(QString title, QString body, QString buttonText = QString(),
                                     KVErrorObj obj = KVErrorObj());

public slots:
    void slotTimertimeout();
    void slotMaintenanceModeReceived(bool isInMaintenance);
    void slotMaintenanceCallFailed();
    void slotBaseHandleError(ErrorObject* error_obj);

protected:
    // The frame's opening: state running, the step's own error handler (when
    // given) connected and its signal entered as a quit signal.
    void beginStep(const char* errorSlot);
    // The frame's end: state idle, quit signals emptied, the error handler gone.
    void endStep(const char* errorSlot);
    // Runs the maintenance check; false (after cleaning up and, in maintenance,
    // the maintenance message) when the step cannot go on.
    bool passMaintenanceCheck();
    // waitForSignal for the answer to that request; a request the wait gave
    // up on is aborted, so that its late reply or error reaches nobody.
    bool waitForRequest(KVServiceAccessor* request, const char* signal, int timeout, QObject* timeoutReceiver,
                        const char* timeoutSlot, const QMultiMap<const char*, QObject*>& quitSignals);
    // Waits for the answer to the request with the step's time-out slot and
    // quit signals; false when the step is in error.
    bool awaitAnswer(KVServiceAccessor* request, const char* signal, int timeout);
    void sendMessage(StepMessage message, const KVErrorObj& error = KVErrorObj());
    void sendMessage(const QString& title, const QString& body);
    // The error slot's common opening: error state, handled and shown, disconnected.
    void takeError(ErrorObject* error, const char* errorSlot);
    // The reactions of the steps' error tables, each with its log line.
    static bool isBadCredentials();
    void reactToBadCredentials();
    void reactToAccountLocked();
    void reactToAccessDenied(const KVErrorObj& error);
    // The network message that fits what the account data hold so far.
    void reactToNetworkError(const KVErrorObj& error);
    void logUnhandledError(const QString& suffix = QString());
    // An error no row of the step's table names: logged, and told to the
    // user in the error's own words where it has them.
    void reactToUnhandledError(const KVErrorObj& error);
    // Marks the open database's user confirmed; a failed write sends a
    // message of its own.
    bool storeUserConfirmed();
    // A message about local work that failed after the server agreed; the
    // detail fills the body's %1.
    void sendLocalSetupMessage(qint64 bodyTextId, const QString& detail = QString());
    QString className() const;
    static void logError(const QString& line);

    // The device record of this computer for the account of that e-mail address.
    static void fillDevice(KVDeviceEntity& device, const QString& email);
    // The server calls that introduce this computer to the step's account:
    // the account data handed on, then its user id, the device record and
    // the registration id.
    bool introduceComputerToAccount(KVDeviceEntity& device);
    // Keys the open database with the key of the registration id and stores
    // the id for the user only after that worked; otherwise the step message
    // of its own and false.
    bool adoptRegistrationId(const QString& userName, const QString& registrationId);

    KVServerAccountData m_accountData;
    int m_stepState = StateIdle;
    QMultiMap<const char*, QObject*> m_quitSignals;
    bool m_serverUnavailable = false;

private:
    void disconnectMaintenanceCall();
};
