#pragma once

#include "KVMultipleChoiceOption.h"

// A multiple-choice option as the exchange file sees it: "correct" for its
// right-answer flag.
class KVXML_MCAnswer : public KVMultipleChoiceOption
{
    Q_OBJECT
    Q_PROPERTY(bool correct READ getCorrect WRITE setCorrect)

public:
    KVXML_MCAnswer();
    explicit KVXML_MCAnswer(const KVMultipleChoiceOption& option);

    bool getCorrect() const;
    void setCorrect(bool correct);
};
