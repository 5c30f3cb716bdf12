#pragma once

#include <functional>

#include <QList>
#include <QPointer>

#include "KVFileCard.h"

class KVMedia;

// A card edit whose store failed. The edited fields are kept apart from the
// card object, as a reload of the page frees that object while the disk may
// still be full; a card object of the same card loaded later takes them over.
// Beside them the edit keeps the fields as stored when it was first kept, so
// that its store writes only what the user changed over what is stored by then.
class KVUnstoredCardEdit
{
public:
    explicit KVUnstoredCardEdit(KVFileCard* card);
    ~KVUnstoredCardEdit();
    KVUnstoredCardEdit(const KVUnstoredCardEdit&) = delete;
    KVUnstoredCardEdit& operator=(const KVUnstoredCardEdit&) = delete;

    // The same object, or another object of the same stored card.
    static bool sameCard(const KVFileCard* one, const KVFileCard* other);

    // The object that shows the edit; null once the page freed it.
    KVFileCard* card() const;
    // The kept fields, named by the card's id.
    const KVFileCard& kept() const;
    // Takes the edited fields again after a further failed store: all of them
    // from the object that shows the edit, from another object of the card
    // only those it changed.
    void keep(KVFileCard* card);
    // A card object loaded again shows and stores the kept edit over what it holds.
    void handTo(KVFileCard* card);
    // The media the editor changed on the card and could not store; the edit owns them.
    void keepMedia(const QList<KVMedia*>& media);
    QList<KVMedia*> takeMedia();
    // Asked with the card as stored now when a field the user changed was
    // stored anew since: true lets the user's change replace it.
    using ReplaceNewer = std::function<bool(const KVFileCard& now)>;
    // Stores the card as the database holds it now with the fields the user
    // changed over it; the object that shows the edit takes them as stored.
    // A card whose creation failed is created with them.
    bool store(const ReplaceNewer& replaceNewer);
    // A store is under way, perhaps waiting for the user's answer.
    bool isStoring() const;

private:
    // Fields the card editor writes, compared and copied as one.
    struct FieldGroup
    {
        bool (*same)(const KVFileCard& one, const KVFileCard& other);
        void (*copy)(const KVFileCard& from, KVFileCard& to);
    };
    static const QList<FieldGroup>& fieldGroups();
    static void copyEditedFields(const KVFileCard& from, KVFileCard& to);
    static void copyOptions(const KVFileCard& from, KVFileCard& to);
    static void copyItems(const KVFileCard& from, KVFileCard& to);
    static bool sameOptions(const KVFileCard& one, const KVFileCard& other);
    static bool sameItems(const KVFileCard& one, const KVFileCard& other);
    // The fields of changed that differ from the stored ones go to target;
    // all of them when the stored ones are not known.
    void copyChangedFields(const KVFileCard& changed, KVFileCard& target) const;
    bool changedOnBothSides(const FieldGroup& group, const KVFileCard& now) const;
    // The fields stored anew since become the edit's own, so that they are not written over.
    void takeNewerFields(const KVFileCard& now);
    // The card has no row yet: its creation failed.
    bool isNew() const;
    bool create();
    bool loadNow(KVFileCard& now) const;
    // The user's changes over the card as stored now, stored.
    bool storeOver(KVFileCard& now);
    bool storeMedia();

    QPointer<KVFileCard> m_pCard;
    KVFileCard m_kept;
    KVFileCard m_stored;
    bool m_storedKnown = false;
    bool m_storing = false;
    QList<KVMedia*> m_media;
};
