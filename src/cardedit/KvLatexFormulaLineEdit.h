#pragma once

#include <QLineEdit>
#include <QTimer>

class QToolButton;

// The one-line formula field: a formula button at its left brings the palette
// back, a clear button at its right empties it, and a typing pause of one
// second (or Return) asks for the formula to be rendered.
class KvLatexFormulaLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit KvLatexFormulaLineEdit(QWidget* parent = nullptr);

    static constexpr int TypingDelay = 1000;

signals:
    void signalRenderFormulaAfterTyping(QString latexFormula);
    void signalOpenFormulas();
    void signalCloseExpandedButton();
    void signalDisableOkButton();

public slots:
    void slotInsertFormula(QString formula);
    void updateCloseButton(const QString& text);
    void slotTimedOut();
    void openFormulas();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static QToolButton* createButton(QWidget* parent, const QString& iconFile, const QString& styleSheet);

    QToolButton* m_pClearButton;
    QTimer m_typingTimer;
    QToolButton* m_pFormulaButton;
    int m_frameWidth;
};
