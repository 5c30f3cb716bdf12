#pragma once

#include <QWidget>

class KVFileCard;
class QLabel;
class QTextBrowser;

// A read-only view of the current card's question, answer and crib; empty
// while no card is current.
class KVFileCardPreview : public QWidget
{
    Q_OBJECT

public:
    explicit KVFileCardPreview(QWidget* parent = nullptr);

    // About the room the card edit view takes on the page.
    QSize sizeHint() const override;
    void retranslateUI();
    QString shownQuestion() const;
    // The font of card text that carries no font of its own.
    void setDefaultFont(const QFont& font);
    QFont defaultFont() const;

public slots:
    void slotCurrentFilecardChanged(KVFileCard* card);

private:
    QTextBrowser* addSide(QLabel*& caption);

    QLabel* m_pQuestionCaption = nullptr;
    QLabel* m_pAnswerCaption = nullptr;
    QLabel* m_pCribCaption = nullptr;
    QTextBrowser* m_pQuestion;
    QTextBrowser* m_pAnswer;
    QTextBrowser* m_pCrib;
};
