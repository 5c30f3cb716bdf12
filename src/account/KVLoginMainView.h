#pragma once

#include <QSystemTrayIcon>

#include "KVConnection.h"
#include "KVDialog.h"
#include "KVErrorObj.h"
#include "KVUpdaterUi.h"

class QMenu;
class QPushButton;
class QSpacerItem;
class Ui_KVLoginMainView;

// The login window. Sign-in goes through the single-sign-on portal: the
// window shows its single-sign-on button and hides the name and password
// fields, which it fills itself.
class KVLoginMainView : public KVDialog
{
    Q_OBJECT

public:
    explicit KVLoginMainView(QWidget* parent = nullptr);
    ~KVLoginMainView() override;

    void startSSO(bool autoLogin);

    // Called by the single-sign-on controller through its Qt parent.
    void doLoginFromSSOController();
    void startSyncFromSSOController();
    void doAutoLoginFromSSOController();

    void disableInputComponents(bool disabled, bool showProgress);
    void disableForbiddenControllsForSSO();
    void setViewGeometry();

    static const QString LoginMainViewWindowTitle;
    // The link colour of the window's texts.
    static const QString LinkColour;

signals:
    void signalUserSignedIn();
    void signalDoFirstimeSync();
    void signalMinimize();
    void signalRestore();
    void signalMaximize();
    void signalStartSyncFromSSOController();
    void signalDoLoginFromSSOController();
    void signalDoAutoLoginFromSSOController();

public slots:
    void slotOnPushButtonLoginClicked();
    void slotOnStartAtSystemBootChecked();
    void slotUserSelected(const QString& name);
    void slotIconActivated(QSystemTrayIcon::ActivationReason reason);
    void slotEmitMinimize();
    void slotEmitRestore();
    void slotEmitMaximize();
    void slotClosebuttonClicked();
    void slotShowProxyConfig();
    void doAutologin();
    void update();
    void clear();
    void show();
    void doLogout();
    void reauthSSO();
    void hide();
    void retranslateUi();
    void retranslateUi(const QString& languageName);
    void slotButtonSSOLoginClicked();
    void slotEnableButtonSSOLogin();
    void slotDisableButtonSSOLogin();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addSingleSignOnButton();
    void initLanguageBox();
    void initLogo();
    void initCompleter();
    void initConnects();
    void loadStyleSheet();
    QMenu* trayIconContext();
    static void setDefaultProfileLanguage();

    KVUpdaterUi m_updaterUi;
    QPushButton* pushButtonSSOLogin = nullptr;
    QSpacerItem* m_pSpacerAboveSSOButton = nullptr;
    QSpacerItem* m_pSpacerBelowSSOButton = nullptr;
    Ui_KVLoginMainView* m_pUi;
    bool m_inputDisabled = false;
    bool m_firstTime = false;
};
