#pragma once

#ifdef KV_DEVELOPER_BUILD

#include <memory>

#include <QObject>

class KVServerView;

// Shows the one REST test console of a developer build after every sign-in of
// the login window; the console is made on the first and ends with the launcher.
class KVRestConsoleLauncher : public QObject
{
    Q_OBJECT

public:
    // The source's signalUserSignedIn() opens the console.
    explicit KVRestConsoleLauncher(QObject* signInSource);
    ~KVRestConsoleLauncher() override;

    // Null before the first sign-in.
    KVServerView* console() const;

public slots:
    void slotUserSignedIn();

private:
    std::unique_ptr<KVServerView> m_pConsole;
};

#endif
