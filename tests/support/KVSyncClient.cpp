/*
 * Lets several installations of the program take turns in one test process and runs
 * synchronisations for them. The facade, the current user, the platform identity and HOME are
 * shared by the process, so activate() switches them all before sync() may run. runSync() turns
 * the signals of the synchronisation service into one result by waiting in a local event loop. For
 * a test that needs a second process, childArguments() packs an installation into strings and
 * syncAsChild() unpacks them there.
 */
#include "KVSyncClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include "KVDatabase.h"
#include "KVFixedPlatformIdentity.h"
#include "KVRegistryDAOAccessor.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSyncService.h"
#include "KVSystemInformation.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVUser.h"
#include "KVUserController.h"

namespace {
// Only a failsafe: a run that never ends fails the test instead of hanging the suite.
const int FailsafeMilliseconds = 120000;
}

KVSyncClient::KVSyncClient(const QString& email, const QString& password, const QString& registrationId,
                           const QString& machineUuid)
    : m_pDatabase(std::make_unique<KVTestDatabase>())
    , m_email(email)
    , m_password(password)
    , m_registrationId(registrationId)
    , m_machineUuid(machineUuid)
{
}

// Defined here because the header only declares KVTestDatabase, and unique_ptr needs the full type
// to delete it.
KVSyncClient::~KVSyncClient() = default;

void KVSyncClient::activate(qint64 userCloudId)
{
    // The previous client's connection is closed before the home folder and the identity change.
    KVTestDatabase::facade()->closeDatabaseConnection();
    signIn(m_home.path(), m_machineUuid, m_email, m_password, m_registrationId, userCloudId);
    KVUser* user = KVUserController::instance()->getCurrentUser();
    if (!m_created) {
        m_pDatabase->create();
        user->setID(0);
        user->setName(m_email);
        user->setUuid(QUuid::createUuid());
        user->setUserCloudID(QString::number(userCloudId));
        if (!KVTestDatabase::facade()->storeUser(user))
            qFatal("the sync client's user was not stored");
        m_created = true;
    } else {
        m_pDatabase->open();
        // The user stored at the first activation is expected under id 1; syncAsChild() relies on
        // the same id.
        KVTestDatabase::facade()->loadUser(1, *user);
    }
}

void KVSyncClient::signIn(const QString& home, const QString& machineUuid, const QString& email,
                          const QString& password, const QString& registrationId, qint64 userCloudId)
{
    qputenv("HOME", home.toLocal8Bit());
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(machineUuid, QString()));
    // Comes after the new identity is installed, so that the reload meets this client's machine
    // and not the one before.
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVTestAccount::signIn(email, password, registrationId, QString::number(userCloudId));
}

void KVSyncClient::deactivate()
{
    m_pDatabase->close();
}

KVSyncClient::Result KVSyncClient::sync(QString* message)
{
    return runSync(&events, message);
}

QStringList KVSyncClient::childArguments(qint64 userCloudId, const QString& serverUrl) const
{
    // syncAsChild() reads these by position, from the home folder at 0 to the server address at 7,
    // so both lists must change together.
    return {m_home.path(), m_pDatabase->path(), m_machineUuid, m_email, m_password, m_registrationId,
            QString::number(userCloudId), serverUrl};
}

KVSyncClient::Result KVSyncClient::syncAsChild(const QStringList& arguments)
{
    // A wrong number of arguments ends here with NoEnd, before any shared state is touched.
    if (arguments.size() != 8)
        return NoEnd;
    KVServerUrlProvider::instance()->setBaseUrl(arguments.at(7));
    signIn(arguments.at(0), arguments.at(2), arguments.at(3), arguments.at(4), arguments.at(5),
           arguments.at(6).toLongLong());
    KVTestDatabase::facade()->initDatabaseConnectionPrivate(arguments.at(1), QString::fromLatin1(KVTestDatabase::Key));
    KVTestDatabase::facade()->loadUser(1, *KVUserController::instance()->getCurrentUser());
    return runSync(nullptr, nullptr);
}

KVSyncClient::Result KVSyncClient::runSync(QStringList* events, QString* message)
{
    KVSyncService* service = KVSyncService::getInstance();
    Result result = NoEnd;
    QEventLoop loop;
    QList<QMetaObject::Connection> connections;
    // Shared by the four signals that end a run: it notes the outcome and stops the loop. A
    // success clears *message, since it passes an empty text.
    const auto end = [&](Result how, const QString& text) {
        result = how;
        if (message)
            *message = text;
        loop.quit();
    };
    connections << QObject::connect(service, &KVSyncService::signalSyncSuccessful, &loop,
                                    [&] { end(Succeeded, QString()); });
    connections << QObject::connect(service, &KVSyncService::signalSyncFailed, &loop,
                                    [&](const QString& text) { end(Failed, text); });
    connections << QObject::connect(service, &KVSyncService::signalSyncRequiresReauthentication, &loop,
                                    [&] { end(Reauthentication, QString()); });
    connections << QObject::connect(service, &KVSyncService::signalQuotaExceeded, &loop,
                                    [&](const QString& text) { end(QuotaExceeded, text); });
    if (events) {
        events->clear();
        connections << QObject::connect(service, &KVSyncService::signalObjectTypeProcessed, &loop,
                                        [events](KVConnection::KVObjectType type) { *events << QString::number(type); });
    }
    // Quits the loop without going through end, so a run that times out returns NoEnd and leaves
    // *message as it was.
    QTimer::singleShot(FailsafeMilliseconds, &loop, &QEventLoop::quit);
    service->checkIfServerIsMaintained();
    // A signal may already have arrived during the call above. Quitting a loop that is not running
    // yet has no effect, so entering it then would mean waiting for the failsafe.
    if (result == NoEnd)
        loop.exec();
    // Must come before the events below are processed: a late signal would otherwise still change
    // the result or the list of events.
    for (const QMetaObject::Connection& connection : qAsConst(connections))
        QObject::disconnect(connection);
    // Replies still on their way (a late ping) arrive before the next step of the test.
    QCoreApplication::processEvents();
    return result;
}

QString KVSyncClient::homePath() const
{
    return m_home.path();
}

QString KVSyncClient::mediaPath(const QString& name) const
{
    return QDir(KVSettingsService::getDefaultMediaDir()).filePath(name);
}

KVTestDatabase& KVSyncClient::database()
{
    return *m_pDatabase;
}
