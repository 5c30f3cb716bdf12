/*
 * Leads the user from a found update to the running installer, around a KVUpdateLoader held as a
 * member. Buttons start or abort the loader's work, and its status signals decide what the window
 * shows next. A finished feed search leads to showUpdate() or showNoNewerVersion(), a finished
 * package to the install question and from there to KVInstallerHandOver. The window stores no
 * search result itself but asks the loader for the updates and the last error each time.
 */
#include "KVUpdaterUi.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "KVApplicationName.h"
#include "KVDialogPresenter.h"
#include "KVInputDialog.h"
#include "KVInstallerHandOver.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVUpdate.h"
#include "texts/app-fixes.h"
#include "texts/app-updater.h"
#include "ui_KVUpdaterUi.h"

const int KVUpdaterUi::ExitCodeInstallerStarted = 998;

KVUpdaterUi::KVUpdaterUi(QWidget* parent)
    : KVDialog(parent, Qt::black, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVUpdaterUi)
{
    m_pUi->setupUi(centralWidget());
    setFixedSize(525, 315);
    connect(&m_loader, &KVUpdateLoader::signalDownloadingUpdateFeedStatusChanged, this,
            &KVUpdaterUi::slotUpdateLoaderFeedretrievalStatusChanged);
    connect(&m_loader, &KVUpdateLoader::signalDownloadingUpdatePackageStatusChanged, this,
            &KVUpdaterUi::slotUpdateLoaderPackageStatusChanged);
    // The loader keeps the value within 0 to 100 and sends nothing while the total size is
    // unknown; the bar then stays where it was.
    connect(&m_loader, &KVUpdateLoader::signalProgressChanged, m_pUi->progressBar, &QProgressBar::setValue);
    setTexts();
    connectControls();
    enableDisableControls(false);
}

KVUpdaterUi::~KVUpdaterUi()
{
    // m_loader is destroyed after this body, when the struct with the controls is already gone.
    // The loader disconnects its reply before aborting it, so no status signal reaches the slots
    // at that point.
    delete m_pUi;
}

bool KVUpdaterUi::checkForProgramUpdatesMac(bool exitOnStart)
{
    const bool started = KVInstallerHandOver::handOverPendingPackage(
        QStringLiteral("checkForProgramUpdatesMac Starting Update-PKG at: "), true);
    // Once the installer has started, exitOnStart means that the call never returns and objects on
    // the stack are not destroyed. askToInstall() passes false and leaves through the event loop
    // instead.
    if (started && exitOnStart)
        std::exit(0);
    return started;
}

KVUpdateLoader& KVUpdaterUi::updateLoader()
{
    return m_loader;
}

void KVUpdaterUi::slotStartLoaderLater()
{
    m_loader.searchForUpdatesOnline();
}

void KVUpdaterUi::slotUpdateLoaderFeedretrievalStatusChanged(KVUpdateLoader::KVUpdateResourcesRetrievalStatus status)
{
    enableDisableControls(status == KVUpdateLoader::ResourcesRetrievalRunning);
    // A failed search ends here without a message to the user; the loader has logged the reason.
    if (status != KVUpdateLoader::ResourcesRetrievalFinished)
        return;
    // Finished also arrives for a feed that could not be parsed: the loader deletes its entries
    // before it reports, which shows here as an empty list.
    if (m_loader.getFoundUpdates()->isEmpty()) {
        KVLogger::instance()->logError(
            QStringLiteral("Updater: No updates found at all. That may be the result of a network error."));
        return;
    }
    // Internal build numbers decide: with build 120 running and 118, 125 and 122 in the feed, 125
    // is shown. The object still belongs to the loader and is only borrowed to fill the window.
    if (KVUpdate* latest = m_loader.getLatestUpdate())
        showUpdate(*latest);
    else
        showNoNewerVersion();
}

void KVUpdaterUi::slotUpdateLoaderPackageStatusChanged(KVUpdateLoader::KVUpdateResourcesRetrievalStatus status)
{
    // The controls change first, so the window is out of its download state before a warning or
    // the question goes up.
    enableDisableControls(status == KVUpdateLoader::ResourcesRetrievalRunning);
    if (status == KVUpdateLoader::ResourcesRetrievalFailed)
        showDownloadFailure();
    else if (status == KVUpdateLoader::ResourcesRetrievalFinished)
        askToInstall();
}

void KVUpdaterUi::slotCancelNetworkAction()
{
    // Does nothing when no reply is held. The window is not changed here: its controls return when
    // the loader reports a status other than running.
    m_loader.abortNetworkAction();
}

void KVUpdaterUi::slotStartDownloadAction()
{
    m_loader.startDownloadingLatestUpdate();
}

