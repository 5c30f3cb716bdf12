#include "KVMainView.h"

#include "KVApplicationName.h"
#include "KVLogger.h"

KVMainView::KVMainView(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(KVApplicationName);
}

KVMainView::~KVMainView() = default;

KVUpdaterUi& KVMainView::updaterUi()
{
    return m_updaterUi;
}

void KVMainView::slotStartSync()
{
    KVLogger::instance()->logNotice(
        QStringLiteral("KVMainView::slotStartSync: Synchronisation is not built into this stage yet."));
}
