#include "KVRestConsoleLauncher.h"

#ifdef KV_DEVELOPER_BUILD

#include <QLayout>

#include "KVServerView.h"

KVRestConsoleLauncher::KVRestConsoleLauncher(QObject* signInSource)
{
    connect(signInSource, SIGNAL(signalUserSignedIn()), this, SLOT(slotUserSignedIn()));
}

KVRestConsoleLauncher::~KVRestConsoleLauncher() = default;

KVServerView* KVRestConsoleLauncher::console() const
{
    return m_pConsole.get();
}

void KVRestConsoleLauncher::slotUserSignedIn()
{
    if (!m_pConsole) {
        m_pConsole = std::make_unique<KVServerView>();
        // Laid out before its window exists, so the window gets its size limits once, when
        // it is made (the offscreen platform of the tests warns about later ones).
        m_pConsole->layout()->activate();
    }
    // A console left open since an earlier sign-in is brought over the main window.
    if (m_pConsole->isVisible())
        m_pConsole->raise();
    else
        m_pConsole->show();
}

#endif
