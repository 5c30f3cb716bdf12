#include "KVXMLMediaCopy.h"

#include <QEventLoop>
#include <QTimer>

#include "KVMediaService.h"

KVXMLMediaCopy::KVXMLMediaCopy(KVMediaService& service)
    : m_service(service)
{
    // The end may arrive before the wait starts: it is noted, and ends a
    // wait running then.
    QObject::connect(
        &service, &KVMediaService::signalFilesaved, &m_receiver,
        [this]() {
            m_ended = true;
            if (m_pWaiting)
                m_pWaiting->quit();
        },
        Qt::QueuedConnection);
}

void KVXMLMediaCopy::start(int timeoutMilliseconds)
{
    m_deadline.setRemainingTime(timeoutMilliseconds);
    m_service.processSaving();
}

bool KVXMLMediaCopy::wait()
{
    if (!m_ended && !m_deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(int(m_deadline.remainingTime()), &loop, &QEventLoop::quit);
        m_pWaiting = &loop;
        loop.exec();
        m_pWaiting = nullptr;
    }
    if (!m_ended) {
        m_service.abandonCopy();
        return false;
    }
    return m_service.lastCopySucceeded();
}

// An abandoned copy may still be running: only an ended one is asked.
bool KVXMLMediaCopy::ranOutOfSpace() const
{
    return m_ended && m_service.lastCopyRanOutOfSpace();
}

bool KVXMLMediaCopy::run(KVMediaService& service, int timeoutMilliseconds)
{
    KVXMLMediaCopy copy(service);
    copy.start(timeoutMilliseconds);
    return copy.wait();
}
