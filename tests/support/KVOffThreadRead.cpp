#include "KVOffThreadRead.h"

#include <unistd.h>

#include <QCoreApplication>

namespace {

// Long enough for any loaded machine: a window that never runs again ends the hold here.
const int WindowWaitMs = 120000;

}

KVOffThreadRead::KVOffThreadRead(const QString& path)
    : m_windowThread(int(::gettid()))
    , m_gate(path, [this](int readerThread) { return answerRead(readerThread); })
{
}

KVOffThreadRead::~KVOffThreadRead()
{
    // A read still held waits no longer for the window.
    m_pWindow->calls.release();
}

bool KVOffThreadRead::isWatching() const
{
    return m_gate.isWatching();
}

bool KVOffThreadRead::windowRanWhileRead() const
{
    return m_windowRan;
}

bool KVOffThreadRead::answerRead(int readerThread)
{
    if (readerThread != m_windowThread && !m_held)
        holdUntilTheWindowRuns();
    return true;
}

void KVOffThreadRead::holdUntilTheWindowRuns()
{
    m_held = true;
    const std::shared_ptr<Window> window = m_pWindow;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window]() { window->calls.release(); }, Qt::QueuedConnection);
    m_windowRan = m_pWindow->calls.tryAcquire(1, WindowWaitMs);
}
