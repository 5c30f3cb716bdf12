#include "KVChangingFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

KVChangingFile::KVChangingFile(const QString& path, qint64 stepBytes, qint64 finalBytes)
    : m_path(path)
    , m_stepBytes(stepBytes)
    , m_finalBytes(finalBytes)
{
    const QByteArray name = QFile::encodeName(path);
    m_file = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    m_notify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    if (m_file < 0 || m_notify < 0 || m_stop < 0
        || ::fanotify_mark(m_notify, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, name.constData()) != 0) {
        if (m_notify >= 0)
            ::close(m_notify);
        m_notify = -1;
        return;
    }
    m_answerer = std::thread(&KVChangingFile::answerReads, this);
}

KVChangingFile::~KVChangingFile()
{
    if (m_answerer.joinable()) {
        const quint64 one = 1;
        (void)::write(m_stop, &one, sizeof(one));
        m_answerer.join();
    }
    // Reads still held go on when the mark's group closes.
    for (int descriptor : {m_notify, m_stop, m_file}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

bool KVChangingFile::isWatching() const
{
    return m_notify >= 0;
}

int KVChangingFile::changes() const
{
    return m_changes;
}

void KVChangingFile::answerReads()
{
    pollfd waits[] = {{m_notify, POLLIN, 0}, {m_stop, POLLIN, 0}};
    while (::poll(waits, 2, -1) > 0 && !(waits[1].revents & POLLIN)) {
        alignas(fanotify_event_metadata) char events[4096];
        ssize_t length = ::read(m_notify, events, sizeof(events));
        auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
        for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
            if (event->fd < 0)
                continue;
            changeBeforeRead();
            const fanotify_response allow = {event->fd, FAN_ALLOW};
            (void)::write(m_notify, &allow, sizeof(allow));
            ::close(event->fd);
        }
    }
}

void KVChangingFile::changeBeforeRead()
{
    if (m_done)
        return;
    struct stat status = {};
    ::fstat(m_file, &status);
    const qint64 size = m_stepBytes > 0 ? qMin(m_finalBytes, qint64(status.st_size) + m_stepBytes) : m_finalBytes;
    if (::ftruncate(m_file, size) == 0)
        ++m_changes;
    m_done = size == m_finalBytes;
    // No more reads to hold: they go on by themselves from here.
    if (m_done)
        ::fanotify_mark(m_notify, FAN_MARK_REMOVE, FAN_ACCESS_PERM, AT_FDCWD, QFile::encodeName(m_path).constData());
}
