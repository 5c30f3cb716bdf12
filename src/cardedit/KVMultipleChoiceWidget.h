#pragma once

#include <QList>
#include <QWidget>

class KVFileCard;
class KVMediaContainer;
class KVTextEdit;
class QCheckBox;
class QLabel;
class QTableWidget;
class QTextEdit;

// The options of a multiple-choice card, one table row each: the right/wrong
// check box and the option text with its explanation. In learning mode the
// options appear shuffled and read-only, the learner ticks the ones believed
// right and checkGivenAnswers marks every row.
class KVMultipleChoiceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KVMultipleChoiceWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void setMediaContainer(KVMediaContainer* container);
    void setCurrentFileCardForLearn(KVFileCard* card);
    KVFileCard* getCurrentFileCard() const;
    void clear();
    void retranslateUI();
    // True when every option was ticked as it is right or wrong.
    bool checkGivenAnswers();
    void enableExplanationPushbutton(bool on);
    void saveCurrentlyCheckedItems();
    void checkCurrentlyCheckedItems();

    int rowCount() const;
    QCheckBox* checkBoxOfRow(int row) const;
    QTextEdit* answerOfRow(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void slotCheckBoxToggled(bool toggled);

private:
    void fillMCTable();
    void addRow(int row);
    QWidget* createCheckboxCell(int row);
    QWidget* createInputCell(int row);
    KVTextEdit* createLearningPane(const QString& name, QWidget* parent);
    static void showLearningText(KVTextEdit* pane, const QString& html, const QString& plainText);
    void fitRowHeights();
    static void refreshWidgetStyle(QWidget* widget);

    QLabel* m_pHeading;
    QTableWidget* m_pTable;
    KVMediaContainer* m_pMediaContainer = nullptr;
    KVFileCard* m_pCard = nullptr;
    QList<int> m_rememberedOptionIds;
};
