#pragma once

#include <QApplication>
#include <QFile>
#include <QSharedMemory>
#include <QString>

// The program's application object, one instance per data folder. A lock on a
// file in that folder tells whether another instance runs; the system drops
// the lock of a holder that died, so the next start takes it. The first
// instance polls a named shared-memory segment once a second for a text
// message that a later instance may post.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int& argc, char* argv[], const QString& uniqueKey, const QString& dataFolder);
    ~SingleApplication() override;

    bool isRunning() const;
    // False also where the lock could be neither taken nor tested.
    bool holdsLock() const;
    // Posts a message to the first instance; false in the first instance
    // itself. Longer messages are cut to what the segment holds.
    bool sendMessage(const QString& message);

    // The key of the message segment: the unique key and a digest of the
    // folder's path, so that each data folder has its own.
    static QString segmentKey(const QString& uniqueKey, const QString& dataFolder);

    static const int SegmentSize;
    static const int PollingIntervalMs;

signals:
    void messageAvailable(QString message);

public slots:
    void checkForMessage();

private:
    bool takeLock(const QString& dataFolder);
    void attachOrCreateSegment();
    void releaseSegmentLeftBehind();
    void startAsFirstInstance();
    void writeMarker(char marker);

    bool m_running = false;
    bool m_holdsLock = false;
    // Declared before the segment: the lock goes only after the segment is detached.
    QFile m_lockFile;
    QSharedMemory m_sharedMemory;
};
