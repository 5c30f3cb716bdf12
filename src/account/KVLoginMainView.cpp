#include "KVLoginMainView.h"

#include <QLabel>

#include "KVApplicationName.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVTrayIcon.h"
#include "texts/app-startup.h"

KVLoginMainView::KVLoginMainView(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(KVApplicationName);
    auto* message = new QLabel(KVLanguageText::ui(KVTextId::StartupLoginNotBuilt).arg(KVApplicationName), this);
    message->setObjectName(QStringLiteral("labelNotBuilt"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setMargin(40);
    setCentralWidget(message);
    if (QSystemTrayIcon* trayIcon = KVTrayIcon::instance()->kalvorinTrayIcon())
        connect(trayIcon, &QSystemTrayIcon::activated, this, &KVLoginMainView::slotIconActivated);
}

KVLoginMainView::~KVLoginMainView() = default;

void KVLoginMainView::startSSO(bool autologin)
{
    // Neither sign-in path is built yet, so the window shows its message
    // also where automatic login would keep it hidden.
    if (autologin)
        logNotBuilt(QStringLiteral("startSSO"));
    show();
}

void KVLoginMainView::doLoginFromSSOController()
{
    emit signalDoLoginFromSSOController();
}

void KVLoginMainView::startSyncFromSSOController()
{
    emit signalStartSyncFromSSOController();
}

void KVLoginMainView::doAutoLoginFromSSOController()
{
    doAutologin();
}

void KVLoginMainView::doLogout()
{
    show();
}

void KVLoginMainView::reauthSSO()
{
    logNotBuilt(QStringLiteral("reauthSSO"));
}

void KVLoginMainView::slotOnPushButtonLoginClicked()
{
    logNotBuilt(QStringLiteral("slotOnPushButtonLoginClicked"));
}

void KVLoginMainView::doAutologin()
{
    logNotBuilt(QStringLiteral("doAutologin"));
}

void KVLoginMainView::slotIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    Q_UNUSED(reason)
    showNormal();
    raise();
    activateWindow();
}

void KVLoginMainView::logNotBuilt(const QString& function)
{
    KVLogger::instance()->logNotice(
        QStringLiteral("KVLoginMainView::%1: Signing in is not built into this stage yet.").arg(function));
}
