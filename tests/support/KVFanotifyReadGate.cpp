/*
 * Stops readers of a file through a fanotify permission mark and answers them from its own thread.
 * The constructor sets up the mark and a stop descriptor before it starts that thread. answerReads
 * then runs the hook for each held read until the hook returns false or the destructor signals the
 * stop.
 */
#include "KVFanotifyReadGate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <QFile>

KVFanotifyReadGate::KVFanotifyReadGate(const QString& path, BeforeRead beforeRead)
    : m_name(QFile::encodeName(path))
    , m_beforeRead(std::move(beforeRead))
{
    m_notify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_REPORT_TID, O_RDONLY | O_LARGEFILE);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    if (m_notify < 0 || m_stop < 0
        || ::fanotify_mark(m_notify, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, m_name.constData()) != 0) {
        // m_notify goes back to -1 so that isWatching reports the failure and the destructor does
        // not close it twice; m_stop is left to the destructor.
        if (m_notify >= 0)
            ::close(m_notify);
        m_notify = -1;
        return;
    }
    m_answerer = std::thread(&KVFanotifyReadGate::answerReads, this);
}

KVFanotifyReadGate::~KVFanotifyReadGate()
{
    if (m_answerer.joinable()) {
        // Makes m_stop readable, which wakes the poll that otherwise waits without a time limit.
        const quint64 one = 1;
        (void)::write(m_stop, &one, sizeof(one));
        m_answerer.join();
    }
    // Reads still held go on when the mark's group closes.
    for (int descriptor : {m_notify, m_stop}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

bool KVFanotifyReadGate::isWatching() const
{
    return m_notify >= 0;
}

void KVFanotifyReadGate::answerReads()
{
    pollfd waits[] = {{m_notify, POLLIN, 0}, {m_stop, POLLIN, 0}};
    while (::poll(waits, 2, -1) > 0 && !(waits[1].revents & POLLIN)) {
        alignas(fanotify_event_metadata) char events[4096];
        ssize_t length = ::read(m_notify, events, sizeof(events));
        auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
        for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
            if (event->fd < 0)
                continue;
            if (m_holding && !m_beforeRead(int(event->pid)))
                letReadsGoOn();
            // The reader stays blocked until this answer, so it is also sent when the hook is
            // skipped, for events queued before the mark was removed.
            const fanotify_response allow = {event->fd, FAN_ALLOW};
            (void)::write(m_notify, &allow, sizeof(allow));
            ::close(event->fd);
        }
    }
}

// No more reads to hold: they go on by themselves from here.
void KVFanotifyReadGate::letReadsGoOn()
{
    m_holding = false;
    ::fanotify_mark(m_notify, FAN_MARK_REMOVE, FAN_ACCESS_PERM, AT_FDCWD, m_name.constData());
}
