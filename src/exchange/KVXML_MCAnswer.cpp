/*
 * Maps correct onto the option's own true flag and copies a stored option's flag, answer and
 * explanation into a wrapper without a parent.
 */
#include "KVXML_MCAnswer.h"

KVXML_MCAnswer::KVXML_MCAnswer()
    : KVMultipleChoiceOption(nullptr)
{
    setExplanationChanged(true);
}

KVXML_MCAnswer::KVXML_MCAnswer(const KVMultipleChoiceOption& option)
    : KVMultipleChoiceOption(nullptr)
{
    setExplanationChanged(true);
    setTrue(option.isTrue());
    setAnswer(option.getAnswer());
    setExplanation(option.getExplanation());
}

bool KVXML_MCAnswer::getCorrect() const
{
    return isTrue();
}

void KVXML_MCAnswer::setCorrect(bool correct)
{
    setTrue(correct);
}
