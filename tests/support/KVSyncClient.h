#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class KVTestDatabase;

// One installation of the program for synchronisation tests: its own home
// folder (and so media folder), machine identity, registration id and user
// database, signed in to an account of the loopback server. Several clients
// take turns in one process; activate() makes one the running installation.
class KVSyncClient
{
public:
    enum Result { Succeeded, Failed, Reauthentication, QuotaExceeded, NoEnd };

    KVSyncClient(const QString& email, const QString& password, const QString& registrationId,
                 const QString& machineUuid);
    ~KVSyncClient();

    // Closes the database of the client that ran before.
    void activate(qint64 userCloudId);
    void deactivate();
    // Runs one synchronisation to its end; the message of a failure goes to *message.
    Result sync(QString* message = nullptr);

    // The arguments that make a child process this installation (its database closed here first).
    QStringList childArguments(qint64 userCloudId, const QString& serverUrl) const;
    // The child's side: signs in as the installation the arguments name and runs one synchronisation.
    static Result syncAsChild(const QStringList& arguments);

    // Runs one synchronisation of the signed-in user to its end; the events
    // and the message of a failure go where given.
    static Result runSync(QStringList* events, QString* message);

    QString homePath() const;
    // In the media folder of the active client.
    QString mediaPath(const QString& name) const;
    KVTestDatabase& database();

    // Every object type's signals of the last run, for order checks.
    QStringList events;

private:
    static void signIn(const QString& home, const QString& machineUuid, const QString& email,
                       const QString& password, const QString& registrationId, qint64 userCloudId);

    QTemporaryDir m_home;
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    QString m_email;
    QString m_password;
    QString m_registrationId;
    QString m_machineUuid;
    bool m_created = false;
};
