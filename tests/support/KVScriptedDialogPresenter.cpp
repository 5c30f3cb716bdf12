/*
 * Takes the place of the program's dialog presenter while it lives and answers dialogs from a
 * queue, first in, first out. For each dialog it notes what would be visible, runs the answer's
 * preparation and clicks the named button; the dialog's own result goes back to the caller. No
 * dialog is shown or given an event loop here. Since the destructor puts back the presenter found
 * at construction, nested instances must end in reverse order.
 */
#include "KVScriptedDialogPresenter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

KVScriptedDialogPresenter::KVScriptedDialogPresenter()
    : m_pPrevious(KVDialogPresenter::install(this))
{
}

KVScriptedDialogPresenter::~KVScriptedDialogPresenter()
{
    KVDialogPresenter::install(m_pPrevious);
}

void KVScriptedDialogPresenter::answer(const QString& buttonName, const Preparation& prepare)
{
    m_answers.append({buttonName, prepare});
}

void KVScriptedDialogPresenter::answerWithText(const QString& buttonName, const QString& text)
{
    // The text is captured by value because the lambda runs only when a dialog is presented. A
    // failed QVERIFY leaves just the lambda; present() still goes on to the button.
    answer(buttonName, [text](QDialog& dialog) {
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("text"));
        QVERIFY(field);
        field->setText(text);
    });
}

int KVScriptedDialogPresenter::present(QDialog& dialog)
{
    // Recorded before the preparation runs, so the entry holds the dialog as the program set it
    // up.
    m_presented.append(describe(dialog));
    if (m_answers.isEmpty()) {
        dialog.reject();
        return dialog.result();
    }
    // Taken off the queue before the click, as that may present another dialog: with "yes" and
    // "ok" queued, one opened by the click on "yes" gets "ok".
    const Answer next = m_answers.takeFirst();
    if (next.prepare)
        next.prepare(dialog);
    QPushButton* button = findButton(dialog, next.buttonName);
    // The dialog itself is not shown, so isVisible() would be false for each button; isVisibleTo()
    // tells whether it would appear along with the dialog.
    if (!button || !button->isVisibleTo(&dialog)) {
        QTest::qFail(qPrintable(QStringLiteral("the dialog %1 shows no button \"%2\"").arg(m_presented.last().className, next.buttonName)),
                     __FILE__, __LINE__);
        // The test has failed, but the program still needs an answer to go on.
        dialog.reject();
        return dialog.result();
    }
    button->click();
    return dialog.result();
}

QPushButton* KVScriptedDialogPresenter::findButton(const QDialog& dialog, const QString& name)
{
    if (auto* named = dialog.findChild<QPushButton*>(name))
        return named;
    // A button box names no buttons: "ok" and "cancel" are its standard ones.
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box)
        return nullptr;
    if (name == QLatin1String("ok"))
        return box->button(QDialogButtonBox::Ok);
    if (name == QLatin1String("cancel"))
        return box->button(QDialogButtonBox::Cancel);
    return nullptr;
}

QList<KVScriptedDialogPresenter::PresentedDialog> KVScriptedDialogPresenter::presented() const
{
    return m_presented;
}

KVScriptedDialogPresenter::PresentedDialog KVScriptedDialogPresenter::describe(const QDialog& dialog)
{
    auto labelText = [&dialog](const char* name) {
        auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
        // A missing label and a hidden one both read as empty.
        return label && label->isVisibleTo(&dialog) ? label->text() : QString();
    };
    PresentedDialog presented;
    presented.className = QString::fromLatin1(dialog.metaObject()->className());
    presented.title = labelText("title");
    presented.text = labelText("label");
    presented.ticket = labelText("labelTicket");
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isVisibleTo(&dialog) && !button->text().isEmpty())
            presented.buttons.append(button->text());
    }
    return presented;
}
