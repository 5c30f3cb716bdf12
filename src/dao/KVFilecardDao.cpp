/*
 * Stores, loads, searches, counts and deletes cards together with their options, cloze items,
 * learning states, statistics, user data and media. Card stores run through writeCardRow inside a
 * transaction scope, which remembers each object before it changes so that a rollback restores
 * objects and rows alike. Cards load in several depths: whole, as listed rows that loadSides
 * completes later, or as small records for a learning session. Long id lists are split into
 * chunks, and values are bound by position, so their order must match the statements. The other
 * data access objects must be set before use.
 */
#include "KVFilecardDao.h"

#include <algorithm>
#include <optional>

#include <QFuture>
#include <QPair>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVAnswerInputItem.h"
#include "KVBoundIdList.h"
#include "KVFileCard.h"
#include "KVFileWriteback.h"
#include "KVFilecardLearningMethodDao.h"
#include "KVFilecardStatisticsDao.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataDao.h"
#include "KVFilecardUserdataNote.h"
#include "KVPreparedStatements.h"
#include "KVQueryRow.h"
#include "KVRollbackJournal.h"
#include "KVTransactionScope.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLikePattern.h"
#include "KVListedCardRows.h"
#include "KVLogger.h"
#include "KVMediaDao.h"
#include "KVMethodStatesOfCards.h"
#include "KVMultipleChoiceOption.h"
#include "KVRowState.h"
#include "KVSystemInformation.h"
#include "texts/dao-cards.h"
#include "texts/dao-lessons.h"
#include "texts/database.h"
#include "texts/learning-start.h"
#include "texts/learning.h"
#include "texts/speed.h"

namespace {

void logErrorText(const QString& text)
{
    KVLogger::instance()->logError(text);
}

// The counts are optional in the loads of a selection, so null is accepted here instead of being
// tested at every failure.
void spoil(KVSelectionStateCounts* stateCounts)
{
    if (stateCounts != nullptr)
        stateCounts->spoil();
}

}

KVFilecardDao::KVFilecardDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
    deactivateStoringBehaviourForXMLReimport();
}

KVFilecardDao::~KVFilecardDao() = default;

void KVFilecardDao::setFCLMDao(KVFilecardLearningMethodDao* dao)
{
    m_pFCLMDao = dao;
}

void KVFilecardDao::setFCSTDao(KVFilecardStatisticsDao* dao)
{
    m_pFCSTDao = dao;
}

void KVFilecardDao::setMediaDao(KVMediaDao* dao)
{
    m_pMediaDao = dao;
}

void KVFilecardDao::setFCUDDao(KVFilecardUserdataDao* dao)
{
    m_pFCUDDao = dao;
}

// While this is on, storeCard deletes a card's media before it writes the card. It stays on for
// every later store until it is switched off, so an importer must pair the two calls.
void KVFilecardDao::activateStoringBehaviourForXMLReimport()
{
    m_xmlReimport = true;
}

void KVFilecardDao::deactivateStoringBehaviourForXMLReimport()
{
    m_xmlReimport = false;
}

// ---- Storing -------------------------------------------------------------

void KVFilecardDao::rememberCard(KVFileCard& card, KVTransactionScope& saved)
{
    // Covers what a store changes in memory: the card, its stored order id, and its options, which
    // get ids and lose their modified flag in writeOption. Cloze items are not remembered, since
    // writeItem does not change them.
    saved.remember(card);
    rememberStoredOrder(card, saved);
    for (KVMultipleChoiceOption* option : card.getOptions())
        saved.remember(*option);
}

void KVFilecardDao::rememberStoredOrder(KVFileCard& card, KVTransactionScope& saved)
{
    // The old value is captured by value but the card by reference, so the card must live until
    // the transaction is over.
    saved.onRollback([&card, stored = card.getStoredOrderId()] { card.setStoredOrderId(stored); });
}

// The card statements take their values by position, in this order; the store
// of a new card has no id.
void KVFilecardDao::bindCardRow(KVFileCard& card, const KVCardPlainTexts& plainTexts, int lessonKey,
                                bool bindZeroCloudId, QSqlQuery& query)
{
    // For a card with id 42 the id takes position 0 and the order id 1; for a new card the order
    // id takes 0. The rest follows in the same order, so both statements must differ only in the
    // leading id. evaluateFilecardRow reads its columns in this order as well.
    int position = 0;
    if (card.getID() != 0)
        query.bindValue(position++, card.getID());
    // An ordinary store writes null for a card without a cloud id. The sync store passes true and
    // writes the number as it is, even 0.
    const QVariant cloudId = bindZeroCloudId || card.getFilecardCloudID() > 0 ? QVariant(card.getFilecardCloudID())
                                                                             : QVariant(QVariant::LongLong);
    // The modified flag goes into the row as it is at this moment. The callers clear the card's
    // flag only afterwards, which leaves the row marked as changed.
    for (const QVariant& value :
         {QVariant(card.getOrderId()), QVariant(int(card.getFilecardType())), QVariant(card.getTitle()),
          QVariant(card.getQuestion()), QVariant(card.getAnswer()), QVariant(card.getCrib()), QVariant(lessonKey),
          QVariant(card.getTimeStamp()), QVariant(plainTexts.question()), QVariant(plainTexts.answer()),
          QVariant(plainTexts.crib()), cloudId, QVariant(card.getLastModifiedMSecondsSince1970()),
          QVariant(KVRowState::deletedValue(card.getStatus())), QVariant(card.isModified() ? 1 : 0),
          QVariant(card.getShared() ? 1 : 0), QVariant(card.getShareable()), QVariant(card.getUserCardID()),
          QVariant(card.getMaxAllowedMCAnswer()), QVariant(int(card.getDisplayType())),
          QVariant(card.getPretendPossibleAnswers() ? 1 : 0), QVariant(card.getCasesensitive() ? 1 : 0)})
        query.bindValue(position++, value);
}

// Writes the card's row and then its options or items. plainTexts must be made from the card's
// present sides, because nothing here compares them.
bool KVFilecardDao::writeCardRow(KVFileCard& card, const KVCardPlainTexts& plainTexts, int lessonKey,
                                 bool bindZeroCloudId, KVPreparedStatements& statements)
{
    businessLogicObjectSecurityCheck(card, card.getFilecardCloudID(), QStringLiteral("Filecard"));
    // The id decides between the two statements and has to be tested before it is set below: a new
    // card lets the database pick the key.
    QSqlQuery& query
        = statements.statement(card.getID() != 0 ? KVTextId::SqlStoreCardWithId : KVTextId::SqlStoreNewCard);
    bindCardRow(card, plainTexts, lessonKey, bindZeroCloudId, query);
    if (!executeLogged(query))
        return false;
    // From here on the stored order id equals what the row holds, so a later difference to the
    // order id shows a move that is not written yet.
    card.setStoredOrderId(card.getOrderId());
    qlonglong id = 0;
    if (card.getID() == 0 && readLastInsertId(query, id))
        card.setID(int(id));
    // Comes last because options and items carry the card's id, which a new card has only now.
    return storeOptionsOrItems(card, plainTexts, statements);
}

bool KVFilecardDao::storeOptionsOrItems(KVFileCard& card, const KVCardPlainTexts& plainTexts,
                                        KVPreparedStatements& statements)
{
    // Only multiple-choice and cloze cards have rows of their own beside the card; for other types
    // there is nothing more to write.
    switch (card.getFilecardType()) {
    case KVConnection::FilecardTypeMultipleChoice:
        return storeOptions(card.getOptions(), plainTexts.options(), card.getID(), statements);
    case KVConnection::FilecardTypeCloze:
        return storeItems(card.getItems(), card.getID(), statements);
    default:
        return true;
    }
}

// Stores one card of a list. With fileCardEntityOnly only the card and its options or items are
// written; otherwise its learning states, statistics and media follow. A card that starts fresh is
// only put on startingFresh, and storeCards writes the records of all of them at the end.
bool KVFilecardDao::storeCard(KVFileCard& card, const KVCardPlainTexts& plainTexts, int lessonKey,
                              bool fileCardEntityOnly, bool isCalledFromXMLImporter,
                              KVPreparedStatements& statements, KVTransactionScope& scope,
                              QList<KVFileCard*>& startingFresh)
{
    // Has to run before the row is written, while the id is still that of the card as it was
    // matched.
    if (m_xmlReimport && !m_pMediaDao->deleteMediaFromFilecard(card.getID(), false))
        return false;
    // Both flags look at the id before writeCardRow, which gives a new card its id; tested
    // afterwards, every card would seem to have been stored before. An imported card with a user
    // card id that was matched to row 42 keeps the learning progress in the database; the same
    // card with id 0 is new and needs states.
    const bool keepsLearningState = !card.getUserCardID().isEmpty() && card.getID() != 0 && isCalledFromXMLImporter;
    // No medium can name a card that had no row yet.
    const bool mayHaveMedia = card.getID() != 0;
    if (!writeCardRow(card, plainTexts, lessonKey, false, statements))
        return false;
    if (!fileCardEntityOnly) {
        if (!keepsLearningState && startsFresh(card, isCalledFromXMLImporter))
            startingFresh.append(&card);
        else if (!keepsLearningState && !storeStatesOf(card, statements, scope))
            return false;
        if (mayHaveMedia && !m_pMediaDao->storeMediaOfFilecardAsChanged(card.getID()))
            return false;
    }
    // Cleared only when everything of the card is written, so that a card whose store failed on
    // the way still counts as modified.
    card.setModified(false);
    return true;
}

// An imported card that brought no states starts fresh, box 1 for every
// method. The records of the cards of one store are written together after
// them: the many cards of a large file wait for their store without them.
bool KVFilecardDao::startsFresh(KVFileCard& card, bool imported)
{
    return imported && card.getLearningMethod().isEmpty() && card.getStatistics().isEmpty();
}

bool KVFilecardDao::storeStatesOf(KVFileCard& card, KVPreparedStatements& statements, KVTransactionScope& scope)
{
    // The states go by the card's id, so the card's row must be written first.
    return m_pFCLMDao->storeFilecardLearningMethod(card.getLearningMethod(), card.getID(), statements, scope)
        && m_pFCSTDao->storeFilecardStatistics(card.getStatistics(), card.getID(), statements, scope);
}

