/*
 * Wraps a learn method id as a small value and finds its name in a program language. The
 * constructor turns unknown ids into random, while setID keeps what it is given, so getNameIn has
 * a branch for other ids too. Both lists of all methods come from getAllLearningMethods, in the
 * order random, long-time, sequence.
 */
#include "KVLearningMethod.h"

#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "texts/model.h"

// Both ends are valid: 0 and 2 stay, while -1 and 3 become 0.
KVLearningMethod::KVLearningMethod(int id)
    : m_id(id >= RandomId && id <= SequenceId ? id : RandomId)
{
}

int KVLearningMethod::getID() const
{
    return m_id;
}

void KVLearningMethod::setID(int id)
{
    m_id = id;
}

bool KVLearningMethod::operator==(const KVLearningMethod& other) const
{
    return m_id == other.m_id;
}

bool KVLearningMethod::operator!=(const KVLearningMethod& other) const
{
    return !(*this == other);
}

QString KVLearningMethod::getName() const
{
    return getNameIn(KVSettingsService::getProgramLanguage());
}

QString KVLearningMethod::getNameIn(const QString& language) const
{
    switch (m_id) {
    case RandomId:
        return KVLanguageText::lookup(KVTextId::LearningMethodNameRandom, language);
    case LongTimeId:
        return KVLanguageText::lookup(KVTextId::LearningMethodNameLongTime, language);
    case SequenceId:
        return KVLanguageText::lookup(KVTextId::LearningMethodNameSequence, language);
    default:
        // Taken without regard to the language asked for.
        return KVLanguageText::sys(KVTextId::LearningMethodNameUnknown);
    }
}

KVLearningMethod KVLearningMethod::instanceRandom()
{
    return KVLearningMethod(RandomId);
}

KVLearningMethod KVLearningMethod::instanceLongTime()
{
    return KVLearningMethod(LongTimeId);
}

KVLearningMethod KVLearningMethod::instanceSequence()
{
    return KVLearningMethod(SequenceId);
}

QList<KVLearningMethod> KVLearningMethod::getAllLearningMethods()
{
    return {instanceRandom(), instanceLongTime(), instanceSequence()};
}

QList<int> KVLearningMethod::getAllLearningMethodIds()
{
    QList<int> ids;
    // Derived from the method list, so a method added there shows up here; now this gives 0, 1, 2.
    for (const KVLearningMethod& method : getAllLearningMethods())
        ids.append(method.getID());
    return ids;
}
