#include "SingleApplication.h"

#include <cstring>

#include <QByteArray>
#include <QTimer>
#include <QtDebug>

namespace {
const char NoMessage = '0';
const char MessageWaiting = '1';
}

const int SingleApplication::SegmentSize = 4096;
const int SingleApplication::PollingIntervalMs = 1000;

SingleApplication::SingleApplication(int& argc, char* argv[], const QString& uniqueKey)
    : QApplication(argc, argv)
{
    m_sharedMemory.setKey(uniqueKey);
    attachOrCreate();
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isRunning() const
{
    return m_running;
}

bool SingleApplication::sendMessage(const QString& message)
{
    if (!m_running)
        return false;
    // Marker, text and its terminating zero byte must fit into the segment.
    const QByteArray text = message.toUtf8().left(m_sharedMemory.size() - 2);
    m_sharedMemory.lock();
    char* segment = static_cast<char*>(m_sharedMemory.data());
    segment[0] = MessageWaiting;
    std::memcpy(segment + 1, text.constData(), static_cast<size_t>(text.size()));
    segment[text.size() + 1] = '\0';
    m_sharedMemory.unlock();
    return true;
}

void SingleApplication::checkForMessage()
{
    m_sharedMemory.lock();
    const QByteArray content(static_cast<const char*>(m_sharedMemory.constData()), m_sharedMemory.size());
    // Taken in the same lock, so that a message posted meanwhile is not wiped unread.
    if (!content.isEmpty() && content.at(0) != NoMessage)
        static_cast<char*>(m_sharedMemory.data())[0] = NoMessage;
    m_sharedMemory.unlock();
    if (content.isEmpty() || content.at(0) == NoMessage)
        return;
    const int end = content.indexOf('\0', 1);
    emit messageAvailable(QString::fromUtf8(content.mid(1, end < 0 ? -1 : end - 1)));
}

void SingleApplication::attachOrCreate()
{
    // Two rounds: while the segment's key file is missing (a fresh temporary
    // folder), a segment left behind under the same system key is found only
    // by the failing create, which makes the file; the second round releases it.
    for (int round = 0; round < 2; ++round) {
        releaseSegmentLeftBehind();
        if (m_sharedMemory.attach(QSharedMemory::ReadWrite)) {
            m_running = true;
            return;
        }
        if (m_sharedMemory.create(SegmentSize, QSharedMemory::ReadWrite)) {
            startAsFirstInstance();
            return;
        }
        if (m_sharedMemory.error() != QSharedMemory::AlreadyExists)
            break;
    }
    qDebug("Unable to create single instance.");
}

void SingleApplication::releaseSegmentLeftBehind()
{
    // A segment left by an instance that did not end cleanly is released by
    // this detach when no process holds it any more.
    if (m_sharedMemory.attach(QSharedMemory::ReadWrite))
        m_sharedMemory.detach();
}

void SingleApplication::startAsFirstInstance()
{
    m_running = false;
    writeMarker(NoMessage);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SingleApplication::checkForMessage);
    timer->start(PollingIntervalMs);
}

void SingleApplication::writeMarker(char marker)
{
    m_sharedMemory.lock();
    static_cast<char*>(m_sharedMemory.data())[0] = marker;
    m_sharedMemory.unlock();
}
