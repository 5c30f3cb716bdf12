/*
 * Keeps the program's one list of card edits whose store failed and finds the edit that belongs to
 * a card object. The outcome of a store enters through noteStore, which adds, refreshes or drops
 * an edit, while handTo makes a newly loaded object of the card the one that shows it. Both rest
 * on the lookup in editOf. Separate records remember for which cards a failure was already shown,
 * by object, by id and by edit.
 */
#include "KVUnstoredCardEdits.h"

#include <algorithm>
#include <utility>

#include "KVFileCard.h"
#include "KVLogger.h"
#include "KVUnstoredCardEdit.h"

KVUnstoredCardEdits* KVUnstoredCardEdits::instance()
{
    static KVUnstoredCardEdits edits;
    return &edits;
}

bool KVUnstoredCardEdits::isEmpty() const
{
    return m_edits.empty();
}

KVUnstoredCardEdit* KVUnstoredCardEdits::editOf(const KVFileCard* card) const
{
    if (!card)
        return nullptr;
    // The kept fields carry the card's id, so an edit is still found after the object that showed
    // it was freed. A card with id 0 matches by object address only.
    for (const std::shared_ptr<KVUnstoredCardEdit>& edit : m_edits) {
        if (KVUnstoredCardEdit::sameCard(edit->card(), card) || KVUnstoredCardEdit::sameCard(&edit->kept(), card))
            return edit.get();
    }
    return nullptr;
}

bool KVUnstoredCardEdits::holds(const KVUnstoredCardEdit* edit) const
{
    return std::any_of(m_edits.cbegin(), m_edits.cend(),
                       [edit](const std::shared_ptr<KVUnstoredCardEdit>& held) { return held.get() == edit; });
}

std::vector<std::shared_ptr<KVUnstoredCardEdit>> KVUnstoredCardEdits::snapshot() const
{
    // The list is copied, so drops made while a caller walks the snapshot do not disturb its loop.
    return m_edits;
}

// A store of another object of the card leaves the edit kept: that object
// never had the kept fields, and the edit's retry writes them over it.
void KVUnstoredCardEdits::noteStore(KVFileCard* card, bool stored)
{
    KVUnstoredCardEdit* edit = editOf(card);
    if (stored) {
        if (edit && edit->card() == card)
            drop(edit);
        return;
    }
    if (!edit) {
        m_edits.push_back(std::make_shared<KVUnstoredCardEdit>(card));
        return;
    }
    const KVFileCard* previous = edit->card();
    edit->keep(card);
    if (previous && previous != card)
        emit signalHolderReleased(previous);
}

void KVUnstoredCardEdits::handTo(KVFileCard* card)
{
    KVUnstoredCardEdit* edit = editOf(card);
    if (!edit || edit->card() == card)
        return;
    // Read before the edit takes the new object, as that replaces its pointer; null means the old
    // one was already freed.
    const KVFileCard* previous = edit->card();
    edit->handTo(card);
    if (previous)
        emit signalHolderReleased(previous);
}

void KVUnstoredCardEdits::drop(const KVUnstoredCardEdit* edit)
{
    // The set holds bare addresses: an entry left behind could match a later edit allocated at the
    // same place.
    m_failureShownForEdits.remove(edit);
    m_edits.erase(std::remove_if(m_edits.begin(), m_edits.end(),
                                 [edit](const std::shared_ptr<KVUnstoredCardEdit>& held) { return held.get() == edit; }),
                  m_edits.end());
}

void KVUnstoredCardEdits::dropAll()
{
    // The list is empty before any signal goes out, so a slot that looks for an edit finds none,
    // while this local copy keeps the edits alive for the loop.
    const std::vector<std::shared_ptr<KVUnstoredCardEdit>> dropped = std::exchange(m_edits, {});
    forgetFailuresShown();
    for (const std::shared_ptr<KVUnstoredCardEdit>& edit : dropped) {
        KVLogger::instance()->logError(
            QStringLiteral("KVUnstoredCardEdits: the change of card %1 was left unstored").arg(edit->kept().getID()));
        if (const KVFileCard* holder = edit->card())
            emit signalHolderReleased(holder);
    }
}

bool KVUnstoredCardEdits::failureShownFor(const KVFileCard* card) const
{
    // An edit never enters the set as null, so a card without one does not match there.
    return m_failureShownForIds.contains(card->getID()) || m_failureShownFor.contains(card)
           || m_failureShownForEdits.contains(editOf(card));
}

void KVUnstoredCardEdits::noteFailureShown(const KVFileCard* card)
{
    // Entries of freed objects turn null, so a new card at a reused address is not mistaken for an
    // old one.
    m_failureShownFor.append(card);
    if (card->getID() > 0)
        m_failureShownForIds.insert(card->getID());
    if (const KVUnstoredCardEdit* edit = editOf(card))
        m_failureShownForEdits.insert(edit);
}

void KVUnstoredCardEdits::forgetFailuresShown()
{
    m_failureShownFor.clear();
    m_failureShownForIds.clear();
    m_failureShownForEdits.clear();
}

void KVUnstoredCardEdits::setAskingAboutAllAtOnce(bool on)
{
    m_askingAboutAllAtOnce = on;
}

bool KVUnstoredCardEdits::asksAboutAllAtOnce() const
{
    return m_askingAboutAllAtOnce;
}
