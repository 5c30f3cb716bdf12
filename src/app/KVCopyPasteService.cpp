/*
 * Holds a list of card ids as a clipboard shared through one lazily built instance. Cards go in as
 * ids only, so the buffer stays valid when the card objects are deleted; getFilecards turns the
 * ids back into new objects through the database. It also names the media types that copying
 * leaves out.
 */
#include "KVCopyPasteService.h"

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVLogger.h"

KVCopyPasteService* KVCopyPasteService::m_pInstance = nullptr;

KVCopyPasteService::KVCopyPasteService(QObject* parent)
{
    Q_UNUSED(parent)
}

KVCopyPasteService* KVCopyPasteService::instance()
{
    if (!m_pInstance)
        m_pInstance = new KVCopyPasteService(nullptr);
    return m_pInstance;
}

void KVCopyPasteService::destroy()
{
    delete m_pInstance;
    // Without the reset, instance() would hand out the deleted object. The next call builds a new
    // one with an empty buffer.
    m_pInstance = nullptr;
}

bool KVCopyPasteService::filecardBufferIsEmpty() const
{
    return m_filecardIds.isEmpty();
}

void KVCopyPasteService::clearFilecards()
{
    m_filecardIds.clear();
}

void KVCopyPasteService::addFilecard(KVFileCard* card)
{
    // Duplicates are kept: a card added twice is loaded twice by getFilecards.
    m_filecardIds.append(static_cast<unsigned int>(card->getID()));
}

void KVCopyPasteService::removeFilecard(KVFileCard* card)
{
    m_filecardIds.removeOne(static_cast<unsigned int>(card->getID()));
}

QList<unsigned int> KVCopyPasteService::getFilecardIds() const
{
    return m_filecardIds;
}

void KVCopyPasteService::setFilecardIds(QList<unsigned int> ids)
{
    m_filecardIds = ids;
}

void KVCopyPasteService::setFilecards(QList<KVFileCard*> cards)
{
    // Replaces the buffer, whereas addFilecard extends it.
    m_filecardIds.clear();
    for (KVFileCard* card : cards)
        addFilecard(card);
}

void KVCopyPasteService::getFilecards(QList<KVFileCard*>& cards)
{
    for (unsigned int id : qAsConst(m_filecardIds)) {
        auto* card = new KVFileCard();
        // A card that no longer loads would be pasted as an empty card.
        if (!KVDAOService::getDatabase()->loadFilecard(static_cast<int>(id), *card)) {
            KVLogger::instance()->logWarning(
                QStringLiteral("KVCopyPasteService::getFilecards: The copied card %1 no longer exists.").arg(id));
            // The failed object never reaches the caller's list, so it has to be freed here.
            delete card;
            continue;
        }
        cards.append(card);
    }
}

QList<KVConnection::KVMediaType> KVCopyPasteService::forbidden() const
{
    return {KVConnection::KVMediaTypeVideo, KVConnection::KVMediaTypeStreamingVideo};
}

bool KVCopyPasteService::isForbiddenType(KVConnection::KVMediaType type) const
{
    return forbidden().contains(type);
}
