#include "KVXMLSideForms.h"

#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVMultipleChoiceOption.h"
#include "KVPlainText.h"

KVXMLSideForms::KVXMLSideForms(KVBusinessLogicObject* exported)
{
    if (auto* category = qobject_cast<KVCategory*>(exported)) {
        for (const KVLesson* lesson : category->getLessonsConst())
            collectLesson(*lesson);
    } else if (auto* lesson = qobject_cast<KVLesson*>(exported)) {
        collectLesson(*lesson);
    }
    KVHtmlProcessor::instance()->roundTripOnAllCores(
        m_collected, [this](const KVHtmlProcessor::LocalSide& side, const QString& localForm) {
            m_forms[side.isVocab].insert(side.html, localForm);
        });
    m_collected.clear();
    m_collected.squeeze();
}

QString KVXMLSideForms::cardSide(const QString& localHtml, bool vocabulary) const
{
    return roundTrip(localHtml, vocabulary, cardSideConverts(localHtml));
}

QString KVXMLSideForms::optionSide(const QString& localHtml) const
{
    return roundTrip(localHtml, false, optionSideConverts(localHtml));
}

void KVXMLSideForms::collectLesson(const KVLesson& lesson)
{
    for (const KVLesson* subLesson : lesson.getSubLessons_const())
        collectLesson(*subLesson);
    for (const KVFileCard* card : lesson.getFileCards_const())
        collectCard(*card);
}

// A vocabulary card is not written, so its texts are never asked for.
void KVXMLSideForms::collectCard(const KVFileCard& card)
{
    if (card.getVocabCard())
        return;
    for (const QString& text : {card.getQuestion(), card.getAnswer(), card.getCrib()}) {
        if (cardSideConverts(text))
            m_collected.append({text, false});
    }
    for (const KVMultipleChoiceOption* option : card.getOptions_const()) {
        for (const QString& text : {option->getAnswer(), option->getExplanation()}) {
            if (optionSideConverts(text))
                m_collected.append({text, false});
        }
    }
}

// A card gives its empty texts as they are.
bool KVXMLSideForms::cardSideConverts(const QString& localHtml)
{
    return !localHtml.isEmpty();
}

// An option gives a text without characters as empty.
bool KVXMLSideForms::optionSideConverts(const QString& localHtml)
{
    return !KVPlainText::isEmpty(localHtml);
}

// As the record's property gives the server form and a fresh wrapper's
// property takes it back: what fails there leaves the wrapper's text empty.
// A text given as empty comes back empty: the conversion keeps an empty text.
QString KVXMLSideForms::roundTrip(const QString& localHtml, bool vocabulary, bool converts) const
{
    if (!converts)
        return QString();
    const auto made = m_forms[vocabulary].constFind(localHtml);
    if (made != m_forms[vocabulary].constEnd())
        return *made;
    const KVCardSideForm form;
    return form.toLocalForm(form.toServerForm(localHtml, vocabulary), vocabulary, QString());
}
