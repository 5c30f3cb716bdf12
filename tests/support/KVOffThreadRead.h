#pragma once

#include <atomic>
#include <memory>

#include <QSemaphore>
#include <QString>

#include "KVFanotifyReadGate.h"

// Tells whether a file is read off the window's thread while that thread
// answers: a fanotify mark holds the first read of the file by any other
// thread until the window's thread has run a queued call. Reads by the
// window's thread go on at once, so work done there is never held, and is
// seen as no read held. Needs root; where the kernel refuses the mark,
// isWatching() is false and the test skips.
class KVOffThreadRead
{
public:
    // Made on the window's thread.
    explicit KVOffThreadRead(const QString& path);
    ~KVOffThreadRead();
    KVOffThreadRead(const KVOffThreadRead&) = delete;
    KVOffThreadRead& operator=(const KVOffThreadRead&) = delete;

    bool isWatching() const;
    // Another thread read the file, and the window's thread ran its events
    // while that read waited.
    bool windowRanWhileRead() const;

private:
    bool answerRead(int readerThread);
    void holdUntilTheWindowRuns();

    // Shared with the queued call, which may come after this is gone.
    struct Window
    {
        QSemaphore calls;
    };

    int m_windowThread;
    bool m_held = false;
    std::atomic<bool> m_windowRan{false};
    std::shared_ptr<Window> m_pWindow = std::make_shared<Window>();
    // Last, so that its thread ends before what it uses goes.
    KVFanotifyReadGate m_gate;
};
