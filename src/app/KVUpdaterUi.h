#pragma once

#include "KVDialog.h"
#include "KVUpdateLoader.h"

class Ui_KVUpdaterUi;

// The update window: it comes up when the feed offers a newer build, downloads
// the package on request, asks whether to install now and then hands over to
// the installer program, ending the event loop with code 998 once it started.
class KVUpdaterUi : public KVDialog
{
    Q_OBJECT

public:
    explicit KVUpdaterUi(QWidget* parent = nullptr);
    ~KVUpdaterUi() override;

    // Hands a downloaded package to the installer; see KVInstallerHandOver.
    // True when the installer started; a failed start is logged.
    bool checkForProgramUpdatesMac(bool exitOnStart);
    KVUpdateLoader& updateLoader();

    static const int ExitCodeInstallerStarted;

public slots:
    void slotStartLoaderLater();
    void slotUpdateLoaderFeedretrievalStatusChanged(KVUpdateLoader::KVUpdateResourcesRetrievalStatus status);
    void slotUpdateLoaderPackageStatusChanged(KVUpdateLoader::KVUpdateResourcesRetrievalStatus status);
    void slotCancelNetworkAction();
    void slotStartDownloadAction();
    void enableDisableControls(bool downloadInProgress);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setTexts();
    void connectControls();
    void showUpdate(const KVUpdate& update);
    void showNoNewerVersion();
    void showDownloadFailure();
    void showInstallerFailure();
    void showWarning(const QString& title, const QString& text);
    void askToInstall();

    Ui_KVUpdaterUi* m_pUi;
    KVUpdateLoader m_loader;
};
