#pragma once

#include <functional>
#include <memory>

// An owned object that its factory makes when it is first used, for parts
// whose making is costly and not always needed (a web engine page).
template <typename T>
class KVOnFirstUse
{
public:
    explicit KVOnFirstUse(std::function<std::unique_ptr<T>()> make)
        : m_make(std::move(make))
    {
    }

    KVOnFirstUse(const KVOnFirstUse&) = delete;
    KVOnFirstUse& operator=(const KVOnFirstUse&) = delete;

    T* get()
    {
        if (!m_pObject)
            m_pObject = m_make();
        return m_pObject.get();
    }
    T* operator->() { return get(); }
    operator T*() { return get(); }
    bool isMade() const { return m_pObject != nullptr; }

private:
    std::function<std::unique_ptr<T>()> m_make;
    std::unique_ptr<T> m_pObject;
};
