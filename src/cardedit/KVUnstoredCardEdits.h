#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class KVFileCard;
class KVUnstoredCardEdit;

// The card edits whose store failed, for the whole program: every card edit
// view keeps its failed stores here, so that a card shown on another page
// shows and stores the same kept edit, and quitting, signing out and a
// synchronisation ask about all of them at once.
class KVUnstoredCardEdits : public QObject
{
    Q_OBJECT

public:
    static KVUnstoredCardEdits* instance();

    bool isEmpty() const;
    // The kept edit of the card object, or of another object of the same card.
    KVUnstoredCardEdit* editOf(const KVFileCard* card) const;
    bool holds(const KVUnstoredCardEdit* edit) const;
    // Shared, so that an edit dropped while its retry shows a message lives
    // on until that retry is done with it.
    std::vector<std::shared_ptr<KVUnstoredCardEdit>> snapshot() const;

    // The outcome of a store of the card object as it is.
    void noteStore(KVFileCard* card, bool stored);
    // A card object loaded again shows and stores the kept edit from now on.
    void handTo(KVFileCard* card);
    void drop(const KVUnstoredCardEdit* edit);
    // The user let every kept edit go.
    void dropAll();

    // A failed store is shown once for each card, on whichever page, until a
    // store succeeds; another object of the same card is the same card, and
    // so is the edit kept of it, also while the card has no row yet.
    bool failureShownFor(const KVFileCard* card) const;
    void noteFailureShown(const KVFileCard* card);
    void forgetFailuresShown();
    // While on, a failed store is not shown by itself: quitting, signing out
    // and a synchronisation store what is shown, then ask about every kept
    // edit at once.
    void setAskingAboutAllAtOnce(bool on);
    bool asksAboutAllAtOnce() const;

signals:
    // The object no longer holds a kept edit of its own: the edit moved to
    // another object of the card, or was let go.
    void signalHolderReleased(const KVFileCard* holder);

private:
    KVUnstoredCardEdits() = default;

    std::vector<std::shared_ptr<KVUnstoredCardEdit>> m_edits;
    QList<QPointer<const KVFileCard>> m_failureShownFor;
    QSet<int> m_failureShownForIds;
    QSet<const KVUnstoredCardEdit*> m_failureShownForEdits;
    bool m_askingAboutAllAtOnce = false;
};
