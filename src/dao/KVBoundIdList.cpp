#include "KVBoundIdList.h"

#include <QStringList>

QString KVBoundIdList::placeholders(int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int index = 0; index < count; ++index)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}
