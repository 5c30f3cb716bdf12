#include "KVUnstoredCardEdit.h"

#include <algorithm>

#include <QScopedValueRollback>

#include "KVAnswerInputItem.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"

KVUnstoredCardEdit::KVUnstoredCardEdit(KVFileCard* card)
    : m_kept(nullptr, KVFileCard::NoLearningState)
    , m_stored(nullptr, KVFileCard::NoLearningState)
{
    // Reading works on a full disk; a card never stored has nothing to compare with.
    m_storedKnown = card->getID() > 0 && KVDAOService::getDatabase()->loadFilecardForLearning(card->getID(), m_stored);
    m_pCard = card;
    // Whole, as a card never stored is created from it: in its lesson, at its place, with its user data.
    m_kept = *card;
    copyEditedFields(*card, m_kept);
}

KVUnstoredCardEdit::~KVUnstoredCardEdit()
{
    qDeleteAll(m_media);
}

bool KVUnstoredCardEdit::sameCard(const KVFileCard* one, const KVFileCard* other)
{
    return one == other || (one && other && one->getID() > 0 && one->getID() == other->getID());
}

KVFileCard* KVUnstoredCardEdit::card() const
{
    return m_pCard.data();
}

const KVFileCard& KVUnstoredCardEdit::kept() const
{
    return m_kept;
}

void KVUnstoredCardEdit::keep(KVFileCard* card)
{
    if (card == m_pCard) {
        copyEditedFields(*card, m_kept);
        return;
    }
    // The other object never showed the kept fields: only its own changes join them.
    copyChangedFields(*card, m_kept);
}

// The card as loaded again may hold what was stored since: only the user's
// changes go into it, and what it holds besides counts as stored.
void KVUnstoredCardEdit::handTo(KVFileCard* card)
{
    m_pCard = card;
    for (const FieldGroup& group : fieldGroups()) {
        if (m_storedKnown && group.same(m_kept, m_stored)) {
            group.copy(*card, m_stored);
            group.copy(*card, m_kept);
        } else {
            group.copy(m_kept, *card);
        }
    }
}

void KVUnstoredCardEdit::keepMedia(const QList<KVMedia*>& media)
{
    m_media.append(media);
}

QList<KVMedia*> KVUnstoredCardEdit::takeMedia()
{
    QList<KVMedia*> media;
    media.swap(m_media);
    return media;
}

// What else changed since (its lesson, place, learning state, the fields
// stored meanwhile from elsewhere) stays as stored.
bool KVUnstoredCardEdit::store(const ReplaceNewer& replaceNewer)
{
    const QScopedValueRollback<bool> storing(m_storing, true);
    if (isNew())
        return create() && storeMedia();
    if (!storeMedia())
        return false;
    KVFileCard now(nullptr, KVFileCard::NoLearningState);
    if (!loadNow(now))
        return false;
    const QList<FieldGroup>& all = fieldGroups();
    if (std::none_of(all.cbegin(), all.cend(), [&](const FieldGroup& group) { return changedOnBothSides(group, now); }))
        return storeOver(now);
    if (!replaceNewer(now))
        takeNewerFields(now);
    // The question ran the event loop: the card is read again as it is stored by now.
    KVFileCard later(nullptr, KVFileCard::NoLearningState);
    return loadNow(later) && storeOver(later);
}

bool KVUnstoredCardEdit::isNew() const
{
    return m_kept.getID() == 0;
}

// The creation failed: the object that shows the card creates it now, or,
// once the page let that go, a card made of what was kept.
bool KVUnstoredCardEdit::create()
{
    KVFileCard unshown;
    if (!m_pCard) {
        unshown = m_kept;
        copyEditedFields(m_kept, unshown);
    }
    KVFileCard& card = m_pCard ? *m_pCard : unshown;
    card.setModified(true);
    if (!KVDAOService::getDatabase()->createFilecard(card))
        return false;
    m_kept.setID(card.getID());
    return true;
}

bool KVUnstoredCardEdit::storeOver(KVFileCard& now)
{
    copyChangedFields(m_kept, now);
    now.setModified(true);
    if (!KVDAOService::getDatabase()->storeFilecard(&now, now.getLessonForeignKey(), false))
        return false;
    if (m_pCard)
        copyEditedFields(now, *m_pCard);
    return true;
}

bool KVUnstoredCardEdit::isStoring() const
{
    return m_storing;
}

bool KVUnstoredCardEdit::loadNow(KVFileCard& now) const
{
    if (KVDAOService::getDatabase()->loadFilecardForLearning(m_kept.getID(), now))
        return true;
    KVLogger::instance()->logError(
        QStringLiteral("KVUnstoredCardEdit: the card %1 could not be read to store its change").arg(m_kept.getID()));
    return false;
}

// The user changed the fields, and they were stored otherwise since.
bool KVUnstoredCardEdit::changedOnBothSides(const FieldGroup& group, const KVFileCard& now) const
{
    return m_storedKnown && !group.same(m_kept, m_stored) && !group.same(now, m_stored) && !group.same(now, m_kept);
}

void KVUnstoredCardEdit::takeNewerFields(const KVFileCard& now)
{
    for (const FieldGroup& group : fieldGroups()) {
        if (changedOnBothSides(group, now)) {
            group.copy(now, m_kept);
            group.copy(now, m_stored);
        }
    }
}

