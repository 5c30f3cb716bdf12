#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>

// The login window. Until signing in is built it shows only a message that
// says so; it already offers every signal and slot the start-up wires.
class KVLoginMainView : public QMainWindow
{
    Q_OBJECT

public:
    explicit KVLoginMainView(QWidget* parent = nullptr);
    ~KVLoginMainView() override;

    void startSSO(bool autologin);

    // Called by the single-sign-on controller through its Qt parent.
    void doLoginFromSSOController();
    void startSyncFromSSOController();
    void doAutoLoginFromSSOController();

signals:
    void signalMinimize();
    void signalRestore();
    void signalMaximize();
    void signalUserSignedIn();
    void signalDoFirstimeSync();
    void signalStartSyncFromSSOController();
    void signalDoLoginFromSSOController();
    void signalDoAutoLoginFromSSOController();

public slots:
    void doLogout();
    void reauthSSO();
    void slotOnPushButtonLoginClicked();
    void doAutologin();
    void slotIconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    static void logNotBuilt(const QString& function);
};
