#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>

class KVMedia;

// The pictures that one loading of card HTML shows, decoded side by side on
// the thread pool before their objects are built, each for its medium and
// the size it shows at.
class KVPreparedPictures
{
public:
    struct Wanted
    {
        const KVMedia* media;
        QSize size;
    };

    // Decodes every wanted picture and returns when all are done.
    void prepare(const QList<Wanted>& wanted);
    // A null image when none was prepared for the medium at that size.
    QImage picture(const KVMedia* media, const QSize& size) const;
    void clear();

private:
    struct Key
    {
        const KVMedia* media;
        QSize size;

        bool operator==(const Key& other) const { return media == other.media && size == other.size; }
    };
    friend uint qHash(const Key& key, uint seed)
    {
        return qHash(qMakePair(key.size.width(), key.size.height()), qHash(key.media, seed));
    }

    QHash<Key, QImage> m_pictures;
};
