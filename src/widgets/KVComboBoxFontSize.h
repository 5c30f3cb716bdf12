#pragma once

#include <QComboBox>

// A non-editable combo box of the program's fixed font sizes that reports the
// chosen size as a number.
class KVComboBoxFontSize : public QComboBox
{
    Q_OBJECT

public:
    explicit KVComboBoxFontSize(QWidget* parent = nullptr);

    // A size that is not in the list leaves the selection as it is.
    void setCurrentFontSize(float size);
    // 0 when nothing is selected.
    float getCurrentFontSize() const;

    static const float fontSizes[57];

signals:
    void currentFontSizeChanged(float newFontSize);

public slots:
    void currentIndexChanged(int index);

private:
    static QString textOf(float size);
};
