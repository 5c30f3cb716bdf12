#pragma once

#include <QApplication>
#include <QSharedMemory>
#include <QString>

// The program's application object. A named shared-memory segment tells
// whether another instance runs; the first instance polls the segment once a
// second for a text message that a later instance may post.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int& argc, char* argv[], const QString& uniqueKey);
    ~SingleApplication() override;

    bool isRunning() const;
    // Posts a message to the first instance; false in the first instance
    // itself. Longer messages are cut to what the segment holds.
    bool sendMessage(const QString& message);

    static const int SegmentSize;
    static const int PollingIntervalMs;

signals:
    void messageAvailable(QString message);

public slots:
    void checkForMessage();

private:
    void attachOrCreate();
    void releaseSegmentLeftBehind();
    void startAsFirstInstance();
    void writeMarker(char marker);

    bool m_running = false;
    QSharedMemory m_sharedMemory;
};
