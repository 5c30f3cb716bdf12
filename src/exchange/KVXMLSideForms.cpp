#include "KVXMLSideForms.h"

#include <QtConcurrent>

#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVMultipleChoiceOption.h"
#include "KVPlainText.h"

namespace {

// Small enough that the first texts are ready at once, large enough that
// handing parts to the threads costs nothing beside their conversions.
const int SidesPerPart = 256;

}

KVXMLSideForms::KVXMLSideForms(KVBusinessLogicObject* exported)
{
    if (auto* category = qobject_cast<KVCategory*>(exported)) {
        for (const KVLesson* lesson : category->getLessonsConst())
            collectLesson(*lesson);
    } else if (auto* lesson = qobject_cast<KVLesson*>(exported)) {
        collectLesson(*lesson);
    }
    startPart();
}

// A part still running refers to its texts.
KVXMLSideForms::~KVXMLSideForms()
{
    for (const std::unique_ptr<Part>& part : m_parts)
        part->conversion.waitForFinished();
}

QString KVXMLSideForms::cardSide(const QString& localHtml, bool vocabulary)
{
    return roundTrip(localHtml, vocabulary, cardSideConverts(localHtml));
}

QString KVXMLSideForms::optionSide(const QString& localHtml)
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
            collect(text);
    }
    for (const KVMultipleChoiceOption* option : card.getOptions_const()) {
        for (const QString& text : {option->getAnswer(), option->getExplanation()}) {
            if (optionSideConverts(text))
                collect(text);
        }
    }
}

void KVXMLSideForms::collect(const QString& localHtml)
{
    if (m_places.contains(localHtml))
        return;
    if (m_parts.empty() || m_parts.back()->started)
        m_parts.push_back(std::make_unique<Part>());
    Part* part = m_parts.back().get();
    m_places.insert(localHtml, {part, part->sides.size()});
    part->sides.append({localHtml, false});
    if (part->sides.size() == SidesPerPart)
        startPart();
}

void KVXMLSideForms::startPart()
{
    if (m_parts.empty() || m_parts.back()->started)
        return;
    Part* part = m_parts.back().get();
    part->forms.resize(part->sides.size());
    part->made.resize(part->sides.size());
    part->started = true;
    // Made here: the processor belongs to the GUI thread.
    KVHtmlProcessor* processor = KVHtmlProcessor::instance();
    part->conversion = QtConcurrent::run([part, processor] {
        for (int index = 0; index < part->sides.size(); ++index)
            part->made[index] = processor->roundTripWithoutPage(part->sides.at(index), part->forms[index]);
    });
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
QString KVXMLSideForms::roundTrip(const QString& localHtml, bool vocabulary, bool converts)
{
    if (!converts)
        return QString();
    const auto place = vocabulary ? m_places.constEnd() : m_places.constFind(localHtml);
    if (place != m_places.constEnd()) {
        place->part->conversion.waitForFinished();
        if (place->part->made.at(place->index))
            return place->part->forms.at(place->index);
    }
    const KVCardSideForm form;
    return form.toLocalForm(form.toServerForm(localHtml, vocabulary), vocabulary, QString());
}
