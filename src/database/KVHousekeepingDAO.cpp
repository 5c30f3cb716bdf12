/*
 * Walks the card table and the multiple-choice option table by id range, reads each batch into
 * memory, converts its texts and writes them back row by row. Both passes share runPass for the
 * ranges, convert for the texts and countProcessed for the progress. Setting the dialog comes
 * first, as it zeroes the counter and sets the maximum that both passes count towards. Without a
 * dialog the passes still run, with no progress shown.
 */
#include "KVHousekeepingDAO.h"

#include <memory>
#include <vector>

#include <QProgressDialog>
#include <QSqlQuery>
#include <QVariant>

#include "KVFileCard.h"
#include "KVHtmlConversionCycle.h"
#include "KVLogger.h"
#include "KVMultipleChoiceOption.h"
#include "texts/database.h"

const unsigned int KVHousekeepingDAO::BatchSize = 1000;
KVHtmlConversionCycle* KVHousekeepingDAO::m_pConversionCycle = nullptr;

KVHousekeepingDAO::KVHousekeepingDAO(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVHousekeepingDAO::~KVHousekeepingDAO() = default;

bool KVHousekeepingDAO::setProgressDlg(QProgressDialog* dialog)
{
    m_pProgressDlg = dialog;
    m_processedItems = 0;
    return initProgressOperationCounter();
}

void KVHousekeepingDAO::clearProgressDlg()
{
    m_pProgressDlg = nullptr;
}

void KVHousekeepingDAO::setConversionCycle(KVHtmlConversionCycle* cycle)
{
    m_pConversionCycle = cycle;
}

KVHtmlConversionCycle& KVHousekeepingDAO::cycle()
{
    static KVHtmlConversionCycle converter;
    return m_pConversionCycle ? *m_pConversionCycle : converter;
}

// Reads the first column of the first row. On failure value keeps what the caller put in; a null
// column, such as the maximum of an empty table, reads as 0.
bool KVHousekeepingDAO::readScalar(qint64 statementId, qlonglong& value)
{
    QSqlQuery query(database());
    query.prepare(statement(statementId));
    if (!executeLogged(query) || !query.first())
        return false;
    value = query.value(0).toLongLong();
    return true;
}

bool KVHousekeepingDAO::initProgressOperationCounter()
{
    if (!databaseIsValid() || !m_pProgressDlg)
        return false;
    qlonglong cards = 0;
    qlonglong options = 0;
    if (!readScalar(KVTextId::SqlCountCards, cards) || !readScalar(KVTextId::SqlCountMultipleChoiceOptions, options))
        return false;
    // One maximum covers both passes: 300 cards and 200 options give 500, and the options count on
    // from 300.
    m_pProgressDlg->setMaximum(int(cards + options));
    return true;
}

bool KVHousekeepingDAO::loadAllFilecardsForLesson()
{
    return runPass(Pass::Cards);
}

bool KVHousekeepingDAO::loadAllMultipleChoiceOptions()
{
    return runPass(Pass::Options);
}

// Batches of ids 0-1000, 1001-2000, ... up to the highest id; ranges without
// rows are skipped, so that a gap in the ids does not end the pass.
bool KVHousekeepingDAO::runPass(Pass pass)
{
    if (!databaseIsValid())
        return false;
    qlonglong maximum = 0;
    if (!readScalar(pass == Pass::Cards ? KVTextId::SqlMaxCardId : KVTextId::SqlMaxMultipleChoiceOptionId, maximum))
        return false;
    unsigned int lower = 0;
    unsigned int upper = 0;
    // A maximum of 0 runs no batch and still succeeds. With 1000 one batch is enough; with 1001 a
    // second one covers 1001 to 2000.
    while (upper < static_cast<unsigned int>(maximum)) {
        upper += BatchSize;
        bool batchDone = false;
        if (pass == Pass::Cards) {
            if (m_pProgressDlg)
                m_pProgressDlg->show();
            batchDone = loadSubsetOfFilecards(lower, upper);
        } else {
            batchDone = loadSubsetOfMultipleChoiceOptions(lower, upper);
        }
        if (!batchDone)
            return false;
        lower = upper + 1;
    }
    return true;
}

bool KVHousekeepingDAO::loadSubsetOfFilecards(unsigned int fromId, unsigned int toId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectCardRange));
    query.addBindValue(fromId);
    query.addBindValue(toId);
    if (!executeLogged(query))
        return false;
    // The vector keeps the cards alive until the function returns, while the list holds bare
    // pointers for the processing methods. Growing the vector moves the unique_ptrs, not the
    // cards, so those pointers stay valid.
    std::vector<std::unique_ptr<KVFileCard>> owned;
    QList<KVFileCard*> cards;
    while (query.next()) {
        owned.push_back(std::make_unique<KVFileCard>());
        evaluateFilecard(*owned.back(), query);
        cards.append(owned.back().get());
    }
    // The select has been read to its end by now, so no update runs while it is still stepping
    // through the table.
    if (!cards.isEmpty()) {
        processQuestionsAndAnswers(cards);
        updateFilecard(cards);
    }
    return true;
}

