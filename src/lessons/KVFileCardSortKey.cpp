#include "KVFileCardSortKey.h"

#include <QDateTime>

#include "KVFileCard.h"
#include "KVOptionController.h"

KVFileCardSortKey::Context KVFileCardSortKey::Context::fromOptions()
{
    Context context;
    context.method = KVOptionController::getLearningMethod();
    KVOptionController::getDay(context.boxDays[1], context.boxDays[2], context.boxDays[3], context.boxDays[4],
                               context.boxDays[5], context.boxDays[6]);
    return context;
}

KVFileCardSortKey::KVFileCardSortKey(KVFileCard& card, int column, const Context& context)
{
    switch (column) {
    case 1:
        m_number = card.getOrderId();
        break;
    case 2:
        // Favourites first when ascending.
        m_number = card.isFavourite() ? 0 : 1;
        break;
    case 3:
        m_text = questionText(card, context).toLower();
        break;
    case 4:
        m_text = answerText(card).toLower();
        break;
    case 5:
        m_number = card.getBoxNr(context.method);
        break;
    case 6:
        m_number = lastLearnedMSecs(card, context);
        break;
    case 7:
        m_number = dueMSecs(card, context);
        break;
    case 8:
        m_number = card.getFilecardType();
        break;
    default:
        break;
    }
}

bool KVFileCardSortKey::operator<(const KVFileCardSortKey& other) const
{
    if (m_number != other.m_number)
        return m_number < other.m_number;
    return m_text < other.m_text;
}

QString KVFileCardSortKey::questionText(const KVFileCard& card, const Context& context)
{
    if (!card.rowDetailsKnown() && context.storedPlainQuestions)
        return context.storedPlainQuestions->value(card.getID());
    return card.getPlainTextQuestion();
}

QString KVFileCardSortKey::answerText(KVFileCard& card)
{
    if (card.getFilecardType() != KVConnection::FilecardTypeMultipleChoice)
        return card.getPlainTextAnswer();
    return card.getFirstOptionPlainText();
}

qint64 KVFileCardSortKey::lastLearnedMSecs(const KVFileCard& card, const Context& context)
{
    QDateTime lastLearned;
    card.getFilecardLearnMethodLastLearnedDate(context.method.getID(), lastLearned);
    // A card without a learning state counts as learned at the start of 1970.
    if (lastLearned.isNull())
        lastLearned = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    return lastLearned.toMSecsSinceEpoch();
}

qint64 KVFileCardSortKey::dueMSecs(KVFileCard& card, const Context& context)
{
    QDateTime lastLearned;
    card.getFilecardLearnMethodLastLearnedDate(context.method.getID(), lastLearned);
    if (lastLearned.isNull())
        return lastLearnedMSecs(card, context);
    const int box = card.getBoxNr(context.method);
    if (box >= 0 && box <= 6)
        lastLearned = lastLearned.addDays(context.boxDays[box]);
    return lastLearned.toMSecsSinceEpoch();
}
