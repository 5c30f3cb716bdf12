#pragma once

#include <QMap>
#include <QPair>

// A QMap that is written as a chain of pairs: map << qMakePair(k, v) << ...
template <typename K, typename V>
class ZTLanguageMap : public QMap<K, V>
{
public:
    ZTLanguageMap() = default;
    ZTLanguageMap(const ZTLanguageMap& other) = default;
    ZTLanguageMap& operator=(const ZTLanguageMap& other) = default;

    ZTLanguageMap& operator<<(const QPair<K, V>& entry)
    {
        this->insert(entry.first, entry.second);
        return *this;
    }
};
