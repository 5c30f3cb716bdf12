#pragma once

#include <QHash>
#include <QString>

#include "KVLearningMethod.h"

class KVFileCard;

// The value a card is sorted by in one column of the card table, computed
// once per sort: a number (order id, favourite, box, dates, type) or a
// lower-cased text (question, answer).
class KVFileCardSortKey
{
public:
    // The options a sort reads, read once.
    struct Context
    {
        KVLearningMethod method;
        int boxDays[7] = {0, 0, 0, 0, 0, 0, 0};
        // Stored plain questions by card id, for the cards listed without texts.
        const QHash<int, QString>* storedPlainQuestions = nullptr;
        static Context fromOptions();
    };

    KVFileCardSortKey(KVFileCard& card, int column, const Context& context);

    bool operator<(const KVFileCardSortKey& other) const;

private:
    static QString questionText(const KVFileCard& card, const Context& context);
    static QString answerText(KVFileCard& card);
    static qint64 lastLearnedMSecs(const KVFileCard& card, const Context& context);
    static qint64 dueMSecs(KVFileCard& card, const Context& context);

    qint64 m_number = 0;
    QString m_text;
};
