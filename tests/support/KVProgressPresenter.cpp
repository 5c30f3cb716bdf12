/*
 * Stands in for the program's dialog presenter from construction to destruction and puts the
 * previous one back. A progress dialog runs in its own loop while a timer samples the bar, records
 * its values and cancels at the chosen one; a dialog without bar and cancel button is answered by
 * a click, without any loop.
 */
#include "KVProgressPresenter.h"

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "KVScreenshot.h"

KVProgressPresenter::KVProgressPresenter(int cancelAt, const std::function<int()>& storedCards,
                                         const QString& screenshotName)
    : m_pPrevious(KVDialogPresenter::install(this))
    , m_cancelAt(cancelAt)
    , m_storedCards(storedCards)
    , m_screenshotName(screenshotName)
{
}

KVProgressPresenter::~KVProgressPresenter()
{
    KVDialogPresenter::install(m_pPrevious);
}

int KVProgressPresenter::present(QDialog& dialog)
{
    presented.append(QString::fromLatin1(dialog.metaObject()->className()));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancel"));
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));
    if (!cancel || !bar) {
        auto* yes = confirmQuestions ? dialog.findChild<QPushButton*>(QStringLiteral("yes")) : nullptr;
        if (auto* answer = yes ? yes : dialog.findChild<QPushButton*>(QStringLiteral("pushButtonOk")))
            answer->click();
        return dialog.result();
    }
    if (whileShown)
        whileShown();
    // Cancelled before exec(), so neither the watch nor a screenshot happens and cardsAtCancel
    // stays -1.
    if (m_cancelAt == 0) {
        cancel->click();
        return dialog.result();
    }
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (progress.isEmpty() || progress.last() != bar->value()) {
            // The last recorded value is still the old one here: a step from 490 to 510 takes the
            // picture, one from 510 to 520 does not.
            if (bar->value() >= 500 && (progress.isEmpty() || progress.last() < 500))
                KVScreenshot::save(dialog, m_screenshotName);
            progress.append(bar->value());
        }
        // The cards are counted before the click, and the count, no longer negative, keeps later
        // ticks from clicking again.
        if (m_cancelAt > 0 && bar->value() >= m_cancelAt && cardsAtCancel < 0) {
            cardsAtCancel = m_storedCards();
            cancel->click();
        }
    });
    watch.start(0);
    return dialog.exec();
}
