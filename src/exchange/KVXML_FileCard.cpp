#include "KVXML_FileCard.h"

#include "KVXML_AnswerInputItem.h"
#include "KVXML_MCAnswer.h"

// The reader's card comes without states: the store inserts an unmatched
// card with fresh ones, box 1 for every method, so that it can be learnt at
// once, and makes them only then.
KVXML_FileCard::KVXML_FileCard()
    : KVFileCard(nullptr, KVFileCard::NoLearningState)
{
}

// Only what the file carries is copied: the other properties of every card
// of a large lesson would cost more than the rest of its export.
KVXML_FileCard::KVXML_FileCard(const KVFileCard& card)
    : KVFileCard(nullptr, KVFileCard::NoLearningState)
{
    setFilecardType(card.getFilecardType());
    setOrderId(card.getOrderId());
    setUserCardID(card.getUserCardID());
    setDisplayTypeForJSON(card.getDisplayTypeForJSON());
    setPretendPossibleAnswers(card.getPretendPossibleAnswers());
    setCasesensitive(card.getCasesensitive());
    setQuestion(card.getQuestion());
    setAnswer(card.getAnswer());
    setCrib(card.getCrib());
    for (KVMultipleChoiceOption* option : card.getOptions_const())
        addOption(new KVXML_MCAnswer(*option));
    for (KVAnswerInputItem* item : card.getItems_const())
        addItem(new KVXML_AnswerInputItem(*item));
}

QVariantList KVXML_FileCard::getXMLOptions() const
{
    QVariantList options;
    for (KVMultipleChoiceOption* option : getOptions_const())
        options.append(QVariant::fromValue(qobject_cast<KVXML_MCAnswer*>(option)));
    return options;
}

void KVXML_FileCard::addXMLOpitons(const QVariantList& options)
{
    for (const QVariant& item : options) {
        if (auto* option = item.value<KVXML_MCAnswer*>())
            addOption(option);
    }
}

QVariantList KVXML_FileCard::getXMLInputItems() const
{
    QVariantList items;
    for (KVAnswerInputItem* item : getItems_const())
        items.append(QVariant::fromValue(qobject_cast<KVXML_AnswerInputItem*>(item)));
    return items;
}

void KVXML_FileCard::addXMLInputItems(const QVariantList& items)
{
    for (const QVariant& variant : items) {
        if (auto* item = variant.value<KVXML_AnswerInputItem*>())
            addItem(item);
    }
}
