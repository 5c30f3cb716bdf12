/*
 * Builds the result piecewise: each replacement first appends the untouched source since the
 * previous one, and finish adds the tail.
 */
#include "KVTextSplice.h"

KVTextSplice::KVTextSplice(const QString& source)
    : m_source(source)
{
}

void KVTextSplice::replace(int position, int length, const QString& replacement)
{
    // After replace(2, 3, x), m_copied is 5: position 5 is taken, 4 is dropped.
    if (position < m_copied)
        return;
    if (!m_replaced)
        m_result.reserve(m_source.size() + replacement.size());
    m_result.append(m_source.midRef(m_copied, position - m_copied));
    m_result.append(replacement);
    m_copied = position + length;
    m_replaced = true;
}

void KVTextSplice::finish(QString& target)
{
    if (!m_replaced)
        return;
    m_result.append(m_source.midRef(m_copied));
    target = m_result;
}
