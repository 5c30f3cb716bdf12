#pragma once

#include <memory>

// Hands callbacks that may come late a pointer to their owner that turns null
// as soon as the owner's destruction begins. A web page answers the scripts
// still pending with no result as it is deleted, which can happen while its
// owner's bases and children go: a QPointer still holds the owner then, half
// destroyed. The owner declares it as its last member, so that it goes first.
template <typename Owner>
class KVWholeOwner
{
public:
    class Pointer
    {
    public:
        Owner* get() const { return *m_owner; }
        Owner* operator->() const { return get(); }
        explicit operator bool() const { return get() != nullptr; }

    private:
        friend class KVWholeOwner;
        explicit Pointer(std::shared_ptr<Owner*> owner)
            : m_owner(std::move(owner))
        {
        }

        std::shared_ptr<Owner*> m_owner;
    };

    explicit KVWholeOwner(Owner* owner)
        : m_owner(std::make_shared<Owner*>(owner))
    {
    }
    ~KVWholeOwner() { *m_owner = nullptr; }

    KVWholeOwner(const KVWholeOwner&) = delete;
    KVWholeOwner& operator=(const KVWholeOwner&) = delete;

    Pointer pointer() const { return Pointer(m_owner); }

private:
    std::shared_ptr<Owner*> m_owner;
};
