/*
 * Removes a shared memory segment left behind by a killed program: it waits a while for the
 * attachments to drop to none, then attaches and detaches once itself, since the last detach
 * destroys the segment on Unix.
 */
#include "KVStaleSegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <QDir>
#include <QFile>
#include <QSharedMemory>
#include <QThread>

bool KVStaleSegment::waitUntilUnattached(const QString& temporaryFolder)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (attachments(temporaryFolder) <= 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

void KVStaleSegment::release(const QString& key, const QString& temporaryFolder)
{
    waitUntilUnattached(temporaryFolder);
    const QByteArray previous = qgetenv("TMPDIR");
    // QSharedMemory looks for its key file in the temporary folder, so TMPDIR has to point there
    // before the segment object gets its key.
    qputenv("TMPDIR", temporaryFolder.toLocal8Bit());
    QSharedMemory segment(key);
    if (segment.attach())
        segment.detach();
    qputenv("TMPDIR", previous);
}

int KVStaleSegment::attachments(const QString& temporaryFolder)
{
    const QStringList keyFiles = QDir(temporaryFolder).entryList({QStringLiteral("qipc_sharedmemory_*")}, QDir::Files);
    int total = 0;
    for (const QString& keyFile : keyFiles) {
        // Rebuilds the system key from the key file as Qt does; without IPC_CREAT a missing
        // segment is not created and adds nothing to the total.
        const key_t key = ftok(QFile::encodeName(QDir(temporaryFolder).filePath(keyFile)).constData(), 'Q');
        const int id = key == -1 ? -1 : shmget(key, 0, 0400);
        struct shmid_ds status;
        if (id != -1 && shmctl(id, IPC_STAT, &status) == 0)
            total += static_cast<int>(status.shm_nattch);
    }
    return total;
}
