#pragma once

#include <QObject>

#include "KVConnection.h"

class QWidget;

// Relays requests for the main window's dimming overlay from anywhere in the
// program to the main window, which connects to the signals. Holds no state.
class KVShopDialogHandler : public QObject
{
    Q_OBJECT

public:
    static KVShopDialogHandler* getInstance();
    ~KVShopDialogHandler() override;

public slots:
    void slotShowOverlay(double opacity, KVConnection::KVOverlayType type);
    void slotShowOverlay(QWidget* content, KVConnection::KVOverlayType type);
    void slotRestoreWindowOpacity();

signals:
    void signalShowOverlay(double opacity, KVConnection::KVOverlayType type);
    void signalShowOverlay(QWidget* content, KVConnection::KVOverlayType type);
    void signalHideOverlay();

private:
    KVShopDialogHandler();

    static KVShopDialogHandler* m_pInstance;
};