bool KVFilecardDao::storeFilecard(KVFileCard* filecard, int lessonKey, bool fileCardEntityOnly,
                                  bool isCalledFromXMLImporter)
{
    return storeFilecard(QList<KVFileCard*>{filecard}, lessonKey, fileCardEntityOnly, isCalledFromXMLImporter);
}

// A card listed without its sides would be stored blank: the whole list is refused.
bool KVFilecardDao::refusesCardsWithoutSides(const QList<KVFileCard*>& cards)
{
    // Looks through the whole list before anything is written: one listed card among a hundred
    // whole ones refuses all hundred.
    for (const KVFileCard* card : cards) {
        if (!card->sidesLoaded()) {
            logErrorText(KVLanguageText::sys(KVTextId::LogStoreCardWithoutSides).arg(card->getID()));
            return true;
        }
    }
    return false;
}

bool KVFilecardDao::storeFilecard(QList<KVFileCard*> fileCardList, int lessonForeignKey, bool fileCardEntityOnly,
                                  bool isCalledFromXMLImporter, bool useTransaction)
{
    // The plain texts of a card are worked out just before its row is written and dropped after
    // it, so a long list never holds them all at once.
    return storeCards(
        fileCardList, [&fileCardList](int index) { return KVCardPlainTexts(*fileCardList.at(index)); },
        lessonForeignKey, fileCardEntityOnly, isCalledFromXMLImporter, useTransaction);
}

// A faster store for cards that have no row yet, with plain texts the caller already has. Each
// card must have id 0 and there must be one entry of plain texts per card, in the same order;
// otherwise nothing is written and the result is false. An empty list gives false too, as
// storeCards refuses it.
bool KVFilecardDao::storeNewFilecards(const QList<KVFileCard*>& cards, const QVector<KVCardPlainTexts>& plainTexts,
                                      int lessonForeignKey, bool useTransaction)
{
    const bool allNew = std::all_of(cards.cbegin(), cards.cend(), [](const KVFileCard* card) { return card->getID() == 0; });
    if (plainTexts.size() != cards.size() || !allNew)
        return false;
    return storeInTransaction(useTransaction, [&](KVTransactionScope&) {
        // The inner store asks for no transaction, as the one around it covers both steps. It
        // writes the cards only, without states, because storeInitialStatesOf adds the first
        // records for all cards at once. That step needs the ids the inner store sets and so has
        // to come second.
        return storeCards(
                   cards, [&plainTexts](int index) { return plainTexts.at(index); }, lessonForeignKey, true, false,
                   false)
               && storeInitialStatesOf(cards);
    });
}

// The rows a store of each new card writes for its states and statistics,
// for all cards in one statement each.
bool KVFilecardDao::storeInitialStatesOf(const QList<KVFileCard*>& cards)
{
    QList<int> cardIds;
    cardIds.reserve(cards.size());
    for (const KVFileCard* card : cards)
        cardIds.append(card->getID());
    // Every card gets the same first records, so one set of values and the list of ids are enough.
    // The ids must be real by now: a card with id 0 would get records that belong to no card.
    return m_pFCLMDao->storeRecordsOfCards(KVFileCard::initialLearningRecords(0), cardIds)
           && m_pFCSTDao->storeRecordOfCards(KVFileCard::initialStatistics(), cardIds);
}

// The common path of the card stores. plainTextsAt is asked once per card, in order, with the
// card's index, which lets the caller work the texts out on demand or hand over finished ones.
bool KVFilecardDao::storeCards(const QList<KVFileCard*>& cards,
                               const std::function<KVCardPlainTexts(int)>& plainTextsAt, int lessonKey,
                               bool fileCardEntityOnly, bool isCalledFromXMLImporter, bool useTransaction)
{
    // An empty list counts as a failure, not as a store with nothing to do, and nothing is written
    // or remembered in these cases.
    if (!database().isValid() || cards.isEmpty() || refusesCardsWithoutSides(cards))
        return false;
    // Lives as long as the whole store, so that the cards share their prepared statements instead
    // of preparing them again for each row.
    KVPreparedStatements statements(database());
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        QList<KVFileCard*> startingFresh;
        for (int index = 0; index < cards.size(); ++index) {
            KVFileCard& card = *cards.at(index);
            // Before storeCard, which sets ids, order ids and flags. On false the cards already
            // handled are restored with the failed one.
            rememberCard(card, scope);
            if (!storeCard(card, plainTextsAt(index), lessonKey, fileCardEntityOnly, isCalledFromXMLImporter,
                           statements, scope, startingFresh))
                return false;
        }
        // After the loop, because the records need the ids of the new cards. Without such cards
        // the store is done.
        return startingFresh.isEmpty() || storeInitialStatesOf(startingFresh);
    });
}

// Stores imported cards: each card with a user card id is first matched to its stored row, then
// the list is stored. Cards without sides are refused before the matching can touch them.
bool KVFilecardDao::storeFilecardList(QList<KVFileCard*> fileCardList, int lessonForeignKey,
                                      bool fileCardEntityOnly, bool isCalledFromXMLImporter)
{
    if (refusesCardsWithoutSides(fileCardList))
        return false;
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        // The matching changes ids and keys; a refused store must not leave them.
        for (KVFileCard* card : fileCardList) {
            // The id is covered by remember; the four values below are changed by lookupCard as
            // well and are captured one by one, before it runs.
            scope.remember(*card);
            scope.onRollback([card, lessonKey = card->getLessonForeignKey(), cloudId = card->getFilecardCloudID(),
                              shared = card->getShared(), shareable = card->getShareable()]() {
                card->setLessonForeignKey(lessonKey);
                card->setFilecardCloudID(cloudId);
                card->setShared(shared);
                card->setShareable(shareable);
            });
        }
        // The match must come first: it gives a known card the id of its row, so the store writes
        // to that row. The other way round every import would add the same cards again.
        return lookupFilecardIDsForXMLReImport(fileCardList)
               && storeFilecard(fileCardList, lessonForeignKey, fileCardEntityOnly, isCalledFromXMLImporter);
    });
}

// Writes only the position and change time of cards whose order changed, without touching their
// texts. Works for cards without loaded sides too, which the full stores refuse.
bool KVFilecardDao::storeFilecardOrderIds(const QList<KVFileCard*>& filecards)
{
    if (!database().isValid() || filecards.isEmpty())
        return false;
    KVPreparedStatements statements(database());
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        // Taken once and executed again for each card; every round binds all three values, so none
        // is left over from the card before.
        QSqlQuery& query = statements.statement(KVTextId::SqlStoreCardOrderId);
        for (KVFileCard* card : filecards) {
            // A card without a row has no position to update; its order id goes in with its first
            // full store.
            if (card->getID() == 0)
                continue;
            scope.remember(*card);
            rememberStoredOrder(*card, scope);
            query.bindValue(0, card->getOrderId());
            query.bindValue(1, card->getLastModifiedMSecondsSince1970());
            query.bindValue(2, card->getID());
            if (!executeLogged(query))
                return false;
            card->setStoredOrderId(card->getOrderId());
            card->setModified(false);
        }
        return true;
    });
}

// In parts, so that the plain texts of a large download are never held all
// at once: those of a part are worked out on all cores while the rows of the
// part before it are written card by card.
bool KVFilecardDao::storeSyncParts(const QList<KVFileCard*>& cards, KVHashMapID& cloudIDToLocalID,
                                   KVHashMapTimestamp& cloudIDToChangedTS, KVPreparedStatements& statements,
                                   KVTransactionScope& scope)
{
    // The first part is started here so that the loop finds texts under way in its first round.
    QFuture<KVCardPlainTexts> next = KVCardPlainTexts::ofCardsInBackground(cards.mid(0, PlainTextsPart));
    // The cards are handed back only once nothing reads them.
    const auto waitForTexts = qScopeGuard([&next] { next.waitForFinished(); });
    for (int start = 0; start < cards.size(); start += PlainTextsPart) {
        // Blocks until the texts of this part are complete; they come in the order of the cards,
        // as storeSyncCards pairs them by index.
        const QList<KVCardPlainTexts> plainTexts = next.results();
        // Starts the next part before this one is written, so the threads work while the rows go
        // into the database. With two and a half parts the loop runs three times: the first two
        // rounds start a successor, the third only writes the remaining half.
        if (start + PlainTextsPart < cards.size())
            next = KVCardPlainTexts::ofCardsInBackground(cards.mid(start + PlainTextsPart, PlainTextsPart));
        // On failure the guard above still waits for the part that was just started, because its
        // threads read the caller's cards.
        if (!storeSyncCards(cards.mid(start, PlainTextsPart), plainTexts, cloudIDToLocalID, cloudIDToChangedTS,
                            statements, scope))
            return false;
    }
    return true;
}

// Writes one part of a download. Each card brings its own lesson key, unlike in the other stores,
// where one key holds for the whole list. States, statistics and media are not written here.
bool KVFilecardDao::storeSyncCards(const QList<KVFileCard*>& cards, const QList<KVCardPlainTexts>& plainTexts,
                                   KVHashMapID& cloudIDToLocalID, KVHashMapTimestamp& cloudIDToChangedTS,
                                   KVPreparedStatements& statements, KVTransactionScope& scope)
{
    for (int index = 0; index < cards.size(); ++index) {
        KVFileCard& card = *cards.at(index);
        rememberCard(card, scope);
        if (!writeCardRow(card, plainTexts.at(index), card.getLessonForeignKey(), true, statements))
            return false;
        card.setModified(false);
        // After writeCardRow, since a new card has its local id only then. The caller's scope
        // remembered both maps, so a rollback takes these entries out again.
        cloudIDToLocalID.insert(card.getFilecardCloudID(), card.getID());
        cloudIDToChangedTS.insert(card.getFilecardCloudID(), card.getLastModifiedMSecondsSince1970());
    }
    return true;
}

