#pragma once

#include <QComboBox>
#include <QList>

#include "KVLearningMethod.h"

// A combo box of the three learning methods that reports the chosen method.
// It is wide enough for the longest name in any program language, so that a
// change of language keeps the layout.
class KVComboBoxLearningMethods : public QComboBox
{
    Q_OBJECT

public:
    explicit KVComboBoxLearningMethods(QWidget* parent = nullptr);

    void retranslateUi();
    // The random method when nothing valid is selected.
    KVLearningMethod getCurrentLearningMethod() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentLearningMethodChanged(KVLearningMethod learningMethod);

public slots:
    void currentIndexChanged(int index);

private:
    QSize widenedForEveryName(const QSize& size) const;

    QList<KVLearningMethod> m_learningMethods;
};
