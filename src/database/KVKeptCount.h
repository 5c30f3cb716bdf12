#pragma once

#include "KVDatabaseStamp.h"

// The last count of one kind read from the user's database, for what it was
// asked about (the key) and the stamp it was read under; it is handed out
// again only while both are the same.
template <typename Key, typename Value>
class KVKeptCount
{
public:
    // The kept value, or null when it must be counted again.
    const Value* find(const KVDatabaseStamp& stamp, const Key& key) const
    {
        return m_kept && stamp == m_stamp && key == m_key ? &m_value : nullptr;
    }

    void keep(const KVDatabaseStamp& stamp, const Key& key, const Value& value)
    {
        m_stamp = stamp;
        m_key = key;
        m_value = value;
        m_kept = true;
    }

private:
    KVDatabaseStamp m_stamp;
    Key m_key{};
    Value m_value{};
    bool m_kept = false;
};