// Stores downloaded cards and records their local ids and change times under their cloud ids.
// Cards and both maps are restored together if one card fails.
bool KVFilecardDao::storeFilecardSync(QList<KVFileCard*>& fileCardList, KVHashMapID& m_cloudIDToLocalID,
                                      KVHashMapTimestamp& m_cloudIDToChangedTS)
{
    if (!database().isValid() || fileCardList.isEmpty() || refusesCardsWithoutSides(fileCardList))
        return false;
    // A large download's new pages go once into the file, not into the log
    // first and then, at the checkpoint, into the file again; they go on to
    // the disk while the store writes the next ones.
    std::optional<KVRollbackJournal> journal;
    // Both helpers are declared before the statements and the transaction and are therefore
    // destroyed after them, the journal last. Moving them below would end them while the store
    // still uses the connection.
    std::optional<KVFileWriteback> writeback;
    if (fileCardList.size() >= LargeSyncStoreCards) {
        journal.emplace(database().connectionName());
        writeback.emplace(database().databaseName());
    }
    KVPreparedStatements statements(database());
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        // Taken whole before the first card is written, because storeSyncCards adds to the maps
        // card by card.
        scope.rememberValue(m_cloudIDToLocalID);
        scope.rememberValue(m_cloudIDToChangedTS);
        return storeSyncParts(fileCardList, m_cloudIDToLocalID, m_cloudIDToChangedTS, statements, scope);
    });
}

bool KVFilecardDao::removeRowsOfCard(QSqlQuery& query, int filecardId)
{
    query.bindValue(0, filecardId);
    return executeLogged(query);
}

// One card's options or items after another reuse the same prepared statements.
bool KVFilecardDao::storeOptions(const QList<KVMultipleChoiceOption*>& options,
                                 const QVector<KVCardPlainTexts::Option>& plainTexts, int filecardId,
                                 KVPreparedStatements& statements)
{
    // The card's rows are replaced as a whole: an option the user took out is not in the list and
    // so disappears. The removal has to precede the writes, or it would take the new rows with it.
    // An option that already has an id is written again under the same id.
    if (!removeRowsOfCard(statements.statement(KVTextId::SqlRemoveOptionsOfCard), filecardId))
        return false;
    for (int index = 0; index < options.size(); ++index) {
        // plainTexts needs an entry for each option at the same index; KVCardPlainTexts::ofOptions
        // builds it that way.
        if (!writeOption(*options.at(index), plainTexts.at(index), filecardId,
                         statements.statement(KVTextId::SqlStoreChoiceOption)))
            return false;
    }
    return true;
}

bool KVFilecardDao::storeItems(const QList<KVAnswerInputItem*>& items, int filecardId,
                               KVPreparedStatements& statements)
{
    // As with the options, the old rows go first and the list is written anew; an empty list
    // leaves the card without items.
    if (!removeRowsOfCard(statements.statement(KVTextId::SqlRemoveInputItemsOfCard), filecardId))
        return false;
    for (KVAnswerInputItem* item : items) {
        if (!writeItem(*item, filecardId, statements.statement(KVTextId::SqlStoreInputItem)))
            return false;
    }
    return true;
}

// Replaces all options of the card by the list. The overload for a single option only writes that
// one and leaves the card's others in place.
bool KVFilecardDao::storeMCOption(const QList<KVMultipleChoiceOption*>& options, int filecardId)
{
    if (!databaseIsValid())
        return false;
    KVPreparedStatements statements(database());
    return storeOptions(options, KVCardPlainTexts::ofOptions(options), filecardId, statements);
}

bool KVFilecardDao::storeMCOption(KVMultipleChoiceOption* option, int filecardId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    // Only a statement that could be prepared is bound and executed. The list of one option gives
    // exactly one entry, so first() is there.
    return query.prepare(statement(KVTextId::SqlStoreChoiceOption))
           && writeOption(*option, KVCardPlainTexts::ofOptions({option}).first(), filecardId, query);
}

// Every value is bound, the id as null for a new option, so a reused statement keeps nothing of the row before.
bool KVFilecardDao::writeOption(KVMultipleChoiceOption& option, const KVCardPlainTexts::Option& plainTexts,
                                int filecardId, QSqlQuery& query)
{
    query.bindValue(0, option.getID() != 0 ? QVariant(option.getID()) : QVariant(QVariant::Int));
    query.bindValue(1, filecardId);
    query.bindValue(2, option.isTrue());
    query.bindValue(3, option.getAnswer());
    // The explanation is written only when its flag is set, otherwise null. evaluateOption sets
    // the flag for each stored explanation that is not empty, so loading and storing an option
    // keeps its text.
    query.bindValue(4, option.getExplanationChanged() ? QVariant(option.getExplanation())
                                                      : QVariant(QVariant::String));
    query.bindValue(5, plainTexts.answer);
    query.bindValue(6, plainTexts.explanation);
    if (!query.exec()) {
        logErrorText(KVLanguageText::sys(KVTextId::LogStoreOptionFailed) + query.lastError().text());
        return false;
    }
    // Only a new option takes the key. If the key cannot be read the option fails, because with id
    // 0 its next store would add another row.
    if (option.getID() == 0) {
        qlonglong id = 0;
        if (!readLastInsertId(query, id))
            return false;
        option.setID(int(id));
    }
    // Last, so that an option whose row was not written stays modified.
    option.setModified(false);
    return true;
}

// Replaces all cloze items of the card, while storeInputItem writes a single one without removing
// any.
bool KVFilecardDao::storeInputItems(const QList<KVAnswerInputItem*>& items, int filecardId)
{
    if (!databaseIsValid())
        return false;
    KVPreparedStatements statements(database());
    return storeItems(items, filecardId, statements);
}

bool KVFilecardDao::storeInputItem(KVAnswerInputItem* item, int filecardId)
{
    QSqlQuery query(database());
    return query.prepare(statement(KVTextId::SqlStoreInputItem)) && writeItem(*item, filecardId, query);
}

// Binds all five values anew, which makes the query reusable for the next item. Items get no
// database key back; the uuid they bring is stored with them.
bool KVFilecardDao::writeItem(const KVAnswerInputItem& item, int filecardId, QSqlQuery& query)
{
    query.bindValue(0, item.getAnswer());
    query.bindValue(1, item.getBelongsTo());
    query.bindValue(2, item.getUuid());
    query.bindValue(3, item.getOrderId());
    query.bindValue(4, filecardId);
    if (query.exec())
        return true;
    logErrorText(KVLanguageText::sys(KVTextId::LogStoreInputItemFailed) + query.lastError().text());
    return false;
}

// Applies the stored values only when exactly one stored card carries the id.
bool KVFilecardDao::lookupCard(KVFileCard& card)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectCardsOfUserCardId));
    query.addBindValue(card.getUserCardID());
    if (!executeLogged(query))
        return false;
    // No row means that the card is new: it stays unchanged and the result is true. Only a read
    // error makes this a failure.
    if (!query.next())
        return !endedOnError(query);
    // The values are copied before the query moves on to look for a second match, as a
    // forward-only query cannot go back to the first row.
    const QVariantList row{query.value(0), query.value(1), query.value(2), query.value(3), query.value(4)};
    if (query.next()) {
        logErrorText(KVLanguageText::ui(KVTextId::LogUserCardIdNotUnique).arg(card.getUserCardID()));
        return false;
    }
    // An error here could hide a second match, so the single row found is not trusted.
    if (endedOnError(query))
        return false;
    // A row with 42, 7, 900, 1 and 0 makes the card number 42 in lesson 7 with cloud id 900,
    // shared but not shareable. The store that follows then writes to row 42.
    card.setID(row.at(0).toInt());
    card.setLessonForeignKey(row.at(1).toInt());
    card.setFilecardCloudID(row.at(2).toLongLong());
    card.setShared(row.at(3).toInt() != 0);
    card.setShareable(row.at(4).toInt() != 0);
    return true;
}

bool KVFilecardDao::lookupFilecardIDsForXMLReImport(QList<KVFileCard*>& cards)
{
    if (!databaseIsValid())
        return false;
    // Cards without a user card id are passed over and keep the id they have. The first card that
    // cannot be matched clearly ends the loop; the cards before it are already changed, which
    // storeFilecardList undoes on rollback.
    for (KVFileCard* card : cards) {
        if (!card->getUserCardID().isEmpty() && !lookupCard(*card))
            return false;
    }
    return true;
}

bool KVFilecardDao::changedFilecardsGreaterThan(int maximum)
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlCountChangedCards));
    // One more than the maximum is enough to decide: for 100 the value is 101, and a count of 101
    // already answers yes. The sum is made in 64 bits, as the largest int plus one would overflow.
    query.addBindValue(qint64(maximum) + 1);
    if (!query.exec()) {
        printQueryError(query);
        return false;
    }
    // Strictly greater: exactly maximum changed cards give false. A failed query gives false as
    // well, so false alone does not prove a small number.
    return query.first() && query.value(0).toInt() > maximum;
}

// ---- Loading -------------------------------------------------------------

void KVFilecardDao::evaluateOption(KVMultipleChoiceOption& option, const QSqlQuery& query)
{
    // Column 1 is not used here; it holds the key of the card, by which loadMCOptionsIntoFilecards
    // finds the owner.
    option.setID(query.value(0).toInt());
    option.setTrue(query.value(2).toBool());
    option.setAnswer(query.value(3).toString());
    const QString explanation = query.value(4).toString();
    // The flag follows from the text: an empty or null explanation counts as not given, and
    // writeOption stores it as null again.
    option.setExplanationChanged(!explanation.isEmpty());
    option.setExplanation(explanation);
}

void KVFilecardDao::evaluateInputItem(KVAnswerInputItem& item, const QSqlQuery& query)
{
    // The card's key stands in column 4, which only loadInputItemsIntoFilecards reads.
    item.setAnswer(query.value(0).toString());
    item.setBelongsTo(query.value(1).toString());
    item.setUuid(query.value(2).toString());
    item.setOrderId(query.value(3).toLongLong());
}

void KVFilecardDao::evaluateFilecard(KVFileCard& filecard, const QSqlQuery& query)
{
    // A single card has nothing to share, so the map of lesson ids lives for this call only; loops
    // over many rows keep one map and call evaluateFilecardRow directly.
    QHash<int, qlonglong> lessonCloudIds;
    evaluateFilecardRow(filecard, query, lessonCloudIds);
}

