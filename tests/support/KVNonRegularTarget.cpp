/*
 * Ties a special file to an object's lifetime, and supplies the table rows that name the targets.
 * An empty path stands for a target that could not be made, so the destructor then removes
 * nothing.
 */
#include "KVNonRegularTarget.h"

#include <QTest>

#include "KVPipeOrDevice.h"
#include "KVRegularFile.h"

void KVNonRegularTarget::addRows(const char* wayColumn, const QString& firstWay, const QString& secondWay)
{
    QTest::addColumn<bool>(wayColumn);
    QTest::addColumn<QString>("target");
    // The values are streamed in the order the columns were added: the bool first, then the
    // target.
    for (const bool second : {false, true}) {
        for (const QString& target : KVPipeOrDevice::targets())
            QTest::newRow(qPrintable(QStringLiteral("%1 into %2").arg(second ? secondWay : firstWay, target)))
                << second << target;
    }
}

KVNonRegularTarget::KVNonRegularTarget(const QString& target, const QString& path)
    : m_path(KVPipeOrDevice::make(target, path))
{
}

KVNonRegularTarget::~KVNonRegularTarget()
{
    if (isMade())
        KVPipeOrDevice::remove(m_path);
}

bool KVNonRegularTarget::isMade() const
{
    return !m_path.isEmpty();
}

QString KVNonRegularTarget::path() const
{
    return m_path;
}

bool KVNonRegularTarget::isStillNotRegular() const
{
    return KVRegularFile::kindOf(m_path) == KVRegularFile::Kind::Special;
}
