/*
 * Holds one answer option of a multiple-choice question: its HTML answer, an HTML explanation and
 * whether it is right. The same HTML is given out in two ways, as short plain text and in the form
 * the server uses. Texts from the server are converted back by the same m_sideForm object, whose
 * failure state can be asked for afterwards.
 */
#include "KVMultipleChoiceOption.h"

#include "KVPlainText.h"

KVMultipleChoiceOption::KVMultipleChoiceOption(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

KVMultipleChoiceOption::~KVMultipleChoiceOption() = default;

bool KVMultipleChoiceOption::isTrue() const
{
    return m_rightAnswer;
}

void KVMultipleChoiceOption::setTrue(bool rightAnswer)
{
    m_rightAnswer = rightAnswer;
}

const QString& KVMultipleChoiceOption::getAnswer() const
{
    return m_answer;
}

void KVMultipleChoiceOption::setAnswer(const QString& answer)
{
    m_answer = answer;
}

QString KVMultipleChoiceOption::getExplanation() const
{
    return m_explanation;
}

void KVMultipleChoiceOption::setExplanation(const QString& explanation)
{
    m_explanation = explanation;
}

bool KVMultipleChoiceOption::getExplanationChanged() const
{
    return m_explanationSet;
}

void KVMultipleChoiceOption::setExplanationChanged(bool changed)
{
    m_explanationSet = changed;
}

QString KVMultipleChoiceOption::getPlainTextAnswer() const
{
    // The markup is removed before the text is shortened, so the length limit counts visible
    // characters and cannot cut through a tag.
    return KVPlainText::oneLine(KVPlainText::fromHtml(m_answer), KVPlainText::ShortTextLength);
}

QString KVMultipleChoiceOption::getPlainTextExplanation() const
{
    return KVPlainText::oneLine(KVPlainText::fromHtml(m_explanation), KVPlainText::ShortTextLength);
}

QString KVMultipleChoiceOption::getSyncPreparedAnswer() const
{
    // An editor document without text (one empty paragraph) goes up as empty.
    if (KVPlainText::isEmpty(m_answer))
        return QString();
    return m_sideForm.toServerForm(m_answer, false);
}

void KVMultipleChoiceOption::setSyncPreparedAnswer(const QString& serverHtml)
{
    // The previous answer is an input to the conversion, so do not clear m_answer before this
    // call.
    m_answer = m_sideForm.toLocalForm(serverHtml, false, m_answer);
}

QString KVMultipleChoiceOption::getSyncPreparedExplanation() const
{
    if (KVPlainText::isEmpty(m_explanation))
        return QString();
    return m_sideForm.toServerForm(m_explanation, false);
}

void KVMultipleChoiceOption::setSyncPreparedExplanation(const QString& serverHtml)
{
    m_explanation = m_sideForm.toLocalForm(serverHtml, false, m_explanation);
}

bool KVMultipleChoiceOption::sideConversionFailed() const
{
    // One converter serves the answer and the explanation in both directions, so a true result
    // does not tell which text failed.
    return m_sideForm.failed();
}

// Compares content only: the ID, the status and the explanation-changed flag do not count.
bool KVMultipleChoiceOption::operator==(const KVMultipleChoiceOption& other) const
{
    return m_answer == other.m_answer && m_explanation == other.m_explanation
        && m_rightAnswer == other.m_rightAnswer;
}

void KVMultipleChoiceOption::copyContent(const KVMultipleChoiceOption* source)
{
    m_rightAnswer = source->m_rightAnswer;
    m_answer = source->m_answer;
    m_explanation = source->m_explanation;
    // Set whatever the source's flag says, so the copied explanation counts as changed even when
    // it is empty.
    m_explanationSet = true;
    setStatus(source->getStatus());
    setModified(true);
}

void KVMultipleChoiceOption::clear()
{
}
