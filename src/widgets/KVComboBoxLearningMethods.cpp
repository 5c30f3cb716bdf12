/*
 * Lists the learning methods under their translated names and reports the chosen one as an object.
 * Item positions equal positions in m_learningMethods, which is filled once and never reordered,
 * so an index serves for both. Names are replaced on a change of language, while the width is
 * measured over all languages.
 */
#include "KVComboBoxLearningMethods.h"

#include <QStyle>
#include <QStyleOptionComboBox>

#include "KVLanguageText.h"

KVComboBoxLearningMethods::KVComboBoxLearningMethods(QWidget* parent)
    : QComboBox(parent)
    , m_learningMethods(KVLearningMethod::getAllLearningMethods())
{
    retranslateUi();
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(currentIndexChanged(int)));
}

void KVComboBoxLearningMethods::retranslateUi()
{
    // Clearing drops the selection, so it is read first. On the first call the box is empty, the
    // index is -1 and the first method gets selected.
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

QSize KVComboBoxLearningMethods::sizeHint() const
{
    return widenedForEveryName(QComboBox::sizeHint());
}

QSize KVComboBoxLearningMethods::minimumSizeHint() const
{
    // Widened like the preferred size, or a tight layout could squeeze the box below its longest
    // name.
    return widenedForEveryName(QComboBox::minimumSizeHint());
}

QSize KVComboBoxLearningMethods::widenedForEveryName(const QSize& size) const
{
    int widest = 0;
    for (const QString& language : KVLanguageText::languages().keys()) {
        for (const KVLearningMethod& method : m_learningMethods)
            widest = qMax(widest, fontMetrics().horizontalAdvance(method.getNameIn(language)));
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style adds its frame and arrow to the text width. If the widest name needs 140 pixels
    // with them and Qt's own hint is 120, the result is 140 wide; the height stays as it was.
    const QSize needed =
        style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, fontMetrics().height()), this);
    return QSize(qMax(size.width(), needed.width()), size.height());
}

void KVComboBoxLearningMethods::currentIndexChanged(int index)
{
    const int position = itemData(index).toInt();
    emit currentLearningMethodChanged(m_learningMethods.value(position));
}
