/*
 * Makes a special file such as a pipe or device for a test, holds its path and removes it when the
 * object goes; an empty path marks one that could not be made.
 */
#include "KVSpecialTarget.h"

#include <QTest>

#include "KVPipeOrDevice.h"
#include "KVRegularFile.h"

void KVSpecialTarget::addRows(const char* wayColumn, const QString& firstWay, const QString& secondWay)
{
    QTest::addColumn<bool>(wayColumn);
    QTest::addColumn<QString>("target");
    // Each target gives one row with false and firstWay and one with true and secondWay, so two
    // targets make four rows.
    for (const bool second : {false, true}) {
        for (const QString& target : KVPipeOrDevice::targets())
            QTest::newRow(qPrintable(QStringLiteral("%1 into %2").arg(second ? secondWay : firstWay, target)))
                << second << target;
    }
}

KVSpecialTarget::KVSpecialTarget(const QString& target, const QString& path)
    : m_path(KVPipeOrDevice::make(target, path))
{
}

KVSpecialTarget::~KVSpecialTarget()
{
    if (isMade())
        KVPipeOrDevice::remove(m_path);
}

bool KVSpecialTarget::isMade() const
{
    return !m_path.isEmpty();
}

QString KVSpecialTarget::path() const
{
    return m_path;
}

bool KVSpecialTarget::isStillSpecial() const
{
    return KVRegularFile::kindOf(m_path) == KVRegularFile::Kind::Special;
}