void KVUpdaterUi::enableDisableControls(bool downloadInProgress)
{
    // The buttons are only shown or hidden here. Whether they can be clicked is set by
    // showUpdate() and showNoNewerVersion() and outlasts this change.
    m_pUi->widgetDownloadProgress->setVisible(downloadInProgress);
    m_pUi->widgetDownloadProgress->setEnabled(downloadInProgress);
    m_pUi->pushButton->setVisible(downloadInProgress);
    m_pUi->widgetUpdateControlsContainer->setVisible(!downloadInProgress);
    m_pUi->widgetUpdateControlsContainer->setEnabled(!downloadInProgress);
    m_pUi->pushButtonDownload->setVisible(!downloadInProgress);
    m_pUi->pushButtonNotNow->setVisible(!downloadInProgress);
}

void KVUpdaterUi::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    // Accepted whatever the key is, so no key press travels on to a parent widget.
    event->accept();
}

void KVUpdaterUi::setTexts()
{
    const QString title = KVLanguageText::ui(KVTextId::UpdaterTitle).arg(KVApplicationName);
    setWindowTitle(title);
    m_pUi->headline->setText(title);
    m_pUi->pushButton->setText(KVLanguageText::ui(KVTextId::UpdaterCancel));
    // The caption is the same as that of pushButton, the effect is not: pushButton aborts the
    // transfer, this one closes the window.
    m_pUi->pushButtonNotNow->setText(KVLanguageText::ui(KVTextId::UpdaterCancel));
    m_pUi->pushButtonDownload->setText(KVLanguageText::ui(KVTextId::UpdaterDownload));
    m_pUi->label->setText(KVLanguageText::ui(KVTextId::UpdaterDownloadingCaption));
}

void KVUpdaterUi::connectControls()
{
    connect(m_pUi->pushButton, &QPushButton::clicked, this, &KVUpdaterUi::slotCancelNetworkAction);
    connect(m_pUi->pushButtonDownload, &QPushButton::clicked, this, &KVUpdaterUi::slotStartDownloadAction);
    connect(m_pUi->pushButtonNotNow, &QPushButton::clicked, this, &KVUpdaterUi::close);
}

void KVUpdaterUi::showUpdate(const KVUpdate& update)
{
    // An earlier search may have ended in showNoNewerVersion(), which disables both buttons and
    // hides the version label.
    m_pUi->pushButtonDownload->setEnabled(true);
    m_pUi->pushButton->setEnabled(true);
    m_pUi->labelVersionString->show();
    m_pUi->labelUpdateTitle->setText(update.getTitle());
    m_pUi->labelVersionString->setText(update.getVersionNumberString());
    m_pUi->textBrowser->setText(update.getChangeLogAsHtml());
    show();
}

// Unlike showUpdate(), this does not call show(): a hidden window stays hidden, and one already
// open displays the notice.
void KVUpdaterUi::showNoNewerVersion()
{
    KVLogger::instance()->logNotice(QStringLiteral("Updater: No newer Version is found."));
    m_pUi->pushButtonDownload->setEnabled(false);
    m_pUi->pushButton->setEnabled(false);
    m_pUi->labelVersionString->hide();
    m_pUi->labelUpdateTitle->setText(KVLanguageText::ui(KVTextId::UpdaterNoNewerVersionTitle));
    m_pUi->textBrowser->setPlainText(KVLanguageText::ui(KVTextId::UpdaterNoNewerVersionExplanation));
}

void KVUpdaterUi::showDownloadFailure()
{
    // The loader stores its error text before it sends the status, so latestError() already
    // belongs to this failure.
    showWarning(KVLanguageText::ui(KVTextId::UpdaterDownloadFailedTitle),
                KVLanguageText::ui(KVTextId::UpdaterDownloadFailedMessage) + QStringLiteral(": ")
                    + m_loader.latestError());
}

void KVUpdaterUi::showInstallerFailure()
{
    showWarning(KVLanguageText::ui(KVTextId::UpdaterInstallerNotStartedTitle),
                KVLanguageText::ui(KVTextId::UpdaterInstallerNotStartedMessage).arg(KVApplicationName));
}

void KVUpdaterUi::showWarning(const QString& title, const QString& text)
{
    // The box lives on the stack, so present() must be finished with it when it returns.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    // Named like the program's own dialog buttons, so that every presenter finds it.
    box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("ok"));
    KVDialogPresenter::active()->present(box);
}

void KVUpdaterUi::askToInstall()
{
    const bool installNow = KVInputDialog::showMessageWithTwoChoices(
        this, KVLanguageText::ui(KVTextId::UpdaterInstallQuestionTitle),
        KVLanguageText::ui(KVTextId::UpdaterInstallQuestion).arg(KVApplicationName),
        KVLanguageText::ui(KVTextId::UpdaterInstallNow), KVLanguageText::ui(KVTextId::UpdaterInstallLater), true);
    if (!installNow) {
        // Only the window goes; the complete package stays at its path for a later hand-over.
        hide();
        return;
    }
    // Without a running installer the program goes on; the package stays in
    // place and the next start hands it over again.
    if (!checkForProgramUpdatesMac(false)) {
        showInstallerFailure();
        hide();
        return;
    }
    // exit() only tells the event loop to end and returns at once; the code comes out of the
    // application's exec().
    QCoreApplication::exit(ExitCodeInstallerStarted);
}
