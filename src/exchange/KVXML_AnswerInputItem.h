#pragma once

#include "KVAnswerInputItem.h"

// A cloze gap as the exchange file sees it: "clozetext" for its answer.
class KVXML_AnswerInputItem : public KVAnswerInputItem
{
    Q_OBJECT
    Q_PROPERTY(QString clozetext READ getClozetext WRITE setClozetext)

public:
    KVXML_AnswerInputItem();
    explicit KVXML_AnswerInputItem(const KVAnswerInputItem& item);

    QString getClozetext() const;
    void setClozetext(const QString& text);
};
