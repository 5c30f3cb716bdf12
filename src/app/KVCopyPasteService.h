#pragma once

#include <QList>

#include "KVConnection.h"

class QObject;
class KVFileCard;

// The card clipboard of the lesson views: copying keeps the cards' local ids,
// pasting loads fresh copies from the database.
class KVCopyPasteService
{
public:
    explicit KVCopyPasteService(QObject* parent);

    static KVCopyPasteService* instance();
    static void destroy();

    bool filecardBufferIsEmpty() const;
    void clearFilecards();
    void addFilecard(KVFileCard* card);
    // The first occurrence only.
    void removeFilecard(KVFileCard* card);
    QList<unsigned int> getFilecardIds() const;
    void setFilecardIds(QList<unsigned int> ids);
    void setFilecards(QList<KVFileCard*> cards);
    // Appends a new card per held id that still loads; the caller owns them.
    void getFilecards(QList<KVFileCard*>& cards);
    // Media types that are not copied with a card.
    QList<KVConnection::KVMediaType> forbidden() const;
    bool isForbiddenType(KVConnection::KVMediaType type) const;

private:
    static KVCopyPasteService* m_pInstance;

    QList<unsigned int> m_filecardIds;
};
