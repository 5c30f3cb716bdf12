#pragma once

class KVMediaTextEdit;
class KVMultipleChoiceWidget;
class KVTextEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class QWidget;

// The widget tree of the card edit view: the question side (image, text and
// audio panes), the answer side (image pane, answer or options, audio pane)
// and the crib below. Style sheets select the object names, spelling and all.
class Ui_KVFileCardEditView
{
public:
    QHBoxLayout* horizontalLayout;
    QSplitter* splitterQACrib;
    QWidget* widgetQuestionAnswers;
    QGridLayout* gridLayout_4;
    QSplitter* splitterEditView;
    QWidget* widgetQuestions;
    QVBoxLayout* verticalLayout_3;
    QSplitter* splitter_2;
    QWidget* widgetQuestionImage;
    QGridLayout* gridQuestion_9;
    KVMediaTextEdit* textEditQuestionImage;
    QWidget* widgetQuestion;
    QGridLayout* gridQuestion;
    QLabel* labelQuestion;
    QPushButton* buttonExpandQuestion;
    KVTextEdit* textEditQuestion;
    QWidget* widgetQuestionAudio;
    QGridLayout* gridQuestion_7;
    KVTextEdit* textEditQuestionAudio;
    QWidget* widgetAnswers;
    QVBoxLayout* verticalLayout_4;
    QSplitter* splitter;
    QWidget* widgetAnswerImage;
    QGridLayout* gridLayout_22;
    KVTextEdit* textEditAnswerImage;
    QWidget* widgetAllAnswers;
    QGridLayout* gridLayout_18;
    QWidget* widgetAnswer;
    QGridLayout* gridLayout_19;
    QLabel* labelAnswer;
    QPushButton* buttonExpandAnswer;
    KVTextEdit* textEditAnswer;
    QGroupBox* addtionalClozes;
    KVMultipleChoiceWidget* widgetMultipleChoice;
    QWidget* widgetAnswerAudio;
    QGridLayout* gridLayout_21;
    KVTextEdit* textEditAnswerAudio;
    QWidget* widgetCrib;
    QGridLayout* gridLayout_3;
    QLabel* labelCrib;
    QPushButton* buttonExpandCrib;
    KVTextEdit* textEditCrib;

    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);

private:
    void setupQuestionSide();
    void setupAnswerSide();
    void setupCrib();
};
