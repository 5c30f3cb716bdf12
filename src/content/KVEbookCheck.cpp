/*
 * Starts the archive check on a pool thread in the constructor and offers its outcome as a future,
 * its progress through shared atomics, and a wait that keeps the caller's events running.
 */
#include "KVEbookCheck.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent>

KVEbookCheck::KVEbookCheck(const QByteArray& book)
    : m_pProgress(std::make_shared<KVEbookArchive::Progress>())
{
    // The worker captures this local copy instead of the object, so the progress lives on after
    // the owner.
    std::shared_ptr<KVEbookArchive::Progress> progress = m_pProgress;
    m_future = QtConcurrent::run([book, progress]() { return KVEbookArchive::check(book, progress.get()); });
}

KVEbookCheck::~KVEbookCheck()
{
    cancel();
}

QFuture<KVEbookArchive::Fault> KVEbookCheck::future() const
{
    return m_future;
}

int KVEbookCheck::thousandths() const
{
    const qint64 declared = m_pProgress->declaredBytes;
    // Multiplied before dividing: 512 of 2048 bytes gives 250.
    return declared > 0 ? int(m_pProgress->unpackedBytes * 1000 / declared) : 0;
}

void KVEbookCheck::cancel()
{
    m_pProgress->cancelled = true;
}

KVEbookArchive::Fault KVEbookCheck::waitForResult()
{
    if (!m_future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<KVEbookArchive::Fault> watcher;
        // Connected before setFuture(), so that no end of the check is missed.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(m_future);
        loop.exec();
    }
    return m_future.result();
}
