/*
 * Fills a lookup table from medium and size to decoded image: prepare collects the keys not yet
 * held, decodes them in parallel and stores the results, which picture reads until clear empties
 * the table.
 */
#include "KVPreparedPictures.h"

#include <QVector>
#include <QtConcurrent/QtConcurrentMap>

#include "KVMedia.h"

void KVPreparedPictures::prepare(const QList<Wanted>& wanted)
{
    struct Decoding
    {
        Key key;
        QImage picture;
    };
    QVector<Decoding> decodings;
    for (const Wanted& one : wanted) {
        const Key key{one.media, one.size};
        if (m_pictures.contains(key))
            continue;
        // Reserves the key at once, so that a picture wanted twice is decoded once.
        m_pictures.insert(key, QImage());
        decodings.append({key, QImage()});
    }
    if (decodings.isEmpty())
        return;
    // The calling thread waits and decodes too, so the media stay as they are meanwhile.
    QtConcurrent::blockingMap(decodings, [](Decoding& decoding) {
        decoding.picture = decoding.key.media->imageFittedInto(decoding.key.size);
    });
    for (const Decoding& decoding : qAsConst(decodings))
        m_pictures.insert(decoding.key, decoding.picture);
}

QImage KVPreparedPictures::picture(const KVMedia* media, const QSize& size) const
{
    return m_pictures.value(Key{media, size});
}

void KVPreparedPictures::clear()
{
    m_pictures.clear();
}
