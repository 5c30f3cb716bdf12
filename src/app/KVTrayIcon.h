#pragma once

#include <QObject>

class QSystemTrayIcon;

// Holds the program's tray icon. Where the system has no tray (for example a
// headless session) there is no icon, and every user must cope with null.
class KVTrayIcon : public QObject
{
    Q_OBJECT

public:
    static KVTrayIcon* instance();

    QSystemTrayIcon* kalvorinTrayIcon() const;

private:
    KVTrayIcon();

    QSystemTrayIcon* m_pTrayIcon = nullptr;
};
