#pragma once

#include <QList>
#include <QPointer>

#include "KVFileCard.h"

class KVMedia;

// A card edit whose store failed. The edited fields are kept apart from the
// card object, as a reload of the page frees that object while the disk may
// still be full; a card object of the same card loaded later takes them over.
class KVUnstoredCardEdit
{
public:
    explicit KVUnstoredCardEdit(KVFileCard* card);
    ~KVUnstoredCardEdit();
    KVUnstoredCardEdit(const KVUnstoredCardEdit&) = delete;
    KVUnstoredCardEdit& operator=(const KVUnstoredCardEdit&) = delete;

    // The same object, or another object of the same stored card.
    static bool sameCard(const KVFileCard* one, const KVFileCard* other);

    // The object the edit lives in; null once the page freed it.
    KVFileCard* card() const;
    // The kept fields, named by the card's id.
    const KVFileCard& kept() const;
    // Takes the edited fields again after a further failed store.
    void keep(KVFileCard* card);
    // A card object loaded again shows and stores the kept edit.
    void handTo(KVFileCard* card);
    // The media the editor changed on the card and could not store; the edit owns them.
    void keepMedia(const QList<KVMedia*>& media);
    QList<KVMedia*> takeMedia();
    // Stores the edit: the card object while it lives, else the card as the
    // database holds it now with the kept fields over it.
    bool store();

private:
    static void copyEditedFields(KVFileCard& from, KVFileCard& to);
    bool storeMedia();

    QPointer<KVFileCard> m_pCard;
    KVFileCard m_kept;
    QList<KVMedia*> m_media;
};
