#pragma once

#include <QComboBox>
#include <QList>

#include "KVLearningMethod.h"

// A combo box of the three learning methods that reports the chosen method.
class KVComboBoxLearningMethods : public QComboBox
{
    Q_OBJECT

public:
    explicit KVComboBoxLearningMethods(QWidget* parent = nullptr);

    void retranslateUi();
    // The random method when nothing valid is selected.
    KVLearningMethod getCurrentLearningMethod() const;

signals:
    void currentLearningMethodChanged(KVLearningMethod learningMethod);

public slots:
    void currentIndexChanged(int index);

private:
    QList<KVLearningMethod> m_learningMethods;
};
