/*
 * Holds the pointer to one row's card, which may be null and which getFileCard() and data() both
 * return unchanged.
 */
#include "KVTableViewItem.h"

KVTableViewItem::KVTableViewItem(KVFileCard* card)
    : m_pFileCard(card)
{
}

KVFileCard* KVTableViewItem::getFileCard() const
{
    return m_pFileCard;
}

KVFileCard* KVTableViewItem::data() const
{
    return m_pFileCard;
}

void KVTableViewItem::setFileCard(KVFileCard* card)
{
    m_pFileCard = card;
}

bool KVTableViewItem::hasFileCard() const
{
    return m_pFileCard != nullptr;
}
