#pragma once

#include <QRandomGenerator>

// The random numbers of the learn engines; a fixed seed makes a session repeatable.
class KVRandomSource
{
public:
    // Seeded from the current time in whole seconds, or with the fixed seed.
    KVRandomSource();
    explicit KVRandomSource(quint32 seed);

    // A value from 0 to 2^31 - 1.
    int nextNonNegative();
    QRandomGenerator& generator();

    // Sources made later start from this seed, so that a whole session built
    // by the factory can be replayed; releaseSeed returns to the time seed.
    static void fixSeed(quint32 seed);
    static void releaseSeed();

private:
    QRandomGenerator m_generator;
};
