/*
 * Draws from a Qt generator seeded at construction, so fixing or releasing the seed later leaves
 * existing sources untouched.
 */
#include "KVRandomSource.h"

#include <optional>

#include <QDateTime>

namespace {

std::optional<quint32> fixedSeed;

quint32 startSeed()
{
    return fixedSeed.value_or(quint32(QDateTime::currentSecsSinceEpoch()));
}

}

KVRandomSource::KVRandomSource()
    : m_generator(startSeed())
{
}

KVRandomSource::KVRandomSource(quint32 seed)
    : m_generator(seed)
{
}

int KVRandomSource::nextNonNegative()
{
    // Clearing the top bit keeps the int from going negative: 0xffffffff becomes 2147483647.
    return int(m_generator.generate() & 0x7fffffffu);
}

QRandomGenerator& KVRandomSource::generator()
{
    return m_generator;
}

void KVRandomSource::fixSeed(quint32 seed)
{
    fixedSeed = seed;
}

void KVRandomSource::releaseSeed()
{
    fixedSeed.reset();
}
