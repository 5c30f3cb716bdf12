/*
 * Copies a medium's properties and keeps a plain pointer to its card, null until setCard is
 * called.
 */
#include "KVXML_Media.h"

KVXML_Media::KVXML_Media(QObject* parent)
    : KVMedia(parent)
{
}

KVXML_Media::KVXML_Media(const KVMedia& media, QObject* parent)
    : KVMedia(parent)
{
    copyProperties(media);
}

void KVXML_Media::setCard(KVFileCard* card)
{
    m_pCard = card;
}

KVFileCard* KVXML_Media::getCard() const
{
    return m_pCard;
}
