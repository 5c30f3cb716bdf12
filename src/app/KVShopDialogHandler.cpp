#include "KVShopDialogHandler.h"

KVShopDialogHandler* KVShopDialogHandler::m_pInstance = nullptr;

KVShopDialogHandler* KVShopDialogHandler::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new KVShopDialogHandler();
    return m_pInstance;
}

KVShopDialogHandler::KVShopDialogHandler()
{
    // Under both spellings, so that string-form connections may name either,
    // and so that requests from worker threads can be queued to the main window.
    qRegisterMetaType<KVConnection::KVOverlayType>("KVOverlayType");
}

KVShopDialogHandler::~KVShopDialogHandler()
{
    m_pInstance = nullptr;
}

void KVShopDialogHandler::slotShowOverlay(double opacity, KVConnection::KVOverlayType type)
{
    emit signalShowOverlay(opacity, type);
}

void KVShopDialogHandler::slotShowOverlay(QWidget* content, KVConnection::KVOverlayType type)
{
    emit signalShowOverlay(content, type);
}

void KVShopDialogHandler::slotRestoreWindowOpacity()
{
    emit signalHideOverlay();
}
