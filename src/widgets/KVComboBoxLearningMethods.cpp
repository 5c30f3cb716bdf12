#include "KVComboBoxLearningMethods.h"

KVComboBoxLearningMethods::KVComboBoxLearningMethods(QWidget* parent)
    : QComboBox(parent)
    , m_learningMethods(KVLearningMethod::getAllLearningMethods())
{
    retranslateUi();
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(currentIndexChanged(int)));
}

void KVComboBoxLearningMethods::retranslateUi()
{
    const int remembered = currentIndex();
    clear();
    for (int position = 0; position < m_learningMethods.size(); ++position)
        addItem(m_learningMethods.at(position).getName(), position);
    setCurrentIndex(remembered < 0 ? 0 : remembered);
}

KVLearningMethod KVComboBoxLearningMethods::getCurrentLearningMethod() const
{
    const int index = currentIndex();
    if (index < 0 || index >= m_learningMethods.size())
        return KVLearningMethod::instanceRandom();
    return m_learningMethods.at(index);
}

void KVComboBoxLearningMethods::currentIndexChanged(int index)
{
    const int position = itemData(index).toInt();
    emit currentLearningMethodChanged(m_learningMethods.value(position));
}
