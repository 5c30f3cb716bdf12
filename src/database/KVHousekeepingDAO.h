#pragma once

#include <QList>
#include <QString>

#include "KVGenericDao.h"

class QProgressDialog;
class QSqlQuery;
class KVFileCard;
class KVHtmlConversionCycle;
class KVMultipleChoiceOption;

// Rewrites the rich text of every card and multiple-choice option through the
// converter, in batches of ids, one transaction per row. Only the text columns
// change: change flags and times stay, so the rewrite is not uploaded.
class KVHousekeepingDAO : public KVGenericDao
{
    Q_OBJECT

public:
    KVHousekeepingDAO(QString connectionName, QObject* parent);
    ~KVHousekeepingDAO() override;

    // Starts a rewrite: the counter begins at 0 again. Not owned.
    bool setProgressDlg(QProgressDialog* dialog);
    // Forgets the dialog, whose life ends with the rewrite.
    void clearProgressDlg();
    bool initProgressOperationCounter();
    // Replaces the converter of every rewrite (tests); null restores the card
    // HTML converter. Not owned.
    static void setConversionCycle(KVHtmlConversionCycle* cycle);

    bool loadAllFilecardsForLesson();
    bool loadSubsetOfFilecards(unsigned int fromId, unsigned int toId);
    void evaluateFilecard(KVFileCard& card, const QSqlQuery& query);
    bool processQuestionsAndAnswers(QList<KVFileCard*>& cards);
    bool updateFilecard(QList<KVFileCard*>& cards);
    bool updateFilecard(KVFileCard& card);

    bool loadAllMultipleChoiceOptions();
    bool loadSubsetOfMultipleChoiceOptions(unsigned int fromId, unsigned int toId);
    bool processMultipleChoiceAnswers(QList<KVMultipleChoiceOption*>& options);
    bool updateMultipleChoiceOption(QList<KVMultipleChoiceOption*>& options);
    bool updateMultipleChoiceOption(KVMultipleChoiceOption& option);

    static const unsigned int BatchSize;

private:
    enum class Pass { Cards, Options };

    bool runPass(Pass pass);
    bool readScalar(qint64 statementId, qlonglong& value);
    bool convert(QList<QString*> texts);
    void countProcessed();
    static KVHtmlConversionCycle& cycle();

    QProgressDialog* m_pProgressDlg = nullptr;
    unsigned int m_processedItems = 0;
    static KVHtmlConversionCycle* m_pConversionCycle;
};
