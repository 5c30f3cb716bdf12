#pragma once

#include <functional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include "KVCardPlainTexts.h"
#include "KVFilecardLearningMethodDao.h"
#include "KVFilecardRepresentation.h"
#include "KVSelectionStateCounts.h"
#include "KVGenericDao.h"
#include "KVHashMapID.h"
#include "KVMainviewNamespace.h"

class QSqlQuery;
class KVAnswerInputItem;
class KVFileCard;
class KVFilecardStatisticsDao;
class KVFilecardUserdataDao;
class KVPreparedStatements;
class KVTransactionScope;
class KVLearningMethod;
class KVLesson;
class KVMediaDao;
class KVMethodStatesOfCards;
class KVMultipleChoiceOption;

// File cards with their options and gaps: store, load, search, learning
// state queries, deletion and the sync blacklist. The facade sets the four
// detail stores before the first call.
class KVFilecardDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVFilecardDao(QString connectionName, QObject* parent);
    ~KVFilecardDao() override;

    void setFCLMDao(KVFilecardLearningMethodDao* dao);
    void setFCSTDao(KVFilecardStatisticsDao* dao);
    void setMediaDao(KVMediaDao* dao);
    void setFCUDDao(KVFilecardUserdataDao* dao);

    // Storing. A list is stored in one transaction; after a failure nothing
    // is stored and the cards are as they were before the call. Without
    // useTransaction the list joins the open transaction, whose rollback then
    // takes back what was stored of it.
    bool storeFilecard(KVFileCard* filecard, int lessonKey, bool fileCardEntityOnly, bool isCalledFromXMLImporter);
    bool storeFilecard(QList<KVFileCard*> fileCardList, int lessonForeignKey, bool fileCardEntityOnly,
                       bool isCalledFromXMLImporter, bool useTransaction = true);
    // New cards, none stored before, with the plain texts the caller made
    // beside their sides (each card's at its index) and the states and
    // statistics a new card starts with; the cards' own records stay unstored.
    bool storeNewFilecards(const QList<KVFileCard*>& cards, const QVector<KVCardPlainTexts>& plainTexts,
                           int lessonForeignKey, bool useTransaction);
    // Matches imported cards to stored ones by their user card id first.
    bool storeFilecardList(QList<KVFileCard*> fileCardList, int lessonForeignKey, bool fileCardEntityOnly,
                           bool isCalledFromXMLImporter);
    // Order ids only, marked for upload, in one transaction; also for cards
    // listed without sides.
    bool storeFilecardOrderIds(const QList<KVFileCard*>& filecards);
    // From this many cards on a download's store writes enough pages that
    // changing the journal for it costs less than it saves.
    static constexpr int LargeSyncStoreCards = 500;
    bool storeFilecardSync(QList<KVFileCard*>& fileCardList, KVHashMapID& m_cloudIDToLocalID,
                           KVHashMapTimestamp& m_cloudIDToChangedTS);
    bool storeMCOption(const QList<KVMultipleChoiceOption*>& options, int filecardId);
    bool storeMCOption(KVMultipleChoiceOption* option, int filecardId);
    bool storeInputItems(const QList<KVAnswerInputItem*>& items, int filecardId);
    bool storeInputItem(KVAnswerInputItem* item, int filecardId);
    bool lookupFilecardIDsForXMLReImport(QList<KVFileCard*>& cards);
    void activateStoringBehaviourForXMLReimport();
    void deactivateStoringBehaviourForXMLReimport();
    bool changedFilecardsGreaterThan(int maximum);

    // Loading.
    bool loadFilecard(int filecardId, KVFileCard& filecard);
    // As loadFilecard, but a missing user-data row is not stored: the answer
    // stores it in its own transaction instead of the draw in one of its own.
    bool loadFilecardForLearning(int filecardId, KVFileCard& filecard);
    bool loadFilecard(KVLesson* parentLesson, int id, KVFileCard& filecard);
    // True also for a card without options.
    bool loadAllMCOption(int filecardId, KVFileCard* filecard);
    bool loadAllInputItems(int filecardId, KVFileCard* filecard);
    void evaluateFilecard(KVFileCard& filecard, const QSqlQuery& query);
    bool loadAllFilecardsForLesson(KVLesson* parentLesson, bool loadRelatedObjects, bool deletedAlso);
    // The rows of the card table: order, the learning state under the shown
    // method and the favourite flag; type and plain texts follow with
    // loadRowDetails, sides, options, gaps, statistics and the whole learning
    // states and user data with loadSides.
    bool loadFilecardRowsForLesson(KVLesson* parentLesson, int shownMethodId);
    // For the cards listed under another method: their state under this one instead.
    bool loadListedLearningStates(const QList<KVFileCard*>& filecards, int methodId);
    // The whole learning states of the cards listed with one state.
    bool loadLearningStates(const QList<KVFileCard*>& filecards);
    // The user data, without notes, of the cards listed with their favourite
    // flag only; the first load of a card's user data makes its row.
    bool loadUserdataOfListed(const QList<KVFileCard*>& filecards);
    // Completes the cards listed without sides; the order ids and favourite
    // flags they hold stay.
    bool loadSides(const QList<KVFileCard*>& filecards);
    // The type and stored plain texts of the cards listed without them.
    bool loadRowDetails(const QList<KVFileCard*>& filecards);
    // The stored plain question of each card of the lesson, read from the
    // lesson's index of plain questions alone, by card id into questions.
    bool loadPlainQuestionsOfLesson(int lessonId, QHash<int, QString>& questions);
    // The ids are those of the map.
    bool loadMCOptionsIntoFilecards(QMap<int, KVFileCard*>& filecards);
    bool loadInputItemsIntoFilecards(QMap<int, KVFileCard*>& filecards);
    // The options of the multiple-choice cards and the gaps of the cloze cards among them.
    bool loadOptionsAndItemsIntoFilecards(const QList<KVFileCard*>& filecards);
    // As evaluateFilecard; lessonCloudIds keeps each lesson's server id for the next rows.
    void evaluateFilecardRow(KVFileCard& filecard, const QSqlQuery& query, QHash<int, qlonglong>& lessonCloudIds);
    bool loadFileCardRelatedStatisticsAndLearnMethodObjects(QList<KVFileCard*>& filecards);

    // Search in the plain texts; the caller owns the cards found. The lesson's
    // card count (as the lesson tree shows it) only chooses whether its cards
    // or all options are read first when options are searched.
    bool loadFilecardsBySearch(QString pi_searchFor, QList<KVFileCard*>* po_fileCards,
                               KVMainviewNamespace::SearchFilters pi_searchFilter, int currentLessonId,
                               int currentLessonCards);

    // Learning states.
    // Both count every state they read into stateCounts, when given, favourite or not.
    bool loadFilecardRepresentationsBySelection(const QList<int>& pi_lectionIds,
                                                QVector<KVFilecardRepresentation>& po_result,
                                                const KVLearningMethod& learningMethodType,
                                                KVMainviewNamespace::KVSpecialFilecardFilter currentMode,
                                                KVSelectionStateCounts* stateCounts = nullptr);
    bool loadFilecardRepresentationsByLesson(int lectionId, QVector<KVFilecardRepresentation>& po_result,
                                             const KVLearningMethod& learningMethodType,
                                             KVMainviewNamespace::KVSpecialFilecardFilter currentMode,
                                             KVSelectionStateCounts* stateCounts = nullptr);
    // How many records loadFilecardRepresentationsBySelection would give; 0 on failure.
    int countFilecardRepresentationsBySelection(const QList<int>& lessonIds, const KVLearningMethod& learningMethodType,
                                                KVMainviewNamespace::KVSpecialFilecardFilter currentMode);
    // Adds the states of the cards of every other stored lesson, when all of
    // the counts' lessons are stored and the other lessons hold at most half
    // as many cards as the counts read states: counted card by card they cost
    // less than the whole collection counted again. False leaves that count
    // to retrieveNumberOfFilecardsInBoxes, the counts in an unknown state.
    bool addStatesOutsideLessons(KVSelectionStateCounts& counts);
    // Counts over the whole UTC day of learnedOnDayUTC when it is valid.
    bool retrieveNumberOfFilecardsInBoxes(QMap<int, int>& mapWithBoxesAndFilecards, const int& fclmId,
                                          const QDateTime& learnedOnDayUTC, const qlonglong& exam);
    // One transaction; the moved states are marked for upload.
    bool moveFilecardsToBox(QList<int> filecardKeys, int learningMethodID, int boxNumber);
    bool deactivateFilecardsFirstBox(QList<int> filecardKeys, int learningMethodID, int boxNumber);
    bool getFilecardPrivateKeysForLesson(int lessonPrivateKey, QList<int>& pio_fkKeys);
    bool prooveFCLMandStatistics(QList<qlonglong> cloudIds);

    // Deletion: one transaction for the whole list, everything of every card or nothing.
    bool deleteFilecard(KVFileCard* filecard);
    bool deleteFilecard(QList<KVFileCard*> filecards);
    // Only the numbers of the list reach the database.
    bool banFilecardToBlacklist(QString& kv1ConflictIDsAsString);