// The lesson's server id is looked up once per lesson, not once per card.
void KVFilecardDao::evaluateFilecardRow(KVFileCard& filecard, const QSqlQuery& query,
                                        QHash<int, qlonglong>& lessonCloudIds)
{
    // The columns have the positions at which bindCardRow binds a card with an id. Columns 9 to
    // 11, the plain texts, are left out. A column added to the table has to be added in both
    // places.
    filecard.setID(query.value(0).toInt());
    filecard.setOrderId(query.value(1).toInt());
    // Freshly read, the order id and the stored order id are equal; they part only when the card
    // is moved.
    filecard.setStoredOrderId(filecard.getOrderId());
    filecard.setFilecardType(KVConnection::FilecardType(query.value(2).toInt()));
    filecard.setTitle(query.value(3).toString());
    filecard.setQuestion(query.value(4).toString());
    filecard.setAnswer(query.value(5).toString());
    filecard.setCrib(query.value(6).toString());
    filecard.setLessonForeignKey(query.value(7).toInt());
    filecard.setTimeStamp(query.value(8).toDateTime());
    filecard.setFilecardCloudID(query.value(12).toLongLong());
    filecard.setStatus(KVRowState::statusOfCard(query.value(14)));
    filecard.setModified(KVRowState::isChanged(query.value(15)));
    filecard.setLastModified(KVRowState::utcFromMilliseconds(query.value(13)));
    filecard.setShared(query.value(16).toBool());
    filecard.setShareable(query.value(17).toBool());
    const int lessonKey = filecard.getLessonForeignKey();
    // A lesson without a cloud id is remembered too, so a hundred cards of one lesson cost one
    // lookup whatever it returns.
    if (!lessonCloudIds.contains(lessonKey))
        lessonCloudIds.insert(lessonKey, getCloudIDForLocalID(lessonKey, statement(KVTextId::LessonTableName)));
    filecard.setLessonCloudID(lessonCloudIds.value(lessonKey));
    filecard.setUserCardID(query.value(18).toString());
    filecard.setMaxAllowedMCAnswer(query.value(19).toInt());
    filecard.setDisplayType(KVConnection::DisplayType(query.value(20).toInt()));
    filecard.setPretendPossibleAnswers(query.value(21).toInt() != 0);
    filecard.setCasesensitive(query.value(22).toInt() != 0);
}

bool KVFilecardDao::loadAllMCOption(int filecardId, KVFileCard* filecard)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectOptionsOfCard));
    query.addBindValue(filecardId);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        // The card is handed to each new option and also gets it in its list. Options read before
        // an error stay with the card, so false can leave it with some of them.
        auto* option = new KVMultipleChoiceOption(filecard);
        evaluateOption(*option, query);
        filecard->addOption(option);
        return true;
    });
}

bool KVFilecardDao::loadAllInputItems(int filecardId, KVFileCard* filecard)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectInputItemsOfCard));
    query.addBindValue(filecardId);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        auto* item = new KVAnswerInputItem(filecard);
        evaluateInputItem(*item, query);
        filecard->getItems().append(item);
        return true;
    });
}

// Sets the card's type and reads the rows that belong to it. The card must already have its id,
// because the rows are found by it.
bool KVFilecardDao::loadOptionsOrItems(KVFileCard& card, int type)
{
    switch (type) {
    case KVConnection::FilecardTypeMultipleChoice:
        card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
        return loadAllMCOption(card.getID(), &card);
    case KVConnection::FilecardTypeCloze:
        card.setFilecardType(KVConnection::FilecardTypeCloze);
        return loadAllInputItems(card.getID(), &card);
    default:
        card.setFilecardType(KVConnection::FilecardType(type));
        return true;
    }
}

// If the user data cannot be read the card keeps what it has, and its load does not fail because
// of that. storeMissingRow tells the user data store whether a card without a row should get one
// now.
void KVFilecardDao::loadUserdataInto(KVFileCard& card, bool storeMissingRow)
{
    KVFilecardUserdata userdata;
    if (m_pFCUDDao->loadFilecardUserdataOfCard(card.getID(), card.getFilecardCloudID(), userdata, storeMissingRow))
        card.setFilecardUserdata(userdata);
}

bool KVFilecardDao::loadUserdataIntoCards(const QList<KVFileCard*>& cards)
{
    // User data is looked up by the local id together with the cloud id, so both must be set on
    // the cards before this is called.
    QList<QPair<int, qint64>> keys;
    for (KVFileCard* card : cards)
        keys.append(qMakePair(card->getID(), card->getFilecardCloudID()));
    QHash<int, KVFilecardUserdata*> userdata;
    const bool loaded = m_pFCUDDao->loadFilecardUserdataForFileCards(keys, userdata);
    if (loaded) {
        for (KVFileCard* card : cards)
            card->setFilecardUserdata(*userdata.value(card->getID()));
    }
    // The loaded objects belong to this method and are freed after their contents were handed to
    // the cards. This also runs after a failed load, which may have filled part of the map.
    qDeleteAll(userdata);
    return loaded;
}

// States first, then statistics, each set only once it was read: a failure at the statistics
// leaves the card with its new states.
bool KVFilecardDao::loadLearningStatesAndStatistics(KVFileCard& card)
{
    QList<KVFilecardLearningMethod> states;
    if (!m_pFCLMDao->loadLearningMethodListForFileCard(card.getID(), states))
        return false;
    card.setLearningMethod(states);
    QList<KVFilecardStatistics> statistics;
    if (!m_pFCSTDao->loadStatisticsListForFileCard(card.getID(), statistics))
        return false;
    card.setStatistics(statistics);
    return true;
}

bool KVFilecardDao::loadFilecard(int filecardId, KVFileCard& filecard)
{
    return loadCard(filecardId, filecard, true);
}

// Learning only reads: a card without a user data row gets none written, whereas loadFilecard has
// the missing row stored.
bool KVFilecardDao::loadFilecardForLearning(int filecardId, KVFileCard& filecard)
{
    return loadCard(filecardId, filecard, false);
}

// Loads one whole card into an existing object. User data is the only part whose failure is not
// reported; for the rest, false means the card must not be used.
bool KVFilecardDao::loadCard(int filecardId, KVFileCard& filecard, bool storeMissingUserdata)
{
    // Cleared before the checks, so a card object that is used again never shows the previous card
    // after a failure.
    filecard.clear();
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return false;
    if (filecardId <= 0) {
        logErrorText(KVLanguageText::sys(KVTextId::LogLoadCardInvalidId).arg(filecardId));
        return false;
    }
    // The query is kept for the next card of this connection, so its values are added anew in each
    // call.
    return withKeptQuery(connection, KVTextId::SqlSelectCardById, [&](QSqlQuery& query) {
        query.addBindValue(filecardId);
        if (!executeLogged(query))
            return false;
        if (!query.first()) {
            endedOnError(query);
            // A card that is not there should not appear with states or statistics, so both are
            // emptied explicitly.
            filecard.setLearningMethod({});
            filecard.setStatistics({});
            return false;
        }
        // Set ahead of the rest of the row, because loadOptionsOrItems looks for its rows by the
        // card's id.
        filecard.setID(filecardId);
        if (!loadOptionsOrItems(filecard, query.value(2).toInt()))
            return false;
        evaluateFilecard(filecard, query);
        const bool loaded = loadLearningStatesAndStatistics(filecard);
        // After evaluateFilecard, which sets the cloud id this lookup needs. The result of the
        // states is kept apart, so the user data is loaded in either case.
        loadUserdataInto(filecard, storeMissingUserdata);
        return loaded;
    });
}

bool KVFilecardDao::loadFilecard(KVLesson* parentLesson, int id, KVFileCard& filecard)
{
    if (!loadFilecard(id, filecard))
        return false;
    // Only a card that was loaded is attached to the lesson.
    filecard.setParent(parentLesson);
    return true;
}

// Loads the whole cards of a lesson. One query reads the cards, then options, items, user data
// and, if wanted, states and statistics follow for all cards together instead of card by card. A
// lesson without cards gives false, like a failed read.
bool KVFilecardDao::loadAllFilecardsForLesson(KVLesson* parentLesson, bool loadRelatedObjects, bool deletedAlso)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(deletedAlso ? KVTextId::SqlSelectCardsOfLessonAlsoDeleted
                                        : KVTextId::SqlSelectCardsOfLesson));
    query.addBindValue(parentLesson->getID());
    if (!executeLogged(query))
        return false;
    QMap<int, KVFileCard*> multipleChoiceCards;
    QMap<int, KVFileCard*> clozeCards;
    QList<KVFileCard*> loaded;
    QHash<int, qlonglong> lessonCloudIds;
    const bool readAll = readRows(query, [&]() {
        const int type = query.value(2).toInt();
        // A type outside the known range stops the load and makes it fail, because nothing here
        // can tell which rows belong to such a card.
        if (type < KVConnection::FilecardTypeText || type > KVConnection::FilecardTypeVocabulary) {
            logErrorText(KVLanguageText::sys(KVTextId::LogUnknownCardType).arg(type));
            return false;
        }
        // When the states are read from the database below, the card is made without any;
        // otherwise it gets the default ones, so that it is never left without a state.
        auto* card = new KVFileCard(parentLesson, loadRelatedObjects ? KVFileCard::NoLearningState
                                                                     : KVFileCard::DefaultLearningState);
        evaluateFilecardRow(*card, query, lessonCloudIds);
        if (type == KVConnection::FilecardTypeMultipleChoice)
            multipleChoiceCards.insert(card->getID(), card);
        else if (type == KVConnection::FilecardTypeCloze)
            clozeCards.insert(card->getID(), card);
        // Cards join the lesson while the rows are read. After a failure the lesson therefore
        // holds those read so far.
        parentLesson->addFilecard(card);
        loaded.append(card);
        return true;
    });
    const bool userdataRead = loadUserdataIntoCards(loaded);
    if (!readAll || loaded.isEmpty() || !userdataRead)
        return false;
    if (!loadMCOptionsIntoFilecards(multipleChoiceCards) || !loadInputItemsIntoFilecards(clozeCards))
        return false;
    if (!loadRelatedObjects)
        return true;
    // Takes the lesson's own list, so cards the lesson held before this load get their states and
    // statistics refreshed as well.
    return loadFileCardRelatedStatisticsAndLearnMethodObjects(parentLesson->getFileCards());
}

