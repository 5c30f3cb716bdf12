#pragma once

#include <QWidget>

#include "Ui_KVMultipleChoiceItem.h"

class KVMediaContainer;
class KVMultipleChoiceOption;
class KVTextEdit;
class QCheckBox;

// One option row of the multiple-choice table. The item itself is never shown:
// the table holds its check-box holder and input frame as cell widgets, the
// item fills the editors from its option, writes them back when they ask to be
// saved and keeps every editor as high as its text.
class KVMultipleChoiceItem : public QWidget
{
    Q_OBJECT

public:
    KVMultipleChoiceItem(KVMultipleChoiceOption* option, KVMediaContainer* container, bool learn,
                         QWidget* parent = nullptr);
    ~KVMultipleChoiceItem() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void initConnects();
    void initCheckboxByRow(int row);
    void setnormal();
    void setHighlighted();
    void hideInfoButton();
    void setContainerWidget(KVMediaContainer* container);
    QCheckBox* getCheckboxRightWrong() const;
    QWidget* getCheckboxWidget() const;
    QWidget* getInputWidget() const;
    KVTextEdit* getAnswerEdit() const;
    KVTextEdit* getExplanationEdit() const;
    KVTextEdit* getCurrentActiveEdit() const;
    QWidget* getShowExplanationButton() const;
    KVMultipleChoiceOption* getAccordingOption() const;
    void setAccordingOption(KVMultipleChoiceOption* option);
    int getRow() const;
    bool isExplanationVisible() const;

public slots:
    void slotAnswerTextChanged();
    void slotExplanationTextChanged();
    void slotAnswerContentsChanged();
    void slotExplanationContentsChanged();
    void slotToggleExplanationVisible();
    void slotItemActivated();

signals:
    void signalActivated(KVMultipleChoiceItem* item, KVTextEdit* currentActive);
    void signalContentChanged();
    void signalExplanationVisible(bool visible);
    void signalScrollpointChanged(int y);
    // The user's text was written into the option.
    void signalOptionEdited();

private:
    void initUiItems();
    void loadTexts();
    void connectContentNotifications(KVTextEdit* edit, const char* slot);
    void fitHeight(KVTextEdit* edit);
    void changeStyle(const QString& colour);
    void reloadStyle(QWidget* widget);

    bool m_explanationVisible = false;
    const bool m_learn;
    int m_row = 0;
    KVMultipleChoiceOption* m_pOption;
    Ui_KVMultipleChoiceItem* ui;
};
