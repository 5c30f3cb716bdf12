#include "KVDatabasePageSize.h"

#include <QFileInfo>

QVector<int> KVDatabasePageSize::candidatesFor(const QString& path)
{
    const qint64 length = QFileInfo(path).size();
    if (length == 0)
        return {OfNewFiles};
    // A kill while the file grew can cut its last page.
    if (length % OfNewFiles != 0)
        return {OfEarlierFiles, OfNewFiles};
    return {OfNewFiles, OfEarlierFiles};
}