// Reads the short rows a table of cards needs, with the state under shownMethodId, and leaves the
// sides for loadSides. An empty lesson is a success here, unlike in loadAllFilecardsForLesson.
bool KVFilecardDao::loadFilecardRowsForLesson(KVLesson* parentLesson, int shownMethodId)
{
    if (!databaseIsValid())
        return false;
    const int lessonId = parentLesson->getID();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectListedRowsOfLesson));
    // The learning method comes before the lesson in the statement.
    query.addBindValue(shownMethodId);
    query.addBindValue(lessonId);
    if (!executeLogged(query))
        return false;
    KVListedCardRows rows(parentLesson, shownMethodId);
    if (!readRows(query, [&]() {
            rows.read(query);
            return true;
        }))
        return false;
    // The lesson gets its cards only after every row was read, so a failure leaves it as it was.
    for (KVFileCard* card : rows.take())
        parentLesson->addFilecard(card);
    return true;
}

// Changes the learning method a table of cards shows. Only cards that hold listed states are read
// again, and only if they are not yet listed under this method; cards with whole states are left
// alone. With nothing to read the result is true.
bool KVFilecardDao::loadListedLearningStates(const QList<KVFileCard*>& filecards, int methodId)
{
    QList<KVFileCard*> cards;
    QList<int> ids;
    for (KVFileCard* card : filecards) {
        if (card && card->learningStatesListed() && !card->learningStatesListedUnder(methodId)) {
            cards.append(card);
            ids.append(card->getID());
        }
    }
    if (cards.isEmpty())
        return true;
    return listLearningStates(cards, methodId, [&](const KVFilecardLearningMethodDao::ListedState& listed) {
        return m_pFCLMDao->loadListedStatesOfCards(ids, methodId, listed);
    });
}

// Of several states under the method a card shows the one with the lowest id,
// as its whole states do. The cards change only when every row was read.
bool KVFilecardDao::listLearningStates(const QList<KVFileCard*>& cards, int methodId,
                                       const std::function<bool(const KVFilecardLearningMethodDao::ListedState&)>& load)
{
    QHash<int, KVLearningStateValues> listed;
    listed.reserve(cards.size());
    const bool read = load([&listed](int cardKey, const KVLearningStateValues& state) {
        auto known = listed.find(cardKey);
        // With states 12 and 9 for one card, 9 stays whichever row comes first, so the result does
        // not depend on the order of the rows.
        if (known == listed.end())
            listed.insert(cardKey, state);
        else if (state.id < known->id)
            *known = state;
    });
    if (!read)
        return false;
    for (KVFileCard* card : cards) {
        const auto state = listed.constFind(card->getID());
        // Null tells the card that it has no state under this method. The pointer leads into the
        // local map and is valid only during the call.
        card->setListedLearningState(methodId, state == listed.constEnd() ? nullptr : &state.value());
    }
    return true;
}

// Turns listed states into whole ones, for all learning methods, and skips cards that have them
// already. Calling it again is therefore cheap.
bool KVFilecardDao::loadLearningStates(const QList<KVFileCard*>& filecards)
{
    QList<KVFileCard*> cards;
    QList<int> ids;
    for (KVFileCard* card : filecards) {
        if (card && card->learningStatesListed()) {
            cards.append(card);
            ids.append(card->getID());
        }
    }
    if (cards.isEmpty())
        return true;
    QHash<int, QVector<KVLearningStateValues>> states;
    if (!m_pFCLMDao->loadLearningStateValuesOfCards(ids, states))
        return false;
    // A card without rows gets an empty list, which still replaces the single state it was listed
    // with.
    for (KVFileCard* card : cards)
        card->setLearningStateValues(states.value(card->getID()));
    return true;
}

bool KVFilecardDao::loadUserdataOfListed(const QList<KVFileCard*>& filecards)
{
    QList<KVFileCard*> cards;
    QList<int> ids;
    for (KVFileCard* card : filecards) {
        // Cards whose user data was read whole are passed over, so their present user data is not
        // overwritten.
        if (card && card->userdataListed()) {
            cards.append(card);
            ids.append(card->getID());
        }
    }
    if (cards.isEmpty())
        return true;
    QHash<int, KVFilecardUserdata*> rows;
    if (!m_pFCUDDao->loadUserdataRowsOfCards(ids, rows))
        return false;
    // A card whose row could not be made keeps a new user data.
    for (KVFileCard* card : cards) {
        KVFilecardUserdata fresh;
        KVFilecardUserdata* row = rows.value(card->getID());
        card->setFilecardUserdata(row ? *row : fresh);
    }
    qDeleteAll(rows);
    return true;
}

QList<KVFileCard*> KVFilecardDao::withoutSides(const QList<KVFileCard*>& cards)
{
    QList<KVFileCard*> result;
    for (KVFileCard* card : cards) {
        if (card && !card->sidesLoaded())
            result.append(card);
    }
    return result;
}

// Completes cards that were loaded as listed rows. Null entries and cards with sides are skipped,
// and the result is true only when every remaining card is whole.
bool KVFilecardDao::loadSides(const QList<KVFileCard*>& filecards)
{
    const QList<KVFileCard*> cards = withoutSides(filecards);
    if (cards.isEmpty())
        return true;
    if (!databaseIsValid())
        return false;
    // Marked loaded while they are filled, so that their getters read nothing themselves.
    for (KVFileCard* card : cards)
        card->setSidesLoaded(true);
    QList<KVFileCard*> read;
    // The order matters: the card rows give the type, by which options and items are chosen, and
    // the cloud ids the notes need; the notes go into the user data loaded just before. The chain
    // stops at the first failure, and then no card counts as read.
    if (!readSideRows(cards, read) || !loadOptionsAndItemsIntoFilecards(read) || !loadStatisticsInto(read)
        || !loadUserdataOfListed(read) || !loadNotesOf(read) || !loadLearningStates(read))
        read.clear();
    // A card whose row is gone stays listed-only; the others are whole.
    for (KVFileCard* card : cards) {
        if (!read.contains(card))
            keepListedOnly(*card);
    }
    // If one of three cards has lost its row, the other two stay whole and the result is still
    // false.
    return read.size() == cards.size();
}

// A later try must not find half of the options.
void KVFilecardDao::keepListedOnly(KVFileCard& card)
{
    qDeleteAll(card.getOptions());
    card.getOptions().clear();
    qDeleteAll(card.getItems());
    card.getItems().clear();
    // Has to be last: with the flag off, the getters above would try to read the sides again.
    card.setSidesLoaded(false);
}

// The order ids the table gave the cards stay.
bool KVFilecardDao::readSideRows(const QList<KVFileCard*>& cards, QList<KVFileCard*>& read)
{
    QHash<int, KVFileCard*> byId;
    for (KVFileCard* card : cards)
        byId.insert(card->getID(), card);
    QHash<int, qlonglong> lessonCloudIds;
    return KVBoundIdList::forEachRow(*this, database(), statement(KVTextId::SqlSelectCardsWithIds), byId.keys(),
                                     [&](QSqlQuery& query) {
                                         KVFileCard* card = byId.value(query.value(0).toInt());
                                         // evaluateFilecardRow sets the order id of the row, so
                                         // the card's present one is put back afterwards. The
                                         // stored order id stays that of the row, and a move not
                                         // yet written remains visible.
                                         const int orderId = card->getOrderId();
                                         evaluateFilecardRow(*card, query, lessonCloudIds);
                                         card->setOrderId(orderId);
                                         read.append(card);
                                     });
}

bool KVFilecardDao::loadNotesOf(const QList<KVFileCard*>& cards)
{
    QList<KVFilecardUserdata*> userdata;
    for (KVFileCard* card : cards) {
        // The cloud id comes from the row read by readSideRows; user data of a listed card may not
        // have it yet, so it is set before the notes are read.
        card->getFilecardUserdata()->setFilecardCloudID(card->getFilecardCloudID());
        userdata.append(card->getFilecardUserdata());
    }
    return m_pFCUDDao->loadNotesInto(userdata);
}

// Reads everything first and sets it afterwards, so a failure changes no card. A card without
// statistics ends up with an empty list.
bool KVFilecardDao::loadStatisticsInto(const QList<KVFileCard*>& cards)
{
    QList<int> ids;
    for (KVFileCard* card : cards)
        ids.append(card->getID());
    QHash<int, QList<KVFilecardStatistics>> statistics;
    if (!m_pFCSTDao->loadStatisticsListsForFileCards(ids, statistics))
        return false;
    for (KVFileCard* card : cards)
        card->setStatistics(statistics.value(card->getID()));
    return true;
}

// Fetches what a table row shows of a card: its type, the plain question and one plain answer.
// Cards that know these already are skipped, and cards change only when the details of all of them
// were found.
bool KVFilecardDao::loadRowDetails(const QList<KVFileCard*>& filecards)
{
    QHash<int, KVFileCard*> byId;
    for (KVFileCard* card : filecards) {
        if (card && !card->rowDetailsKnown())
            byId.insert(card->getID(), card);
    }
    if (byId.isEmpty())
        return true;
    if (!databaseIsValid())
        return false;
    QHash<int, KVConnection::FilecardType> types;
    QHash<int, QString> plainQuestions;
    QHash<int, QString> plainAnswers;
    QList<int> choiceCardIds;
    const bool rowsRead = KVBoundIdList::forEachRow(
        *this, database(), statement(KVTextId::SqlSelectRowDetailsOfCards), byId.keys(), [&](QSqlQuery& query) {
            const int cardId = query.value(0).toInt();
            types.insert(cardId, KVConnection::FilecardType(query.value(1).toInt()));
            // Remembers the cards for the second query, which reads options and has no use for
            // other types.
            if (types.value(cardId) == KVConnection::FilecardTypeMultipleChoice)
                choiceCardIds.append(cardId);
            plainQuestions.insert(cardId, query.value(2).toString());
            plainAnswers.insert(cardId, query.value(3).toString());
        });
    // A multiple-choice card's row shows its first option.
    QHash<int, QString> firstOptions;
    if (!rowsRead
        || !KVBoundIdList::forEachRow(*this, database(), statement(KVTextId::SqlSelectFirstOptionTextsOfCards),
                                      choiceCardIds, [&](QSqlQuery& query) {
                                          // Keeps the first text per card and ignores the later
                                          // ones, so the statement has to return a card's options
                                          // in their order.
                                          if (!firstOptions.contains(query.value(0).toInt()))
                                              firstOptions.insert(query.value(0).toInt(), query.value(1).toString());
                                      }))
        return false;
    // Fewer types than cards means that a row is missing. If two of three cards were found, none
    // is filled.
    if (types.size() != byId.size())
        return false;
    for (KVFileCard* card : qAsConst(byId)) {
        const KVConnection::FilecardType type = types.value(card->getID());
        const bool choice = type == KVConnection::FilecardTypeMultipleChoice;
        // A multiple-choice card shows its first option in place of the answer, and an empty text
        // when it has no option.
        card->setRowDetails(type, plainQuestions.value(card->getID()),
                            choice ? firstOptions.value(card->getID()) : plainAnswers.value(card->getID()));
    }
    return true;
}

