#include "KVUnstoredCardEdit.h"

#include "KVAnswerInputItem.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"

KVUnstoredCardEdit::KVUnstoredCardEdit(KVFileCard* card)
    : m_kept(nullptr, KVFileCard::NoLearningState)
{
    keep(card);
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
    m_pCard = card;
    m_kept.setID(card->getID());
    copyEditedFields(*card, m_kept);
}

void KVUnstoredCardEdit::handTo(KVFileCard* card)
{
    m_pCard = card;
    copyEditedFields(m_kept, *card);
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

bool KVUnstoredCardEdit::store()
{
    KVDatabase* database = KVDAOService::getDatabase();
    if (!storeMedia())
        return false;
    if (m_pCard) {
        m_pCard->setModified(true);
        return database->storeFilecard(m_pCard.data(), m_pCard->getLessonForeignKey(), false);
    }
    // Only the editor's fields come from the kept copy: what else changed
    // since (its lesson, place, learning state) stays as stored.
    KVFileCard stored(nullptr, KVFileCard::NoLearningState);
    if (!database->loadFilecardForLearning(m_kept.getID(), stored)) {
        KVLogger::instance()->logError(
            QStringLiteral("KVUnstoredCardEdit: the card %1 could not be read to store its change").arg(m_kept.getID()));
        return false;
    }
    copyEditedFields(m_kept, stored);
    stored.setModified(true);
    return database->storeFilecard(&stored, stored.getLessonForeignKey(), false);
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

// The fields the card editor writes; options and gaps are stored whole with the card.
void KVUnstoredCardEdit::copyEditedFields(KVFileCard& from, KVFileCard& to)
{
    to.setTitle(from.getTitle());
    to.setQuestion(from.getQuestion());
    to.setAnswer(from.getAnswer());
    to.setCrib(from.getCrib());
    to.setFilecardType(from.getFilecardType());
    to.setDisplayType(from.getDisplayType());
    to.setPretendPossibleAnswers(from.getPretendPossibleAnswers());
    to.setCasesensitive(from.getCasesensitive());
    to.setMaxAllowedMCAnswer(from.getMaxAllowedMCAnswer());
    // Released later: an editor or gap of the card may still hold one in this event.
    for (KVMultipleChoiceOption* option : to.getOptions())
        option->deleteLater();
    to.getOptions().clear();
    for (const KVMultipleChoiceOption* option : from.getOptions_const()) {
        auto* copy = new KVMultipleChoiceOption(&to);
        copy->copyContent(option);
        copy->setID(option->getID());
        to.addOption(copy);
    }
    for (KVAnswerInputItem* item : to.getItems())
        item->deleteLater();
    to.getItems().clear();
    for (const KVAnswerInputItem* item : from.getItems_const()) {
        auto* copy = new KVAnswerInputItem(&to);
        copy->copy(*item);
        to.getItems().append(copy);
    }
}
