/*
 * Creates and shows the tray icon on the first call of instance(), so the application object must
 * exist by then.
 */
#include "KVTrayIcon.h"

#include <QSystemTrayIcon>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVPngIcon.h"
#include "texts/app-tray.h"

KVTrayIcon* KVTrayIcon::instance()
{
    static KVTrayIcon trayIcon;
    return &trayIcon;
}

KVTrayIcon::KVTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        KVLogger::instance()->logWarning(QStringLiteral("System Tray Icon Feature is unavailable."));
        // Leaves m_pTrayIcon null, which kalvorinTrayIcon() then hands out for the rest of the
        // run.
        return;
    }
    m_pTrayIcon = new QSystemTrayIcon(KVPngIcon::fromResource(QStringLiteral(":/images/Kalvorin_Icon")), this);
    m_pTrayIcon->setToolTip(KVLanguageText::ui(KVTextId::TrayIconToolTip));
    m_pTrayIcon->show();
}

QSystemTrayIcon* KVTrayIcon::kalvorinTrayIcon() const
{
    return m_pTrayIcon;
}
