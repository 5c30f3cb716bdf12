#pragma once

#include <QRandomGenerator>

// The random numbers of the learn engines; a fixed seed makes a session repeatable.
class KVRandomSource
{
public:
    // Seeded from the current time in whole seconds.
    KVRandomSource();
    explicit KVRandomSource(quint32 seed);

    // A value from 0 to 2^31 - 1.
    int nextNonNegative();
    QRandomGenerator& generator();

private:
    QRandomGenerator m_generator;
};
