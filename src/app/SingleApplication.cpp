#include "SingleApplication.h"

#include <cerrno>
#include <cstring>

#include <sys/file.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

namespace {
const char NoMessage = '0';
const char MessageWaiting = '1';
const QString LockFileSuffix = QStringLiteral(".lock");
const int FolderDigestLength = 16;

QString lockFilePath(const QString& uniqueKey, const QString& dataFolder)
{
    return QDir(dataFolder).filePath(uniqueKey + LockFileSuffix);
}
}

const int SingleApplication::SegmentSize = 4096;
const int SingleApplication::PollingIntervalMs = 1000;

SingleApplication::SingleApplication(int& argc, char* argv[], const QString& uniqueKey, const QString& dataFolder)
    : QApplication(argc, argv)
    , m_lockFile(lockFilePath(uniqueKey, dataFolder))
{
    m_sharedMemory.setKey(segmentKey(uniqueKey, dataFolder));
    if (!takeLock(dataFolder))
        return;
    attachOrCreateSegment();
}

SingleApplication::~SingleApplication() = default;

QString SingleApplication::segmentKey(const QString& uniqueKey, const QString& dataFolder)
{
    const QByteArray path = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex();
    return uniqueKey + QLatin1Char('-') + QString::fromLatin1(digest.left(FolderDigestLength));
}

bool SingleApplication::isRunning() const
{
    return m_running;
}

bool SingleApplication::holdsLock() const
{
    return m_holdsLock;
}

bool SingleApplication::sendMessage(const QString& message)
{
    if (!m_running || !m_sharedMemory.isAttached())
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

// True for the first instance. The system holds the lock on the open file
// until its holder ends, however it ends, so that nothing need be written or
// cleaned up. A later instance is marked running and attaches to the segment
// to post; a lock that can be neither taken nor tested leaves the program
// unguarded.
bool SingleApplication::takeLock(const QString& dataFolder)
{
    if (QDir().mkpath(dataFolder) && m_lockFile.open(QIODevice::ReadWrite)) {
        if (::flock(m_lockFile.handle(), LOCK_EX | LOCK_NB) == 0) {
            m_holdsLock = true;
            return true;
        }
        if (errno == EWOULDBLOCK) {
            m_running = true;
            m_sharedMemory.attach(QSharedMemory::ReadWrite);
            return false;
        }
    }
    qDebug("Unable to create single instance.");
    return false;
}

// The lock says no other instance of this folder runs, so a segment found
// under the key was left behind: released when nobody holds it any more, else
// taken over.
void SingleApplication::attachOrCreateSegment()
{
    releaseSegmentLeftBehind();
    if (m_sharedMemory.create(SegmentSize, QSharedMemory::ReadWrite) || m_sharedMemory.attach(QSharedMemory::ReadWrite))
        startAsFirstInstance();
    else
        qDebug("Unable to create the message segment of the single instance.");
}

void SingleApplication::releaseSegmentLeftBehind()
{
    if (m_sharedMemory.attach(QSharedMemory::ReadWrite))
        m_sharedMemory.detach();
}

void SingleApplication::startAsFirstInstance()
{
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
