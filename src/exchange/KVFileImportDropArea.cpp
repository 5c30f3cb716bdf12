/*
 * Accepts whatever is dragged over the label and judges it on the drop alone, where only the first
 * URL counts. Watchers get the mime data through changed on entry, and a null pointer from clear
 * when the drag leaves.
 */
#include "KVFileImportDropArea.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>

#include "KVRegularFile.h"

KVFileImportDropArea::KVFileImportDropArea(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    clear();
}

// The label's text stays: only the watchers hear that nothing hovers now.
void KVFileImportDropArea::clear()
{
    emit changed();
}

void KVFileImportDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
    emit changed(event->mimeData());
}

void KVFileImportDropArea::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void KVFileImportDropArea::dragLeaveEvent(QDragLeaveEvent* event)
{
    clear();
    event->accept();
}

void KVFileImportDropArea::dropEvent(QDropEvent* event)
{
    const QMimeData* mimeData = event->mimeData();
    if (mimeData->hasUrls() && !mimeData->urls().isEmpty()) {
        // A URL that isn't a local file gives an empty path, which fails the readable test and so
        // emits nothing.
        const QString path = mimeData->urls().first().toLocalFile();
        const QFileInfo info(path);
        if (info.isReadable() && KVRegularFile::kindOf(path) == KVRegularFile::Kind::Regular)
            emit signalFileDropped(path);
    }
    event->acceptProposedAction();
}
