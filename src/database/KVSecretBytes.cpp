/*
 * Keeps a private copy of the bytes. Replacing, clearing and destroying all pass through clear(),
 * which wipes first, then calls the hook, then frees.
 */
#include "KVSecretBytes.h"

#include <cstring>

#include <openssl/crypto.h>

namespace {

KVSecretBytes::ReleaseHook& releaseHook()
{
    static KVSecretBytes::ReleaseHook hook;
    return hook;
}

}

KVSecretBytes::KVSecretBytes(const KVSecretBytes& other)
{
    assign(other.constData(), other.size());
}

KVSecretBytes::~KVSecretBytes()
{
    clear();
}

void KVSecretBytes::assign(const QByteArray& bytes)
{
    assign(bytes.constData(), bytes.size());
}

void KVSecretBytes::assign(const char* data, int size)
{
    // The old buffer goes first, so data must not point into it.
    clear();
    if (size <= 0)
        return;
    m_pData = std::make_unique<char[]>(size_t(size));
    std::memcpy(m_pData.get(), data, size_t(size));
    m_size = size;
}

void KVSecretBytes::clear()
{
    if (!m_pData)
        return;
    // A plain memset before a release may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_pData.get(), size_t(m_size));
    if (releaseHook())
        releaseHook()(m_pData.get(), m_size);
    m_pData.reset();
    m_size = 0;
}

const char* KVSecretBytes::constData() const
{
    // The buffer has no terminator: read it by size().
    return m_pData ? m_pData.get() : "";
}

int KVSecretBytes::size() const
{
    return m_size;
}

void KVSecretBytes::setReleaseHook(ReleaseHook hook)
{
    releaseHook() = std::move(hook);
}
