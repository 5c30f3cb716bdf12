#include "KVRekeyRoom.h"

#include <QFileInfo>
#include <QStorageInfo>

#include "KVDatabasePageSize.h"

namespace {

// Each page in the journal carries its number and a check sum.
constexpr qint64 JournalBytesPerPage = 8;
// The disk's blocks, the journal's header and the settings written beside it.
constexpr qint64 FixedMargin = 1024 * 1024;
constexpr qint64 ShareOfSizeAsMargin = 16;

}

qint64 KVRekeyRoom::neededFor(const QString& databaseFile)
{
    // The pages of the write-ahead log reach the file before the re-key.
    const qint64 size = QFileInfo(databaseFile).size() + QFileInfo(databaseFile + QStringLiteral("-wal")).size();
    const qint64 pages = size / KVDatabasePageSize::OfEarlierFiles + 1;
    return size + pages * JournalBytesPerPage + size / ShareOfSizeAsMargin + FixedMargin;
}

qint64 KVRekeyRoom::availableFor(const QString& databaseFile)
{
    const QStorageInfo disk(QFileInfo(databaseFile).absolutePath());
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

bool KVRekeyRoom::isFreeFor(const QString& databaseFile)
{
    return availableFor(databaseFile) >= neededFor(databaseFile);
}
