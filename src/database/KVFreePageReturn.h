#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class KVSqlCipherDriver;

// Gives the pages that a large deletion freed back to the file system in
// small steps while the program is idle, so that no user waits for a vacuum
// and the file shrinks by what was deleted. A step waits while another writer
// holds the connection. Files made before incremental vacuum keep their free
// pages for later writes: nothing is run on them. It runs while the log of
// its last steps is written back apart.
class KVFreePageReturn : public QObject
{
    Q_OBJECT

public:
    explicit KVFreePageReturn(QString connectionName, QObject* parent = nullptr);
    ~KVFreePageReturn() override;

    void start();
    bool isRunning() const;

    // Pages given back by one step; small enough to keep the window answering.
    static int stepPages();
    // Whether the connection gives the free pages of its file back: the file
    // takes incremental vacuum and the connection journals in the write-ahead log.
    static bool fileReturnsPages(const QString& connectionName);

private slots:
    void slotStep();

private:
    bool connectionIsFree() const;
    // The driver of the connection while it is open; null otherwise.
    KVSqlCipherDriver* openDriver() const;
    qint64 freePages() const;
    bool returnPages(qint64 pages);
    void finish();

    QString m_connectionName;
    QTimer m_timer;
};
