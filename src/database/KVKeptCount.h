#pragma once

#include <functional>

#include "KVDatabaseStamp.h"

// The last count of one kind read from the user's database, for what it was
// asked about (the key) and the stamp it was read under; it is handed out
// again only while both are the same.
template <typename Key, typename Value>
class KVKeptCount
{
public:
    // The kept value, else the one count gives, kept when count succeeds.
    bool valueOf(const KVDatabaseStamp& stamp, const Key& key, Value& value, const std::function<bool(Value&)>& count)
    {
        if (m_kept && stamp == m_stamp && key == m_key) {
            value = m_value;
            return true;
        }
        Value counted{};
        if (!count(counted))
            return false;
        m_stamp = stamp;
        m_key = key;
        m_value = counted;
        m_kept = true;
        value = counted;
        return true;
    }

private:
    KVDatabaseStamp m_stamp;
    Key m_key{};
    Value m_value{};
    bool m_kept = false;
};
