#pragma once

#include <memory>

#include <QByteArray>
#include <QFuture>

#include "KVEbookArchive.h"

// The archive check of one book on a worker thread, so that the window goes
// on meanwhile. Every way a book reaches the store or the reader runs it.
// The worker holds its own share of the book and of the progress: a check
// whose owner goes first is cancelled and ends on its own.
class KVEbookCheck
{
public:
    explicit KVEbookCheck(const QByteArray& book);
    ~KVEbookCheck();
    KVEbookCheck(const KVEbookCheck&) = delete;
    KVEbookCheck& operator=(const KVEbookCheck&) = delete;

    QFuture<KVEbookArchive::Fault> future() const;
    // Thousandths of what the book declares unpacked, 0 until its sizes are read.
    int thousandths() const;
    // The check ends at its next piece, with Cancelled.
    void cancel();
    // Runs the window's events until the check has ended.
    KVEbookArchive::Fault waitForResult();

private:
    std::shared_ptr<KVEbookArchive::Progress> m_pProgress;
    QFuture<KVEbookArchive::Fault> m_future;
};
