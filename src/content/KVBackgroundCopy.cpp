/*
 * Copies a file on a worker thread while a progress dialog waits in the calling function. Both
 * sides share one progress object: the worker reports bytes and a failure text, and the caller
 * sets the cancel flag.
 */
#include "KVBackgroundCopy.h"

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include "KVLanguageText.h"
#include "KVProgressDialog.h"
#include "texts/media.h"

KVBackgroundCopy::Result KVBackgroundCopy::run(const QString& source, const QString& destination,
                                               qint64 maximumBytes, const KVPrivateFiles::Excerpt& excerpt,
                                               QWidget* progressParent, QString* failure)
{
    // The worker holds its own share of the progress, whoever waits for it.
    const auto progress = std::make_shared<KVPrivateFiles::Progress>();
    // Everything is captured by value, so the worker does not depend on the caller's arguments.
    QFuture<bool> copied = QtConcurrent::run([source, destination, maximumBytes, excerpt, progress]() {
        return KVPrivateFiles::copy(source, destination, maximumBytes, excerpt, progress.get());
    });
    KVProgressDialog dialog(KVLanguageText::ui(KVTextId::MediaFileCopyTitle),
                            KVLanguageText::ui(KVTextId::MediaFileCopyText).arg(QFileInfo(source).fileName()),
                            KVLanguageText::ui(KVTextId::MediaFileCopyCancel), progressParent);
    const bool ended = dialog.waitFor([&copied]() { return copied.isFinished(); },
                                      [&progress]() {
                                          // Progress is counted in thousandths: 3 MB of 12 MB
                                          // gives 250. While the total is still 0, the check
                                          // avoids a division by zero.
                                          const qint64 total = progress->totalBytes;
                                          return total > 0 ? int(progress->copiedBytes * 1000 / total) : 0;
                                      });
    if (!ended)
        progress->cancelled = true;
    // Waits even after a cancel, so that the failure text and the result are final before they are
    // read and the destination is no longer being written when it is removed.
    copied.waitForFinished();
    if (failure)
        *failure = progress->failure;
    if (ended)
        return copied.result() ? Result::Copied : Result::Failed;
    // A cancel that came after the last byte still takes the copy back.
    if (copied.result())
        QFile::remove(destination);
    return Result::Cancelled;
}