bool KVUnstoredCardEdit::storeMedia()
{
    KVDatabase* database = KVDAOService::getDatabase();
    while (!m_media.isEmpty()) {
        KVMedia* media = m_media.first();
        media->setFKFilecard(m_kept.getID());
        media->setModified(true);
        if (!database->storeMedia(*media, true))
            return false;
        delete m_media.takeFirst();
    }
    return true;
}

// The fields the card editor writes, in groups compared and copied whole; the gaps' items go with the answer that names them.
const QList<KVUnstoredCardEdit::FieldGroup>& KVUnstoredCardEdit::fieldGroups()
{
    using Card = KVFileCard;
    static const QList<FieldGroup> all = {
        {[](const Card& one, const Card& other) { return one.getTitle() == other.getTitle(); },
         [](const Card& from, Card& to) { to.setTitle(from.getTitle()); }},
        {[](const Card& one, const Card& other) { return one.getQuestion() == other.getQuestion(); },
         [](const Card& from, Card& to) { to.setQuestion(from.getQuestion()); }},
        {[](const Card& one, const Card& other) {
             return one.getAnswer() == other.getAnswer() && sameItems(one, other);
         },
         [](const Card& from, Card& to) {
             to.setAnswer(from.getAnswer());
             copyItems(from, to);
         }},
        {[](const Card& one, const Card& other) { return one.getCrib() == other.getCrib(); },
         [](const Card& from, Card& to) { to.setCrib(from.getCrib()); }},
        {[](const Card& one, const Card& other) {
             return one.getFilecardType() == other.getFilecardType() && one.getDisplayType() == other.getDisplayType();
         },
         [](const Card& from, Card& to) {
             to.setFilecardType(from.getFilecardType());
             to.setDisplayType(from.getDisplayType());
         }},
        {[](const Card& one, const Card& other) {
             return one.getPretendPossibleAnswers() == other.getPretendPossibleAnswers();
         },
         [](const Card& from, Card& to) { to.setPretendPossibleAnswers(from.getPretendPossibleAnswers()); }},
        {[](const Card& one, const Card& other) { return one.getCasesensitive() == other.getCasesensitive(); },
         [](const Card& from, Card& to) { to.setCasesensitive(from.getCasesensitive()); }},
        {[](const Card& one, const Card& other) {
             return one.getMaxAllowedMCAnswer() == other.getMaxAllowedMCAnswer() && sameOptions(one, other);
         },
         [](const Card& from, Card& to) {
             to.setMaxAllowedMCAnswer(from.getMaxAllowedMCAnswer());
             copyOptions(from, to);
         }},
    };
    return all;
}

void KVUnstoredCardEdit::copyEditedFields(const KVFileCard& from, KVFileCard& to)
{
    for (const FieldGroup& group : fieldGroups())
        group.copy(from, to);
}

void KVUnstoredCardEdit::copyChangedFields(const KVFileCard& changed, KVFileCard& target) const
{
    for (const FieldGroup& group : fieldGroups()) {
        if (!m_storedKnown || !group.same(changed, m_stored))
            group.copy(changed, target);
    }
}

// Options and items are released later: an editor or gap of the card may still hold one in this event.
void KVUnstoredCardEdit::copyOptions(const KVFileCard& from, KVFileCard& to)
{
    for (KVMultipleChoiceOption* option : to.getOptions())
        option->deleteLater();
    to.getOptions().clear();
    for (const KVMultipleChoiceOption* option : from.getOptions_const()) {
        auto* copy = new KVMultipleChoiceOption(&to);
        copy->copyContent(option);
        copy->setID(option->getID());
        to.addOption(copy);
    }
}

void KVUnstoredCardEdit::copyItems(const KVFileCard& from, KVFileCard& to)
{
    for (KVAnswerInputItem* item : to.getItems())
        item->deleteLater();
    to.getItems().clear();
    for (const KVAnswerInputItem* item : from.getItems_const()) {
        auto* copy = new KVAnswerInputItem(&to);
        copy->copy(*item);
        to.getItems().append(copy);
    }
}

bool KVUnstoredCardEdit::sameOptions(const KVFileCard& one, const KVFileCard& other)
{
    const QList<KVMultipleChoiceOption*>& ones = one.getOptions_const();
    const QList<KVMultipleChoiceOption*>& others = other.getOptions_const();
    return std::equal(ones.cbegin(), ones.cend(), others.cbegin(), others.cend(),
                      [](const KVMultipleChoiceOption* a, const KVMultipleChoiceOption* b) { return *a == *b; });
}

bool KVUnstoredCardEdit::sameItems(const KVFileCard& one, const KVFileCard& other)
{
    const QList<KVAnswerInputItem*>& ones = one.getItems_const();
    const QList<KVAnswerInputItem*>& others = other.getItems_const();
    return std::equal(ones.cbegin(), ones.cend(), others.cbegin(), others.cend(),
                      [](const KVAnswerInputItem* a, const KVAnswerInputItem* b) {
                          return a->getAnswer() == b->getAnswer() && a->getUuid() == b->getUuid()
                                 && a->getBelongsTo() == b->getBelongsTo() && a->getOrderId() == b->getOrderId();
                      });
}
