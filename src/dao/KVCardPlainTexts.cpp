/*
 * Holds the plain texts of one card's sides and options as a value apart from the card. One
 * constructor asks the card for them, another takes texts made elsewhere, and ofCardsInBackground
 * runs the first over a list through QtConcurrent.
 */
#include "KVCardPlainTexts.h"

#include <functional>
#include <utility>

#include <QtConcurrent/QtConcurrentMap>

#include "KVFileCard.h"
#include "KVMultipleChoiceOption.h"

KVCardPlainTexts::KVCardPlainTexts(const KVFileCard& card)
    : m_question(card.getPlainTextQuestion())
    , m_answer(card.getPlainTextAnswer())
    , m_crib(card.getPlainTextCrib())
    , m_options(ofOptions(card.getOptions_const()))
{
}

KVCardPlainTexts::KVCardPlainTexts(QString question, QString answer, QString crib, QVector<Option> options)
    : m_question(std::move(question))
    , m_answer(std::move(answer))
    , m_crib(std::move(crib))
    , m_options(std::move(options))
{
}

QVector<KVCardPlainTexts::Option> KVCardPlainTexts::ofOptions(const QList<KVMultipleChoiceOption*>& options)
{
    // One entry per option, in the same order: KVFilecardDao::storeOptions pairs the two lists by
    // index.
    QVector<Option> texts;
    texts.reserve(options.size());
    for (const KVMultipleChoiceOption* option : options)
        texts.append({option->getPlainTextAnswer(), option->getPlainTextExplanation()});
    return texts;
}

QFuture<KVCardPlainTexts> KVCardPlainTexts::ofCardsInBackground(const QList<KVFileCard*>& cards)
{
    // QtConcurrent::mapped takes the result type from the functor; std::function declares one, a
    // bare lambda does not. mapped copies the list of pointers, so a temporary list may be passed.
    const std::function<KVCardPlainTexts(const KVFileCard*)> textsOf
        = [](const KVFileCard* card) { return KVCardPlainTexts(*card); };
    return QtConcurrent::mapped(cards, textsOf);
}

const QString& KVCardPlainTexts::question() const
{
    return m_question;
}

const QString& KVCardPlainTexts::answer() const
{
    return m_answer;
}

const QString& KVCardPlainTexts::crib() const
{
    return m_crib;
}

const QVector<KVCardPlainTexts::Option>& KVCardPlainTexts::options() const
{
    return m_options;
}