// Adds to the map without clearing it. Questions read before an error stay there, so the caller
// must look at the result before using them.
bool KVFilecardDao::loadPlainQuestionsOfLesson(int lessonId, QHash<int, QString>& questions)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectPlainQuestionsOfLesson));
    query.addBindValue(lessonId);
    if (!executeLogged(query))
        return false;
    // A large lesson's questions are read in place.
    const KVQueryRow row(query);
    return readRows(query, [&]() {
        questions.insert(row.toInt(0), row.value(1).toString());
        return true;
    });
}

// Reads the options of many cards with one query per chunk of ids, as a statement takes only a
// limited number of bound values. The map leads from the card key in each row back to the card.
bool KVFilecardDao::loadMCOptionsIntoFilecards(QMap<int, KVFileCard*>& filecards)
{
    for (const QList<int>& chunk : KVBoundIdList::chunks(filecards.keys())) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(statement(KVTextId::SqlSelectOptionsOfCards).arg(KVBoundIdList::placeholders(chunk.size())));
        KVBoundIdList::bindIds(query, chunk);
        if (!executeLogged(query) || !readRows(query, [&]() {
                // Found for every row, because the statement asks only for ids that are keys of
                // this map.
                KVFileCard* card = filecards.value(query.value(1).toInt(), nullptr);
                auto* option = new KVMultipleChoiceOption(card);
                evaluateOption(*option, query);
                card->addOption(option);
                return true;
            }))
            return false;
    }
    return true;
}

bool KVFilecardDao::loadInputItemsIntoFilecards(QMap<int, KVFileCard*>& filecards)
{
    for (const QList<int>& chunk : KVBoundIdList::chunks(filecards.keys())) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(statement(KVTextId::SqlSelectInputItemsOfCards).arg(KVBoundIdList::placeholders(chunk.size())));
        KVBoundIdList::bindIds(query, chunk);
        if (!executeLogged(query) || !readRows(query, [&]() {
                // Works like the options, but an item's row has the card key in column 4. Items
                // are put straight into the card's list.
                KVFileCard* card = filecards.value(query.value(4).toInt(), nullptr);
                auto* item = new KVAnswerInputItem(card);
                evaluateInputItem(*item, query);
                card->getItems().append(item);
                return true;
            }))
            return false;
    }
    return true;
}

bool KVFilecardDao::loadOptionsAndItemsIntoFilecards(const QList<KVFileCard*>& filecards)
{
    QMap<int, KVFileCard*> multipleChoiceCards;
    QMap<int, KVFileCard*> clozeCards;
    for (KVFileCard* card : filecards) {
        // Relies on the type the card already has, so readSideRows must have filled it before.
        // Cards of other types need no query.
        if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice)
            multipleChoiceCards.insert(card->getID(), card);
        else if (card->getFilecardType() == KVConnection::FilecardTypeCloze)
            clozeCards.insert(card->getID(), card);
    }
    return loadMCOptionsIntoFilecards(multipleChoiceCards) && loadInputItemsIntoFilecards(clozeCards);
}

// Loads everything first, so that a failure leaves every card untouched.
bool KVFilecardDao::loadFileCardRelatedStatisticsAndLearnMethodObjects(QList<KVFileCard*>& filecards)
{
    QList<int> ids;
    for (KVFileCard* card : filecards)
        ids.append(card->getID());
    QHash<int, QVector<KVLearningStateValues>> states;
    QHash<int, QList<KVFilecardStatistics>> statistics;
    if (!m_pFCLMDao->loadLearningStateValuesOfCards(ids, states)
        || !m_pFCSTDao->loadStatisticsListsForFileCards(ids, statistics))
        return false;
    // Runs only when both reads succeeded. A card without rows gets empty lists, which replace the
    // states and statistics it had.
    for (KVFileCard* card : filecards) {
        card->setLearningStateValues(states.value(card->getID()));
        card->setStatistics(statistics.value(card->getID()));
    }
    return true;
}

// ---- Search --------------------------------------------------------------

// Reads the rows of one stage into found; failed is set when a card could
// not be loaded, which ends the search. Returns whether the stage had rows
// and handled them all.
bool KVFilecardDao::runSearchStage(QSqlQuery& query, QList<KVFileCard*>& found, bool skipKnown, bool& failed)
{
    // Starts with the cards of earlier stages, whose hits are already in found.
    QSet<int> known;
    for (KVFileCard* card : found)
        known.insert(card->getID());
    QList<KVFileCard*> stageCards;
    QHash<int, qlonglong> lessonCloudIds;
    bool any = false;
    while (query.next()) {
        const int type = query.value(2).toInt();
        if (type < KVConnection::FilecardTypeText || type > KVConnection::FilecardTypeVocabulary) {
            failed = true;
            break;
        }
        const int id = query.value(0).toInt();
        // Set before the test for known cards: a stage whose rows all lead to cards found earlier
        // still counts as having rows.
        any = true;
        if (skipKnown && known.contains(id))
            continue;
        auto* card = new KVFileCard();
        // The id is set before the row is evaluated, as the options and items are looked up by it.
        card->setID(id);
        if (!loadOptionsOrItems(*card, type)) {
            // Not in found yet, so nobody else would free it.
            delete card;
            failed = true;
            break;
        }
        evaluateFilecardRow(*card, query, lessonCloudIds);
        found.append(card);
        stageCards.append(card);
        known.insert(id);
    }
    // User data is read in one go for the new cards of this stage only; the earlier ones have
    // theirs. A failure here ends the search like a broken row does.
    if (endedOnError(query) || !loadUserdataIntoCards(stageCards))
        failed = true;
    return any && !failed;
}

// A failed count lets the cards lead.
bool KVFilecardDao::optionsAreFewerThan(int cards)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlCountOptionsUpTo));
    query.addBindValue(cards);
    // Tells which table should lead the join of the option search. A lesson of 5000 cards with
    // only 300 options in the table gives true, and the search then goes through the options.
    return query.exec() && query.next() && query.value(0).toInt() < cards;
}

// Searches in two stages: first the plain texts of the cards, then, if answers are searched, the
// texts of the options. Hits are appended to po_fileCards. True means at least one stage had rows
// and none broke; a search without any hit therefore gives false.
bool KVFilecardDao::loadFilecardsBySearch(QString pi_searchFor, QList<KVFileCard*>* po_fileCards,
                                          KVMainviewNamespace::SearchFilters pi_searchFilter, int currentLessonId,
                                          int currentLessonCards)
{
    const QString pattern = KVLikePattern::containing(pi_searchFor);
    if (!databaseIsValid())
        return false;
    QStringList comparisons;
    if (pi_searchFilter.testFlag(KVMainviewNamespace::SearchQuestion))
        comparisons.append(statement(KVTextId::SqlSearchPlainQuestion));
    if (pi_searchFilter.testFlag(KVMainviewNamespace::SearchAnswer))
        comparisons.append(statement(KVTextId::SqlSearchPlainAnswer));
    if (pi_searchFilter.testFlag(KVMainviewNamespace::SearchCrib))
        comparisons.append(statement(KVTextId::SqlSearchPlainCrib));
    // Without a side to search in there is nothing to compare, and the statement would have an
    // empty condition.
    if (comparisons.isEmpty())
        return false;
    const bool allLessons = pi_searchFilter.testFlag(KVMainviewNamespace::SearchAllLessons);
    const QString lessonCondition = allLessons ? QString() : statement(KVTextId::SqlSearchLessonCondition);

    bool completed = false;
    bool failed = false;
    QSqlQuery texts(database());
    texts.setForwardOnly(true);
    texts.prepare(statement(KVTextId::SqlSearchCardTexts)
                      .arg(lessonCondition, comparisons.join(QStringLiteral(" OR "))));
    // The lesson's placeholder stands before those of the comparisons and exists only when the
    // search is limited to one lesson.
    if (!allLessons)
        texts.addBindValue(currentLessonId);
    // Each comparison has one placeholder of its own: question and crib together need the pattern
    // twice.
    for (int index = 0; index < comparisons.size(); ++index)
        texts.addBindValue(pattern);
    if (texts.exec())
        completed = runSearchStage(texts, *po_fileCards, false, failed);
    if (failed)
        return false;
    // Options are answers, so a search in questions or cribs alone ends here.
    if (!pi_searchFilter.testFlag(KVMainviewNamespace::SearchAnswer))
        return completed;

    QSqlQuery options(database());
    options.setForwardOnly(true);
    // Searching all lessons always goes through the options; within one lesson the smaller side
    // leads, which keeps the number of rows to visit low. The choice affects only the join, not
    // the hits.
    const bool optionsLead = allLessons || optionsAreFewerThan(currentLessonCards);
    options.prepare(statement(KVTextId::SqlSearchOptionTexts)
                        .arg(allLessons ? QString() : statement(KVTextId::SqlSearchCardLessonCondition),
                             statement(optionsLead ? KVTextId::SqlSearchOptionsLeadJoin
                                                   : KVTextId::SqlSearchCardsLeadJoin)));
    if (!allLessons)
        options.addBindValue(currentLessonId);
    // The pattern is bound twice because the statement compares it in two places.
    options.addBindValue(pattern);
    options.addBindValue(pattern);
    // Known cards are skipped, since a card can match in its own text and again in several of its
    // options.
    if (options.exec() && runSearchStage(options, *po_fileCards, true, failed))
        completed = true;
    return completed && !failed;
}

// ---- Learning states -----------------------------------------------------

bool KVFilecardDao::loadSessionCards(const QList<int>& lessonIds, QVector<SessionCard>& cards)
{
    // Appends the id pairs of all chunks. After a failure those of the earlier chunks are still in
    // the list, so the caller must not use it then.
    for (const QList<int>& chunk : KVBoundIdList::chunks(lessonIds)) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(statement(KVTextId::SqlSelectSessionCardsOfLessons).arg(KVBoundIdList::placeholders(chunk.size())));
        KVBoundIdList::bindIds(query, chunk);
        if (!executeLogged(query))
            return false;
        const KVQueryRow row(query);
        while (query.next())
            cards.append({row.toInt(0), row.toInt(1)});
        if (endedOnError(query))
            return false;
    }
    return true;
}

