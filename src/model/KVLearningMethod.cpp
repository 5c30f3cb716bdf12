#include "KVLearningMethod.h"

#include "KVLanguageText.h"
#include "texts/model.h"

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
    switch (m_id) {
    case RandomId:
        return KVLanguageText::ui(KVTextId::LearningMethodNameRandom);
    case LongTimeId:
        return KVLanguageText::ui(KVTextId::LearningMethodNameLongTime);
    case SequenceId:
        return KVLanguageText::ui(KVTextId::LearningMethodNameSequence);
    default:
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
    for (const KVLearningMethod& method : getAllLearningMethods())
        ids.append(method.getID());
    return ids;
}
