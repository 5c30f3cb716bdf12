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
// handing batches to the threads costs nothing beside their conversions.
const int SidesPerBatch = 256;

}

KVXMLSideForms::KVXMLSideForms(KVBusinessLogicObject* exported)
{
    if (auto* category = qobject_cast<KVCategory*>(exported)) {
        for (const KVLesson* lesson : category->getLessonsConst())
            collectLesson(*lesson);
    } else if (auto* lesson = qobject_cast<KVLesson*>(exported)) {
        collectLesson(*lesson);
    }
    startBatch();
}

// A batch still running refers to its texts.
KVXMLSideForms::~KVXMLSideForms()
{
    for (const std::unique_ptr<Batch>& batch : m_batches)
        batch->conversion.waitForFinished();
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
    if (m_batches.empty() || m_batches.back()->started)
        m_batches.push_back(std::make_unique<Batch>());
    Batch* batch = m_batches.back().get();
    m_places.insert(localHtml, {batch, batch->sides.size()});
    batch->sides.append({localHtml, false});
    if (batch->sides.size() == SidesPerBatch)
        startBatch();
}

void KVXMLSideForms::startBatch()
{
    if (m_batches.empty() || m_batches.back()->started)
        return;
    Batch* batch = m_batches.back().get();
    batch->forms.resize(batch->sides.size());
    batch->made.resize(batch->sides.size());
    batch->started = true;
    // Made here: the processor belongs to the GUI thread.
    KVHtmlProcessor* processor = KVHtmlProcessor::instance();
    batch->conversion = QtConcurrent::run([batch, processor] {
        for (int index = 0; index < batch->sides.size(); ++index)
            batch->made[index] = processor->roundTripWithoutPage(batch->sides.at(index), batch->forms[index]);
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
        place->batch->conversion.waitForFinished();
        if (place->batch->made.at(place->index))
            return place->batch->forms.at(place->index);
    }
    const KVCardSideForm form;
    return form.toLocalForm(form.toServerForm(localHtml, vocabulary), vocabulary, QString());
}
