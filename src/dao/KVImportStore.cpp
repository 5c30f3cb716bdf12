/*
 * Stores an imported list piecemeal: step() runs one stage or one batch of it, and
 * doneThousandths() tells how far it got. The order is structure, cards, media, references, since
 * cards are stored under the id of their lesson and media take the id of their card. The structure
 * stage fills the card groups and lesson lists that the later stages work through.
 */
#include "KVImportStore.h"

#include <QSqlQuery>

#include "KVBusinessLogicObject.h"
#include "KVCategory.h"
#include "KVCategoryDao.h"
#include "KVFileCard.h"
#include "KVFilecardDao.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonDao.h"
#include "KVMedia.h"
#include "KVMediaDao.h"
#include "KVXML_Media.h"
#include "texts/sync.h"

KVImportStore::KVImportStore(const QSqlDatabase& database, KVCategoryDao& categoryDao, KVLessonDao& lessonDao,
                             KVFilecardDao& filecardDao, KVMediaDao& mediaDao,
                             const QList<KVBusinessLogicObject*>& list, int userID, int categoryID, int lessonID)
    : m_database(database)
    , m_categoryDao(categoryDao)
    , m_lessonDao(lessonDao)
    , m_filecardDao(filecardDao)
    , m_mediaDao(mediaDao)
    , m_userID(userID)
    , m_categoryID(categoryID)
    , m_lessonID(lessonID)
{
    // Sorts by type and keeps the order within each; objects of other types are left out.
    for (KVBusinessLogicObject* object : list) {
        if (auto* category = qobject_cast<KVCategory*>(object))
            m_categories.append(category);
        else if (auto* lesson = qobject_cast<KVLesson*>(object))
            m_lessons.append(lesson);
        else if (auto* card = qobject_cast<KVFileCard*>(object))
            m_looseCards.append(card);
        else if (auto* medium = qobject_cast<KVMedia*>(object))
            m_media.append(medium);
    }
}

bool KVImportStore::step()
{
    bool stored = false;
    switch (m_stage) {
    case Stage::Structure: stored = storeStructure(); break;
    case Stage::Cards: stored = storeNextCards(); break;
    case Stage::Media: stored = storeNextMedia(); break;
    case Stage::References: stored = storeReferences(); break;
    case Stage::Finished: return true;
    }
    // A failure also ends the import, so isFinished() does not mean success. Later calls return
    // true, which leaves the false of this one call as the only sign.
    if (!stored)
        m_stage = Stage::Finished;
    return stored;
}

bool KVImportStore::isFinished() const
{
    return m_stage == Stage::Finished;
}

// Each card and each medium counts one, the structure and the references one each.
int KVImportStore::doneThousandths() const
{
    // The 2 keeps the divisor above zero for an empty import. With 50 cards and 8 media the total
    // is 60; after 20 stored cards done is 21 and the result 350.
    const qint64 all = qint64(m_cardCount) + m_media.size() + 2;
    qint64 done = 0;
    switch (m_stage) {
    case Stage::Structure: done = 0; break;
    case Stage::Cards: done = 1 + m_storedCards; break;
    case Stage::Media: done = 1 + m_cardCount + m_nextMedium; break;
    case Stage::References: done = all - 1; break;
    case Stage::Finished: done = all; break;
    }
    return int(done * 1000 / all);
}

// Lessons are few beside their cards: all of them in one step, their cards left for the next.
bool KVImportStore::storeStructure()
{
    // Loose cards without a given lesson get one made for them; only its id is needed later.
    int looseCardsLesson = m_lessonID;
    if (m_lessonID == 0 && !m_looseCards.isEmpty()) {
        KVLesson madeLesson;
        madeLesson.setTitle(KVLanguageText::ui(KVTextId::ImportLessonTitle));
        if (!m_lessonDao.storeLesson(&madeLesson, m_categoryID, 0))
            return false;
        looseCardsLesson = madeLesson.getID();
    }
    if (!m_categoryDao.storeCategoryListRecursive(m_categories, m_userID, m_multimediaLessons, &m_lessonsWithCards)
        || !m_lessonDao.storeLessonListRecursive(m_lessons, m_categoryID, m_multimediaLessons, m_lessonID,
                                                 &m_lessonsWithCards))
        return false;
    for (KVLesson* lesson : m_lessonsWithCards)
        m_cardGroups.append({lesson->getID(), lesson->getFileCards()});
    if (!m_looseCards.isEmpty())
        m_cardGroups.append({looseCardsLesson, m_looseCards});
    for (const CardGroup& group : m_cardGroups)
        m_cardCount += group.cards.size();
    m_stage = Stage::Cards;
    return true;
}

bool KVImportStore::storeNextCards()
{
    // Passing on to the media takes a step of its own that stores nothing.
    if (m_group >= m_cardGroups.size()) {
        m_stage = Stage::Media;
        return true;
    }
    int lessonId = 0;
    const QList<KVFileCard*> cards = takeNextCards(lessonId);
    if (!m_filecardDao.storeFilecardList(cards, lessonId, false, true))
        return false;
    m_storedCards += cards.size();
    return true;
}

QList<KVFileCard*> KVImportStore::takeNextCards(int& lessonId)
{
    const CardGroup& group = m_cardGroups.at(m_group);
    lessonId = group.lessonId;
    QList<KVFileCard*> cards;
    qint64 characters = 0;
    // The text limit is checked before a card is added, so a batch may exceed it by its last card,
    // and a very long card still gets through. With a limit of 1000 and cards of 600, 700 and 100
    // characters, the batch ends after the second card at 1300.
    while (m_cardInGroup < group.cards.size() && cards.size() < CardsPerStep
           && (cards.isEmpty() || characters < SideCharactersPerStep)) {
        KVFileCard* card = group.cards.at(m_cardInGroup++);
        characters += card->getQuestion().size() + card->getAnswer().size();
        cards.append(card);
    }
    // A batch never spans two groups, as it is stored under one lesson id.
    if (m_cardInGroup >= group.cards.size()) {
        ++m_group;
        m_cardInGroup = 0;
    }
    return cards;
}

bool KVImportStore::storeNextMedia()
{
    QList<KVMedia*> media = m_media.mid(m_nextMedium, MediaPerStep);
    m_nextMedium += media.size();
    if (m_nextMedium >= m_media.size())
        m_stage = Stage::References;
    for (KVMedia* medium : media) {
        // The cards went through an earlier stage, so their ids can be taken over here. A medium
        // without a card keeps the key it had and is still passed to the store.
        auto* imported = qobject_cast<KVXML_Media*>(medium);
        if (imported && imported->getCard())
            medium->setFKFilecard(imported->getCard()->getID());
        else
            qDebug("card of media is null");
    }
    return media.isEmpty() || m_mediaDao.storeMedia(media, true);
}

bool KVImportStore::storeReferences()
{
    QSqlQuery query(m_database);
    m_lessonDao.updateMediaLessonFilecardReferences(m_multimediaLessons, query);
    m_stage = Stage::Finished;
    return true;
}
