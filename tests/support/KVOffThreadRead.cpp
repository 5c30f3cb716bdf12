#include "KVOffThreadRead.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

namespace {

// Long enough for any loaded machine: a window that never runs again ends the hold here.
const int WindowWaitMs = 120000;

}

KVOffThreadRead::KVOffThreadRead(const QString& path)
    : m_path(path)
    , m_windowThread(int(::gettid()))
{
    m_notify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_REPORT_TID, O_RDONLY | O_LARGEFILE);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    if (m_notify < 0 || m_stop < 0
        || ::fanotify_mark(m_notify, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, QFile::encodeName(path).constData())
               != 0) {
        if (m_notify >= 0)
            ::close(m_notify);
        m_notify = -1;
        return;
    }
    m_answerer = std::thread(&KVOffThreadRead::answerReads, this);
}

KVOffThreadRead::~KVOffThreadRead()
{
    if (m_answerer.joinable()) {
        const quint64 one = 1;
        (void)::write(m_stop, &one, sizeof(one));
        m_pWindow->calls.release();
        m_answerer.join();
    }
    for (int descriptor : {m_notify, m_stop}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

bool KVOffThreadRead::isWatching() const
{
    return m_notify >= 0;
}

bool KVOffThreadRead::windowRanWhileRead() const
{
    return m_windowRan;
}

void KVOffThreadRead::answerReads()
{
    pollfd waits[] = {{m_notify, POLLIN, 0}, {m_stop, POLLIN, 0}};
    while (::poll(waits, 2, -1) > 0 && !(waits[1].revents & POLLIN)) {
        alignas(fanotify_event_metadata) char events[4096];
        ssize_t length = ::read(m_notify, events, sizeof(events));
        auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
        for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
            if (event->fd < 0)
                continue;
            if (event->pid != m_windowThread && !m_held)
                holdUntilTheWindowRuns();
            const fanotify_response allow = {event->fd, FAN_ALLOW};
            (void)::write(m_notify, &allow, sizeof(allow));
            ::close(event->fd);
        }
    }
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
