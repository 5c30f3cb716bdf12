#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "KVDialogPresenter.h"

class QPushButton;

// Answers the program's modal dialogs without a window while it lives: each
// dialog is recorded and answered by the next scripted answer, a click on one
// of its buttons by object name ("yes", "no", "cancel", "close", "ok"; in a
// button box "ok" and "cancel" are its standard buttons). A
// dialog without a scripted answer is closed as by Escape.
class KVScriptedDialogPresenter : public KVDialogPresenter
{
public:
    struct PresentedDialog
    {
        QString className;
        QString title;
        QString text;
        QString ticket;
        // The texts of the buttons the dialog would show, in form order.
        QStringList buttons;
    };

    using Preparation = std::function<void(QDialog&)>;

    KVScriptedDialogPresenter();
    ~KVScriptedDialogPresenter() override;

    // prepare runs first, e.g. to type into the text field or tick a box.
    void answer(const QString& buttonName, const Preparation& prepare = Preparation());
    // Types text into the dialog's text field, then clicks the button.
    void answerWithText(const QString& buttonName, const QString& text);

    int present(QDialog& dialog) override;

    QList<PresentedDialog> presented() const;

private:
    struct Answer
    {
        QString buttonName;
        Preparation prepare;
    };

    static PresentedDialog describe(const QDialog& dialog);
    static QPushButton* findButton(const QDialog& dialog, const QString& name);

    KVDialogPresenter* m_pPrevious;
    QList<Answer> m_answers;
    QList<PresentedDialog> m_presented;
};
