#pragma once

class KVTableWidget;
class QGridLayout;
class QLabel;
class QWidget;

// The form of the multiple-choice editor: the options heading above the option table.
class Ui_KVMultipleChoiceWidget
{
public:
    QGridLayout* gridLayout;
    QLabel* labelPossibleAnswers;
    KVTableWidget* tableWidgetMultipleChoice;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};