private:
    static constexpr int PlainTextsPart = 2000;

    bool storeCards(const QList<KVFileCard*>& cards, const std::function<KVCardPlainTexts(int)>& plainTextsAt,
                    int lessonKey, bool fileCardEntityOnly, bool isCalledFromXMLImporter, bool useTransaction);
    bool storeCard(KVFileCard& card, const KVCardPlainTexts& plainTexts, int lessonKey, bool fileCardEntityOnly,
                   bool isCalledFromXMLImporter, KVPreparedStatements& statements, KVTransactionScope& scope,
                   QList<KVFileCard*>& startingFresh);
    bool storeInitialStatesOf(const QList<KVFileCard*>& cards);
    static bool startsFresh(KVFileCard& card, bool imported);
    bool storeStatesOf(KVFileCard& card, KVPreparedStatements& statements, KVTransactionScope& scope);
    bool storeSyncParts(const QList<KVFileCard*>& cards, KVHashMapID& cloudIDToLocalID,
                        KVHashMapTimestamp& cloudIDToChangedTS, KVPreparedStatements& statements,
                        KVTransactionScope& scope);
    bool storeSyncCards(const QList<KVFileCard*>& cards, const QList<KVCardPlainTexts>& plainTexts,
                        KVHashMapID& cloudIDToLocalID, KVHashMapTimestamp& cloudIDToChangedTS,
                        KVPreparedStatements& statements, KVTransactionScope& scope);
    static bool refusesCardsWithoutSides(const QList<KVFileCard*>& cards);
    void bindCardRow(KVFileCard& card, const KVCardPlainTexts& plainTexts, int lessonKey, bool bindZeroCloudId,
                     QSqlQuery& query);
    bool writeCardRow(KVFileCard& card, const KVCardPlainTexts& plainTexts, int lessonKey, bool bindZeroCloudId,
                      KVPreparedStatements& statements);
    bool storeOptionsOrItems(KVFileCard& card, const KVCardPlainTexts& plainTexts,
                             KVPreparedStatements& statements);
    bool removeRowsOfCard(QSqlQuery& query, int filecardId);
    bool storeOptions(const QList<KVMultipleChoiceOption*>& options, const QVector<KVCardPlainTexts::Option>& plainTexts,
                      int filecardId, KVPreparedStatements& statements);
    bool storeItems(const QList<KVAnswerInputItem*>& items, int filecardId, KVPreparedStatements& statements);
    bool writeOption(KVMultipleChoiceOption& option, const KVCardPlainTexts::Option& plainTexts, int filecardId,
                     QSqlQuery& query);
    bool writeItem(const KVAnswerInputItem& item, int filecardId, QSqlQuery& query);
    bool addMissingStatistics(const QList<qlonglong>& cloudIds);
    bool readCardIdsOfCloudIds(const QList<qlonglong>& cloudIds, QList<qlonglong>& cardIds);
    bool addMissingLearningStates();
    static void rememberCard(KVFileCard& card, KVTransactionScope& saved);
    static void rememberStoredOrder(KVFileCard& card, KVTransactionScope& saved);
    bool lookupCard(KVFileCard& card);

    bool loadOptionsOrItems(KVFileCard& card, int type);
    static void evaluateOption(KVMultipleChoiceOption& option, const QSqlQuery& query);
    static void evaluateInputItem(KVAnswerInputItem& item, const QSqlQuery& query);
    bool loadCard(int filecardId, KVFileCard& filecard, bool storeMissingUserdata);
    void loadUserdataInto(KVFileCard& card, bool storeMissingRow);
    // One statement per chunk of cards instead of one per card.
    bool loadUserdataIntoCards(const QList<KVFileCard*>& cards);
    bool loadLearningStatesAndStatistics(KVFileCard& card);
    bool listLearningStates(const QList<KVFileCard*>& cards, int methodId,
                            const std::function<bool(const KVFilecardLearningMethodDao::ListedState&)>& load);
    // The cards whose rows were found go into read; false when the rows could not be read.
    bool readSideRows(const QList<KVFileCard*>& cards, QList<KVFileCard*>& read);
    static void keepListedOnly(KVFileCard& card);
    bool loadStatisticsInto(const QList<KVFileCard*>& cards);
    bool loadNotesOf(const QList<KVFileCard*>& cards);
    static QList<KVFileCard*> withoutSides(const QList<KVFileCard*>& cards);

    bool runSearchStage(QSqlQuery& query, QList<KVFileCard*>& found, bool skipKnown, bool& failed);
    // Whether the database holds fewer options than the number given.
    bool optionsAreFewerThan(int cards);

    // A card of a learning session, in the order of the session's load.
    struct SessionCard
    {
        int id;
        int lessonId;
    };
    bool loadSessionCards(const QList<int>& lessonIds, QVector<SessionCard>& cards);
    static QVector<int> idsOf(const QVector<SessionCard>& cards);
    bool appendRepresentations(const QVector<SessionCard>& cards, KVMethodStatesOfCards& states,
                               QVector<KVFilecardRepresentation>& result,
                               KVMainviewNamespace::KVSpecialFilecardFilter currentMode);
    bool fewCardsOutsideLessons(const QList<int>& lessonIds, int limit);
    bool updateStatesInChunks(qint64 textId, const QList<int>& filecardKeys, const QVariantList& leadingValues);

    bool markCardsDeleted(const QList<KVFileCard*>& cards);
    QList<QPair<QString, int>> blacklistEntries(const QList<qlonglong>& cloudIds);

    KVFilecardLearningMethodDao* m_pFCLMDao = nullptr;
    KVFilecardStatisticsDao* m_pFCSTDao = nullptr;
    KVMediaDao* m_pMediaDao = nullptr;
    KVFilecardUserdataDao* m_pFCUDDao = nullptr;
    bool m_xmlReimport = false;
};