QVector<int> KVFilecardDao::idsOf(const QVector<SessionCard>& cards)
{
    QVector<int> ids;
    ids.reserve(cards.size());
    for (const SessionCard& card : cards)
        ids.append(card.id);
    return ids;
}

// A record for each state of each card, in the cards' order.
bool KVFilecardDao::appendRepresentations(const QVector<SessionCard>& cards, KVMethodStatesOfCards& states,
                                          QVector<KVFilecardRepresentation>& result,
                                          KVMainviewNamespace::KVSpecialFilecardFilter currentMode)
{
    // Stands in for a state without a valid learned time, so that each record carries a valid
    // date.
    const QDateTime neverLearned = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const bool favouritesOnly = currentMode == KVMainviewNamespace::FavouriteFilecards;
    // A guess of one record per card; cards with several states make the list grow further.
    result.reserve(result.size() + cards.size());
    bool appended = false;
    for (const SessionCard& card : cards) {
        const KVMethodStatesOfCards::Range ofCard = states.ofCard(card.id);
        // Cards without a state under the method give no record. The favourite test comes last, so
        // it runs only for cards that could be appended.
        if (ofCard.first == ofCard.second || (favouritesOnly && !m_pFCUDDao->isCardFavourite(card.id)))
            continue;
        for (const KVMethodStatesOfCards::State* state = ofCard.first; state != ofCard.second; ++state) {
            result.append(KVFilecardRepresentation(unsigned(card.id), state->box, card.lessonId,
                                                   state->learned.isValid() ? state->learned : neverLearned,
                                                   state->active));
            appended = true;
        }
    }
    // False when nothing was appended: an empty selection and one without favourites look the same
    // to the caller as a failed load.
    return appended;
}

// Builds the records a learning session starts from: the cards of the lessons, their states under
// one method, and from both one record per state. If stateCounts is given, the states are counted
// while they are read, which saves a second pass.
bool KVFilecardDao::loadFilecardRepresentationsBySelection(const QList<int>& pi_lectionIds,
                                                           QVector<KVFilecardRepresentation>& po_result,
                                                           const KVLearningMethod& learningMethodType,
                                                           KVMainviewNamespace::KVSpecialFilecardFilter currentMode,
                                                           KVSelectionStateCounts* stateCounts)
{
    if (!databaseIsValid()) {
        spoil(stateCounts);
        return false;
    }
    if (stateCounts != nullptr)
        stateCounts->addLessons(pi_lectionIds);
    QVector<SessionCard> cards;
    KVMethodStatesOfCards states;
    // The states are asked for by the ids just read, so the cards come first. A failure in either
    // step also spoils the counts, which would otherwise cover only part of the lessons.
    if (!loadSessionCards(pi_lectionIds, cards)
        || !states.load(*this, database(), idsOf(cards), learningMethodType.getID(), stateCounts)) {
        spoil(stateCounts);
        return false;
    }
    return appendRepresentations(cards, states, po_result, currentMode);
}

int KVFilecardDao::countFilecardRepresentationsBySelection(const QList<int>& lessonIds,
                                                           const KVLearningMethod& learningMethodType,
                                                           KVMainviewNamespace::KVSpecialFilecardFilter currentMode)
{
    // Favourites are told apart per card while loading; only the plain selection is counted in SQL.
    if (currentMode == KVMainviewNamespace::FavouriteFilecards) {
        QVector<KVFilecardRepresentation> records;
        loadFilecardRepresentationsBySelection(lessonIds, records, learningMethodType, currentMode);
        return records.size();
    }
    if (!databaseIsValid())
        return 0;
    int count = 0;
    // The counts of the chunks are added up: with 40 in the first and 5 in the second the result
    // is 45.
    for (const QList<int>& chunk : KVBoundIdList::chunks(lessonIds)) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(statement(KVTextId::SqlCountRepresentationsOfLessons).arg(KVBoundIdList::placeholders(chunk.size())));
        // The method's placeholder comes before the list of lessons, and every chunk has to bind
        // it again.
        query.addBindValue(learningMethodType.getID());
        KVBoundIdList::bindIds(query, chunk);
        // A failure in a later chunk gives 0 rather than a sum that leaves lessons out.
        if (!executeLogged(query) || !query.first())
            return 0;
        count += query.value(0).toInt();
    }
    return count;
}

bool KVFilecardDao::loadFilecardRepresentationsByLesson(int lectionId, QVector<KVFilecardRepresentation>& po_result,
                                                        const KVLearningMethod& learningMethodType,
                                                        KVMainviewNamespace::KVSpecialFilecardFilter currentMode,
                                                        KVSelectionStateCounts* stateCounts)
{
    return loadFilecardRepresentationsBySelection({lectionId}, po_result, learningMethodType, currentMode, stateCounts);
}

// The lessons go into one statement whole: a list of NOT IN in chunks would
// exclude each chunk's lessons from the others'.
bool KVFilecardDao::fewCardsOutsideLessons(const QList<int>& lessonIds, int limit)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    const QString placeholders = KVBoundIdList::placeholders(lessonIds.size());
    if (!query.prepare(statement(KVTextId::SqlLessonsAndCardsOutsideThem).arg(placeholders)))
        return false;
    // The list of placeholders appears twice in the statement, so the lessons are bound twice.
    KVBoundIdList::bindIds(query, lessonIds);
    KVBoundIdList::bindIds(query, lessonIds);
    // One above the limit is enough to see that there are too many: with limit 200 a count of 201
    // ends the question.
    query.addBindValue(limit + 1);
    // The first value must equal the length of the list. A lesson that no longer exists, or one
    // listed twice, makes them differ and gives false.
    return executeLogged(query) && query.next() && query.value(0).toInt() == lessonIds.size()
        && query.value(1).toInt() <= limit;
}

// Adds the states of the cards outside the selected lessons to counts already taken inside them,
// so that together they cover all cards. False says that this way does not apply or failed, and
// the caller has to count otherwise.
bool KVFilecardDao::addStatesOutsideLessons(KVSelectionStateCounts& counts)
{
    const QList<int>& lessonIds = counts.lessonIds();
    // All lessons must fit into one statement. Reading the rest pays only while it is small: after
    // 400 states read in the selection, at most 200 cards may lie outside.
    if (lessonIds.isEmpty() || lessonIds.size() > KVBoundIdList::ChunkSize || !databaseIsValid()
        || !fewCardsOutsideLessons(lessonIds, counts.statesRead() / 2))
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(statement(KVTextId::SqlStatesOutsideLessons)
                           .arg(KVBoundIdList::placeholders(lessonIds.size()))))
        return false;
    const QPair<QString, QString> day = KVRowState::learnedDayBounds(counts.dayUtc());
    // The order is that of the placeholders: both bounds of the day, the learning method, then the
    // lessons.
    query.addBindValue(day.first);
    query.addBindValue(day.second);
    query.addBindValue(counts.learningMethodId());
    KVBoundIdList::bindIds(query, lessonIds);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        counts.addStates(query.value(0), query.value(1).toInt() == 1, query.value(2).toInt(), query.value(3).toInt());
        return true;
    });
}

// Counts the cards in each box for one learning method, optionally only those of an exam or those
// learned on one day. An exam of 0 or less and an invalid date switch the respective condition
// off.
bool KVFilecardDao::retrieveNumberOfFilecardsInBoxes(QMap<int, int>& mapWithBoxesAndFilecards, const int& fclmId,
                                                     const QDateTime& learnedOnDayUTC, const qlonglong& exam)
{
    // Grows together with the conditions: method, then exam, then the two bounds of the day. A new
    // condition must add its values at the place where its text stands in the statement.
    QVariantList values{fclmId};
    QString cardConditions;
    QString stateConditions;
    if (exam > 0) {
        cardConditions = statement(KVTextId::SqlBoxCountExamCondition);
        values.append(exam);
    }
    if (learnedOnDayUTC.isValid()) {
        const QPair<QString, QString> day = KVRowState::learnedDayBounds(learnedOnDayUTC.date());
        stateConditions = statement(KVTextId::SqlBoxCountDayCondition);
        values.append(day.first);
        values.append(day.second);
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(statement(KVTextId::SqlBoxCount).arg(cardConditions, stateConditions)))
        return false;
    KVBoundIdList::bindValues(query, values);
    if (!query.exec()) {
        logErrorText(KVLanguageText::sys(KVTextId::LogBoxCountFailed));
        printQueryError(query);
        return false;
    }
    if (!query.isSelect()) {
        logErrorText(KVLanguageText::sys(KVTextId::LogBoxCountNotSelect));
        return false;
    }
    // Emptied only after the query has run, so the map keeps its former counts when it fails
    // earlier.
    mapWithBoxesAndFilecards.clear();
    // The query returns no row for an empty box. With 10 cards in box 1 and 2 in box 3, the other
    // four boxes have to show 0 instead of being absent.
    for (int box = 1; box <= 6; ++box)
        mapWithBoxesAndFilecards.insert(box, 0);
    return readRows(query, [&]() {
        mapWithBoxesAndFilecards.insert(query.value(0).toInt(), query.value(1).toInt());
        return true;
    });
}

// Runs one update over many cards in chunks, all in one transaction, so that a failing chunk
// leaves no part of the cards changed. leadingValues are those the statement needs before the card
// ids. An empty list gives false.
bool KVFilecardDao::updateStatesInChunks(qint64 textId, const QList<int>& filecardKeys,
                                         const QVariantList& leadingValues)
{
    if (filecardKeys.isEmpty())
        return false;
    return storeInTransaction(true, [&](KVTransactionScope&) {
        return executeInChunks(statement(textId), filecardKeys, leadingValues);
    });
}

bool KVFilecardDao::moveFilecardsToBox(QList<int> filecardKeys, int learningMethodID, int boxNumber)
{
    // Taken once, so that the learned time and the change time describe the same moment in every
    // card.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return updateStatesInChunks(KVTextId::SqlMoveStatesToBox, filecardKeys,
                                {boxNumber, KVRowState::learnedTimeText(now), now.toMSecsSinceEpoch(),
                                 learningMethodID});
}

