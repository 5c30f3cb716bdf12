#pragma once

class KVTextEdit;
class QCheckBox;
class QFrame;
class QGridLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The form of one option row: the check-box holder and the input frame with
// the answer editor, the explanation button and the explanation editor.
class Ui_KVMultipleChoiceItem
{
public:
    QVBoxLayout* verticalLayout;
    QWidget* horizontalContainerWidget;
    QGridLayout* gridLayout;
    QWidget* verticalWidget;
    QGridLayout* gridLayout_2;
    QCheckBox* checkBoxRightWrong;
    QFrame* widgetInput;
    QGridLayout* widgetInputLayout;
    KVTextEdit* widgetAnswerTextedit;
    QVBoxLayout* verticalLayout_2;
    QPushButton* pushbuttonShowExplanation;
    KVTextEdit* widgetExplanationTextedit;
    // The gap below the explanation, opened and closed with it.
    QSpacerItem* explanationGap;

    void setupUi(QWidget* item);
    void retranslateUi(QWidget* item);
};
