/*
 * Fills a combo box with fixed font sizes and translates between a number and its item text. Both
 * directions rely on textOf: the list is built with it and a size is looked up with it, so equal
 * sizes give equal texts.
 */
#include "KVComboBoxFontSize.h"

// The length is fixed here and in the header. With fewer values the rest would be 0 and show up as
// items.
const float KVComboBoxFontSize::fontSizes[57] = {
    6, 7, 7.5, 8, 9, 10, 10.5, 11, 12, 13, 13.5, 14, 14.5, 15, 16, 17, 18, 19, 19.5,
    20, 21, 22, 22.5, 23, 24, 25, 25.5, 26, 27, 28, 28.5, 29, 30, 31.5, 32, 33, 34, 34.5,
    35, 36, 37.5, 38, 39, 40, 40.5, 41, 42, 43, 43.5, 44, 45, 46, 46.5, 47, 48, 54, 72};

KVComboBoxFontSize::KVComboBoxFontSize(QWidget* parent)
    : QComboBox(parent)
{
    for (float size : fontSizes)
        addItem(textOf(size));
    setEditable(false);
    // Connected after the filling, so that the automatic selection of the first item, 6, is not
    // reported.
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(currentIndexChanged(int)));
}

void KVComboBoxFontSize::setCurrentFontSize(float size)
{
    const int index = findText(textOf(size), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        setCurrentIndex(index);
}

float KVComboBoxFontSize::getCurrentFontSize() const
{
    if (currentIndex() < 0)
        return 0;
    return currentText().toFloat();
}

void KVComboBoxFontSize::currentIndexChanged(int index)
{
    Q_UNUSED(index)
    const float size = getCurrentFontSize();
    if (size != 0)
        emit currentFontSizeChanged(size);
}

QString KVComboBoxFontSize::textOf(float size)
{
    // Six significant digits without trailing zeros: 12 becomes "12" and 7.5 becomes "7.5". The
    // decimal point ignores the locale, as toFloat expects.
    return QString::number(size, 'g', 6);
}