bool KVFilecardDao::deactivateFilecardsFirstBox(QList<int> filecardKeys, int learningMethodID, int boxNumber)
{
    // Applies only to box 1 under the random method. Any other combination needs no change and
    // counts as success.
    if (boxNumber != 1 || learningMethodID != KVLearningMethod::instanceRandom().getID())
        return true;
    return updateStatesInChunks(KVTextId::SqlDeactivateStates, filecardKeys,
                                {QDateTime::currentMSecsSinceEpoch(), learningMethodID});
}

// Appends to the list it gets, without clearing it or removing duplicates.
bool KVFilecardDao::getFilecardPrivateKeysForLesson(int lessonPrivateKey, QList<int>& pio_fkKeys)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectCardIdsOfLesson));
    query.addBindValue(lessonPrivateKey);
    if (!query.exec())
        return false;
    return readRows(query, [&]() {
        pio_fkKeys.append(query.value(0).toInt());
        return true;
    });
}

// The rows made here are defaults, unchanged and of no age: whatever the
// server holds for these cards wins over them, and they never go up. One
// transaction writes the rows of every card at once.
bool KVFilecardDao::prooveFCLMandStatistics(QList<qlonglong> cloudIds)
{
    // Both steps share the transaction: if the learning states fail, the statistics added before
    // are taken back as well.
    return storeInTransaction(
        true, [&](KVTransactionScope&) { return addMissingStatistics(cloudIds) && addMissingLearningStates(); });
}

bool KVFilecardDao::addMissingStatistics(const QList<qlonglong>& cloudIds)
{
    QList<qlonglong> cardIds;
    if (!readCardIdsOfCloudIds(cloudIds, cardIds)) {
        logErrorText(KVLanguageText::sys(KVTextId::LogCheckStatisticsFailed));
        return false;
    }
    const QString hardwareId = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    for (const QList<qlonglong>& chunk : KVBoundIdList::chunks(cardIds)) {
        QSqlQuery statistics(database());
        statistics.prepare(statement(KVTextId::SqlAddMissingStatistics).arg(KVBoundIdList::placeholders(chunk.size())));
        // The hardware id stands both before and after the card ids in the statement, so it is
        // bound on both sides of them; moving one of the three steps would shift every value after
        // it.
        KVBoundIdList::bindValues(statistics, {hardwareId});
        KVBoundIdList::bindIds(statistics, chunk);
        statistics.addBindValue(hardwareId);
        if (!statistics.exec()) {
            logErrorText(KVLanguageText::sys(KVTextId::LogCheckStatisticsFailed));
            printQueryError(statistics);
            return false;
        }
    }
    return true;
}

// The cloud id has no index: one pass over the cards finds them all, where a
// statement per chunk of cloud ids would read the whole table for each chunk.
bool KVFilecardDao::readCardIdsOfCloudIds(const QList<qlonglong>& cloudIds, QList<qlonglong>& cardIds)
{
    // A set, because the pass below asks it once for every card row. Cloud ids without a card are
    // simply not found and give no error.
    const QSet<qlonglong> wanted(cloudIds.cbegin(), cloudIds.cend());
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectCardIdsWithCloudIds));
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        if (wanted.contains(query.value(1).toLongLong()))
            cardIds.append(query.value(0).toLongLong());
        return true;
    });
}

// Covers the cards of the whole table, not just those of the cloud ids passed to
// prooveFCLMandStatistics. One statement is prepared once and executed per learning method.
bool KVFilecardDao::addMissingLearningStates()
{
    QSqlQuery states(database());
    states.prepare(statement(KVTextId::SqlAddMissingLearningStates));
    for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods()) {
        // The method's id is needed in two places; binding by position replaces the values of the
        // round before.
        states.bindValue(0, method.getID());
        states.bindValue(1, method.getID());
        if (!states.exec()) {
            logErrorText(KVLanguageText::sys(KVTextId::LogCheckLearningStatesFailed));
            printQueryError(states);
            return false;
        }
    }
    return true;
}

// ---- Deletion and blacklist ----------------------------------------------

// Everything the deletion changes, a statement per kind of row and chunk of
// cards, inside the caller's transaction.
bool KVFilecardDao::markCardsDeleted(const QList<KVFileCard*>& cards)
{
    QList<int> cardIds, choiceCardIds, clozeCardIds, userdataIds, noteIds;
    for (KVFileCard* card : cards) {
        cardIds.append(card->getID());
        if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice)
            choiceCardIds.append(card->getID());
        if (card->getFilecardType() == KVConnection::FilecardTypeCloze)
            clozeCardIds.append(card->getID());
        KVFilecardUserdata* userdata = card->getFilecardUserdata();
        for (KVFilecardUserdataNote* note : userdata->getFilecardUserdataNotes()) {
            // Notes and user data with id 0 were never stored and have no row to mark.
            if (note->getID() != 0)
                noteIds.append(note->getID());
        }
        if (userdata->getID() != 0)
            userdataIds.append(userdata->getID());
    }
    // One time for all kinds of rows, so that the whole deletion carries the same change time.
    const QVariantList now{QDateTime::currentMSecsSinceEpoch()};
    const QString markRows = statement(KVTextId::SqlMarkRowsDeleted);
    // The dependent rows go first and the card last. Options and cloze items are removed for good,
    // since they are part of the card, while the other rows stay and are only marked as deleted.
    // The chain stops at the first failure, and the caller's transaction takes back the rest.
    return executeInChunks(statement(KVTextId::SqlMarkMediaOfCardsDeleted), cardIds, now)
        && executeInChunks(statement(KVTextId::SqlMarkLearningStatesOfCardsDeleted), cardIds, now)
        && executeInChunks(statement(KVTextId::SqlMarkStatisticsOfCardsDeleted), cardIds, now)
        && executeInChunks(statement(KVTextId::SqlRemoveOptionsOfCards), choiceCardIds, {})
        && executeInChunks(statement(KVTextId::SqlRemoveInputItemsOfCards), clozeCardIds, {})
        && executeInChunks(markRows.arg(statement(KVTextId::CardsTableUserdataNote)), noteIds, now)
        && executeInChunks(markRows.arg(statement(KVTextId::CardsTableUserdata)), userdataIds, now)
        && executeInChunks(markRows.arg(statement(KVTextId::TableFileCard)), cardIds, now);
}

bool KVFilecardDao::deleteFilecard(KVFileCard* filecard)
{
    return deleteFilecard(QList<KVFileCard*>{filecard});
}

bool KVFilecardDao::deleteFilecard(QList<KVFileCard*> filecards)
{
    // One transaction for the whole list: either all cards are marked with everything that belongs
    // to them, or none.
    return storeInTransaction(true, [&](KVTransactionScope&) { return markCardsDeleted(filecards); });
}

// Collects table name and row id for each card with one of the cloud ids and for the rows that
// depend on it. Cloud ids without a local card add nothing.
QList<QPair<QString, int>> KVFilecardDao::blacklistEntries(const QList<qlonglong>& cloudIds)
{
    QList<QPair<QString, int>> entries;
    QList<int> cardIds;
    for (const QList<qlonglong>& chunk : KVBoundIdList::chunks(cloudIds)) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(statement(KVTextId::SqlSelectCardIdsOfCloudIds).arg(KVBoundIdList::placeholders(chunk.size())));
        KVBoundIdList::bindIds(query, chunk);
        // Without the complete list of cards nothing is returned, which makes
        // banFilecardToBlacklist stop before it writes.
        if (!query.exec())
            return {};
        while (query.next())
            cardIds.append(query.value(0).toInt());
    }
    for (int id : qAsConst(cardIds))
        entries.append({statement(KVTextId::TableFileCard), id});
    // Each table goes with the statement that finds its rows by card. The options have their own
    // statement, the other three share one that takes the table's name.
    const QList<QPair<qint64, qint64>> dependents{
        {KVTextId::TableFilecardLearningMethod, KVTextId::SqlSelectRowIdsOfCards},
        {KVTextId::CardsTableStatistics, KVTextId::SqlSelectRowIdsOfCards},
        {KVTextId::CardsTableMedia, KVTextId::SqlSelectRowIdsOfCards},
        {KVTextId::CardsTableOption, KVTextId::SqlSelectOptionIdsOfCards}};
    for (const auto& dependent : dependents) {
        const QString table = statement(dependent.first);
        for (const QList<int>& chunk : KVBoundIdList::chunks(cardIds)) {
            QSqlQuery query(database());
            query.setForwardOnly(true);
            query.prepare(statement(dependent.second).arg(table, KVBoundIdList::placeholders(chunk.size())));
            KVBoundIdList::bindIds(query, chunk);
            if (!query.exec())
                break;
            while (query.next())
                entries.append({table, query.value(0).toInt()});
        }
    }
    return entries;
}

// Puts the cards named in a comma-separated list of cloud ids on the blacklist, with their
// dependent rows. False also means that no card was found for them.
bool KVFilecardDao::banFilecardToBlacklist(QString& kv1ConflictIDsAsString)
{
    if (!databaseIsValid())
        return false;
    QList<qlonglong> cloudIds;
    for (const QString& item : kv1ConflictIDsAsString.split(QLatin1Char(','))) {
        bool isNumber = false;
        const qlonglong id = item.toLongLong(&isNumber, 10);
        // Parts that are not decimal numbers are dropped without an error: 12,abc,34 gives 12 and
        // 34, and an empty string gives no id at all.
        if (isNumber)
            cloudIds.append(id);
    }
    const QList<QPair<QString, int>> entries = blacklistEntries(cloudIds);
    if (entries.isEmpty())
        return false;
    // The entries are written together: a card must not end up on the blacklist while its states
    // or media are missing there.
    return storeInTransaction(true, [&](KVTransactionScope&) {
        for (const auto& entry : entries) {
            QSqlQuery query(database());
            query.prepare(statement(KVTextId::SqlInsertBlacklistEntry));
            // Null for the entry's own key, which the database then picks.
            query.bindValue(0, QVariant(QVariant::LongLong));
            query.bindValue(1, entry.first);
            query.bindValue(2, entry.second);
            query.bindValue(3, KVLanguageText::sys(KVTextId::BlacklistComment).arg(entry.first));
            if (!executeLogged(query))
                return false;
        }
        return true;
    });
}
