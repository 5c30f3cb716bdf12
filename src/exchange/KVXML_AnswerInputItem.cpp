/*
 * Forwards the exchange name clozetext to the gap's stored answer, so both names read and write
 * one value.
 */
#include "KVXML_AnswerInputItem.h"

KVXML_AnswerInputItem::KVXML_AnswerInputItem()
    : KVAnswerInputItem(nullptr)
{
}

KVXML_AnswerInputItem::KVXML_AnswerInputItem(const KVAnswerInputItem& item)
    : KVAnswerInputItem(nullptr)
{
    copy(item);
}

QString KVXML_AnswerInputItem::getClozetext() const
{
    return getAnswer();
}

void KVXML_AnswerInputItem::setClozetext(const QString& text)
{
    setAnswer(text);
}