// The card row in the column order of the card table.
void KVHousekeepingDAO::evaluateFilecard(KVFileCard& card, const QSqlQuery& query)
{
    // Columns are read by position, so a change to the column order of the select must be followed
    // here. Columns 9 to 11 are skipped.
    card.setID(query.value(0).toInt());
    card.setOrderId(query.value(1).toInt());
    card.setFilecardType(KVConnection::FilecardType(query.value(2).toInt()));
    card.setTitle(query.value(3).toString());
    card.setQuestion(query.value(4).toString());
    card.setAnswer(query.value(5).toString());
    card.setCrib(query.value(6).toString());
    card.setLessonForeignKey(query.value(7).toInt());
    card.setTimeStamp(query.value(8).toDateTime());
    card.setFilecardCloudID(query.value(12).toLongLong());
    card.setStatus(query.value(14).toInt() == 0 ? KVConnection::KVObjectStatusActive
                                                : KVConnection::KVObjectStatusRemoved);
    // Just 1 counts as modified, unlike the shared flag below, where any non-zero number is true.
    card.setModified(query.value(15).toInt() == 1);
    card.setLastModifiedFromMSecondsSince1970(query.value(13).toLongLong());
    card.setShared(query.value(16).toInt() != 0);
    card.setShareable(query.value(17).toBool());
    card.setUserCardID(query.value(18).toString());
    card.setMaxAllowedMCAnswer(query.value(19).toInt());
    card.setDisplayType(KVConnection::DisplayType(query.value(20).toInt()));
    card.setPretendPossibleAnswers(query.value(21).toInt() != 0);
    card.setCasesensitive(query.value(22).toInt() != 0);
}

// All sides of one record or none: a record with a side that could not go
// the whole way keeps all its sides as they were.
bool KVHousekeepingDAO::convert(QList<QString*> texts)
{
    // The steps work on copies, so a failure on the crib also discards a question and an answer
    // that were already converted.
    QStringList converted;
    for (const QString* text : texts)
        converted << *text;
    for (QString& text : converted) {
        // The chain stops at the first step that fails, so a later step does not run on a text
        // that an earlier one could not convert.
        if (!cycle().toServerForm(text) || !cycle().correctFontSize(text) || !cycle().toLocalForm(text)) {
            KVLogger::instance()->logError(QStringLiteral("Housekeeping left a record's texts unconverted"));
            return false;
        }
    }
    for (int index = 0; index < texts.size(); ++index)
        *texts[index] = converted[index];
    return true;
}

void KVHousekeepingDAO::countProcessed()
{
    // Shows the number of items finished before this one, so five items report 0 to 4.
    if (m_pProgressDlg)
        m_pProgressDlg->setValue(int(m_processedItems));
    ++m_processedItems;
}

