#include "KVRandomSource.h"

#include <QDateTime>

KVRandomSource::KVRandomSource()
    : m_generator(quint32(QDateTime::currentSecsSinceEpoch()))
{
}

KVRandomSource::KVRandomSource(quint32 seed)
    : m_generator(seed)
{
}

int KVRandomSource::nextNonNegative()
{
    return int(m_generator.generate() & 0x7fffffffu);
}

QRandomGenerator& KVRandomSource::generator()
{
    return m_generator;
}
