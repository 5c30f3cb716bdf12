#pragma once

#include <functional>
#include <memory>

#include <QByteArray>

// Key bytes that are wiped before their buffer goes back to the heap: when
// they are replaced, cleared or destroyed. The buffer is this object's own,
// never shared: a QByteArray copy shares its buffer, so wiping one copy
// either detaches (and wipes a fresh copy, not the buffer) or clears the
// key under another holder, and the last holder frees it unwiped.
class KVSecretBytes
{
public:
    KVSecretBytes() = default;
    KVSecretBytes(const KVSecretBytes& other);
    KVSecretBytes& operator=(const KVSecretBytes&) = delete;
    ~KVSecretBytes();

    void assign(const QByteArray& bytes);
    void clear();
    const char* constData() const;
    int size() const;

    // Tests: sees every buffer just before it is released, after its wipe.
    using ReleaseHook = std::function<void(const char* data, int size)>;
    static void setReleaseHook(ReleaseHook hook);

private:
    void assign(const char* data, int size);

    std::unique_ptr<char[]> m_pData;
    int m_size = 0;
};