bool KVHousekeepingDAO::processQuestionsAndAnswers(QList<KVFileCard*>& cards)
{
    for (KVFileCard* card : cards) {
        QString question = card->getQuestion();
        QString answer = card->getAnswer();
        QString crib = card->getCrib();
        // A failure needs no branch: the locals then still hold the old texts, which are set and
        // written back unchanged, and the card counts as processed all the same.
        convert({&question, &answer, &crib});
        card->setQuestion(question);
        card->setAnswer(answer);
        card->setCrib(crib);
        countProcessed();
    }
    return true;
}

// Stops at the first card that cannot be written. Cards before it stay written, as each has its
// own transaction; the rest of the batch keeps its old texts in the database.
bool KVHousekeepingDAO::updateFilecard(QList<KVFileCard*>& cards)
{
    for (KVFileCard* card : cards) {
        if (!updateFilecard(*card))
            return false;
    }
    return true;
}

bool KVHousekeepingDAO::updateFilecard(KVFileCard& card)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlUpdateCardTexts));
    query.bindValue(QStringLiteral(":question"), card.getQuestion());
    query.bindValue(QStringLiteral(":answer"), card.getAnswer());
    query.bindValue(QStringLiteral(":crib"), card.getCrib());
    query.bindValue(QStringLiteral(":id"), card.getID());
    return executeInOwnTransaction(query);
}

bool KVHousekeepingDAO::loadSubsetOfMultipleChoiceOptions(unsigned int fromId, unsigned int toId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectMultipleChoiceOptionRange));
    query.addBindValue(fromId);
    query.addBindValue(toId);
    if (!executeLogged(query))
        return false;
    std::vector<std::unique_ptr<KVMultipleChoiceOption>> owned;
    QList<KVMultipleChoiceOption*> options;
    while (query.next()) {
        owned.push_back(std::make_unique<KVMultipleChoiceOption>());
        KVMultipleChoiceOption& option = *owned.back();
        // Column 1 is not read; the update needs just the id and the two texts.
        option.setID(query.value(0).toInt());
        option.setTrue(query.value(2).toBool());
        option.setAnswer(query.value(3).toString());
        option.setExplanation(query.value(4).toString());
        options.append(&option);
    }
    if (!options.isEmpty()) {
        processMultipleChoiceAnswers(options);
        updateMultipleChoiceOption(options);
    }
    return true;
}

bool KVHousekeepingDAO::processMultipleChoiceAnswers(QList<KVMultipleChoiceOption*>& options)
{
    for (KVMultipleChoiceOption* option : options) {
        QString answer = option->getAnswer();
        QString explanation = option->getExplanation();
        // Answer and explanation go together: if the explanation fails, the answer keeps its old
        // text too.
        convert({&answer, &explanation});
        option->setAnswer(answer);
        option->setExplanation(explanation);
        countProcessed();
    }
    return true;
}

// The first failed write ends the batch: a failure on the third of five options leaves two
// rewritten and three as they were.
bool KVHousekeepingDAO::updateMultipleChoiceOption(QList<KVMultipleChoiceOption*>& options)
{
    for (KVMultipleChoiceOption* option : options) {
        if (!updateMultipleChoiceOption(*option))
            return false;
    }
    return true;
}

bool KVHousekeepingDAO::updateMultipleChoiceOption(KVMultipleChoiceOption& option)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlUpdateMultipleChoiceOptionTexts));
    query.bindValue(QStringLiteral(":answer"), option.getAnswer());
    query.bindValue(QStringLiteral(":explanation"), option.getExplanation());
    query.bindValue(QStringLiteral(":id"), option.getID());
    // Commits this row alone, so an interrupted run leaves whole rows, with answer and explanation
    // from the same conversion.
    return executeInOwnTransaction(query);
}
